#pragma once
// The base of every simulated thing on the map: units, shells, effects, houses, trees, mines, triggers.
//
// An object is made by name from its descriptor with an id (managers::ObjectManager), enters play with
// Start, then every tick first takes over the state it computed in the tick before (ApplyChanges) and
// then computes the next one (Live); it leaves play through Die. It keeps two copies of its per-tick
// state: the current state everybody reads during a tick, and the next state the simulation writes.
// Concrete classes are GameObjectLeaf instances, which hold the two states.
//
// Everything here runs on the main thread, except GetCurrentPosition and GetMotionDelta: the sound
// thread calls them, and they read under the object's own lock, which ApplyChanges holds while it
// replaces the current state; they never read the next state, which the tick writes without it.
// Set-up failures (a descriptor of another class, a target type outside 0..15, a pivot or rotation
// locator the model lacks) raise common::failure from the constructor.
//
// The virtual operations are declared in their fixed order; handlers of order kinds are called by the
// commands' Execute, and their base versions fail the command.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Descs/objects/GameObjectDesc.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/CriticalSection.h"
#include "Foundation/math/Random.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"
#include "GameComponents/GameObjects/GameObject/GameObjectState.h"
#include "Models/ModelInstance.h"
#include "Particles/ParticleSystem.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaValue.h"
#include "Scripts/ScriptObject.h"

namespace common {
class FieldDescriptor;
}
namespace math {
struct color4;
struct ray;
struct segment;
struct sphere;
}
namespace managers {
class InstancingManager;
}

namespace render {
class BasicEffect;
}

