#pragma once
// Small builders for hand-written Advanced Output texts, shaped like the host's own files:
// ScreenSetup / screens / Screen / layers / <slice> / (Params/Param, InputRect/v, InputContour/points/v).
#include <cstdio>
#include <initializer_list>
#include <string>

namespace fx::test {

inline std::string vertices(std::initializer_list<const char*> xy) {
    std::string s;
    const char* const* p = xy.begin();
    for (; p + 1 < xy.end(); p += 2) s += std::string("<v x=\"") + p[0] + "\" y=\"" + p[1] + "\"/>";
    return s;
}

inline std::string rect(std::initializer_list<const char*> xy) { return "<InputRect>" + vertices(xy) + "</InputRect>"; }

inline std::string contour(std::initializer_list<const char*> xy) {
    return "<InputContour closed=\"1\"><points>" + vertices(xy) + "</points><segments>LLLL</segments></InputContour>";
}

inline std::string common(const std::string& name, const std::string& enabled = "1") {
    return "<Params name=\"Common\"><Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"" + name +
           "\"/><Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"" + enabled + "\"/></Params>";
}

// A 10 x 10 square at the origin.
inline std::string square() { return rect({"0", "0", "10", "0", "10", "10", "0", "10"}); }

inline std::string layer(const std::string& kind, const std::string& inner) { return "<" + kind + ">" + inner + "</" + kind + ">"; }

inline std::string screen(const std::string& layers) { return "<Screen name=\"S\"><layers>" + layers + "</layers></Screen>"; }

inline std::string setup(const std::string& screens, const std::string& before = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ScreenSetup name=\"ScreenSetup\">" + before + "<screens>" + screens +
           "</screens></ScreenSetup>\n";
}

// One screen holding `layers`.
inline std::string oneScreen(const std::string& layers) { return setup(screen(layers)); }

// A 1920 x 1080 composition with one 100 x 50 slice at x = `x`, named `name`: tests name it after
// its file, so that a set tells where it came from.
inline std::string namedSlicePreset(const std::string& name, int x) {
    const std::string a = std::to_string(x), b = std::to_string(x + 100);
    return "<ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen><layers>" +
           layer("Slice", common(name) + rect({a.c_str(), "0", b.c_str(), "0", b.c_str(), "50", a.c_str(), "50"})) +
           "</layers></Screen></screens></ScreenSetup>\n";
}

}  // namespace fx::test
