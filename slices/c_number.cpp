#include "slices/c_number.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace fx {

#if defined(_WIN32)

double parseCDouble(const char* text) {
    // Made once and kept for the life of the process: the reader runs once a second.
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    if (!cLocale) return std::strtod(text, nullptr);
    return _strtod_l(text, nullptr, cLocale);
}

#else

double parseCDouble(const char* text) {
    // Made once and kept for the life of the process: the reader runs once a second.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Only when the C library could not even make its "C" locale: the process locale is the
    // closest thing left.
    if (!cLocale) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, cLocale);
}

#endif

}  // namespace fx
