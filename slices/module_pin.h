#pragma once
// Keeps the library that holds this code mapped until the process ends, whatever the host does.
//
// The preset store gives up on a worker thread that does not end in time (a read from a share
// that stopped answering) and lets it finish on its own. If the host then unloaded the library,
// that thread would wake up inside unmapped code and take the host down. So the store pins the
// library the moment it lets a worker go; the host's later unload then only drops its reference.
// Costs nothing otherwise: a library whose workers all ended is unloaded as usual.
namespace fx {

void pinThisModule();

}  // namespace fx
