#pragma once
// The one map of the running game: the terrain patches in the patch quadtree, every object in play
// in the all-objects set (tick order, findable by id) and, unless aerial, in the object quadtree by
// place; the path grid, the selection, the decals and the visibility map. Units, shells, scripts and
// screens add, move and remove objects through it and ask it about the ground: heights, normals,
// terrain types, ray and line hits, picks.
//
// New objects join at once (AddObject); removal is deferred to the start of the next tick
// (FlushRemovedObjects), so a pass over the objects never loses its place. The ground answers come
// from the ground part of every patch, which the map holds from its build to its unload: what the
// cameras see or draw never changes an answer, so every peer's simulation reads the same ground.
// A map is built by MapBuilder: Load reads a map folder through it, tests build maps in memory.
//
// The patches' drawn parts stream with the cameras: each registered view culls the patch slots it
// sees, slots coming into view make their render meshes and textures, and a cache pass drops those
// of slots no view has seen for the keep time (writing edited patches to "Temp/" in its saving
// variant). Streaming never reads or re-places ground or objects. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Singleton.h"
#include "Foundation/common/Timer.h"
#include "Foundation/poly/PolyContext.h"
#include "GameComponents/Decal/Decal.h"
#include "GameComponents/GameMap/GameSpline.h"
#include "GameComponents/GameMap/RailLines.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapLeaf.h"
#include "GameComponents/GameMap/MapRecords.h"
#include "GameComponents/GameMap/ObjectSet.h"
#include "GameComponents/GameMap/QuadTree.h"
#include "GameComponents/GameMap/TerrainMap.h"
#include "GameComponents/GameMap/UnitScanIndex.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/GameMap/Water.h"
#include "GameComponents/GameMap/WaterDesc.h"
#include "GameComponents/GameMap/Zone.h"
#include "GameComponents/VisibilityMap/VisibilityMap.h"

namespace render {
class ColoringEffectInstance;
}

namespace map {

class MapBuilder;

using PatchTree = quadtree::QuadTree<MapLeaf>;
using ObjectTree = quadtree::QuadTree<ObjectLeaf>;

class GameMap {
 public:
  // Map flags.
  enum : std::uint32_t {
    StaticSetChanged = 0x1,   // a standing object joined, moved or left: the views' standing sets
    MovingSetChanged = 0x2,   // a mobile or aerial object did: the views' moving sets
    ForcePatchUpdate = 0x4,   // the editor's views cull again
    RemovalsPending = 0x40000000,
    Loaded = 0x80000000,
  };

  // Where an object is indexed: the box it was indexed with and the leaves under it. An object
  // leaves exactly those leaves, even when its box changed meanwhile (a model taken over).
  struct IndexEntry {
    std::int32_t Id;
    math::box Box;
    quadtree::LeafRange Leaves;
    bool Cells;     // the path cells under the box count the object
    bool InLeaves;  // it stands in the leaves of the range
  };

  // Selection modes of SelectObject.
  enum SelectMode { SelectOnly = 0, SelectToggle = 1, SelectAdd = 2, SelectRemove = 3 };

  // Side of an object leaf, in world units.
  static constexpr float ObjectLeafSize = 32.0f;
  // Object leaves whose height range is recomputed per frame.
  static constexpr int LeavesRefreshedPerFrame = 5;
  // Seconds a slot no view sees keeps its drawn part, and a temporary load its hold.
  static constexpr float PatchKeepTime = 3.0f;
  static constexpr float TemporaryKeepTime = 10.0f;

  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static GameMap& Instance();

  // ---- Lifecycle --------------------------------------------------------------------------------
  bool IsLoaded() const { return (flags_ & Loaded) != 0; }
  // Loads the map folder "MapsRoot/" + name (a path that comes from data: confined to the mounts,
  // ".." refused before anything else happens): the old map is unloaded, "Patches/", "Temp/",
  // "Heights/" and "MiniMap" opened (made when missing), "Params.dat" and "Map.dat" read, the ground
  // part of every patch read in patch order as its load source gives it, "Decals.dat" read. A
  // failure leaves no map: common::file_open_error (or path_not_found_error) for a missing file,
  // common::archive_error naming a damaged one, common::failure "Error Loading Patch %i (%s)" for a
  // patch.
  void Load(const std::wstring& name);
  // Reads "Paths.dat" into the path grid. Any failure clears the grid and raises common::failure
  // "Map is not fully prepared to game (no paths)...".
  void LoadGridMap();
  // Back to no map: patches, objects, selection, removals, decals, grid and layers all go; the
  // files (never the sub-folders) of the map folder's "Temp/" are deleted.
  void Unload();
  // Unload and every flag cleared, the view caches dropped and the cache clock started again on
  // the process clock: the state of a new map. For tests.
  void Reset();

