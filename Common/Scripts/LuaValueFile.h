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

// The one folder scripts write in: the mount "ScriptData/", which the game puts on the folder
// "ScriptData" of its base folder. Scripts never write anywhere else, so no script can overwrite
// the program's data, its ini files, a mission or a profile.
constexpr const wchar_t* ScriptDataMount = L"ScriptData/";

// The folder a script names below the script data folder (the empty name: the folder itself; made
// when missing and asked to), confined like every path from a script. Raises the file system's error
// when there is no such mount or folder, or the name leaves it.
poly::PolyContext ScriptDataFolder(const std::wstring& folder = std::wstring(), bool create = true);

// Where a script's write of a file goes: the file's path taken relative to the folder, both below the
// script data folder, whose folders are made when missing; gives the folder and the file's bare name.
poly::PolyContext ScriptWriteFolder(const std::wstring& folder, const std::wstring& file, std::wstring& name);

// The script functions "LoadFromXml" (file, [folder]) and "SaveToXml" (value, file, [folder]), for
// the global function library. Paths come from scripts: they are confined to the mounts (no "..",
// not the whole machine). "SaveToXml" writes the file below the script data folder (folder and file
// taken relative to it); "LoadFromXml" reads it from there when it is there, and from the mounts as
// before when not. Wrong arguments give no values; file and archive failures are raised for the
// dispatcher to report to _ALERT.
int LuaLoadFromXml(LuaState& state);
int LuaSaveToXml(LuaState& state);

}  // namespace scripts
