#pragma once
// A small effect over a parameter table that covers every kind, registered with this test
// process's dispatcher. Its frame is never run: these tests are about parameters only.
#include "plugin/fx_plugin.h"

namespace fx::test {

// Rows and the host indices they get (a colour takes four).
enum TableRow : int32_t {
    kRowLen = 0,      // Float [4, 400], default 4, group "Look"   host 0
    kRowFlat = 1,     // Float [5, 5]                               host 1
    kRowCount = 2,    // Int [1, 64], default 1                     host 2
    kRowOn = 3,       // Bool                                        host 3
    kRowFit = 4,      // Option "Per Side|Whole Loop|Off"            host 4
    kRowReload = 5,   // Event                                       host 5
    kRowLabel = 6,    // Text, default "abc"                         host 6
    kRowTint = 7,     // Colour FF2BD6, group "Look"                 host 7..10
    kRowPreset = 8,   // File "xml"                                  host 11
    kRowBig = 9,      // Float [4, 400], default 30                  host 12
    kRowWhite = 10,   // Colour FFFFFF                               host 13..16
    kRowBlack = 11,   // Colour 000000                               host 17..20
    kRowOdd = 12,     // unknown kind: no host parameter
    kRowLast = 13,    // Float [0, 1]                                host 21
    kTableRows = 14,
};
inline constexpr uint32_t kTableHostParams = 22;

const PluginDesc& tableDesc();

class TablePlugin : public FxPlugin {
public:
    TablePlugin() : FxPlugin(tableDesc()) {}
    bool effectBuild() override { return false; }
    void effectRelease() override {}
    void effectRender(const FxFrame&) override {}
};

}  // namespace fx::test
