/*
 * Asks a loaded plugin what a host wants to know before it makes an instance, and prints the
 * answers as a table. queryGlobal fills a GlobalReport step by step and returns early, with a
 * message in error, when a step fails that the later ones depend on. Whatever was read by then
 * stays in the report, so formatReport can print a partial one. The plugin is initialised here but
 * not de-initialised; that call is left to the caller.
 */
#include "host/global_query.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace fx::host {

namespace {

// The plugin writes no log lines; the host still installs a function, as a real host does.
void hostLog(const char* /*message*/) {}

// The record's text fields have a fixed size and may fill it without a terminator, so the scan
// stops at the first zero or at the field's end. A 4-byte id "AB12" has no zero and gives all 4
// characters.
std::string fixedText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

// Copies the plugin's text, so the report does not depend on the plugin's memory later. A pointer
// that isNoValue recognises becomes an empty text.
std::string pointerText(FFMixed m) {
    const char* s = static_cast<const char*>(m.PointerValue);
    return isNoValue(s) ? std::string() : std::string(s);
}

// Four significant digits keep the table columns narrow: 0.333333 prints as 0.3333, and 12346 as
// 1.235e+04.
std::string numberText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
    return buf;
}

}  // namespace

// A linear search; when two parameters share a name, the one with the lower index is found.
int GlobalReport::indexOf(const std::string& name) const {
    for (const HostParamReport& p : params)
        if (p.name == name) return static_cast<int>(p.index);
    return -1;
}

const char* paramTypeName(uint32_t type) {
    switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_XPOS: return "xpos";
    case FF_TYPE_YPOS: return "ypos";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return "unknown";
    }
}

// The order matters: identity first, then initialise, and only after its success the capabilities
// and parameters. ok is set on the last step, so a failed parameter count leaves it false even
// though initialise succeeded.
GlobalReport queryGlobal(const PluginLibrary& plugin, bool askRanges) {
    GlobalReport report;
    if (!plugin.isOpen()) {
        report.error = "no plugin loaded";
        return report;
    }
    // Installed before the first call, so the function is in place whatever call wants to log.
    plugin.setLogCallback(&hostLog);

    auto* info = static_cast<const PluginInfoStruct*>(plugin.callNumber(FF_GET_INFO, 0).PointerValue);
    if (isNoValue(info)) {
        report.error = "FF_GET_INFO gave no record";
        return report;
    }
    PluginIdentity& id = report.identity;
    id.apiMajor = info->APIMajorVersion;
    id.apiMinor = info->APIMinorVersion;
    id.uniqueId = fixedText(info->PluginUniqueID, sizeof info->PluginUniqueID);
    id.name = fixedText(info->PluginName, sizeof info->PluginName);
    id.type = info->PluginType;
    auto* ext = static_cast<const PluginExtendedInfoStruct*>(plugin.callNumber(FF_GET_EXTENDED_INFO, 0).PointerValue);
    // The extended record is optional: without it the version stays 0.0, the texts stay empty and
    // the query goes on.
    if (!isNoValue(ext)) {
        id.versionMajor = ext->PluginMajorVersion;
        id.versionMinor = ext->PluginMinorVersion;
        id.description = isNoValue(ext->Description) ? "" : ext->Description;
        id.about = isNoValue(ext->About) ? "" : ext->About;
    }

    report.initialiseResult = plugin.callNumber(FF_INITIALISE_V2, 0).UIntValue;
    if (report.initialiseResult != FF_SUCCESS) {
        report.error = "FF_INITIALISE_V2 failed";
        return report;
    }
    report.capSetTime = plugin.callNumber(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME).UIntValue;
    report.minInputs = plugin.callNumber(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
    report.maxInputs = plugin.callNumber(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES).UIntValue;
    report.capTopLeft = plugin.callNumber(FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION).UIntValue;

    const uint32_t count = plugin.callNumber(FF_GET_NUM_PARAMETERS, 0).UIntValue;
    // A plugin answering FF_FAIL (or garbage) here must not make the host loop for ever.
    constexpr uint32_t kMaxParams = 4096;
    // A count of 4096 is still accepted; 4097 ends the query.
    if (count == FF_FAIL || count > kMaxParams) {
        report.error = "FF_GET_NUM_PARAMETERS failed";
        return report;
    }
    for (uint32_t i = 0; i < count; ++i) {
        HostParamReport p;
        p.index = i;
        p.name = pointerText(plugin.callNumber(FF_GET_PARAMETER_NAME, i));
        p.type = plugin.callNumber(FF_GET_PARAMETER_TYPE, i).UIntValue;
        // The answer is a union, and the type just read decides which member counts: a pointer for
        // text and file, otherwise a float carried in the bits of the integer member.
        FFMixed def = plugin.callNumber(FF_GET_PARAMETER_DEFAULT, i);
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) p.defaultText = pointerText(def);
        else p.defaultValue = bitsFloat(def.UIntValue);
        if (askRanges) {
            // The plugin writes its answer into this struct. It starts as 0..1, so a plugin that
            // leaves it untouched is reported with the same limits as when ranges are not asked.
            GetRangeStruct range{i, {0.0f, 1.0f}};
            p.rangeAnswered = plugin.callPointer(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS;
            p.minValue = range.range.min;
            p.maxValue = range.range.max;
        }
        p.usage = plugin.callNumber(FF_GET_PARAMETER_USAGE, i).UIntValue;
        // Only the exact answer 1 counts as visible; a failure code therefore reads as hidden.
        p.visible = plugin.callNumber(FF_GET_PARAMETER_VISIBILITY, i).UIntValue == 1;
        p.elementCount = plugin.callNumber(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
        // The raw count stays in the report even when it is a failure code or too large; then no
        // element is asked for and the list stays empty.
        if (p.type == FF_TYPE_OPTION && p.elementCount != FF_FAIL && p.elementCount <= kMaxParams) {
            for (uint32_t e = 0; e < p.elementCount; ++e) {
                // Element queries need two indices, the parameter's and the element's, so they
                // pass a struct by pointer instead of a number.
                GetParameterElementNameStruct qn{i, e};
                GetParameterElementValueStruct qv{i, e};
                HostParamReport::Element el;
                el.name = pointerText(plugin.callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &qn));
                el.value = bitsFloat(plugin.callPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &qv).UIntValue);
                p.elements.push_back(el);
            }
        }
        const uint32_t extCount = plugin.callNumber(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, i).UIntValue;
        for (uint32_t e = 0; e < extCount && e < kMaxParams; ++e) {
            GetFileParameterExtensionStruct q{i, e};
            p.fileExtensions.push_back(pointerText(plugin.callPointer(FF_GET_FILE_PARAMETER_EXTENSION, &q)));
        }
        // Group texts come without a terminator: the buffer is pre-zeroed and one byte longer.
        char group[257] = {};
        // The plugin is told 256 bytes, so a text that fills them all still ends at the zero in
        // group[256].
        GetStringStruct q{i, {group, sizeof group - 1}};
        if (plugin.callPointer(FF_GET_PARAM_GROUP, &q).UIntValue == FF_SUCCESS) p.group = group;
        report.params.push_back(std::move(p));
    }
    report.ok = true;
    return report;
}

