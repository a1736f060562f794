/*
 * Pure helpers that unpack a parameter row's fields: joined option names, a packed colour, and how
 * many host indices its kind takes.
 */
#include "plugin/param_desc.h"

#include <algorithm>
#include <cmath>

namespace fx {

std::vector<std::string> splitOptions(const char* text) {
    // Starts with one element, so each separator only opens the next: "A||B" gives "A", "" and
    // "B".
    std::vector<std::string> out(1);
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '|') out.emplace_back();
        else out.back().push_back(*c);
    }
    return out;
}

Hsb rgbToHsb(uint32_t rgb) {
    // Below this a channel spread or maximum counts as zero: grey has no hue, black no saturation.
    constexpr float kTiny = 1e-6f;
    const float r = static_cast<float>((rgb >> 16) & 0xFFu) / 255.0f;
    const float g = static_cast<float>((rgb >> 8) & 0xFFu) / 255.0f;
    const float b = static_cast<float>(rgb & 0xFFu) / 255.0f;
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float d = mx - mn;
    float hue = 0.0f;
    if (d > kTiny) {
        float h6;
        if (mx == r) h6 = std::fmod((g - b) / d, 6.0f);
        else if (mx == g) h6 = (b - r) / d + 2.0f;
        else h6 = (r - g) / d + 4.0f;
        hue = h6 / 6.0f;
        // Only the red branch can go negative: 0xFF0080 gives h6 of about -0.502 and hue -0.084,
        // wrapped here to 0.916.
        if (hue < 0.0f) hue += 1.0f;
    }
    return Hsb{hue, mx > kTiny ? d / mx : 0.0f, mx};
}

int32_t hostParamCount(ParamKind kind) {
    switch (kind) {
    case ParamKind::Float:
    case ParamKind::Int:
    case ParamKind::Bool:
    case ParamKind::Option:
    case ParamKind::Event:
    case ParamKind::Text:
    case ParamKind::File: return 1;
    case ParamKind::Colour: return 4;
    }
    // Reached only by a value outside the enum, as every enumerator returns above.
    return 0;
}

}  // namespace fx
