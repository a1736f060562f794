// beadrun-inspect: shows what the plugin reads from the host's files, as JSON on standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/inspect_views.h"

namespace {

constexpr int kUsageError = 2;

int usage() {
    std::fputs("usage: beadrun-inspect --slices FILE\n"
               "       beadrun-inspect --discover\n",
               stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--slices") == 0) return fx::inspect::showSlices(argv[2], stdout);
    if (argc == 2 && std::strcmp(argv[1], "--discover") == 0) return fx::inspect::showDiscovery(stdout);
    return usage();
}
