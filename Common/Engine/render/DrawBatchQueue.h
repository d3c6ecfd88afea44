#pragma once
// Deferred mesh draws of one frame. Renderer::DrawMesh in deferred mode hands its call here; at the end
// of the scene the queue draws everything once per effect, effects in ascending draw priority (equal
// priorities in the order they were first queued), each effect begun once with its passes around all
// of its draws.
//
// The queue does not decide how draws are grouped: each effect instance says, level by level, which
// container its draws go into (GetBatchMode), which other instances may share its group
// (IsCompatible) and what it sets for a level (PreparePass). With the common answers (group at
// level 0, keep every draw below it) a frame sets the parameters shared by compatible instances once
// per group and pass, and draws every queued range in call order within the group.
//
// Batch modes, the container made for the next level:
//   1 a group list (compatible instances share a node; continue one level deeper)
//   2 an item list where draws of the same mesh and range merge into one item
//   3 an instance list (the instances alone; the geometry is the enclosing item's)
//   4 an item list keeping every draw as its own leaf, in call order
//   5 nothing: a leaf
//
// Instances are referred to, not held: an instance handed to DrawMesh must stay alive until the queue
// is cleared at the end of the scene. Meshes and effects are held until then.
#include <cstddef>
#include <memory>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/geometry/Mesh.h"

namespace render {

class DrawBatchQueue {
 public:
  enum Mode { GroupMode = 1, MergeMode = 2, InstanceListMode = 3, AppendMode = 4, LeafMode = 5 };

  DrawBatchQueue();
  ~DrawBatchQueue();
  DrawBatchQueue(const DrawBatchQueue&) = delete;
  DrawBatchQueue& operator=(const DrawBatchQueue&) = delete;

  void Add(const MeshInterfacePtr& mesh, const geometry::DrawRange& range, EffectInstance& instance);
  // Draws every queued call; the queue keeps them until Clear.
  void Draw();
  // Drops every call, releasing meshes and effects.
  void Clear();
  // The calls queued since the last Clear (those their instances' modes dropped included).
  std::size_t Count() const { return added_; }
  // The effect groups, in drawing order.
  std::size_t EffectCount() const { return groups_.size(); }

 private:
  struct GroupList;
  struct ItemList;
  // What a node or an effect group holds for the next level: a group list, an item list or nothing.
  struct Container {
    std::unique_ptr<GroupList> groups;
    std::unique_ptr<ItemList> items;
  };
  struct GroupNode {
    EffectInstance* representative;
    int mode;
    Container next;
  };
  struct GroupList {
    int level;
    std::vector<GroupNode> nodes;
  };
  struct Item {
    int mode;
    geometry::DrawRange range;
    MeshInterfacePtr mesh;
    EffectInstance* instance;          // the instance of a leaf (and the first of a merged item)
    std::unique_ptr<GroupList> groups;  // modes 1 and 3: the instances drawing this geometry
  };
  struct ItemList {
    int level;
    std::vector<Item> items;
  };
  struct EffectGroup {
    BasicEffectPtr effect;
    int mode;
    Container root;
  };

  static Container MakeContainer(int mode, int level);
  static GroupNode& FindNode(GroupList& list, EffectInstance& instance);
  static void AddToGroups(GroupList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                          EffectInstance& instance);
  static void MergeIntoItems(ItemList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                             EffectInstance& instance);
  static void AppendToItems(ItemList& list, const MeshInterfacePtr& mesh, const geometry::DrawRange& range,
                            EffectInstance& instance);
  static void AppendLeaf(GroupList& list, EffectInstance& instance);
  static void DrawContainer(const Container& container);
  static void DrawGroups(const GroupList& list);
  static void DrawItems(const ItemList& list);
  static void DrawWithGeometry(const GroupList& list, MeshInterface& mesh, const geometry::DrawRange& range);

  std::vector<EffectGroup> groups_;  // ascending priority
  std::size_t added_ = 0;
};

}  // namespace render
