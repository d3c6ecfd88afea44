/*
 * Keeps the map's objects filed where searches look for them, and builds and unloads the map
 * around them. An object is listed in objects_ and stands either in the object tree's leaves or,
 * when aerial, in unindexed_; index_, sorted by id, remembers the box and leaf range it was filed
 * under, so that it can be taken out again after it has moved. Filing a standing object also
 * recounts the path cells under it. Removal has two steps: RemoveObject queues and
 * FlushRemovedObjects takes out. MapBuilder unloads the old map, receives patches and links them
 * in Finish; dropped before that, it leaves an empty map.
 */
#include "GameComponents/GameMap/GameMap.h"

#include "Engine/render/ColoringEffect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace map {

namespace {

bool IdLess(const GameMap::IndexEntry& entry, std::int32_t id) { return entry.Id < id; }

// Whether the object counts for the path cell: standing (not mobile), not a bridge, a tree only
// with its trunk on the cell, and its own box meeting the cell.
bool CountsForCell(const objects::GameObject& object, const math::box& cell) {
  if (object.GetFlags() & objects::flags::Mobile) return false;
  if (object.GetKind() == objects::KindBridge) return false;
  const objects::GameObjectState& state = object.CurrentState();
  // A tree's own box may hang over cells its trunk does not touch, so a small box around its
  // position is tested first.
  if (object.GetKind() == objects::KindTree &&
      !ObjectTree::Overlaps2D(math::box(state.GetPosition(), math::vec3(0.5f, 100.0f, 0.5f)), cell)) {
    return false;
  }
  return cell.TestTransformedBox(object.GetLocalBoundingBox(), state.Matrix);
}

}  // namespace

GameMap& GameMap::Instance() { return common::Singleton<GameMap>::Instance(); }

GameMap::~GameMap() { Reset(); }

// ---- Lifecycle ------------------------------------------------------------------------------------

void GameMap::Unload() {
  // The objects let go of what they hold first: a unit's path holds cells of the grid cleared below.
  const std::vector<objects::GameObjectPtr> leaving(objects_.begin(), objects_.end());
  // The copy holds a reference to each object, so a call that changes objects_ can neither upset
  // these loops nor free an object under them.
  for (const objects::GameObjectPtr& object : leaving) object->ReleaseLinks();
  // Their scripts and orders leave with them, and those of what they carry: what the scripts' memory
  // budget counts must not depend on how long drawing or sound keep an object of the map before, and
  // two units ordered against each other would otherwise hold each other for ever.
  for (const objects::GameObjectPtr& object : leaving) object->LeaveUnloadedMap();
  prepared_ = 0;
  flags_ &= ~Loaded;
  // The views stay registered for the next map; their first update culls it.
  for (auto& entry : viewCaches_) EmptyView(*entry.second);
  visibility_.Clear();
  visibility_.ReleaseFogTexture();
  zones_.Clear();
  rails_.Clear();
  grid_.Clear();
  loadedSlots_.clear();
  visibleSlots_.clear();
  // These pointers lead into the patch tree's leaves, so they are used and dropped before
  // patches_.Clear() below.
  for (MapLeaf* slot : temporarySlots_) slot->Temporary = 0;
  temporarySlots_.clear();
  seenDecals_.clear();
  unseenDecals_.clear();
  decals_.Clear();
  selection_.clear();
  // Walks the object tree's leaves, so it comes before objectTree_.Clear().
  ClearIndex();
  unindexed_.Clear();
  objects_.Clear();
  pendingRemovals_.clear();
  flags_ &= ~RemovalsPending;
  patches_.Clear();
  objectTree_.Clear();
  refreshCursor_ = 0;
  water_.Clear();
  blendInstance_.reset();
  shadowGenInstance_.reset();
  coloringInstance_.reset();
  blendParameters_ = TerrainMap::BlendParams();
  // The global layers are taken down only when they are this map's own; layers installed by
  // another holder stay.
  if (&MapLayers() == &layers_) SetMapLayers(nullptr);
  layers_ = TerrainLayerContainer();
  terrainLOD_ = 0;
  waterDesc_ = render::WaterDesc();
  description_ = MapDescription();
  distance_ = DistanceModifier();
  recordBoxes_.clear();
  EmptyTemp(mapFolder_);
  // Both contexts may share one folder, which is then emptied once.
  if (saveFolder_.GetPointer() != mapFolder_.GetPointer()) EmptyTemp(saveFolder_);
  mapFolder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
  saveFolder_ = mapFolder_;
}

