#pragma once
// Script data files: XML files holding one script value as a named element ("LuaData"), and the
// bounds on the paths scripts give and on what they write.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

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

// A path a script gives (a file, a folder, both together) has at most so many characters and so
// many components: past either the script function refuses it with a script error. A deep chain of
// folders costs every later listing of them.
constexpr std::size_t MaxScriptPathLength = 255;
constexpr std::size_t MaxScriptPathDepth = 16;
// Raises the script error "<function>: refused, the path ... has more than N characters" (or
// components) past either bound.
void CheckScriptPath(LuaState& state, const char* function, const std::wstring& path);

// What the scripts of a game may write into the script data folder: so many bytes in so many entries
// (files, each counted once however often written, at the size last written, and the folders their
// paths name). A write past either is refused with a script error and writes nothing. The bounds are
// judged by what this game's scripts wrote, never by what the disk holds, so that every peer and every
// replay of a game refuses the same write. The folder on the disk holds at most as much, whatever
// earlier games left there: a write that would take it past that is not made, as is one the disk
// refuses (LogRefusedWrite); the script goes on as though it had been. The folder is counted once for
// a file-system root (deeper than scripts may write, not at all), then kept count of as scripts write.
constexpr std::int64_t DefaultScriptDataBytes = std::int64_t{16} << 20;
constexpr std::size_t DefaultScriptDataEntries = 256;
// A new game: its scripts have written nothing yet (ResetGameBudgets calls it).
void ResetScriptDataWrites();
// True when a component of the path is ".." (or holds a zero character): the path leaves its folder,
// whatever the disk holds.
bool LeavesItsFolder(const std::vector<std::wstring>& components);
// A script's write that the disk refused (full, read-only, a folder missing or in the way, a link out
// of the folder, the folder full of what earlier games left): logged, at most sixteen a game, and never
// shown to the script, whose path must not depend on the machine's disk.
void LogRefusedWrite(const char* function, const std::wstring& path, const std::exception& reason);
// For tests: other bounds, and the folder counted again at the next write.
void SetScriptDataBounds(std::int64_t bytes, std::size_t entries);

// Writes the bytes as the file `name` of the folder: a new file put in place of the old one once
// all of it is written. Raises the context's errors and common::read_write_error.
void WriteScriptFile(const poly::PolyContext& folder, const std::wstring& name, const std::string& bytes);

// The script functions "LoadFromXml" (file, [folder]) and "SaveToXml" (value, file, [folder]), for
// the global function library. Paths come from scripts: they are confined to the mounts (no "..",
// not the whole machine) and bounded (CheckScriptPath). "SaveToXml" writes the file below the script
// data folder (folder and file taken relative to it), within what that folder may hold; "LoadFromXml"
// reads it from there when it is there, and from the mounts as before when not, both among what the
// game's scripts read (ScriptFiles: in a shared game, what its scripts wrote). Wrong arguments give
// no values; file and archive failures are raised for the dispatcher to report to _ALERT, naming
// files by the paths the script gave.
int LuaLoadFromXml(LuaState& state);
int LuaSaveToXml(LuaState& state);

// Runs the file-system work of a script function, turning the file system's errors (which name
// files by their place on this machine) into failures naming the path as the script gave it.
template <class Work>
auto WithScriptPath(const std::wstring& path, Work work) -> decltype(work());
[[noreturn]] void RethrowWithScriptPath(const std::wstring& path);

template <class Work>
auto WithScriptPath(const std::wstring& path, Work work) -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    RethrowWithScriptPath(path);
  }
}

}  // namespace scripts
