#pragma once
// Counts what the plugin asks of OpenGL while it is alive, through the entry-point table (fx::gl):
// every entry is swapped for a forwarder that counts the call, and the upload entries also add the
// bytes they hand over (texture images, buffer data); the real entries are put back on destruction.
// In "sink" mode (benchmarks) the forwarders do not call the driver at all, so that a frame's time
// is the plugin's own work only: state queries are answered as a driver would answer them in the
// steady state (the viewport, no error, zeros), and the gen entries hand out names of the tally's
// own, so that a texture or buffer the plugin makes during a measured frame is made as with a
// driver. Those names mean nothing to the driver: a benchmark that draws for real afterwards has
// the plugin drop its GL objects first (takeSinkNames). One at a time. For tests and
// benchmarks only: never linked into the plugin.
#include <cstdint>

#include "ffgl/gl_table.h"

namespace fx {

class GlCallTally {
public:
    // Counts and forwards every call.
    GlCallTally() : GlCallTally(false, nullptr) {}
    // sink: the calls go no further; viewport: what GL_VIEWPORT then answers.
    GlCallTally(bool sink, const int32_t viewport[4]);
    ~GlCallTally();
    GlCallTally(const GlCallTally&) = delete;
    GlCallTally& operator=(const GlCallTally&) = delete;

    // Calls of all entries, and of one entry by its GL name ("glGetUniformLocation").
    int64_t total() const;
    int64_t count(const char* glName) const;
    int64_t uploadBytes() const;
    void reset();
    // Every entry called since the last reset, with its count.
    template <typename Fn>
    void forEachCalled(Fn fn) const {
        for (int i = 0; i < glTableSize(); ++i) {
            if (const int64_t c = callsAt(i)) fn(glTableName(i), c);
        }
    }
    int64_t callsAt(int index) const;
    // Whether a sink handed out names of its own since the last call; the answer is then forgotten.
    static bool takeSinkNames();
};

}  // namespace fx