  // ---- The map folder and its map-wide records -----------------------------------------------------
  // The folder the map was loaded from, and the one edited patches are written into (the same);
  // empty handles without a loaded folder.
  const poly::PolyContext& GetMapFolder() const { return mapFolder_; }
  const poly::PolyContext& GetSaveFolder() const { return saveFolder_; }
  const MapDescription& GetDescription() const { return description_; }
  TerrainMap::BlendParams& GetBlendParameters() { return blendParameters_; }  // For tests.
  render::WaterDesc& GetWaterDesc() { return waterDesc_; }
  DistanceModifier& GetDistance() { return distance_; }
  // The overview picture "MiniMap.dds" of the map folder's "MiniMap", a new texture each call (one
  // without data when the file cannot be read); null without a loaded folder.
  render::TexturePtr LoadMiniMapTexture() const;
  WaterSurface& GetWater() { return water_; }  // For tests.
  // The map's colouring instance (params 2, 1, 1, 0), which every patch it makes is given for its
  // passes; made with the map when a renderer exists.
  render::EffectInstance* GetColoringInstance() const;

  // Root "Map" of "Map.dat", class version 3: "BlendParameters", "TerrainLOD", "Layers", "QuadTree"
  // (the slots' vertical extents, "Boxes"), "WaterDesc" (from 1), "Prepared" (from 2), "Distance"
  // (from 3). Reading needs the patch tree built (MapBuilder); the extents go to the builder.
  template <class Archive>
  void save(Archive& archive, const unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, const unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // ---- Patch files ---------------------------------------------------------------------------------
  // "Temp/patch%05d.dat" for source 3, "Patches/patch%05d.dat" for 4, empty for any other; the
  // heights file "Temp/hm%05d.dat" or "Heights/hm%05d.dat" likewise.
  static std::wstring PatchFileName(int index, int source);
  static std::wstring HeightsFileName(int index, int source);
  // The ground part of a slot's patch from its files, as the map tools' loader reads it: source 1 a
  // default patch; 3 the "Temp/" patch with its heights, flagged changed; 4 the patch with its
  // heights. Any failure is logged and a default patch given instead.
  PatchPtr LoadPatch(int index);
  // As the game reads it (what Load does for every slot): source 3 as above, 4 the patch record
  // alone (with the heights it holds inline). Any failure, a source other than 3 and 4 included,
  // raises common::failure "Error Loading Patch %i (%s)".
  PatchPtr StreamPatch(int index);
  // A slot no view shows is held for a decal: it joins the temporary slots for 10 s. False when a
  // view shows it or it is held already.
  bool LoadPatchTemporarily(MapLeaf& slot);
  // Writes the slot's patch and its heights as the source's files through the save folder.
  void SavePatch(MapLeaf& slot, int source);
  // SavePatch; on success the slot's source and state become the source and it is no longer
  // temporary; a common::exception gives false and leaves the slot as it was.
  bool TrySavePatch(MapLeaf& slot, int source);

  // ---- Terrain ----------------------------------------------------------------------------------
  const PatchTree& GetPatchTree() const { return patches_; }
  int GetPatchCount() const { return patches_.GetLeafCount(); }
  MapLeaf& GetPatchSlot(int index) { return patches_.GetLeaf(index); }  // For tests.
  // The patch of a slot (null before the map is built).
  BasePatch* GetPatch(int index) { return patches_.GetLeaf(index).Patch.get(); }
  int GetPatchIndex(const MapLeaf& slot) const { return static_cast<int>(&slot - patches_.Leaves().data()); }
  // The patch slot containing (x, z), -1 outside the map.
  int FindPatchIndex(float x, float z) const { return patches_.FindLeaf(x, z); }
  TerrainLayerContainer& GetLayers() { return layers_; }
  std::int32_t GetTerrainLOD() const { return terrainLOD_; }  // For tests.
  void SetTerrainLOD(std::int32_t lod) { terrainLOD_ = lod; }
  bool IsPrepared() const { return prepared_ != 0; }
  void SetPrepared(bool prepared) { prepared_ = prepared ? 1 : 0; }
  GridMap& GetGridMap() { return grid_; }
  const GridMap& GetGridMap() const { return grid_; }
  VisibilityMap& GetVisibilityMap() { return visibility_; }
  DecalManager& GetDecals() { return decals_; }
  // The zones (cleared at unload) and the splines (kept with the game record).
  ZoneContainer& GetZones() { return zones_; }
  const ZoneContainer& GetZones() const { return zones_; }
  GameSplineContainer& GetSplines() { return splines_; }
  // The rail lines rail cars run on (cleared at unload).
  RailLines& GetRails() { return rails_; }
  const RailLines& GetRails() const { return rails_; }
  // The zone of the object leaf containing (x, z); null outside the map or in a leaf of no zone.
  const Zone* GetZoneAt(float x, float z) const;

  // ---- Objects ----------------------------------------------------------------------------------
  // Takes a new object in (or one leaving a carrier): marks it changed, corrects its placement,
  // updates its render transform, applies its changes and indexes it. An object whose removal is
  // queued stays on the map: the removal is cancelled. An object already on the map is re-indexed
  // at its place and stays in every set once.
  void AddObject(const objects::GameObjectPtr& object);
  // Re-indexes an object on the map after its next state moved; the visibility map follows it.
  // An aerial object only has its placement transform reset. Objects not on the map are left alone.
  void MoveObject(const objects::GameObjectPtr& object);
  // Queues the object's removal for the start of the next tick.
  void RemoveObject(const objects::GameObjectPtr& object);
  // The per-tick pass: every queued object leaves the selection, the index and every set.
  void FlushRemovedObjects();
  // After loading a saved game: the given objects, as they are, replace the map's objects in the
  // sets and the index; removals queued before are dropped.
  void ReinsertObjects(const std::vector<objects::GameObjectPtr>& objects);

  // The object of that id on the map, or the null game object.
  objects::GameObjectPtr GetObjectById(std::int32_t id) const;
  // The first object in set order whose Name is exactly the name, or the null game object.
  objects::GameObjectPtr GetObjectByName(const std::wstring& name) const;

  ObjectSet& GetObjects() { return objects_; }
  const ObjectSet& GetObjects() const { return objects_; }
  ObjectSet& GetUnindexedObjects() { return unindexed_; }
  const ObjectTree& GetObjectTree() const { return objectTree_; }
  // The units of the object leaves filed by their scan positions (UnitScanIndex.h).
  UnitScanIndex& GetUnitScanIndex() { return scanIndex_; }
  ObjectLeaf& GetObjectLeaf(int index) { return objectTree_.GetLeaf(index); }
  // The object leaves an object is indexed in, in leaf order; none for an aerial object or one off
  // the map.
  std::vector<int> GetObjectLeaves(const objects::GameObject& object) const;  // For tests.
  // Recomputes the height ranges of the next few object leaves from the objects in them (an empty
  // leaf shrinks to SeaLevel), going round the leaves frame by frame. Run by the patch cache pass.
  void RefreshObjectLeaves(int count = LeavesRefreshedPerFrame);

  std::uint32_t GetFlags() const { return flags_; }
  void SetFlags(std::uint32_t bits, bool on) { flags_ = on ? flags_ | bits : flags_ & ~bits; }

  // ---- Selection: the list and each selected object's flag 0x4000 --------------------------------
  // Modes: 0 only this object; 1 toggled; 2 added (every selected object flagged again); 3 removed.
  // Other modes do nothing.
  void SelectObject(const objects::GameObjectPtr& object, int mode);
  void ToggleSelected(const objects::GameObjectPtr& object) { SelectObject(object, SelectToggle); }
  void AddToSelection(const std::vector<objects::GameObjectPtr>& objects);
  void SelectSingle(const objects::GameObjectPtr& object) { SelectObject(object, SelectOnly); }
  void ClearSelection();
  void SetSelection(const std::vector<objects::GameObjectPtr>& objects);
  void SetSelectedFlags(bool on);
  objects::GameObjectPtr GetFirstSelected() const;
  const std::vector<objects::GameObjectPtr>& GetSelection() const { return selection_; }

  // ---- Ground queries (x and z of a point unless stated) ------------------------------------------
  // Whether (x, z) lies in the map, its border included.
  bool IsInsideMap(const math::vec3& point) const { return patches_.Contains(point.x, point.z); }
  // The ground under the point: the patch's precomputed table, else its ground raised to a bridge on
  // it; where the patch answers nothing, false with the path grid's estimate, or true with SeaLevel
  // without a grid (and outside the map).
  bool GetGroundHeight(const math::vec3& point, float& height);
  // The ground height, never below SeaLevel.
  bool GetSurfaceHeight(const math::vec3& point, float& height);
  // The middle of the path cell's heights; false, and the height untouched, without a cell.
  bool GetGridHeight(const math::vec3& point, float& height) const;
  // The path cell's normal; untouched without a cell. Always true.
  bool GetGroundNormal(const math::vec3& point, math::vec3& normal) const;
  // The path cell's terrain type inside the map with a grid; 0 otherwise.
  int GetTerrainType(const math::vec3& point) const;
  // Bits of GetBaseHeight's flags.
  enum BaseHeightFlags { BaseGround = 1, BaseSpline = 2, BaseSea = 4, BaseObjectTop = 8 };
  // The highest of the asked heights (patch ground, modifier meshes, SeaLevel, bridge tops), to seat
  // bridges; false outside the map or when an asked height alone is missing.
  bool GetBaseHeight(const math::vec3& point, float& height, int flags);
  // The path surface of the bridge under the point (the one whose position is nearest to a ray cast
  // down from 1000), false without one.
  bool GetObjectTopHeight(const math::vec3& point, float& height) const;
  // The object leaf containing (x, z), -1 outside the map.
  int GetLeafIndex(float x, float z) const { return objectTree_.FindLeaf(x, z); }

  // The terrain hit nearest to the ray's origin (the patches' ray mode `flag`); the point starts at
  // the origin of the world. True when there was a hit inside the map's box.
  bool IntersectRay(const math::ray& ray, math::vec3& point, int flag);
  bool IntersectSegment(const math::segment& segment, math::vec3& point, int flag);
  // A line of fire from start to end: the terrain first, then every object but the ignored one (the
  // shooter, given in `object`) nearer than the best hit so far; ties go to what was found first.
  // `object` becomes the object hit (the null game object for the terrain or nothing), `part` its
  // part index (-1), `hit` the point (the end without a hit). Returns 1 when something was hit.
  std::uint8_t TraceLine(const math::vec3& start, const math::vec3& end, math::vec3& hit,
                         objects::GameObjectPtr& object, int& part);
  // The pickable object (options 0x4) whose hit is nearest to start; the terrain hides nothing.
  objects::GameObjectPtr PickObject(const math::vec3& start, const math::vec3& end, math::vec3& point) const;
  // The drawn object (flag 0x200000) under the mouse ray whose position is nearest to the ray's
  // origin; trees are left out unless aerial. The null game object when none.
  objects::GameObjectPtr GetObjectAt(const math::ray& ray) const;
  // Layers given to CollectObjectsInFrustum are object kinds, 0 to 8; this one stands for all.
  static constexpr int AllLayers = 9;
  // Appends the objects of layers first to last (kinds, see AllLayers) whose bounding box meets the
  // frustum, each once: the object leaves the frustum reaches in walk order, each leaf's objects in
  // its order, then the unindexed objects. The box is tested in the object's own frame, so a long
  // turned unit is not taken for its world-aligned box.
  void CollectObjectsInFrustum(const math::frustrum& frustum, int firstLayer, int lastLayer,
                               std::vector<objects::GameObjectPtr>& out) const;
  // The ray's crossing with the level y = SeaLevel.
  bool IntersectSeaLevel(const math::ray& ray, math::vec3& point) const;

  // ---- Views and drawing (presentation: never read by the simulation) ----------------------------
  // A view cache for the camera under its id, or the next free id when `id` is negative; the
  // camera's first update culls. Returns the id. The next free id moves past it either way.
  int RegisterView(math::BaseCamera* camera, int id = -1);
  // Raises common::failure "Cache[%d] not found" for an id without a view.
  ViewCache& GetCacheEntry(int id);
  // The view of that id, null when there is none.
  ViewCache* FindCacheEntry(int id);
  // Every view lets go of its slots; no view is left.
  void ClearViewCaches();
  // The per-frame view update, in the map tools' form (it also culls when ForcePatchUpdate is set,
  // and rebuilds the meshes of the seen patches) and in the game's form (a view without a camera
  // only refreshes its draw sets). Both return whether the camera had changed.
  bool UpdateVisiblePatches(ViewCache& view);
  bool StreamVisiblePatches(ViewCache& view);
  // The per-frame cache pass after the view updates: slots no view saw for PatchKeepTime drop their
  // drawn part (the saving form first writes edited patches to "Temp/", keeping a slot whose write
  // failed for the next pass), temporary holds end after TemporaryKeepTime, and a few object leaves
  // refresh their heights.
  void UpdatePatchCache() { UpdatePatchCache(false); }
  void UpdatePatchCacheSaving() { UpdatePatchCache(true); }
  const std::vector<MapLeaf*>& GetLoadedSlots() const { return loadedSlots_; }  // For tests and benchmarks.
  const std::vector<MapLeaf*>& GetTemporarySlots() const { return temporarySlots_; }  // For tests.
  std::size_t GetViewCount() const { return viewCaches_.size(); }  // For tests.
  // The clock of the patch cache (its game seconds; tests step it by hand): it decides only what is
  // drawn.
  common::Timer& GetCacheClock() { return cacheClock_; }  // For tests and benchmarks.

  // The patch slots whose boxes meet the frustum, in walk order.
  void CollectPatchSlots(const math::frustrum& frustum, std::vector<int>& slots) const;
  // The object leaves the view's frustum reaches become its leaves, its height range theirs; when
  // the set of leaves changed, both draw-set flags are raised.
  void CullObjectLeaves(ViewCache& view, const math::frustrum& frustum);
  // Rebuilds the view's standing and moving draw sets when the map's flags ask for it (clearing
  // them), entering and leaving the objects' camera views.
  void UpdateDrawSets(ViewCache& view);
  // The slots the last view update saw, kept by the patch streaming.
  std::vector<MapLeaf*>& GetVisibleSlots() { return visibleSlots_; }  // For tests.
  // Every visible patch of the view draws itself (its layers, then its modifier meshes), then the
  // water, then the decals.
  void Render(ViewCache& view);
  // Every visible patch of the view draws the passes of the flags (ReliefPatch::Pass).
  void RenderPass(ViewCache& view, int flags);
  // The standing set (houses with their garrisons), the view's batches flushed, then the moving set.
  void RenderObjects(ViewCache& view);
  void RenderObjectShadows(ViewCache& view);
  // The units of the moving set draw their paths.
  void RenderObjectOverlays(ViewCache& view);
  // Drawn objects interpolate their render transforms between ticks.
  void UpdateAnimations(ViewCache& view);
  // The path-grid overlay's boxes for a view (none while the map has no grid).
  void CollectGridCellsInView(const math::frustrum& view, std::vector<GridMap::OverlayBox>& out) const;
  // The ground point the view's camera looks at (DefGroundLevel where it looks at no ground), kept
  // in the view.
  math::vec3 GetCameraGroundPoint(ViewCache& view);

  // ---- Decals (presentation) ---------------------------------------------------------------------
  // A decal for the ground at the position, unless the path cell there holds 4 already; its patches
  // receive it from BuildPendingDecals or ApplyVisiblePendingDecals.
  void AddDecal(const std::wstring& descName, const math::vec3& position, float size, float angle);
  // The same for a decal as exchanged in XML.
  void AddDecal(const DecalExchangeStruct& decal) { AddDecal(decal.Desc, decal.Position, decal.Size, decal.Angle); }
  // A decal loaded with the map lies on every patch under its footprint (no per-cell limit).
  void RegisterDecal(Decal* decal);
  // Applies pending decals within the frame's budget (5 ms after a frame longer than 30 ms, else
  // 20 ms), those on seen patches first; true when one of them lay on a seen patch.
  bool BuildPendingDecals(float frameTime, bool rebuild);
  // After the seen patches changed: the pending decals on seen patches are applied at once.
  void ApplyVisiblePendingDecals();
  // The decal manager's visible decals become those of the visible slots.
  void RebuildVisibleDecals();
  std::size_t GetPendingDecalCount() const { return seenDecals_.size() + unseenDecals_.size(); }

 private:
  friend struct Loki::CreateUsingNew<GameMap>;
  friend class MapBuilder;
  friend class boost::serialization::access;
  GameMap() = default;
  ~GameMap();
  GameMap(const GameMap&) = delete;
  GameMap& operator=(const GameMap&) = delete;

  // Decals waiting for their patches.
  struct PendingDecal {
    Decal* Entry = nullptr;
    int Slots[5] = {-1, -1, -1, -1, -1};
    bool Seen = false;
  };

  // Sets and index. `useNext` takes the next state's transform instead of the current one.
  void Index(const objects::GameObjectPtr& object, bool useNext);
  // Into the leaves under the box (those it already stands in keep it where it is), the leaf heights
  // widened, the cells under the box counted again.
  void EnterLeaves(const objects::GameObjectPtr& object, const math::box& box);
  void EnterLeaves(IndexEntry& entry, const objects::GameObjectPtr& object, const math::box& box,
                   const quadtree::LeafRange& range);
  // Out of the leaves it stands in, but those of `next` (the leaves under the box it is about to
  // take), and the cells under its box counted again; its entry stays for EnterLeaves.
  void LeaveLeaves(const objects::GameObject& object);
  void LeaveLeaves(IndexEntry& entry, const objects::GameObject& object, const quadtree::LeafRange* next);
  // Out of the leaves and the index.
  void UnindexFromLeaves(const objects::GameObject& object);
  // Out of the index and of every set.
  void Unindex(const objects::GameObject& object);
  std::vector<IndexEntry>::iterator FindEntry(std::int32_t id);
  std::vector<IndexEntry>::const_iterator FindEntry(std::int32_t id) const;
  void ClearIndex();
  void MarkSetChanged(const objects::GameObject& object);
  void CancelRemoval(const objects::GameObjectPtr& object);
  static math::box WorldBox(const objects::GameObject& object, bool useNext);
  // The object as a unit the scans of the units near may find (UnitScanIndex), null for others.
  static objects::Unit* ScannedUnit(const objects::GameObject& object);
  // Path cells under the box take the passability and transparency of the objects standing on them.
  void UpdateCells(const math::box& box);
  void UpdateCell(Cell& cell);

  void RemoveFromSelection(const objects::GameObject& object);
  bool IsSelected(const objects::GameObject& object) const;

  // The patch of the slot under a point inside the map, or null.
  BasePatch* PatchAt(const math::vec3& point);
  // The middle of the path cell's heights, SeaLevel without a cell.
  float GridEstimate(const math::vec3& point) const;
  // The terrain hit nearest to `from` among the patches of the slots a walk reaches; true when there
  // is one inside the map's box.
  template <class Walk, class Hit>
  bool NearestGroundHit(const math::vec3& from, const Walk& walk, const Hit& hit, math::vec3& point);
  // The objects of the object leaves reached by a walk, then the unindexed ones, each visited once
  // per leaf it is in.
  template <class Visit>
  void VisitObjects(const std::vector<int>& leaves, bool withUnindexed, const Visit& visit) const;

  bool SlotSeen(int slot) const;
  // The view update of both forms.
  bool UpdateView(ViewCache& view, bool mapTools);
  void UpdatePatchCache(bool saving);
  // The slot's default patch: flat ground with the layer, or sea, by InitialPatchType.
  PatchPtr MakeDefaultPatch(int layerId) const;
  int FirstLayerId() const { return layers_.Layers.empty() ? 0 : layers_.Layers.front().LayerId; }
  // The patch of a slot read from the source's files in the folder (sources 3 and 4; a source 3
  // patch always with its heights, flagged changed); `heights` reads a source 4 patch's heights too.
  PatchPtr ReadPatch(int index, int source, bool heights, const poly::PolyContext& folder) const;
  // A view lets go of its slots, leaves and draw sets; its camera's next update culls again.
  void EmptyView(ViewCache& view);
  void ReleaseVisibleSlots(ViewCache& view);
  // The slot's drawn part is made; a temporary hold on it ends.
  void AcquireSlot(MapLeaf& slot);
  // Deletes the files (never the sub-folders) of the folder's "Temp/".
  static void EmptyTemp(const poly::PolyContext& folder);
  void FilePendingDecal(const PendingDecal& entry);
  void ApplyPendingDecal(const PendingDecal& entry);

  PatchTree patches_;
  ObjectTree objectTree_;
  UnitScanIndex scanIndex_;
  int refreshCursor_ = 0;
  TerrainLayerContainer layers_;
  std::vector<MapLeaf*> visibleSlots_;
  ObjectSet objects_;
  ObjectSet unindexed_;
  std::vector<IndexEntry> index_;  // by id
  std::vector<objects::GameObjectPtr> pendingRemovals_;
  std::vector<objects::GameObjectPtr> selection_;
  GridMap grid_;
  std::int32_t terrainLOD_ = 0;
  std::uint8_t prepared_ = 0;
  DecalManager decals_;
  std::vector<PendingDecal> seenDecals_;
  std::vector<PendingDecal> unseenDecals_;
  VisibilityMap visibility_;
  ZoneContainer zones_;
  GameSplineContainer splines_;
  RailLines rails_;
  std::uint32_t flags_ = 0;

  poly::PolyContext mapFolder_{boost::intrusive_ptr<poly::PolyContext::Impl>()};
  poly::PolyContext saveFolder_{boost::intrusive_ptr<poly::PolyContext::Impl>()};
  MapDescription description_;
  TerrainMap::BlendParams blendParameters_;
  render::WaterDesc waterDesc_;
  DistanceModifier distance_;
  WaterSurface water_;
  // The map's own instances, made with the map when a renderer exists: the blend one hands the noise
  // to the shared layer-blend effect each frame; the shadow one is kept for the shadow pass.
  std::unique_ptr<LayerBlendEffectInstance> blendInstance_;
  std::unique_ptr<TerrainShadowGenInstance> shadowGenInstance_;
  std::unique_ptr<render::ColoringEffectInstance> coloringInstance_;
  std::vector<math::vec2> recordBoxes_;  // "Boxes" read with the map record, for the builder
  std::map<int, std::unique_ptr<ViewCache>> viewCaches_;
  int nextViewId_ = 0;
  std::vector<MapLeaf*> loadedSlots_;
  std::vector<MapLeaf*> temporarySlots_;
  common::Timer cacheClock_{true};
};

// Builds the map in memory: the map folder loader reads the parameters into MapInfoData, then hands
// over the map record's values, the patches and their vertical extents here and finishes; tests
// build maps directly. Until Finish the map is not loaded, and a builder dropped before Finish
// leaves no map behind.
//
//   map::MapInfoData::Instance() = parameters;              // sizes, heights, sea level
//   map::MapBuilder builder(map::GameMap::Instance());      // the old map unloaded, trees built
//   builder.Map().GetLayers() = layers;                     // the map record's values
//   builder.SetPatch(i, std::move(patch), map::LoadPatches);  // for each patch slot i read
//   builder.SetPatchHeights(boxes);                         // "Boxes" of the map record
//   builder.Finish();                                       // the rest made, linked, loaded
class MapBuilder {
 public:
  // Unloads the map, then builds the patch tree (leaves of PatchSize) and the object tree (leaves of
  // 32 units) over the parameters' map box. Raises common::failure when the parameters give no tree.
  explicit MapBuilder(GameMap& map);
  ~MapBuilder();
  MapBuilder(const MapBuilder&) = delete;
  MapBuilder& operator=(const MapBuilder&) = delete;

