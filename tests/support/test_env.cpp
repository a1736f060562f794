#include "tests/support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fx::test {

bool ciMode() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::filesystem::path fixturesDir() {
    return std::filesystem::path(BEADRUN_FIXTURES_DIR) / "advanced-output";
}

bool fixturesPresent() {
    std::error_code ec;
    return std::filesystem::is_directory(fixturesDir(), ec);
}

std::filesystem::path sourceDir() { return std::filesystem::path(BEADRUN_SOURCE_DIR); }

std::filesystem::path examplesDir() { return sourceDir() / "examples" / "presets"; }

std::filesystem::path binaryDir() { return std::filesystem::path(BEADRUN_BINARY_DIR); }

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto name = "beadrun-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(rd() % 100000);
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace fx::test
