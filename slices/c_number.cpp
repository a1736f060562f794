#include "slices/c_number.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace fx {

#if defined(_WIN32)

namespace {

// A MinGW build links the old msvcrt.dll, whose _strtod_l reads neither hexadecimal forms nor
// "inf" and "nan" (it stops after the "0" of "0x10" and reads "inf" as 0). The C99 conversion of
// the Universal C run time (ucrtbase.dll, part of Windows 10 and later) is used where present, so
// a file reads the same as with a Visual C++ build; msvcrt's conversion is the fall-back. Locale
// objects belong to the run time that made them, so both functions come from the same one.
using CreateLocaleFn = _locale_t(__cdecl*)(int, const char*);
using StrtodLocaleFn = double(__cdecl*)(const char*, char**, _locale_t);

struct CConversion {
    StrtodLocaleFn strtodL = nullptr;
    _locale_t locale = nullptr;
};

CConversion makeCConversion() {
    if (HMODULE ucrt = LoadLibraryA("ucrtbase.dll")) {
        auto create = reinterpret_cast<CreateLocaleFn>(reinterpret_cast<void*>(GetProcAddress(ucrt, "_create_locale")));
        auto convert = reinterpret_cast<StrtodLocaleFn>(reinterpret_cast<void*>(GetProcAddress(ucrt, "_strtod_l")));
        if (create && convert)
            if (_locale_t c = create(LC_ALL, "C")) return {convert, c};
    }
    return {&_strtod_l, _create_locale(LC_ALL, "C")};
}

}  // namespace

double parseCDouble(const char* text) {
    // Made once and kept for the life of the process: the reader runs once a second.
    static const CConversion conversion = makeCConversion();
    if (!conversion.locale) return std::strtod(text, nullptr);
    return conversion.strtodL(text, nullptr, conversion.locale);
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
