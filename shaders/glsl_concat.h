#pragma once
// Joins GLSL string constants (string literals, or arrays an earlier glslConcat made) into one
// NUL-terminated char array at compile time, so that assembled shader bodies cost no allocation
// and cannot fail at run time.
#include <array>
#include <cstddef>

namespace fx {

namespace glsl_detail {
// Characters of a part, its NUL included.
template <class T>
struct PartSize;
template <std::size_t N>
struct PartSize<char[N]> {
    static constexpr std::size_t value = N;
};
template <std::size_t N>
struct PartSize<std::array<char, N>> {
    static constexpr std::size_t value = N;
};
}  // namespace glsl_detail

template <class... Parts>
constexpr auto glslConcat(const Parts&... parts) {
    std::array<char, (glsl_detail::PartSize<Parts>::value + ... + 0) - sizeof...(Parts) + 1> out{};
    std::size_t at = 0;
    auto append = [&](const auto& text, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; ++i) out[at++] = text[i];  // n counts the NUL
    };
    (append(parts, glsl_detail::PartSize<Parts>::value), ...);
    out[at] = '\0';
    return out;
}

}  // namespace fx
