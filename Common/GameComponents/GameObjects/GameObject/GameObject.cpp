/*
 * Gives game objects their shared behaviour: set-up from a descriptor, the step per tick, death
 * and remains, drawing, hit tests, ownership, cargo and refusal of orders. The simulation writes
 * the next state, and drawing blends the current and next states into renderTransform_, which the
 * simulation must not read. Visibility and control are kept twice, in flags_ for the local player
 * and in sharedFlags_ for the mission's player, so scripts can read the same answer on each
 * machine. An object needs ReinitializeFromDesc before Start. At the end of its life SetDead
 * closes the script and links, and Die takes the object off the map.
 */
#include "GameComponents/GameObjects/GameObject/GameObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "Descs/descs/DescCache.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/FieldDescriptor.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Color.h"
#include "Foundation/math/Integer.h"
#include "Foundation/math/Transcendental.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/Ruine.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Scripts/EventTable.h"

namespace objects {

namespace {

// ReinitializeFromDesc picks between these two by the Soldier flag; an object without a valid
// model gets a bar scale of 0 instead.
constexpr float SoldierBarScale = 1.0f;
constexpr float ModelBarScale = 3.0f;
// Ticks an enemy seen by the local side stays shown.
constexpr std::int32_t SeenTicks = 30;

// Gives null both for an unknown name and for a descriptor of another class, because the cast
// yields null for either. The constructor accepts that null; ReinitializeFromDesc turns it into an
// exception.
GameObjectDescPtr LookUpDesc(const std::wstring& descName) {
  const descs::BasicDescPtr desc = descs::FindDesc(descName);
  return GameObjectDescPtr(dynamic_cast<GameObjectDesc*>(desc.get()));
}

// The log.object names work as switches: what matters is that the event is in the table, not what
// it carries.
bool EventPresent(const wchar_t* name) { return scripts::EventTable::Instance().IsPresent(name); }

// The terrain code a detonation is set off with when it bursts on an object rather than the ground.
constexpr int ObjectHitTerrain = 14;
// How far from the carrier's centre, in lengths of its box's half extents, unloaded members land.
constexpr float BailOutReach = 0.8f;
constexpr float UnloadReach = 1.3f;

// An angle in [-pi, pi] from one value of a generator.
float RandomTurn(math::RandomGenerator& random) {
  // A draw of 0 gives -pi and a draw of 32767 gives pi; 8192 gives about -pi/2.
  return (static_cast<float>(random.Next()) * 2.0f / 32767.0f - 1.0f) * math::Pi;
}

// One step of a dying object's remains, for a name picked from one of its lists (none when empty): a
// step that fails is logged with the message (the name and the dying object's descriptor) and the
// next step still runs.
template <class Step>
void RemainsStep(const wchar_t* message, const std::wstring& name, const std::wstring& owner, Step step) {
  if (name.empty()) return;
  // Just common::exception is caught, so an exception of another type still leaves SpawnRemains
  // and skips the later steps.
  try {
    step();
  } catch (const common::exception&) {
    // The arguments go in as name, then owner, so a message needs exactly two placeholders in that
    // order.
    debug::LogFormat(common::format(message) % name % owner);
  }
}

// The unit a transport link names, when the carrier's descriptor says it drives it.
Unit* DrivenUnit(const GameObjectPtr& transport, const GameObjectDescPtr& desc) {
  // The kind test has to stay ahead of the static_cast, which checks nothing itself. An
  // UnloadLocator of -1 marks a descriptor whose object does not drive its transport.
  if (!transport || transport->GetKind() != KindUnit || !desc || desc->UnloadLocator == -1) return nullptr;
  return static_cast<Unit*>(transport.get());
}

}  // namespace

std::int32_t CurrentSimulationTick() { return managers::TimeManager::Instance().GetExecutedTick(); }

// ---- Construction ---------------------------------------------------------------------------------

GameObject::GameObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
                       std::uint32_t optionBits)
    : DescName(descName),
      desc_(LookUpDesc(descName)),
      kind_(kind),
      flags_(flagBits | flags::Visible),
      sharedFlags_((flagBits | flags::Visible) & flags::Mirrored),
      options_(optionBits),
      id_(id),
      owner_(managers::ObjectManager::Instance().GetNullPlayer()) {}

// Looks up no descriptor, so desc_ starts out null and code that runs before set-up has to test
// it. As in the constructor above, Visible is added whatever the caller passes, and sharedFlags_
// starts with the Mirrored part of the same bits.
GameObject::GameObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
    : kind_(kind),
      flags_(flagBits | flags::Visible),
      sharedFlags_((flagBits | flags::Visible) & flags::Mirrored),
      options_(optionBits),
      owner_(managers::ObjectManager::Instance().GetNullPlayer()) {}

// The owner is handed in rather than asked of the ObjectManager, so this constructor does not need
// that manager's instance. It is also the one that starts without Visible.
GameObject::GameObject(const PlayerPtr& owner)
    : kind_(KindNull), flags_(0), sharedFlags_(0), options_(0), owner_(owner) {}

GameObject::~GameObject() {
  // The state may outlive its wrapper while a call in it returns; the generator does not.
  if (scriptState_.IsOpen()) scriptState_.SetRandomGenerator(nullptr);
}

// ---- Set-up and life ------------------------------------------------------------------------------

