#include "effect/beadrun.h"

#include <new>

#include "effect/beadrun_params.h"
#include "slices/preset_store.h"

namespace fx {

Beadrun::Beadrun() : FxPlugin(beadrunDesc()) {}

Beadrun::~Beadrun() = default;

// The border program and geometry are not in place yet: the effect declines to build, so every
// frame passes the input through.
bool Beadrun::effectBuild() { return false; }

void Beadrun::effectRelease() {}

void Beadrun::effectRender(const FxFrame& /*frame*/) {}

FFResult beadrunFactory(CFFGLPlugin** instance) {
    if (!instance) return FF_FAIL;
    *instance = nullptr;
    try {
        *instance = new Beadrun();
    } catch (...) {
        return FF_FAIL;  // out of memory: no instance exists
    }
    return FF_SUCCESS;
}

FFResult beadrunDeinitialise() {
    // The host is about to unload the library: its code must not keep running on our worker.
    try {
        if (PresetStore* store = PresetStore::existing()) store->stop();
    } catch (...) {
    }
    return FF_SUCCESS;
}

}  // namespace fx
