#include "GameComponents/GameMap/GameMap.h"

#include <algorithm>

#include "GameComponents/ObjectManager/ObjectManager.h"

namespace map {

GameMap& GameMap::Instance() { return common::Singleton<GameMap>::Instance(); }

GameMap::~GameMap() { Reset(); }

void GameMap::Reset() {
  selection_.clear();
  unindexed_.Clear();
  objects_.Clear();
  pendingRemovals_.clear();
  grid_.Clear();
  flags_ = 0;
}

void GameMap::CollectGridCellsInView(const math::frustrum& view, std::vector<GridMap::OverlayBox>& out) const {
  grid_.CollectCellsInView(view, out);
}

void GameMap::AddObject(const objects::GameObjectPtr& object) {
  object->SetFlags(objects::flags::Changed);
  object->CorrectPlacement();
  object->UpdateAnimation();
  object->ApplyChanges();
  Index(object);
}

void GameMap::Index(const objects::GameObjectPtr& object) {
  objects_.Insert(object);
  if (object->GetFlags() & objects::flags::Aerial) unindexed_.Insert(object);
  MarkSetChanged(*object);
}

void GameMap::Unindex(const objects::GameObject& object) {
  unindexed_.Erase(object);
  objects_.Erase(object);
  MarkSetChanged(object);
}

void GameMap::MarkSetChanged(const objects::GameObject& object) {
  flags_ |= (object.GetFlags() & objects::flags::Mobile) ? MovingSetChanged : StaticSetChanged;
}

void GameMap::RemoveObject(const objects::GameObjectPtr& object) {
  object->SetFlags(objects::flags::RemovalQueued);
  flags_ |= RemovalsPending;
  pendingRemovals_.push_back(object);
}

void GameMap::RemoveFromSelection(const objects::GameObject& object) {
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                  [&](const objects::GameObjectPtr& entry) { return entry.get() == &object; }),
                   selection_.end());
}

void GameMap::FlushRemovedObjects() {
  if (!(flags_ & RemovalsPending)) return;
  std::vector<objects::GameObjectPtr> removals;
  removals.swap(pendingRemovals_);
  for (const objects::GameObjectPtr& object : removals) {
    object->SetFlags(objects::flags::RemovalQueued, false);
    RemoveFromSelection(*object);
    Unindex(*object);
  }
  flags_ &= ~RemovalsPending;
}

void GameMap::ReinsertObjects(const std::vector<objects::GameObjectPtr>& objects) {
  objects_.Clear();
  unindexed_.Clear();
  for (const objects::GameObjectPtr& object : objects) Index(object);
}

objects::GameObjectPtr GameMap::GetObjectById(std::int32_t id) const { return objects_.Find(id); }

objects::GameObjectPtr GameMap::GetObjectByName(const std::wstring& name) const {
  for (const objects::GameObjectPtr& object : objects_) {
    if (object->Name == name) return object;
  }
  return objects::GetNullGameObject();
}

}  // namespace map