// Goes further than Unload, which keeps the registered views for the next map: here the views,
// their ids, the splines and every flag go too.
void GameMap::Reset() {
  Unload();
  splines_.Clear();
  viewCaches_.clear();
  nextViewId_ = 0;
  cacheClock_ = common::Timer(true);
  flags_ = 0;
}

// The zone is looked up by leaf of the object tree, so all points of one leaf get the same answer.
const Zone* GameMap::GetZoneAt(float x, float z) const { return zones_.FindByLeaf(objectTree_.FindLeaf(x, z)); }

// ---- Objects --------------------------------------------------------------------------------------

void GameMap::CollectGridCellsInView(const math::frustrum& view, std::vector<GridMap::OverlayBox>& out) const {
  grid_.CollectCellsInView(view, out);
}

void GameMap::AddObject(const objects::GameObjectPtr& object) {
  // Taken out and put back in one tick (a crew member leaving its vehicle at once): it stays.
  CancelRemoval(object);
  object->SetFlags(objects::flags::Changed);
  object->CorrectPlacement();
  object->UpdateAnimation();
  object->ApplyChanges();
  // The box is taken from the current state, so this comes after ApplyChanges.
  Index(object, false);
}

// The flag spares an object that is not queued the search through the list. Every entry of the
// object is erased, and the pending bit goes with the last entry, so FlushRemovedObjects has
// nothing to do.
void GameMap::CancelRemoval(const objects::GameObjectPtr& object) {
  if (!(object->GetFlags() & objects::flags::RemovalQueued)) return;
  object->SetFlags(objects::flags::RemovalQueued, false);
  pendingRemovals_.erase(std::remove(pendingRemovals_.begin(), pendingRemovals_.end(), object),
                         pendingRemovals_.end());
  if (pendingRemovals_.empty()) flags_ &= ~RemovalsPending;
}

objects::Unit* GameMap::ScannedUnit(const objects::GameObject& object) {
  // The units a leaf gives the scans: its objects of the unit kind.
  return object.GetKind() == objects::KindUnit ? object.AsUnit() : nullptr;
}

math::box GameMap::WorldBox(const objects::GameObject& object, bool useNext) {
  math::box box = object.GetLocalBoundingBox();
  box.Transform(useNext ? object.NextState().Matrix : object.CurrentState().Matrix);
  return box;
}

// Files the object, or files it again after its flags or place changed. A kind outside 0 to
// KindCount - 1 is not filed at all, not even in objects_. With useNext the box comes from the
// next state, otherwise from the current one.
void GameMap::Index(const objects::GameObjectPtr& object, bool useNext) {
  const int kind = object->GetKind();
  if (kind < 0 || kind >= ObjectSet::KindCount) return;
  objects_.Insert(object);
  // An object that became aerial (or stopped being so) since it was indexed changes sides.
  if (object->GetFlags() & objects::flags::Aerial) {
    UnindexFromLeaves(*object);
    unindexed_.Insert(object);
  } else {
    unindexed_.Erase(*object);
    // Leaves by the old box first, so that old leaves and cells forget the object; its entry stays
    // in index_ and is filled again by EnterLeaves.
    LeaveLeaves(*object);
    EnterLeaves(object, WorldBox(*object, useNext));
  }
  MarkSetChanged(*object);
}

// Gives the first entry whose id is not below the one asked for: the object's entry, the place to
// insert one, or the end. Callers must therefore compare the id before using it.
std::vector<GameMap::IndexEntry>::iterator GameMap::FindEntry(std::int32_t id) {
  return std::lower_bound(index_.begin(), index_.end(), id, IdLess);
}

