// Text from outside the program (arguments, lines of a file, an engine's
// answers, UCI commands) as it may be echoed to a terminal: a control byte
// in it could move the cursor, clear the screen or rewrite the line above.
#pragma once

#include <string>

namespace perft {

// The text with every C0 control byte, DEL, the UTF-8 form of a C1 control
// (U+0080 to U+009F, which some terminals obey) and every byte that is no
// part of a well-formed UTF-8 character written as \xHH, each byte of it;
// printable ASCII and other UTF-8 characters as they are.
std::string printable(const std::string &text);

}  // namespace perft
