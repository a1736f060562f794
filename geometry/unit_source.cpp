#include "geometry/unit_source.h"

#include <algorithm>
#include <cmath>

#include "geometry/edge_prim.h"

namespace fx {
namespace {

// A gap that leaves cells narrower than this is dropped, px: such cells could not carry a border.
constexpr float kMinGridCell = 2.0f;
// Slice outlines with less area than this are degenerate (lines, points), px².
constexpr double kMinSliceArea = 1.0;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::vector<std::string> filterWords(std::string_view text) {
    std::vector<std::string> words;
    std::string piece;
    auto flush = [&] {
        size_t b = 0, e = piece.size();
        while (b < e && blank(piece[b])) ++b;
        while (e > b && blank(piece[e - 1])) --e;
        if (e > b) {
            std::string w = piece.substr(b, e - b);
            for (char& c : w) c = lowerAscii(c);
            words.push_back(std::move(w));
        }
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';') flush();
        else piece.push_back(c);
    }
    flush();  // the appended ","
    return words;
}

std::vector<int32_t> selectSlices(const GeomRequest& request, const SliceSet& set) {
    const std::vector<std::string> words = filterWords(request.nameFilter);
    std::vector<int32_t> kept;
    int64_t position = 0;
    std::string lowered;
    for (size_t i = 0; i < set.slices.size(); ++i) {
        const Slice& s = set.slices[i];
        if (!s.enabled) continue;
        if (request.screen > 0 && s.screen != request.screen) continue;
        if (!words.empty()) {
            lowered = s.name;
            for (char& c : lowered) c = lowerAscii(c);
            bool match = false;
            for (const std::string& w : words) {
                if (lowered.find(w) != std::string::npos) { match = true; break; }
            }
            if (!match) continue;
        }
        ++position;
        if (position >= request.sliceFrom && (request.sliceTo <= 0 || position <= request.sliceTo)) {
            kept.push_back(int32_t(i));
        }
    }
    return kept;
}

CompToRender compToRender(const SliceSet& set, int32_t viewW, int32_t viewH) {
    CompToRender m;
    m.sx = set.compWidth > 1.0f ? float(viewW) / set.compWidth : 1.0f;
    m.compH = set.compHeight > 1.0f ? set.compHeight : float(viewH);
    m.sy = float(viewH) / m.compH;
    return m;
}

Outline fullFrameOutline(int32_t viewW, int32_t viewH) {
    const float w = float(viewW), h = float(viewH);
    return {{0.0f, h}, {w, h}, {w, 0.0f}, {0.0f, 0.0f}};
}

std::vector<Outline> gridOutlines(const GeomRequest& request) {
    const int32_t cols = std::clamp(request.gridCols, 1, kMaxGridSide);
    const int32_t rows = std::clamp(request.gridRows, 1, kMaxGridSide);
    const float viewW = float(request.viewW), viewH = float(request.viewH);
    float g = request.gridGap > 0.0f ? request.gridGap : 0.0f;  // NaN compares false: no gap
    float cw = (viewW - float(cols + 1) * g) / float(cols);
    float ch = 0.0f;
    if (cw < kMinGridCell) {
        g = 0.0f;
    } else {
        ch = (viewH - float(rows + 1) * g) / float(rows);
        if (ch < kMinGridCell) g = 0.0f;
    }
    if (g == 0.0f) {
        cw = viewW / float(cols);
        ch = viewH / float(rows);
    }
    std::vector<Outline> cells;
    static_assert(kMaxGridSide * kMaxGridSide <= kMaxGridOutlines, "a grid keeps every cell");
    cells.reserve(size_t(cols * rows));
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t k = 0; k < cols; ++k) {
            const float x = g + float(k) * (g + cw);
            const float y = viewH - g - float(j) * (g + ch);
            cells.push_back({{x, y}, {x + cw, y}, {x + cw, y - ch}, {x, y - ch}});
        }
    }
    return cells;
}

std::vector<Outline> makeOutlines(const GeomRequest& request, const SliceSet* snapshot) {
    if (request.mode == kModeGrid) return gridOutlines(request);
    std::vector<Outline> outlines;
    if (request.mode == kModeAdvancedOutput && snapshot && !snapshot->slices.empty()) {
        const CompToRender m = compToRender(*snapshot, request.viewW, request.viewH);
        for (int32_t index : selectSlices(request, *snapshot)) {
            if (int32_t(outlines.size()) >= kMaxSliceOutlines) break;
            const std::vector<float>& f = snapshot->slices[size_t(index)].points;
            Outline o;
            o.reserve(f.size() / 2);
            bool finite = true;
            for (size_t i = 0; i + 1 < f.size(); i += 2) {
                o.push_back(m.map(f[i], f[i + 1]));
                finite = finite && std::isfinite(o.back().x) && std::isfinite(o.back().y);
            }
            // An infinite point would pass the clean-up and the area test (inf >= 1) and reach the
            // join and the rounding; such a slice is as unusable as a degenerate one.
            if (!finite) continue;
            cleanPoints(o);
            if (o.size() >= 3 && std::fabs(signedArea(o)) >= kMinSliceArea) outlines.push_back(std::move(o));
        }
    }
    if (outlines.empty()) outlines.push_back(fullFrameOutline(request.viewW, request.viewH));
    return outlines;
}

}  // namespace fx
