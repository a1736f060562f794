// Entity decoding of one attribute value on arbitrary bytes: never reads outside the value, never
// grows it (every reference is at least as long as the UTF-8 it writes), and the buffer-reusing
// form agrees with the plain one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "slices/advanced_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read one byte past the value is an ASan report.
    std::vector<char> value(data, data + size);
    const char* first = value.data();
    const char* last = first + value.size();
    const std::string plain = fx::decodeEntities(first, last);
    FX_FUZZ_CHECK(plain.size() <= size);
    if (value.end() == std::find(value.begin(), value.end(), '&')) FX_FUZZ_CHECK(plain == std::string(first, last));

    static std::string reused = "left over from an earlier, longer value &amp; more";
    fx::decodeEntitiesInto(first, last, reused);
    FX_FUZZ_CHECK(reused == plain);
    return 0;
}
