#pragma once
// fx::SliceGeom: everything between the geometry request and the band draw, as four parts: the
// build's outputs (GeomBuild), the layout with its grids (BandLayout), the GL resources (GeomGpu)
// and the stage cache (StageCache). Render px, origin bottom-left, y up.
//
// The CPU methods (build, layoutBands, gridUnit, fillEdgeTexels) live in fx_geometry and call no
// GL; the GL methods (initGL, update, releaseGL, writeEdges, uploadGrid, uploadBands, drawBands)
// live in fx_geometry_gl. This header names no GL type, so that the CPU half is tested and
// benchmarked without a context.
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/band_layout.h"
#include "geometry/edge_texel_fill.h"
#include "geometry/geom_build.h"
#include "geometry/geom_request.h"
#include "geometry/stage_cache.h"
#include "slices/slice_set.h"

namespace fx {

struct GlProgram;
class GeomGpu;

// Frees a GeomGpu's records (its GL names are released before). Only fx_geometry_gl makes a
// GeomGpu and sets the function, so the CPU library never needs GeomGpu's definition.
struct GeomGpuDelete {
    void (*destroy)(GeomGpu*) = nullptr;
    void operator()(GeomGpu* gpu) const { destroy(gpu); }
};

class SliceGeom {
public:
    using QuadBox = ::fx::QuadBox;

    // Rebuilds the build's outputs from the request and the slice set, which may be null.
    void build(const GeomRequest& request, const SliceSet* snapshot) { build_.run(request, snapshot); }
    // Quad boxes and neighbour lists of every primitive. Does not upload: update() follows it
    // with uploadBands() and uploadGrid().
    void layoutBands(float ri, float ro) { layout_.layout(build_, ri, ro); }
    // Cell grid of the complex unit run first .. last - 1; false (nothing changed) when declined.
    bool gridUnit(int32_t first, int32_t last, std::vector<QuadBox>& boxes) {
        return layout_.gridUnit(build_, first, last, boxes);
    }
    // Pattern fit and the edge texture data (edge_texel_fill.h) into texels; the rows to upload.
    int32_t fillEdgeTexels(const GeomRequest& request, std::vector<float>& texels) {
        return edgeFill_.fill(request, build_, layout_, texels);
    }

    // GL side, on the host's GL thread with the context current.
    // Makes the band buffer and the edge texture; false when GL could not make either (the caller
    // must not draw: an update without them does nothing).
    bool initGL();
    // Runs each stage whose key changed (or that follows a stage that ran), with the slice set
    // the caller took (PresetStore::snapshot; may be null), held for the length of the call.
    void update(const GeomRequest& request, const SliceSetHandle& snapshot);
    void releaseGL();
    void writeEdges(const GeomRequest& request);
    // Remakes the three grid textures; false when GL could not make one of them (or before
    // initGL), and update() then fails like a stage that ran out of memory.
    bool uploadGrid();
    void uploadBands();
    // Draws every band with the program the caller made current; edgeUnit is the texture unit
    // of the edge texture (the grid textures take units 5, 6 and 7). viewport: x, y, width,
    // height of the target, as the caller set it (the frame records it; asking GL would be a
    // sync point on some drivers).
    void drawBands(GlProgram& program, int32_t edgeUnit, const int32_t (&viewport)[4]);
    // Clips every quad of the last layout that is not clipped yet, without uploading them: what
    // the updates do over the frames after a layout, at once (tests and benchmarks, which follow
    // it with uploadBands() when they draw).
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
    // Mutable for hand-made builds (GeomBuild::assign) in tests and benchmarks.
    GeomBuild& built() { return build_; }
    const BandLayout& layout() const { return layout_; }
    BandLayout& layout() { return layout_; }
    const StageCache& cache() const { return cache_; }
    // Null before initGL and after releaseGL.
    const GeomGpu* gpu() const { return gpu_.get(); }

    // Shorthands the frame, tests and benchmarks read most.
    int32_t primitiveCount() const { return build_.primitiveCount(); }
    const StageRuns& stageRuns() const { return cache_.runs(); }
    void setGridThreads(int32_t threads) { layout_.setGridThreads(threads); }

    // The size the last update that got past its checks was for (its viewW, viewH); the band
    // draw scales fragment positions from the viewport to it. Tests that lay out by hand set it.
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
    std::unique_ptr<GeomGpu, GeomGpuDelete> gpu_;
    int32_t renderW_ = 0;
    int32_t renderH_ = 0;
    int32_t framesSinceLayout_ = 0;  // updates since the layout stage last ran, up to kClipSettleFrames
};

}  // namespace fx
