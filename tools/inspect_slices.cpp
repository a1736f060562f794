/*
 * Reads one slice file and prints the parsed set as a single JSON object on one line. A failed
 * read or parse still prints a complete object, with "ok" false and a default set, so a consumer
 * can parse the output either way.
 */
#include <string>

#include "slices/advanced_output.h"
#include "slices/file_system.h"
#include "tools/inspect_views.h"
#include "tools/json_out.h"

namespace fx::inspect {

int showSlices(const std::string& file, std::FILE* out) {
    std::string text;
    SliceSet set;
    // The parser runs only on text that was read in full, and this one result feeds both the "ok"
    // field and the exit code.
    const bool ok = readWholeFile(file, text, kMaxPresetFileBytes) && parseAdvancedOutput(text, set);
    // A failed read shows the empty set the plugin would hold instead.
    if (!ok) set = SliceSet{};

    std::fputs("{\"ok\": ", out);
    writeBool(out, ok);
    std::fputs(", \"compWidth\": ", out);
    writeFloat(out, set.compWidth);
    std::fputs(", \"compHeight\": ", out);
    writeFloat(out, set.compHeight);
    std::fprintf(out, ", \"screenCount\": %d, \"presetFile\": ", static_cast<int>(set.screenCount));
    writeString(out, set.presetFile);
    std::fputs(", \"slices\": [", out);
    for (size_t i = 0; i < set.slices.size(); ++i) {
        const Slice& s = set.slices[i];
        // The comma goes before each element but the first, so an empty set prints [].
        std::fputs(i ? ", {\"name\": " : "{\"name\": ", out);
        writeString(out, s.name);
        std::fprintf(out, ", \"screen\": %d, \"enabled\": ", static_cast<int>(s.screen));
        writeBool(out, s.enabled);
        std::fputs(", \"points\": [", out);
        for (size_t k = 0; k < s.points.size(); ++k) {
            if (k) std::fputs(", ", out);
            writeFloat(out, s.points[k]);
        }
        std::fputs("]}", out);
    }
    std::fputs("]}\n", out);
    return ok ? 0 : 1;
}

}  // namespace fx::inspect
