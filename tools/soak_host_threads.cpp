/*
 * Fires random parameter calls at live plugin instances from several threads while another thread
 * adds and removes those instances. start launches the threads, run paces each one, and oneCall
 * decides what to send before withRandomInstance lends it an instance under the shared lock. add
 * and take lock the same mutex exclusively, so the list changes only between calls. Beyond that
 * list, the threads share only the stop flag and the two counters as changing state.
 */
#include "tools/soak_host_threads.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace fx::tools {

namespace {

// Shares of the calls, in percent: mostly values, as from a host's sliders and automation; events
// and name filters now and then; the preset file seldom, as a VJ picks one per clip.
constexpr int kReloadPercent = 5;
constexpr int kNameFilterPercent = 5;
constexpr int kPresetFilePercent = 1;
// "Slices" set at random would leave most instances on the grid or the full frame, away from the
// preset store; it goes back to "Advanced Output" this often.
constexpr double kAdvancedOutputShare = 0.7;

// Text values travel as pointers, so these parameters must stay out of valueParams_, where random
// float bits would be sent in place of an address.
bool isTextType(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

}  // namespace

void SoakInstances::add(FFInstanceID instance) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    list_.push_back(instance);
}

FFInstanceID SoakInstances::take(size_t i) {
    // The exclusive lock is granted only once each withRandomInstance in progress has returned. An
    // index past the end gives null, and erasing keeps the remaining instances in the order they
    // were added.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (i >= list_.size()) return nullptr;
    FFInstanceID instance = list_[i];
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    return instance;
}

uint32_t sendFloat(const host::PluginLibrary& lib, FFInstanceID instance, uint32_t index, float value) {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    set.NewParameterValue = mixedNumber(floatBits(value));
    return lib.callPointer(FF_SET_PARAMETER, &set, instance).UIntValue;
}

uint32_t sendText(const host::PluginLibrary& lib, FFInstanceID instance, uint32_t index, const std::string& text) {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    // The plugin gets a pointer into text, so the string must live until callPointer returns; the
    // cast is there because the field is not const.
    set.NewParameterValue.PointerValue = const_cast<char*>(text.c_str());
    return lib.callPointer(FF_SET_PARAMETER, &set, instance).UIntValue;
}

float randomValue(const host::HostParamReport& param, std::mt19937_64& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (param.type) {
        case FF_TYPE_OPTION:
            // Without this test, size() - 1 would wrap round to a huge index.
            if (param.elements.empty()) return 0.0f;
            return param.elements[std::uniform_int_distribution<size_t>(0, param.elements.size() - 1)(rng)].value;
        case FF_TYPE_BOOLEAN:
        case FF_TYPE_EVENT:
            return unit(rng) < 0.5f ? 0.0f : 1.0f;
        case FF_TYPE_INTEGER:
            // Rounding gives the two end values half the share of the others: for a range of 1 to
            // 4, the values 1 and 4 each come up one time in six, 2 and 3 one time in three.
            return std::round(param.minValue + unit(rng) * (param.maxValue - param.minValue));
        case FF_TYPE_STANDARD:
            return param.rangeAnswered ? param.minValue + unit(rng) * (param.maxValue - param.minValue) : unit(rng);
        default:  // colour channels and anything else exchanged as 0..1
            return unit(rng);
    }
}

SoakHostThreads::SoakHostThreads(const host::PluginLibrary& lib, const host::GlobalReport& report,
                                 const SoakInstances& instances, SoakTexts texts)
    : lib_(lib), report_(report), instances_(instances), texts_(std::move(texts)) {
    for (const host::HostParamReport& p : report_.params) {
        if (!isTextType(p.type) && p.type != FF_TYPE_EVENT) valueParams_.push_back(p.index);
    }
    slicesIndex_ = report_.indexOf("Slices");
    presetFileIndex_ = report_.indexOf("Preset File");
    nameFilterIndex_ = report_.indexOf("Name Filter");
    reloadIndex_ = report_.indexOf("Reload Slices");
}

