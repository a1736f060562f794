// BandRenderer: the band buffer and the four float textures of the band shader, made, kept in step
// with a GeomPipeline's changes, and drawn from.
#include "geometry/band_renderer.h"

#include <algorithm>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/band_pass.h"
#include "geometry/cell_grid.h"
#include "geometry/edge_texels.h"
#include "gl/gl_program.h"
#include "shaders/uniform_table.h"

namespace fx {


bool BandRenderer::create() {
    const bool made = bandBuffer_.create({kBandAttributeFloats, kBandAttributeFloats, kBandAttributeFloats}, 1) &&
                      edgeTex_.create(kEdgeTexWidth, rowsOffPowerOfTwo(kEdgeTexHeight), GL_RGBA32F, GL_NEAREST,
                                      GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT);
    if (!made) {
        bandBuffer_.release();
        edgeTex_.release();
    }
    return made;
}

void BandRenderer::release() {
    bandBuffer_.release();
    edgeTex_.release();
    gridTex_.release();
    cellTex_.release();
    listTex_.release();
    gridUnitsAtUpload_ = 0;
    // The staging only serves uploads: without textures its memory goes back.
    std::vector<float>().swap(gridTexels_);
}



bool BandRenderer::sync(const GeomPipeline& pipeline, const GeomChanges& changes) {
    const BandLayout& layout = pipeline.layout();
    if (changes.layout) {
        uploadBands(layout);
        if (!uploadGrid(layout)) return false;
    } else if (changes.bandLast > changes.bandFirst) {
        uploadBandRange(layout, changes.bandFirst, changes.bandLast);
    }
    return changes.edgeRows < 0 || uploadEdges(pipeline.edgeTexels(), changes.edgeRows);
}

bool BandRenderer::uploadEdges(const std::vector<float>& texels, int32_t rows) {
    if (edgeTex_.id == 0) return false;
    if (rows > edgeTex_.height && rows <= kEdgeTexMaxHeight) {
        // Only a grid outgrows the texture as made. It grows in whole steps, so that a grid
        // turned up a cell at a time remakes it a few times at most, and never shrinks: a look
        // that went back to fewer cells may come again.
        const int32_t height = rowsOffPowerOfTwo((rows + kEdgeTexHeight - 1) / kEdgeTexHeight * kEdgeTexHeight);
        GlTexture taller;
        if (!taller.create(kEdgeTexWidth, height, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA,
                           GL_FLOAT))
            return false;  // the old texture stays, and so does the update's chance to retry
        edgeTex_ = std::move(taller);
    }
    // Only the rows holding primitives go up; no shader index reaches the rows beyond them.
    const int32_t upload = std::min(rows, edgeTex_.height);
    if (size_t(upload) * kEdgeTexWidth * 4 > texels.size()) return false;
    gl.bindTexture(GL_TEXTURE_2D, edgeTex_.id);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kEdgeTexWidth, upload, GL_RGBA, GL_FLOAT, texels.data());
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    return rows <= edgeTex_.height;
}

namespace {

// Rows of a table converted and uploaded at a time when its texture is kept: 32 rows of the cell
// texture are 512 KiB of floats, within the caches of the machines the figures come from; one
// grid at its cell budget (49,152 cells, 24 rows) goes up in one call, its list of about 8 entries
// a cell (192 rows) in six.
constexpr int32_t kStagingRows = 32;

// Puts `table` (channels integers a texel) into a `width`-wide float texture, through `staging`
// (kept, so that a layout after a reach change does not allocate megabytes on every frame): the
// textures hold floats, which carry every index up to 2^24 exactly (the entry limit). A texture
// that already holds enough rows, and not more than twice what is needed (or 3, the fewest made),
// is kept and only the table's rows are written: while a reach moves, the tables change size a
// little on every layout, and remaking megabytes of texture each time costs an allocation and a
// full upload. Texels beyond the table keep what an earlier layout left; no index the shader is
// given reaches them. Otherwise the texture is made anew with an eighth more rows than needed (off
// the powers of two), zeros beyond the table. False when GL could not make it.
bool putTable(GlTexture& tex, int32_t width, int32_t internalFormat, uint32_t format, int32_t channels,
              const std::vector<int32_t>& table, std::vector<float>& staging) {
    static_assert(kMaxGridListEntries <= (int64_t(1) << 24), "every table value is a float exactly");
    const int64_t texels = int64_t(table.size()) / channels;
    const int32_t rows = rows2048(texels);
    static_assert(kCellTexWidth == 2048 && kListTexWidth == 2048, "rows2048 counts the rows");
    if (tex.valid() && tex.width == width && tex.internalFormat == internalFormat && tex.height >= rows &&
        tex.height <= std::max(3, 2 * rows)) {
        // A few rows at a time through the start of the staging, which stays in the cache: the
        // table is read once, and no second copy of it passes through memory.
        const size_t rowValues = size_t(width) * size_t(channels);
        if (staging.size() < kStagingRows * rowValues) staging.resize(kStagingRows * rowValues);
        const int32_t full = int32_t(texels / width);
        const int32_t rest = int32_t(texels % width);
        gl.bindTexture(GL_TEXTURE_2D, tex.id);
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int32_t row = 0; row < full; row += kStagingRows) {
            const int32_t chunk = std::min(kStagingRows, full - row);
            std::copy_n(table.data() + size_t(row) * rowValues, size_t(chunk) * rowValues, staging.data());
            gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, chunk, format, GL_FLOAT, staging.data());
        }
        if (rest > 0) {
            std::copy_n(table.data() + size_t(full) * rowValues, size_t(rest) * size_t(channels), staging.data());
            gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest, 1, format, GL_FLOAT, staging.data());
        }
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.bindTexture(GL_TEXTURE_2D, 0);
        return true;
    }
    const int32_t height = rowsOffPowerOfTwo(rows + rows / 8);
    staging.assign(size_t(height) * size_t(width) * size_t(channels), 0.0f);
    std::copy(table.begin(), table.end(), staging.begin());
    const bool made = tex.create(width, height, internalFormat, GL_NEAREST, GL_CLAMP_TO_EDGE, staging.data(), format,
                                 GL_FLOAT);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    return made;
}

}  // namespace

