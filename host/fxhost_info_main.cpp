// fxhost-info PLUGIN: loads a plugin file as a host does and prints what the host sees of it.
#include <cstdio>
#include <string>

#include "beadrun_version.h"
#include "host/global_query.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("fxhost-info %s\n", BEADRUN_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: fxhost-info PLUGIN | --version\n");
        return 2;
    }
    fx::host::PluginLibrary plugin;
    std::string error;
    if (!plugin.open(argv[1], &error)) {
        std::fprintf(stderr, "fxhost-info: %s\n", error.c_str());
        return 1;
    }
    const fx::host::GlobalReport report = fx::host::queryGlobal(plugin);
    std::fputs(fx::host::formatReport(report).c_str(), stdout);
    plugin.callNumber(fx::FF_DEINITIALISE, 0);
    return report.ok ? 0 : 1;
}
