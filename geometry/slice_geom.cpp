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
    const GeomChanges changes = run(request, snapshot);
    if (!renderer_.sync(*this, changes)) {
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
