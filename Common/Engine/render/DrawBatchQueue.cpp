/*
 * Collects mesh draws in a tree and replays them grouped by effect. Add finds or makes the
 * effect's group, then follows the modes given by the instances down through group lists and item
 * lists. Draw walks the same tree once per pass, setting parameters on the way down and drawing at
 * the ends. The tree keeps plain pointers to instances, so Clear must run before those instances
 * are destroyed.
 */
#include "Engine/render/DrawBatchQueue.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"

namespace render {

DrawBatchQueue::DrawBatchQueue() = default;
DrawBatchQueue::~DrawBatchQueue() = default;

// A leaf or unknown mode yields an empty container, on which DrawContainer does nothing.
DrawBatchQueue::Container DrawBatchQueue::MakeContainer(int mode, int level) {
  Container made;
  if (mode == GroupMode || mode == InstanceListMode) {
    made.groups = std::make_unique<GroupList>(GroupList{level, {}});
  } else if (mode == MergeMode || mode == AppendMode) {
    made.items = std::make_unique<ItemList>(ItemList{level, {}});
  }
  return made;
}

// ---- adding

void DrawBatchQueue::Add(const MeshInterfacePtr& mesh, const geometry::DrawRange& range, EffectInstance& instance) {
  BasicEffectPtr effect = instance.GetEffect();
  if (!effect || !mesh) return;
  ++added_;
  const int priority = effect->GetPriority();
  auto it = groups_.begin();
  // Stops at the effect's own group or at the first higher priority, which is where a new group
  // goes. With groups at 0 and 1000, a new 500 lands between them and a new 1000 after both. This
  // relies on an effect's priority staying the same while it is queued.
  for (; it != groups_.end(); ++it) {
    if (it->effect == effect) break;
    if (it->effect->GetPriority() > priority) break;
  }
  if (it == groups_.end() || it->effect != effect) {
    // The first instance chooses the mode for the whole effect group; later instances of the
    // effect are filed by it without being asked.
    const int mode = instance.GetBatchMode(0);
    it = groups_.insert(it, EffectGroup{effect, mode, MakeContainer(mode, 0)});
  }
  switch (it->mode) {
    case GroupMode:
      AddToGroups(*it->root.groups, mesh, range, instance);
      break;
    case MergeMode:
      MergeIntoItems(*it->root.items, mesh, range, instance);
      break;
    case AppendMode:
      AppendToItems(*it->root.items, mesh, range, instance);
      break;
    default:
      break;  // an instance list at the top has no geometry to draw: nothing is recorded
  }
}

DrawBatchQueue::GroupNode& DrawBatchQueue::FindNode(GroupList& list, EffectInstance& instance) {
  // The first node whose representative accepts the instance wins. IsCompatible is asked at the
  // list's own level, but the mode for what lies below is asked one level deeper, and only of the
  // instance that creates the node.
  for (GroupNode& node : list.nodes) {
    if (node.representative->IsCompatible(list.level, instance)) return node;
  }
  const int mode = instance.GetBatchMode(list.level + 1);
  list.nodes.push_back(GroupNode{&instance, mode, MakeContainer(mode, list.level + 1)});
  return list.nodes.back();
}

void DrawBatchQueue::AddToGroups(GroupList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                                 EffectInstance& instance) {
  GroupNode& node = FindNode(list, instance);
  switch (node.mode) {
    case GroupMode:
      AddToGroups(*node.next.groups, mesh, range, instance);
      break;
    case MergeMode:
      MergeIntoItems(*node.next.items, mesh, range, instance);
      break;
    case InstanceListMode:
      AppendLeaf(*node.next.groups, instance);
      break;
    case AppendMode:
      AppendToItems(*node.next.items, mesh, range, instance);
      break;
    default:
      break;
  }
}

void DrawBatchQueue::AppendLeaf(GroupList& list, EffectInstance& instance) {
  // No compatibility test here: each call adds its own leaf, even for an instance already listed.
  list.nodes.push_back(GroupNode{&instance, LeafMode, Container()});
}

void DrawBatchQueue::MergeIntoItems(ItemList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                                    EffectInstance& instance) {
  Item* item = nullptr;
  for (Item& candidate : list.items) {
    // Merging needs the same mesh object and an equal range; another range of the same mesh
    // becomes its own item.
    if (candidate.mesh == mesh && candidate.range == range) {
      item = &candidate;
      break;
    }
  }
  if (item == nullptr) {
    const int mode = instance.GetBatchMode(list.level + 1);
    std::unique_ptr<GroupList> groups;
    if (mode == GroupMode || mode == InstanceListMode)
      groups = std::make_unique<GroupList>(GroupList{list.level + 1, {}});
    list.items.push_back(Item{mode, range, mesh, &instance, std::move(groups)});
    // Taken after the push_back, which may move the items to new storage.
    item = &list.items.back();
  }
  // An item with neither of the two modes below has no list to extend, so a repeated draw adds
  // nothing and the geometry is drawn once, with the first instance's parameters.
  if (item->mode == GroupMode) {
    // Down the chain of compatible nodes; only group lists and instance lists make sense under a
    // piece of geometry, so a node of any other mode ends the way as a leaf.
    GroupList* groups = item->groups.get();
    // For an item in a level 0 list, the first round compares nodes at level 1 and asks a new
    // node's mode at level 2. If that is a group list, the next round compares at level 2, and so
    // on.
    for (;;) {
      const int level = groups->level;
      GroupNode* node = nullptr;
      for (GroupNode& candidate : groups->nodes) {
        if (candidate.representative->IsCompatible(level, instance)) {
          node = &candidate;
          break;
        }
      }
      if (node == nullptr) {
        const int mode = instance.GetBatchMode(level + 1);
        Container next;
        if (mode == GroupMode || mode == InstanceListMode)
          next.groups = std::make_unique<GroupList>(GroupList{level + 1, {}});
        groups->nodes.push_back(GroupNode{&instance, mode, std::move(next)});
        node = &groups->nodes.back();
      }
      if (node->mode == GroupMode) {
        groups = node->next.groups.get();
        continue;
      }
      if (node->mode == InstanceListMode) AppendLeaf(*node->next.groups, instance);
      break;
    }
  } else if (item->mode == InstanceListMode) {
    AppendLeaf(*item->groups, instance);
  }
}

void DrawBatchQueue::AppendToItems(ItemList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                                   EffectInstance& instance) {
  list.items.push_back(Item{LeafMode, range, mesh, &instance, nullptr});
}

// ---- drawing

void DrawBatchQueue::Draw() {
  for (EffectGroup& group : groups_) {
    BasicEffect& effect = *group.effect;
    // A Begin that returns 0 passes skips all draws of the group, yet End is still called.
    const int passes = effect.Begin();
    for (int pass = 0; pass < passes; ++pass) {
      effect.BeginPass(pass);
      DrawContainer(group.root);
      effect.EndPass();
    }
    effect.End();
  }
}

void DrawBatchQueue::DrawContainer(const Container& container) {
  if (container.groups) DrawGroups(*container.groups);
  if (container.items) DrawItems(*container.items);
}

void DrawBatchQueue::DrawGroups(const GroupList& list) {
  for (const GroupNode& node : list.nodes) {
    // Shared parameters are set before descending, so deeper levels can add to or override them.
    // This repeats in each pass.
    node.representative->PreparePass(list.level);
    DrawContainer(node.next);
  }
}

void DrawBatchQueue::DrawItems(const ItemList& list) {
  for (const Item& item : list.items) {
    // Bound once per item, however many instances below draw the range.
    item.mesh->Bind(item.range);
    // With a list present, parameters come from its nodes, starting at that list's level;
    // item.instance itself is not prepared here.
    if (item.groups) {
      DrawWithGeometry(*item.groups, *item.mesh, item.range);
    } else {
      item.instance->PreparePass(list.level);
      item.mesh->Draw(item.range);
    }
  }
}

void DrawBatchQueue::DrawWithGeometry(const GroupList& list, MeshInterface& mesh, const geometry::DrawRange& range) {
  for (const GroupNode& node : list.nodes) {
    node.representative->PreparePass(list.level);
    if (node.next.groups) {
      DrawWithGeometry(*node.next.groups, mesh, range);
    } else {
      // Only nodes without a further list draw, so each path down the tree ends in one draw call.
      mesh.Draw(range);
    }
  }
}

// Also releases the instance pointers; the instances must live until this point.
void DrawBatchQueue::Clear() {
  groups_.clear();
  added_ = 0;
}

}  // namespace render
