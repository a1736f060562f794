// beadrun-render: renders frames of the effect through fxhost on a headless GL context and writes
// them as PNG files or one animated GIF, or draws contact sheets of labelled cells (the gallery of
// every border style among them). Host time runs at --fps and the host's bar phase follows --bpm
// from phase 0 at frame 0; the plugin's own clock is its steady wall clock, so only what follows
// the beat repeats exactly from run to run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "beadrun_version.h"
#include "host/frame_driver.h"
#include "host/image.h"
#include "host/png_io.h"
#include "tools/gif_animation.h"
#include "tools/render_gallery.h"
#include "tools/render_options.h"

namespace {

// Progress goes to stderr only for runs long enough to wait for, and no more often than a person
// can read it.
constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
// At most this many GL state differences are printed; the rest are counted.
constexpr size_t kShownDifferences = 20;
// Default gallery cell in px: 16:9, wide enough for the longest style name, and a sheet of
// 1280 x 816 px that stays small as a PNG.
constexpr int kGalleryCellWidth = 160;
constexpr int kGalleryCellHeight = 90;
// Longest wait for the plugin's preset store to show the slices: its worker reads a named file at
// once and rescans once a second (so a discovered preset shows within 1 s); the rest is for a
// slow disk.
constexpr auto kPresetWait = std::chrono::milliseconds(1500);
// Parameters held still while priming, so that only a change of the slices changes the picture:
// no motion, no colour drift, no glow, a plain dash over transparent black.
constexpr struct {
    const char* name;
    float value;
} kPrimingValues[] = {
    {"Border", 0.0f}, {"Speed", 0.0f},     {"Animation", 7.0f},  {"Animation Speed", 0.0f},
    {"BPM Sync", 0.0f}, {"Color Speed", 0.0f}, {"Glow", 0.0f}, {"Frame Only", 1.0f},
    {"FX Opacity", 1.0f},
};

std::string defaultPluginPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Beadrun.so";
    return (self.parent_path() / "Beadrun.so").string();
}

