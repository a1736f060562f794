#pragma once
// The instances of a soak and the host threads that change their parameters. A host's UI threads
// call FF_SET_PARAMETER on live instances while its GL thread draws them, and the GL thread alone
// creates and deletes instances. The list of live instances is what keeps the host itself correct:
// a parameter thread holds it shared for the whole of its call, and the GL thread takes an
// instance out of it, exclusively, before it deletes the instance, so no call is ever made into a
// deleted instance.
#include <atomic>
#include <cstdint>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/global_query.h"
#include "host/plugin_library.h"

namespace fx::tools {

class SoakInstances {
public:
    // GL thread: the list as it is (only the GL thread changes it).
    const std::vector<FFInstanceID>& list() const { return list_; }
    void add(FFInstanceID instance);
    // Takes the instance at i out of the list; when this returns, no host thread is inside a call
    // on it and none will start one.
    FFInstanceID take(size_t i);

    // Host threads: calls fn(instance) on a random live instance while holding the list shared.
    // False when the list is empty.
    template <typename Fn>
    bool withRandomInstance(std::mt19937_64& rng, Fn&& fn) const {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        if (list_.empty()) return false;
        fn(list_[std::uniform_int_distribution<size_t>(0, list_.size() - 1)(rng)]);
        return true;
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<FFInstanceID> list_;
};

// What the parameter threads may send besides random values.
struct SoakTexts {
    std::vector<std::string> presetFiles;  // "Preset File" choices (empty text included)
    std::vector<std::string> nameFilters;  // "Name Filter" choices
};

// FF_SET_PARAMETER through plugMain, as a host sends it: a float's bits, or a text pointer.
uint32_t sendFloat(const host::PluginLibrary& lib, FFInstanceID instance, uint32_t index, float value);
uint32_t sendText(const host::PluginLibrary& lib, FFInstanceID instance, uint32_t index, const std::string& text);

// A random value a host UI may send for a non-text parameter, in declared units (the host has
// asked for ranges): anywhere in a range, any option, either boolean, any colour channel.
float randomValue(const host::HostParamReport& param, std::mt19937_64& rng);

class SoakHostThreads {
public:
    SoakHostThreads(const host::PluginLibrary& lib, const host::GlobalReport& report, const SoakInstances& instances,
                    SoakTexts texts);
    ~SoakHostThreads();  // stops the threads

    // `threads` threads making `ratePerSecond` calls together, each on its own random stream.
    void start(int threads, double ratePerSecond, uint64_t seed);
    void stop();
    int64_t calls() const { return calls_.load(); }
    int64_t failedCalls() const { return failed_.load(); }

private:
    void run(double ratePerSecond, uint64_t seed);
    void oneCall(std::mt19937_64& rng);

    const host::PluginLibrary& lib_;
    const host::GlobalReport& report_;
    const SoakInstances& instances_;
    SoakTexts texts_;
    std::vector<uint32_t> valueParams_;  // host indices of every parameter set by value
    int slicesIndex_ = -1, presetFileIndex_ = -1, nameFilterIndex_ = -1, reloadIndex_ = -1;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> calls_{0};
    std::atomic<int64_t> failed_{0};
};

}  // namespace fx::tools
