// The global functions that need nothing above the script host: files, sound, time, random numbers.
#include <string>
#include <vector>

#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContext.h"
#include "Scripts/GameServices.h"
#include "Scripts/GlobalFunctions.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptFiles.h"

namespace scripts {

namespace {

// The folder a script names, among what the game's scripts read.
poly::PolyContext ScriptSubFolder(const std::wstring& folder) { return ScriptFiles().GetSubContext(poly::PolyPath(folder)); }

// A listing visits at most so many entries (files and folders): past it the script error.
constexpr std::size_t MaxListedEntries = 4096;

// Every file below the context, depth first, each folder's files where the folder stands. A link is
// neither listed nor followed: it could lead out of the mount or round in a circle. Folders deeper
// than scripts may write are not entered, and every entry visited is charged.
void ListScriptFiles(LuaState& state, const poly::PolyContext& context, const std::wstring& prefix, std::size_t depth,
                     std::size_t& visited, std::vector<std::wstring>& out) {
  ChargeInstructions(state.GetState(), FileCallCost);
  std::vector<poly::PolyContext::EnumValue> entries;
  // Listed lazily: a folder of a million entries is not read to its end.
  for (const poly::PolyContext::EnumValue& entry : context) {
    if (++visited > MaxListedEntries) {
      state.Error("EnumerateFiles: refused, more than " + std::to_string(MaxListedEntries) +
                  " files and folders to list");
    }
    entries.push_back(entry);
  }
  ChargeInstructions(state.GetState(), static_cast<double>(entries.size()) * FileCallCost / 8);
  for (const poly::PolyContext::EnumValue& entry : entries) {
    if (entry.isLink) continue;
    const std::wstring text = prefix.empty() ? entry.name : prefix + L'/' + entry.name;
    if (!entry.isDirectory) {
      out.push_back(text);
    } else if (depth < MaxScriptPathDepth) {
      ListScriptFiles(state, context.GetSubContext(poly::PolyPath().Append(entry.name)), text, depth + 1, visited, out);
    }
  }
}

// A non-empty name for the sound functions, when there is an output to play it on.
SoundOutput* SoundTarget(LuaState& state, std::wstring& name) {
  SoundOutput* output = GetSoundOutput();
  if (output == nullptr || !state.IsString(1)) return nullptr;
  name = state.ToString(1);
  return name.empty() ? nullptr : output;
}

double RandomScale(LuaState& state) { return state.IsNumber(1) ? state.ToNumber(1) : 1.0; }

}  // namespace

// ---- Files ------------------------------------------------------------------------------------------

int LuaIsFileExists(LuaState& state) {
  if (!state.IsString(1)) return 0;
  const std::wstring path = state.ToString(1);
  if (path.empty()) return 0;
  CheckScriptPath(state, "IsFileExists", path);
  ChargeInstructions(state.GetState(), FileCallCost);
  poly::PolyContext context = ScriptFiles();
  std::wstring folder;
  if (state.GetTop() >= 2 && !state.IsNil(2)) {
    if (!state.IsString(2)) return 0;
    folder = state.ToString(2);
    if (folder.empty()) return 0;
    CheckScriptPath(state, "IsFileExists", folder + L'/' + path);
    context = WithScriptPath(folder, [&] { return ScriptSubFolder(folder); });
  }
  return state.PushBoolean(
      WithScriptPath(folder.empty() ? path : folder + L'/' + path, [&] { return context->IsFile(poly::PolyPath(path)); }));
}

int LuaEnumerateFiles(LuaState& state) {
  const std::wstring folder = state.IsString(1) ? state.ToString(1) : std::wstring();
  if (!folder.empty()) CheckScriptPath(state, "EnumerateFiles", folder);
  const std::wstring prefix = state.IsString(2) ? state.ToString(2) : std::wstring();
  ChargeReadBytes(state.GetState(), static_cast<double>(prefix.size()));
  std::vector<std::wstring> files;
  std::size_t visited = 0;
  WithScriptPath(folder, [&] {
    const poly::PolyContext context = state.IsString(1) ? ScriptSubFolder(folder) : ScriptFiles();
    ListScriptFiles(state, context, prefix, 1, visited, files);
  });
  state.CreateTable(static_cast<int>(files.size()), 0);
  int n = 0;
  for (const std::wstring& file : files) {
    ChargeMadeBytes(state.GetState(), static_cast<double>(file.size()));
    state.PushString(file);
    state.RawSetI(-2, ++n);
  }
  return 1;
}

// ---- Sound --------------------------------------------------------------------------------------

int LuaPlaySound(LuaState& state) {
  std::wstring name;
  SoundOutput* output = SoundTarget(state, name);
  if (output == nullptr) return 0;
  math::vec3 position;
  ReadPosition(state, 2, position);
  output->PlayAt(position, name);
  return 0;
}

int LuaPlaySound2D(LuaState& state) {
  std::wstring name;
  if (SoundOutput* output = SoundTarget(state, name)) output->PlayInterfaceSound(name);
  return 0;
}

int LuaPlayMusic(LuaState& state) {
  constexpr int SpeechSlot = 1;
  std::wstring file;
  if (SoundOutput* output = SoundTarget(state, file)) output->PlayMusic(SpeechSlot, file);
  return 0;
}

// ---- Time ---------------------------------------------------------------------------------------

int LuaGetGameTime(LuaState& state) {
  // The tick being simulated, not the clock: the clock runs on with real time and differs between
  // peers and between a game and its replay.
  const int tick = managers::TimeManager::Instance().GetExecutedTick();
  return state.PushNumber(managers::TimeManager::TicksToSeconds(tick));
}

// The tick being simulated too: the clock's tick runs ahead of it on a machine that is behind.
int LuaGetGameEpoch(LuaState& state) {
  return state.PushNumber(managers::TimeManager::Instance().GetExecutedTick());
}

// ---- Random numbers -----------------------------------------------------------------------------------

int LuaGetRandomNumber(LuaState& state) {
  WriteScriptNotice(L"Lua::GetRandomNumber: Obsolete, do not use!");
  const int r = math::Random(200);
  return state.PushNumber(static_cast<double>(100 - r) * 0.01 * RandomScale(state));
}

int LuaGetRandomNumberh(LuaState& state) {
  WriteScriptNotice(L"Lua::GetRandomNumberh: Obsolete, do not use!");
  const int r = math::Random(100);
  return state.PushNumber(static_cast<double>(r) * 0.01 * RandomScale(state));
}

}  // namespace scripts
