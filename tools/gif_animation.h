#pragma once
// A looping animated GIF of host images (giflib). Frames are kept as 15-bit colour keys until the
// file is written, so that one palette serves every frame and colours do not flicker between
// frames; memory is 2 bytes a pixel a frame. A pixel that keeps its key from the frame before is
// written transparent, so still parts of the picture cost almost nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"
#include "tools/colour_quantise.h"

namespace fx::tools {

// GIF delays are whole hundredths of a second, and viewers slow down delays below 2/100 s, so
// animations run at most at this many frames per second.
constexpr double kGifMaxFps = 50.0;

class GifAnimation {
public:
    GifAnimation(int width, int height) : width_(width), height_(height) {}
    // The image's RGB (premultiplied, so the picture over black); it must have the animation's size.
    bool addFrame(const host::Image& frame);
    int frameCount() const { return static_cast<int>(frames_.size()); }
    // Writes every frame, frame i shown from i / fps seconds, looping for ever. False with a message
    // when the file cannot be written.
    bool write(const std::string& path, double fps, std::string* error) const;

private:
    int width_;
    int height_;
    std::vector<std::vector<uint16_t>> frames_;
    ColourHistogram histogram_;  // the exact colours of every frame, for the palette
};

// Hundredths of a second that frame i of an animation at fps frames per second is shown: whole
// steps whose sum up to any frame stays within half a hundredth of the true time.
int gifDelay(int frame, double fps);

}  // namespace fx::tools
