// SliceGeom: the pipeline's runs taken up by the GL side.
#include "geometry/slice_geom.h"

#include <stdexcept>

namespace fx {

bool SliceGeom::initGL() {
    const bool made = renderer_.create();
    // Whatever was uploaded before is gone: the next update runs every stage and uploads it all.
    forgetKeys();
    return made;
}

void SliceGeom::update(const GeomRequest& request, const SliceSetHandle& snapshot) {
    if (!renderer_.ready()) return;
    const GeomChanges changes = GeomPipeline::run(request, snapshot);
    if (!changes.any()) return;  // the steady frame
    // An upload that failed, or ran out of memory staging its texels, leaves the textures behind
    // the keys the run just remembered: the pipeline forgets them and draws nothing.
    bool synced = false;
    try {
        synced = renderer_.sync(*this, changes);
    } catch (...) {
        fail();
        throw;
    }
    if (!synced) {
        fail();
        throw std::runtime_error("a texture of the band pass could not be made");
    }
}

void SliceGeom::releaseGL() {
    renderer_.release();
    drop();
}

void SliceGeom::writeEdges(const GeomRequest& request) {
    if (!renderer_.ready()) return;
    const int32_t rows = fillEdgeTexels(request);
    if (!renderer_.uploadEdges(edgeTexels(), rows)) throw std::runtime_error("the edge texture could not be made");
}

}  // namespace fx
