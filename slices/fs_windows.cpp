// File-system layer for Windows. Paths are UTF-8 inside the system and UTF-16 towards Windows,
// converted at each call; no failure is reported other than through the result (a stamp of 0,
// an empty folder name, an empty listing).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <io.h>

#include "slices/file_system.h"
#include "slices/fs_read.h"

namespace fx {

namespace {

// USERPROFILE buffer, in wide characters: far above any real profile path.
constexpr DWORD kProfileChars = 1024;

std::wstring toWide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string toUtf8(const wchar_t* w, size_t length) {
    if (!w || length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), s.data(), n, nullptr, nullptr);
    return s;
}

std::string toUtf8(const wchar_t* w) { return w ? toUtf8(w, std::wcslen(w)) : std::string(); }

}  // namespace

std::string documentsFolder() {
    std::string folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known))) folder = toUtf8(known);
    if (known) CoTaskMemFree(known);
    if (!folder.empty()) return folder;

    wchar_t profile[kProfileChars];
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, kProfileChars);
    if (n >= 1 && n < kProfileChars) return joinPath(toUtf8(profile, n), "Documents");
    return {};
}

int64_t fileStamp(const std::string& path) {
    const std::wstring w = toWide(path);
    if (w.empty()) return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return 0;
    const int64_t stamp = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                               data.ftLastWriteTime.dwLowDateTime);
    return stamp == 0 ? 1 : stamp;
}

std::string fileIdentity(const std::string& path) {
    // None of the calls this layer uses tells a file's number: the path made uniform stands in.
    return "path:" + uniformWindowsPath(path);
}

bool readWholeFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    const std::wstring w = toWide(path);
    if (w.empty()) return false;
    std::FILE* f = _wfopen(w.c_str(), L"rb");
    if (!f) return false;
    // Only files on a disk are read: a pipe or the console ("CON") would block the reading thread
    // until somebody writes, and a device need never end; a preset is never any of these.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(f);
        return false;
    }
    return readOpenedFile(f, out, limit);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    const std::wstring pattern = toWide(joinPath(folder, "*"));
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = toUtf8(found.cFileName);
        if (endsWithNoCase(name, extension)) names.push_back(std::move(name));
    } while (names.size() < kMaxListedFiles && FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

}  // namespace fx
