// GeomPipeline::run: each stage only when its key changed or an earlier stage ran, then the
// clipping spread over the frames after a layout settled.
#include "geometry/geom_pipeline.h"

#include "geometry/stage_key.h"

namespace fx {

GeomChanges GeomPipeline::run(const GeomRequest& request, const SliceSetHandle& snapshot) {
    GeomChanges changes;
    if (request.viewW <= 0 || request.viewH <= 0) return changes;
    renderW_ = request.viewW;
    renderH_ = request.viewH;
    // Held to the end of the run, whatever the store publishes meanwhile.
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
            cache_.countLayout();
            framesSinceLayout_ = 0;
            changes.layout = true;
            ran = true;
        }
        if (cache_.edgesDue(ran, key)) {
            changes.edgeRows = fillEdgeTexels(request);
            cache_.countEdges();
        }
        if (layout_.clipPending()) {
            if (framesSinceLayout_ >= kClipSettleFrames) {
                const QuadClipRun::Step step = layout_.clipStep(build_, kClipFrameWork);
                changes.bandFirst = step.first;
                changes.bandLast = step.last;
            } else {
                ++framesSinceLayout_;
            }
        }
        // Inside: a name filter longer than the kept copy's buffer allocates.
        cache_.remember(key);
    } catch (...) {
        // A stage that failed halfway leaves its outputs torn and its key already new.
        fail();
        throw;
    }
    return changes;
}

void GeomPipeline::fail() {
    cache_.forget();
    build_.disown();
    layout_.stopClip();
}

void GeomPipeline::drop() {
    cache_.forget();
    build_.clear();
    layout_.stopClip();
    // The texel data only serves uploads: without a GL side its memory goes back.
    std::vector<float>().swap(edgeTexels_);
}

}  // namespace fx
