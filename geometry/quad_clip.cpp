// Band quads clipped to what their primitives can own: proofs by halving boxes, side by side.
#include "geometry/quad_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "geometry/prim_math.h"

namespace fx {

namespace {

// Least chord length (px) of a primitive whose quad is clipped: below it the band's frame has no
// direction (the vertex shader collapses such a quad anyway).
constexpr float kMinClipChord = 1e-3f;
// Distance evaluations of one layout's clipping at most (about half a second on one core): past
// them the quads left keep their size, so a huge unit costs a bounded delay, not seconds.
constexpr int64_t kClipWork = int64_t(1) << 26;
// Spacing of the points on a box's rim tried before the box is searched, px.
constexpr float kRimStep = 8.0f;
// Width of the strips a side moves in by, px.
constexpr float kSideStep = 8.0f;
// A side stops moving once the next step would win less than this, px.
constexpr float kSideTolerance = 0.25f;
// What a quad costs a step besides its distance evaluations and rivals, in distance evaluations:
// its shape key and the lookup (measured: a grid of 8184 quads of repeated shapes, 0.66 us a quad,
// against about 7 ns a distance).
constexpr int64_t kQuadWork = 64;
// Rivals a quad is clipped against at most, the nearest to it.
constexpr int32_t kMaxClipRivals = 12;
// Rivals gathered for one primitive of a grid unit: the nearest ones are among the first cells'
// lists, and every rival left out only means less clipping, never a wrong one.
constexpr int32_t kMaxGridRivals = 64;
// Cells of a grid visited for one quad's rivals; a quad over more is not clipped further.
constexpr int64_t kMaxRivalCells = 16384;
// Depth of the box halving: kClipFinest is reached long before for any quad on a 16 K target.
constexpr int32_t kMaxSplits = 48;

// Clipped boxes of one layout by the shape of the problem, relative to the primitive's start
// point and quantised to kShapeQuantum: the cells of a grid repeat it, so their quads are clipped
// once per shape, not once per copy. Two problems with the same key differ by at most one
// kShapeQuantum in every coordinate, which moves every distance by less than a tenth of
// kClipMargin: the proof of one holds for the other.
constexpr float kShapeQuantum = 1.0f / 512.0f;
struct ShapeKeyHash {
    size_t operator()(const std::vector<int32_t>& k) const {
        uint64_t h = 1469598103934665603ull;
        for (int32_t v : k) h = (h ^ uint32_t(v)) * 1099511628211ull;
        return size_t(h);
    }
};
// The value: how far each side moved in (x0, x1, y0, y1 as depths), or -0, 0, 0, 0 for a quad
// lost whole.
using ShapeCache = std::unordered_map<std::vector<int32_t>, QuadBox, ShapeKeyHash>;

struct Frame {
    float ax, ay, dx, dy, nx, ny;
    void at(float x, float y, float& px, float& py) const {
        px = ax + dx * x + nx * y;
        py = ay + dy * x + ny * y;
    }
};

Frame frameOf(const CellPrim& p) { return {p.a[0], p.a[1], p.dir[0], p.dir[1], p.normal[0], p.normal[1]}; }

// True when some rival beats self by more than 2 rho + margin at the frame point (x, y), so that
// it is nearer everywhere within rho of it (both distances change by at most 1 px per px). The
// rival that won moves to the front: the next box is most likely lost to it too.
bool lostAround(const CellPrim& self, const Frame& f, float x, float y, float rho, CellPrim* rivals,
                int32_t count, int64_t& work) {
    work -= count + 1;
    float px, py;
    f.at(x, y, px, py);
    const float mine = primDistance(self, px, py);
    if (!std::isfinite(mine)) return false;
    const float need = mine - 2.0f * rho - kClipMargin;
    for (int32_t k = 0; k < count; ++k) {
        if (primDistance(rivals[k], px, py) < need) {
            if (k > 0) std::swap(rivals[0], rivals[k]);
            return true;
        }
    }
    return false;
}

bool lostBox(const CellPrim& self, const Frame& f, float x0, float x1, float y0, float y1, CellPrim* rivals,
             int32_t count, int64_t& work) {
    struct Box {
        float x0, x1, y0, y1;
        int32_t depth;
    };
    // A box that crosses into what self keeps nearly always shows it on its rim: points along the
    // four sides first, so that a failing proof costs a walk round the box, not a search of it.
    const float w0 = x1 - x0, h0 = y1 - y0;
    const int32_t nx = std::clamp(int32_t(w0 / kRimStep), 1, 1024), ny = std::clamp(int32_t(h0 / kRimStep), 1, 1024);
    for (int32_t k = 0; k <= nx; ++k) {
        const float x = x0 + w0 * float(k) / float(nx);
        if (!lostAround(self, f, x, y0, 0.0f, rivals, count, work) || !lostAround(self, f, x, y1, 0.0f, rivals, count, work))
            return false;
    }
    for (int32_t k = 1; k < ny; ++k) {
        const float y = y0 + h0 * float(k) / float(ny);
        if (!lostAround(self, f, x0, y, 0.0f, rivals, count, work) || !lostAround(self, f, x1, y, 0.0f, rivals, count, work))
            return false;
    }
    Box stack[2 * kMaxSplits + 2];
    int32_t top = 0;
    stack[top++] = {x0, x1, y0, y1, 0};
    while (top > 0) {
        if (work <= 0) return false;
        const Box b = stack[--top];
        const float w = b.x1 - b.x0, h = b.y1 - b.y0;
        const float rho = 0.5f * std::sqrt(w * w + h * h);
        if (lostAround(self, f, 0.5f * (b.x0 + b.x1), 0.5f * (b.y0 + b.y1), rho, rivals, count, work)) continue;
        if (rho <= kClipFinest || b.depth >= kMaxSplits || top + 2 > int32_t(std::size(stack))) return false;
        if (w >= h) {
            const float m = 0.5f * (b.x0 + b.x1);
            stack[top++] = {m, b.x1, b.y0, b.y1, b.depth + 1};
            stack[top++] = {b.x0, m, b.y0, b.y1, b.depth + 1};
        } else {
            const float m = 0.5f * (b.y0 + b.y1);
            stack[top++] = {b.x0, b.x1, m, b.y1, b.depth + 1};
            stack[top++] = {b.x0, b.x1, b.y0, m, b.depth + 1};
        }
    }
    return true;
}

// How far one side can move inwards: strips of kSideStep marched in from the side, each proven
// once, and the first that fails halved down to kSideTolerance. lost(t0, t1) answers for the
// strip between depths t0 and t1; span is the box's extent across the side.
template <typename Lost>
float lostDepth(float span, Lost lost) {
    float done = 0.0f;
    float step = kSideStep;
    while (step >= kSideTolerance) {
        const float next = std::min(done + step, span);
        if (next > done && lost(done, next)) {
            done = next;
            if (done >= span) break;
        } else {
            step *= 0.5f;
        }
    }
    return done;
}

QuadBox clipSides(const CellPrim& self, const QuadBox& q, CellPrim* rivals, int32_t count, int64_t& work) {
    const Frame f = frameOf(self);
    if (lostBox(self, f, q.x0, q.x1, q.y0, q.y1, rivals, count, work)) return QuadBox{};
    QuadBox c = q;
    // One pass over the four sides, each pulled in as far as its strips are lost; a side pulled
    // in first shortens the strips of the sides across it.
    c.x1 -= lostDepth(c.x1 - c.x0, [&](float t0, float t1) { return lostBox(self, f, c.x1 - t1, c.x1 - t0, c.y0, c.y1, rivals, count, work); });
    c.x0 += lostDepth(c.x1 - c.x0, [&](float t0, float t1) { return lostBox(self, f, c.x0 + t0, c.x0 + t1, c.y0, c.y1, rivals, count, work); });
    c.y1 -= lostDepth(c.y1 - c.y0, [&](float t0, float t1) { return lostBox(self, f, c.x0, c.x1, c.y1 - t1, c.y1 - t0, rivals, count, work); });
    c.y0 += lostDepth(c.y1 - c.y0, [&](float t0, float t1) { return lostBox(self, f, c.x0, c.x1, c.y0 + t0, c.y0 + t1, rivals, count, work); });
    // The sides only ever move inwards and each keeps a strip the proof could not give up.
    return (c.x1 > c.x0 && c.y1 > c.y0) ? c : q;
}

QuadBox clipWith(const CellPrim& self, const QuadBox& q, CellPrim* rivals, int32_t count, int64_t& work,
                 ShapeCache* cache = nullptr, std::vector<int32_t>* keyScratch = nullptr) {
    if (count <= 0 || isEmpty(q) || !(q.x1 > q.x0) || !(q.y1 > q.y0)) return q;
    if (!std::isfinite(q.x0) || !std::isfinite(q.x1) || !std::isfinite(q.y0) || !std::isfinite(q.y1)) return q;
    if (!(self.l >= kMinClipChord) || !hasExactDistance(self)) return q;
    // Rivals farther from the quad than self can be anywhere in it never win a point of it.
    const Frame f = frameOf(self);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f, far = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float px, py;
        f.at((c & 1) ? q.x1 : q.x0, (c & 2) ? q.y1 : q.y0, px, py);
        minX = std::min(minX, px), minY = std::min(minY, py), maxX = std::max(maxX, px), maxY = std::max(maxY, py);
        far = std::max(far, boxDistance(self.box, px, py) + (self.box[2] - self.box[0]) + (self.box[3] - self.box[1]));
    }
    // The nearest few do nearly all the winning; every rival left out only costs clipping.
    struct Near {
        float gap2;
        int32_t k;
    };
    Near nearest[kMaxClipRivals];
    int32_t kept = 0;
    const float quadBox[4] = {minX, minY, maxX, maxY};
    for (int32_t k = 0; k < count; ++k) {
        const float gap2 = boxToBox2(quadBox, rivals[k].box);
        if (!(gap2 < far * far)) continue;
        if (kept < kMaxClipRivals) {
            nearest[kept++] = {gap2, k};
        } else {
            Near* worst = std::max_element(nearest, nearest + kept, [](const Near& x, const Near& y) { return x.gap2 < y.gap2; });
            if (gap2 < worst->gap2) *worst = {gap2, k};
        }
    }
    if (kept == 0) return q;
    // Back into list order (a dozen at most: insertion).
    for (int32_t m = 1; m < kept; ++m)
        for (int32_t r = m; r > 0 && nearest[r - 1].k > nearest[r].k; --r) std::swap(nearest[r - 1], nearest[r]);
    for (int32_t m = 0; m < kept; ++m) std::swap(rivals[m], rivals[nearest[m].k]);
    if (!cache) return clipSides(self, q, rivals, kept, work);
    // The key: everything the proof reads, relative to self's start point.
    std::vector<int32_t>& key = *keyScratch;
    key.clear();
    bool keyed = true;
    auto put = [&](float v) {
        const float r = std::round(v / kShapeQuantum);
        if (!(std::fabs(r) < 1.0e9f)) keyed = false;
        else key.push_back(int32_t(r));
    };
    auto putPrim = [&](const CellPrim& p) {
        put(p.a[0] - self.a[0]), put(p.a[1] - self.a[1]), put(p.b[0] - self.a[0]), put(p.b[1] - self.a[1]);
        key.push_back(p.isArc ? (p.turn > 0.0f ? 1 : -1) : 0);
        if (p.isArc) put(p.centre[0] - self.a[0]), put(p.centre[1] - self.a[1]), put(p.radius);
    };
    putPrim(self);
    put(q.x0), put(q.x1), put(q.y0), put(q.y1);
    for (int32_t m = 0; m < kept; ++m) putPrim(rivals[m]);
    if (!keyed) return clipSides(self, q, rivals, kept, work);
    // Kept as the depths each side moved in (all zeros and an empty box for a quad lost whole), and
    // applied to this quad's own sides: a side that did not move stays exactly where it is.
    const auto found = cache->find(key);
    if (found != cache->end()) {
        const QuadBox& d = found->second;
        if (isEmpty(d) && d.x0 == 0.0f && std::signbit(d.x0)) return QuadBox{};
        return {q.x0 + d.x0, q.x1 - d.x1, q.y0 + d.y0, q.y1 - d.y1};
    }
    const QuadBox c = clipSides(self, q, rivals, kept, work);
    // A clip cut short by the budget is no proof for others.
    if (work > 0) {
        cache->emplace(key, isEmpty(c) ? QuadBox{-0.0f, 0.0f, 0.0f, 0.0f}
                                       : QuadBox{c.x0 - q.x0, q.x1 - c.x1, c.y0 - q.y0, q.y1 - c.y1});
    }
    return c;
}

}  // namespace

