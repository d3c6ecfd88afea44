// The object's script host: the set-up and start of its script state, the per-tick "Main", the hooks
// through which the engine tells the script about damage, collisions, carriage, saves and loads, and
// the object's debug text.
//
// Every entry point keeps the object alive while its script runs (a script may remove the object that
// owns the state it runs in), restores the stack top it found, and reads hooks through guarded global
// lookups: script errors end in the script's _ALERT, never in the tick.
#include <algorithm>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/Format.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScreenOutput.h"
#include "Scripts/ScriptGlobals.h"

namespace objects {

namespace {

// The hooks the start looks for after "Main", in this order, each with the bit that records it.
struct HookBit {
  const char* name;
  std::uint32_t bit;
};
constexpr HookBit DamageHooks[] = {
    {"CheckSplashDamage", scriptflags::CheckSplashDamage},
    {"CheckSplashDamageZones", scriptflags::CheckSplashDamageZones},
    {"CheckDirectDamage", scriptflags::CheckDirectDamage},
    {"CheckDamage", scriptflags::CheckDamage},
    {"CheckCollision", scriptflags::CheckCollision},
};

// Puts the stack top back as it was on every way out.
class StackTop {
 public:
  explicit StackTop(scripts::LuaState& state) : state_(state), top_(state.GetTop()) {}
  StackTop(const StackTop&) = delete;
  StackTop& operator=(const StackTop&) = delete;
  ~StackTop() {
    if (state_.IsOpen()) state_.SetTop(top_);
  }

