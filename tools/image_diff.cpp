/*
 * Reads PNG files into raw images, measures how far two of them differ, and judges the result
 * against a tolerance. Measuring and judging are separate, so a caller can report the numbers
 * whatever the verdict.
 */
#include "tools/image_diff.h"

#include <cstdlib>

#include "host/png_io.h"

namespace fx::tools {

bool readRawPng(const std::string& path, RawImage* image, std::string* error) {
    // Read into a local first, so that a failed read leaves the caller's image unchanged.
    RawImage out;
    if (!host::readPngStraight(path, &out.width, &out.height, &out.rgba, error)) return false;
    *image = std::move(out);
    return true;
}

ImageDiff diffImages(const RawImage& a, const RawImage& b) {
    ImageDiff d;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
        d.sameSize = false;
        return d;
    }
    d.pixels = static_cast<long long>(a.width) * a.height;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        // The pixel's largest channel difference, alpha included: differences of 0, 2, 5, 0 count
        // as one differing pixel with a worst of 5.
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int diff = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            if (diff > worst) worst = diff;
        }
        if (worst > 0) ++d.differing;
        if (worst > d.maxChannel) d.maxChannel = worst;
    }
    return d;
}

bool withinTolerance(const ImageDiff& diff, const DiffTolerance& tolerance) {
    if (!diff.sameSize) return false;
    if (diff.maxChannel > tolerance.maxChannel) return false;
    // Compared as counts, so that 1 pixel in 10 000 passes at 0.01 % exactly.
    return double(diff.differing) * 100.0 <= tolerance.maxPercent * double(diff.pixels) + 1e-9;
}

}  // namespace fx::tools
