#pragma once
// Counts what the plugin asks of OpenGL while it is alive, through the entry-point table (fx::gl):
// every entry is swapped for a forwarder that counts the call, and the upload entries also add the
// bytes they hand over (texture images, buffer data). In "sink" mode the forwarders do not call the
// driver at all, so that a frame's time is the plugin's own work only: state queries are answered
// as a driver would answer them in the steady state (the viewport, no error, zeros). One at a time.
#include <cstdint>

#include "ffgl/gl_table.h"

namespace fx::bench {

class GlTally {
public:
    // viewport: what GL_VIEWPORT answers in sink mode.
    GlTally(bool sink, const int32_t viewport[4]);
    ~GlTally();
    GlTally(const GlTally&) = delete;
    GlTally& operator=(const GlTally&) = delete;

    int64_t calls() const;
    int64_t uploadBytes() const;
    // Calls of one entry by its GL name ("glUniform4f").
    int64_t callsOf(const char* glName) const;
    void reset();
    // Every entry called since the last reset, with its count.
    template <typename Fn>
    void forEachCalled(Fn fn) const {
        for (int i = 0; i < glTableSize(); ++i) {
            if (const int64_t c = callsAt(i)) fn(glTableName(i), c);
        }
    }
    int64_t callsAt(int index) const;
};

}  // namespace fx::bench
