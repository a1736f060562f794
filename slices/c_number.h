#pragma once
// Decimal numbers from host files, read the way the C library reads them under the "C" locale,
// whatever locale the host process runs with (a host may use a comma as its decimal separator).
namespace fx {

// The longest prefix of `text` that the C conversion accepts (leading blanks, sign, exponent,
// "inf", "nan", hexadecimal forms), with "." as the decimal point; 0 when there is none.
// `text` must be terminated by a zero byte.
double parseCDouble(const char* text);

}  // namespace fx
