#include "Descs/descs/BasicDesc.h"

#include <sstream>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/Exception.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptBudgets.h"

namespace descs {

namespace {

// The object class of the "Pointer" userdata of descriptor tables.
const std::wstring DescObjectClass = L"Desc";

// Whether the table at index 1 is a descriptor table: its "Pointer" holds a descriptor.
BasicDescPtr TableDesc(scripts::LuaState& state) {
  const int top = state.GetTop();
  state.GetField(1, "Pointer");
  BasicDescPtr desc;
  if (state.GetClassName(-1) == DescObjectClass) desc = dynamic_cast<BasicDesc*>(state.ToObject(-1).get());
  state.SetTop(top);
  return desc;
}

}  // namespace

int BasicDesc::ToLua(scripts::LuaState& state, const std::wstring& fileName) {
  state.CreateTable(0, 4);
  state.PushString(fileName);
  state.SetField(-2, "DescFileName");
  state.PushString(GetClassName());
  state.SetField(-2, "Class");
  state.PushObject(BasicDescPtr(this), DescObjectClass);
  state.SetField(-2, "Pointer");
  scripts::PushLuaValue(LuaData, state.GetState());
  state.SetField(-2, "LuaData");
  return 1;
}

int BasicDesc::PushToLua(scripts::LuaState& state, const std::wstring& fileName) {
  const int pushed = ToLua(state, fileName);
  if (pushed != 1) return pushed;
  PushDescMetatable(state);
  return 1;
}

void BasicDesc::FromLua(scripts::LuaState& state) {
  const int top = state.GetTop();
  state.GetField(1, "LuaData");
  scripts::LuaValue value;
  scripts::ReadLuaValue(value, state.GetState(), -1);
  LuaData = std::move(value);
  state.SetTop(top);
}

void PushDescMetatable(scripts::LuaState& state) {
  state.GetRegistryW(L"BasicDesc");
  if (!state.IsTable(-1)) {
    state.Pop();
    state.CreateTable(0, 3);
    state.PushValue(-1);
    state.SetField(-2, "__index");
    // Both change what the game keeps (the shared descriptor, the cache): every call is in every
    // tick's check.
    state.PushFunction(L"BasicDesc:Release", &LuaRelease, scripts::Effect::Changes);
    state.SetField(-2, "Release");
    state.PushFunction(L"BasicDesc:Save", &LuaSave, scripts::Effect::Changes);
    state.SetField(-2, "Save");
    state.PushValue(-1);
    state.SetRegistryW(L"BasicDesc");
  }
  state.SetMetatable(-2);
}

int LuaRelease(scripts::LuaState& state) {
  if (!state.IsTable(1) || !TableDesc(state)) return 0;
  state.GetField(1, "DescFileName");
  if (state.IsString(-1)) DescCache::Instance().Release(state.ToString(-1));
  state.Pop();
  for (const char* field : {"DescFileName", "Pointer", "Class"}) {
    state.PushNil();
    state.SetField(1, field);
  }
  return state.PushBoolean(true);
}

int LuaSave(scripts::LuaState& state) {
  if (state.GetTop() < 1 || !state.IsTable(1)) return 0;
  const BasicDescPtr desc = TableDesc(state);
  if (!desc) return 0;

  std::wstring fileName;
  if (state.IsString(2)) fileName = state.ToString(2);
  if (fileName.empty()) {
    state.GetField(1, "DescFileName");
    if (state.IsString(-1)) fileName = state.ToString(-1);
    state.Pop();
  }
  if (fileName.empty()) return 0;
  const bool binary = state.GetTop() >= 3 && state.ToBoolean(3);

  scripts::CheckScriptPath(state, "Save", fileName);
  scripts::ChargeInstructions(state.GetState(), scripts::FileWriteCost);
  // The table's values go into the shared descriptor itself, so every holder sees them, even when
  // the file cannot be written.
  desc->FromLua(state);
  // Relative to the descriptor folder, which refuses names that leave it; written whole in memory
  // first, so that what it adds is known before anything is written.
  std::stringbuf bytes;
  if (binary) {
    WriteDescBinary(bytes, *desc);
  } else {
    WriteDescXml(bytes, *desc);
  }
  const std::string text = bytes.str();
  scripts::ChargeMadeBytes(state.GetState(), static_cast<double>(text.size()));
  const poly::PolyPath path(fileName);
  const std::vector<std::wstring> components(path.begin(), path.end());
  if (components.empty()) return 0;
  // A name that leaves the folder is refused by what it says, the same on every machine.
  if (scripts::LeavesItsFolder(components)) throw common::access_violation_error(fileName);
  std::wstring folderName;
  std::wstring saved;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i + 1 < components.size()) folderName += (folderName.empty() ? L"" : L"/") + components[i];
    saved += (i == 0 ? L"" : L"/") + components[i];
  }
  const std::wstring& name = components.back();
  // Judged by what this game's scripts saved, never by what the folder holds.
  if (!scripts::TakeSavedFile(saved, text.size())) {
    state.Error("Save: refused, the scripts of this game have saved " + std::to_string(scripts::SavedBytesPerGame) +
                " bytes or " + std::to_string(scripts::SavedFilesPerGame) + " files, all they may");
  }
  try {
    scripts::WithScriptPath(fileName, [&] {
      const poly::PolyContext& descs = DescCache::Instance().DescsFolder();
      const poly::PolyContext folder = folderName.empty() ? descs : descs.GetSubContext(poly::PolyPath(folderName));
      scripts::WriteScriptFile(folder, name, text);
    });
  } catch (const std::exception& e) {
    scripts::LogRefusedWrite("Save", L"Descs/" + fileName, e);
  }
  return 0;
}

}  // namespace descs
