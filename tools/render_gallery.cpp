/*
 * Lays out labelled cells in a grid and renders each through the frame driver into one picture per
 * frame. parseCell and optionCells turn text or a plugin parameter into cells, and renderSheet
 * consumes them. It first paints backdrop and labels on a blank sheet, copies that for every
 * frame, then runs the cells one after another, each through all its frames. Every sheet therefore
 * stays in memory and is complete only after the last cell.
 */
#include "tools/render_gallery.h"

#include <algorithm>
#include <cmath>

#include "tools/label_font.h"

namespace fx::tools {

namespace {

// Backdrop under the transparent parts of a cell and its label strip: dark enough for every
// palette to show, light enough that black shapes stay visible.
constexpr uint8_t kBackdrop[3] = {28, 28, 34};
constexpr uint8_t kLabelInk[3] = {210, 210, 210};
constexpr double kBeatsPerBar = 4.0;

std::string trim(const std::string& s) {
    // The casts to unsigned char in the loops keep UTF-8 bytes above 127 from comparing as
    // negative and being cut off as blanks.
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
    return s.substr(a, b - a);
}

}  // namespace

// Keeps only the fraction of the bars elapsed: 2.5 s at 120 bpm is 5 beats or 1.25 bars, so the
// phase is 0.25.
float barPhaseAt(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / kBeatsPerBar;
    return static_cast<float>(bars - std::floor(bars));
}

SheetCell parseCell(const std::string& text) {
    SheetCell cell;
    cell.label = trim(text);
    size_t start = 0;
    // The last piece has no ";" after it, so its end is the text's size and start then passes it,
    // which ends the loop. Blank pieces are dropped: "A=1;; B=2;" gives two assignments.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = trim(text.substr(start, end - start));
        if (!piece.empty()) cell.assignments.push_back(piece);
        start = end + 1;
    }
    return cell;
}

bool optionCells(const host::GlobalReport& report, const std::string& name, std::vector<SheetCell>* cells,
                 std::string* error) {
    const int index = report.indexOf(name);
    if (index < 0 || report.params[static_cast<size_t>(index)].elements.empty()) {
        if (error) *error = "the plugin has no option parameter \"" + name + "\"";
        return false;
    }
    // Cells are appended, so those already in the list keep their place in front. Each assignment
    // carries the option's number, while its text serves only as the label.
    for (const auto& e : report.params[static_cast<size_t>(index)].elements) {
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", e.value);
        cells->push_back({e.name, {name + "=" + value}});
    }
    return true;
}

// Zero cells still give one column, because renderSheet refuses a column count below 1.
int defaultColumns(int cells) {
    if (cells <= 4) return std::max(cells, 1);
    if (cells <= 12) return 4;
    return kGalleryColumns;
}

bool renderSheet(host::FrameDriver* driver, const std::vector<SheetCell>& cells, int columns, int cellWidth,
                 int cellHeight, const SheetTiming& timing, const host::Image& input,
                 const std::function<void()>& queueValues, std::vector<host::Image>* sheets, std::string* error,
                 const std::function<void(int done, int total)>& progress) {
    const int count = static_cast<int>(cells.size());
    if (count == 0 || columns < 1) {
        if (error) *error = "a sheet needs at least one cell";
        return false;
    }
    // Rounds up so that a partly filled last row gets its space: 10 cells in 4 columns need (10 +
    // 3) / 4 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    const int pitch = cellHeight + kGalleryLabelHeight;
    // A sheet with fewer cells than columns is only as wide as its cells: 3 cells at 8 columns
    // make 3 cell widths.
    host::Image blank(cellWidth * std::min(columns, count), pitch * rows);
    for (size_t i = 0; i < blank.rgba.size(); i += 4) {
        blank.rgba[i] = kBackdrop[0];
        blank.rgba[i + 1] = kBackdrop[1];
        blank.rgba[i + 2] = kBackdrop[2];
        blank.rgba[i + 3] = 255;
    }
    // Labels do not change between frames, so they are drawn once, before the blank sheet is
    // copied.
    const LabelFont font;
    for (int c = 0; c < count; ++c) {
        std::string label = cells[static_cast<size_t>(c)].label;
        // A label wider than its cell is cut rather than run into the next cell (whole characters:
        // continuation bytes of UTF-8 go with the byte that starts them).
        while (!label.empty() && font.textWidth(label) > cellWidth - 2) {
            while (!label.empty() && (static_cast<uint8_t>(label.back()) & 0xC0) == 0x80) label.pop_back();
            if (!label.empty()) label.pop_back();
        }
        font.drawText(&blank, (c % columns) * cellWidth + (cellWidth - font.textWidth(label)) / 2,
                      (c / columns) * pitch + cellHeight, label, kLabelInk);
    }
    // Even a frame count of 0 yields one sheet, and the frame loop below takes its count from this
    // vector.
    sheets->assign(static_cast<size_t>(std::max(timing.frames, 1)), blank);

    // A failure in this loop returns at once and leaves sheets with the cells drawn so far. After
    // success the last cell's instance is still alive on the driver.
    for (int c = 0; c < count; ++c) {
        if (driver->instantiated()) driver->deinstantiate();
        if (!driver->instantiate(cellWidth, cellHeight, error)) return false;
        if (!driver->setInput(input)) {
            if (error) *error = "the input image could not be uploaded";
            return false;
        }
        // The caller's values go in before the cell's own, so the cell's assignment comes later
        // when both name the same parameter.
        queueValues();
        for (const std::string& a : cells[static_cast<size_t>(c)].assignments) {
            if (!driver->setFromText(a, error)) return false;
        }
        const int left = (c % columns) * cellWidth;
        const int top = (c / columns) * pitch;
        // Frames must run in ascending order on the one instance, since the plugin carries state
        // from frame to frame.
        for (size_t f = 0; f < sheets->size(); ++f) {
            const double seconds = static_cast<double>(f) / timing.fps;
            driver->frame(seconds, static_cast<float>(timing.bpm), barPhaseAt(seconds, timing.bpm));
            const host::Image cell = driver->readOutput();
            host::Image& sheet = (*sheets)[f];
            for (int y = 0; y < cellHeight; ++y) {
                for (int x = 0; x < cellWidth; ++x) {
                    // Premultiplied over the opaque backdrop.
                    const uint8_t* s = cell.pixel(x, y);
                    // The sheet pixel still holds the backdrop here. With source value 100, alpha
                    // 128 and backdrop 28, the result is 100 + (28 * 127 + 127) / 255 = 114; min
                    // stops a sum above 255 from wrapping.
                    uint8_t* d = sheet.pixel(left + x, top + y);
                    for (int k = 0; k < 3; ++k)
                        d[k] = static_cast<uint8_t>(std::min(255, s[k] + (d[k] * (255 - s[3]) + 127) / 255));
                }
            }
            if (progress) {
                const int frames = static_cast<int>(sheets->size());
                // Counts frames across cells: with 2 cells of 3 frames, the second cell's first
                // frame reports 1 * 3 + 0 + 1 = 4 of 6.
                progress(c * frames + static_cast<int>(f) + 1, count * frames);
            }
        }
    }
    return true;
}

}  // namespace fx::tools
