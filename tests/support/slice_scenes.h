#pragma once
// Slice sets that tests and benchmarks share, in composition px (y down). Header only, so that
// benchmarks reach them without the test libraries.
#include <cmath>
#include <cstdio>
#include <string>

#include "slices/slice_set.h"

namespace fx::test {

// The window-frame lattice: cols x rows square windows of `pitch` px, separated by bars `bar` px
// wide, each bar a slice of its own (rows + 1 across, cols + 1 down), the top-left corner at
// (x0, y0). Joined, the bars make one unit with a hole per window whose primitives see far more than
// 32 others: the complex unit of the layout, cell grid and inside-reach work.
inline SliceSet latticeSlices(int cols, int rows, float pitch, float bar, float x0, float y0, float compW,
                              float compH) {
    SliceSet set;
    set.compWidth = compW;
    set.compHeight = compH;
    set.screenCount = 1;
    auto addBar = [&](float x, float y, float w, float h) {
        Slice s;
        s.name = "Bar " + std::to_string(set.slices.size() + 1);
        s.points = {x, y, x + w, y, x + w, y + h, x, y + h};
        set.slices.push_back(std::move(s));
    };
    const float w = float(cols) * pitch + bar, h = float(rows) * pitch + bar;
    for (int j = 0; j <= rows; ++j) addBar(x0, y0 + float(j) * pitch, w, bar);
    for (int i = 0; i <= cols; ++i) addBar(x0 + float(i) * pitch, y0, bar, h);
    return set;
}

// The same lattice as the host's Advanced Output file would hold it: one enabled rectangle slice
// named "Bar" per bar, on one screen of a compW x compH composition.
inline std::string latticePresetXml(int cols, int rows, float pitch, float bar, float x0, float y0, float compW,
                                    float compH) {
    auto number = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return std::string(buf);
    };
    auto point = [&](float x, float y) { return "<v x=\"" + number(x) + "\" y=\"" + number(y) + "\"/>"; };
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ScreenSetup name=\"ScreenSetup\">"
                      "<CurrentCompositionTextureSize width=\"" +
                      number(compW) + "\" height=\"" + number(compH) + "\"/><screens><Screen name=\"S\"><layers>";
    for (const Slice& s : latticeSlices(cols, rows, pitch, bar, x0, y0, compW, compH).slices) {
        xml += "<Slice><Params name=\"Common\"><Param name=\"Name\" T=\"STRING\" value=\"Bar\"/>"
               "<Param name=\"Enabled\" T=\"BOOL\" value=\"1\"/></Params><InputRect>";
        for (size_t i = 0; i + 1 < s.points.size(); i += 2) xml += point(s.points[i], s.points[i + 1]);
        xml += "</InputRect></Slice>";
    }
    return xml + "</layers></Screen></screens></ScreenSetup>\n";
}

// `count` regular octagons of radius 15 px (8 segments each, not touching), 32 to a row 40 px apart:
// 1024 of them are exactly the 8192-primitive limit.
inline SliceSet octagonSlices(int count, float compW, float compH) {
    SliceSet set;
    set.compWidth = compW;
    set.compHeight = compH;
    set.screenCount = 1;
    const int perRow = 32;
    for (int i = 0; i < count; ++i) {
        const float cx = 20.0f + float(i % perRow) * 40.0f, cy = 20.0f + float(i / perRow) * 40.0f;
        Slice s;
        s.name = "Oct " + std::to_string(i);
        for (int k = 0; k < 8; ++k) {
            const float t = float(k) * 0.78539816f;
            s.points.push_back(cx + 15.0f * std::cos(t));
            s.points.push_back(cy + 15.0f * std::sin(t));
        }
        set.slices.push_back(std::move(s));
    }
    return set;
}

}  // namespace fx::test
