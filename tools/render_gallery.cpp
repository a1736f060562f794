#include "tools/render_gallery.h"

#include <algorithm>

#include "tools/bitmap_font.h"

namespace fx::tools {

namespace {

// Backdrop under the transparent parts of a cell and its label strip: dark enough for every
// palette to show, light enough that black shapes stay visible.
constexpr uint8_t kBackdrop[3] = {28, 28, 34};
constexpr uint8_t kLabelInk[3] = {210, 210, 210};
// Label text rows start this many px below the cell.
constexpr int kLabelTop = 3;

}  // namespace

bool renderGallery(host::FrameDriver* driver, int cellWidth, int cellHeight, float bpm, const host::Image& input,
                   const std::function<void()>& queueValues, host::Image* sheet, std::string* error) {
    const int border = driver->report().indexOf("Border");
    if (border < 0 || driver->report().params[static_cast<size_t>(border)].elements.size() <
                          static_cast<size_t>(kGalleryStyles)) {
        if (error) *error = "the plugin has no \"Border\" list of 64 styles";
        return false;
    }
    const auto& names = driver->report().params[static_cast<size_t>(border)].elements;
    const int rows = (kGalleryStyles + kGalleryColumns - 1) / kGalleryColumns;
    const int pitch = cellHeight + kGalleryLabelHeight;
    *sheet = host::Image(cellWidth * kGalleryColumns, pitch * rows);
    for (size_t i = 0; i < sheet->rgba.size(); i += 4) {
        sheet->rgba[i] = kBackdrop[0];
        sheet->rgba[i + 1] = kBackdrop[1];
        sheet->rgba[i + 2] = kBackdrop[2];
        sheet->rgba[i + 3] = 255;
    }
    for (int style = 0; style < kGalleryStyles; ++style) {
        if (driver->instantiated()) driver->deinstantiate();
        if (!driver->instantiate(cellWidth, cellHeight, error)) return false;
        if (!driver->setInput(input)) {
            if (error) *error = "the input image could not be uploaded";
            return false;
        }
        queueValues();
        driver->setValue("Border", names[static_cast<size_t>(style)].value);
        driver->frame(0.0, bpm, 0.0f);
        const host::Image cell = driver->readOutput();
        const int left = (style % kGalleryColumns) * cellWidth;
        const int top = (style / kGalleryColumns) * pitch;
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                // Premultiplied over the opaque backdrop.
                const uint8_t* s = cell.pixel(x, y);
                uint8_t* d = sheet->pixel(left + x, top + y);
                for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min(255, s[c] + (d[c] * (255 - s[3]) + 127) / 255));
            }
        }
        std::string label = names[static_cast<size_t>(style)].name;
        // A name wider than its cell is cut rather than run into the next cell.
        while (!label.empty() && textWidth(label) > cellWidth - 2) label.pop_back();
        drawText(sheet, left + (cellWidth - textWidth(label)) / 2, top + cellHeight + kLabelTop, label, kLabelInk);
    }
    return true;
}

}  // namespace fx::tools
