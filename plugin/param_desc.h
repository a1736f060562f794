#pragma once
// An effect declares its parameters as one constant table of rows. Each row becomes one host
// parameter (four for a colour: hue, saturation, brightness, alpha) with consecutive host indices
// in row order. The effect addresses rows by row number, the host by host index.
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

enum class ParamKind : int32_t {
    Float = 0,   // slider in declared units, with a range
    Int = 1,     // whole numbers in declared units, with a range
    Bool = 2,    // checkbox
    Option = 3,  // drop-down; the value is the element number
    Event = 4,   // push button, counted as rising edges
    Text = 5,    // free text
    Colour = 6,  // four host parameters: hue, saturation, brightness, alpha
    File = 7,    // a file path with one accepted extension
};

struct ParamDesc {
    const char* name;       // for colour rows, the name of the first of its four host parameters
    ParamKind kind;
    float defaultValue;     // Float, Int, Bool, Option (the element number), in declared units
    float minValue;         // Float and Int
    float maxValue;
    const char* group;      // null or empty: no group
    const char* text;       // Option: names joined by "|"; Text: default text; File: the extension
    uint32_t colour;        // Colour: default 0xRRGGBB
};

struct PluginDesc {
    const ParamDesc* params;
    int32_t paramCount;
};

// Splits option texts at every "|"; empty pieces are kept, nothing is trimmed, and a null or
// empty text gives one empty element.
std::vector<std::string> splitOptions(const char* text);

// Hue, saturation and brightness (each 0..1) of a 0xRRGGBB colour, in single precision.
struct Hsb {
    float hue;
    float saturation;
    float brightness;
};
Hsb rgbToHsb(uint32_t rgb);

// Number of host parameters a row registers: 4 for Colour, 0 for unknown kinds, else 1.
int32_t hostParamCount(ParamKind kind);

}  // namespace fx
