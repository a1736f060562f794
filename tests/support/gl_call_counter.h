#pragma once
// Counts the GL calls that go through the entry-point table (fx::gl) while it is alive: it swaps
// every entry for a counting forwarder and puts the real entries back on destruction. One at a time.
#include <string>

#include "ffgl/gl_table.h"

namespace fx::test {

class GlCallCounter {
public:
    GlCallCounter();
    ~GlCallCounter();
    GlCallCounter(const GlCallCounter&) = delete;
    GlCallCounter& operator=(const GlCallCounter&) = delete;

    // Calls of one entry point by its GL name ("glGetUniformLocation"), and of all of them.
    int count(const std::string& glName) const;
    int total() const;
    void reset();
};

}  // namespace fx::test
