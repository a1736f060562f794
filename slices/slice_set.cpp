#include "slices/slice_set.h"

namespace fx {

bool sameContent(const SliceSet& a, const SliceSet& b) {
    if (a.slices.size() != b.slices.size()) return false;
    if (!(a.compWidth == b.compWidth) || !(a.compHeight == b.compHeight)) return false;
    if (a.sourcePath != b.sourcePath) return false;
    for (size_t i = 0; i < a.slices.size(); ++i) {
        const Slice& x = a.slices[i];
        const Slice& y = b.slices[i];
        if (x.name != y.name || x.screen != y.screen || x.enabled != y.enabled) return false;
        if (x.points.size() != y.points.size()) return false;
        for (size_t k = 0; k < x.points.size(); ++k)
            if (!(x.points[k] == y.points[k])) return false;
    }
    return true;
}

}  // namespace fx
