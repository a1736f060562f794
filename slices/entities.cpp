/*
 * Decodes attribute values in one pass from left to right. Text without "&" is copied in one go;
 * otherwise each "&" is looked at with the nearest ";" after it, and the bytes between are matched
 * against the named entities, then read as a hexadecimal or decimal code point and written as
 * UTF-8. Output is never scanned again, so "&amp;lt;" gives "&lt;".
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "slices/advanced_output.h"

namespace fx {

namespace {

// Digits of `base` from the start; no digits give 0, a value beyond 32 bits saturates, as the
// C library's unsigned conversion does.
uint32_t readCodePoint(const char* p, const char* end, unsigned base) {
    // 64 bits wide so that one more step from the 32-bit limit, times 16 plus 15, cannot overflow
    // before it is clamped.
    uint64_t value = 0;
    for (; p < end; ++p) {
        unsigned digit;
        const char c = *p;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
        if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// For example 0xE9 takes the two-byte form: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9. A value above
// 0x10FFFF, including a saturated one, appends nothing.
void appendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Lengths are compared first, so memcmp never reads past either text.
bool equals(const char* first, const char* last, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(last - first) == n && std::memcmp(first, word, n) == 0;
}

}  // namespace

// The range must not lie inside out, which is cleared before the input is read.
void decodeEntitiesInto(const char* first, const char* last, std::string& out) {
    out.clear();
    // An empty value may come as two null pointers, which memchr must not see.
    if (!first || !last || last <= first) return;
    const char* amp = static_cast<const char*>(std::memchr(first, '&', static_cast<size_t>(last - first)));
    if (!amp) {
        out.assign(first, last);
        return;
    }
    out.assign(first, amp);
    const char* p = amp;
    while (p < last) {
        if (*p != '&') {
            out.push_back(*p++);
            continue;
        }
        // The reach counts the "&" itself, so at most ten characters fit before the ";". The
        // longest code point, "&#x10FFFF;", takes ten bytes in all.
        const size_t reach = std::min(kEntityReach, static_cast<size_t>(last - p));
        const char* semi = static_cast<const char*>(std::memchr(p, ';', reach));
        if (!semi) {
            // Without a ";" in reach the "&" is plain text; only that byte is copied and scanning
            // goes on after it.
            out.push_back(*p++);
            continue;
        }
        const char* e = p + 1;
        const size_t len = static_cast<size_t>(semi - e);
        if (equals(e, semi, "amp")) out.push_back('&');
        else if (equals(e, semi, "lt")) out.push_back('<');
        else if (equals(e, semi, "gt")) out.push_back('>');
        else if (equals(e, semi, "quot")) out.push_back('"');
        else if (equals(e, semi, "apos")) out.push_back('\'');
        else if (len >= 2 && e[0] == '#' && (e[1] == 'x' || e[1] == 'X')) appendUtf8(readCodePoint(e + 2, semi, 16), out);
        else if (len >= 2 && e[0] == '#') appendUtf8(readCodePoint(e + 1, semi, 10), out);
        else out.append(p, semi + 1);
        p = semi + 1;
    }
}

std::string decodeEntities(const char* first, const char* last) {
    std::string out;
    if (first && last && first < last) decodeEntitiesInto(first, last, out);
    return out;
}

}  // namespace fx