void GameObject::ReinitializeFromDesc() {
  if (EventPresent(L"log.object.Create")) {
    debug::LogFormat(common::format(L"CreateGameObject(\"%s\",%i)") % DescName % id_);
  }
  // The Logged flag is set here once, so adding the event to the table later does not affect
  // objects already set up.
  if (EventPresent(L"log.object.State")) SetFlags(flags::Logged);

  // Looked up again because an object may have been built without a descriptor, and because a
  // descriptor of the wrong class must stop the set-up here.
  const descs::BasicDescPtr found = descs::FindDesc(DescName);
  desc_ = GameObjectDescPtr(dynamic_cast<GameObjectDesc*>(found.get()));
  // The test of desc_ comes first: once it is not null, found is not null either and its class
  // name can be read.
  if (!desc_ || found->GetClassName() != GetObjectTypeName()) {
    throw common::failure(COMMON_HERE, L"Incorrect Desc(%s) for %s") % DescName % GetObjectTypeName();
  }
  const GameObjectDesc& desc = *desc_;
  // Values 0 to 15 pass; -1 and 16 both throw.
  if (desc.TargetType < 0 || desc.TargetType > 15) {
    throw common::failure(COMMON_HERE, L"Incorrect TargetType in %s") % DescName;
  }

  // In unsigned arithmetic: an id from a file may be the largest int.
  random_.SetSeed(static_cast<std::uint32_t>(id_) + static_cast<std::uint32_t>(managers::ObjectManager::SeedBase));
  // Fills in just a missing name, so a name given beforehand survives. The counters below have no
  // such test and are reset to the descriptor's full values.
  if (Name.empty()) Name = desc.Name;
  fuel_ = static_cast<float>(desc.Fuel);
  ammo_ = desc.Ammo;
  health_ = desc.Health;
  targetCost_ = desc.TargetCost;

  // Descriptors see models through common::ModelInfo; the models library is the one that makes them.
  model_.SetModel(boost::dynamic_pointer_cast<models::Model>(desc_->GetModel()), desc.StoppedAnimationIndex);
  if (model_.IsValid()) {
    // PivotCount bounds the loop while PivotLocators is indexed, so the count must not exceed the
    // size of that list. A bad locator stops the set-up with the descriptor's name instead of
    // showing up later in play.
    for (int i = 0; i < desc.PivotCount; ++i) {
      if (!model_.IsValidLocator(desc.PivotLocators[i])) {
        throw common::failure(COMMON_HERE, L"Incorrect PivotLocator(%i) in %s") % desc.PivotLocators[i] % DescName;
      }
    }
    barScale_ = (flags_ & flags::Soldier) ? SoldierBarScale : ModelBarScale;
    for (const GameObjectDesc::RotationDescriptor& rotation : desc.Rotations) {
      // AnimateModel passes this frame id on without testing it, and relies on this check having
      // refused -1.
      if (model_.GetLocatorFrameId(rotation.Locator) == -1) {
        throw common::failure(COMMON_HERE, L"Incorrect RotationLocator(%i) in %s") % rotation.Locator % DescName;
      }
    }
  } else {
    barScale_ = 0.0f;
  }

  // Gives the object a drawable place before its first interpolation, which otherwise waits for
  // the Changed flag.
  renderTransform_ = CurrentState().Matrix;
  // Comes last, so the script is set up on an object whose counters, model and random seed are
  // already in place.
  InitializeScript();
}

void GameObject::Start() {
  // Comes before StartScript, so the script starts with the Visible and OwnControlled bits already
  // worked out for the present owner.
  UpdatePlayerRelation();
  if (desc_) PlaySound(desc_->GameObjectSound.IdleSound);
  StartScript();
}

void GameObject::ApplyChanges() {}

void GameObject::Live(int tick) {
  // GetAnimationFactor divides by the distance between the two states' ticks, so the next state
  // must carry its tick before it is drawn.
  NextStateRef().Tick = tick;
  RunScriptMain();
  // Each view hides an enemy it no longer sees once its countdown runs out.
  if (visibilityCountdown_ > 0 && --visibilityCountdown_ == 0) flags_ &= ~flags::Visible;
  // The countdown acts just on the step from 1 to 0. After MarkSeen sets 30, the thirtieth call
  // without a new sighting clears the bit; a counter already at 0 leaves Visible alone, so objects
  // shown for other reasons stay shown.
  if (sharedCountdown_ > 0 && --sharedCountdown_ == 0) sharedFlags_ &= ~flags::Visible;
  // Runs after the script, so a state command that the script queues at the front can begin in the
  // same tick.
  if (RunFrontCommand(*this, StateCommands)) SetFlags(flags::Changed);
}

void GameObject::Die() {
  if (EventPresent(L"log.object.Die")) debug::LogFormat(common::format(L"ObjectDie: %i,\"%s\"") % id_ % Name);
  // Has to precede the death sound, or it would remove that sound with the others.
  StopAllSounds();
  if (desc_) PlaySound(desc_->GameObjectSound.DeathSound, true);
  flags_ = (flags_ | flags::Dying | flags::Changed) & ~flags::Dead;
  ReleaseLinks();
  map::GameMap::Instance().RemoveObject(GameObjectPtr(this));
  // Follows ReleaseLinks on purpose: the change of owner there runs UpdatePlayerRelation, which
  // can set Visible again in both flag words.
  flags_ = (flags_ & ~(flags::VisibleByCamera | flags::Visible)) | flags::InfoChanged;
  sharedFlags_ &= ~flags::Visible;
  // Out of the game now: the state goes with it, not with the object's last reference, which the
  // camera's view of the map holds until a frame looks again (a window that runs several ticks in one
  // frame kept a dead mine's state into the next tick's check, and in the scripts' memory).
  CloseScript();
}

// Ends the object's activity but leaves it on the map; Die does the removal and exchanges Dead for
// Dying. The script, sightings and owner are already released here, so Die repeats those steps on
// an object that has nothing left to give up.
void GameObject::SetDead() {
  SetOptions(options::Controllable, false);
  if (!DieEventName.empty()) {
    // The event carries the id as a double, so a script waiting for it can tell which object died.
    // With no DieEventName, no event is set.
    scripts::EventTable::Instance().Set(DieEventName,
                                        scripts::EventPtr(new scripts::Event(scripts::LuaValue(double(id_)))));
  }
  CloseScript();
  ReleaseLinks();
  SetFlags(flags::NoMoreCommands | flags::Dead | flags::Changed);
}

// May be called more than once, as SetDead and Die both do. The generator is detached while the
// state is still open, so code still running in that state cannot draw from a generator that is
// about to disappear.
void GameObject::CloseScript() {
  scriptFlags_ = 0;
  if (scriptState_.IsOpen()) scriptState_.SetRandomGenerator(nullptr);
  scriptState_.Close();
}

// Stops the script and drops the queued commands, but leaves owner, holder and flags as they are
// and notifies no player, unlike ReleaseLinks.
void GameObject::LeaveUnloadedMap() {
  CloseScript();
  for (CommandList* list : {&DefaultCommands, &MoveCommands, &AttackCommands, &StateCommands}) list->clear();
}

// A second call changes nothing: by then the holder is empty, the list of players is empty, and
// SetPlayer returns early for the same owner.
void GameObject::ReleaseLinks() {
  LeaveTrench();
  ClearSeenBy();
  SetPlayer(managers::ObjectManager::Instance().GetNullPlayer());
}

// The list is swapped out before the loop, so a RemoveSeenBy made while a player forgets the
// object works on an empty list and cannot invalidate the iteration.
void GameObject::ClearSeenBy() {
  std::vector<PlayerPtr> seenBy;
  seenBy.swap(seenBy_);
  for (const PlayerPtr& player : seenBy) player->ForgetObject(*this);
}

