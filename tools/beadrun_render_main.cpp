// beadrun-render: renders frames of the effect through fxhost on a headless GL context and writes
// them as PNG files. The clock runs at --fps (host time and the plugin's own clock agree only in
// rate: the plugin reads its steady clock), the host's bar phase follows --bpm.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/frame_driver.h"
#include "host/image.h"
#include "host/png_io.h"
#include "tools/render_options.h"

namespace {

// Progress goes to stderr only for runs long enough to wait for.
constexpr int kProgressFromFrames = 10;
// At most this many GL state differences are printed; the rest are counted.
constexpr size_t kShownDifferences = 20;
constexpr double kBeatsPerBar = 4.0;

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

    host::Image input;
    if (options.input.empty()) {
        input = host::makeTestCard(options.width, options.height);
    } else if (!host::readPng(options.input, &input, &error)) {
        return fail(error);
    }

    host::FrameDriver driver;
    const std::string pluginPath = options.plugin.empty() ? defaultPluginPath() : options.plugin;
    if (!driver.load(pluginPath, true, &error)) return fail(pluginPath + ": " + error);
    for (const std::string& assignment : options.sets) {
        if (!driver.setFromText(assignment, &error)) return fail(error);
    }
    if (!driver.instantiate(options.width, options.height, &error)) return fail(error);
    if (!driver.setInput(input)) return fail("the input image could not be uploaded");

    const bool sequence = tools::hasFramePlaceholder(options.out);
    const bool progress = options.frames > kProgressFromFrames;
    int failedFrames = 0;
    for (int i = 0; i < options.frames; ++i) {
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
