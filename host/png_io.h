#pragma once
// PNG files for the host's images (libpng). Files hold straight alpha; images in memory are
// premultiplied, so reading premultiplies and writing divides by alpha (no change when opaque).
#include <string>

#include "host/image.h"

namespace fx::host {

bool readPng(const std::string& path, Image* image, std::string* error);
bool writePng(const std::string& path, const Image& image, std::string* error);

}  // namespace fx::host
