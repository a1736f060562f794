#include "geometry/outline.h"

namespace fx {

void cleanPoints(Outline& points) {
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (kept == 0 || length(points[i] - points[kept - 1]) >= kPointMergeDistance) {
            points[kept++] = points[i];
        }
    }
    while (kept >= 2 && length(points[kept - 1] - points[0]) < kPointMergeDistance) --kept;
    points.resize(kept);
}

double signedArea(const Outline& points) {
    const size_t n = points.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p = points[i];
        const Vec2 q = points[(i + 1) % n];
        sum += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    return 0.5 * sum;
}

}  // namespace fx
