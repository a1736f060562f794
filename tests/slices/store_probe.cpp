// A library with a preset store of its own, loaded and unloaded by store_unload_test.cpp the way a
// host loads and unloads the plugin. Its exports drive the store through the library's shutdown.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "slices/file_system.h"
#include "slices/preset_store.h"
#include "tests/support/preset_store_probe.h"

namespace {

using Clock = fx::PresetStore::Clock;
constexpr auto kDeadline = std::chrono::seconds(10);

// Holds every pass at its read until probeRelease(): a preset on a share that stopped answering.
std::mutex gMutex;
std::condition_variable gChanged;
bool gEntered = false;
bool gOpen = false;

bool heldRead(const std::string& path, std::string& out, size_t limit) {
    {
        std::unique_lock<std::mutex> lock(gMutex);
        gEntered = true;
        gChanged.notify_all();
        gChanged.wait(lock, [] { return gOpen; });
    }
    return fx::readWholeFile(path, out, limit);
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// Publishes `path` through the store, then shuts it down. 1 when the store was freed.
PROBE_EXPORT int probePublishThenShutdown(const char* path) {
    fx::PresetStore& store = fx::PresetStore::instance();
    fx::PresetView view;
    store.setPresetPath(view, path);
    store.start();
    const bool published = store.waitForGenerationChange(view, 0, Clock::now() + kDeadline)->generation != 0;
    fx::PresetStore::shutdown();
    return published && fx::PresetStore::existing() == nullptr ? 1 : 0;
}

// Starts a read that hangs, then shuts the store down (giving up on the reader after
// its 3 s). 1 when the pass was hanging and the store kept.
PROBE_EXPORT int probeHangThenShutdown(const char* path) {
    fx::PresetStore& store = fx::PresetStore::instance();
    fx::PresetStoreProbe::setFileReader(store, &heldRead);
    fx::PresetView view;
    store.setPresetPath(view, path);
    store.start();
    {
        std::unique_lock<std::mutex> lock(gMutex);
        if (!gChanged.wait_for(lock, kDeadline, [] { return gEntered; })) return 0;
    }
    fx::PresetStore::shutdown();
    return fx::PresetStore::existing() == &store && store.readerThreads() == 1 ? 1 : 0;
}

// Lets the hanging read go on and waits until every thread of the store has ended. 1 when they did.
PROBE_EXPORT int probeReleaseAndWait() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gOpen = true;
        gChanged.notify_all();
    }
    fx::PresetStore* store = fx::PresetStore::existing();
    if (!store) return 0;
    const auto until = Clock::now() + kDeadline;
    while ((store->workerThreads() != 0 || store->readerThreads() != 0) && Clock::now() < until)
        std::this_thread::yield();
    return store->workerThreads() == 0 && store->readerThreads() == 0 ? 1 : 0;
}
