#pragma once
// The views of beadrun-inspect, one source file each. Every view prints one JSON object to `out`
// and returns the process exit code: 0 when it could show what was asked, 1 when not.
#include <cstdio>
#include <string>
#include <vector>

namespace fx::inspect {

// --slices FILE: what the reader takes from an Advanced Output file (inspect_slices.cpp).
int showSlices(const std::string& file, std::FILE* out);

// --discover: the file discovery chooses right now and its stamp, (empty, 0) when there is none
// (inspect_discover.cpp).
int showDiscovery(std::FILE* out);

// --geometry [FILE] --size WxH [--set "Name=value"]... [--svg FILE]: the units, rings and edge
// primitives the plugin builds (inspect_geometry.cpp). `args` are the arguments after --geometry.
// Exit code 2 for bad arguments; 1 when a named file cannot be read (the full frame is shown, as
// the plugin would border it) or the picture cannot be written.
int showGeometry(const std::vector<std::string>& args, std::FILE* out);

}  // namespace fx::inspect
