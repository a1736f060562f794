#pragma once
// Pixel comparison of two renders: how many pixels differ and by how much. Channels are compared
// as the 8-bit values stored in the files (straight alpha, no conversion), so one step is 1/255.
#include <cstdint>
#include <string>
#include <vector>

namespace fx::tools {

// An image as its file stores it: RGBA8, straight alpha, rows top first.
struct RawImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

bool readRawPng(const std::string& path, RawImage* image, std::string* error);

struct ImageDiff {
    bool sameSize = true;
    long long pixels = 0;       // pixels compared (0 when the sizes differ)
    long long differing = 0;    // pixels with any channel differing
    int maxChannel = 0;         // largest difference of one channel, in 1/255 steps
};

// What still counts as the same picture: no channel further apart than maxChannel steps, and at
// most maxPercent of the pixels differing at all. The default lets the last bit of a few pixels
// move (a compiler may fuse a multiply-add differently) and nothing a viewer could see.
struct DiffTolerance {
    int maxChannel = 1;
    double maxPercent = 0.01;
};

ImageDiff diffImages(const RawImage& a, const RawImage& b);
bool withinTolerance(const ImageDiff& diff, const DiffTolerance& tolerance);

}  // namespace fx::tools
