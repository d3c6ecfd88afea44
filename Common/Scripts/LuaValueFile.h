#pragma once
// Script data files: XML files holding one script value as a named element ("LuaData").
#include <string>

#include "Foundation/poly/PolyContext.h"
#include "Scripts/LuaValue.h"

namespace scripts {

class LuaState;

// Reads the element of the XML file of the context into the value. The value changes only when
// the whole file was read. A file that does not open raises the context's error; a damaged file
// raises common::archive_error naming the file.
void LoadLuaValueFromXml(LuaValue& value, const char* elementName, const std::wstring& path,
                         poly::PolyContext context);
// Creates or empties the file and writes the value as the element. Raises the context's error when
// the file cannot be created and common::read_write_error when it cannot be written. A value
// holding an infinity or a NaN has no XML form that reads back: it raises common::failure naming
// the file, and the file is left as it was.
void SaveLuaValueToXml(const LuaValue& value, const char* elementName, const std::wstring& path,
                       poly::PolyContext context);

// The script functions "LoadFromXml" (file, [folder]) and "SaveToXml" (value, file, [folder]), for
// the global function library. Paths come from scripts: they are confined to the mounts (no "..",
// not the whole machine). Wrong arguments give no values; file and archive failures are raised for
// the dispatcher to report to _ALERT.
int LuaLoadFromXml(LuaState& state);
int LuaSaveToXml(LuaState& state);

}  // namespace scripts
