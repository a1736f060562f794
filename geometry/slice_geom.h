#pragma once
// fx::SliceGeom: the geometry of one effect instance, the CPU pipeline (GeomPipeline: build, layout,
// edge data, stage cache) with the GL side that mirrors it (BandRenderer: band buffer, textures,
// draw). update() runs the pipeline and uploads what it reports changed. Render px, origin
// bottom-left, y up. fx_geometry_gl: what needs no context uses GeomPipeline alone.
#include <cstdint>

#include "geometry/band_renderer.h"
#include "geometry/geom_pipeline.h"

namespace fx {

struct GlProgram;

class SliceGeom : public GeomPipeline {
public:
    // On the host's GL thread with the context current.
    // Makes the band buffer and the edge texture; false when GL could not make either (the caller
    // must not draw: an update without them does nothing).
    bool initGL();
    // GeomPipeline::run, then the uploads of what it changed. A texture GL could not make fails
    // the pipeline and throws, like a stage that ran out of memory; the frame falls back.
    void update(const GeomRequest& request, const SliceSetHandle& snapshot);
    // A run without its uploads would leave the textures behind the keys it remembers.
    GeomChanges run(const GeomRequest& request, const SliceSetHandle& snapshot) = delete;
    // The GL side released and the pipeline's outputs dropped.
    void releaseGL();

    // The uploads by hand, after the pipeline's stages were run by hand.
    // Fills the edge data for request and uploads it; throws when the texture could not be made.
    void writeEdges(const GeomRequest& request);
    // Writes the three grid textures; false when GL could not make one of them (or before initGL).
    bool uploadGrid() { return renderer_.ready() && renderer_.uploadGrid(layout()); }
    void uploadBands() { renderer_.uploadBands(layout()); }
    // Draws every band with the program the caller made current; edgeUnit is the texture unit
    // of the edge texture (the grid textures take units 5, 6 and 7). viewport: x, y, width,
    // height of the target, as the caller set it (the frame records it; asking GL would be a
    // sync point on some drivers).
    void drawBands(GlProgram& program, int32_t edgeUnit, const int32_t (&viewport)[4]) {
        renderer_.drawBands(program, edgeUnit, primitiveCount(), viewport, renderW(), renderH());
    }

    // Not ready() before initGL and after releaseGL.
    const BandRenderer& renderer() const { return renderer_; }

private:
    BandRenderer renderer_;
};

}  // namespace fx
