/*
 * Draws real band geometry with small fragment bodies that write the edge library's decisions as
 * raw floats, then reads the pixels back for tests to compare. A scene goes through init, update
 * and draw in that order: init makes the GL objects and program, update fixes the size and
 * geometry, and draw renders into a fresh target of that size.
 */
#include "tests/shaders/band_scene.h"

#include "ffgl/gl_table.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/edge_library.glsl.h"
#include "shaders/glsl_concat.h"
#include "shaders/uniform_table.h"

namespace fx::test {

namespace {

constexpr char kRecordMain[] = R"GLSL(
out vec4 oCol;
void main() {
    FxEdge e;
    if (!fxEdge(e)) {
        discard;
    }
    oCol = vec4(e.d, e.k, e.side, e.unit);
}
)GLSL";

// Drawn additively over a clear of 0, a pixel ends up holding the number of fragments that claimed
// it, so 2 means a double owner and 0 a gap.
constexpr char kOwnershipMain[] = R"GLSL(
out vec4 oCol;
void main() {
    FxEdge e;
    if (!fxEdge(e)) {
        discard;
    }
    oCol = vec4(1.0);
}
)GLSL";

// Rigid shapes and dashes on the line at depth 0 with phase 0: (fxCellId, fxCellOf x and y, and
// fxDashPos x for dashes of half length 0.25 periods) of the owning side.
constexpr char kPatternMain[] = R"GLSL(
out vec4 oCol;
void main() {
    FxEdge e;
    if (!fxEdge(e)) {
        discard;
    }
    vec2 q = fxCellOf(e.kp, e.kc, e.rng, e.d1, 0.0, 0.0);
    vec2 dash = fxDashPos(e.kp, e.kc, e.rng, e.d1, 0.0, 0.0, 0.25);
    oCol = vec4(fxCellId(e.kp, e.kc, e.rng, 0.0, 0.0), q.x, q.y, dash.x);
}
)GLSL";

// The joined sources have static storage, so the pointers handed out below stay valid for the
// whole run.
constexpr auto kRecordBody = glslConcat(kEdgeLibrary, kRecordMain);
constexpr auto kOwnershipBody = glslConcat(kEdgeLibrary, kOwnershipMain);
constexpr auto kPatternBody = glslConcat(kEdgeLibrary, kPatternMain);

}  // namespace

const char* edgeRecordBody() { return kRecordBody.data(); }
const char* ownershipBody() { return kOwnershipBody.data(); }
const char* patternBody() { return kPatternBody.data(); }

BandScene::~BandScene() {
    if (glReady_) geom.releaseGL();
    program_.release();
}

bool BandScene::init(const char* body, std::string* log) {
    geom.initGL();
    // Set before the program is built, so the destructor releases the geometry even when the build
    // fails.
    glReady_ = true;
    return buildProgram(program_, body, kBandVertexGlsl, log);
}

void BandScene::update(const GeomRequest& request, const SliceSetHandle& snapshot) {
    width_ = request.viewW;
    height_ = request.viewH;
    geom.update(request, snapshot);
}

void BandScene::draw(bool additive, float clear) {
    // Float texels keep negative distances and a clear value such as -1000 unclamped.
    RenderTarget target(width_, height_, GL_RGBA32F);
    target.bind();
    target.clear(clear, clear, clear, clear);
    gl.useProgram(program_.id);
    gl.uniform2f(program_.location(kBandUniformNames, kUView), float(width_), float(height_));
    gl.uniform1i(program_.location(kBandUniformNames, kUJoin), 0);
    if (additive) {
        gl.enable(GL_BLEND);
        gl.blendEquation(GL_FUNC_ADD);
        gl.blendFunc(GL_ONE, GL_ONE);
    }
    const int32_t viewport[4] = {0, 0, width_, height_};  // as target.bind() set it
    geom.drawBands(program_, 0, viewport);
    gl.disable(GL_BLEND);
    gl.useProgram(0);
    // The pixels must be copied out here, since target is destroyed on return.
    pixels_ = target.read();
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.activeTexture(GL_TEXTURE0);
}

// Expected pattern numbers rest on these values: a 200 px side at period 20 gets 10 periods.
GeomRequest bandRequest(int32_t mode, int32_t viewW, int32_t viewH) {
    GeomRequest r;
    r.mode = mode;
    r.period = 20.0f;
    r.fit = kFitPerSide;
    r.reachIn = 12.0f;
    r.reachOut = 6.0f;
    r.viewW = viewW;
    r.viewH = viewH;
    return r;
}

// Each polygon is a flat list x0, y0, x1, y1 and so on. Every set carries generation 1, so that
// number cannot tell two sets apart.
SliceSetHandle sliceSet(int32_t width, int32_t height, const std::vector<std::vector<float>>& polygons) {
    auto set = std::make_shared<SliceSet>();
    set->compWidth = float(width);
    set->compHeight = float(height);
    set->screenCount = 1;
    set->generation = 1;
    int n = 0;
    for (const auto& points : polygons) {
        Slice s;
        s.name = "Slice " + std::to_string(++n);
        s.points = points;
        set->slices.push_back(std::move(s));
    }
    return set;
}

}  // namespace fx::test
