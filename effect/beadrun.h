#pragma once
// The Beadrun effect: animated patterned borders along slices, grid cells or the full frame.
#include <array>
#include <cstdint>
#include <string>

#include "effect/beadrun_frame.h"
#include "effect/program_cache.h"
#include "geometry/geom_request.h"
#include "geometry/slice_geom.h"
#include "plugin/fx_plugin.h"
#include "slices/preset_store.h"

namespace fx {

class Beadrun : public FxPlugin {
public:
    Beadrun();
    ~Beadrun() override;

    bool effectBuild() override;
    void effectRelease() override;
    void effectRender(const FxFrame& frame) override;

    // Advances the three phases by one frame (dt s, beat position in beats) with the frame's values.
    void advancePhases(const FrameValues& v, float dt, double beats);
    // Every row's value and both colours, read once: what this frame draws with.
    FrameValues readValues() const;

    // Outlines, primitives, textures and the band pass.
    const SliceGeom& geometry() const { return geometry_; }
    // The border programs: the general one and those of the looks that settled.
    const ProgramCache& programs() const { return programs_; }

    // The phases the next frame draws with.
    const FramePhases& phases() const { return phases_; }
    // This instance's hold on the preset store: the entry of its "Preset File" and the set it draws.
    PresetView& presetView() { return presetView_; }

private:
    // Tests and benchmarks pin the grid threads, clip at once and choose the programs.
    friend struct BeadrunProbe;

    SliceGeom geometry_;
    ProgramCache programs_;
    FramePhases phases_;
    // Kept between frames so that their text buffers are reused: a frame allocates nothing.
    GeomRequest frameRequest_;
    std::string presetPath_;
    PresetView presetView_;
};

// The factory handed to the dispatcher: one new Beadrun through *instance, FF_SUCCESS; FF_FAIL and
// null when the allocation or construction fails.
FFResult beadrunFactory(CFFGLPlugin** instance);

// Library de-initialisation: stops what the process shares between instances.
FFResult beadrunDeinitialise();

}  // namespace fx
