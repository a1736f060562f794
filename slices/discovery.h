#pragma once
// Which file holds the slices to border: the file the effect names, or the host's Advanced Output
// set-up file in the user's Documents folder, followed to the preset it names, unless a newer
// preset in the host's preset folder takes precedence.
#include <cstdint>
#include <string>

namespace fx {

// Host folders under Documents, in the order searched.
inline constexpr const char* kHostFolders[] = {"Resolume Arena", "Resolume Arena 7", "Resolume Avenue"};
// Preferences folder names, in the order tried (a case-sensitive file system may hold either).
inline constexpr const char* kPreferencesFolders[] = {"Preferences", "preferences"};
inline constexpr const char* kSetupFileName = "AdvancedOutput.xml";
inline constexpr const char* kPresetsFolder = "Presets";
inline constexpr const char* kAdvancedOutputFolder = "Advanced Output";
inline constexpr const char* kPresetExtension = ".xml";

// What discovery remembers between passes so that an unchanged set-up file is not read again.
// Touched only by the preset store's worker thread.
struct DiscoveryMemory {
    std::string setupPath;   // the set-up file whose content was last examined successfully
    int64_t setupStamp = -1; // its stamp then
    std::string choice;      // the path chosen for it: the set-up file itself or the named preset
};

struct PresetChoice {
    std::string path;   // empty when no file was found
    int64_t stamp = 0;  // fileStamp(path); 0 when the file does not exist
};

// The decision of one refresh pass. `explicitPath` is the effect's "Preset File" text, already
// trimmed; when it is not empty it is used unchanged.
PresetChoice choosePresetFile(const std::string& explicitPath, DiscoveryMemory& memory);

}  // namespace fx