void GameObject::SpawnRemains() {
  if (!desc_) return;
  const GameObjectDesc& desc = *desc_;
  map::GameMap& map = map::GameMap::Instance();
  // The current state, not the drawn transform: what is drawn depends on this machine's frames, and
  // the remains must stand at the same place on every peer.
  Transformation placement;
  placement.Matrix = CurrentState().Matrix;
  placement.Update();

  // The index is drawn even if the list of ruins is empty, and the effect and decal indices
  // likewise. The generator therefore moves on by the same number of draws whether or not a step
  // fails, which keeps peers in step.
  const std::wstring ruinName = desc.GetRuinDesc(static_cast<unsigned>(random_.Next()));
  RemainsStep(L"Incorrect RuinDesc(%s) in %s!", ruinName, DescName, [&] {
    const GameObjectPtr ruin = CreateObject(ruinName, placement);
    // The leaf id is what permits the static_cast; a ruin descriptor that creates some other
    // object is still placed, but does not take over the model.
    if (ruin->GetLeafId() == Ruine::Id) static_cast<Ruine&>(*ruin).TakeModel(*this);
    // Without Changed, the first animation update would not build the ruin's drawn transform from
    // its states.
    ruin->SetFlags(flags::Changed);
    ruin->Start();
    map.AddObject(ruin);
  });

  const std::wstring effectName = desc.GetEffectDesc(static_cast<unsigned>(random_.Next()));
  RemainsStep(L"Incorrect EffectDesc(%s) in %s!", effectName, DescName, [&] {
    Transformation at = placement;
    const bool atLocator = model_.IsValid() && model_.IsValidLocator(desc.EffectLocator);
    if (atLocator) {
      // Matrices here apply left to right, so the locator is placed in the object first and then
      // moved with it. For an unrotated object at (10, 0, 5) and a locator 2 above its origin, the
      // effect stands at (10, 2, 5).
      at.Matrix = model_.GetLocatorMatrix(desc.EffectLocator) * placement.Matrix;
      at.Update();
    }
    const GameObjectPtr effect = CreateObject(effectName, at);
    if (effect->GetLeafId() == Detonation::Id) {
      // A detonation must know what it bursts on before Start. At a locator it counts as a hit on
      // an object; otherwise the terrain under the position decides.
      static_cast<Detonation&>(*effect).Detonate(atLocator ? ObjectHitTerrain : map.GetTerrainType(at.GetPosition()),
                                                 -1.0f);
    }
    effect->Start();
    map.AddObject(effect);
  });

  const std::wstring decalName = desc.GetDecalDesc(static_cast<unsigned>(random_.Next()));
  if (decalName.empty()) return;
  // Drawn outside the step, so a decal that fails to be added has still used up its draw. An
  // object without a decal returns above and does not draw an angle.
  const float angle = RandomTurn(random_);
  RemainsStep(L"Incorrect DecalDesc(%s) in %s!", decalName, DescName,
              [&] { map.AddDecal(decalName, placement.GetPosition(), -1.0f, angle); });
}

// PostLoad and PreSave: GameObjectArchive.cpp.

// ---- Placement ----------------------------------------------------------------------------------

void GameObject::CorrectPlacement() {
  // The FixPlacement of this class clears the flag again at once, so here the correction is
  // finished when the call returns.
  SetFlags(flags::PlacementPending);
  FixPlacement();
}

bool GameObject::FixPlacement() {
  SetFlags(flags::PlacementPending, false);
  SetFlags(flags::Changed);
  return true;
}

// False, with nothing changed, while a placement is pending and the object is not yet Placed. If
// it is Placed, or nothing was pending, the flag is cleared and the result is true.
bool GameObject::CompletePlacement() {
  if ((flags_ & flags::PlacementPending) && !(flags_ & flags::Placed)) return false;
  SetFlags(flags::PlacementPending, false);
  SetFlags(flags::Changed);
  return true;
}

void GameObject::ApplyRelativeTransform(const math::mat4x4& relative) {
  FixPlacement();
  // The relative matrix stands on the right, so it acts in world axes on top of the next
  // placement. SetPlacementTransform is empty in this class, so a plain object does not move by
  // this call.
  SetPlacementTransform(NextState().Matrix * relative);
}

// Writes the next state alone; hit tests and GetCurrentPosition read the current one and do not
// see the change yet. Update has to follow the matrix, because readers also use the state's
// inverse.
void GameObject::SetTransform(const math::mat4x4& world) {
  GameObjectState& next = NextStateRef();
  next.Matrix = world;
  next.Update();
  SetFlags(flags::Changed);
}

// A plain object keeps no separate placement transform. These three are empty so that OnLoad,
// OnUnload and ApplyRelativeTransform can call them for an object of any kind.
void GameObject::ResetPlacementTransform() {}
void GameObject::SetPlacementTransform(const math::mat4x4& /*placement*/) {}
void GameObject::CommitPlacementTransform() {}

// The lock covers this one read. A caller that asks for the position and then for the motion delta
// may get values from two different ticks.
math::vec3 GameObject::GetCurrentPosition() const {
  std::lock_guard<common::CriticalSection> guard(lock_);
  return CurrentState().Matrix.GetTranslation();
}

math::vec3 GameObject::GetMotionDelta() const {
  std::lock_guard<common::CriticalSection> guard(lock_);
  return motion_;
}

// ---- Presentation ---------------------------------------------------------------------------------

float GameObject::GetAnimationFactor() const {
  const GameObjectState& current = CurrentState();
  const GameObjectState& next = NextState();
  // Avoids a division by zero when both states carry the same tick; 1 then selects the next state.
  if (current.Tick == next.Tick) return 1.0f;
  const float tickLength = managers::TimeManager::SecondsPerTick;
  const float now = managers::TimeManager::Instance().Clock().GameSeconds();
  // With a tick of 0.1 seconds as an example, states at ticks 100 and 101 and a clock at 10.05
  // give 0.05 / 0.1 = 0.5. The result is not clamped: a clock past the next tick gives more than
  // 1, and the drawn position runs on beyond the next state.
  return (now - static_cast<float>(current.Tick) * tickLength) /
         (static_cast<float>(next.Tick - current.Tick) * tickLength);
}

void GameObject::UpdateAnimation() { DoUpdateAnimation(GetAnimationFactor()); }

void GameObject::UpdateAnimationAttached(const math::mat4x4& carrier, bool force) {
  DoUpdateAnimationAttached(GetAnimationFactor(), carrier, force);
}

