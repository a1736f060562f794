// beadrun-inspect --geometry [FILE] --size WxH [--set "Name=value"]... [--svg FILE]
//
// The geometry the plugin builds for a set-up: units, rings and edge primitives in render px
// (origin bottom-left, y up). Parameters are given by the effect's names and set the way a host
// sets them in declared units; option parameters also take their option texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/geometry_svg.h"
#include "geometry/outline_join.h"
#include "geometry/geom_pipeline.h"
#include "geometry/unit_source.h"
#include "slices/advanced_output.h"
#include "slices/discovery.h"
#include "slices/file_system.h"
#include "tools/inspect_views.h"
#include "tools/json_out.h"

namespace fx::inspect {
namespace {

constexpr int kUsageError = 2;
// Render sizes beyond this are typing mistakes, not render targets, px.
constexpr int kMaxRenderSide = 65536;

// The kind picks the conversion of a --set value; Text and File values are kept as strings, the
// others as a float.
enum class Kind { Option, Int, Float, Bool, Text, File };

// The effect's parameters that reach the geometry build, with their defaults, declared ranges and
// option texts as the effect declares them.
struct GeomParam {
    // The key for --set and for the lookups by name in requestFrom, so a name changed here must be
    // changed there too.
    const char* name;
    Kind kind;
    float def;
    float lo;
    float hi;
    // Null for kinds other than Option, which do not look at it.
    const char* options;  // "|"-separated option texts
};

constexpr GeomParam kParams[] = {
    {"Slices", Kind::Option, 0, 0, 0, "Advanced Output|Grid|Full Frame"},
    {"Screen", Kind::Option, 0, 0, 0, "All|1|2|3|4|5|6|7|8|9|10|11|12"},
    {"Slice From", Kind::Int, 0, 0, 512, nullptr},
    {"Slice To", Kind::Int, 0, 0, 512, nullptr},
    {"Name Filter", Kind::Text, 0, 0, 0, nullptr},
    {"Grid Columns", Kind::Int, 4, 1, 64, nullptr},
    {"Grid Rows", Kind::Int, 2, 1, 64, nullptr},
    {"Grid Gap", Kind::Float, 0, 0, 200, nullptr},
    {"Preset File", Kind::File, 0, 0, 0, nullptr},
    {"Join Borders", Kind::Bool, 0, 0, 1, nullptr},
    {"Corner Radius", Kind::Float, 0, 0, 300, nullptr},
};
constexpr size_t kParamCount = sizeof kParams / sizeof kParams[0];

// Cuts spaces and control characters (bytes up to 32). The cast to unsigned keeps UTF-8 bytes
// above 127 from comparing as negative and being cut.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

// std::from_chars takes no leading plus sign, so one is removed first. It ignores the locale and
// must consume the whole text, so "2,5" is refused; "inf" and "nan" parse but fail the finite
// test.
bool parseNumber(std::string_view text, double& v) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v);
}

// Exact, case-sensitive match against whole items: "Grid" in "Advanced Output|Grid|Full Frame"
// gives 1, while "grid" gives -1.
int optionIndex(const char* options, std::string_view text) {
    int index = 0;
    for (const char* p = options;; ++index) {
        const char* bar = std::strchr(p, '|');
        const std::string_view item(p, bar ? size_t(bar - p) : std::strlen(p));
        if (item == text) return index;
        if (!bar) return -1;
        p = bar + 1;
    }
}

