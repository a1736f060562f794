#pragma once
// The parts of the file-system layer that are the same on every operating system: reading a whole
// file (each one opens the file its own way and refuses what is not a file on a disk, then hands
// the stream over here), and the uniform form of a Windows path.
#include <cstddef>
#include <cstdio>
#include <string>

namespace fx {

// Appends f's bytes to `out` (emptied first) in 64 KiB blocks and closes f. False when the stream
// holds more than `limit` bytes or a read fails; `out` is then to be ignored.
bool readOpenedFile(std::FILE* f, std::string& out, size_t limit);

// `path` with "/" and "\\" as one separator, repeated separators, "." and ".." segments resolved
// and ASCII letters in lower case: paths that differ only in these lead to one file on Windows
// (whose file systems ignore letter case). The one or two separators that root a path or open a
// share are kept; ".." that would climb above the start is kept as it is.
std::string uniformWindowsPath(const std::string& path);

}  // namespace fx