void GameObject::DoUpdateAnimation(float factor) {
  // An object at rest keeps its last drawn transform and skips the blend; the model's own movement
  // and the particles still go on below.
  if (flags_ & flags::Changed) InterpolateTransform(factor);
  AnimateModel();
  UpdateParticleSystems();
}

void GameObject::DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) {
  // Force serves the case where the carrier moved while this object's own states did not change.
  if ((flags_ & flags::Changed) || force) UpdateRenderTransform(factor, carrier);
  AnimateModel();
  UpdateParticleSystems();
}

void GameObject::AnimateModel() {
  if (!model_.IsValid()) return;
  if (desc_) {
    for (const GameObjectDesc::RotationDescriptor& rotation : desc_->Rotations) {
      model_.SpinFrame(model_.GetLocatorFrameId(rotation.Locator), math::AxisY, rotation.Speed);
    }
  }
  // Has to come after the spins, so that this update of the frames includes them.
  model_.UpdateFrames();
}

void GameObject::UpdateParticleSystems() {
  if (ParticleSystems.empty()) return;
  // Finished systems are dropped before the visibility loop; this is also where the object gives
  // up its references to them.
  ParticleSystems.erase(std::remove_if(ParticleSystems.begin(), ParticleSystems.end(),
                                       [](const partsys::ParticleSystemPtr& system) { return !system->IsAlive(); }),
                        ParticleSystems.end());
  const bool shown = HasFlags(flags::Visible | flags::VisibleByCamera);
  for (const partsys::ParticleSystemPtr& system : ParticleSystems) system->SetVisible(shown);
}

void GameObject::UpdateRenderTransform(float factor, const math::mat4x4& /*carrier*/) { InterpolateTransform(factor); }

void GameObject::InterpolateTransform(float factor) {
  const GameObjectState& current = CurrentState();
  const GameObjectState& next = NextState();
  // Position, normal and yaw are blended separately and the matrix is rebuilt from them, since a
  // direct blend of two rotation matrices is in general no rotation. With factor 0.25, x = 8 and x
  // = 12 give 9. Yaw uses LerpAngle because angles wrap around.
  const math::vec3 position = math::Lerp(current.GetPosition(), next.GetPosition(), factor);
  const math::vec3 normal = math::Lerp(current.Normal, next.Normal, factor);
  const float yaw = math::LerpAngle(current.Yaw, next.Yaw, factor);
  BuildTransform(renderTransform_, yaw, normal, position);
}

void GameObject::Render() {
  if (!(flags_ & flags::Visible) || !model_.IsValid()) return;
  model_.Render(renderTransform_);
  if (!(flags_ & flags::BoxMarker)) return;
  if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->DrawBox(model_.GetBoundingBox(), math::color4(1.0f, 0.0f, 0.0f, 1.0f), renderTransform_);
  }
}

void GameObject::RenderShadow() {
  // The renderer's shadow pass is running: the model draws into it as into the scene.
  if ((flags_ & flags::Visible) && model_.IsValid()) model_.Render(renderTransform_);
}

void GameObject::RenderAll() {
  if ((flags_ & flags::Visible) && model_.IsValid()) model_.RenderAll(renderTransform_);
}

void GameObject::RenderInstanced(managers::InstancingManager& manager) {
  if ((flags_ & flags::Visible) && model_.IsValid()) model_.AddToInstancing(manager, renderTransform_);
}

void GameObject::RenderDebugMarker(const math::color4& colour) {
  render::Renderer* renderer = render::GetRenderer();
  if (!renderer) return;
  renderer->DrawArrow(CurrentState().GetPosition(), math::AxisY, 0.5f, 8, colour, math::mat4x4(),
                      math::color4(0.7f, 0.7f, 0.7f, 1.0f));
}

// Does not look at Visible, so objects hidden from the local player still show in the editor. One
// without a valid model is drawn as an arrow, so it can still be found.
void GameObject::RenderEditor() {
  if (model_.IsValid()) {
    model_.Render(renderTransform_);
  } else {
    RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f));
  }
}

void GameObject::RenderEditorAll() {
  if (model_.IsValid()) {
    model_.RenderAll(renderTransform_);
  } else {
    RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f));
  }
}

// Counts views, so an object inside two of them keeps the flag until both have let it go: 1, 2,
// then 1, then 0. Each LeaveCameraView must match an earlier call of this one, or the test for 0
// no longer fits.
void GameObject::EnterCameraView() {
  ++cameraViewCount_;
  SetFlags(flags::VisibleByCamera);
}

void GameObject::LeaveCameraView() {
  if (--cameraViewCount_ == 0) SetFlags(flags::VisibleByCamera, false);
}

// ---- Geometry -----------------------------------------------------------------------------------

math::box GameObject::GetLocalBoundingBox() const {
  // The box is in the object's own space. Without a model the descriptor's default stands in, and
  // without a descriptor a default-constructed box.
  if (model_.IsValid()) return model_.GetBoundingBox();
  return desc_ ? desc_->DefaultBox : math::box();
}

math::vec3 GameObject::GetTopPoint() const {
  const math::box box = GetLocalBoundingBox();
  math::vec3 top = renderTransform_.GetTranslation();
  // Takes the box as standing on the object's origin: with a half height of 1.5 and an origin at y
  // = 10, the top is at 13. It uses the drawn transform, so the point follows the picture and is
  // not fit for the simulation.
  top.y += 2.0f * box.half.y;
  return top;
}

math::box GameObject::GetWorldBoundingBox() const {
  math::box box = GetLocalBoundingBox();
  box.Transform(CurrentState().Matrix);
  return box;
}

bool GameObject::IsHitByRay(const math::ray& ray) const {
  // The box is aligned to the axes in object space, so the ray is brought there rather than the
  // box to the world. The direction is transformed without the translation.
  const math::mat4x4& toObject = CurrentState().Inverse;
  const math::vec3 origin = math::Transform(ray.origin, toObject);
  const math::vec3 direction = math::TransformNormal(ray.direction, toObject);
  if (model_.IsValid()) {
    math::ray local;
    local.origin = origin;
    local.direction = direction;
    return model_.IntersectsBox(local);
  }
  return GetLocalBoundingBox().TestRay(origin, direction);
}

