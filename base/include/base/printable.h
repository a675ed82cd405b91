#pragma once
// Text that is safe to show: on a terminal, in the window's log and in the log
// file. A file name may hold any byte but '/' and NUL, so a name with an
// escape sequence could otherwise recolour or rewrite the user's terminal, and
// one with a line break could forge a line of the log.

#include <string>
#include <string_view>

namespace parcelock {

// Every control character (C0, DEL and the C1 range U+0080..U+009F) and every
// byte that is not part of well-formed UTF-8 becomes "\xNN" (two lower-case
// hex digits per byte); a bidirectional control (U+202A..U+202E,
// U+2066..U+2069) becomes "\uNNNN", and a backslash "\\", so that a name
// holding the characters "\x1b" cannot pass for an escaped ESC. Anything else,
// letters such as "æøå" included, stays. The result holds no control
// character, and the original can be read back from it.
std::string EscapeControlCharacters(std::string_view text);

// The same for a message that ends with one line break, as the engine's and
// the command line's messages do: that last line feed stays, any other is
// escaped.
std::string EscapeMessageLine(std::string_view message);

} // namespace parcelock
