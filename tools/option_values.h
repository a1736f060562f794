#pragma once
// Values on the tools' command lines, parsed whole: a number with nothing after it, a size "WxH".
#include <charconv>
#include <string>
#include <system_error>

namespace fx::tools {

// The whole of `text` as one number of type T; false for empty text, trailing characters or a
// value out of T's range.
template <typename T>
bool parseNumber(const std::string& text, T* value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// "WxH" in pixels, each side from 1 to maxSide.
inline bool parseSize(const std::string& text, int maxSide, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!parseNumber(text.substr(0, x), &w) || !parseNumber(text.substr(x + 1), &h)) return false;
    if (w < 1 || h < 1 || w > maxSide || h > maxSide) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace fx::tools
