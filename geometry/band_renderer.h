#pragma once
// fx::BandRenderer: the GL side of the geometry: the band buffer and the four float textures of the
// band shader (texel layouts in edge_texels.h), kept in step with a GeomPipeline by the changes
// each of its runs reports, and the one instanced draw of every band. On the host's GL thread with
// the context current; fx_geometry_gl only.
#include <cstdint>
#include <vector>

#include "geometry/geom_pipeline.h"
#include "gl/gl_instance_buffer.h"
#include "gl/gl_texture.h"

namespace fx {

struct GlProgram;

class BandRenderer {
public:
    // Makes the band buffer and the edge texture; false, holding neither, when GL could not make
    // both (half a set is no set: the update checks only ready()).
    bool create();
    // Every GL name and kept buffer released; create() makes them again.
    void release();
    bool ready() const { return edgeTex_.valid(); }

    // Uploads what one run of the pipeline changed; false when GL could not make a texture, and
    // std::bad_alloc when the staging could not grow (either way the caller fails the pipeline,
    // so that the next run redoes every stage).
    bool sync(const GeomPipeline& pipeline, const GeomChanges& changes);

    // Uploads the first `rows` rows of texels (the pipeline's edgeTexels()); no shader index
    // reaches the rows beyond. Makes the edge texture taller first when a grid needs more rows;
    // false when that failed or texels is shorter than `rows` (nothing or only the rows that fit
    // went up).
    bool uploadEdges(const std::vector<float>& texels, int32_t rows);
    // Writes the three grid textures from the layout, keeping each that is near the size it needs;
    // false when GL could not make one of them.
    bool uploadGrid(const BandLayout& layout);
    void uploadBands(const BandLayout& layout);
    // Rewrites the band instances first .. last - 1 (after the layout clipped their quads).
    void uploadBandRange(const BandLayout& layout, int32_t first, int32_t last);
    // Draws `count` bands with the program the caller made current. viewport: x, y, width,
    // height of the target the caller draws into; renderW, renderH the size the build was for.
    void drawBands(GlProgram& program, int32_t edgeUnit, int32_t count, const int32_t (&viewport)[4],
                   int32_t renderW, int32_t renderH);

    const GlTexture& edgeTex() const { return edgeTex_; }  // uEdgeTex, 256 x 513 (or taller) RGBA32F
    const GlTexture& gridTex() const { return gridTex_; }  // uGridTex, 256 x 32 RGBA32F
    const GlTexture& cellTex() const { return cellTex_; }  // uCellTex, 2048 wide RG32F
    const GlTexture& listTex() const { return listTex_; }  // uListTex, 2048 wide R32F
    const GlInstanceBuffer& bandBuffer() const { return bandBuffer_; }  // band vertex array and instances

private:
    GlTexture edgeTex_;
    GlTexture gridTex_;
    GlTexture cellTex_;
    GlTexture listTex_;
    GlInstanceBuffer bandBuffer_;
    int32_t gridUnitsAtUpload_ = 0;  // the layout's gridUnits at the last uploadGrid
    std::vector<float> gridTexels_;  // uploadGrid's staging, for the cell table, then the list table
};

}  // namespace fx
