#include "effect/program_cache.h"

#include <string>

#include "effect/border_styles.h"
#include "gl/gl_loader.h"
#include "shaders/band_vertex_glsl.h"

namespace fx {

ProgramCache::ProgramCache() : settings_(Settings{}) {}
ProgramCache::ProgramCache(const Settings& settings) : settings_(settings) {}

bool ProgramCache::acquire() {
    drop(true);
    context_ = glCurrentContext();
    bool fresh = false;
    general_ = ProgramShelf::instance().acquire(context_, borderFragmentBody(), kBandVertexGlsl, &fresh);
    // The instance that made the entry builds it, at once: nothing draws without it.
    if (general_ && fresh) general_->failed = !buildProgram(general_->program, borderFragmentBody(), kBandVertexGlsl);
    return general().valid();
}

void ProgramCache::drop(bool contextCurrent) {
    bool holds = general_ != nullptr;
    for (const Slot& slot : slots_) holds = holds || slot.shelved;
    if (!holds) return;  // the parameter-only instance of a host never touches the shelf
    ProgramShelf& shelf = ProgramShelf::instance();
    auto let = [&](ShelvedProgram*& p) {
        if (!p) return;
        if (contextCurrent) shelf.release(p);
        else shelf.abandon(p);
        p = nullptr;
    };
    let(general_);
    for (Slot& slot : slots_) {
        let(slot.shelved);
        slot = Slot{};
    }
    pendingKey_ = ProgramKey{};
    pendingFrames_ = 0;
}

BorderSpecialisation ProgramCache::specialisationOf(const ProgramKey& key) {
    if (key.style < 0 || key.style >= kBorderStyleCount) return BorderSpecialisation{};
    const BorderStyle& style = kBorderStyles[key.style];
    BorderSpecialisation look{.glyphIds = {}, .rowCount = style.rowCount, .flags = style.flags, .palette = key.palette,
                              .mode = key.mode, .glowOn = key.glowOn, .noArcs = key.noArcs, .noGrids = key.noGrids};
    for (int i = 0; i < style.rowCount && i < 3; ++i) {
        for (int j = 0; j < 4; ++j) look.glyphIds[i][j] = static_cast<float>(style.rows[i].glyph[j]);
    }
    return look;
}

GlProgram& ProgramCache::programOf(Slot& slot) {
    // Asked on every frame the look draws while pending: the completion query never waits.
    GlProgram* built = slot.shelved ? slot.shelved->ready() : nullptr;
    return built ? *built : general();
}

GlProgram& ProgramCache::programFor(const ProgramKey& key) {
    if (!settings_.specialise || !general().valid() || key.style < 0 || key.style >= kBorderStyleCount) {
        return general();
    }
    ++uses_;
    Slot* slot = nullptr;
    for (Slot& s : slots_) {
        if (s.key == key) {
            s.lastUse = uses_;
            return programOf(s);
        }
        if (!slot || (slot->key.style >= 0 && (s.key.style < 0 || s.lastUse < slot->lastUse))) slot = &s;
    }
    if (key == pendingKey_) {
        ++pendingFrames_;
    } else {
        pendingKey_ = key;
        pendingFrames_ = 1;
    }
    if (pendingFrames_ < settings_.settleFrames) return general();
    ProgramShelf& shelf = ProgramShelf::instance();
    if (slot->shelved) shelf.release(slot->shelved);
    *slot = Slot{};
    slot->key = key;
    slot->lastUse = uses_;
    bool fresh = false;
    try {
        const std::string body = borderFragmentBodyFor(specialisationOf(key));
        slot->shelved = shelf.acquire(context_, body.c_str(), kBandVertexGlsl, &fresh);
        ShelvedProgram* sp = fresh ? slot->shelved : nullptr;
        if (sp && parallelShaderCompile()) {
            sp->failed = !startBuildProgram(sp->build, body.c_str(), kBandVertexGlsl);
        } else if (sp) {
            sp->failed = !buildProgram(sp->program, body.c_str(), kBandVertexGlsl);
        }
    } catch (...) {
        // Out of memory for the source text: the general program draws the look, and a new entry
        // is marked failed so that no other instance waits on it either.
        if (fresh && slot->shelved) slot->shelved->failed = true;
    }
    // A driver that built at once reports it complete here, and the look switches on this frame;
    // so does a look another instance of the context has built.
    return programOf(*slot);
}

}  // namespace fx
