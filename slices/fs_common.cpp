// The parts of the file-system layer that are plain logic, shared by every operating system.
#include "slices/file_system.h"

namespace fx {

namespace {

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

}  // namespace fx
