// The user guide and its pictures: every picture the guide and the README show is checked in,
// scripts/docs-images.sh makes each of them (run here in its fast mode, at a tiny size) and nothing
// else, and the guide names every parameter the plugin shows a host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/gl_context.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace fx::test {
namespace {

namespace fs = std::filesystem;

// Names of the pictures a Markdown text shows from docs/images ("images/x.png" in the guide,
// "docs/images/x.png" in the README).
// Parsed by hand: std::regex trips gcc 12's maybe-uninitialized warning inside <regex> at -O2.
std::set<std::string> picturesShown(const std::string& markdown) {
    std::set<std::string> names;
    for (size_t at = markdown.find("!["); at != std::string::npos; at = markdown.find("![", at + 2)) {
        const size_t close = markdown.find("](", at + 2);
        if (close == std::string::npos) break;
        if (markdown.find_first_of("]\n", at + 2) != close) continue;  // not one alt text
        size_t name = close + 2;
        if (markdown.compare(name, 5, "docs/") == 0) name += 5;
        if (markdown.compare(name, 7, "images/") != 0) continue;
        name += 7;
        const size_t end = markdown.find_first_of(") \t\n", name);
        if (end == std::string::npos || markdown[end] != ')' || end == name) continue;
        names.insert(markdown.substr(name, end - name));
    }
    return names;
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
}

std::string run(const std::string& command) { return runCommand(command).out; }

TEST(UserGuide, ShowsCheckedInPicturesOnly) {
    const std::string guide = readFile(sourceDir() / "docs" / "user-guide.md");
    ASSERT_FALSE(guide.empty());
    std::set<std::string> shown = picturesShown(guide);
    EXPECT_GE(shown.size(), 10u);
    for (const std::string& name : picturesShown(readFile(sourceDir() / "README.md"))) shown.insert(name);
    const fs::path images = sourceDir() / "docs" / "images";
    EXPECT_EQ(filesIn(images), shown) << "docs/images holds exactly the pictures the guide and the README show";
    uintmax_t total = 0;
    for (const std::string& name : shown) total += fs::exists(images / name) ? fs::file_size(images / name) : 0;
    EXPECT_LT(total, 5u * 1024 * 1024) << "the checked-in pictures stay small";
    EXPECT_NE(readFile(sourceDir() / "README.md").find("docs/user-guide.md"), std::string::npos);
}

// Every parameter name fxhost-info reads from the built plugin appears in the guide, in quotes.
TEST(UserGuide, NamesEveryHostParameter) {
    const std::string guide = readFile(sourceDir() / "docs" / "user-guide.md");
    const std::string table = run("'" + (binaryDir() / "fxhost-info").string() + "' '" + (binaryDir() / "Beadrun.so").string() + "'");
    int parameters = 0;
    size_t start = 0;
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(start, end - start);
        // A parameter row: blanks, its number, " | ", its name padded with blanks, " |".
        const size_t i = line.find_first_not_of(" \t");
        const size_t digits = i == std::string::npos ? i : line.find_first_not_of("0123456789", i);
        if (digits != std::string::npos && digits > i && line.compare(digits, 3, " | ") == 0) {
            const size_t nameStart = digits + 3;
            const size_t bar = line.find('|', nameStart);
            const size_t nameEnd = bar == std::string::npos ? bar : line.find_last_not_of(" \t", bar - 1);
            if (bar != std::string::npos && nameEnd != std::string::npos && nameEnd >= nameStart && bar > nameEnd + 1) {
                const std::string name = line.substr(nameStart, nameEnd + 1 - nameStart);
                ++parameters;
                EXPECT_NE(guide.find("\"" + name + "\""), std::string::npos) << name;
            }
        }
        start = end + 1;
    }
    EXPECT_EQ(parameters, 40);
}

class DocsImagesScript : public GlTest {};

TEST_F(DocsImagesScript, MakesEveryPictureTheGuideShows) {
    TempDir dir;
    const std::string command = "cd '" + sourceDir().string() + "' && BUILD_DIR='" + binaryDir().string() +
                                "' bash scripts/docs-images.sh --fast '" + dir.path().string() + "' 2>&1";
    const std::string log = run(command + "; echo \"status=$?\"");
    ASSERT_NE(log.find("status=0"), std::string::npos) << log;
    std::set<std::string> shown = picturesShown(readFile(sourceDir() / "docs" / "user-guide.md"));
    for (const std::string& name : picturesShown(readFile(sourceDir() / "README.md"))) shown.insert(name);
    EXPECT_EQ(filesIn(dir.path()), shown);
    for (const std::string& name : shown) EXPECT_GT(fs::file_size(dir.path() / name), 100u) << name;
}

}  // namespace
}  // namespace fx::test