// Needs no plugin: it works from the report alone, also after a failed query, when the table may
// have no rows.
std::string formatReport(const GlobalReport& r) {
    std::ostringstream o;
    const PluginIdentity& id = r.identity;
    o << "name        " << id.name << "\n"
      << "id          " << id.uniqueId << "\n"
      << "api         " << id.apiMajor << "." << id.apiMinor << "\n"
      << "type        " << (id.type == FF_EFFECT ? "effect" : id.type == FF_SOURCE ? "source" : id.type == FF_MIXER ? "mixer" : "unknown")
      << "\n"
      << "version     " << id.versionMajor << "." << id.versionMinor << "\n"
      << "description " << id.description << "\n"
      << "about       " << id.about << "\n"
      << "inputs      " << r.minInputs << ".." << r.maxInputs << "\n";
    if (!r.error.empty()) o << "error       " << r.error << "\n";
    o << "parameters  " << r.params.size() << "\n\n";
    o << "  # | name                 | group    | type       | default   | range         | options / extensions\n";
    for (const HostParamReport& p : r.params) {
        // The fixed columns take 81 characters at their minimum widths. Longer texts push the
        // later columns to the right, and snprintf cuts the row at 159 characters.
        char line[160];
        std::string def = (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) ? "\"" + p.defaultText + "\""
                                                                             : numberText(p.defaultValue);
        // Only standard and integer parameters show their limits; the other types print "-" even
        // when the plugin answered the range query.
        const bool ranged = p.type == FF_TYPE_STANDARD || p.type == FF_TYPE_INTEGER;
        std::string range = (p.rangeAnswered && ranged) ? numberText(p.minValue) + ".." + numberText(p.maxValue) : "-";
        std::snprintf(line, sizeof line, "%3u | %-20s | %-8s | %-10s | %-9s | %-13s | ", p.index, p.name.c_str(),
                      p.group.c_str(), paramTypeName(p.type), def.c_str(), range.c_str());
        o << line;
        // Options and extensions go straight to the stream, past the row buffer, so their length
        // is not limited. Three elements print as "3: A|B|C", the extensions png and jpg as ".png,
        // .jpg".
        if (p.type == FF_TYPE_OPTION) {
            o << p.elements.size() << ":";
            for (size_t e = 0; e < p.elements.size(); ++e) o << (e ? "|" : " ") << p.elements[e].name;
        } else if (!p.fileExtensions.empty()) {
            for (size_t e = 0; e < p.fileExtensions.size(); ++e) o << (e ? ", " : "") << "." << p.fileExtensions[e];
        }
        o << "\n";
    }
    return o.str();
}

}  // namespace fx::host