// The stored value of a row after a host sets `text`, following the value store's rules in declared
// units: clamped to the range, whole numbers for Int, 0 or 1 for Bool, option indices from 0.
bool storeValue(const GeomParam& p, std::string_view text, float& value) {
    double v = 0;
    if (p.kind == Kind::Option) {
        // Texts are tried before numbers. For "Screen", "3" is the item at index 3, because "All"
        // takes index 0; for "Slices", "1" matches no text and is read as index 1.
        const int index = optionIndex(p.options, trim(text));
        if (index >= 0) {
            value = float(index);
            return true;
        }
        if (!parseNumber(text, v)) return false;
        // Rounded to the nearest index, with negative numbers becoming 0. There is no upper limit
        // here, so 20 stays 20 even for a shorter list.
        value = v > 0 ? float(std::floor(v + 0.5)) : 0.0f;
        return true;
    }
    if (p.kind == Kind::Bool) {
        const std::string_view t = trim(text);
        if (t == "true" || t == "on" || t == "yes") v = 1;
        else if (t == "false" || t == "off" || t == "no") v = 0;
        else if (!parseNumber(t, v)) return false;
        // Exactly 0.5 counts as off, the same threshold as requestFrom uses for "Join Borders".
        value = v > 0.5 ? 1.0f : 0.0f;
        return true;
    }
    if (!parseNumber(text, v)) return false;
    // Clamping before rounding is enough, because the Int rows have whole-number bounds. "Grid
    // Columns" set to 70 becomes 64, and 2.5 becomes 3.
    v = std::min(std::max(v, double(p.lo)), double(p.hi));
    if (p.kind == Kind::Int) v = std::floor(v + 0.5);
    value = float(v);
    return true;
}

struct Options {
    std::string file;
    std::string svg;
    int viewW = 0;
    int viewH = 0;
    // Both arrays are indexed by the row in kParams. Text and File rows use texts, the rest use
    // values.
    float values[kParamCount] = {};
    std::string texts[kParamCount];
};

// Returns the usage exit code, so that a caller can report and leave in one statement.
int fail(const char* message, std::string_view detail = {}) {
    const std::string line = std::string("beadrun-inspect --geometry: ") + message + std::string(detail) + "\n";
    std::fputs(line.c_str(), stderr);
    return kUsageError;
}

// Returns 0 or the exit code to pass on. Arguments are handled from left to right, so a repeated
// option overrides the earlier one.
int parseArgs(const std::vector<std::string>& args, Options& o) {
    // Defaults go in first, so that rows without a --set still carry the declared value.
    for (size_t i = 0; i < kParamCount; ++i) o.values[i] = kParams[i].def;
    bool haveSize = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue) {
            const std::string& s = args[++i];
            int w = 0, h = 0;
            char x = 0, extra = 0;
            // Exactly three conversions must succeed: "1920x1080" gives 3, "1920" gives 1, and
            // "1920x1080p" gives 4 because extra catches the trailing character.
            if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w <= 0 || h <= 0 ||
                w > kMaxRenderSide || h > kMaxRenderSide) {
                return fail("bad --size, expected WxH in px: ", s);
            }
            o.viewW = w;
            o.viewH = h;
            haveSize = true;
        } else if (a == "--set" && hasValue) {
            const std::string& s = args[++i];
            // Split at the first equals sign, so the value may contain more of them: "Name
            // Filter=a=b" sets the filter to "a=b". The name is not trimmed and must match
            // exactly.
            const size_t eq = s.find('=');
            if (eq == std::string::npos) return fail("bad --set, expected \"Name=value\": ", s);
            const std::string_view name(s.data(), eq), value(s.data() + eq + 1, s.size() - eq - 1);
            size_t row = 0;
            while (row < kParamCount && name != kParams[row].name) ++row;
            if (row == kParamCount) return fail("not a parameter of the geometry: ", name);
            const GeomParam& p = kParams[row];
            if (p.kind == Kind::Text || p.kind == Kind::File) {
                o.texts[row] = std::string(value);
            } else if (!storeValue(p, value, o.values[row])) {
                return fail("bad value for ", s);
            }
        } else if (a == "--svg" && hasValue) {
            o.svg = args[++i];
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            // Also reached by a second file name, and by an option that lacks its value because it
            // is the last argument.
            return fail("unexpected argument: ", a);
        }
    }
    if (!haveSize) return fail("--size WxH is required");
    return 0;
}

// An unknown name quietly gives 0, so a misspelt lookup shows up only as a wrong request.
float value(const Options& o, const char* name) {
    for (size_t i = 0; i < kParamCount; ++i) if (std::strcmp(kParams[i].name, name) == 0) return o.values[i];
    return 0.0f;
}

