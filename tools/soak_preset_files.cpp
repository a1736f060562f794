/*
 * Builds a temporary folder of preset files and keeps rewriting two of them from a background
 * thread. create must succeed before startWriter, because it loads the variants that the writer
 * then reads without a lock and sets the paths it writes to. The mutex and condition variable
 * carry only the stop request, which cuts the writer's wait short. The discovery files are written
 * once and then left alone.
 */
#include "tools/soak_preset_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fx::tools {

namespace {

// The real host files behind A and B, two variants each: different screens, slice counts, DMX and
// rotated slices, polygons and masks, so that every rewrite changes what the plugin must draw.
constexpr const char* kVariants[2][2] = {
    {"arena7_22_dmx_3screens_rotated.xml", "arena7_16_dmx_lumiverse_294x100.xml"},
    {"arena7_13_4screens_polygons_disabled.xml", "arena7_13_mask_shapeobject_umlaut.xml"},
};
// Discovery: a preferences file that names the preset "2 Faces", and that preset.
constexpr const char* kDiscoveredSetup = "prefs_presetfile_only_arena7_13.xml";
// The same fixture as the first variant of file B, so discovery and B start from equal content.
constexpr const char* kDiscoveredPreset = "arena7_13_4screens_polygons_disabled.xml";
constexpr const char* kDiscoveredPresetName = "2 Faces.xml";

bool readAll(const std::filesystem::path& p, std::string* bytes) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *bytes = s.str();
    // An empty fixture counts as unreadable, since there would be nothing to draw from it.
    return !bytes->empty();
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool writeFile(const std::filesystem::path& p, const std::string& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    // close comes first in the condition so that the descriptor is released even when writing
    // failed.
    return ::close(fd) == 0 && ok;
}

}  // namespace

SoakPresetFiles::~SoakPresetFiles() {
    // The writer has to end first, or it could create files in the folder while it is being
    // removed.
    stopWriter();
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

bool SoakPresetFiles::create(const std::filesystem::path& fixturesDir, std::string* error) {
    std::string setup, discovered;
    for (int f = 0; f < 2; ++f) {
        for (int v = 0; v < 2; ++v) {
            // All fixtures are read before the folder is made, so a missing one leaves nothing on
            // disk.
            if (!readAll(fixturesDir / kVariants[f][v], &variants_[f][v])) {
                *error = "cannot read " + (fixturesDir / kVariants[f][v]).string();
                return false;
            }
        }
    }
    if (!readAll(fixturesDir / kDiscoveredSetup, &setup) || !readAll(fixturesDir / kDiscoveredPreset, &discovered)) {
        *error = "cannot read the discovery files in " + fixturesDir.string();
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "beadrun-soak-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        *error = "cannot make a temporary folder";
        return false;
    }
    // Set before anything is written, so the destructor also removes a folder that was only partly
    // filled.
    root_ = pattern;
    fileA_ = root_ / "show" / "A.xml";
    fileB_ = root_ / "show" / "B.xml";
    home_ = root_ / "home";
    const std::filesystem::path host = home_ / "Documents" / "Resolume Arena";
    std::error_code ec;
    // Errors from making the folders are not looked at here; a missing folder makes the writes
    // below fail.
    std::filesystem::create_directories(fileA_.parent_path(), ec);
    std::filesystem::create_directories(host / "Preferences", ec);
    std::filesystem::create_directories(host / "Presets" / "Advanced Output", ec);
    if (!writeFile(fileA_, variants_[0][0]) || !writeFile(fileB_, variants_[1][0]) ||
        !writeFile(host / "Preferences" / "AdvancedOutput.xml", setup) ||
        !writeFile(host / "Presets" / "Advanced Output" / kDiscoveredPresetName, discovered)) {
        *error = "cannot write the preset files under " + root_.string();
        return false;
    }
    return true;
}

void SoakPresetFiles::startWriter(int periodMs) {
    stopWriter();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = false;
    }
    writer_ = std::thread([this, periodMs] { writerLoop(periodMs); });
}

void SoakPresetFiles::stopWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the writer cannot check the flag, miss the notification and
        // then sleep until its deadline.
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void SoakPresetFiles::writerLoop(int periodMs) {
    auto next = std::chrono::steady_clock::now();
    for (int64_t tick = 1;; ++tick) {
        next += std::chrono::milliseconds(periodMs);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Deadlines are absolute, so slow writes do not shift later ones. Even when the
            // deadline has passed, the flag is still checked, and a set flag ends the loop.
            if (wake_.wait_until(lock, next, [this] { return stopRequested_; })) return;
        }
        for (int f = 0; f < 2; ++f) {
            if (rewrite(f, tick)) {
                ++rewrites_;
            } else {
                ++failures_;
            }
        }
    }
}

bool SoakPresetFiles::rewrite(int file, int64_t tick) {
    // Ticks go rename, in place, rename, in place, ... and the variant changes every second tick,
    // so each way of writing carries each variant.
    const bool inPlace = tick % 2 == 1;
    // Tick 1 writes variant 0 in place, 2 renames in variant 1, 3 writes 1 in place, 4 renames in
    // 0, and 5 starts the cycle again.
    const std::string& bytes = variants_[file][(tick / 2) % 2];
    const std::filesystem::path& target = file == 0 ? fileA_ : fileB_;
    if (inPlace) return writeFile(target, bytes);
    // The new file lies beside its target, so the rename stays on one file system and readers find
    // either the old content or the new, whole; writing in place can show them a cut-off file.
    const std::filesystem::path temp = target.string() + ".new";
    if (!writeFile(temp, bytes)) return false;
    return std::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace fx::tools
