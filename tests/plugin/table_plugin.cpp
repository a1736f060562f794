/*
 * Supplies the parameter table the plugin tests share and makes its effect reachable through
 * plugMain. The table and its descriptor are built once, on the first call, and a static
 * initialiser registers the factory, so a test that instantiates through plugMain gets a
 * TablePlugin without any setup.
 */
#include "tests/plugin/table_plugin.h"

#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_registration.h"

FX_FFGL_DEFINE_EXPORTS()

namespace fx::test {

const PluginDesc& tableDesc() {
    using K = ParamKind;
    // Row order must match TableRow, which the tests use as positions. A surplus row fails to
    // compile, but a missing one would leave a zeroed entry at the end.
    static const ParamDesc rows[kTableRows] = {
        {"Len", K::Float, 4, 4, 400, "Look", nullptr, 0},
        {"Flat", K::Float, 5, 5, 5, nullptr, nullptr, 0},
        {"Count", K::Int, 1, 1, 64, "", nullptr, 0},
        {"On", K::Bool, 0, 0, 1, nullptr, nullptr, 0},
        {"Fit", K::Option, 0, 0, 0, nullptr, "Per Side|Whole Loop|Off", 0},
        {"Reload", K::Event, 0, 0, 1, nullptr, nullptr, 0},
        {"Label", K::Text, 0, 0, 0, nullptr, "abc", 0},
        {"Tint", K::Colour, 0, 0, 1, "Look", nullptr, 0xFF2BD6},
        {"Preset", K::File, 0, 0, 0, nullptr, "xml", 0},
        {"Big", K::Float, 30, 4, 400, nullptr, nullptr, 0},
        {"White", K::Colour, 0, 0, 1, nullptr, nullptr, 0xFFFFFF},
        {"Black", K::Colour, 0, 0, 1, nullptr, nullptr, 0x000000},
        {"Odd", static_cast<K>(99), 0, 0, 1, nullptr, nullptr, 0},
        {"Last", K::Float, 0, 0, 1, nullptr, nullptr, 0},
    };
    // Points into rows; both are static, so the returned reference stays valid.
    static const PluginDesc desc{rows, kTableRows};
    return desc;
}

namespace {

// These tests exchange values only; no GL context exists, so the loader step has nothing to load.
bool noGlEntryPoints() { return true; }

FFResult tableFactory(CFFGLPlugin** out) {
    *out = new TablePlugin();
    return FF_SUCCESS;
}

const bool kRegistered = [] {
    PluginRegistration reg{};
    reg.info = makePluginInfo(2, 1, "tblP", "Table", FF_EFFECT);
    reg.extendedInfo = PluginExtendedInfoStruct{1, 0, nullptr, nullptr, 0, nullptr};
    reg.factory = &tableFactory;
    reg.glLoader = &noGlEntryPoints;
    registerPlugin(reg);
    return true;
}();

}  // namespace
}  // namespace fx::test
