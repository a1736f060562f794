// The geometry cache: GL set-up and release, and the update that runs each stage only when its key
// changed or an earlier stage ran.
#include <stdexcept>
#include <utility>

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/edge_texels.h"
#include "geometry/geom_keys.h"
#include "geometry/pattern_fit.h"
#include "geometry/slice_geom.h"
#include "slices/preset_store.h"

namespace fx {

bool SliceGeom::initGL() {
    const bool made = bandBuffer.create({kBandAttributeFloats, kBandAttributeFloats, kBandAttributeFloats}, 1) &&
                      edgeTex.create(kEdgeTexWidth, kEdgeTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr,
                                     GL_RGBA, GL_FLOAT);
    // Half a set is no set: update() checks only the edge texture.
    if (!made) {
        bandBuffer.release();
        edgeTex.release();
    }
    geometryKey.clear();
    reachKey.clear();
    patternKey.clear();
    keyedValid = false;
    return made;
}

void SliceGeom::update(const GeomRequest& request, PresetView& view) {
    if (edgeTex.id == 0) return;
    update(request, PresetStore::instance().snapshot(view));
}

void SliceGeom::update(const GeomRequest& request, const SliceSetHandle& snapshot) {
    if (edgeTex.id == 0) return;
    if (request.viewW <= 0 || request.viewH <= 0) return;
    renderW = request.viewW;
    renderH = request.viewH;
    // Held to the end of the update, whatever the store publishes meanwhile.
    const SliceSetHandle held = snapshot;

    const uint32_t generation = held ? uint32_t(held->generation) : 0u;
    const float ri = quantiseReach(request.reachIn);
    const float ro = quantiseReach(request.reachOut);
    try {
        bool ran = false;
        const bool known = keyedValid;
        if (!known || !sameGeometryKeyInputs(request, generation, keyedRequest, keyedGeneration)) {
            std::string key = formatGeometryKey(request, generation);
            if (key != geometryKey) {
                geometryKey = std::move(key);
                build(request, held.get());
                ++stageRuns.build;
                ran = true;
            }
        }

        if (ran || !known || !sameBits(ri, keyedReachIn) || !sameBits(ro, keyedReachOut)) {
            std::string key = formatReachKey(ri, ro);
            if (ran || key != reachKey) {
                reachKey = std::move(key);
                layoutBands(ri, ro);
                uploadBands();
                if (!uploadGrid()) throw std::runtime_error("grid textures could not be made");
                ++stageRuns.layout;
                ran = true;
            }
        }

        if (ran || !known || !samePatternKeyInputs(request, keyedRequest)) {
            std::string key = formatPatternKey(request);
            if (ran || key != patternKey) {
                patternKey = std::move(key);
                writeEdges(request);
                ++stageRuns.edges;
            }
        }
    } catch (...) {
        // A stage that failed halfway (memory exhausted, a texture GL could not make) leaves
        // its outputs torn and its key already new: every key is forgotten and nothing is
        // drawn, so the next update runs all three stages again. The failure goes on to the
        // frame, which falls back.
        geometryKey.clear();
        reachKey.clear();
        patternKey.clear();
        keyedValid = false;
        primitiveCount = 0;
        throw;
    }

    // Assignment keeps the name filter's buffer: no allocation while the request stays the same.
    keyedRequest = request;
    keyedGeneration = generation;
    keyedReachIn = ri;
    keyedReachOut = ro;
    keyedValid = true;
}

void SliceGeom::releaseGL() {
    bandBuffer.release();
    edgeTex.release();
    gridTex.release();
    cellTex.release();
    listTex.release();
    primitives.clear();
    units.clear();
    primitiveCount = 0;
    // The texel buffers only serve uploads: without a GL side their memory goes back.
    std::vector<float>().swap(edgeTexels);
    std::vector<float>().swap(gridTexels);
}

}  // namespace fx