std::vector<GameMap::IndexEntry>::const_iterator GameMap::FindEntry(std::int32_t id) const {
  return std::lower_bound(index_.begin(), index_.end(), id, IdLess);
}

// Inserting at the place FindEntry gives keeps index_ sorted, which its binary search relies on.
// The insertion can move the other entries, so no reference to an entry may be kept across this
// call.
void GameMap::EnterLeaves(const objects::GameObjectPtr& object, const math::box& box) {
  auto entry = FindEntry(object->GetId());
  if (entry == index_.end() || entry->Id != object->GetId()) {
    entry = index_.insert(entry, IndexEntry{object->GetId(), box, quadtree::LeafRange(), false, false});
  }
  EnterLeaves(*entry, object, box, objectTree_.OverlappingLeaves(box));
}

// Second half of a move. The entry comes with the leaves LeaveLeaves let the object stay in, which
// must lie inside the new range: a leaf outside it would keep the object with no entry telling so.
// The object is inserted only into leaves it does not stand in yet, while the height of every leaf
// in the range is checked against the new box.
void GameMap::EnterLeaves(IndexEntry& entry, const objects::GameObjectPtr& object, const math::box& box,
                          const quadtree::LeafRange& range) {
  const quadtree::LeafRange old = entry.InLeaves ? entry.Leaves : quadtree::LeafRange();
  entry.Box = box;
  entry.Leaves = range;
  entry.InLeaves = true;
  // Remembered here so that leaving recounts the cells of an object that was standing when filed,
  // even if its Mobile flag has changed since.
  entry.Cells = !(object->GetFlags() & objects::flags::Mobile);
  if (objects::Unit* unit = ScannedUnit(*object)) scanIndex_.Enter(*unit, range);
  const bool cells = entry.Cells;
  const float low = box.centre.y - box.half.y;
  const float high = box.centre.y + box.half.y;
  for (int row = range.Row0; row <= range.Row1; ++row) {
    for (int column = range.Column0; column <= range.Column1; ++column) {
      const int leaf = objectTree_.LeafAt(column, row);
      ObjectLeaf& target = objectTree_.GetLeaf(leaf);
      // Still in a leaf it stood in: it keeps its place there.
      const bool stayed = column >= old.Column0 && column <= old.Column1 && row >= old.Row0 && row <= old.Row1;
      if (!stayed) target.Objects.Insert(object);
      math::box& leafBox = target.Box;
      const float leafLow = leafBox.centre.y - leafBox.half.y;
      const float leafHigh = leafBox.centre.y + leafBox.half.y;
      // A leaf's height only grows here; RefreshObjectLeaves shrinks it later. A leaf from 0 to 10
      // taking a box from 8 to 14 becomes 0 to 14, stored as centre 7 and half 7, and the change
      // is passed on to the tree.
      if (low < leafLow || high > leafHigh) {
        const float newLow = std::min(low, leafLow);
        const float newHigh = std::max(high, leafHigh);
        leafBox.centre.y = (newLow + newHigh) * 0.5f;
        leafBox.half.y = (newHigh - newLow) * 0.5f;
        objectTree_.PropagateHeights(leaf);
      }
    }
  }
  // Comes after the loop because UpdateCell finds standing objects through the leaves, so the
  // object must already be in them.
  if (cells) UpdateCells(box);
}

// Without a next range the object leaves every leaf. Its entry remains in index_, marked as being
// in none.
void GameMap::LeaveLeaves(const objects::GameObject& object) {
  const auto entry = FindEntry(object.GetId());
  if (entry != index_.end() && entry->Id == object.GetId()) LeaveLeaves(*entry, object, nullptr);
}

