// File-system layer for POSIX systems: Documents is $HOME/Documents, stamps are modification
// times, files are read with stdio and folders listed with opendir/readdir.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "slices/file_system.h"
#include "slices/fs_read.h"

namespace fx {

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string documentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return joinPath(home, "Documents");
}

int64_t fileStamp(const std::string& path) {
    if (path.empty()) return 0;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    const int64_t stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
    return stamp == 0 ? 1 : stamp;
}

std::string fileIdentity(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "path:" + path;
    return "file:" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool readWholeFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    if (path.empty()) return false;
    // Only regular files are read. A pipe or a terminal would block the reading thread until
    // somebody writes (opening a pipe alone blocks until a writer appears, hence O_NONBLOCK), and
    // a device such as /dev/zero never ends; a preset is never any of these.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    return readOpenedFile(f, out, limit);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (names.size() < kMaxListedFiles) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (!endsWithNoCase(name, extension)) continue;
        if (entry->d_type == DT_DIR) continue;
        if ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && isFolder(joinPath(folder, name))) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace fx