bool hasExactDistance(const CellPrim& p) {
    if (!p.isArc) return true;
    // Within its wedge the distance is to the circle and outside to the nearer end: the distance
    // to the arc itself as long as the wedge is at most a half turn.
    const float ax = p.a[0] - p.centre[0], ay = p.a[1] - p.centre[1];
    const float bx = p.b[0] - p.centre[0], by = p.b[1] - p.centre[1];
    return p.radius > 0.0f && p.turn * (ax * by - ay * bx) >= 0.0f;
}

struct QuadClipRun::State {
    size_t next = 0;           // the first primitive not clipped yet
    int64_t work = kClipWork;  // what the whole layout may still spend
    ShapeCache cache;
    std::vector<size_t> seen;  // per primitive, the last primitive that took it as rival
    std::vector<CellPrim> rivals;
    std::vector<int32_t> names;
    std::vector<int32_t> key;
};

QuadClipRun::QuadClipRun() = default;
QuadClipRun::~QuadClipRun() = default;
QuadClipRun::QuadClipRun(QuadClipRun&&) noexcept = default;
QuadClipRun& QuadClipRun::operator=(QuadClipRun&&) noexcept = default;

void QuadClipRun::restart() {
    if (!state_) state_ = std::make_unique<State>();
    State& s = *state_;
    s.next = 0;
    s.work = kClipWork;
    s.cache.clear();
    pending_ = true;
}

