// SliceGeom::writeEdges and SliceGeom::uploadGrid: the four float textures of the band shader
// (texel layouts in edge_texels.h).
#include <algorithm>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/edge_texels.h"
#include "geometry/slice_geom.h"

namespace fx {

void SliceGeom::writeEdges(const GeomRequest& request) {
    // Kept between writes: a moving "Spacing" rewrites 2 MiB on every frame, and a fresh buffer
    // would be allocated and its pages faulted in each time.
    std::vector<float>& texels = edgeTexels;
    const int32_t rows = fillEdgeTexels(request, texels);
    if (edgeTex.id == 0) return;
    // Only the rows holding primitives go up; no shader index reaches the rows beyond them.
    const int32_t upload = std::min(rows, std::min(edgeTex.height, kEdgeTexHeight));
    gl.bindTexture(GL_TEXTURE_2D, edgeTex.id);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kEdgeTexWidth, upload, GL_RGBA, GL_FLOAT, texels.data());
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
}

bool SliceGeom::uploadGrid() {
    // Nothing to show and nothing to clear: the textures stay as they are.
    if (gridTex.id != 0 && gridUnits == 0 && gridUnitsAtUpload == 0) return true;
    gridUnitsAtUpload = gridUnits;

    bool made = gridTex.create(kGridTexWidth, kGridTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                               gridRecords.data(), GL_RGBA, GL_FLOAT);
    gl.bindTexture(GL_TEXTURE_2D, 0);

    const int64_t cells = int64_t(cellTable.size() / 2);
    const int32_t cellRows = rows2048(cells);
    // One kept buffer for both uploads, so that a layout after a reach change does not allocate
    // megabytes for them on every frame.
    std::vector<float>& cellData = gridTexels;
    cellData.assign(size_t(cellRows) * kCellTexWidth * 2, 0.0f);
    std::copy(cellTable.begin(), cellTable.end(), cellData.begin());
    made = cellTex.create(kCellTexWidth, cellRows, GL_RG32F, GL_NEAREST, GL_CLAMP_TO_EDGE, cellData.data(), GL_RG,
                          GL_FLOAT) &&
           made;
    gl.bindTexture(GL_TEXTURE_2D, 0);

    const int32_t listRows = rows2048(int64_t(listTable.size()));
    std::vector<float>& listData = gridTexels;
    listData.assign(size_t(listRows) * kListTexWidth, 0.0f);
    std::copy(listTable.begin(), listTable.end(), listData.begin());
    made = listTex.create(kListTexWidth, listRows, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE, listData.data(), GL_RED,
                          GL_FLOAT) &&
           made;
    gl.bindTexture(GL_TEXTURE_2D, 0);
    // A texture that failed stays empty, and the next upload must not take the early return.
    if (!made) gridUnitsAtUpload = -1;
    return made;
}

}  // namespace fx
