#include "Scripts/LuaValueFile.h"


#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValueSerialization.h"

namespace scripts {

namespace {

constexpr const char* ScriptDataElement = "LuaData";

// The folder a script names, empty for none.
std::wstring FolderArgument(LuaState& state, int index) {
  return state.GetTop() < index || state.IsNil(index) ? std::wstring() : state.ToString(index);
}

struct FileParts {
  std::wstring folder;  // components before the last, '/'-separated
  std::wstring name;    // the last component
};

FileParts SplitFileName(const std::wstring& text) {
  const poly::PolyPath path(text);
  FileParts parts;
  const std::size_t count = path.Count();
  std::size_t index = 0;
  for (const std::wstring& component : path) {
    if (++index == count) {
      parts.name = component;
    } else {
      parts.folder += (parts.folder.empty() ? L"" : L"/") + component;
    }
  }
  return parts;
}

// The folder a script names among the mounts, or the root; confined either way.
poly::PolyContext MountedFolder(const std::wstring& folder) {
  const poly::PolyContext root = poly::PolyContext().Confined();
  return folder.empty() ? root : root.GetSubContext(poly::PolyPath(folder));
}

// An optional folder argument must be a string when present.
bool FolderArgumentIsValid(LuaState& state, int index) {
  return state.GetTop() < index || state.IsNil(index) || state.IsString(index);
}

}  // namespace

void LoadLuaValueFromXml(LuaValue& value, const char* elementName, const std::wstring& path,
                         poly::PolyContext context) {
  LuaValue loaded;
  common::XmlIArchiveFile file(path, context);
  common::LoadItem(file, elementName, loaded);
  file.Close();
  value = std::move(loaded);
}

void SaveLuaValueToXml(const LuaValue& value, const char* elementName, const std::wstring& path,
                       poly::PolyContext context) {
  common::XmlOArchiveFile file(path, context);
  common::SaveItem(file, elementName, value);
  file.Close();
}

poly::PolyContext ScriptDataFolder(const std::wstring& folder, bool create) {
  const poly::PolyContext data = poly::PolyContext().Confined().GetSubContext(poly::PolyPath(ScriptDataMount));
  return folder.empty() ? data : data.GetSubContext(poly::PolyPath(folder), create);
}

poly::PolyContext ScriptWriteFolder(const std::wstring& folder, const std::wstring& file, std::wstring& name) {
  const FileParts parts = SplitFileName(file);
  name = parts.name;
  if (parts.folder.empty()) return ScriptDataFolder(folder);
  return ScriptDataFolder(folder.empty() ? parts.folder : folder + L'/' + parts.folder);
}

int LuaLoadFromXml(LuaState& state) {
  if (!state.IsString(1) || !FolderArgumentIsValid(state, 2)) return 0;
  const std::wstring file = state.ToString(1);
  const std::wstring folder = FolderArgument(state, 2);
  LuaValue value;
  bool read = false;
  try {
    // What the scripts wrote first: a file there that does not read is an error like any other.
    LoadLuaValueFromXml(value, ScriptDataElement, file, ScriptDataFolder(folder, false));
    read = true;
  } catch (const common::io_error&) {
  }
  if (!read) LoadLuaValueFromXml(value, ScriptDataElement, file, MountedFolder(folder));
  return PushLuaValue(value, state);
}

int LuaSaveToXml(LuaState& state) {
  if (state.GetTop() < 2 || !state.IsString(2) || !FolderArgumentIsValid(state, 3)) return 0;
  LuaValue value;
  // A refused value (reported to _ALERT) must not replace what the file holds.
  if (!ReadLuaValue(value, state, 1)) return 0;
  std::wstring name;
  const poly::PolyContext folder = ScriptWriteFolder(FolderArgument(state, 3), state.ToString(2), name);
  SaveLuaValueToXml(value, ScriptDataElement, name, folder);
  return 0;
}

}  // namespace scripts