// First half of a move: takes the object out of its leaves, except those it will stand in again
// under `next`, and shortens the entry to what is left. An entry that is in no leaf is left as it
// is.
void GameMap::LeaveLeaves(IndexEntry& entry, const objects::GameObject& object, const quadtree::LeafRange* next) {
  if (!entry.InLeaves) return;
  const IndexEntry left = entry;
  const quadtree::LeafRange& range = left.Leaves;
  // A mobile object moving on over leaves it stands in stays there; EnterLeaves finds it in them.
  // Standing objects leave every leaf, so the cells under their old box no longer count them.
  quadtree::LeafRange stay;
  if (next && !left.Cells) {
    const quadtree::LeafRange& to = *next;
    // The leaves common to both ranges. Moving from columns 3-4 to 4-5 in the same rows stays in
    // column 4, leaves 3 here and enters 5 in EnterLeaves. Moving from 3-4 to 6-7 gives 6-4, which
    // is empty, so the object leaves all of its old leaves.
    stay.Column0 = std::max(range.Column0, to.Column0);
    stay.Column1 = std::min(range.Column1, to.Column1);
    stay.Row0 = std::max(range.Row0, to.Row0);
    stay.Row1 = std::min(range.Row1, to.Row1);
    if (stay.Empty()) stay = quadtree::LeafRange();
  }
  for (int row = range.Row0; row <= range.Row1; ++row) {
    for (int column = range.Column0; column <= range.Column1; ++column) {
      if (column >= stay.Column0 && column <= stay.Column1 && row >= stay.Row0 && row <= stay.Row1) continue;
      objectTree_.GetLeaf(objectTree_.LeafAt(column, row)).Objects.Erase(left.Id);
    }
  }
  entry.Leaves = stay;
  entry.InLeaves = !stay.Empty();
  // The scan index must name the same leaves as the entry, so a unit is entered again with the
  // shorter range, or taken out when no leaf is left.
  if (objects::Unit* unit = ScannedUnit(object)) {
    if (entry.InLeaves) {
      scanIndex_.Enter(*unit, stay);
    } else {
      scanIndex_.Leave(*unit);
    }
  }
  // Only now is the object out of the leaves, so the count under its old box no longer finds it.
  if (left.Cells) UpdateCells(left.Box);
}

// The entry is erased last, because LeaveLeaves needs its range and box to know where the object
// stands.
void GameMap::UnindexFromLeaves(const objects::GameObject& object) {
  LeaveLeaves(object);
  const auto entry = FindEntry(object.GetId());
  if (entry != index_.end() && entry->Id == object.GetId()) index_.erase(entry);
}

// The caller must hold a reference to the object: the sets let go of theirs here, and
// MarkSetChanged still reads its flags afterwards.
void GameMap::Unindex(const objects::GameObject& object) {
  unindexed_.Erase(object);
  UnindexFromLeaves(object);
  objects_.Erase(object);
  MarkSetChanged(object);
}

// Empties the leaves but not objects_ or unindexed_, and recounts no path cells. ReinsertObjects
// recounts them itself; Unload has already cleared the grid.
void GameMap::ClearIndex() {
  scanIndex_.Clear();
  for (ObjectLeaf& leaf : objectTree_.Leaves()) leaf.Objects.Clear();
  index_.clear();
}

void GameMap::MarkSetChanged(const objects::GameObject& object) {
  flags_ |= (object.GetFlags() & objects::flags::Mobile) ? MovingSetChanged : StaticSetChanged;
}

// Refiles the object by its next state; one the map does not hold is ignored. Membership of
// unindexed_ decides here, not the Aerial flag, so an object whose flag changed switches sides at
// its next Index. Observers are moved in both cases.
void GameMap::MoveObject(const objects::GameObjectPtr& object) {
  if (!objects_.Holds(*object)) return;
  if (unindexed_.Contains(object->GetId())) {
    object->ResetPlacementTransform();
  } else {
    // The placement is corrected before the box is taken, so the leaves match the corrected place.
    object->CorrectPlacement();
    const math::box next = WorldBox(*object, true);
    const auto entry = FindEntry(object->GetId());
    if (entry != index_.end() && entry->Id == object->GetId()) {
      // The leaves under the new box, found once for leaving and entering.
      const quadtree::LeafRange to = objectTree_.OverlappingLeaves(next);
      LeaveLeaves(*entry, *object, &to);
      EnterLeaves(*entry, object, next, to);
    } else {
      EnterLeaves(object, next);
    }
  }
  visibility_.UpdateObserverPosition(object->GetId(), object->NextState().GetPosition());
  MarkSetChanged(*object);
}

