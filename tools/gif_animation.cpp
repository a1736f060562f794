/*
 * Collects frames as colour keys and writes them as one looping GIF. Adding a frame also feeds its
 * exact colours to a shared histogram, and the palette is computed from it only at write time,
 * when all frames are known. Writing then follows the order of the format: screen descriptor with
 * the global palette, loop extension, and for each frame its timing, descriptor and rows. From the
 * second frame on, pixels whose key is unchanged are written as transparent.
 */
#include "tools/gif_animation.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>


namespace fx::tools {

namespace {

// The palette entry that stands for "as in the frame before"; colours take the others.
constexpr int kTransparent = 255;

// GifErrorString returns null for codes it does not know, hence the numeric fallback.
std::string gifError(const char* what, int code) {
    const char* text = GifErrorString(code);
    return std::string(what) + ": " + (text ? text : "GIF error " + std::to_string(code));
}

}  // namespace

// Differences of rounded start times, so rounding errors do not add up. At 30 fps the starts are
// 0, 3, 7, 10, giving delays of 3, 4 and 3.
int gifDelay(int frame, double fps) {
    const auto at = [fps](int i) { return static_cast<long long>(std::llround(i * 100.0 / fps)); };
    return static_cast<int>(at(frame + 1) - at(frame));
}

// The size is checked before anything is stored, so a refused frame leaves both the frame list and
// the histogram as they were.
bool GifAnimation::addFrame(const host::Image& frame) {
    if (frame.width != width_ || frame.height != height_) return false;
    std::vector<uint16_t> keys(static_cast<size_t>(width_) * height_);
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint8_t* p = &frame.rgba[i * 4];
        keys[i] = colourKey(p[0], p[1], p[2]);
        histogram_.add(p[0], p[1], p[2]);
    }
    frames_.push_back(std::move(keys));
    return true;
}

bool GifAnimation::write(const std::string& path, double fps, std::string* error) const {
    if (frames_.empty()) {
        *error = "no frames to write";
        return false;
    }
    // Asking for 255 colours limits the entries to 0..254 and leaves 255 free for kTransparent.
    const ColourHistogram::Palette palette = histogram_.palette(kTransparent);

    // Opened here rather than by giflib, which would make the file readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        *error = path + ": cannot be written";
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &code);
    if (!gif) {
        ::close(fd);
        *error = gifError(path.c_str(), code);
        return false;
    }
    // The error code is read before closing, because EGifCloseFile frees gif. It closes the
    // descriptor too, so callers just return.
    auto fail = [&](const char* what) {
        *error = gifError(what, gif->Error);
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
        return false;
    };
    // Entries beyond the palette stay black; the map has 256 entries because a GIF colour table's
    // size is a power of two.
    GifColorType colours[256] = {};
    for (size_t e = 0; e * 3 < palette.rgb.size(); ++e) {
        colours[e] = {palette.rgb[e * 3], palette.rgb[e * 3 + 1], palette.rgb[e * 3 + 2]};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) return fail("palette");
    // The version goes out with the screen descriptor, so it must be set first.
    EGifSetGifVersion(gif, true);
    const int screen = EGifPutScreenDesc(gif, width_, height_, 8, 0, map);
    // giflib keeps its own copy of the map, so this one is freed whether or not the call
    // succeeded.
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) return fail("screen descriptor");

    // The application extension that makes viewers loop: "NETSCAPE2.0", sub-block 1, count 0 (for ever).
    const uint8_t loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        return fail("loop extension");
    }

    std::vector<GifPixelType> row(static_cast<size_t>(width_));
    for (size_t f = 0; f < frames_.size(); ++f) {
        GraphicsControlBlock gcb{};
        // Leaving the old frame in place is what lets transparent pixels show it.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = gifDelay(static_cast<int>(f), fps);
        gcb.TransparentColor = f == 0 ? NO_TRANSPARENT_COLOR : kTransparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR)
            return fail("frame timing");
        if (EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_ERROR) return fail("frame descriptor");
        const std::vector<uint16_t>& keys = frames_[f];
        for (int y = 0; y < height_; ++y) {
            const size_t at = static_cast<size_t>(y) * width_;
            for (int x = 0; x < width_; ++x) {
                const uint16_t k = keys[at + x];
                row[static_cast<size_t>(x)] =
                    f > 0 && frames_[f - 1][at + x] == k ? kTransparent : palette.index[k];
            }
            if (EGifPutLine(gif, row.data(), width_) == GIF_ERROR) return fail("frame pixels");
        }
    }
    // Not routed through fail, which would use gif after it has been closed.
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
        *error = gifError(path.c_str(), code);
        return false;
    }
    return true;
}

}  // namespace fx::tools
