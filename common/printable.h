// Text from outside the program (arguments, lines of a file, an engine's
// answers, UCI commands) as it may be echoed to a terminal: a control byte
// in it could move the cursor, clear the screen or rewrite the line above.
#pragma once

#include <string>

// The text with every C0 control byte, DEL and the two-byte UTF-8 form of a
// C1 control (U+0080 to U+009F, which some terminals obey) written as \xHH,
// each byte of it; everything else as it is.
std::string printable(const std::string &text);
