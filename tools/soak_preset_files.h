#pragma once
// The preset files of a soak, in a temporary folder of their own: two named preset files, A and B,
// each alternating between two real host files, and a home folder whose Documents hold a real
// set-up file naming a real preset, for the instances that discover. A writer thread rewrites A
// and B on a fixed period, alternately by atomic rename and by truncating and writing in place, so
// that the plugin's reader also meets half-written files.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace fx::tools {

class SoakPresetFiles {
public:
    SoakPresetFiles() = default;
    ~SoakPresetFiles();  // stops the writer and removes the folder
    SoakPresetFiles(const SoakPresetFiles&) = delete;
    SoakPresetFiles& operator=(const SoakPresetFiles&) = delete;

    // Makes the folder under the system's temporary folder and writes every file from the real
    // host files in fixturesDir. False with the reason in *error.
    bool create(const std::filesystem::path& fixturesDir, std::string* error);

    const std::filesystem::path& fileA() const { return fileA_; }
    const std::filesystem::path& fileB() const { return fileB_; }
    // The folder to use as HOME, so that discovery sees the soak's Documents and nothing else.
    const std::filesystem::path& home() const { return home_; }

    // The writer thread: both files rewritten every periodMs milliseconds until stop().
    void startWriter(int periodMs);
    void stopWriter();
    int64_t rewrites() const { return rewrites_.load(); }
    int64_t writeFailures() const { return failures_.load(); }

private:
    void writerLoop(int periodMs);
    bool rewrite(int file, int64_t tick);

    std::filesystem::path root_, fileA_, fileB_, home_;
    std::string variants_[2][2];  // [file][variant]: the bytes of the real host files
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::atomic<int64_t> rewrites_{0};
    std::atomic<int64_t> failures_{0};
};

}  // namespace fx::tools
