#pragma once
// Helpers for tests that run as Windows programs under Wine. They reach the file system through
// the wide-character Win32 calls and std::filesystem (whose UTF-8/UTF-16 conversion is the C++
// library's own), so that the code under test, which converts with MultiByteToWideChar and
// WideCharToMultiByte, is checked against an independent path.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fx::wintest {

inline std::filesystem::path fromUtf8(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string toUtf8(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// A fresh folder below the Windows temporary folder whose name holds letters outside ASCII,
// including one outside the Basic Multilingual Plane (a UTF-16 surrogate pair); removed with
// everything in it on destruction.
class WideTempDir {
public:
    WideTempDir() {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, base);
        const std::filesystem::path root = std::filesystem::path(std::wstring(base, n));
        for (unsigned k = 0;; ++k) {
            const std::wstring name = L"B\u00fchne \u03a9 \U0001F39B " + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(k);
            if (CreateDirectoryW((root / name).c_str(), nullptr)) {
                path_ = root / name;
                return;
            }
        }
    }
    ~WideTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WideTempDir(const WideTempDir&) = delete;
    WideTempDir& operator=(const WideTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string utf8() const { return toUtf8(path_); }

    // Writes bytes to a file below the folder (UTF-8 relative path, "/" between parts), creating
    // sub-folders; returns the full path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path p = (path_ / fromUtf8(relative)).make_preferred();
        std::filesystem::create_directories(p.parent_path());
        const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(h);
        }
        return p;
    }

private:
    std::filesystem::path path_;
};

// Sets a file's last-write time, in 100 ns units since 1601 (the FILETIME count).
inline bool setWriteTime(const std::filesystem::path& p, uint64_t ticks) {
    const HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
    return ok != 0;
}

// Points the user's Documents folder (the "Personal" shell folder of the current user) somewhere
// else for the life of the object and puts the previous value back afterwards. An empty value
// makes SHGetKnownFolderPath fail, as on a profile without a Documents folder. Tests using it hold
// the CTest resource lock "documents-folder", because the setting is per Wine prefix.
class ScopedDocumentsFolder {
public:
    explicit ScopedDocumentsFolder(const std::wstring& folder) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof old_;
        hadOld_ = RegQueryValueExW(key_, L"Personal", nullptr, &oldType_, reinterpret_cast<BYTE*>(old_), &size) ==
                  ERROR_SUCCESS;
        oldSize_ = size;
        ok_ = RegSetValueExW(key_, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~ScopedDocumentsFolder() {
        if (!key_) return;
        if (hadOld_)
            RegSetValueExW(key_, L"Personal", 0, oldType_, reinterpret_cast<const BYTE*>(old_), oldSize_);
        else
            RegDeleteValueW(key_, L"Personal");
        RegCloseKey(key_);
    }
    ScopedDocumentsFolder(const ScopedDocumentsFolder&) = delete;
    ScopedDocumentsFolder& operator=(const ScopedDocumentsFolder&) = delete;
    bool ok() const { return ok_; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    bool hadOld_ = false;
    bool ok_ = false;
    DWORD oldType_ = REG_EXPAND_SZ;
    DWORD oldSize_ = 0;
    wchar_t old_[1024] = {};
};

// Sets an environment variable of this process for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
        const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
        if (n > 0) {
            old_.resize(n);
            const DWORD got = GetEnvironmentVariableW(name, old_.data(), n);
            old_.resize(got);
            hadOld_ = true;
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name_, hadOld_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* name_;
    std::wstring old_;
    bool hadOld_ = false;
};

}  // namespace fx::wintest
