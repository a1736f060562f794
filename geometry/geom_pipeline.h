#pragma once
// fx::GeomPipeline: everything between the geometry request and the band data, on the CPU: the
// build's outputs (GeomBuild), the layout with its grids and clipping (BandLayout), the edge
// texture data (EdgeTexelFill) and the stage cache (StageCache). Render px, origin bottom-left,
// y up. No GL: run() answers what changed (GeomChanges), and the GL side (BandRenderer, through
// SliceGeom) uploads just that. So the stages, their keys and their failures are tested and
// benchmarked without a context.
#include <cstdint>
#include <vector>

#include "geometry/band_layout.h"
#include "geometry/edge_texel_fill.h"
#include "geometry/geom_build.h"
#include "geometry/geom_request.h"
#include "geometry/stage_cache.h"
#include "slices/slice_set.h"

namespace fx {

// What one run() changed of the data the band renderer uploads.
struct GeomChanges {
    // The layout ran: every band instance and the three grid tables are new.
    bool layout = false;
    // Band instances first .. last - 1 were rewritten by a clipping step (empty when first == last).
    int32_t bandFirst = 0;
    int32_t bandLast = 0;
    // Rows of edgeTexels() the edges stage wrote, or -1 when it did not run.
    int32_t edgeRows = -1;

    bool any() const { return layout || bandLast > bandFirst || edgeRows >= 0; }
};

class GeomPipeline {
public:
    // Runs each stage whose key changed (or that follows a stage that ran), with the slice set the
    // caller took (PresetStore::snapshot; may be null), held for the length of the call, then one
    // step of clipping once the layout has settled. Nothing runs for a request without a view
    // size. A stage that throws (memory exhausted) leaves everything forgotten (fail()) and the
    // exception goes on to the caller.
    GeomChanges run(const GeomRequest& request, const SliceSetHandle& snapshot);
    // After a run whose changes could not be taken up (a texture GL could not make): every key is
    // forgotten and nothing is drawn, so that the next run does all three stages again.
    void fail();
    // Every key forgotten, the outputs kept: the next run does all three stages again (the GL side
    // was made anew and holds none of them).
    void forgetKeys() { cache_.forget(); }
    // Every output and kept buffer dropped (the GL side went): the next run starts afresh.
    void drop();

    // The stages by hand, for tools, tests and benchmarks that lay out what no request makes.
    // Rebuilds the build's outputs from the request and the slice set, which may be null.
    void build(const GeomRequest& request, const SliceSet* snapshot) { build_.run(request, snapshot); }
    // Quad boxes and neighbour lists of every primitive, ri and ro the quantised reaches.
    void layoutBands(float ri, float ro) { layout_.layout(build_, ri, ro); }
    // Cell grid of the complex unit run first .. last - 1; false (nothing changed) when declined.
    bool gridUnit(int32_t first, int32_t last, std::vector<QuadBox>& boxes) {
        return layout_.gridUnit(build_, first, last, boxes);
    }
    // Pattern fit and the edge texture data (edge_texel_fill.h) into edgeTexels(); the rows written.
    int32_t fillEdgeTexels(const GeomRequest& request) { return edgeFill_.fill(request, build_, layout_, edgeTexels_); }
    // Clips every quad of the last layout that is not clipped yet: what the runs do over the frames
    // after a layout, at once.
    void clipQuads() { layout_.clipStep(build_, 0); }

    // Frames a layout holds before its quads are clipped: an animated "Size" or "Glow Size" lays
    // out again on nearly every frame, and a clip the next layout restarts is work thrown away.
    static constexpr int32_t kClipSettleFrames = 8;
    // Clipping work per frame (distance evaluations and rivals gathered, quad_clip.h): about
    // 1.5 ms of one core of the machine the figures in docs/performance.md come from, a small
    // share of a 16.7 ms frame; the joined unit at the primitive limit is clipped within about
    // four seconds of its last change.
    static constexpr int64_t kClipFrameWork = int64_t(1) << 18;

    const GeomBuild& built() const { return build_; }
    // Mutable for hand-made builds (GeomBuild::assign) in tools, tests and benchmarks.
    GeomBuild& built() { return build_; }
    const BandLayout& layout() const { return layout_; }
    BandLayout& layout() { return layout_; }
    const StageCache& cache() const { return cache_; }
    // The edge texture's data (after a fill, at least the 512 rows it is made for), kept between
    // runs: a moving "Spacing" rewrites 2 MiB on every frame, and a fresh buffer would be allocated
    // and its pages faulted in each time.
    const std::vector<float>& edgeTexels() const { return edgeTexels_; }

    // Shorthands the frame, tests and benchmarks read most.
    int32_t primitiveCount() const { return build_.primitiveCount(); }
    const StageRuns& stageRuns() const { return cache_.runs(); }
    void setGridThreads(int32_t threads) { layout_.setGridThreads(threads); }

    // The size the last run that got past its checks was for (its viewW, viewH); the band draw
    // scales fragment positions from the viewport to it. Whoever lays out by hand sets it.
    int32_t renderW() const { return renderW_; }
    int32_t renderH() const { return renderH_; }
    void setRenderSize(int32_t w, int32_t h) {
        renderW_ = w;
        renderH_ = h;
    }

private:
    GeomBuild build_;
    BandLayout layout_;
    EdgeTexelFill edgeFill_;
    StageCache cache_;
    std::vector<float> edgeTexels_;
    int32_t renderW_ = 0;
    int32_t renderH_ = 0;
    int32_t framesSinceLayout_ = 0;  // runs since the layout stage last ran, up to kClipSettleFrames
};

}  // namespace fx