// Only queues: the object stays in the leaves, lists and selection until FlushRemovedObjects, so
// loops over those sets are not disturbed. The queue holds a reference meanwhile.
void GameMap::RemoveObject(const objects::GameObjectPtr& object) {
  object->SetFlags(objects::flags::RemovalQueued);
  flags_ |= RemovalsPending;
  pendingRemovals_.push_back(object);
}

void GameMap::FlushRemovedObjects() {
  if (!(flags_ & RemovalsPending)) return;
  std::vector<objects::GameObjectPtr> removals;
  // The local list keeps a reference to each object until the method ends, which Unindex needs.
  removals.swap(pendingRemovals_);
  for (const objects::GameObjectPtr& object : removals) {
    object->SetFlags(objects::flags::RemovalQueued, false);
    RemoveFromSelection(*object);
    Unindex(*object);
  }
  flags_ &= ~RemovalsPending;
}

// Replaces all the map's objects by the given list. Queued removals are dropped, so an object that
// was waiting to go stays if the list names it. The selection is not touched.
void GameMap::ReinsertObjects(const std::vector<objects::GameObjectPtr>& objects) {
  // The cells under the standing objects of before are counted again once the new ones stand.
  std::vector<math::box> cellBoxes;
  for (const IndexEntry& entry : index_) {
    if (entry.Cells) cellBoxes.push_back(entry.Box);
  }
  ClearIndex();
  unindexed_.Clear();
  objects_.Clear();
  for (const objects::GameObjectPtr& object : pendingRemovals_) {
    object->SetFlags(objects::flags::RemovalQueued, false);
  }
  pendingRemovals_.clear();
  flags_ &= ~RemovalsPending;
  for (const objects::GameObjectPtr& object : objects) Index(object, false);
  for (const math::box& box : cellBoxes) UpdateCells(box);
}

objects::GameObjectPtr GameMap::GetObjectById(std::int32_t id) const { return objects_.Find(id); }

// Walks the whole list and gives the first object of that name, or the shared null object when
// there is none.
objects::GameObjectPtr GameMap::GetObjectByName(const std::wstring& name) const {
  for (const objects::GameObjectPtr& object : objects_) {
    if (object->Name == name) return object;
  }
  return objects::GetNullGameObject();
}

std::vector<int> GameMap::GetObjectLeaves(const objects::GameObject& object) const {
  std::vector<int> leaves;
  const auto entry = FindEntry(object.GetId());
  if (entry == index_.end() || entry->Id != object.GetId()) return leaves;
  const quadtree::LeafRange& range = entry->Leaves;
  for (int row = range.Row0; row <= range.Row1; ++row) {
    for (int column = range.Column0; column <= range.Column1; ++column) {
      leaves.push_back(objectTree_.LeafAt(column, row));
    }
  }
  // The walk goes by rows and columns, which need not follow the leaf numbers; sorting gives
  // callers rising numbers.
  std::sort(leaves.begin(), leaves.end());
  return leaves;
}

// Fits the heights of the next `count` leaves to the objects in them, going round the tree across
// calls: with 1024 leaves and a count of 16, each leaf's turn comes every 64 calls. This undoes
// the growth EnterLeaves leaves behind when objects move away.
void GameMap::RefreshObjectLeaves(int count) {
  const int leaves = objectTree_.GetLeafCount();
  if (leaves == 0) return;
  for (int k = 0; k < count; ++k) {
    if (refreshCursor_ >= leaves) refreshCursor_ = 0;
    const int leaf = refreshCursor_++;
    ObjectLeaf& target = objectTree_.GetLeaf(leaf);
    float low = FLT_MAX;
    float high = -FLT_MAX;
    for (const objects::GameObjectPtr& object : target.Objects) {
      const auto entry = FindEntry(object->GetId());
      if (entry == index_.end() || entry->Id != object->GetId()) continue;
      low = std::min(low, entry->Box.centre.y - entry->Box.half.y);
      high = std::max(high, entry->Box.centre.y + entry->Box.half.y);
    }
    // A leaf without objects becomes a flat box at sea level instead of keeping the reversed
    // FLT_MAX limits.
    if (low > high) low = high = MapInfoData::Instance().SeaLevel;
    math::box& box = target.Box;
    const float oldLow = box.centre.y - box.half.y;
    const float oldHigh = box.centre.y + box.half.y;
    // Passing heights up the tree is skipped while the leaf has not really changed.
    if (std::fabs(low - oldLow) > math::Epsilon || std::fabs(high - oldHigh) > math::Epsilon) {
      box.centre.y = (low + high) * 0.5f;
      box.half.y = (high - low) * 0.5f;
      objectTree_.PropagateHeights(leaf);
    }
  }
}

