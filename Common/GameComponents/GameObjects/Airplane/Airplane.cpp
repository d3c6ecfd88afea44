// The airplane's life: creation and set-up, its start parked or flying, the tick in its airfield's
// frame, loading into and leaving the airfield, death, the fall and the crash.
#include "GameComponents/GameObjects/Airplane/Airplane.h"

#include <algorithm>
#include <mutex>

#include "Engine/render/Camera.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Particles/ParticleSystemPool.h"

namespace objects {

namespace {

// Crashing into something above the ground explodes as on this terrain type.
constexpr std::int32_t HitInAirTerrain = 14;
// The ground counts as reached within this height.
constexpr float GroundContact = 0.03f;

// One row per AirplaneMode in the enum's order, because RefreshFrames uses the mode as the index:
// row 0 (Parked) shows wheels and no running propellers, row 5 (Flying) running propellers and no
// wheels. A new mode needs its row here and a wider range check there.
struct ModeFrames {
  bool Wheels;
  bool Running;
};

// Wheels and running propellers by mode; the stopped propellers show only while parked.
constexpr ModeFrames FramesByMode[] = {
    {true, false}, {true, true},  {true, true},  {true, true},  {false, true},
    {false, true}, {false, true}, {true, true},  {true, true},  {true, true},
};

}  // namespace

Airplane::Airplane(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

Airplane::Airplane() = default;

Airplane::~Airplane() = default;

const AirplaneDesc* Airplane::PlaneDesc() const { return dynamic_cast<const AirplaneDesc*>(GetUnitDesc()); }

// ---- Modes and links ----------------------------------------------------------------------------

void Airplane::SetMode(AirplaneState& state, std::int32_t mode) {
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Airplane state %d") % mode);
  state.Mode = mode;
  RefreshFrames();
}

void Airplane::RefreshFrames() {
  const AirplaneDesc* desc = PlaneDesc();
  if (!desc || !model_.IsValid()) return;
  const std::int32_t mode = Next().Mode;
  // The range check keeps a bad mode from reading past the table; such an airplane looks as if it
  // were flying.
  const ModeFrames frames = mode >= 0 && mode <= TaxiToParking ? FramesByMode[mode] : ModeFrames{false, true};
  const auto show = [&](const std::vector<int>& groups, bool visible) {
    for (const int group : groups) {
      // Negative entries in the descriptor's lists stand for no group and are passed over.
      if (group >= 0) model_.SetGroupVisible(group, visible);
    }
  };
  show(desc->WheelFrames, frames.Wheels);
  show(desc->StartedPropellerFrames, frames.Running);
  show(desc->StoppedPropellerFrames, !frames.Running);
}

void Airplane::SetAirfield(const GameObjectPtr& airfield) { Airfield = airfield; }

bool Airplane::HasAirfield() const { return IsRealObject(Airfield); }

bool Airplane::AirfieldLocator(const GameObject& airfield, int locator, math::mat4x4& out) const {
  const ModelInstance& model = airfield.GetModel();
  if (locator < 0 || !model.IsValid() || !model.IsValidLocator(locator)) return false;
  out = model.GetLocatorMatrix(locator);
  return true;
}

math::vec3 Airplane::AirfieldLocatorPosition(const GameObject& airfield, int locator) const {
  math::mat4x4 matrix;
  // Without the locator the result is a default-constructed vector, so TakeOff still gets a goal.
  return AirfieldLocator(airfield, locator, matrix) ? matrix.GetTranslation() : math::vec3();
}

// ---- Set-up and start -----------------------------------------------------------------------------

void Airplane::ReinitializeFromDesc() {
  Unit::ReinitializeFromDesc();
  // Airplanes fly their airfield's sorties and their scripts' orders: no player orders them.
  SetOptions(options::Controllable, false);
  // Dropped first, so that a second set-up with a descriptor without smoke does not keep the old
  // one.
  FallSmoke.reset();
  if (const AirplaneDesc* desc = PlaneDesc()) {
    const UnitDesc::ExhaustDescriptor& smoke = desc->FallSmokeDesc;
    if (smoke.Locator != -1 && !smoke.ParticleSystem.empty()) {
      try {
        FallSmoke = partsys::ParticleSystemPool::Instance().Create(smoke.ParticleSystem);
        // The smoke is made in advance but stays off until the airplane falls. If creation fails,
        // the airplane lives on without it, which is why its users test the pointer.
        FallSmoke->StopEmission();
      } catch (const std::exception&) {
        debug::LogFormat(common::format(L"Airplane(%s): Unable to load FallSmoke(%s)") % DescName %
                         smoke.ParticleSystem);
      }
    }
  }
  // An airplane that is already dead at set-up is still falling: it needs Flying mode, or Live
  // would never run its crash test, and its smoke has to be turned on again.
  if (flags_ & flags::Dead) {
    current_.Mode = Flying;
    if (FallSmoke) FallSmoke->ResumeEmission();
  }
  {
    std::lock_guard<common::CriticalSection> guard(lock_);
    next_ = current_;
  }
  // Has to follow the copy above, since the frames are chosen from the next state's mode.
  RefreshFrames();
}

void Airplane::Start() {
  Unit::Start();
  if (!(flags_ & flags::Cargo)) return;
  // The link may be missing here, so the carrier is found by looking for the unit that has this
  // airplane among its passengers. The loop ends at the first object of another kind and so relies
  // on the set keeping units together.
  if (!HasAirfield()) {
    map::ObjectSet& objects = map::GameMap::Instance().GetObjects();
    for (auto it = objects.KindBegin(KindUnit); it != objects.end(); ++it) {
      const GameObjectPtr& object = *it;
      if (object->GetKind() != KindUnit) break;
      const auto* unit = dynamic_cast<const Unit*>(object.get());
      if (unit && unit->GetPassengers().Contains(*this)) {
        Airfield = object;
        break;
      }
    }
  }
  if (!HasAirfield()) throw common::failure(COMMON_HERE, L"%s - airplane is cargo without airfield") % Name;
  StopAllSounds();
  SetMode(NextPlane(), Parked);
}

void Airplane::ApplyChanges() { GameObjectLeaf::ApplyChanges(); }

// ---- The tick -------------------------------------------------------------------------------------

void Airplane::Live(int tick) {
  if (HasLived(tick)) return;
  AirplaneState& next = NextPlane();
  // Repeated each tick of the fall, so that a path, leader or burst set after death does not last.
  if (flags_ & flags::Dead) {
    SetPath(nullptr);
    Leader.reset();
    StopFiring();
  }
  // On the airfield the tick starts from the transform relative to it, so the airfield's own
  // motion stays out of the airplane's step. This has to come before the unit's tick, which works
  // on the next state.
  if (HasAirfield() && current_.Mode != Parked && !(flags_ & flags::Cargo)) {
    next.Matrix = LocalTransform;
    next.Update();
  }
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
  // Runs after the unit's tick because it tests the step just made, from the current position to
  // the next. A shot-down airplane gets here too, as StartFalling puts it in Flying mode.
  if (!HasAirfield() && current_.Mode == Flying && !(flags_ & (flags::Cargo | flags::Dying))) CrashTest();
  if (FallSmoke) {
    const AirplaneDesc* desc = PlaneDesc();
    math::mat4x4 locator;
    if (desc && model_.IsValid() && model_.IsValidLocator(desc->FallSmokeDesc.Locator)) {
      locator = model_.GetLocatorMatrix(desc->FallSmokeDesc.Locator);
    }
    // The locator's matrix is in model space, so it is multiplied first and the airplane's world
    // transform second.
    FallSmoke->SetTransform(locator * current_.Matrix);
  }
}

void Airplane::CrashTest() {
  AirplaneState& next = NextPlane();
  map::GameMap& map = map::GameMap::Instance();
  const math::vec3 position = next.GetPosition();
  float ground = 0.0f;
  if (map.GetGridHeight(position, ground)) SetFlags(flags::PlacementPending, false);
  // Ground below height 0 counts as 0: over ground at -5 the airplane crashes at a height of 0.03
  // or less, not at -4.97.
  ground = std::max(ground, 0.0f);
  std::int32_t terrain = 0;
  // With ground at 12, a height of 12.02 is a ground hit and takes the terrain type found there.
  // At 12.5 the whole step is traced as a line, so a fast airplane cannot jump over a thin object
  // between two ticks; if nothing is hit, it flies on.
  if (ground + GroundContact < position.y) {
    math::vec3 hit;
    GameObjectPtr object(this);
    int part = -1;
    if (!map.TraceLine(current_.GetPosition(), position, hit, object, part)) return;
    next.SetTranslation(hit);
    map.MoveObject(GameObjectPtr(this));
    terrain = HitInAirTerrain;
  } else {
    terrain = map.GetTerrainType(position);
  }
  Crash(terrain);
}

void Airplane::Crash(std::int32_t terrainType) {
  const AirplaneDesc* desc = PlaneDesc();
  if (desc && !desc->ExplosionDescName.empty()) {
    try {
      Transformation at;
      at.Matrix = current_.Matrix;
      at.Update();
      const GameObjectPtr explosion = CreateObject(desc->ExplosionDescName, at);
      // Only a Detonation takes the terrain type, and it gets it before Start; an explosion of
      // another type is simply started.
      if (explosion->GetLeafId() == Detonation::Id) static_cast<Detonation&>(*explosion).Detonate(terrainType, -1.0f);
      explosion->Start();
      map::GameMap::Instance().AddObject(explosion);
    } catch (const common::exception&) {
      // A wrong explosion name costs only the effect: the airplane still dies below.
      debug::LogFormat(common::format(L"Incorrect ExplosionDescName(%s) in %s") % desc->ExplosionDescName % DescName);
    }
  }
  // Holds a reference to the end of the method, because the death may release the last other one
  // while members are still used below.
  const GameObjectPtr keep(this);
  // The unit's death is called directly: Airplane::Die would return at once for an airplane the
  // fall has already marked dead.
  Unit::Die();
  SpawnRemains();
  if (FallSmoke) FallSmoke->StopEmission();
  FallSmoke.reset();
  StopAllSounds();
}

// ---- Death ----------------------------------------------------------------------------------------

void Airplane::Die() {
  // A parked airplane has nowhere to fall, so it dies and leaves its remains at once. One in the
  // air only starts falling here, and Crash completes its death later.
  if (flags_ & flags::Cargo) {
    Unit::Die();
    SpawnRemains();
    return;
  }
  if (flags_ & flags::Dead) {
    if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Already dead!!!"));
    return;
  }
  StartFalling();
}

void Airplane::StartFalling() {
  AirplaneState& next = NextPlane();
  // Live tests for a crash only in Flying mode, so an airplane shot down in an attack run or
  // approach has to change mode or it would never hit anything.
  SetMode(next, Flying);
  SetPath(nullptr);
  SetMoveState(next, Stopped);
  MoveFlags &= ~(MoveActive | Driving | Steering);
  next.TargetTurnRate = next.TurnRate = 0.0f;
  if (FallSmoke) FallSmoke->ResumeEmission();
  if (const AirplaneDesc* desc = PlaneDesc()) {
    StopSound(desc->UnitSound.Moving);
    PlaySound(desc->GameObjectSound.DeathSound);
  }
  SetDead();
}

void Airplane::ReleaseLinks() {
  Unit::ReleaseLinks();
  Airfield.reset();
  // A sortie's landing order names the airfield, whose own list may name this airplane: an airplane
  // that leaves the game keeps none of them.
  for (CommandList* list : {&MoveCommands, &AttackCommands, &StateCommands}) {
    for (const GameObjectCommandPtr& command : *list) command->Cancel();
    list->clear();
  }
}

// ---- Carriage -------------------------------------------------------------------------------------

void Airplane::OnLoad(const math::mat4x4& world, GameObject& carrier) {
  Unit::OnLoad(world, carrier);
  AirplaneState& next = NextPlane();
  SetMoveState(next, Stopped);
  SetMode(next, Parked);
  StopAllSounds();
  next.TargetSpeed = 0.0f;
  next.TargetTurnRate = 0.0f;
  // These two flags hold the airplane on its parking place until TakeOff clears them.
  MoveFlags |= Braking | HoldTurn;
  MoveFlags &= ~(MoveActive | Driving | Steering);
  SetPath(nullptr);
  for (const partsys::ParticleSystemPtr& exhaust : Exhausts) exhaust->StopEmission();
  Exhausts.clear();
  ExhaustLocators.clear();
  Airfield = &carrier;
}

void Airplane::OnUnload(const math::mat4x4& /*world*/, GameObject& carrier) {
  math::mat4x4 placement = current_.Matrix;
  // A transform equal to the carrier's own means the airplane has no place of its own yet, so it
  // is put at the spawn locator, carried from the carrier's model space into the world. Otherwise
  // it leaves from where it stands.
  if (placement.Equals(carrier.CurrentState().Matrix)) {
    math::mat4x4 spawn;
    if (AirfieldLocator(carrier, carrier.GetDesc() ? carrier.GetDesc()->AirfieldSpawnLocator : -1, spawn)) {
      placement = spawn * carrier.CurrentState().Matrix;
    }
  }
  Unit::OnUnload(placement, carrier);
  // Set before TakeOff, which does nothing without an airfield.
  Airfield = &carrier;
  TakeOff();
}

void Airplane::TakeOff() {
  if (!HasAirfield()) return;
  const GameObject& airfield = *Airfield;
  const GameObjectDescPtr& fieldDesc = airfield.GetDesc();
  const math::vec3 start = AirfieldLocatorPosition(airfield, fieldDesc ? fieldDesc->AirfieldStartLocator : -1);
  MoveFlags &= ~(Braking | HoldTurn);
  AirplaneState& next = NextPlane();
  // Multiplying by the airfield's inverse gives the place relative to it: with an unrotated
  // airfield at x = 100 and the airplane at x = 110, the local x is 10. The goal is a locator
  // position in the same frame, so both stay valid when the airfield moves.
  LocalTransform = current_.Matrix * airfield.CurrentState().Inverse;
  next.Matrix = LocalTransform * airfield.CurrentState().Matrix;
  next.Update();
  next.Goal = start;
  SetMode(next, TaxiToStart);
  {
    std::lock_guard<common::CriticalSection> guard(lock_);
    // The current state must leave Parked at once, because Live looks at its mode to decide
    // whether to step in the airfield's frame.
    current_ = next;
  }
  SetFlags(flags::Changed, false);
  // Set after the copy, so only the next state carries the new movement state.
  SetMoveState(next, Pathfinding);
  MoveFlags |= MoveActive;
  if (const AirplaneDesc* desc = PlaneDesc()) PlaySound(desc->AccelerationSound);
}

// ---- Placement ------------------------------------------------------------------------------------

void Airplane::ResetPlacementTransform() {
  AirplaneState& next = NextPlane();
  // The drawn placement is the simulated one, taken over unaltered.
  next.Render.Matrix = next.Matrix;
  next.Render.Normal = next.Normal;
  next.Render.Yaw = next.Yaw;
}

void Airplane::CommitPlacementTransform() { current_.Render = next_.Render; }

void Airplane::RenderShadow() {
  if (!(flags_ & flags::Visible)) return;
  render::Renderer* renderer = render::GetRenderer();
  render::Light* lightCamera = renderer != nullptr ? renderer->GetLightCamera() : nullptr;
  // Without a renderer or light camera the cast gives null, the camera below is null too, and the
  // unit's shadow is drawn.
  if (const auto* light = dynamic_cast<const render::DirLight*>(lightCamera)) {
    // A plane high over the ground the light's volume was fitted to casts its shadow from inside that
    // volume; one beside it casts none.
    math::mat4x4 world = GetRenderTransform();
    if (!light->PlaceShadowCaster(world, GetLocalBoundingBox()) || !GetModel().IsValid()) return;
    GetModel().Render(world);
    return;
  }
  // Any other light camera: only a plane it sees casts a shadow.
  const render::Camera* camera = lightCamera != nullptr ? lightCamera->GetCameraPart() : nullptr;
  if (camera && !camera->Intersects(GetWorldBoundingBox())) return;
  Unit::RenderShadow();
}

void Airplane::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  for (const AirplaneState* state : {&current_, &next_}) {
    out.Put(state->Mode);
    out.Put(state->PathDirection);
    out.Put(state->Pitch);
  }
  out.Put(LocalTransform);
  // The airfield goes in by its id, as a pointer's value would differ between runs; 0 stands for
  // none.
  out.Put(HasAirfield() ? Airfield->GetId() : 0);
  out.Put(AttackPoint);
  out.Put(AttackRadius);
  out.Put(BombCountdown);
  out.Put(ShotCountdown);
}

}  // namespace objects
