// The plugin module: the identity the host sees, the registration made while the library loads,
// and the two exported functions.
#include "effect/beadrun.h"
#include "effect/beadrun_params.h"
#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_registration.h"
#include "gl/gl_loader.h"

FX_FFGL_DEFINE_EXPORTS()

#if BEADRUN_STATIC_CXX_RUNTIME
// libstdc++'s own release of its emergency exception pool (eh_alloc.cc; not in its headers).
namespace __gnu_cxx {
void __freeres();
}
#endif

namespace fx {
namespace {

// OpenGL entry-point loader run once per process at the first instantiation; a failure refuses
// every instance rather than run one without GL entry points.
constexpr GlLoaderFn kBeadrunGlLoader = &loadGL;

const char kDescription[] =
    "Patterned, animated borders around every Advanced Output slice, grid cell or the full frame: "
    "more than 60 border styles and 12 colour presets. https://zem.fx/beadrun";
const char kAbout[] = "Zem FX - https://zem.fx";

struct Registrar {
    Registrar() {
        // The parameter table (and the "Border" option text from the style list) exists before the
        // host can see the identity, so no host call is the one that builds it.
        (void)beadrunDesc();
        PluginRegistration reg{};
        reg.info = makePluginInfo(2, 1, "zmBR", "Zem FX Beadrun", FF_EFFECT);
        reg.extendedInfo = PluginExtendedInfoStruct{1, 0, kDescription, kAbout, 0, nullptr};
        reg.factory = &beadrunFactory;
        reg.initialise = nullptr;
        reg.deinitialise = &beadrunDeinitialise;
        reg.glLoader = kBeadrunGlLoader;
        registerPlugin(reg);
    }
};
const Registrar kRegistrar;

#if BEADRUN_STATIC_CXX_RUNTIME
// The C++ run time linked into this module allocates a 71 KiB emergency pool for exceptions when
// it loads and, having no destructor for it, would leave it behind at every unload; hosts load a
// plugin to list it and again to use it. This object is destroyed as the module unloads (or the
// process exits), when none of the module's code runs any more. The call binds to the module's
// own copy of the run time, never the host's.
struct ExceptionPoolRelease {
    ~ExceptionPoolRelease() { __gnu_cxx::__freeres(); }
};
const ExceptionPoolRelease kExceptionPoolRelease;
#endif

}  // namespace
}  // namespace fx
