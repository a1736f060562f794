// The parts of the file-system layer that are plain logic, shared by every operating system.
#include "slices/file_system.h"
#include "slices/fs_read.h"

#include <string>
#include <vector>

namespace fx {

namespace {

// Read block, in bytes: one stack buffer per call, large enough that a 200 KB preset takes a few
// calls.
constexpr size_t kReadBlockBytes = 65536;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    const char last = a.back();
    if (last == '/' || last == '\\') return a + b;
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out += a;
    out += kPathSeparator;
    out += b;
    return out;
}

bool endsWithNoCase(const std::string& name, const std::string& extension) {
    if (extension.size() > name.size()) return false;
    const size_t offset = name.size() - extension.size();
    for (size_t i = 0; i < extension.size(); ++i)
        if (asciiLower(name[offset + i]) != asciiLower(extension[i])) return false;
    return true;
}

std::string uniformWindowsPath(const std::string& path) {
    std::string out;
    size_t i = 0;
    while (i < path.size() && i < 2 && (path[i] == '\\' || path[i] == '/')) {
        out += '\\';
        ++i;
    }
    const size_t rootEnd = out.size();
    std::vector<size_t> starts;  // where each kept segment begins in `out`
    std::string part;
    for (; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '\\';
        if (c != '\\' && c != '/') {
            part += asciiLower(c);
            continue;
        }
        if (part == ".." && !starts.empty() && out.compare(starts.back(), std::string::npos, "..") != 0) {
            out.resize(starts.back() > rootEnd ? starts.back() - 1 : rootEnd);
            starts.pop_back();
        } else if (!part.empty() && part != ".") {
            if (!starts.empty()) out += '\\';
            starts.push_back(out.size());
            out += part;
        }
        part.clear();
    }
    return out;
}

bool readOpenedFile(std::FILE* f, std::string& out, size_t limit) {
    out.clear();
    char block[kReadBlockBytes];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, f);
        if (got == 0) break;
        if (out.size() + got > limit) {
            ok = false;
            break;
        }
        out.append(block, got);
    }
    // A read error (a folder, an I/O fault) must not pass for a complete, shorter file.
    if (ok && std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace fx
