// SliceGeom's GL side: set-up and release of its GeomGpu, the uploads and the draw, and the update
// that runs each stage only when its key changed or an earlier stage ran.
#include <stdexcept>

#include "geometry/geom_gpu.h"
#include "geometry/stage_key.h"
#include "geometry/slice_geom.h"

namespace fx {

namespace {
void destroyGeomGpu(GeomGpu* gpu) { delete gpu; }
}  // namespace

bool SliceGeom::initGL() {
    if (!gpu_) gpu_ = std::unique_ptr<GeomGpu, GeomGpuDelete>(new GeomGpu, GeomGpuDelete{&destroyGeomGpu});
    const bool made = gpu_->create();
    cache_.forget();
    return made;
}

void SliceGeom::update(const GeomRequest& request, const SliceSetHandle& snapshot) {
    if (!gpu_ || !gpu_->ready()) return;
    if (request.viewW <= 0 || request.viewH <= 0) return;
    renderW_ = request.viewW;
    renderH_ = request.viewH;
    // Held to the end of the update, whatever the store publishes meanwhile.
    const SliceSetHandle held = snapshot;

    const StageKey key = stageKeyOf(request, held ? uint32_t(held->generation) : 0u);
    try {
        bool ran = false;
        if (cache_.buildDue(key)) {
            build_.run(request, held.get());
            cache_.countBuild();
            ran = true;
        }
        if (cache_.layoutDue(ran, key)) {
            layoutBands(key.reachIn, key.reachOut);
            uploadBands();
            if (!uploadGrid()) throw std::runtime_error("grid textures could not be made");
            cache_.countLayout();
            framesSinceLayout_ = 0;
            ran = true;
        }
        if (cache_.edgesDue(ran, key)) {
            writeEdges(request);
            cache_.countEdges();
        }
        if (layout_.clipPending()) {
            if (framesSinceLayout_ >= kClipSettleFrames) {
                const QuadClipRun::Step step = layout_.clipStep(build_, kClipFrameWork);
                gpu_->uploadBandRange(layout_, step.first, step.last);
            } else {
                ++framesSinceLayout_;
            }
        }
    } catch (...) {
        // A stage that failed halfway (memory exhausted, a texture GL could not make) leaves
        // its outputs torn and its key already new: every key is forgotten and nothing is
        // drawn, so the next update runs all three stages again. The failure goes on to the
        // frame, which falls back.
        cache_.forget();
        build_.disown();
        layout_.stopClip();
        throw;
    }
    cache_.remember(key);
}

void SliceGeom::releaseGL() {
    if (gpu_) gpu_->release();
    // The texel buffers only serve uploads: without a GL side their memory goes back.
    gpu_.reset();
    build_.clear();
    layout_.stopClip();
}

void SliceGeom::writeEdges(const GeomRequest& request) {
    if (!gpu_) return;
    const int32_t rows = fillEdgeTexels(request, gpu_->edgeTexelBuffer());
    if (!gpu_->uploadEdges(rows)) throw std::runtime_error("the edge texture could not be made");
}

bool SliceGeom::uploadGrid() { return gpu_ && gpu_->uploadGrid(layout_); }

void SliceGeom::uploadBands() {
    if (gpu_) gpu_->uploadBands(layout_);
}

void SliceGeom::drawBands(GlProgram& program, int32_t edgeUnit, const int32_t (&viewport)[4]) {
    if (gpu_) gpu_->drawBands(program, edgeUnit, build_.primitiveCount(), viewport, renderW_, renderH_);
}

}  // namespace fx
