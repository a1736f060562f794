#include "slices/discovery.h"
#include "tools/inspect_views.h"
#include "tools/json_out.h"

namespace fx::inspect {

int showDiscovery(std::FILE* out) {
    // A fresh memory: the choice a newly started store would make on its first pass.
    DiscoveryMemory memory;
    const PresetChoice choice = choosePresetFile("", memory);
    std::fputs("{\"path\": ", out);
    writeString(out, choice.path);
    std::fprintf(out, ", \"stamp\": %lld}\n", static_cast<long long>(choice.stamp));
    return 0;
}

}  // namespace fx::inspect
