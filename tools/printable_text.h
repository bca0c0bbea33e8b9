// Text from outside (a certificate's names, a file name, an argument) made safe to show: what
// could move the cursor, end the line or reorder what the reader sees is shown escaped.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// Control bytes (C0, DEL) as \xNN, C1 controls and invisible format characters (bidi controls,
// zero-width marks: Unicode's category Cf) as \u{XXXX}, bytes that are not UTF-8 as \xNN; all
// else as it is.
std::string printable(const std::string& text);

// JSON text with the format characters and C1 controls inside its strings written as \uXXXX
// escapes (surrogate pairs past U+FFFF): the same JSON to a parser, and nothing invisible to a
// reader. The text must be valid UTF-8, as the JSON serializer writes it.
std::string escapeInvisibleInJson(const std::string& json);

}  // namespace tool
}  // namespace tls1
