// Inputs that the fuzz targets (fuzz/, scripts/fuzz.sh) found to break something, replayed as
// plain tests so that the fault cannot come back unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "slices/advanced_output.h"

namespace {

// fuzz_entities: an empty value handed over as two null pointers reached memchr (undefined even
// for a length of 0). It decodes to nothing, and a buffer that held a longer value is emptied.
TEST(FaultRegression, EmptyEntityValueAsNullPointers) {
    std::string out = "left over";
    fx::decodeEntitiesInto(nullptr, nullptr, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fx::decodeEntities(nullptr, nullptr), "");
    const char text[] = "x";
    fx::decodeEntitiesInto(text, text, out);
    EXPECT_EQ(out, "");
}

}  // namespace
