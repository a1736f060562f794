#pragma once
// A temporary home folder: HOME points at a fresh temporary folder for the life of the object, so
// discovery looks into "<tmp>/Documents/Resolume Arena/..." and nowhere else.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_env.h"

namespace fx::test {

class HomeFolder {
public:
    HomeFolder() {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        ::setenv("HOME", dir_.path().c_str(), 1);
    }
    ~HomeFolder() {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path hostFolder(const std::string& host = "Resolume Arena") const { return dir_.path() / "Documents" / host; }
    std::filesystem::path setupFile(const std::string& host = "Resolume Arena", const std::string& prefs = "Preferences") const {
        return hostFolder(host) / prefs / "AdvancedOutput.xml";
    }
    std::filesystem::path presetFolder(const std::string& host = "Resolume Arena") const {
        return hostFolder(host) / "Presets" / "Advanced Output";
    }
    // Writes `bytes` to `p` (creating folders) with a last-write time `seconds` after a fixed
    // base, so that tests order files without waiting for the clock.
    static std::filesystem::path put(const std::filesystem::path& p, const std::string& bytes, int seconds) {
        std::filesystem::create_directories(p.parent_path());
        {
            std::FILE* f = std::fopen(p.c_str(), "wb");
            if (f) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        touch(p, seconds);
        return p;
    }
    static void touch(const std::filesystem::path& p, int seconds) {
        std::filesystem::last_write_time(p, base() + std::chrono::seconds(seconds));
    }

private:
    static std::filesystem::file_time_type base() {
        static const auto b = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        return b;
    }
    TempDir dir_;
    std::optional<std::string> saved_;
};

}  // namespace fx::test
