#pragma once
// PNG files for the host's images (libpng). Files hold straight alpha; images in memory are
// premultiplied, so reading premultiplies and writing divides by alpha (no change when opaque).
#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

namespace fx::host {

bool readPng(const std::string& path, Image* image, std::string* error);
bool writePng(const std::string& path, const Image& image, std::string* error);

// The pixels as the file stores them (RGBA8, straight alpha, rows top first), for comparing files
// byte for byte.
bool readPngStraight(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba,
                     std::string* error);

}  // namespace fx::host
