// GeomGpu::uploadEdges and GeomGpu::uploadGrid: the four float textures of the band shader
// (texel layouts in edge_texels.h).
#include <algorithm>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/edge_texels.h"
#include "geometry/geom_gpu.h"

namespace fx {

bool GeomGpu::uploadEdges(int32_t rows) {
    if (edgeTex_.id == 0) return false;
    if (rows > edgeTex_.height && rows <= kEdgeTexMaxHeight) {
        // Only a grid outgrows the texture as made. It grows in whole steps, so that a grid
        // turned up a cell at a time remakes it a few times at most, and never shrinks: a look
        // that went back to fewer cells may come again.
        const int32_t height = (rows + kEdgeTexHeight - 1) / kEdgeTexHeight * kEdgeTexHeight;
        GlTexture taller;
        if (!taller.create(kEdgeTexWidth, height, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA,
                           GL_FLOAT))
            return false;  // the old texture stays, and so does the update's chance to retry
        edgeTex_ = std::move(taller);
    }
    // Only the rows holding primitives go up; no shader index reaches the rows beyond them.
    const int32_t upload = std::min(rows, edgeTex_.height);
    if (size_t(upload) * kEdgeTexWidth * 4 > edgeTexels_.size()) return false;
    gl.bindTexture(GL_TEXTURE_2D, edgeTex_.id);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kEdgeTexWidth, upload, GL_RGBA, GL_FLOAT, edgeTexels_.data());
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    return rows <= edgeTex_.height;
}

bool GeomGpu::uploadGrid(const BandLayout& layout) {
    const int32_t gridUnits = layout.gridUnits();
    const std::vector<float>& cellTable = layout.cellTable();
    const std::vector<float>& listTable = layout.listTable();
    // Nothing to show and nothing to clear: the textures stay as they are.
    if (gridTex_.id != 0 && gridUnits == 0 && gridUnitsAtUpload_ == 0) return true;
    gridUnitsAtUpload_ = gridUnits;

    bool made = gridTex_.create(kGridTexWidth, kGridTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                               layout.gridRecords().data(), GL_RGBA, GL_FLOAT);
    gl.bindTexture(GL_TEXTURE_2D, 0);

    const int64_t cells = int64_t(cellTable.size() / 2);
    const int32_t cellRows = rows2048(cells);
    // One kept buffer for both uploads, so that a layout after a reach change does not allocate
    // megabytes for them on every frame.
    std::vector<float>& cellData = gridTexels_;
    cellData.assign(size_t(cellRows) * kCellTexWidth * 2, 0.0f);
    std::copy(cellTable.begin(), cellTable.end(), cellData.begin());
    made = cellTex_.create(kCellTexWidth, cellRows, GL_RG32F, GL_NEAREST, GL_CLAMP_TO_EDGE, cellData.data(), GL_RG,
                          GL_FLOAT) &&
           made;
    gl.bindTexture(GL_TEXTURE_2D, 0);

    const int32_t listRows = rows2048(int64_t(listTable.size()));
    std::vector<float>& listData = gridTexels_;
    listData.assign(size_t(listRows) * kListTexWidth, 0.0f);
    std::copy(listTable.begin(), listTable.end(), listData.begin());
    made = listTex_.create(kListTexWidth, listRows, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE, listData.data(), GL_RED,
                          GL_FLOAT) &&
           made;
    gl.bindTexture(GL_TEXTURE_2D, 0);
    // A texture that failed stays empty, and the next upload must not take the early return.
    if (!made) gridUnitsAtUpload_ = -1;
    return made;
}

}  // namespace fx