namespace objects {

class GameObject;
class GameObjectCommandDesc;
class Unit;
class Player;
class StateWriter;
struct gameobject_savestate;
using GameObjectSaveStatePtr = boost::intrusive_ptr<gameobject_savestate>;

using GameObjectPtr = boost::intrusive_ptr<GameObject>;
using PlayerPtr = boost::intrusive_ptr<Player>;
using GameObjectCommandDescPtr = boost::intrusive_ptr<GameObjectCommandDesc>;
class GameObjectContextCommandDesc;
class GameObjectOrderCommandDesc;
using GameObjectContextCommandDescPtr = boost::intrusive_ptr<GameObjectContextCommandDesc>;
using GameObjectOrderCommandDescPtr = boost::intrusive_ptr<GameObjectOrderCommandDesc>;

// Object kinds, in the order the tick visits them.
enum ObjectKind : std::int32_t {
  KindUnit = 0,
  KindTransient = 1,  // effects, detonations, shells, tracers, torpedoes, triggers
  KindGround = 2,     // mines, trenches, demolitions
  KindBridge = 3,
  KindHouse = 4,
  KindRemains = 5,    // ruins and stands
  KindTree = 6,       // never ticked
  KindNull = 7,       // the null object, never on the map
};

// Bits of the flag word.
namespace flags {
constexpr std::uint32_t Mobile = 0x1;
constexpr std::uint32_t Aerial = 0x4;
constexpr std::uint32_t Water = 0x8;
constexpr std::uint32_t Soldier = 0x10;
constexpr std::uint32_t Train = 0x20;
constexpr std::uint32_t StandingType = 0x40;
constexpr std::uint32_t VehicleType = 0x80;
constexpr std::uint32_t Placed = 0x100;
constexpr std::uint32_t Changed = 0x200;           // the next state differs from the current one
constexpr std::uint32_t Dying = 0x400;
constexpr std::uint32_t Dead = 0x800;
constexpr std::uint32_t RemovalQueued = 0x1000;
constexpr std::uint32_t Cargo = 0x2000;            // inside a carrier
constexpr std::uint32_t Selected = 0x4000;
constexpr std::uint32_t OwnControlled = 0x8000;
constexpr std::uint32_t Strategic = 0x10000;
constexpr std::uint32_t Hovered = 0x20000;
constexpr std::uint32_t PlacementPending = 0x40000;
constexpr std::uint32_t Logged = 0x80000;          // commands and states are logged
constexpr std::uint32_t VisibleByCamera = 0x100000;
constexpr std::uint32_t Visible = 0x200000;
constexpr std::uint32_t BoxMarker = 0x400000;
constexpr std::uint32_t FramesChanged = 0x800000;
constexpr std::uint32_t ZonesChanged = 0x1000000;
constexpr std::uint32_t InfoChanged = 0x2000000;
constexpr std::uint32_t NoMoreCommands = 0x4000000;
constexpr std::uint32_t CargoChanged = 0x8000000;
// Bits that depend on the local player, camera or screen; peers differ in them, so the state check
// leaves them out.
constexpr std::uint32_t LocalOnly =
    Selected | OwnControlled | Hovered | VisibleByCamera | Visible | BoxMarker | InfoChanged | CargoChanged;
// Of those, the bits the object also keeps as the mission's player has them, alike on every machine.
constexpr std::uint32_t Mirrored = Visible | OwnControlled;
}  // namespace flags

// Bits of the script flags word: which scripts the object has and which hooks they define.
namespace scriptflags {
constexpr std::uint32_t DescScript = 0x1;        // the descriptor's script ran at set-up
constexpr std::uint32_t AdditionalScript = 0x2;  // the object has an additional script
constexpr std::uint32_t Main = 0x4;              // "Main" (or "MainAI") runs every tick
constexpr std::uint32_t CheckSplashDamage = 0x8;
constexpr std::uint32_t CheckSplashDamageZones = 0x10;
constexpr std::uint32_t CheckDirectDamage = 0x20;
constexpr std::uint32_t CheckDamage = 0x40;
constexpr std::uint32_t CheckCollision = 0x80;
// Either bit: the object has a script state and its hooks may run.
constexpr std::uint32_t HasScript = DescScript | AdditionalScript;
}  // namespace scriptflags

// One damage zone of the object's model met by a splash: the zone and the point hit, in model space.
struct DamageZoneHit {
  int Zone = -1;
  math::vec3 Point;
};

// Bits of the options word.
namespace options {
constexpr std::uint32_t Bit1 = 0x1;         // a script may give the object to another player
constexpr std::uint32_t Controllable = 0x2;  // belongs to a side that may order it
constexpr std::uint32_t Pickable = 0x4;      // segment picking considers it
constexpr std::uint32_t Own = 0x8;           // belongs to the current player
constexpr std::uint32_t Allied = 0x10;       // allied with the current player, or own
constexpr std::uint32_t Enemy = 0x20;        // enemy of the current player
constexpr std::uint32_t LocalOnly = Own | Allied | Enemy;
}  // namespace options

class GameObject : public scripts::ScriptObject, public sound::SoundEmitter, private boost::noncopyable {
 public:
  // ---- Virtual operations, in their fixed order ------------------------------------------------
  ~GameObject() override;
  virtual const std::wstring& GetObjectTypeName() const = 0;
  virtual int GetLeafId() const = 0;
  virtual void PostLoad();
  virtual void PreSave();
  // Enters play: the player relation, the start sound, the script's start.
  virtual void Start();
  // Takes over the state computed in the tick before (the leaf does it).
  virtual void ApplyChanges();
  virtual void Die();
  // One tick: stamps the next state, runs the script's Main and the front command of the state list.
  virtual void Live(int tick);
  virtual void Render();
  virtual void RenderShadow();
  virtual void RenderAll();
  virtual void RenderInstanced(managers::InstancingManager& manager);
  virtual void RenderDebugMarker(const math::color4& colour);
  // Marks placement pending, then FixPlacement.
  virtual void CorrectPlacement();
  // Completes placement; whether it is complete.
  virtual bool FixPlacement();
  virtual void ApplyRelativeTransform(const math::mat4x4& relative);
  // The damage and collision entry points. The base hands each event to the script's hook of the
  // same name when the script defines it; the script applies the damage itself. Leaves override them.
  // A direct hit: the weapon's damage and caliber, the damage zone hit (any index; an invalid one
  // counts as none), the hit point (unused here) and the distance of the shot.
  virtual void CheckDirectDamage(float damage, float caliber, int zone, const math::vec3& hitPoint, float distance);
  // A splash: the damage, the caliber of the weapon behind it (-1 for none), the model's damage zones
  // the sphere met, and the sphere in world space.
  virtual void CheckSplashDamage(float damage, float caliber, const std::vector<DamageZoneHit>& zones,
                                 const math::sphere& sphere);
  virtual void CheckDamage(float damage);
  // The other object ran into this one.
  virtual void CheckCollision(GameObject& other);
  // Leaves the holder, makes the players that saw it forget it, returns it to the null player.
  virtual void ReleaseLinks();
  // The map is unloaded: the object's orders and its script go, and those of the objects it carries.
  // An order names its target and a script holds its object, so either would otherwise keep the
  // object, and all it holds, for ever once the map has let go of it.
  virtual void LeaveUnloadedMap();
  virtual void OnSelected();
  // The player's selection took the object in or let it go: its selected flag; objects holding
  // others keep their marks with their own.
  virtual void Select();
  virtual void Deselect();
  virtual void OnLoad(const math::mat4x4& world, GameObject& carrier);
  virtual void OnUnload(const math::mat4x4& world, GameObject& carrier);
  virtual bool CanUnloadHere(const math::vec3& point);
  // Whether a member (with its soldier flag) may get out now; objects that carry nobody say no.
  virtual bool CanUnload(int /*soldier*/) { return false; }
  // Writes a world matrix into the next state and derives the rest of the placement.
  virtual void SetTransform(const math::mat4x4& world);
  virtual void ResetPlacementTransform();
  virtual void SetPlacementTransform(const math::mat4x4& placement);
  virtual void CommitPlacementTransform();
  virtual const GameObjectState& CurrentState() const = 0;
  virtual const GameObjectState& NextState() const = 0;
  virtual GameObjectState& NextStateRef() = 0;
  virtual void SetPlayer(const PlayerPtr& player);
  virtual void EnterCameraView();
  virtual void LeaveCameraView();
  virtual math::vec3 GetTopPoint() const;
  virtual math::box GetWorldBoundingBox() const;
  virtual bool IsHitByRay(const math::ray& ray) const;
  virtual math::vec3 GetBoundingCenter() const;
  // A new editor view (owned by the caller): "Name" editable, "Desc" shown.
  virtual common::FieldDescriptor* GetFieldDescriptor(const std::wstring& name);
  virtual bool HasCrew() const;
  virtual bool HasPassengers() const;
  virtual void RenderEditor();
  virtual void RenderEditorAll();
  virtual void StopAll(GameObjectCommand& command);
  virtual void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius);
  virtual void TurnTo(GameObjectCommand& command, const math::vec3& point);
  virtual void Escape(GameObjectCommand& command, const math::vec3& point);
  virtual void AttackPlace(GameObjectCommand& command, const math::vec3& point);
  virtual void AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& point);
  virtual void SecondaryFireTo(GameObjectCommand& command, const math::vec3& point);
  virtual void Assault(GameObjectCommand& command, const math::vec3& point);
  virtual void Bomb(GameObjectCommand& command, const math::vec3& point);
  virtual void Intercept(GameObjectCommand& command, GameObjectPtr target);
  virtual GameObjectState& CurrentStateRef() = 0;
  // The object's debug lines to the on-screen log (scripts::ScreenOutput), as error lines.
  virtual void GetDebugText();
  // Sets the object up from its descriptor: descriptor, counters, generator, model, script.
  virtual void ReinitializeFromDesc();
  // Fills the object's script state: the global functions, then the table "object" with the
  // object's methods and flag constants. Leaves add their own tables after calling this.
  virtual void RegisterScriptFunctions();
  virtual void DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force);
  // Per frame: the render transform between the two states, then the model.
  virtual void DoUpdateAnimation(float factor);
  virtual void UpdateRenderTransform(float factor, const math::mat4x4& carrier);
  virtual void InterpolateTransform(float factor);
  virtual void PlaceUnloaded(GameObject& member, bool bailOut);
  virtual void SetTransport(const GameObjectPtr& transport);
  virtual void LeaveTransport();
  virtual bool IsInTransport() const;
  virtual void ChangeBattleState(GameObjectCommand& command, int value);
  virtual void ChangeMovingBehaviour(GameObjectCommand& command, int value);
  virtual void ChangeFiringBehaviour(GameObjectCommand& command, int value);
  virtual void ChangeSoldierBehaviour(GameObjectCommand& command, int value);
  virtual void ChangeMovingStyle(GameObjectCommand& command, int value);
  virtual void EnableMoving(GameObjectCommand& command, bool enable);
  virtual void Board(GameObjectCommand& command, GameObjectPtr carrier);
  virtual void Connect(GameObjectCommand& command, GameObjectPtr target);
  virtual void Load(GameObjectCommand& command, GameObjectPtr unit);
  virtual void UnloadAll(GameObjectCommand& command);
  virtual void UnloadAllScript(GameObjectCommand& command);
  virtual void UnloadLast(GameObjectCommand& command);
  virtual void Unload(GameObjectCommand& command, GameObjectPtr member);
  virtual void Follow(GameObjectCommand& command, GameObjectPtr target, float distance);
  virtual void PrepareToTransport(GameObjectCommand& command, GameObjectPtr target);
  virtual void PrepareToBattle(GameObjectCommand& command, GameObjectPtr target);
  virtual void Landing(GameObjectCommand& command, GameObjectPtr airfield);
  virtual void Supply(GameObjectCommand& command, GameObjectPtr target);
  virtual void Mine(GameObjectCommand& command, const math::vec3& point);
  virtual void MineSearch(GameObjectCommand& command);
  virtual void Demine(GameObjectCommand& command);
  // The order offered for the object under the cursor (null or the null object for none), seen along
  // the cursor ray from rayStart through the ground point; and for a map position. The list forms
  // replace the vector's contents with the order buttons. The base offers none.
  virtual GameObjectContextCommandDescPtr GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                            const math::vec3& point);
  virtual void GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands);
  virtual GameObjectContextCommandDescPtr GetPositionContextCommand(GameObject* pointed, const math::vec3& point);
  virtual void GetStateOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands);

  // Writes the synchronised state into the state check: what every peer must agree on after a tick.
  // Leaves write their own fields after calling this.
  virtual void WriteStateCheck(StateWriter& out) const;

  // ---- Script and sound views ------------------------------------------------------------------
  std::int32_t GetObjectId() const override { return id_; }
  std::int32_t GetObjectKind() const override { return kind_; }
  bool IsDyingOrDead() const override { return (flags_ & (flags::Dying | flags::Dead)) != 0; }
  // Under the lock: the translation of the current state.
  math::vec3 GetCurrentPosition() const override;
  // Under the lock: the translation of the last takeover of the next state (zero when the object
  // stood still), the motion over the last tick.
  math::vec3 GetMotionDelta() const override;
  common::basic_counted& GetSoundHolder() override { return *this; }

  // ---- Identity and flag words -------------------------------------------------------------------
  std::int32_t GetId() const { return id_; }
  std::int32_t GetKind() const { return kind_; }
  std::uint32_t GetFlags() const { return flags_; }
  bool HasFlags(std::uint32_t bits) const { return (flags_ & bits) == bits; }
  // The flag word as every machine has it, what scripts read: the local-only bits give way to what
  // the mission's player has (ObjectManager::GetMissionPlayer): drawn for it, its own and
  // controllable, in its camera when drawn (no machine's camera counts: each sees the whole map); the
  // selection's, the hover's and the panels' marks read clear. Where the mission's player is this
  // machine's, the drawn and own-controlled bits are this machine's.
  std::uint32_t GetSharedFlags() const;
  // Sets (true) or clears (false) the bits, the mirrored ones as the mission's player has them too.
  void SetFlags(std::uint32_t bits, bool on) {
    flags_ = on ? flags_ | bits : flags_ & ~bits;
    sharedFlags_ = on ? sharedFlags_ | (bits & flags::Mirrored) : sharedFlags_ & ~(bits & flags::Mirrored);
  }
  void SetFlags(std::uint32_t bits) { SetFlags(bits, true); }
  // The drawn bit goes in each view (this machine's player's, the mission's) in which the carrier lacks it.
  void HideWhereHidden(const GameObject& carrier);
  // Own-controlled again in each view whose player owns the object, when it is controllable.
  void RestoreOwnControl();
  std::uint32_t GetOptions() const { return options_; }
  void SetOptions(std::uint32_t bits, bool on) { options_ = on ? options_ | bits : options_ & ~bits; }
  std::uint32_t GetScriptFlags() const { return scriptFlags_; }
  // The object as a unit, or null. A plain field instead of a type query: the scans of what is near
  // a unit ask it of every object around, every tick.
  Unit* AsUnit() const { return unit_; }
  // Returns whether the crew or passengers changed, and forgets it.
  bool TakeCargoChanged();

  void Lock() const { lock_.Enter(); }
  void Unlock() const { lock_.Leave(); }

  // ---- Descriptor and model --------------------------------------------------------------------
  // Null for an object read from an archive until PostLoad set it up.
  const GameObjectDescPtr& GetDesc() const { return desc_; }
  ModelInstance& GetModel() { return model_; }
  const ModelInstance& GetModel() const { return model_; }
  // The model's box when it is valid, else the descriptor's default box.
  math::box GetLocalBoundingBox() const;
  // A sphere in world space against the model's active damage zones, in zone order: each touched
  // zone with the point of its box nearest to the sphere's centre (model space), which splash damage
  // measures its distance factor from. False for transient objects (kind 1), without a valid model
  // or when none is touched.
  bool IntersectSphere(const math::sphere& sphere, std::vector<DamageZoneHit>& zones) const;
  // A segment in world space against the model, for lines of fire and picking: false for transient
  // objects (kind 1) and without a valid model. A model with damage zones is hit only in an active
  // zone, the one nearest to the segment's start (part = the zone's index); a model without zones
  // at its box (part -1). The point is where the segment enters, in world space.
  bool IntersectRay(const math::segment& segment, int& part, math::vec3& point) const;
  // Centre of the model's damage zone; false without a valid model or such a zone.
  bool GetDamageZoneCenter(int zone, math::vec3& out) const;
  // The position of the model locator that the descriptor's pivot table holds at n; false when it
  // has none.
  bool GetDescLocatorPosition(int n, math::vec3& out) const;
  void StartAnimation(int animation);
  // Starts a one-shot animation and notes the tick at which it ends.
  void PlayAnimation(int animation);
  bool IsAnimationFinished() const;

  // ---- Owner ----------------------------------------------------------------------------------
  PlayerPtr GetOwnerPlayer() const;
  std::int32_t GetOwnerId() const { return ownerId_; }
  // Both players have non-zero ids and different (IsEnemy) or equal (IsAlly) alliances.
  bool IsEnemy(const GameObject& other) const;
  bool IsAlly(const GameObject& other) const;
  // The players that saw the object, each once, so they forget it when it releases its links.
  // MarkSeen also shows the object for 30 ticks: on the local screen when `local` (a player allied to
  // this machine's saw it), as the mission's player's when `shared`.
  void MarkSeen(const PlayerPtr& player, bool local = true, bool shared = true);
  void AddSeenBy(const PlayerPtr& player);
  // The player leaves the list.
  void RemoveSeenBy(const Player& player);
  const std::vector<PlayerPtr>& GetSeenBy() const { return seenBy_; }  // For tests.
  // The players that saw the object forget it; the list empties.
  void ClearSeenBy();
  // Own, allied and enemy marks against the current player, and whether the object is drawn.
  void UpdatePlayerRelation();

  // ---- Counters -------------------------------------------------------------------------------
  float GetFuel() const { return fuel_; }
  std::int32_t GetAmmo() const { return ammo_; }
  float GetHealth() const { return health_; }
  void SetHealth(float health);
  void ConsumeFuel(float amount);
  void AddFuel(float amount);
  void ConsumeAmmo(std::int32_t n);
  float GetMaxFuel() const;
  std::int32_t GetMaxAmmo() const;
  float GetMaxHealth() const;
  std::int32_t GetTargetCost() const { return targetCost_; }

  // ---- The object's generator ---------------------------------------------------------------------
  // Uniform in [0, x] and in [-x, x].
  float Random(float x);
  float RandomSymmetric(float x);
  math::RandomGenerator& GetRandomGenerator() { return random_; }

  // ---- Sound ----------------------------------------------------------------------------------
  // A named 3D sound at the current position; owned by the object unless detached. Empty: nothing.
  void PlaySound(const std::wstring& name, bool detached = false);
  void StopSound(const std::wstring& name);
  void StopAllSounds();

  // ---- Commands -------------------------------------------------------------------------------
  // The front command of the state list, or null.
  GameObjectCommandPtr GetCurrentCommand() const;

  // ---- Links ----------------------------------------------------------------------------------
  const GameObjectPtr& GetHolder() const { return holder_; }
  void SetHolder(const GameObjectPtr& holder) { holder_ = holder; }
  // Out of a trench that holds it, if any; the holder link is cleared in any case.
  void LeaveTrench();
  // The carrier the object is loaded into, or null.
  const GameObjectPtr& GetTransport() const { return transport_; }
  std::int32_t GetUnloadDelay() const { return unloadDelay_; }  // For tests.

  // ---- Death ----------------------------------------------------------------------------------
  // The end of a death: raises the die event, stops the script and takes no more commands.
  void SetDead();
  // The descriptor's ruin, effect and decal where the object is drawn, picked with the object's own
  // generator (three draws, a fourth for the decal's turn) so that every peer leaves the same remains.
  // Each of the three stands alone: one that cannot be made is logged and the others still appear.
  void SpawnRemains();

  // ---- Presentation -----------------------------------------------------------------------------
  const math::mat4x4& GetRenderTransform() const { return renderTransform_; }
  // The factor between the two states from the game clock, then DoUpdateAnimation.
  void UpdateAnimation();
  // The same factor, then DoUpdateAnimationAttached: a seated member drawn by its carrier.
  void UpdateAnimationAttached(const math::mat4x4& carrier, bool force);
  // Where the game clock stands between the current and the next state: 1 when both have one tick.
  float GetAnimationFactor() const;
  float GetBarScale() const { return barScale_; }
  std::int32_t GetCameraViewCount() const { return cameraViewCount_; }  // For tests.

  // ---- Script ---------------------------------------------------------------------------------
  // The object's own script state: open while the object has a script.
  scripts::LuaState& GetScriptState() { return scriptState_; }
  // The object has left the simulation (dead, taken off the map by Die, or its map unloaded): nothing
  // calls its script again, and its state goes now, at the same point on every peer, however long
  // something outside the simulation (a sound, the drawing) keeps the object. Closed during a call of
  // its own, it goes once that call returns.
  void CloseScript();
  bool HasScript() const { return (scriptFlags_ & scriptflags::HasScript) != 0; }
  // Runs the text as a chunk of that name in the object's state; nothing without a script. Errors go
  // to the script's _ALERT.
  void DoScript(const std::wstring& text, const std::wstring& chunkName);
  // The same for a chunk's bytes as a script gives them, whatever they hold.
  void DoScript(const std::string& bytes, const std::wstring& chunkName);
  // The script's "Debug", when it defines one.
  void CallScriptDebug();
  // Before a save: the value the script's "PreSave" returns (nil when it returns none). Without a
  // script or the hook, or when the hook fails, the value is left as it was.
  void CallScriptPreSave(scripts::LuaValue& data);
  // After a load: the script's "PostLoad" with the saved value.
  void CallScriptPostLoad(const scripts::LuaValue& data);

  // ---- Saved games ----------------------------------------------------------------------------
  // The object's record (see GameObjectArchive.h), written through a base pointer under the leaf's
  // export key. Defined for the four archives of the engine.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()
  // The save record PreSave made or a load read; null otherwise.
  const GameObjectSaveStatePtr& GetSaveState() const { return saveState_; }  // For tests.

  // The instance name (the descriptor's Name unless a mission gave one) and the descriptor's name.
  std::wstring Name;
  std::wstring DescName;
  std::wstring AdditionalScript;
  // The script event raised at the object's death; none when empty.
  std::wstring DieEventName;

  // Effects attached to the object; drawing state only, never read by the simulation. Each frame
  // drops those that died out and shows the others only while the object is drawn and in view.
  std::vector<partsys::ParticleSystemPtr> ParticleSystems;

  // The four command lists; no kind posts into the first.
  CommandList DefaultCommands;
  CommandList MoveCommands;
  CommandList AttackCommands;
  CommandList StateCommands;

 protected:
  // From creation parameters: the descriptor is looked up at once. Adds the visible flag.
  GameObject(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
             std::uint32_t optionBits);
  // Before reading from an archive: no descriptor, id 0. Adds the visible flag.
  GameObject(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits);
  // The null object: kind 7, all words 0.
  explicit GameObject(const PlayerPtr& owner);

  // The script's parts of set-up, start and tick.
  // Set-up (the last step of ReinitializeFromDesc): with a descriptor script or an additional script,
  // a fresh state with the object's functions and the descriptor's script run in it. A script file
  // that cannot be read counts as empty. Hook bits are clear until the start.
  void InitializeScript();
  // Start (the end of Start): the descriptor script's "Initialize", the additional script, then which
  // hooks the scripts define.
  void StartScript();
  // A restored object's start of its script: the additional script and the probe of the hooks, without
  // "Initialize", which ran in the game that was saved.
  void RestartScript();
  // Each tick: "Main", when defined at the start; the object is then marked changed.
  void RunScriptMain();
  // The carriage hooks "OnLoad" and "OnUnload": the script's function of that name, when it defines
  // one, with the carrier.
  void CallScriptCarrierHook(const char* hook, GameObject& carrier);

  // The rotating parts of the descriptor turned by their angle, the model's animation advanced.
  void AnimateModel();
  // Drops the attached systems that died out and shows the others only while drawn and in view.
  void UpdateParticleSystems();

  // While placement is pending it completes only when the object is placed; completing clears the
  // pending mark and marks the state changed.
  bool CompletePlacement();

  // ---- Descriptor data: re-made from the descriptor by every set-up -----------------------------
  GameObjectDescPtr desc_;
  ModelInstance model_;
  std::int32_t targetCost_ = 0;

  // ---- Synchronised state: equal on every peer after every tick ----------------------------------
  std::int32_t kind_;
  std::uint32_t flags_;
  // The drawn and own-controlled bits (flags::Mirrored) and the drawn bit's countdown as the mission's
  // player has them. Like this machine's own they follow from the owners and the players' spotting,
  // which every machine runs alike, and are neither checked nor saved: the player relation remakes
  // them after loading.
  std::uint32_t sharedFlags_;
  std::int32_t sharedCountdown_ = 0;
  std::uint32_t options_;
  std::uint32_t scriptFlags_ = 0;
  std::int32_t id_ = 0;
  math::RandomGenerator random_{1};
  PlayerPtr owner_;
  std::int32_t ownerId_ = 0;
  float fuel_ = 0.0f;
  std::int32_t ammo_ = 0;
  float health_ = 0.0f;
  scripts::LuaState scriptState_;
  std::vector<PlayerPtr> seenBy_;
  GameObjectPtr holder_;
  std::int32_t animationEndTick_ = 0;
  GameObjectPtr transport_;
  std::int32_t unloadDelay_ = 0;
  // Between PreSave and the writing of the record, and between reading and PostLoad.
  GameObjectSaveStatePtr saveState_;

  // ---- Presentation state: local to this machine, never saved or checked ------------------------
  mutable common::CriticalSection lock_;
  // Written under lock_ by ApplyChanges, read under it by the sound thread.
  math::vec3 motion_;
  float barScale_ = 0.0f;
  std::int32_t cameraViewCount_ = 0;
  std::int32_t visibilityCountdown_ = 0;
  math::mat4x4 renderTransform_;

  // Set by the unit base to the object itself.
  Unit* unit_ = nullptr;
};

}  // namespace objects

BOOST_CLASS_VERSION(objects::GameObject, 2)
