#include "host/png_io.h"

#include <png.h>

#include <cstring>

namespace fx::host {

bool readPngStraight(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba,
                     std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(static_cast<size_t>(png.width) * png.height * 4);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    *width = static_cast<int>(png.width);
    *height = static_cast<int>(png.height);
    *rgba = std::move(pixels);
    return true;
}

bool readPng(const std::string& path, Image* image, std::string* error) {
    Image out;
    if (!readPngStraight(path, &out.width, &out.height, &out.rgba, error)) return false;
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        const unsigned a = out.rgba[i + 3];
        for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<uint8_t>((out.rgba[i + c] * a + 127) / 255);
    }
    *image = std::move(out);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string* error) {
    if (image.empty()) {
        if (error) *error = path + ": empty image";
        return false;
    }
    std::vector<uint8_t> straight = image.rgba;
    for (size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            const unsigned v = (straight[i + c] * 255u + a / 2) / a;
            straight[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, straight.data(), 0, nullptr)) {
        if (error) *error = path + ": " + png.message;
        return false;
    }
    return true;
}

}  // namespace fx::host
