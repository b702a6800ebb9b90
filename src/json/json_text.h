// Writing JSON values held as Json in the layouts the program stores and answers, and the texts a
// strict typed reader uses to name the values it refuses.
#pragma once

#include <string>
#include <string_view>

#include "json/json_out.h"

namespace quarvel {

// Appends a value. indent < 0 writes it compact (no white space between tokens); otherwise pretty,
// with `indent` spaces per level, the value itself starting at nesting level `level`: every array
// element and object member on its own line, ": " after a key, "[]" and "{}" for empty containers.
// Object members come in Json's order (ascending byte order of the keys). Numbers with a fraction or
// an exponent use the shortest text that reads back to the same double ("1.5", "1000.0", "1e300").
void append_json_value(std::string& out, const Json& value, int indent = -1, int level = 0);

// The shortest round-trip text of a finite double in the stored form: "0.0", "1.5", "1000.0",
// "1e300", "1.5e-7".
std::string format_json_double(double value);

// A double as error texts name it: positional notation with no exponent and at least one decimal
// ("1.5", "1000.0", "0.0000001").
std::string format_display_double(double value);

// Quotes a text the way error texts show it: in double quotes, with \", \\, \0, \t, \r, \n and other
// control characters as \u{..} escapes.
std::string debug_quote(std::string_view text);

}  // namespace quarvel
