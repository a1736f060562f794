#pragma once
// readWholeFile on a thread of its own, so that a read that blocks (a pipe, a device) fails the
// test waiting on the future instead of hanging it; the blocked thread is left behind, detached.
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "slices/file_system.h"

namespace fx::test {

inline std::future<bool> readOnAThread(const std::string& path) {
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    std::thread([path, done] {
        std::string out;
        done->set_value(fx::readWholeFile(path, out, fx::kMaxPresetFileBytes));
    }).detach();
    return result;
}

}  // namespace fx::test
