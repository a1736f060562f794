/*
 * Picks the file to read and returns it with its stamp. An explicit path ends the search at once;
 * otherwise the first set-up file found under the host folders is examined, or its remembered
 * result reused while path and stamp are unchanged. Only when the choice is still the set-up file
 * itself are the presets compared by stamp.
 */
#include "slices/discovery.h"

#include "slices/advanced_output.h"
#include "slices/file_system.h"

namespace fx {

namespace {

// A preset name from the set-up file that could leave the preset folder is not followed.
bool isPlainPresetName(const std::string& name) { return name.find_first_of("/\\:") == std::string::npos; }

}  // namespace

PresetChoice choosePresetFile(const std::string& explicitPath, DiscoveryMemory& memory) {
    // Returned even when the file does not exist; its stamp is then 0.
    if (!explicitPath.empty()) return {explicitPath, fileStamp(explicitPath)};

    const std::string docs = documentsFolder();
    std::string hostFolder;
    std::string setupPath;
    int64_t setupStamp = 0;
    for (const char* host : kHostFolders) {
        const std::string base = joinPath(docs, host);
        for (const char* prefs : kPreferencesFolders) {
            std::string candidate = joinPath(joinPath(base, prefs), kSetupFileName);
            const int64_t stamp = fileStamp(candidate);
            if (stamp != 0) {
                hostFolder = base;
                setupPath = std::move(candidate);
                setupStamp = stamp;
                break;
            }
        }
        // Search order decides here, not age: a set-up file in a later host folder is not
        // considered.
        if (setupStamp != 0) break;
    }
    if (setupStamp == 0) return {};

    const std::string presetFolder = joinPath(joinPath(hostFolder, kPresetsFolder), kAdvancedOutputFolder);

    std::string choice;
    if (setupPath == memory.setupPath && setupStamp == memory.setupStamp) {
        choice = memory.choice;
    } else {
        choice = setupPath;
        std::string text;
        SliceSet scratch;
        if (readWholeFile(setupPath, text, kMaxPresetFileBytes) && parseAdvancedOutput(text, scratch)) {
            // The named preset is followed only when the set-up file holds no screens of its own.
            if (scratch.screenCount == 0 && !scratch.presetFile.empty() && isPlainPresetName(scratch.presetFile)) {
                std::string named = joinPath(presetFolder, scratch.presetFile + kPresetExtension);
                if (fileStamp(named) != 0) choice = std::move(named);
            }
            // Stored only after a successful read and parse, so a failed one is tried again on the
            // next pass.
            memory.setupPath = setupPath;
            memory.setupStamp = setupStamp;
            memory.choice = choice;
        }
    }

    int64_t stamp = fileStamp(choice);
    if (choice == setupPath) {
        for (const std::string& name : listFiles(presetFolder, kPresetExtension)) {
            std::string preset = joinPath(presetFolder, name);
            const int64_t t = fileStamp(preset);
            // Strictly greater, so on equal stamps the set-up file, or the preset listed first,
            // stays chosen.
            if (t > stamp) {
                choice = std::move(preset);
                stamp = t;
            }
        }
    }
    return {std::move(choice), stamp};
}

}  // namespace fx
