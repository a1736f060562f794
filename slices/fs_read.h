#pragma once
// The part of reading a whole file that is the same on every operating system: each one opens the
// file its own way and refuses what is not a file on a disk, then hands the stream over here.
#include <cstddef>
#include <cstdio>
#include <string>

namespace fx {

// Appends f's bytes to `out` (emptied first) in 64 KiB blocks and closes f. False when the stream
// holds more than `limit` bytes or a read fails; `out` is then to be ignored.
bool readOpenedFile(std::FILE* f, std::string& out, size_t limit);

}  // namespace fx
