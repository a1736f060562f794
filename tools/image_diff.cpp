#include "tools/image_diff.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace fx::tools {

bool readRawPng(const std::string& path, RawImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    RawImage out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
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
