#pragma once
// An RGBA8 image on the host side: premultiplied alpha (as FFGL passes textures), rows top first
// (file order), pixel (0, 0) at the top-left. GL's bottom-first rows are flipped at upload and
// read-back.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx::host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// An opaque test card: eight colour bars over the top half, a grey ramp and a checker of 16-pixel
// squares below, and a one-pixel white frame, so that flips, shifts and scaling all show.
Image makeTestCard(int width, int height);

}  // namespace fx::host
