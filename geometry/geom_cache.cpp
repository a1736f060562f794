// The geometry cache: GL set-up and release, and the update that runs each stage only when its key
// changed or an earlier stage ran.
#include <utility>

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/edge_texels.h"
#include "geometry/geom_keys.h"
#include "geometry/pattern_fit.h"
#include "geometry/slice_geom.h"
#include "slices/preset_store.h"

namespace fx {

void SliceGeom::initGL() {
    bandBuffer.create({kBandAttributeFloats, kBandAttributeFloats, kBandAttributeFloats}, 1);
    edgeTex.create(kEdgeTexWidth, kEdgeTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr,
                   GL_RGBA, GL_FLOAT);
    geometryKey.clear();
    reachKey.clear();
    patternKey.clear();
}

void SliceGeom::update(const GeomRequest& request) {
    if (edgeTex.id == 0) return;
    update(request, PresetStore::instance().snapshot());
}

void SliceGeom::update(const GeomRequest& request, const SliceSetHandle& snapshot) {
    if (edgeTex.id == 0) return;
    if (request.viewW <= 0 || request.viewH <= 0) return;
    renderW = request.viewW;
    renderH = request.viewH;
    // Held to the end of the update, whatever the store publishes meanwhile.
    const SliceSetHandle held = snapshot;

    bool ran = false;
    std::string key = formatGeometryKey(request, held ? uint32_t(held->generation) : 0u);
    if (key != geometryKey) {
        geometryKey = std::move(key);
        build(request, held.get());
        ++stageRuns.build;
        ran = true;
    }

    const float ri = quantiseReach(request.reachIn);
    const float ro = quantiseReach(request.reachOut);
    key = formatReachKey(ri, ro);
    if (ran || key != reachKey) {
        reachKey = std::move(key);
        layoutBands(ri, ro);
        uploadBands();
        uploadGrid();
        ++stageRuns.layout;
        ran = true;
    }

    key = formatPatternKey(request);
    if (ran || key != patternKey) {
        patternKey = std::move(key);
        writeEdges(request);
        ++stageRuns.edges;
    }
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
}

}  // namespace fx
