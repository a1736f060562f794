#pragma once
// Contact sheets of beadrun-render: cells side by side, each rendered on a fresh instance of the
// plugin with its own parameter values, with a label written under it. The gallery is the sheet of
// every border style. Sheet pixels are rows top first; cells run left to right, then top to bottom.
#include <functional>
#include <string>
#include <vector>

#include "host/frame_driver.h"
#include "host/image.h"

namespace fx::tools {

constexpr int kGalleryColumns = 8;
constexpr int kGalleryStyles = 64;
constexpr int kGalleryLabelHeight = 12;  // px under each cell: one line of the label font (tools/label_font.h)

// One cell: its label and the "Name=value" assignments queued on its instance after the caller's.
struct SheetCell {
    std::string label;
    std::vector<std::string> assignments;
};

// A cell from its text, "Name=value" assignments separated by ";", labelled with the text itself.
SheetCell parseCell(const std::string& text);

// One cell per option of the option parameter `name`, labelled with the option's text. False with
// a message when the plugin has no such option parameter.
bool optionCells(const host::GlobalReport& report, const std::string& name, std::vector<SheetCell>* cells,
                 std::string* error);

// Columns of a sheet of n cells when none are asked for: one row up to 4, rows of 4 up to 12,
// rows of 8 beyond.
int defaultColumns(int cells);

// What renderSheet draws: `frames` frames from host time 0 at `fps`, the bar phase following
// `bpm` (4 beats a bar) as in beadrun-render's plain runs.
struct SheetTiming {
    int frames = 1;
    double fps = 60.0;
    double bpm = 120.0;
};

// Renders each cell on a fresh instance of the cell size: a fresh instance starts its own clock at
// 0, so every cell starts at its first moment and a still sheet is the same from run to run.
// queueValues queues the caller's parameters for each instance, before the cell's own. sheets gets
// one picture per frame. progress, when given, hears after every rendered frame how many of all
// cells' frames are done. False with a message when an instance cannot be made or a cell's
// assignment names no parameter.
bool renderSheet(host::FrameDriver* driver, const std::vector<SheetCell>& cells, int columns, int cellWidth,
                 int cellHeight, const SheetTiming& timing, const host::Image& input,
                 const std::function<void()>& queueValues, std::vector<host::Image>* sheets, std::string* error,
                 const std::function<void(int done, int total)>& progress = {});

// The bar phase (0..1) at `seconds` of host time at `bpm`, 4 beats a bar, from phase 0 at time 0.
float barPhaseAt(double seconds, double bpm);

}  // namespace fx::tools
