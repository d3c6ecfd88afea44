#pragma once
#include <string>

namespace objects {

// Writes one line about a descriptor to the program's log.
void LogDescLine(const std::wstring& line);

}  // namespace objects
