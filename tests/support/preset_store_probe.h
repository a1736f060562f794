#pragma once
// What tests do to the process-wide preset store that no host can: reset it between cases and
// give it a file reader they hold back.
#include <chrono>

#include "slices/preset_store.h"

namespace fx {

struct PresetStoreProbe {
    static bool reset(PresetStore& store, std::chrono::milliseconds timeout) { return store.resetToCreated(timeout); }
    static void setFileReader(PresetStore& store, PresetStore::FileReader reader) { store.setFileReader(reader); }
};

}  // namespace fx