// ---- Path cells under standing objects --------------------------------------------------------------

void GameMap::UpdateCells(const math::box& box) {
  std::int32_t column0 = 0, column1 = -1, row0 = 0, row1 = -1;
  if (!grid_.GetCellRange(box, column0, column1, row0, row1)) return;
  for (std::int32_t row = row0; row <= row1; ++row) {
    for (std::int32_t column = column0; column <= column1; ++column) {
      // A place without a stored cell has a template standing for it, which no object changes. The
      // search reads the ground from the grid's table.
      if (Cell* cell = grid_.FindStoredCell(column, row)) {
        UpdateCell(*cell);
        grid_.GetGrid().RefreshGround(column, row);
      }
    }
  }
}

// Counts the cell anew from the objects standing on it instead of adding or subtracting one
// object, so repeated calls give the same values. Transparencies multiply and passabilities add
// up: two objects with 0.5 and 30 each give 0.25 and 60. With no object the cell gets 1 and 0.
void GameMap::UpdateCell(Cell& cell) {
  const math::box cellBox = grid_.GetCellBox(cell);
  std::vector<objects::GameObject*> standing;
  const quadtree::LeafRange range = objectTree_.OverlappingLeaves(cellBox);
  for (int row = range.Row0; row <= range.Row1; ++row) {
    for (int column = range.Column0; column <= range.Column1; ++column) {
      for (const objects::GameObjectPtr& object : objectTree_.GetLeaf(objectTree_.LeafAt(column, row)).Objects) {
        if (CountsForCell(*object, cellBox)) standing.push_back(object.get());
      }
    }
  }
  for (const objects::GameObjectPtr& object : unindexed_) {
    if (CountsForCell(*object, cellBox)) standing.push_back(object.get());
  }
  // An object over several leaves counts once; the product runs in id order.
  std::sort(standing.begin(), standing.end(),
            [](const objects::GameObject* a, const objects::GameObject* b) { return a->GetId() < b->GetId(); });
  standing.erase(std::unique(standing.begin(), standing.end()), standing.end());
  float transparency = 1.0f;
  std::int64_t passability = 0;
  std::int64_t humanPassability = 0;
  for (const objects::GameObject* object : standing) {
    const objects::GameObjectDescPtr& desc = object->GetDesc();
    if (!desc) continue;
    // A float product can depend on the order of its factors, so the id order above makes the
    // result the same whatever order the leaves gave.
    transparency *= desc->Transparency;
    passability += desc->Passability;
    humanPassability += desc->HumanPassability;
  }
  // The sums are 64 bits wide and are capped before being narrowed to a signed byte: 70 + 60 = 130
  // becomes 100, where a bare cast would wrap to -126.
  const auto capped = [](std::int64_t sum) { return static_cast<std::int8_t>(std::clamp<std::int64_t>(sum, -128, 100)); };
  cell.Transparency = transparency;
  cell.Passability = capped(passability);
  cell.HumanPassability = capped(humanPassability);
}

// ---- Selection ----------------------------------------------------------------------------------------

bool GameMap::IsSelected(const objects::GameObject& object) const {
  return std::any_of(selection_.begin(), selection_.end(),
                     [&](const objects::GameObjectPtr& entry) { return entry.get() == &object; });
}

// Changes only the list; the object's selection marks are left to the caller.
void GameMap::RemoveFromSelection(const objects::GameObject& object) {
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                  [&](const objects::GameObjectPtr& entry) { return entry.get() == &object; }),
                   selection_.end());
}

