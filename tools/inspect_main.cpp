// beadrun-inspect: shows what the plugin reads from the host's files, as JSON on standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/inspect_views.h"

namespace {

constexpr int kUsageError = 2;

int usage() {
    std::fputs("usage: beadrun-inspect --slices FILE\n"
               "       beadrun-inspect --discover\n"
               "       beadrun-inspect --geometry [FILE] --size WxH [--set \"Name=value\"]... [--svg FILE]\n",
               stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--slices") == 0) return fx::inspect::showSlices(argv[2], stdout);
    if (argc == 2 && std::strcmp(argv[1], "--discover") == 0) return fx::inspect::showDiscovery(stdout);
    if (argc >= 2 && std::strcmp(argv[1], "--geometry") == 0) {
        const int status = fx::inspect::showGeometry({argv + 2, argv + argc}, stdout);
        return status == kUsageError ? usage() : status;
    }
    return usage();
}