void QuadClipRun::stop() {
    pending_ = false;
    if (state_) state_->cache.clear();
}

QuadClipRun::Step QuadClipRun::step(const OwnershipTables& t, std::vector<QuadBox>& quads, int64_t budget) {
    Step out;
    if (!pending_ || !state_ || !t.primitives || !t.neighbours || !t.neighbourCount) {
        stop();
        return out;
    }
    State& s = *state_;
    const std::vector<EdgePrim>& prims = *t.primitives;
    const size_t n = std::min(prims.size(), quads.size());
    if (s.next == 0 || s.seen.size() != prims.size()) s.seen.assign(prims.size(), size_t(-1));
    s.rivals.reserve(size_t(std::max(kMaxGridRivals, t.listStride)));
    std::vector<CellPrim>& rivals = s.rivals;
    std::vector<int32_t>& names = s.names;
    std::vector<size_t>& seen = s.seen;
    // What the step has spent: the distance evaluations of the proofs, the rivals gathered and
    // kQuadWork a quad (all that a quad whose shape was clipped before costs).
    int64_t spent = 0;
    const int64_t limit = budget > 0 ? budget : std::numeric_limits<int64_t>::max();
    out.first = int32_t(s.next);
    size_t i = s.next;
    for (; i < n && s.work > 0 && spent < limit; ++i) {
        const EdgePrim& e = prims[i];
        const CellPrim self = cellPrimOf(e);
        QuadBox& q = quads[i];
        if (isEmpty(q)) continue;
        rivals.clear();
        names.clear();
        auto add = [&](int32_t j) {
            if (j < 0 || size_t(j) >= prims.size() || size_t(j) == i) return;
            if (seen[size_t(j)] == i) return;
            seen[size_t(j)] = i;
            names.push_back(j);
            const CellPrim r = cellPrimOf(prims[size_t(j)]);
            if (hasExactDistance(r)) rivals.push_back(r);
        };
        const float* g = (t.gridRecords && e.unit >= 0 && e.unit < kMaxGridUnits)
                             ? t.gridRecords + size_t(e.unit) * kUnitGridFloats
                             : nullptr;
        if (g && g[2] > 0.0f && t.cellTable && t.listTable) {
            // Bounds of the quad in render px, then the cells under them.
            const Frame f = frameOf(self);
            float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
            for (int c = 0; c < 4; ++c) {
                float px, py;
                f.at((c & 1) ? q.x1 : q.x0, (c & 2) ? q.y1 : q.y0, px, py);
                minX = std::min(minX, px);
                minY = std::min(minY, py);
                maxX = std::max(maxX, px);
                maxY = std::max(maxY, py);
            }
            if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
                continue;
            const int32_t cols = int32_t(g[3] + 0.5f), rows = int32_t(g[4] + 0.5f);
            const int64_t firstCell = int64_t(g[5] + 0.5f);
            auto cell = [&](float v, float o, int32_t count) {
                return int32_t(std::clamp(std::floor((v - o) * g[2]), 0.0f, float(std::max(count - 1, 0))));
            };
            const int32_t c0 = cell(minX, g[0], cols), c1 = cell(maxX, g[0], cols);
            const int32_t r0 = cell(minY, g[1], rows), r1 = cell(maxY, g[1], rows);
            if (int64_t(c1 - c0 + 1) * int64_t(r1 - r0 + 1) > kMaxRivalCells) continue;
            for (int32_t r = r0; r <= r1 && int32_t(names.size()) < kMaxGridRivals; ++r) {
                for (int32_t c = c0; c <= c1 && int32_t(names.size()) < kMaxGridRivals; ++c) {
                    const size_t ci = size_t(firstCell + int64_t(r) * cols + c);
                    if (2 * ci + 1 >= t.cellTable->size()) continue;
                    const size_t off = size_t((*t.cellTable)[2 * ci]);
                    const size_t cnt = size_t((*t.cellTable)[2 * ci + 1]);
                    for (size_t k = off; k < off + cnt && k < t.listTable->size(); ++k) add((*t.listTable)[k]);
                }
            }
        } else {
            const size_t base = i * size_t(t.listStride);
            const int32_t count = i < t.neighbourCount->size() ? std::min((*t.neighbourCount)[i], t.listStride) : 0;
            for (int32_t k = 0; k < count && base + size_t(k) < t.neighbours->size(); ++k)
                add((*t.neighbours)[base + size_t(k)]);
        }
        const int64_t before = s.work;
        q = clipWith(self, q, rivals.data(), int32_t(rivals.size()), s.work, &s.cache, &s.key);
        spent += before - s.work + kQuadWork + int64_t(names.size());
    }
    s.next = i;
    out.last = int32_t(i);
    if (i >= n || s.work <= 0) stop();
    return out;
}

}  // namespace fx