 private:
  scripts::LuaState& state_;
  int top_;
};

// The object has a script, its state is open and the bits (if any) are set.
bool ScriptReady(GameObject& object, std::uint32_t bits = 0) {
  return object.HasScript() && (object.GetScriptFlags() & bits) == bits && object.GetScriptState().IsOpen();
}

// Pushes the global hook; whether it is a function (it stays on the stack either way).
bool PushHook(scripts::LuaState& state, const char* name) {
  scripts::GetGlobalGuarded(state, name);
  return state.IsFunction(-1);
}

// A point's share of a splash: 1 at the centre, falling to 0 at the radius and beyond.
float DistanceFactor(const math::sphere& sphere, const math::vec3& point) {
  if (!(sphere.radius > 0.0f)) return 0.0f;
  const float factor = 1.0f - math::Distance(sphere.centre, point) / sphere.radius;
  // Written so that a NaN (a point at infinity) gives 0.
  return factor > 0.0f ? std::min(factor, 1.0f) : 0.0f;
}

// A caliber above 0 as a number; none (-1, 0) as nil.
void PushCaliber(scripts::LuaState& state, float caliber) {
  if (caliber > 0.0f) {
    state.PushNumber(caliber);
  } else {
    state.PushNil();
  }
}

}  // namespace

// ---- Set-up, start, tick ---------------------------------------------------------------------------

void GameObject::InitializeScript() {
  // A set-up starts the script over: a state made by an earlier set-up goes, and with it the hooks
  // found in it, which are known again only after the next start.
  scriptFlags_ = AdditionalScript.empty() ? 0 : scriptflags::AdditionalScript;

  const std::wstring scriptName = desc_ ? desc_->LuaScriptName : std::wstring();
  std::string text;
  if (!scriptName.empty()) {
    try {
      text = descs::DescCache::Instance().GetScript(scriptName);
    } catch (const std::exception&) {
      // A script that cannot be read counts as empty: the object is made all the same.
      text.clear();
    }
  }
  // A state let go of while one of its calls still runs lives on until that call returns: it must
  // not draw from the generator any more, which may be gone by then.
  if (scriptState_.IsOpen()) scriptState_.SetRandomGenerator(nullptr);
  if (text.empty() && AdditionalScript.empty()) {
    scriptState_.Close();
    return;
  }

  scriptState_.Create();
  // The script's math.random moves the object's own generator: it is synchronised state, seeded from
  // the id, saved with the object and part of every state check.
  scriptState_.SetRandomGenerator(&random_);
  // So is what the state holds: known by the object's id in the game's check.
  scriptState_.SetDigestTag(static_cast<std::uint32_t>(id_));
  RegisterScriptFunctions();
  scripts::LuaState& state = scriptState_;
  const StackTop restore(state);
  if (!text.empty()) {
    state.DoString(text, L"@" + scriptName);
    // Set even when the chunk failed: what it defined before the error stays in the state.
    scriptFlags_ |= scriptflags::DescScript;
  }
}

void GameObject::StartScript() {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  // "Initialize" is the descriptor script's: the additional script has not run yet.
  if (ScriptReady(*this, scriptflags::DescScript)) {
    const StackTop restore(scriptState_);
    if (PushHook(scriptState_, "Initialize")) scriptState_.Call(0, 0, "Initialize");
  }
  RestartScript();
}

void GameObject::RestartScript() {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  scripts::LuaState& state = scriptState_;
  const StackTop restore(state);
  const int top = state.GetTop();
  if (ScriptReady(*this, scriptflags::AdditionalScript)) {
    state.DoString(AdditionalScript, (common::format(L"%s,%d: additional script") % DescName % id_).str());
    state.SetTop(top);
  }
  if (!ScriptReady(*this)) return;

  // The hooks as both scripts left them.
  if (PushHook(state, "Main")) {
    scriptFlags_ |= scriptflags::Main;
  } else if (PushHook(state, "MainAI")) {
    state.PushValue(-1);
    if (scripts::SetGlobalGuarded(state, "Main")) scriptFlags_ |= scriptflags::Main;
  }
  for (const HookBit& hook : DamageHooks) {
    const bool defined = PushHook(state, hook.name);
    scriptFlags_ = defined ? scriptFlags_ | hook.bit : scriptFlags_ & ~hook.bit;
  }
}

void GameObject::RunScriptMain() {
  if (!ScriptReady(*this, scriptflags::Main)) return;
  const GameObjectPtr keep(this);
  {
    const StackTop restore(scriptState_);
    // Called as found: a script that replaced "Main" since the start hears about it in _ALERT.
    scripts::GetGlobalGuarded(scriptState_, "Main");
    scriptState_.Call(0, 0, "Main");
  }
  SetFlags(flags::Changed);
}

void GameObject::DoScript(const std::wstring& text, const std::wstring& chunkName) {
  DoScript(scripts::NarrowText(text), chunkName);
}

void GameObject::DoScript(const std::string& bytes, const std::wstring& chunkName) {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  scriptState_.DoString(bytes, chunkName);
}

// ---- Hooks --------------------------------------------------------------------------------------

void GameObject::CallScriptDebug() {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  if (PushHook(scriptState_, "Debug")) scriptState_.Call(0, 0, "Debug");
}

void GameObject::CallScriptPreSave(scripts::LuaValue& data) {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  // A hook that fails returns nothing: the saved value stays what it was.
  // A hook that killed its own object closed the state: there is no value to read.
  if (PushHook(scriptState_, "PreSave") && scriptState_.Call(0, 1, "PreSave") && scriptState_.IsOpen()) {
    scripts::ReadLuaValue(data, scriptState_, -1);
  }
}

void GameObject::CallScriptPostLoad(const scripts::LuaValue& data) {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  if (!PushHook(scriptState_, "PostLoad")) return;
  scripts::PushLuaValue(data, scriptState_);
  scriptState_.Call(1, 0, "PostLoad");
}

void GameObject::CallScriptCarrierHook(const char* hook, GameObject& carrier) {
  if (!ScriptReady(*this)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  if (!PushHook(scriptState_, hook)) return;
  scripts::PushObjectHandle(scriptState_, &carrier);
  scriptState_.Call(1, 0, hook);
}

void GameObject::CheckDirectDamage(float damage, float caliber, int zone, const math::vec3& /*hitPoint*/,
                                   float distance) {
  // The bit stands for the hook: the global is not looked at again.
  if (!ScriptReady(*this, scriptflags::CheckDirectDamage)) return;
  const GameObjectPtr keep(this);
  const math::mat4x4& world = CurrentState().Matrix;
  const bool validZone = model_.IsValidDamageZone(zone);
  const math::vec3 point = validZone ? math::Transform(*model_.GetDamageZoneCenter(zone), world) : world.GetTranslation();

  scripts::LuaState& state = scriptState_;
  const StackTop restore(state);
  scripts::GetGlobalGuarded(state, "CheckDirectDamage");
  state.PushNumber(damage);
  state.PushNumber(caliber);
  scripts::PushPosition(state, point);
  state.PushNumber(distance);
  state.PushInteger(validZone ? zone : -1);
  state.Call(5, 0, "CheckDirectDamage");
}

void GameObject::CheckSplashDamage(float damage, float caliber, const std::vector<DamageZoneHit>& zones,
                                   const math::sphere& sphere) {
  const std::uint32_t hook = zones.empty() ? scriptflags::CheckSplashDamage : scriptflags::CheckSplashDamageZones;
  if (!ScriptReady(*this, hook)) return;
  const GameObjectPtr keep(this);
  const math::mat4x4& world = CurrentState().Matrix;
  scripts::LuaState& state = scriptState_;
  const StackTop restore(state);

  if (zones.empty()) {
    const math::vec3 point = math::Transform(GetLocalBoundingBox().centre, world);
    scripts::GetGlobalGuarded(state, "CheckSplashDamage");
    state.PushNumber(damage);
    PushCaliber(state, caliber);
    scripts::PushPosition(state, point);
    state.PushNumber(DistanceFactor(sphere, point));
    state.Call(4, 0, "CheckSplashDamage");
    return;
  }

  scripts::GetGlobalGuarded(state, "CheckSplashDamageZones");
  state.PushNumber(damage);
  PushCaliber(state, caliber);
  state.CreateTable(0, static_cast<int>(zones.size()));
  // By zone index, in list order: a later hit of the same zone replaces the earlier one.
  for (const DamageZoneHit& hit : zones) {
    const math::vec3 point = math::Transform(hit.Point, world);
    state.CreateTable(0, 2);
    scripts::PushPosition(state, point);
    state.SetField(-2, "Point");
    state.PushNumber(DistanceFactor(sphere, point));
    state.SetField(-2, "DistanceFactor");
    state.RawSetI(-2, hit.Zone);
  }
  state.Call(3, 0, "CheckSplashDamageZones");
}

void GameObject::CheckDamage(float damage) {
  if (!ScriptReady(*this, scriptflags::CheckDamage)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  if (!PushHook(scriptState_, "CheckDamage")) return;
  scriptState_.PushNumber(damage);
  scripts::PushPosition(scriptState_, GetBoundingCenter());
  scriptState_.Call(2, 0, "CheckDamage");
}

void GameObject::CheckCollision(GameObject& other) {
  if (!ScriptReady(*this, scriptflags::CheckCollision)) return;
  const GameObjectPtr keep(this);
  const StackTop restore(scriptState_);
  if (!PushHook(scriptState_, "CheckCollision")) return;
  scripts::PushObjectHandle(scriptState_, &other);
  scriptState_.Call(1, 0, "CheckCollision");
}

// ---- Debug text ---------------------------------------------------------------------------------

void GameObject::GetDebugText() {
  scripts::ScreenOutput* output = scripts::GetScreenOutput();
  if (output == nullptr) return;
  output->ScreenError((common::format(L"GameObjectId : %d") % id_).str());
  output->ScreenError((common::format(L"PlayerId : %d") % ownerId_).str());
  output->ScreenError((common::format(L"GameObjectFlags: 0x%08x") % flags_).str());
}

}  // namespace objects