SoakHostThreads::~SoakHostThreads() { stop(); }

void SoakHostThreads::start(int threads, double ratePerSecond, uint64_t seed) {
    stop();
    // stop leaves the flag set, so it is cleared only after the old threads are joined and before
    // new ones start, which would otherwise end at once.
    stop_ = false;
    if (threads <= 0 || ratePerSecond <= 0.0) return;
    for (int t = 0; t < threads; ++t) {
        // 1000 calls a second over 3 threads gives each a call every 3 ms. With seed 1 they get
        // the seeds 1000003, 1000004 and 1000005.
        threads_.emplace_back([this, rate = ratePerSecond / threads, s = seed * 1000003u + uint64_t(t)] { run(rate, s); });
    }
}

void SoakHostThreads::stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void SoakHostThreads::run(double ratePerSecond, uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / ratePerSecond));
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        oneCall(rng);
        // A fixed schedule, not a fixed pause: a slow call is made up by the next ones, and a
        // thread that fell far behind (a stalled machine) starts afresh instead of bursting.
        next += period;
        const auto now = std::chrono::steady_clock::now();
        // With a 3 ms period, a first call lasting 10 ms leaves next at 3, so the following calls
        // run without sleeping until next reaches 12.
        if (next < now - std::chrono::milliseconds(100)) next = now;
        std::this_thread::sleep_until(next);
    }
}

void SoakHostThreads::oneCall(std::mt19937_64& rng) {
    // One roll is compared with running totals: 0 is a preset file, 1 to 5 a name filter, 6 to 10
    // a reload, 11 to 99 a value. A kind that has no parameter or no texts falls through, so 0 can
    // also end as a name filter.
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    std::string text;
    int textIndex = -1;
    if (roll < kPresetFilePercent && presetFileIndex_ >= 0 && !texts_.presetFiles.empty()) {
        textIndex = presetFileIndex_;
        text = texts_.presetFiles[std::uniform_int_distribution<size_t>(0, texts_.presetFiles.size() - 1)(rng)];
    } else if (roll < kPresetFilePercent + kNameFilterPercent && nameFilterIndex_ >= 0 && !texts_.nameFilters.empty()) {
        textIndex = nameFilterIndex_;
        text = texts_.nameFilters[std::uniform_int_distribution<size_t>(0, texts_.nameFilters.size() - 1)(rng)];
    }
    const bool reload = textIndex < 0 && roll < kPresetFilePercent + kNameFilterPercent + kReloadPercent && reloadIndex_ >= 0;
    uint32_t valueIndex = 0;
    float value = 0.0f;
    if (textIndex < 0 && !reload) {
        if (valueParams_.empty()) return;
        valueIndex = valueParams_[std::uniform_int_distribution<size_t>(0, valueParams_.size() - 1)(rng)];
        // valueIndex is a host index used as a position, so report_.params must be in index order
        // without gaps.
        value = randomValue(report_.params[valueIndex], rng);
        if (int(valueIndex) == slicesIndex_ && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < kAdvancedOutputShare) {
            value = 0.0f;
        }
    }
    int64_t failed = 0, made = 0;
    instances_.withRandomInstance(rng, [&](FFInstanceID instance) {
        if (textIndex >= 0) {
            failed += sendText(lib_, instance, uint32_t(textIndex), text) != FF_SUCCESS;
            ++made;
        } else if (reload) {
            // A button press: the rising edge, then the release.
            failed += sendFloat(lib_, instance, uint32_t(reloadIndex_), 1.0f) != FF_SUCCESS;
            failed += sendFloat(lib_, instance, uint32_t(reloadIndex_), 0.0f) != FF_SUCCESS;
            made += 2;
        } else {
            failed += sendFloat(lib_, instance, valueIndex, value) != FF_SUCCESS;
            ++made;
        }
    });
    // Counts plugin calls, not rolls: a reload adds two, and an empty instance list adds none.
    calls_ += made;
    failed_ += failed;
}

}  // namespace fx::tools
