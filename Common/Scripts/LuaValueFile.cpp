#include "Scripts/LuaValueFile.h"


#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValueSerialization.h"

namespace scripts {

namespace {

constexpr const char* ScriptDataElement = "LuaData";

// The folder a script names, or the root; confined either way.
poly::PolyContext ScriptFolder(LuaState& state, int index) {
  const poly::PolyContext root = poly::PolyContext().Confined();
  if (state.GetTop() < index || state.IsNil(index)) return root;
  return root.GetSubContext(poly::PolyPath(state.ToString(index)));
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

int LuaLoadFromXml(LuaState& state) {
  if (!state.IsString(1) || !FolderArgumentIsValid(state, 2)) return 0;
  LuaValue value;
  LoadLuaValueFromXml(value, ScriptDataElement, state.ToString(1), ScriptFolder(state, 2));
  return PushLuaValue(value, state);
}

int LuaSaveToXml(LuaState& state) {
  if (state.GetTop() < 2 || !state.IsString(2) || !FolderArgumentIsValid(state, 3)) return 0;
  LuaValue value;
  // A refused value (reported to _ALERT) must not replace what the file holds.
  if (!ReadLuaValue(value, state, 1)) return 0;
  SaveLuaValueToXml(value, ScriptDataElement, state.ToString(2), ScriptFolder(state, 3));
  return 0;
}

}  // namespace scripts