bool GameObject::IntersectSphere(const math::sphere& sphere, std::vector<DamageZoneHit>& zones) const {
  // Cleared before any return, so a false result leaves the caller with an empty list and no hits
  // from an earlier call.
  zones.clear();
  if (kind_ == KindTransient || !model_.IsValid()) return false;
  math::sphere local = sphere;
  local.Transform(CurrentState().Inverse);
  std::vector<models::DamageZoneHit> hits;
  if (!model_.CollectDamageZones(local, hits)) return false;
  zones.reserve(hits.size());
  // The points are passed on as the model reports them for the local sphere; unlike IntersectRay,
  // nothing here converts them to world space.
  for (const models::DamageZoneHit& hit : hits) zones.push_back(DamageZoneHit{hit.Zone, hit.Point});
  return !zones.empty();
}

// This centre is in object space; it has not been moved to the object's place in the world.
math::vec3 GameObject::GetBoundingCenter() const { return GetLocalBoundingBox().centre; }

namespace {

// The exact test below costs two transforms and six face clips per object, and a line trace asks it of
// every airborne object: this cheaper world-space test says no first for the objects plainly out of
// reach. The model box lies inside the ball about the object's position whose radius is its farthest
// corner from the model origin times the Frobenius norm of the matrix's rotation part (a bound of
// how far the matrix can stretch); the segment missing that ball, with room for the rounding of the
// inverse the exact test uses, cannot meet the box. Only a no is ever answered here, so results stay
// as the exact test alone gives them.
bool SegmentMissesObjectBall(const math::segment& segment, const math::box& box, const math::mat4x4& world) {
  // Row 3 of the matrix holds the translation. On each axis the gap is how far that centre lies
  // outside the segment's range: for a range of 2 to 5, a centre at 9 gives max(4, -7, 0) = 4, and
  // one at 3 gives 0.
  const float(&m)[4][4] = world.m;
  // The box around the segment stands in for it: missing the box, the ball misses the segment.
  const float gapX =
      std::max(std::max(m[3][0] - std::max(segment.p0.x, segment.p1.x), std::min(segment.p0.x, segment.p1.x) - m[3][0]), 0.0f);
  const float gapY =
      std::max(std::max(m[3][1] - std::max(segment.p0.y, segment.p1.y), std::min(segment.p0.y, segment.p1.y) - m[3][1]), 0.0f);
  const float gapZ =
      std::max(std::max(m[3][2] - std::max(segment.p0.z, segment.p1.z), std::min(segment.p0.z, segment.p1.z) - m[3][2]), 0.0f);
  const float gapSq = gapX * gapX + gapY * gapY + gapZ * gapZ;
  // Sums the squares of the nine rotation entries. An unscaled rotation gives 3, so the ball then
  // has about 1.73 times the radius it needs: a loose bound, but not one that falls short.
  float stretch = 0.0f;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) stretch += m[row][column] * m[row][column];
  }
  // The farthest reach of the box from the model origin on each axis. A centre at 1 with a half
  // size of 2 spans -1 to 3, and 1 + 2 = 3 is the larger distance.
  const float ex = std::fabs(box.centre.x) + std::fabs(box.half.x);
  const float ey = std::fabs(box.centre.y) + std::fabs(box.half.y);
  const float ez = std::fabs(box.centre.z) + std::fabs(box.half.z);
  const float radiusSq = (ex * ex + ey * ey + ez * ez) * stretch;
  // Room for rounding: a hundredth of the radius, plus what the inverse's rounding can move a point at
  // these coordinates by.
  // (Pairs of std::max: the list form runs as a loop through memory.)
  const float centreMagnitude = std::max(std::max(std::fabs(m[3][0]), std::fabs(m[3][1])), std::fabs(m[3][2]));
  const float startMagnitude =
      std::max(std::max(std::fabs(segment.p0.x), std::fabs(segment.p0.y)), std::fabs(segment.p0.z));
  const float endMagnitude =
      std::max(std::max(std::fabs(segment.p1.x), std::fabs(segment.p1.y)), std::fabs(segment.p1.z));
  const float magnitude = std::max(std::max(centreMagnitude, startMagnitude), endMagnitude);
  // The margin grows with the largest coordinate because float rounding does: with coordinates up
  // to 500 it is 0.01 + 0.5 = 0.51.
  const float slack = 0.01f + magnitude * 1e-3f;
  // Compared squared without a root: (r * 1.01 + slack)^2 is at most r^2 * 1.03 + slack^2 * 104.
  if (!(gapSq > radiusSq * 1.03f + slack * slack * 110.0f)) return false;
  // The exact test lets a segment or matrix with a NaN or an infinity through; so does this one.
  const float all = segment.p0.x + segment.p0.y + segment.p0.z + segment.p1.x + segment.p1.y + segment.p1.z +
                    m[3][0] + m[3][1] + m[3][2] + stretch + radiusSq;
  // One NaN or infinity among the terms makes the whole sum not finite, so a single test covers
  // them. A sum that overflows merely sends the object on to the exact test.
  if (!std::isfinite(all)) return false;
  // A singular matrix keeps its old inverse, which the bound says nothing about.
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A uniform scale of 0.05 has a determinant of 0.000125, so such an object is left to the exact
  // test even if it is far away.
  return std::fabs(det) >= 1e-3f;
}

}  // namespace

// On false, part and point are left as the caller had them. On true, point is in world space, and
// part is the index of the nearest active zone, or -1 for a model that has no zones.
bool GameObject::IntersectRay(const math::segment& segment, int& part, math::vec3& point) const {
  if (kind_ == KindTransient || !model_.IsValid()) return false;
  if (SegmentMissesObjectBall(segment, model_.GetBoundingBox(), CurrentState().Matrix)) return false;
  math::segment local = segment;
  local.Transform(CurrentState().Inverse);
  math::segment inModel = local;
  // ClipSegment shortens the segment it is given, so a copy is clipped and local stays whole for
  // the zones. The start of the copy is now where the segment enters the model's box.
  if (!model_.GetBoundingBox().ClipSegment(inModel)) return false;
  const models::Model& model = *model_.GetModel();
  const std::vector<std::uint8_t>& active = model_.GetState().ZoneActive;
  int best = -1;
  float bestDistance = FLT_MAX;
  math::vec3 bestPoint = inModel.p0;
  for (std::size_t zone = 0; zone < model.DamageZones.size(); ++zone) {
    // The list of active marks may be shorter than the list of zones; a zone without an entry
    // counts as active.
    if (zone < active.size() && !active[zone]) continue;
    math::segment inZone = local;
    if (!model.DamageZones[zone].Box.ClipSegment(inZone)) continue;
    const float distance = math::DistanceSq(inZone.p0, local.p0);
    // Entry points 4 and 2 units from the start compare as 16 and 4, so the nearer zone wins
    // whatever its index. On a tie the lower index stays, as the test is strict.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(zone);
      bestPoint = inZone.p0;
    }
  }
  // Passing through the box but between the zones is a miss for a model that has zones. Without
  // zones the box itself is the target, and bestPoint still holds the entry point into it.
  if (best < 0 && !model.DamageZones.empty()) return false;
  part = best;
  point = math::Transform(bestPoint, CurrentState().Matrix);
  return true;
}

