#pragma once
// What tests and benchmarks change inside a Beadrun that no host can: the geometry's grid threads
// and clipping, the program cache's settle rule and specialisation.
#include "effect/beadrun.h"

namespace fx {

struct BeadrunProbe {
    static SliceGeom& geometry(Beadrun& effect) { return effect.geometry_; }
    static ProgramCache& programs(Beadrun& effect) { return effect.programs_; }
};

}  // namespace fx
