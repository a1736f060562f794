#pragma once
// Joins GLSL string constants into one NUL-terminated char array at compile time, so that
// assembled shader bodies cost no allocation and cannot fail at run time.
#include <array>
#include <cstddef>

namespace fx {

template <std::size_t... Ns>
constexpr auto glslConcat(const char (&... parts)[Ns]) {
    std::array<char, (Ns + ... + 0) - sizeof...(Ns) + 1> out{};
    std::size_t at = 0;
    auto append = [&](const char* text, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; ++i) out[at++] = text[i];  // n counts the NUL
    };
    (append(parts, Ns), ...);
    out[at] = '\0';
    return out;
}

}  // namespace fx