bool GameObject::GetDamageZoneCenter(int zone, math::vec3& out) const {
  if (!model_.IsValidDamageZone(zone)) return false;
  out = *model_.GetDamageZoneCenter(zone);
  return true;
}

bool GameObject::GetDescLocatorPosition(int n, math::vec3& out) const {
  // Here n is a position in the descriptor's list of pivots, not a locator number. When the result
  // is false, out is not written.
  if (!desc_ || n < 0 || n >= static_cast<int>(desc_->PivotLocators.size())) return false;
  const int locator = desc_->PivotLocators[n];
  if (!model_.IsValidLocator(locator)) return false;
  model_.GetLocatorPosition(out, locator);
  return true;
}

// ---- Animation ----------------------------------------------------------------------------------

void GameObject::StartAnimation(int animation) { model_.SetAnimation(animation); }

void GameObject::PlayAnimation(int animation) {
  model_.SetAnimation(animation);
  const float ticks = model_.GetAnimationLength(animation) * managers::TimeManager::TicksPerSecond;
  // Rounded up, so a part of a tick still counts: at 10 ticks a second, as an example, 1.25
  // seconds are 12.5 and become 13, and an animation begun at tick 200 ends at 213. StartAnimation
  // does not touch this value, so IsAnimationFinished speaks of the last PlayAnimation.
  animationEndTick_ = math::AddInt32(CurrentState().Tick, math::ToInt32(std::ceil(ticks)));
}

bool GameObject::IsAnimationFinished() const { return CurrentState().Tick >= animationEndTick_; }

// ---- Owner ----------------------------------------------------------------------------------------

PlayerPtr GameObject::GetOwnerPlayer() const { return owner_; }

void GameObject::SetPlayer(const PlayerPtr& player) {
  if (player->Id == ownerId_) return;
  // The old owner is told while owner_ still names it, and the new one after both fields have
  // changed. An owner id of 0 stands for no player, for whom no units are listed.
  if (ownerId_ != 0) owner_->RemoveUnit(*this);
  owner_ = player;
  ownerId_ = player->Id;
  if (ownerId_ != 0) {
    owner_->AddUnit(*this);
  } else {
    // An object without an owner must not be hidden later by a countdown left from a sighting
    // under its former owner.
    visibilityCountdown_ = 0;
    sharedCountdown_ = 0;
  }
  SetFlags(flags::InfoChanged);
  UpdatePlayerRelation();
}

void GameObject::UpdatePlayerRelation() {
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const PlayerPtr current = manager.GetCurrentPlayer();
  const bool own = current->Id == ownerId_;
  if (own) {
    // An own object counts as allied too, so code that asks about allies need not ask about Own as
    // well.
    options_ = (options_ | options::Own | options::Allied) & ~options::Enemy;
  } else {
    SetOptions(options::Own, false);
    SetOptions(options::Enemy, AreEnemies(*current, *owner_));
    SetOptions(options::Allied, AreAllies(*current, *owner_));
  }
  // The same relation to the mission's player, for what every machine's scripts read.
  const PlayerPtr mission = manager.GetMissionPlayer();
  const bool missionsOwn = mission->Id == ownerId_;
  const bool missionsEnemy = !missionsOwn && AreEnemies(*mission, *owner_);
  const bool carried = (flags_ & flags::Cargo) != 0;
  // Cargo stays marked visible whatever its side, and PlaceUnloaded corrects that on the way out.
  // Otherwise an enemy is hidden until MarkSeen shows it, while a neutral object, being no enemy,
  // is shown.
  flags_ = carried || !(options_ & options::Enemy) ? flags_ | flags::Visible : flags_ & ~flags::Visible;
  sharedFlags_ = carried || !missionsEnemy ? sharedFlags_ | flags::Visible : sharedFlags_ & ~flags::Visible;
  if (options_ & options::Controllable) {
    flags_ = own ? flags_ | flags::OwnControlled : flags_ & ~flags::OwnControlled;
    sharedFlags_ = missionsOwn ? sharedFlags_ | flags::OwnControlled : sharedFlags_ & ~flags::OwnControlled;
  }
}

// Takes the local bits out of flags_ and puts the mission player's versions in their place, so a
// script gets the same word on each machine.
std::uint32_t GameObject::GetSharedFlags() const {
  // The box marker only the simulation and scripts set: it stands as it is.
  const std::uint32_t shared = (flags_ & ~(flags::LocalOnly & ~flags::BoxMarker)) | sharedFlags_;
  // The local camera differs between machines, so the camera flag is reported whenever the shared
  // view shows the object.
  return (sharedFlags_ & flags::Visible) ? shared | flags::VisibleByCamera : shared;
}

// This can hide but not reveal: a member already hidden in one of the two views stays so, even if
// its carrier is shown there.
void GameObject::HideWhereHidden(const GameObject& carrier) {
  if (!(carrier.flags_ & flags::Visible)) flags_ &= ~flags::Visible;
  if (!(carrier.sharedFlags_ & flags::Visible)) sharedFlags_ &= ~flags::Visible;
}

void GameObject::RestoreOwnControl() {
  if (!(options_ & options::Controllable)) return;
  if (options_ & options::Own) flags_ |= flags::OwnControlled;
  // The local bit above follows the Own option, which refers to this machine's player; the shared
  // bit has to compare with the mission's player instead.
  if (ownerId_ == managers::ObjectManager::Instance().GetMissionPlayer()->Id) sharedFlags_ |= flags::OwnControlled;
}

bool GameObject::IsEnemy(const GameObject& other) const { return AreEnemies(*owner_, *other.owner_); }

bool GameObject::IsAlly(const GameObject& other) const { return AreAllies(*owner_, *other.owner_); }

void GameObject::AddSeenBy(const PlayerPtr& player) {
  // Once per player: passes that see an ally or an aerial object do not take the player out again.
  if (std::find(seenBy_.begin(), seenBy_.end(), player) == seenBy_.end()) seenBy_.push_back(player);
}

