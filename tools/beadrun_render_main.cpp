// beadrun-render: renders frames of the effect through fxhost on a headless GL context and writes
// them as PNG files, or draws every border style on one contact sheet. Host time runs at --fps and
// the host's bar phase follows --bpm from phase 0 at frame 0; the plugin's own clock is its steady
// wall clock, so only what follows the beat repeats exactly from run to run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/frame_driver.h"
#include "host/image.h"
#include "host/png_io.h"
#include "tools/render_gallery.h"
#include "tools/render_options.h"

namespace {

// Progress goes to stderr only for runs long enough to wait for.
constexpr int kProgressFromFrames = 10;
// At most this many GL state differences are printed; the rest are counted.
constexpr size_t kShownDifferences = 20;
constexpr double kBeatsPerBar = 4.0;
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

    if (options.gallery && !options.sizeGiven) {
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
    if (slicesFromPresetStore(options.sets) && !options.gallery) {
        primeSlices(&driver, options);
        if (!driver.instantiate(options.width, options.height, &error)) return fail(error);
        if (!driver.setInput(input)) return fail("the input image could not be uploaded");
        if (!queueValues(&error)) return fail(error);
    }

    int failedFrames = 0;
    if (options.gallery) {
        host::Image sheet;
        const auto requeue = [&] {
            std::string ignored;
            queueValues(&ignored);
        };
        if (!tools::renderGallery(&driver, options.width, options.height, static_cast<float>(options.bpm), input, requeue,
                                  &sheet, &error)) {
            return fail(error);
        }
        if (!host::writePng(options.out, sheet, &error)) return fail(error);
        options.frames = tools::kGalleryStyles;
    }
    const bool sequence = tools::hasFramePlaceholder(options.out);
    const bool progress = options.frames > kProgressFromFrames;
    for (int i = 0; i < options.frames && !options.gallery; ++i) {
        const double seconds = i / options.fps;
        const double bars = seconds * options.bpm / 60.0 / kBeatsPerBar;
        const float barPhase = static_cast<float>(bars - std::floor(bars));
        if (driver.frame(seconds, static_cast<float>(options.bpm), barPhase) != FF_SUCCESS) ++failedFrames;
        if (sequence || i == options.frames - 1) {
            const std::string path = tools::framePath(options.out, i);
            if (!host::writePng(path, driver.readOutput(), &error)) return fail(error);
        }
        if (progress) std::fprintf(stderr, "\rframe %d/%d", i + 1, options.frames);
    }
    if (progress) std::fputc('\n', stderr);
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
