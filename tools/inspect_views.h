#pragma once
// The views of beadrun-inspect, one source file each. Every view prints one JSON object to `out`
// and returns the process exit code: 0 when it could show what was asked, 1 when not.
#include <cstdio>
#include <string>

namespace fx::inspect {

// --slices FILE: what the reader takes from an Advanced Output file (inspect_slices.cpp).
int showSlices(const std::string& file, std::FILE* out);

// --discover: the file discovery chooses right now and its stamp, (empty, 0) when there is none
// (inspect_discover.cpp).
int showDiscovery(std::FILE* out);

}  // namespace fx::inspect