bool BandRenderer::uploadGrid(const BandLayout& layout) {
    const int32_t gridUnits = layout.gridUnits();
    // Nothing to show and nothing to clear: the textures stay as they are.
    if (gridTex_.id != 0 && gridUnits == 0 && gridUnitsAtUpload_ == 0) return true;
    // Until the tables are up (a staging that runs out of memory throws), the next upload must not
    // take the early return.
    gridUnitsAtUpload_ = -1;

    bool made = true;
    if (gridTex_.valid()) {
        gridTex_.update(layout.gridRecords().data(), GL_RGBA, GL_FLOAT);
    } else {
        made = gridTex_.create(kGridTexWidth, kGridTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                               layout.gridRecords().data(), GL_RGBA, GL_FLOAT);
        gl.bindTexture(GL_TEXTURE_2D, 0);
    }
    if (gridUnits == 0) {
        // The last grid went: its tables' memory goes back, an empty texture of 3 rows each stays.
        cellTex_.release();
        listTex_.release();
    }
    made = putTable(cellTex_, kCellTexWidth, GL_RG32F, GL_RG, 2, layout.cellTable(), gridTexels_) && made;
    made = putTable(listTex_, kListTexWidth, GL_R32F, GL_RED, 1, layout.listTable(), gridTexels_) && made;
    // A texture that failed stays empty, and the next upload must not take the early return.
    if (made) gridUnitsAtUpload_ = gridUnits;
    return made;
}



void BandRenderer::uploadBands(const BandLayout& layout) {
    const std::vector<float>& bandInstances = layout.bandInstances();
    const int32_t n = int32_t(bandInstances.size() / kBandInstanceFloats);
    bandBuffer_.upload(bandInstances.data(), n);
}

void BandRenderer::uploadBandRange(const BandLayout& layout, int32_t first, int32_t last) {
    bandBuffer_.uploadRange(layout.bandInstances().data(), first, last);
}

void BandRenderer::drawBands(GlProgram& program, int32_t edgeUnit, int32_t primitiveCount, const int32_t (&viewport)[4],
                        int32_t renderW, int32_t renderH) {
    // Never more instances than the buffer holds: a draw past its end reads undefined memory.
    const int32_t instances = std::min(primitiveCount, bandBuffer_.count);
    if (primitiveCount == 0 || instances <= 0) return;

    bindTexture(uint32_t(edgeUnit), edgeTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUEdgeTex), edgeUnit);
    bindTexture(kGridTexUnit, gridTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUGridTex), kGridTexUnit);
    bindTexture(kCellTexUnit, cellTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUCellTex), kCellTexUnit);
    bindTexture(kListTexUnit, listTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUListTex), kListTexUnit);

    gl.uniform2f(program.location(kBandUniformNames, kUFragOrg), float(viewport[0]), float(viewport[1]));
    gl.uniform2f(program.location(kBandUniformNames, kUFragScale), fragScale(renderW, viewport[2]),
                 fragScale(renderH, viewport[3]));

    gl.bindVertexArray(bandBuffer_.vao);
    gl.drawArraysInstanced(GL_TRIANGLE_STRIP, 0, kBandStripVertices, instances);
    gl.bindVertexArray(0);
}

}  // namespace fx
