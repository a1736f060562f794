#pragma once
// The contact sheet of beadrun-render --gallery: every border style on the full frame of its own
// cell, with the style's name written under it. Sheet pixels are rows top first; cells run left to
// right, then top to bottom, in the order of the "Border" option list.
#include <string>

#include "host/frame_driver.h"
#include "host/image.h"

namespace fx::tools {

constexpr int kGalleryColumns = 8;
constexpr int kGalleryStyles = 64;
constexpr int kGalleryLabelHeight = 12;  // px under each cell: 3 above the 7 px glyphs, 2 below

// Renders the styles with an instantiated driver whose size is the cell size; the caller's queued
// parameters apply to every cell. False with a message when the plugin has no "Border" list.
bool renderGallery(host::FrameDriver* driver, int cellWidth, int cellHeight, float bpm, host::Image* sheet,
                   std::string* error);

}  // namespace fx::tools