// Each sighting sets the countdown back to its full length, so an enemy in constant view stays
// shown. The two views are marked separately, since an object may be seen by one side and not the
// other.
void GameObject::MarkSeen(const PlayerPtr& player, bool local, bool shared) {
  AddSeenBy(player);
  if (local) {
    flags_ |= flags::Visible;
    visibilityCountdown_ = SeenTicks;
  }
  if (shared) {
    sharedFlags_ |= flags::Visible;
    sharedCountdown_ = SeenTicks;
  }
}

// Edits this object's list alone and does not call the player back; ClearSeenBy works from the
// other end and tells each player.
void GameObject::RemoveSeenBy(const Player& player) {
  const auto found =
      std::find_if(seenBy_.begin(), seenBy_.end(), [&](const PlayerPtr& entry) { return entry.get() == &player; });
  if (found != seenBy_.end()) seenBy_.erase(found);
}

// ---- Counters -------------------------------------------------------------------------------------

bool GameObject::TakeCargoChanged() {
  // Reading the mark also clears it, so a change is reported once and a second caller would miss
  // it.
  const bool changed = (flags_ & flags::CargoChanged) != 0;
  SetFlags(flags::CargoChanged, false);
  return changed;
}

// Stores the value as given: it is not limited to GetMaxHealth, and reaching zero does not start
// the object's death here.
void GameObject::SetHealth(float health) {
  health_ = health;
  SetFlags(flags::InfoChanged);
}

void GameObject::ConsumeFuel(float amount) {
  fuel_ = std::max(fuel_ - amount, 0.0f);
  SetFlags(flags::InfoChanged);
}

void GameObject::AddFuel(float amount) {
  // Without a descriptor the maximum is 0, so such an object cannot gain fuel.
  fuel_ = std::min(fuel_ + amount, GetMaxFuel());
  SetFlags(flags::InfoChanged);
}

void GameObject::ConsumeAmmo(std::int32_t n) {
  // Subtracted in 64 bits, so an extreme n cannot overflow. With 10 rounds, n = 15 gives -5 and
  // then 0, while the lowest int gives 2147483658, which is clamped to 2147483647.
  ammo_ = std::max(math::ClampToInt32(std::int64_t{ammo_} - n), 0);
  SetFlags(flags::InfoChanged);
}

float GameObject::GetMaxFuel() const { return desc_ ? static_cast<float>(desc_->Fuel) : 0.0f; }
std::int32_t GameObject::GetMaxAmmo() const { return desc_ ? desc_->Ammo : 0; }
float GameObject::GetMaxHealth() const { return desc_ ? desc_->Health : 0.0f; }

// Ranges from 0 to x with both ends included. Each call advances the generator whose seed and call
// count go into the state check, so a call that depends on one machine's frames would put peers
// out of step.
float GameObject::Random(float x) { return static_cast<float>(random_.Next()) * x * (1.0f / 32767.0f); }

float GameObject::RandomSymmetric(float x) {
  return (static_cast<float>(random_.Next()) * (2.0f / 32767.0f) - 1.0f) * x;
}

// ---- Sound ----------------------------------------------------------------------------------------

void GameObject::PlaySound(const std::wstring& name, bool detached) {
  if (!name.empty()) sound::SoundManager::Instance().PlayObjectSound(*this, name, detached);
}

void GameObject::StopSound(const std::wstring& name) {
  if (!name.empty()) sound::SoundManager::Instance().StopObjectLoop(*this, name);
}

void GameObject::StopAllSounds() { sound::SoundManager::Instance().RemoveObjectSounds(*this); }

// ---- Commands and links ---------------------------------------------------------------------------

GameObjectCommandPtr GameObject::GetCurrentCommand() const {
  return StateCommands.empty() ? GameObjectCommandPtr() : StateCommands.front();
}

// The holder may be any carrier, but only a trench has to be told that its place is free. The link
// is dropped in either case.
void GameObject::LeaveTrench() {
  if (holder_ && holder_->GetLeafId() == Trench::Id) static_cast<Trench&>(*holder_).ClearOccupant();
  holder_.reset();
}

void GameObject::SetTransport(const GameObjectPtr& transport) {
  transport_ = transport;
  unloadDelay_ = desc_ ? desc_->UnloadDelay : 0;
  if (Unit* unit = DrivenUnit(transport_, desc_)) unit->StartEngineEffects();
}

void GameObject::LeaveTransport() {
  // Looked up before the reset, because the answer comes from transport_, which also keeps the
  // unit alive until the last line. The engine effects stop only if the unit can no longer move.
  Unit* unit = DrivenUnit(transport_, desc_);
  if (unit && !unit->CanMove()) unit->StopEngineEffects();
  transport_.reset();
}

bool GameObject::IsInTransport() const { return transport_ != nullptr; }

void GameObject::OnSelected() {}
void GameObject::Select() { SetFlags(flags::Selected); }
void GameObject::Deselect() { SetFlags(flags::Selected, false); }
void GameObject::OnLoad(const math::mat4x4& world, GameObject& carrier) {
  SetFlags(flags::Cargo | flags::Visible);
  // The hook runs before the transform and the holder change; the Cargo flag is already set when
  // the script is called.
  CallScriptCarrierHook("OnLoad", carrier);
  SetTransform(world);
  // Turns the world placement into one relative to the carrier: with an unrotated carrier at x =
  // 100, a world x of 103 becomes 3. The carrier's next state is used because the member's next
  // state has just been written too.
  SetPlacementTransform(world * carrier.NextState().Inverse);
  CommitPlacementTransform();
  holder_ = &carrier;
  map::GameMap::Instance().RemoveObject(this);
}

void GameObject::OnUnload(const math::mat4x4& world, GameObject& carrier) {
  SetFlags(flags::Cargo, false);
  CallScriptCarrierHook("OnUnload", carrier);
  SetTransform(world);
  // Despite the narrow name this clears holder_ for any carrier, and so ends the link that OnLoad
  // made.
  LeaveTrench();
  map::GameMap::Instance().AddObject(this);
  CommitPlacementTransform();
}

