#pragma once
// fx::BandLayout: where each primitive's band quad lies and which primitives may own its pixels:
// quad boxes, neighbour lists, the cell grids of complex units and the band instances. Render px.
// Plain CPU work: no GL (the GL side uploads what this holds).
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/arc_trim.h"
#include "geometry/band_instance.h"
#include "geometry/cell_grid.h"
#include "geometry/geom_build.h"
#include "geometry/quad_box.h"
#include "geometry/quad_clip.h"

namespace fx {

// Neighbours kept per primitive: the bound of the shader's ownership loop.
constexpr int32_t kMaxNeighbours = 32;

class BandLayout {
public:
    // Quad boxes and neighbour lists of every primitive of the build, ri and ro the quantised
    // reaches. Does not upload.
    void layout(const GeomBuild& build, float ri, float ro);
    // Cell grid of the complex unit run first .. last - 1 of the build; shrinks the run's boxes.
    // False (nothing changed) when declined.
    bool gridUnit(const GeomBuild& build, int32_t first, int32_t last, std::vector<QuadBox>& boxes);

    // Clips the next quads of the last layout towards what their primitives can own (quad_clip.h)
    // for about `budget` distance evaluations (0: all that are left) and rewrites their band
    // instances; answers the quads the step finished. A layout restarts the clipping; the picture
    // is the same at every point of it.
    QuadClipRun::Step clipStep(const GeomBuild& build, int64_t budget);
    bool clipPending() const { return clip_.pending(); }
    // No more clipping of this layout (its build was torn or dropped).
    void stopClip() { clip_.stop(); }

    const std::vector<int32_t>& neighbours() const { return neighbours_; }
    const std::vector<int32_t>& neighbourCount() const { return neighbourCount_; }
    const std::vector<QuadBox>& quadBoxes() const { return quadBoxes_; }
    const std::vector<float>& bandInstances() const { return bandInstances_; }
    // Mitre cut flags (band_cut.h) per primitive, as the band instances carry them.
    const std::vector<int32_t>& bandCuts() const { return bandCuts_; }
    const std::array<float, kMaxGridUnits * kUnitGridFloats>& gridRecords() const { return gridRecords_; }
    // The tables stay integers here; the GL side turns them into the float texels of the cell and
    // list textures as it uploads them.
    const std::vector<int32_t>& cellTable() const { return cellTable_; }
    const std::vector<int32_t>& listTable() const { return listTable_; }
    int32_t gridUnits() const { return gridUnits_; }
    int32_t gridCells() const { return gridCells_; }

    // Worker threads for large grids: 0 takes the hardware's count; tests and benchmarks pin it.
    int32_t gridThreads() const { return gridThreads_; }
    void setGridThreads(int32_t threads) { gridThreads_ = threads; }

private:
    // Tests put the layout into states a real one reaches only with huge scenes.
    friend struct BandLayoutProbe;

    // Whether primitive i (record p) compares `other` in the ownership test.
    bool compares(const EdgePrim& p, int32_t other, int32_t i) const;
    // Band instance i from its quad box and cut flags.
    void writeBandInstance(const std::vector<EdgePrim>& primitives, int32_t i);

    std::vector<int32_t> neighbours_;      // kMaxNeighbours per primitive, nearest first, -1 beyond
    std::vector<int32_t> neighbourCount_;  // per primitive, 0 .. kMaxNeighbours
    std::vector<QuadBox> quadBoxes_;       // per primitive, after the last layout (shrunk by grids)
    std::vector<float> bandInstances_;     // kBandInstanceFloats per primitive, as uploaded
    std::vector<int32_t> bandCuts_;        // kBandCut* per primitive
    ArcWedges arcWedges_;                  // the corner arcs' wedges, kept while the build stands

    std::array<float, kMaxGridUnits * kUnitGridFloats> gridRecords_{};  // UnitGrid per unit index
    // Units whose record above is not all zero: the next layout clears just those, not the 128 KB.
    std::vector<int32_t> gridRecordUnits_;
    std::vector<int32_t> cellTable_;  // first entry, entry count; per cell of all grids
    std::vector<int32_t> listTable_;  // primitive index; per list entry
    int32_t gridUnits_ = 0;         // units that got a grid in the last layout
    int32_t gridCells_ = 0;         // cells of all grids of the last layout

    // Working memory of the grids, kept between layouts so that an animated reach that reruns
    // them neither allocates nor touches fresh pages (cell_grid.h).
    CellGridScratch gridScratch_;
    int32_t gridThreads_ = 0;
    QuadClipRun clip_;
};

}  // namespace fx
