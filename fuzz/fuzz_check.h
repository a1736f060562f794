#pragma once
// A broken invariant in a fuzz target must stop the run with the input saved, whatever the build
// type: abort() is what libFuzzer reports as a crash.
#include <cstdio>
#include <cstdlib>

#define FX_FUZZ_CHECK(cond)                                                                   \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
