/*
 * Sends descriptor messages to the platform's debug output, one line each.
 */
#include "Descs/objects/DescLog.h"

#include "Platform/Debug/Sinks.h"

namespace objects {

void LogDescLine(const std::wstring& line) { platform::OutputDebugText(line + L"\n"); }

}  // namespace objects
