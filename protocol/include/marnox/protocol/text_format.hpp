#pragma once
// Text forms shared by the writers, the error texts and the diagnostic text.
#include <string>
#include <string_view>

namespace marnox::protocol {

// A JSON string with quotes: \" \\ \b \t \n \f \r, other C0 as \u00xx (lower-case hex),
// everything else raw.
void append_json_string(std::string& out, std::string_view s);

// A quoted text in diagnostic form: \" \\ \t \r \n \0; other control characters, other
// non-printable characters and combining marks as \u{hex}; the rest, ' included, raw.
void append_debug_string(std::string& out, std::string_view s);

// Shortest round-trip text, always with a fraction or exponent: 1.0, 0.5, 1e-7, 1.5e16.
// Exponent form when |x| < 1e-4 or |x| >= 1e16. Non-finite: NaN, inf, -inf.
void append_float_debug(std::string& out, double x);

// JSON number text of a float: as append_float_debug; non-finite values give null.
void append_float_json(std::string& out, double x);

// The same forms for a single-precision value: the shortest text that reads back as the
// same float (33.3, not 33.29999923706055).
void append_float32_debug(std::string& out, float x);
void append_float32_json(std::string& out, float x);

// Shortest round-trip text in plain decimal notation with ".0" on whole numbers, as error
// texts name a floating point value found.
void append_float_plain(std::string& out, double x);

}  // namespace marnox::protocol
