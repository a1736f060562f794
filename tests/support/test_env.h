#pragma once
// What every test suite needs from its surroundings: CI mode, the real host files beside the
// repository, temporary folders that clean up after themselves.
#include <filesystem>
#include <string>

namespace fx::test {

// True when CI=true: a missing GL context or fixture is then a failure, never a skip.
bool ciMode();

// Path of a real Advanced Output file under shared/fixtures/advanced-output. When the folder is
// missing the test fails under CI and is skipped elsewhere (use the macro below).
std::filesystem::path fixturesDir();
bool fixturesPresent();

// The project's own example Advanced Output presets (examples/presets in the source tree); always
// there, unlike the real host files.
std::filesystem::path examplesDir();

// The source tree's root.
std::filesystem::path sourceDir();

// Folder holding the build's binaries (Beadrun.so, tools).
std::filesystem::path binaryDir();

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file below the folder (creating sub-folders) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);

}  // namespace fx::test

// Skips (or under CI fails) the current test when the shared fixtures are not beside the repository.
#define FX_REQUIRE_FIXTURES()                                                              \
    do {                                                                                   \
        if (!::fx::test::fixturesPresent()) {                                              \
            if (::fx::test::ciMode()) FAIL() << "fixtures missing: " << ::fx::test::fixturesDir(); \
            else GTEST_SKIP() << "fixtures missing: " << ::fx::test::fixturesDir();        \
        }                                                                                  \
    } while (0)
