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

namespace scripts {

namespace {

// The folder a script names, below the confined root.
poly::PolyContext ScriptSubFolder(const std::wstring& folder) {
  return poly::PolyContext().Confined().GetSubContext(poly::PolyPath(folder));
}

// Every file below the context, depth first, each folder's files where the folder stands. A link is
// neither listed nor followed: it could lead out of the mount or round in a circle.
void ListScriptFiles(const poly::PolyContext& context, const std::wstring& prefix, std::vector<std::wstring>& out) {
  std::vector<poly::PolyContext::EnumValue> entries;
  context->Enumerate([&entries](const poly::PolyContext::EnumValue& entry) { entries.push_back(entry); }, false,
                     std::wstring());
  for (const poly::PolyContext::EnumValue& entry : entries) {
    if (entry.isLink) continue;
    const std::wstring text = prefix.empty() ? entry.name : prefix + L'/' + entry.name;
    if (entry.isDirectory) {
      ListScriptFiles(context.GetSubContext(poly::PolyPath().Append(entry.name)), text, out);
    } else {
      out.push_back(text);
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
  poly::PolyContext context = poly::PolyContext().Confined();
  if (state.GetTop() >= 2 && !state.IsNil(2)) {
    if (!state.IsString(2)) return 0;
    const std::wstring folder = state.ToString(2);
    if (folder.empty()) return 0;
    context = ScriptSubFolder(folder);
  }
  return state.PushBoolean(context->IsFile(poly::PolyPath(path)));
}

int LuaEnumerateFiles(LuaState& state) {
  const poly::PolyContext context =
      state.IsString(1) ? ScriptSubFolder(state.ToString(1)) : poly::PolyContext().Confined();
  const std::wstring prefix = state.IsString(2) ? state.ToString(2) : std::wstring();
  std::vector<std::wstring> files;
  ListScriptFiles(context, prefix, files);
  state.CreateTable(static_cast<int>(files.size()), 0);
  int n = 0;
  for (const std::wstring& file : files) {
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

int LuaGetGameEpoch(LuaState& state) { return state.PushNumber(managers::TimeManager::Instance().GetTick()); }

// ---- Random numbers -----------------------------------------------------------------------------------

int LuaGetRandomNumber(LuaState& state) {
  debug::LogLine(L"Lua::GetRandomNumber: Obsolete, do not use!");
  const int r = math::Random(200);
  return state.PushNumber(static_cast<double>(100 - r) * 0.01 * RandomScale(state));
}

int LuaGetRandomNumberh(LuaState& state) {
  debug::LogLine(L"Lua::GetRandomNumberh: Obsolete, do not use!");
  const int r = math::Random(100);
  return state.PushNumber(static_cast<double>(r) * 0.01 * RandomScale(state));
}

}  // namespace scripts