namespace {

// The object's own selection marks (a house's members take theirs with it).
void MarkSelected(objects::GameObject& object, bool on) {
  if (on) {
    object.Select();
  } else {
    object.Deselect();
  }
}

}  // namespace

void GameMap::SelectObject(const objects::GameObjectPtr& object, int mode) {
  switch (mode) {
    case SelectOnly:
      // Clearing comes first, so an object that was already selected ends up marked again rather
      // than deselected.
      ClearSelection();
      MarkSelected(*object, true);
      selection_.push_back(object);
      break;
    case SelectToggle:
      MarkSelected(*object, !(object->GetFlags() & objects::flags::Selected));
      // The flag is read again after marking, so the list follows what Select or Deselect really
      // set.
      if (object->GetFlags() & objects::flags::Selected) {
        selection_.push_back(object);
      } else {
        RemoveFromSelection(*object);
      }
      break;
    case SelectAdd:
      if (!IsSelected(*object)) selection_.push_back(object);
      // Marks the whole selection again, not only the object just added.
      SetSelectedFlags(true);
      break;
    case SelectRemove:
      MarkSelected(*object, false);
      RemoveFromSelection(*object);
      break;
    default:
      break;
  }
}

// Each object is looked for in the list as it grows, so one named twice is added once.
void GameMap::AddToSelection(const std::vector<objects::GameObjectPtr>& objects) {
  for (const objects::GameObjectPtr& object : objects) {
    if (!IsSelected(*object)) selection_.push_back(object);
  }
  SetSelectedFlags(true);
}

void GameMap::ClearSelection() {
  SetSelectedFlags(false);
  selection_.clear();
}

// The old selection is unmarked before the new one is marked, so an object in both ends up
// selected. The list is taken as given, duplicates included.
void GameMap::SetSelection(const std::vector<objects::GameObjectPtr>& objects) {
  SetSelectedFlags(false);
  selection_ = objects;
  SetSelectedFlags(true);
}

void GameMap::SetSelectedFlags(bool on) {
  for (const objects::GameObjectPtr& object : selection_) MarkSelected(*object, on);
}

objects::GameObjectPtr GameMap::GetFirstSelected() const {
  return selection_.empty() ? objects::GetNullGameObject() : selection_.front();
}

// ---- Building ---------------------------------------------------------------------------------------

MapBuilder::MapBuilder(GameMap& map) : map_(map) {
  // The old map goes first. The trees are then built from MapInfoData, which must already hold the
  // new map's parameters.
  map_.Unload();
  const MapInfoData& p = MapInfoData::Instance();
  // The destructor does not run for an object whose constructor throws, so the half-built map is
  // unloaded here.
  try {
    map_.patches_.Build(p.MapBox, p.PatchSize);
    map_.objectTree_.Build(p.MapBox, GameMap::ObjectLeafSize);
    map_.scanIndex_.Build(p.MapBox);
  } catch (...) {
    map_.Unload();
    throw;
  }
  // Until better heights are known, every box spans the full height of the map.
  map_.patches_.SetAllHeights(p.MapBox.centre.y, p.MapBox.half.y);
  map_.objectTree_.SetAllHeights(p.MapBox.centre.y, p.MapBox.half.y);
  for (MapLeaf& slot : map_.patches_.Leaves()) slot.State = slot.LoadFrom;
}

// When reading fails between construction and Finish, the partly filled map is unloaded.
MapBuilder::~MapBuilder() {
  if (!finished_) map_.Unload();
}

// Puts a patch into its slot, which then holds it. A null patch is accepted and replaced by a
// default one in Finish; a patch of the base type is refused, as its height queries raise a
// failure.
void MapBuilder::SetPatch(int index, PatchPtr patch, std::uint8_t loadFrom) {
  if (index < 0 || index >= GetPatchCount()) {
    throw common::failure(COMMON_HERE, L"Patch %d is outside the map's %d patches") % index % GetPatchCount();
  }
  if (patch && patch->GetPatchType() == BasePatchType) {
    throw common::failure(COMMON_HERE, L"Patch %d has no terrain of its own") % index;
  }
  MapLeaf& slot = map_.patches_.GetLeaf(index);
  slot.Patch = std::move(patch);
  slot.LoadFrom = loadFrom;
  slot.State = loadFrom;
}

