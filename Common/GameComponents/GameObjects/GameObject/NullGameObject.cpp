/*
 * Gives the object operations inert bodies: each override logs its own name through LogCall, then
 * returns a fixed answer or nothing. The state accessors share the single member state_, so
 * current and next state are the same record here.
 */
#include "GameComponents/GameObjects/GameObject/NullGameObject.h"

#include "Foundation/common/Log.h"

namespace objects {

namespace {
void LogCall(const wchar_t* text) { debug::LogText(text); }
}  // namespace

NullGameObject::NullGameObject(const PlayerPtr& owner) : GameObject(owner) {}

const std::wstring& NullGameObject::GetObjectTypeName() const {
  // Built once, on the first call, and shared by all instances, so the returned reference stays
  // valid after this object is gone.
  static const std::wstring name(L"NullObject");
  LogCall(L"Called NullGameObject::GetObjectTypeName()");
  return name;
}

int NullGameObject::GetLeafId() const {
  LogCall(L"Called NullGameObject::GetLeafId()");
  return 0;
}

// Has nothing to carry over: with one record behind both states, a write to the next state already
// shows in the current one.
void NullGameObject::ApplyChanges() { LogCall(L"Called NullGameObject::ApplyChanges()"); }

void NullGameObject::Live(int /*tick*/) { LogCall(L"Called NullGameObject::Live()"); }

void NullGameObject::Render() { LogCall(L"Called NullGameObject::Render()"); }

void NullGameObject::RenderShadow() { LogCall(L"Called NullGameObject::RenderShadow()"); }

void NullGameObject::CorrectPlacement() { LogCall(L"Called NullGameObject::CorrectPlacement()"); }

bool NullGameObject::FixPlacement() {
  LogCall(L"Called NullGameObject::FixPlacement()");
  // Reports success without touching state_; the placement stays as it was.
  return true;
}

const GameObjectState& NullGameObject::CurrentState() const {
  LogCall(L"Called NullGameObject::CurrentState()");
  return state_;
}

const GameObjectState& NullGameObject::NextState() const {
  LogCall(L"Called NullGameObject::NextState()");
  return state_;
}

// Hands out the same record as CurrentStateRef, so a write through either persists and shows in
// all four state accessors.
GameObjectState& NullGameObject::NextStateRef() {
  LogCall(L"Called NullGameObject::NextStateRef()");
  return state_;
}

void NullGameObject::RenderEditor() { LogCall(L"Called NullGameObject::RenderEditor()"); }

GameObjectState& NullGameObject::CurrentStateRef() {
  LogCall(L"Called NullGameObject::CurrentStateRef()");
  return state_;
}

void NullGameObject::DoUpdateAnimation(float /*factor*/) { LogCall(L"Called NullGameObject::DoUpdateAnimation()"); }

}  // namespace objects
