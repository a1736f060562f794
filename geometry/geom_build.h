#pragma once
// fx::GeomBuild: the outputs of the geometry build (units, rings, primitives) for one request and
// slice set. Render px, origin bottom-left, y up. Plain CPU work: no GL.
#include <cstdint>
#include <vector>

#include "geometry/edge_prim.h"
#include "geometry/geom_request.h"
#include "slices/slice_set.h"

namespace fx {

class GeomBuild {
public:
    // Rebuilds every output from the request and the slice set, which may be null. Cannot fail:
    // when nothing usable is selected it borders the full frame.
    void run(const GeomRequest& request, const SliceSet* snapshot);

    // Nothing to draw: a stage after the build failed and left the later outputs torn. The
    // vectors keep their contents (and capacity) for the next run.
    void disown() { primitiveCount_ = 0; }
    // Frees the primitives and units, as at GL de-initialisation.
    void clear();

    // Replaces the primitives (and the rings they belong to) with hand-made ones; the units stay.
    // The seam for tests and benchmarks that lay out shapes no slice set makes.
    void assign(std::vector<EdgePrim> primitives, std::vector<std::vector<float>> ringSideLengths = {},
                std::vector<int32_t> primitiveRing = {});

    const std::vector<EdgePrim>& primitives() const { return primitives_; }        // at most kMaxPrimitives
    const std::vector<std::vector<float>>& ringSideLengths() const { return ringSideLengths_; }
    const std::vector<int32_t>& primitiveRing() const { return primitiveRing_; }
    const std::vector<UnitInfo>& units() const { return units_; }
    // Primitives to draw: the primitives' number after a build, 0 after disown().
    int32_t primitiveCount() const { return primitiveCount_; }
    // Some primitive is a corner arc (the band programs of geometry without any leave arcs out).
    bool hasArcs() const { return hasArcs_; }
    // Changes whenever the primitives may have (run, assign, clear, a move away), and is never the
    // same for two sets of primitives in the process: a layout keeps what it works out from the
    // primitives alone (the corner arcs' wedges) until then. Never 0.
    uint64_t serial() const { return serial_.value; }

private:
    std::vector<EdgePrim> primitives_;
    std::vector<std::vector<float>> ringSideLengths_;  // per ring (build order), per side
    std::vector<int32_t> primitiveRing_;               // per primitive, its ring number
    std::vector<UnitInfo> units_;                      // per unit, also units without a ring
    int32_t primitiveCount_ = 0;
    bool hasArcs_ = false;
    // Copied with the primitives; a move leaves the build it empties a fresh one, so that no two
    // different sets of primitives ever share a serial.
    struct Serial {
        uint64_t value = nextSerial();
        Serial() = default;
        Serial(const Serial&) = default;
        Serial& operator=(const Serial&) = default;
        Serial(Serial&& from) noexcept : value(from.value) { from.value = nextSerial(); }
        Serial& operator=(Serial&& from) noexcept {
            value = from.value;
            from.value = nextSerial();
            return *this;
        }
    };
    Serial serial_;

    static uint64_t nextSerial();
};

}  // namespace fx
