/*
 * Prints each stage's inputs as text joined by "|", so that requests which round to the same
 * digits give equal strings.
 */
#include "geometry/geom_keys.h"

#include <algorithm>
#include <cstdio>

namespace fx {

namespace {
// Longer than any key the formats can make: ten numbers of at most ~50 characters each.
constexpr size_t kKeyBuffer = 640;
}  // namespace

std::string formatGeometryKey(const GeomRequest& r, uint32_t generation) {
    char buf[kKeyBuffer];
    const int n = std::snprintf(buf, sizeof buf, "%u|%d|%d|%d|%d|%d|%d|%.2f|%d|%.2f|%d|%d|", generation,
                                r.mode, r.screen, r.sliceFrom, r.sliceTo, r.gridCols, r.gridRows,
                                double(r.gridGap), r.merge, double(r.cornerRadius), r.viewW, r.viewH);
    // snprintf returns the length it wanted to write, so the count is capped at what the buffer
    // holds; an error gives an empty start.
    std::string key(buf, n > 0 ? std::min(size_t(n), sizeof buf - 1) : 0);
    // Appended outside the buffer, so a long filter is never cut, and last, so a "|" in it cannot
    // pass for a field separator.
    key += r.nameFilter;
    return key;
}

std::string formatReachKey(float ri, float ro) {
    char buf[kKeyBuffer];
    const int n = std::snprintf(buf, sizeof buf, "%.2f|%.2f", double(ri), double(ro));
    return std::string(buf, n > 0 ? std::min(size_t(n), sizeof buf - 1) : 0);
}

std::string formatPatternKey(const GeomRequest& r) {
    char buf[kKeyBuffer];
    const int n = std::snprintf(buf, sizeof buf, "%.3f|%d", double(r.period), r.fit);
    return std::string(buf, n > 0 ? std::min(size_t(n), sizeof buf - 1) : 0);
}

}  // namespace fx
