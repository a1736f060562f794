#pragma once
// fx::SliceGeom: everything between the geometry request and the band draw. This file holds the
// CPU-side outputs of the build (units, rings, primitives); render px, origin bottom-left, y up.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/edge_prim.h"
#include "geometry/geom_request.h"
#include "geometry/pattern_fit.h"
#include "geometry/cell_grid.h"
#include "geometry/quad_box.h"
#include "gl/gl_instance_buffer.h"
#include "gl/gl_texture.h"
#include "slices/slice_set.h"

namespace fx {

struct GlProgram;
class PresetView;

// Neighbours kept per primitive: the bound of the shader's ownership loop.
constexpr int32_t kMaxNeighbours = 32;

class SliceGeom {
public:
    // Rebuilds every output below from the request and the slice set, which may be null. Cannot
    // fail: when nothing usable is selected it borders the full frame.
    void build(const GeomRequest& request, const SliceSet* snapshot);

    std::vector<EdgePrim> primitives;                 // at most kMaxPrimitives
    std::vector<std::vector<float>> ringSideLengths;  // per ring (build order), per side
    std::vector<int32_t> primitiveRing;               // per primitive, its ring number
    std::vector<UnitInfo> units;                      // per unit, also units without a ring
    int32_t primitiveCount = 0;

    // ---- Pattern layout, cell grids, textures, band pass and the update cache ----------------
    // CPU parts (layoutBands, gridUnit, fillEdgeTexels) live in fx_geometry and call no GL; the
    // GL parts (writeEdges, uploadGrid, uploadBands, drawBands, initGL, update, releaseGL) live in
    // fx_geometry_gl.
    using QuadBox = ::fx::QuadBox;

    // Quad boxes and neighbour lists of every primitive. Does not upload: update() follows it
    // with uploadBands() and uploadGrid().
    void layoutBands(float ri, float ro);
    // Cell grid of the complex unit run first .. last - 1; false (nothing changed) when declined.
    bool gridUnit(int32_t first, int32_t last, std::vector<QuadBox>& boxes);
    // Pattern fit and the 64 floats of every primitive (edge texture layout, geometry/edge_texels.h)
    // into texels, resized to the whole texture and zeroed first. Answers the rows to upload.
    // Works in edgeScratch: with a texel buffer kept by the caller it allocates nothing once it has
    // seen as many primitives and rings.
    int32_t fillEdgeTexels(const GeomRequest& request, std::vector<float>& texels);

    // GL side, on the host's GL thread with the context current.
    // Makes the band buffer and the edge texture; false when GL could not make either (the caller
    // must not draw: an update without them does nothing).
    bool initGL();
    // Runs each stage whose key changed (or that follows a stage that ran), with the slice set
    // that `view` draws, taken from the process's preset store for the length of the call.
    void update(const GeomRequest& request, PresetView& view);
    // The same with a snapshot chosen by the caller (may be null): the seam for tests and tools
    // that bring their own slice set.
    void update(const GeomRequest& request, const SliceSetHandle& snapshot);
    void releaseGL();
    void writeEdges(const GeomRequest& request);
    // Remakes the three grid textures; false when GL could not make one of them, and update()
    // then fails like a stage that ran out of memory.
    bool uploadGrid();
    void uploadBands();
    // Draws every band with the program the caller made current; edgeUnit is the texture unit
    // of the edge texture (the grid textures take units 5, 6 and 7).
    void drawBands(GlProgram& program, int32_t edgeUnit);

    std::vector<int32_t> neighbours;      // kMaxNeighbours per primitive, nearest first, -1 beyond
    std::vector<int32_t> neighbourCount;  // per primitive, 0 .. kMaxNeighbours
    std::vector<QuadBox> quadBoxes;       // per primitive, after the last layout (shrunk by grids)
    std::vector<float> bandInstances;     // kBandInstanceFloats per primitive, as uploaded

    std::string geometryKey;  // key of the build stage
    std::string reachKey;     // key of the layout stage
    std::string patternKey;   // key of the edge texture stage
    // What the three keys were last formatted from (geom_keys.h); keyedValid is false until the
    // first update after initGL, which formats all three.
    GeomRequest keyedRequest;
    uint32_t keyedGeneration = 0;
    float keyedReachIn = 0.0f;
    float keyedReachOut = 0.0f;
    bool keyedValid = false;

    GlTexture edgeTex;  // uEdgeTex, 256 x 512 RGBA32F
    GlTexture gridTex;  // uGridTex, 256 x 8 RGBA32F
    GlTexture cellTex;  // uCellTex, 2048 wide RG32F
    GlTexture listTex;  // uListTex, 2048 wide R32F

    std::array<float, kMaxGridUnits * kUnitGridFloats> gridRecords{};  // UnitGrid per unit index
    std::vector<float> cellTable;            // first entry, entry count; per cell of all grids
    std::vector<float> listTable;            // primitive index; per list entry
    int32_t gridUnits = 0;                   // units that got a grid in the last layout
    int32_t gridCells = 0;                   // cells of all grids of the last layout
    int32_t gridUnitsAtUpload = 0;           // gridUnits at the last uploadGrid

    GlInstanceBuffer bandBuffer;  // band vertex array and its instance buffer
    int32_t renderW = 0;          // viewW of the last update that got past its checks
    int32_t renderH = 0;          // viewH of the same update

    // Working memory of the layout and the edge stage, kept between runs so that an animated
    // parameter that reruns them neither allocates nor touches fresh pages (pattern_layout.cpp,
    // cell_grid.h, edge_texels.cpp).
    CellGridScratch gridScratch;
    struct EdgeScratch {
        std::vector<float> len;
        std::vector<int32_t> side, ringFirst, ringOf;
        PatternFit fit;
    };
    EdgeScratch edgeScratch;
    std::vector<float> edgeTexels;  // writeEdges' texel data, the whole edge texture
    std::vector<float> gridTexels;  // uploadGrid's cell and list texture data, one after the other

    // Worker threads for large grids: 0 takes the hardware's count; tests and benchmarks pin it.
    int32_t gridThreads = 0;
    // How often each stage of update ran, so that tests see the cache without timing it.
    struct StageRuns {
        int64_t build = 0;
        int64_t layout = 0;
        int64_t edges = 0;
    };
    StageRuns stageRuns;
};

}  // namespace fx
