#include "tools/json_out.h"

#include <cmath>
#include <cstdint>

namespace fx::inspect {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte does not start one
// (overlong forms, surrogates and values above U+10FFFF are not valid).
size_t utf8Length(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void writeString(std::FILE* out, std::string_view s) {
    std::fputc('"', out);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = utf8Length(s, i);
        if (n == 0) {
            // Only bytes 0x80..0xFF can fail to start a sequence: U+DC80..U+DCFF, the lone low
            // surrogates that Python's "surrogateescape" turns back into the same bytes.
            std::fprintf(out, "\\udc%02x", c);
            ++i;
            continue;
        }
        if (n > 1) {
            std::fwrite(s.data() + i, 1, n, out);
            i += n;
            continue;
        }
        switch (c) {
            case '"': std::fputs("\\\"", out); break;
            case '\\': std::fputs("\\\\", out); break;
            case '\n': std::fputs("\\n", out); break;
            case '\r': std::fputs("\\r", out); break;
            case '\t': std::fputs("\\t", out); break;
            default:
                if (c < 0x20) std::fprintf(out, "\\u%04x", c);
                else std::fputc(c, out);
        }
        ++i;
    }
    std::fputc('"', out);
}

void writeFloat(std::FILE* out, float v) {
    if (std::isnan(v)) std::fputs("NaN", out);
    else if (std::isinf(v)) std::fputs(v > 0 ? "Infinity" : "-Infinity", out);
    else std::fprintf(out, "%.9g", static_cast<double>(v));
}

}  // namespace fx::inspect