// Each pair is a centre and a half height: (50, 20) spans 30 to 70. Surplus pairs are ignored, and
// patches without one keep the height of the whole map.
void MapBuilder::SetPatchHeights(const std::vector<math::vec2>& heights) {
  const std::size_t count = std::min(heights.size(), static_cast<std::size_t>(GetPatchCount()));
  for (std::size_t i = 0; i < count; ++i) {
    math::box& box = map_.patches_.GetLeaf(static_cast<int>(i)).Box;
    box.centre.y = heights[i].x;
    box.half.y = heights[i].y;
  }
}

// Works in passes over the whole grid, because a later pass relies on the earlier one being done
// for every patch: first a patch in each slot, then neighbour links, then trees, then meshes. The
// Loaded flag and finished_ are set at the very end, so an exception on the way still makes the
// destructor unload the map.
void MapBuilder::Finish() {
  const MapInfoData& p = MapInfoData::Instance();
  PatchTree& tree = map_.patches_;
  const int firstLayer = map_.FirstLayerId();
  map_.layers_.RebuildIndex();
  SetMapLayers(&map_.layers_);
  for (MapLeaf& slot : tree.Leaves()) {
    if (!slot.Patch) {
      slot.Patch = map_.MakeDefaultPatch(firstLayer);
      slot.LoadFrom = LoadDefault;
      slot.State = LoadDefault;
    }
    slot.Patch->SetBounds(slot.Box);
    slot.Patch->SetEffectInstance(map_.coloringInstance_.get());
    // The patches were read before the map's layers were installed: their blend groups are made now.
    if (slot.Patch->IsRelief()) static_cast<ReliefPatch&>(*slot.Patch).Terrain.RebuildInstances();
  }
  // Neighbours in the grid's order: +z, +x, -z, -x.
  const int side = tree.GetLeavesPerSide();
  // Steps in column and row for each order. Sides are numbered differently, hence GridOrderToSide
  // below: order 1 steps one column towards +x, which is side 3.
  const int offsets[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      BasePatch* patch = tree.GetLeaf(tree.LeafAt(column, row)).Patch.get();
      for (int order = 0; order < 4; ++order) {
        const int c = column + offsets[order][0];
        const int r = row + offsets[order][1];
        // Patches on the map's border have no neighbour on their outer sides.
        if (c < 0 || r < 0 || c >= side || r >= side) continue;
        patch->SetNeighbour(GridOrderToSide(order), tree.GetLeaf(tree.LeafAt(c, r)).Patch.get());
      }
    }
  }
  // Trees only where the patch has heights; a patch read without them keeps its stored meshes. All
  // trees are built before any mesh, as building one can split its neighbours' along the edges.
  const int threshold = map_.terrainLOD_ & 0xff;
  const float scaledDetail = p.ReliefDetail * 16.0f;
  // A factor of 2.5 gives 40. Zero, negative, NaN or huge values give 0, since casting a float
  // that does not fit an int is undefined.
  const int detail = scaledDetail > 0.0f && scaledDetail < 1.0e6f ? static_cast<int>(scaledDetail) : 0;
  std::vector<ReliefPatch*> withHeights;
  for (MapLeaf& slot : tree.Leaves()) {
    // The cast gives null for an ocean patch, which has no trees to build.
    auto* relief = dynamic_cast<ReliefPatch*>(slot.Patch.get());
    if (relief && !relief->Heights.Empty()) withHeights.push_back(relief);
  }
  for (ReliefPatch* relief : withHeights) relief->BuildLod(threshold, detail);
  for (ReliefPatch* relief : withHeights) relief->RebuildMesh();
  tree.ComputeNodeHeights();
  map_.refreshCursor_ = 0;
  map_.visibility_.Init(p.MapSize);
  map_.visibility_.CreateFogTexture();
  map_.visibleSlots_.clear();
  map_.loadedSlots_.clear();
  map_.flags_ |= GameMap::Loaded;
  finished_ = true;
}

}  // namespace map
