// The preset store inside a library that the test loads and unloads as a host does the plugin:
// a store whose worker ended leaves nothing behind, and a worker the store had to let go keeps
// the library mapped, so that it can finish instead of waking up in unmapped code.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/slices/home_folder.h"
#include "tests/slices/reader_test_util.h"

namespace {

using fx::test::HomeFolder;

std::string preset() {
    return "<ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen><layers>" +
           fx::test::layer("Slice", fx::test::common("A") + fx::test::rect({"0", "0", "100", "0", "100", "50"})) +
           "</layers></Screen></screens></ScreenSetup>\n";
}

bool stillLoaded() {
    void* again = ::dlopen(STORE_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!again) return false;
    ::dlclose(again);
    return true;
}

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

// A temporary home with one preset, and the probe library loaded as a host loads the plugin.
class StoreUnload : public ::testing::Test {
protected:
    void SetUp() override {
        library = ::dlopen(STORE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
    }
    HomeFolder home;
    const std::filesystem::path file = HomeFolder::put(home.path() / "show.xml", preset(), 100);
    void* library = nullptr;
};

TEST_F(StoreUnload, ALibraryWhoseWorkerEndedIsUnloadedCompletely) {
    auto publish = symbol<int (*)(const char*)>(library, "probePublishThenShutdown");
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(publish(file.c_str()), 1) << "published, then freed at shutdown";
    ASSERT_EQ(::dlclose(library), 0);
    EXPECT_FALSE(stillLoaded()) << "nothing pins a library whose worker was joined";
}

TEST_F(StoreUnload, AWorkerLetGoKeepsItsLibraryMappedUntilItEnds) {
    auto hang = symbol<int (*)(const char*)>(library, "probeHangThenShutdown");
    ASSERT_NE(hang, nullptr);
    ASSERT_EQ(hang(file.c_str()), 1) << "a pass hangs and shutdown lets its worker go";

    // The host unloads the library, as after any FF_DEINITIALISE.
    ::dlclose(library);
    ASSERT_TRUE(stillLoaded()) << "the library must stay while its worker may still run";

    // The hanging read returns: the worker finishes its pass in code that is still there.
    void* again = ::dlopen(STORE_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(again, nullptr);
    auto release = symbol<int (*)()>(again, "probeReleaseAndWait");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release(), 1);
    ::dlclose(again);
}

}  // namespace
