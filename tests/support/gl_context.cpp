#include "tests/support/gl_context.h"

#include "gl/gl_loader.h"
#include "host/egl_context.h"

namespace fx::test {

bool ensureGlContext(std::string* why) {
    // Kept for the whole process: GL tests share it, and destroying it at exit would race the
    // tests' static GL wrappers.
    static host::EglContext* context = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* candidate = new host::EglContext;
        if (!candidate->create(&failure)) {
            delete candidate;
        } else if (!loadGL()) {
            failure = "the GL entry points did not load or the context is older than 3.3";
            delete candidate;
        } else {
            context = candidate;
        }
    }
    if (!context) {
        if (why) *why = failure;
        return false;
    }
    // A test may have made (and destroyed) a context of its own, such as fxhost's, in between.
    if (!context->makeCurrent()) {
        if (why) *why = "the shared test context could not be made current";
        return false;
    }
    return true;
}

void GlTest::SetUp() { FX_REQUIRE_GL(); }

}  // namespace fx::test
