// beadrun-compare: compares renders pixel by pixel. Given two PNG files, or two folders (every
// .png of the first against the file of the same name in the second), it prints one line per
// image: the pixels that differ and the largest channel difference, and exits 1 when an image is
// past the tolerance, missing or of another size (2 on a bad command line).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/image_diff.h"

namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "usage: beadrun-compare [--max-channel N] [--max-percent P] A B\n"
    "  A, B           two PNG files, or two folders: each .png in A against the same name in B\n"
    "  --max-channel  largest channel difference allowed, in 1/255 steps (default 1)\n"
    "  --max-percent  largest share of pixels allowed to differ at all, in % (default 0.01)\n";

// The whole text must be a number: empty text leaves end at the start, and "1px" stops before the
// terminator. The final comparison turns down negative values and also NaN, which compares false
// with everything.
bool parseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value >= 0.0;
}

// One image pair: its line, and whether it passes.
bool compareOne(const std::string& label, const fs::path& a, const fs::path& b, const fx::tools::DiffTolerance& tol) {
    fx::tools::RawImage ia, ib;
    std::string error;
    // The second file is read only when the first succeeded, so error describes the file that
    // failed.
    if (!fx::tools::readRawPng(a.string(), &ia, &error) || !fx::tools::readRawPng(b.string(), &ib, &error)) {
        std::printf("%-40s FAIL  %s\n", label.c_str(), error.c_str());
        return false;
    }
    const fx::tools::ImageDiff d = fx::tools::diffImages(ia, ib);
    const bool ok = fx::tools::withinTolerance(d, tol);
    // Sizes get their own line because no pixels were compared, and ok is already false in this
    // case.
    if (!d.sameSize) {
        std::printf("%-40s FAIL  sizes differ: %dx%d against %dx%d\n", label.c_str(), ia.width, ia.height, ib.width,
                    ib.height);
        return false;
    }
    std::printf("%-40s %s  %lld of %lld px differ (%.4f %%), largest channel difference %d/255\n", label.c_str(),
                ok ? "ok  " : "FAIL", d.differing, d.pixels, d.pixels ? 100.0 * double(d.differing) / double(d.pixels) : 0.0,
                d.maxChannel);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    fx::tools::DiffTolerance tol;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double v = 0;
        // An option that comes last, without its value, does not match here and falls through to
        // the "unknown option" branch, which exits with 2.
        if ((arg == "--max-channel" || arg == "--max-percent") && i + 1 < argc) {
            if (!parseNumber(argv[++i], &v)) {
                std::fprintf(stderr, "beadrun-compare: bad value for %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
            // The channel limit is cut to a whole step, so 1.9 means 1; the percentage keeps its
            // fraction.
            if (arg == "--max-channel") tol.maxChannel = int(v);
            else tol.maxPercent = v;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "beadrun-compare: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path a = paths[0], b = paths[1];
    std::error_code ec;
    // Only A decides between file and folder mode. The error_code form does not throw, so an A
    // that does not exist is treated as a file and left to the PNG reader.
    if (!fs::is_directory(a, ec)) return compareOne(a.filename().string(), a, b, tol) ? 0 : 1;

    std::vector<std::string> names;
    // A folder that cannot be opened yields no entries and so ends in the "no .png" message below.
    // The extension test is case-sensitive: "a.PNG" is passed over.
    for (const auto& entry : fs::directory_iterator(a, ec)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting keeps the report's order the same from run to run.
    std::sort(names.begin(), names.end());
    // Nothing to compare counts as a failure, so that a wrong or empty folder cannot look like a
    // pass.
    if (names.empty()) {
        std::fprintf(stderr, "beadrun-compare: no .png in %s\n", a.c_str());
        return 1;
    }
    // The loop walks the names of A, so a .png found only in B is neither reported nor counted.
    int failed = 0;
    for (const std::string& name : names) {
        if (!fs::exists(b / name)) {
            std::printf("%-40s FAIL  missing in %s\n", name.c_str(), b.c_str());
            ++failed;
        } else if (!compareOne(name, a / name, b / name, tol)) {
            ++failed;
        }
    }
    std::printf("%zu images, %d past the tolerance (channel > %d/255 or more than %g %% of pixels differing)\n",
                names.size(), failed, tol.maxChannel, tol.maxPercent);
    return failed ? 1 : 0;
}
