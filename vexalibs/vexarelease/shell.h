#pragma once
// The one quoting helper for values put into a shell line (vexafunc::shellQuote wraps it).
#include <string>

namespace vexarelease {

// Single-quoted shell word: abc -> 'abc', it's -> 'it'\''s', empty -> ''.
std::string shellQuote(const std::string& value);

} // namespace vexarelease