// "frame i of N, about S s left" on one line of stderr, rewritten in place; the time left assumes
// the frames still to come take as long as the ones so far.
class Progress {
public:
    Progress(int frames, bool quiet) : frames_(frames), quiet_(quiet), start_(std::chrono::steady_clock::now()) {}
    void setTotal(int frames) { frames_ = frames; }
    void done(int frame) {
        // Nothing to wait for once the last frame is done.
        if (quiet_ || frame >= frames_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < kProgressAfter || now - last_ < kProgressEvery) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double left = elapsed / frame * (frames_ - frame);
        std::fprintf(stderr, "\rframe %d of %d, about %.0f s left   ", frame, frames_, std::ceil(left));
        shown_ = true;
    }
    void finish() {
        if (shown_) std::fprintf(stderr, "\rframe %d of %d, done%20s\n", frames_, frames_, "");
    }
private:
    int frames_;
    bool quiet_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

int fail(const std::string& message) {
    std::fprintf(stderr, "beadrun-render: %s\n", message.c_str());
    return 1;
}

// The "Slices" mode the command line leaves: the slices then come from the preset store, which
// loads them on its own thread, unless a later --set chose "Grid" or "Full Frame".
bool slicesFromPresetStore(const std::vector<std::string>& sets) {
    bool fromStore = true;
    for (const std::string& s : sets) {
        if (s.rfind("Slices=", 0) != 0) continue;
        const std::string v = s.substr(7);
        fromStore = v == "Advanced Output" || v == "0";
    }
    return fromStore;
}

// Frames on a throwaway instance until the plugin's slices stop being the empty set its preset
// store starts with, or kPresetWait. The store is the plugin's, shared by its instances, so the
// instance the caller makes next starts with the slices and with its own clock at 0.
void primeSlices(fx::host::FrameDriver* driver, const fx::tools::RenderOptions& options) {
    using namespace fx;
    for (const auto& v : kPrimingValues) driver->setValue(v.name, v.value);
    const float bpm = static_cast<float>(options.bpm);
    driver->frame(0.0, bpm, 0.0f);
    const host::Image first = driver->readOutput();
    const auto deadline = std::chrono::steady_clock::now() + kPresetWait;
    while (std::chrono::steady_clock::now() < deadline) {
        driver->frame(0.0, bpm, 0.0f);
        if (driver->readOutput().rgba != first.rgba) break;
    }
    driver->deinstantiate();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace fx;
    tools::RenderOptions options;
    std::string error;
    if (!tools::parseRenderOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "beadrun-render: %s\n%s", error.c_str(), tools::renderUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(tools::renderUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("beadrun-render %s\n", BEADRUN_VERSION);
        return 0;
    }

    const bool sheet = tools::drawsSheet(options);
    if (sheet && !options.sizeGiven) {
        options.width = kGalleryCellWidth;
        options.height = kGalleryCellHeight;
    }
    host::Image input;
    if (options.input.empty()) {
        input = host::makeTestCard(options.width, options.height);
    } else if (!host::readPng(options.input, &input, &error)) {
        return fail(error);
    }

    host::FrameDriver driver;
    const std::string pluginPath = options.plugin.empty() ? defaultPluginPath() : options.plugin;
    if (!driver.load(pluginPath, true, &error)) return fail(pluginPath + ": " + error);
    // Queues the command line's parameters; a gallery queues them again for each cell's instance.
    auto queueValues = [&](std::string* error) {
        if (options.gallery) {
            // Still cells on the full frame over transparent black, unless the command line says otherwise.
            driver.setFromText("Slices=Full Frame", error);
            driver.setValue("Frame Only", 1.0f);
            driver.setValue("Speed", 0.0f);
            driver.setValue("Color Speed", 0.0f);
        }
        if (!options.preset.empty()) driver.setText("Preset File", std::filesystem::absolute(options.preset).string());
        for (const std::string& assignment : options.sets) {
            if (!driver.setFromText(assignment, error)) return false;
        }
        return true;
    };
    if (!options.preset.empty() && !std::filesystem::is_regular_file(options.preset)) {
        return fail(options.preset + ": no such file");
    }
    if (!queueValues(&error)) return fail(error);
    if (!driver.instantiate(options.width, options.height, &error)) return fail(error);
    if (!driver.setInput(input)) return fail("the input image could not be uploaded");
    // The gallery's cells are on the full frame; other sheets may border the preset's slices.
    if (slicesFromPresetStore(options.sets) && !options.gallery) {
        primeSlices(&driver, options);
        if (!driver.instantiate(options.width, options.height, &error)) return fail(error);
        if (!driver.setInput(input)) return fail("the input image could not be uploaded");
        if (!queueValues(&error)) return fail(error);
    }

    int failedFrames = 0;
    const bool sequence = tools::hasFramePlaceholder(options.out);
    const bool gif = tools::isGifPath(options.out);
    if (sheet) {
        std::vector<tools::SheetCell> cells;
        if (options.gallery && !tools::optionCells(driver.report(), "Border", &cells, &error)) return fail(error);
        if (options.gallery) cells.resize(std::min<size_t>(cells.size(), tools::kGalleryStyles));
        if (!options.sheet.empty() && !tools::optionCells(driver.report(), options.sheet, &cells, &error)) return fail(error);
        for (const std::string& c : options.cells) cells.push_back(tools::parseCell(c));
        const int columns = options.columns > 0 ? options.columns
                            : options.gallery   ? tools::kGalleryColumns
                                                : tools::defaultColumns(static_cast<int>(cells.size()));
        const auto requeue = [&] {
            std::string ignored;
            queueValues(&ignored);
        };
        std::vector<host::Image> sheets;
        const tools::SheetTiming timing{options.frames, options.fps, options.bpm};
        Progress progress(options.frames, options.quiet);
        const auto report = [&](int done, int total) {
            progress.setTotal(total);
            progress.done(done);
        };
        if (!tools::renderSheet(&driver, cells, columns, options.width, options.height, timing, input, requeue, &sheets,
                                &error, report)) {
            return fail(error);
        }
        progress.finish();
        if (gif) {
            tools::GifAnimation animation(sheets[0].width, sheets[0].height);
            for (const host::Image& frame : sheets) animation.addFrame(frame);
            if (!animation.write(options.out, options.fps, &error)) return fail(error);
        } else {
            for (size_t i = sequence ? 0 : sheets.size() - 1; i < sheets.size(); ++i) {
                if (!host::writePng(tools::framePath(options.out, static_cast<int>(i)), sheets[i], &error)) return fail(error);
            }
        }
    }
    tools::GifAnimation animation(options.width, options.height);
    Progress progress(options.frames, options.quiet);
    for (int i = 0; i < options.frames && !sheet; ++i) {
        const double seconds = i / options.fps;
        const float barPhase = tools::barPhaseAt(seconds, options.bpm);
        if (driver.frame(seconds, static_cast<float>(options.bpm), barPhase) != FF_SUCCESS) ++failedFrames;
        if (gif) {
            animation.addFrame(driver.readOutput());
        } else if (sequence || i == options.frames - 1) {
            const std::string path = tools::framePath(options.out, i);
            if (!host::writePng(path, driver.readOutput(), &error)) return fail(error);
        }
        progress.done(i + 1);
    }
    progress.finish();
    if (gif && !sheet && !animation.write(options.out, options.fps, &error)) return fail(error);
    driver.deinstantiate();
    driver.deinitialise();

    int status = 0;
    if (failedFrames > 0) {
        std::fprintf(stderr, "beadrun-render: %d of %d frames answered FF_FAIL\n", failedFrames, options.frames);
        status = 3;
    }
    const auto& differences = driver.stateDifferences();
    for (size_t i = 0; i < differences.size() && i < kShownDifferences; ++i) {
        std::fprintf(stderr, "beadrun-render: GL state after %s\n", differences[i].c_str());
    }
    if (differences.size() > kShownDifferences) {
        std::fprintf(stderr, "beadrun-render: ... and %zu more GL state differences\n",
                     differences.size() - kShownDifferences);
    }
    if (!differences.empty()) status = 3;
    return status;
}