  GameMap& Map() { return map_; }
  int GetPatchCount() const { return map_.GetPatchCount(); }
  // The slot of the patch-grid place at a column (along x from the map's low x) and row (along z).
  int GetPatchIndex(int column, int row) const { return map_.patches_.LeafAt(column, row); }
  const math::box& GetPatchBox(int index) const { return map_.patches_.GetLeaf(index).Box; }

  // The patch of a slot and where it is read from; replaces a patch given before. Raises
  // common::failure for a slot outside the grid or a patch of the abstract base type.
  void SetPatch(int index, PatchPtr patch, std::uint8_t loadFrom = LoadPatches);
  void SetPatch(int index, std::unique_ptr<BasePatch> patch, std::uint8_t loadFrom = LoadPatches) {
    SetPatch(index, PatchPtr(patch.release()), loadFrom);
  }
  // The vertical extents of the slots (centre y, half extent), in slot order until either runs out;
  // slots without one keep the map box's height range.
  void SetPatchHeights(const std::vector<math::vec2>& heights);

  // Every slot without a patch gets the default patch (flat at DefGroundLevel with the first layer,
  // or sea, by InitialPatchType); every patch is bound to its slot and linked to its neighbours;
  // patches with heights build their level-of-detail trees once, all neighbours present, and their
  // meshes; the patch tree's heights are gathered; the map is loaded.
  void Finish();

 private:
  GameMap& map_;
  bool finished_ = false;
};

}  // namespace map

BOOST_CLASS_VERSION(map::GameMap, 3)
