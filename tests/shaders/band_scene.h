#pragma once
// A real geometry (SliceGeom with its textures and band pass) drawn with a test fragment body that
// follows the edge shading library, into an RGBA32F target of the render size, so that tests can
// read what the library decided at every pixel. Render px = window px here (uFragScale 1).
#include <memory>
#include <string>
#include <vector>

#include "geometry/geom_request.h"
#include "geometry/slice_geom.h"
#include "gl/gl_program.h"
#include "slices/slice_set.h"
#include "tests/support/gl_target.h"

namespace fx::test {

// Writes (d, k, side, unit) of the owning band; other bands discard.
const char* edgeRecordBody();
// Writes 1.0 into every channel for every fragment it does not discard (drawn additively).
const char* ownershipBody();
// Writes (shape number, shape frame x and y, distance along to the nearest dash) of the owning
// band at depth 0 and phase 0; other bands discard.
const char* patternBody();

class BandScene {
public:
    BandScene() = default;
    ~BandScene();
    BandScene(const BandScene&) = delete;
    BandScene& operator=(const BandScene&) = delete;

    // Builds the band program around body and creates the geometry's GL objects.
    bool init(const char* body, std::string* log);
    // Runs the geometry update for request (viewW, viewH set by the caller) and snapshot.
    void update(const GeomRequest& request, const SliceSetHandle& snapshot = nullptr);
    // Draws all bands into a fresh target of the render size cleared to `clear`, additively when
    // asked, and reads it back.
    void draw(bool additive, float clear);

    const float* at(int x, int y) const { return &pixels_[4 * (static_cast<size_t>(y) * width_ + x)]; }
    int width() const { return width_; }
    int height() const { return height_; }
    SliceGeom geom;

private:
    GlProgram program_;
    bool glReady_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<float> pixels_;
};

// A request with the pattern and reach values the tests share; mode and size set by the caller.
GeomRequest bandRequest(int32_t mode, int32_t viewW, int32_t viewH);

// A slice set whose composition is the render size, so composition px map to render px by y -> H - y.
SliceSetHandle sliceSet(int32_t width, int32_t height, const std::vector<std::vector<float>>& polygons);

}  // namespace fx::test
