#pragma once
// fx::ProgramCache: the border programs one instance draws with. The general program (band vertex
// shader + edge library + border fragment body) draws every look; a look that has held for a few
// frames gets a program specialised for it (shaders/border_fragment.h), kept in one of kSlots
// slots, the least recently used given up. Programs live on the process's shelf
// (gl/gl_program_shelf.h), so a look that another instance of the same context already has is not
// built again. Render thread only, with the instance's GL context current.
#include <array>
#include <cstddef>
#include <cstdint>

#include "gl/gl_program.h"
#include "gl/gl_program_shelf.h"
#include "shaders/border_fragment.h"

namespace fx {

// One look: what a specialised program is built for.
struct ProgramKey {
    int32_t style = -1;  // -1: an empty slot
    int32_t palette = 0;
    int32_t mode = 0;
    bool glowOn = false;
    // What the geometry drawn lacks (BorderSpecialisation): a change of slices or "Corner Radius"
    // can change it, and the look then settles again like any other.
    bool noArcs = false;
    bool noGrids = false;
    bool operator==(const ProgramKey&) const = default;
};

class ProgramCache {
public:
    // A show moves between a handful of looks; each program holds its compiled code.
    static constexpr size_t kSlots = 12;
    // A look gets its program only once it has held for this many frames in a row. A parameter
    // swept by an LFO, the audio or the beat can change the look every frame; building a program
    // for each would stall every one of those frames (a build costs tens of ms on most drivers)
    // and pile up compiled code, while the general program draws the same picture. Eight frames
    // is about 130 ms at 60 fps: a look a VJ picks settles at once, a sweep never does.
    static constexpr int32_t kSettleFrames = 8;

    struct Settings {
        bool specialise = true;  // false: every look with the general program
        int32_t settleFrames = kSettleFrames;
    };

    struct Slot {
        ProgramKey key;
        uint64_t lastUse = 0;
        // The look's program on the shelf; null for an empty slot, or when there was no memory to
        // make one (the general program draws the look then).
        ShelvedProgram* shelved = nullptr;
        bool failed() const { return !shelved || shelved->failed; }
        bool pending() const { return shelved && shelved->build.pending(); }
        uint32_t programId() const { return shelved ? shelved->program.id : 0u; }
    };

    ProgramCache();
    explicit ProgramCache(const Settings& settings);
    // The host de-initialises GL before it deletes an instance; one deleted without may have lost
    // its context, so its programs are only forgotten.
    ~ProgramCache() { drop(false); }
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // On the first frame of a GL initialisation: takes the general program of the current context
    // from the shelf, built at once by the instance that made its entry. True when it can draw.
    bool acquire();
    // Hands back every program held: released with the context current, or abandoned when it may
    // be gone. Every slot is emptied and the settling look forgotten.
    void drop(bool contextCurrent);

    // The general program; empty (id 0) before acquire() and after a failed build.
    GlProgram& general() { return general_ && general_->program.valid() ? general_->program : noProgram_; }
    // The program that draws the look this frame: its specialised program once built, else the
    // general one. Counts the frames a new look holds and, once it has held for settleFrames,
    // builds its program, or starts the build where the driver builds on its own threads
    // (parallelShaderCompile()): the general program then draws the look, the same picture, until
    // the driver reports the build complete, so a build never stalls a frame. A program that
    // failed to build is not tried again while it is held.
    GlProgram& programFor(const ProgramKey& key);

    // The constants a look's program is built with (an empty look for a style out of range).
    static BorderSpecialisation specialisationOf(const ProgramKey& key);

    const std::array<Slot, kSlots>& slots() const { return slots_; }
    const Settings& settings() const { return settings_; }
    // Benchmarks and tests compare the general program with the specialised ones frame by frame,
    // and take each look's program at its first frame: the slots are kept across a change.
    void setSpecialise(bool on) { settings_.specialise = on; }
    void setSettleFrames(int32_t frames) { settings_.settleFrames = frames; }

private:
    // The slot's program once built: the general program while it fails or is still building.
    GlProgram& programOf(Slot& slot);

    Settings settings_;
    std::array<Slot, kSlots> slots_;
    uint64_t uses_ = 0;
    ProgramKey pendingKey_;     // the look that is settling
    int32_t pendingFrames_ = 0;  // frames it has held so far
    void* context_ = nullptr;    // glCurrentContext() at acquire()
    ShelvedProgram* general_ = nullptr;
    GlProgram noProgram_;  // what general() answers without a general program
};

}  // namespace fx
