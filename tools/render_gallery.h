#pragma once
// The contact sheet of beadrun-render --gallery: every border style on the full frame of its own
// cell, with the style's name written under it. Sheet pixels are rows top first; cells run left to
// right, then top to bottom, in the order of the "Border" option list.
#include <functional>
#include <string>

#include "host/frame_driver.h"
#include "host/image.h"

namespace fx::tools {

constexpr int kGalleryColumns = 8;
constexpr int kGalleryStyles = 64;
constexpr int kGalleryLabelHeight = 12;  // px under each cell: 3 above the 7 px glyphs, 2 below

// Renders each style on a fresh instance of the cell size: a fresh instance starts its own clock at
// 0, so every cell shows its first moment, twinkles and drifts included, and the sheet is the same
// from run to run. queueValues queues the caller's parameters for each instance. False with a
// message when the plugin has no "Border" list or an instance cannot be made.
bool renderGallery(host::FrameDriver* driver, int cellWidth, int cellHeight, float bpm, const host::Image& input,
                   const std::function<void()>& queueValues, host::Image* sheet, std::string* error);

}  // namespace fx::tools
