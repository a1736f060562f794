// Module pinning on POSIX systems: a reference to the loaded library itself that is never
// released, with RTLD_NODELETE so that not even a later dlclose by anyone unmaps it.
#include <dlfcn.h>

#include "slices/module_pin.h"

namespace fx {

void pinThisModule() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&pinThisModule), &info) == 0 || !info.dli_fname) return;
    // RTLD_NOLOAD: only the copy already loaded, never a second one. In a program (rather than a
    // library) nothing is found and nothing needs pinning.
    ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace fx