// The static empty string gives the fallback a lifetime beyond the call. Otherwise the reference
// points into o and is valid only as long as o is.
const std::string& text(const Options& o, const char* name) {
    static const std::string none;
    for (size_t i = 0; i < kParamCount; ++i) if (std::strcmp(kParams[i].name, name) == 0) return o.texts[i];
    return none;
}

// Floats hold the option indices and whole numbers, so they are rounded rather than cut on the way
// back to integers.
int32_t roundSelect(float v) { return int32_t(std::lround(v)); }

// The request as the effect fills it from its parameter values.
GeomRequest requestFrom(const Options& o) {
    GeomRequest r;
    r.mode = roundSelect(value(o, "Slices"));
    r.screen = roundSelect(value(o, "Screen"));
    r.sliceFrom = roundSelect(value(o, "Slice From"));
    r.sliceTo = roundSelect(value(o, "Slice To"));
    r.nameFilter = text(o, "Name Filter");
    r.gridCols = roundSelect(value(o, "Grid Columns"));
    r.gridRows = roundSelect(value(o, "Grid Rows"));
    r.gridGap = value(o, "Grid Gap");
    r.merge = value(o, "Join Borders") > 0.5f ? kMergeJoin : kMergeOff;
    r.cornerRadius = value(o, "Corner Radius");
    r.viewW = o.viewW;
    r.viewH = o.viewH;
    return r;
}

void writePoint(std::FILE* out, Vec2 p) {
    std::fputc('[', out);
    writeFloat(out, p.x);
    std::fputs(", ", out);
    writeFloat(out, p.y);
    std::fputc(']', out);
}

// Starts with a comma, so it can only follow another member of the same object.
void writeKeyFloat(std::FILE* out, const char* key, float v) {
    std::fprintf(out, ", \"%s\": ", key);
    writeFloat(out, v);
}

// Rings are located first, because the units, written before the rings, need their contour counts.
// Units, rings and primitives refer to each other by index, so they are written in their stored
// order.
void writeJson(const GeomBuild& g, std::FILE* out) {
    // Rings are consecutive runs of primitives: each ring's first primitive carries its count.
    std::vector<size_t> ringFirst;
    const std::vector<EdgePrim>& prims = g.primitives();
    // Steps from ring to ring: counts of 4, 4 and 8 give first indices 0, 4 and 8. The minimum
    // step of 1 keeps a count of zero or less from stalling the loop.
    for (size_t first = 0; first < prims.size(); first += size_t(std::max(prims[first].ringCount, 1))) {
        ringFirst.push_back(first);
    }
    std::vector<int> ringsOfUnit(g.units().size(), 0);
    for (size_t first : ringFirst) {
        const int32_t u = g.primitives()[first].unit;
        // A ring whose unit index is out of range is left out of the contour counts but is still
        // listed among the rings.
        if (u >= 0 && size_t(u) < ringsOfUnit.size()) ++ringsOfUnit[size_t(u)];
    }

    std::fputs("{\"units\": [", out);
    for (size_t u = 0; u < g.units().size(); ++u) {
        std::fputs(u ? ", {\"min\": " : "{\"min\": ", out);
        writePoint(out, g.units()[u].min);
        std::fputs(", \"max\": ", out);
        writePoint(out, g.units()[u].max);
        std::fprintf(out, ", \"contours\": %d}", ringsOfUnit[u]);
    }
    std::fputs("], \"rings\": [", out);
    for (size_t ring = 0; ring < ringFirst.size(); ++ring) {
        const EdgePrim& p = g.primitives()[ringFirst[ring]];
        static const std::vector<float> kNoSides;
        // Side lengths are matched to rings by position; a ring beyond the end of that list is
        // written with no sides.
        const std::vector<float>& sides = ring < g.ringSideLengths().size() ? g.ringSideLengths()[ring] : kNoSides;
        std::fprintf(out, "%s{\"unit\": %d, \"sides\": %d, \"sideLengths\": [", ring ? ", " : "", int(p.unit),
                     int(sides.size()));
        for (size_t s = 0; s < sides.size(); ++s) {
            if (s) std::fputs(", ", out);
            writeFloat(out, sides[s]);
        }
        std::fprintf(out, "], \"first\": %d, \"count\": %d}", int(ringFirst[ring]), int(p.ringCount));
    }
    std::fputs("], \"primitives\": [", out);
    for (size_t i = 0; i < g.primitives().size(); ++i) {
        const EdgePrim& p = g.primitives()[i];
        std::fputs(i ? ", {\"a\": " : "{\"a\": ", out);
        writePoint(out, p.a);
        std::fputs(", \"b\": ", out);
        writePoint(out, p.b);
        writeKeyFloat(out, "len", p.len);
        writeKeyFloat(out, "s0", p.s0);
        std::fprintf(out, ", \"side\": %d, \"prev\": %d, \"next\": %d, \"flags\": %d, \"unit\": %d", int(p.side),
                     int(p.prev), int(p.next), int(p.flags), int(p.unit));
        writeKeyFloat(out, "ringLen", p.ringLen);
        std::fprintf(out, ", \"ringFirst\": %d, \"ringCount\": %d, \"isArc\": ", int(p.ringFirst), int(p.ringCount));
        writeBool(out, p.isArc);
        std::fputs(", \"centre\": ", out);
        writePoint(out, p.centre);
        writeKeyFloat(out, "radius", p.radius);
        writeKeyFloat(out, "turn", p.turn);
        writeKeyFloat(out, "bulge", p.bulge);
        writeKeyFloat(out, "mitreStart", p.mitreStart);
        writeKeyFloat(out, "mitreEnd", p.mitreEnd);
        writeKeyFloat(out, "reachInside", p.reachInside);
        std::fputc('}', out);
    }
    std::fputs("]}\n", out);
}

}  // namespace

