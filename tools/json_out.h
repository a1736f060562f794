#pragma once
// Small JSON writing helpers shared by the views of beadrun-inspect.
#include <cstdio>
#include <string_view>

namespace fx::inspect {

// A string as a JSON string: valid UTF-8 passes through, every byte XX that is not part of a valid
// UTF-8 sequence becomes \udcXX (so the bytes can be recovered: Python reads them back with
// errors="surrogateescape"), control bytes (a zero byte too) are escaped.
void writeString(std::FILE* out, std::string_view s);

// A 32-bit float so that it reads back to the same value ("%.9g"); NaN, Infinity and -Infinity
// for values that are not finite.
void writeFloat(std::FILE* out, float v);

inline void writeBool(std::FILE* out, bool v) { std::fputs(v ? "true" : "false", out); }

}  // namespace fx::inspect
