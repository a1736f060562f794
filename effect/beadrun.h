#pragma once
// The Beadrun effect: animated patterned borders along slices, grid cells or the full frame.
#include <array>
#include <cstdint>
#include <string>

#include "geometry/geom_request.h"
#include "geometry/slice_geom.h"
#include "gl/gl_program.h"
#include "gl/gl_program_shelf.h"
#include "shaders/border_fragment.h"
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

    // Advances the three phases by one frame (dt s, beat position in beats).
    void advancePhases(float dt, double beats);

    SliceGeom geometry;  // outlines, primitives, textures and the band pass

    // The general border program (band vertex shader + edge library + border fragment body), which
    // draws every look: built on the first frame, or taken from another instance drawing with the
    // same context (gl/gl_program_shelf.h). Empty (id 0) before that and after a failed build.
    GlProgram& borderProgram() { return general && general->program.valid() ? general->program : noProgram; }

    // The border program specialised for one style, palette, animation mode and glow on or off
    // (border_fragment.h): made on the first frame that needs it and kept; past kStylePrograms the
    // least recently used one is given up. Programs live on the shelf, so a look that another
    // instance of the same context already has is not built again. One that fails to build is not
    // tried again while it is held, and the general program draws instead. Where the driver builds
    // programs on its own threads (parallelShaderCompile()), the build is started instead and the
    // general program draws the look, the same picture, until the driver reports the build
    // complete: a build then never stalls a frame.
    struct ProgramKey {
        int32_t style = -1;  // -1: an empty slot
        int32_t palette = 0;
        int32_t mode = 0;
        bool glowOn = false;
        // What the geometry drawn lacks (BorderSpecialisation): a change of slices or "Corner
        // Radius" can change it, and the look then settles again like any other.
        bool noArcs = false;
        bool noGrids = false;
        bool operator==(const ProgramKey&) const = default;
    };
    struct StyleProgram {
        ProgramKey key;
        uint64_t lastUse = 0;
        // The look's program on the shelf; null for an empty slot, or when there was no memory to
        // make one (the general program draws the look then).
        ShelvedProgram* shelved = nullptr;
        bool failed() const { return !shelved || shelved->failed; }
        bool pending() const { return shelved && shelved->build.pending(); }
        uint32_t programId() const { return shelved ? shelved->program.id : 0u; }
    };
    // A show moves between a handful of looks; each program holds its compiled code.
    static constexpr size_t kStylePrograms = 12;
    std::array<StyleProgram, kStylePrograms> stylePrograms;
    uint64_t programUses = 0;
    // False draws every frame with the general program (benchmarks compare the two).
    bool specialisePrograms = true;
    // A look gets its program only once it has held for this many frames in a row. A parameter
    // swept by an LFO, the audio or the beat can change the look every frame; building a program
    // for each would stall every one of those frames (a build costs tens of ms on most drivers)
    // and pile up compiled code, while the general program draws the same picture. Eight frames
    // is about 130 ms at 60 fps: a look a VJ picks settles at once, a sweep never does.
    static constexpr int32_t kSettleFrames = 8;
    int32_t settleFrames = kSettleFrames;  // tests that compare programs frame by frame use 1
    ProgramKey pendingKey;                 // the look that is settling
    int32_t pendingFrames = 0;             // frames it has held so far
    // The program that draws with these values: its specialised program, or the general one.
    GlProgram& programFor(const ProgramKey& key);
    // The slot's program once built: the general program while it fails or is still building.
    GlProgram& programOf(StyleProgram& sp);
    // The context the programs were built for (glCurrentContext() on the first frame).
    void* glContext = nullptr;
    // The constants a look's program is built with (an empty look for a style out of range).
    static BorderSpecialisation specialisationOf(const ProgramKey& key);
    // Pattern shift in periods (-4096..4096), animation phase (< 4096), colour phase [0, 64).
    float marchPhase = 0.0f;
    float animPhase = 0.0f;
    float colourPhase = 0.0f;
    // Kept between frames so that their text buffers are reused: a frame allocates nothing.
    GeomRequest frameRequest;
    std::string presetPath;
    // This instance's hold on the preset store: the entry of its "Preset File" and the set it draws.
    PresetView presetView;

private:
    // Hands back every program this instance holds on the shelf: released with the context
    // current, or abandoned when it may be gone.
    void dropPrograms(bool contextCurrent);

    ShelvedProgram* general = nullptr;
    GlProgram noProgram;  // what borderProgram() answers without a general program
};

// "Color A"/"Color B" (hue, saturation, brightness, alpha in 0..1) as RGBA: the six-sector HSV
// conversion, alpha passed through.
void hsbaToRgba(const float hsba[4], float rgba[4]);

// The factory handed to the dispatcher: one new Beadrun through *instance, FF_SUCCESS; FF_FAIL and
// null when the allocation or construction fails.
FFResult beadrunFactory(CFFGLPlugin** instance);

// Library de-initialisation: stops what the process shares between instances.
FFResult beadrunDeinitialise();

}  // namespace fx
