#include "tests/support/gl_context.h"

#include "gl/gl_loader.h"
#include "host/egl_context.h"

namespace fx::test {

bool ensureGlContext(std::string* why) {
    // Kept for the whole process: GL tests share it, and destroying it at exit would race the
    // tests' static GL wrappers.
    static EglContext* context = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* candidate = new EglContext;
        if (!candidate->create(&failure)) {
            delete candidate;
        } else if (!loadGL()) {
            failure = "the GL entry points did not load or the context is older than 3.3";
            delete candidate;
        } else {
            context = candidate;
        }
    }
    if (!context && why) *why = failure;
    return context != nullptr;
}

void GlTest::SetUp() { FX_REQUIRE_GL(); }

}  // namespace fx::test