void GameObject::PlaceUnloaded(GameObject& member, bool bailOut) {
  // Cargo is always marked visible, so this must come before the member returns to the map;
  // otherwise unloading would reveal it to a player who cannot see the carrier.
  member.HideWhereHidden(*this);
  const float angle = RandomTurn(random_);
  // For half extents of 3, 0 and 4 the length is 5, so a normal unload lands 6.5 away and a
  // bail-out 4. The position keeps the carrier's own height.
  const float reach = math::Length(GetLocalBoundingBox().half) * (bailOut ? BailOutReach : UnloadReach);
  const math::vec3 position =
      CurrentState().GetPosition() + math::vec3(reach * math::Cos(angle), 0.0f, reach * math::Sin(angle));
  math::mat4x4 world;
  world.RotationAxis(math::AxisY, angle);
  world.SetTranslation(position);
  member.OnUnload(world, *this);
  if (bailOut) {
    // The factor runs from 0.5 at a draw of 0 to 1 at 32767, so a member with 100 health keeps
    // between 50 and 100. The draw comes from the carrier's generator, not the member's.
    member.SetHealth(member.GetHealth() * (0.5f + static_cast<float>(random_.Next()) / 65534.0f));
    member.SetFlags(flags::InfoChanged);
  }
  SetFlags(flags::CargoChanged | flags::InfoChanged);
  // Releases the carrier's own transport link; the member's holder was already cleared in
  // OnUnload.
  LeaveTransport();
}
bool GameObject::CanUnloadHere(const math::vec3& /*point*/) { return false; }
bool GameObject::HasCrew() const { return false; }
bool GameObject::HasPassengers() const { return false; }

// ---- Editor -------------------------------------------------------------------------------------

common::FieldDescriptor* GameObject::GetFieldDescriptor(const std::wstring& name) {
  // Made with new and returned as a raw pointer. Its entries point at the object's own Name and
  // DescName, so the view must not be used after the object is gone.
  auto* view = new common::StructFieldDescriptor(this, name);
  view->Add(common::StringFieldDescriptor::Create(&Name, L"Name"));
  view->Add(common::StaticFieldDescriptor::Create(&DescName, L"Desc"));
  return view;
}

// ---- Order handlers: an object fails every order it does not handle -------------------------------

void GameObject::StopAll(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }
// The refusal is written into the command and the object itself stays unchanged; the handlers
// below ignore their other arguments in the same way.
void GameObject::MoveTo(GameObjectCommand& command, const math::vec3&, float) { command.State = GameObjectCommand::Failed; }
void GameObject::TurnTo(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }
void GameObject::Escape(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }
void GameObject::AttackPlace(GameObjectCommand& command, const math::vec3&) {
  command.State = GameObjectCommand::Failed;
}
void GameObject::AttackObject(GameObjectCommand& command, GameObjectPtr, const math::vec3&) {
  command.State = GameObjectCommand::Failed;
}
void GameObject::SecondaryFireTo(GameObjectCommand& command, const math::vec3&) {
  command.State = GameObjectCommand::Failed;
}
void GameObject::Assault(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }
void GameObject::Bomb(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }
void GameObject::Intercept(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::ChangeBattleState(GameObjectCommand& command, int) { command.State = GameObjectCommand::Failed; }
void GameObject::ChangeMovingBehaviour(GameObjectCommand& command, int) { command.State = GameObjectCommand::Failed; }
void GameObject::ChangeFiringBehaviour(GameObjectCommand& command, int) { command.State = GameObjectCommand::Failed; }
void GameObject::ChangeSoldierBehaviour(GameObjectCommand& command, int) { command.State = GameObjectCommand::Failed; }
void GameObject::ChangeMovingStyle(GameObjectCommand& command, int) { command.State = GameObjectCommand::Failed; }
void GameObject::EnableMoving(GameObjectCommand& command, bool) { command.State = GameObjectCommand::Failed; }
void GameObject::Board(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::Connect(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::Load(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::UnloadAll(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }
void GameObject::UnloadAllScript(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }
void GameObject::UnloadLast(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }
void GameObject::Unload(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::Follow(GameObjectCommand& command, GameObjectPtr, float) { command.State = GameObjectCommand::Failed; }
void GameObject::PrepareToTransport(GameObjectCommand& command, GameObjectPtr) {
  command.State = GameObjectCommand::Failed;
}
void GameObject::PrepareToBattle(GameObjectCommand& command, GameObjectPtr) {
  command.State = GameObjectCommand::Failed;
}
void GameObject::Landing(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::Supply(GameObjectCommand& command, GameObjectPtr) { command.State = GameObjectCommand::Failed; }
void GameObject::Mine(GameObjectCommand& command, const math::vec3&) { command.State = GameObjectCommand::Failed; }
void GameObject::MineSearch(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }
void GameObject::Demine(GameObjectCommand& command) { command.State = GameObjectCommand::Failed; }

GameObjectContextCommandDescPtr GameObject::GetContextCommand(GameObject* /*pointed*/, const math::vec3& /*rayStart*/,
                                                              const math::vec3& /*point*/) {
  return nullptr;
}
// Empties the caller's list rather than leaving it as it was, so entries added before this call
// are lost.
void GameObject::GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) { commands.clear(); }
GameObjectContextCommandDescPtr GameObject::GetPositionContextCommand(GameObject* /*pointed*/,
                                                                      const math::vec3& /*point*/) {
  return nullptr;
}
void GameObject::GetStateOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) { commands.clear(); }

// ---- State check ----------------------------------------------------------------------------------

void GameObject::WriteStateCheck(StateWriter& out) const {
  // The order and types of these writes are the format being compared, so a field added or moved
  // here changes the result for all peers alike only if they run the same code.
  out.Put(id_);
  out.Put(kind_);
  // Bits that depend on the local player or camera are masked out here and in the options, since
  // they may differ between peers that are in step.
  out.Put(flags_ & ~flags::LocalOnly);
  out.Put(options_ & ~options::LocalOnly);
  out.Put(scriptFlags_);
  out.Put(Name);
  out.Put(DescName);
  // The seed and the number of calls together show a peer that has made one draw too many, even
  // before that draw affects anything else.
  out.Put(random_.GetSeed());
  out.Put(random_.GetCalls());
  out.Put(ownerId_);
  out.Put(fuel_);
  out.Put(ammo_);
  out.Put(health_);
  out.Put(targetCost_);
  out.Put(animationEndTick_);
  out.Put(unloadDelay_);
  // Links are written as ids, with 0 for none, because addresses differ from one process to
  // another.
  out.Put(holder_ ? holder_->GetId() : 0);
  out.Put(transport_ ? transport_->GetId() : 0);
  for (const CommandList* list : {&DefaultCommands, &MoveCommands, &AttackCommands, &StateCommands}) {
    // The length goes first to keep the lists apart: one move command and no attack command must
    // not read the same as the reverse. The lists must hold no null entries, since each command is
    // read directly.
    out.Put(static_cast<std::uint32_t>(list->size()));
    for (const GameObjectCommandPtr& command : *list) {
      out.Put(command->State);
      out.Put(command->IsHuman);
    }
  }
}

}  // namespace objects
