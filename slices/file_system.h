#pragma once
// The few file-system operations the slice source needs. Paths and names are UTF-8 byte strings;
// each operating system has its own implementation file (fs_posix.cpp, fs_windows.cpp), chosen by
// the build. None of them keeps state, so any thread may call them; none reports a failure other
// than through its result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Largest file the slice source reads, in bytes (48 MiB): far above any real set-up, low enough
// that a wrong file cannot exhaust memory.
inline constexpr size_t kMaxPresetFileBytes = 50331648;
// Most names one folder listing returns: a preset folder holds tens of files, and each listed
// name costs a stamp query once a second.
inline constexpr size_t kMaxListedFiles = 2000;

// The user's Documents folder, or empty when there is none.
std::string documentsFolder();

// `b` when `a` is empty; `a` + `b` when `a` ends in "/" or "\"; else `a`, separator, `b`.
std::string joinPath(const std::string& a, const std::string& b);

// Last-write time in 100 ns units, 1 when that is 0, and 0 when the path cannot be described
// (missing file, bad path). So 0 means "no such file" and a newer write gives a larger stamp.
int64_t fileStamp(const std::string& path);

// A name for the file `path` leads to, the same for every path that leads to the same file and
// different for different files, so that the store reads one file once however many entries name
// it. POSIX: its device and file number (links, "./" and ".." all lead there); Windows: the path
// with its separators, "." and ".." segments and letter case made uniform. A path that cannot be
// described gives a name of its own.
std::string fileIdentity(const std::string& path);

// Empties `out` and appends the file's bytes, read in 64 KiB blocks. False when the file cannot
// be opened or read, when it is not a regular file on a disk (a folder, a pipe, a device: reading
// one may block or never end), or when it holds more than `limit` bytes; `out` is then to be
// ignored.
bool readWholeFile(const std::string& path, std::string& out, size_t limit);

// Names (without folder) of the entries of `folder` that are not folders and end with
// `extension` (ASCII letters compared without case), in the order the system lists them, at most
// kMaxListedFiles. A folder that cannot be listed gives no names.
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);

// True when `name` ends with `extension`, comparing ASCII letters A to Z without case.
bool endsWithNoCase(const std::string& name, const std::string& extension);

}  // namespace fx