int showGeometry(const std::vector<std::string>& args, std::FILE* out) {
    Options o;
    if (const int bad = parseArgs(args, o)) return bad;

    // The file named on the command line, else "Preset File", else what discovery picks, as the
    // plugin would; a file that cannot be read leaves no slices, so the full frame is bordered.
    std::string path = o.file;
    if (path.empty()) path = std::string(trim(text(o, "Preset File")));
    // Remembered before discovery fills in path, because only a file the user named makes an
    // unreadable preset an error.
    const bool named = !path.empty();
    if (!named) {
        DiscoveryMemory memory;
        path = choosePresetFile("", memory).path;
    }
    SliceSet set;
    std::string bytes;
    // Evaluated left to right, so an empty path is not opened and bytes are parsed only after a
    // successful read.
    const bool read = !path.empty() && readWholeFile(path, bytes, kMaxPresetFileBytes) && parseAdvancedOutput(bytes, set);
    // Drops whatever a failed parse may have put into set, so that the build starts from an empty
    // one.
    if (!read) set = SliceSet{};

    const GeomRequest request = requestFrom(o);
    GeomPipeline geom;
    geom.build(request, &set);
    writeJson(geom.built(), out);

    bool svgWritten = true;
    if (!o.svg.empty()) {
        // The outlines are formed again from the same request and slices as the build, so the
        // picture and the JSON describe the same set-up.
        const std::string picture =
            geometrySvg(geom, formUnits(request, makeOutlines(request, &set)), request.viewW, request.viewH);
        std::FILE* f = std::fopen(o.svg.c_str(), "wb");
        // A failed open leaves f null and makes this false; a short write does too.
        svgWritten = f && std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
        // Buffered data may reach the disk only at fclose, so a full disk can first show here.
        if (f && std::fclose(f) != 0) svgWritten = false;
    }
    // The JSON has been written by now even when the result is 1. A named preset that cannot be
    // read gives 1, while discovery that finds nothing usable still gives 0.
    return (named && !read) || !svgWritten ? 1 : 0;
}

}  // namespace fx::inspect
