// Inserting and removing array elements through the editor's item descriptors, and re-pointing whole
// trees at other descriptors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/DetonationDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/editor/RecordItems.h"
#include "EditorRows.h"

namespace {

using namespace objects;
using namespace objects::descriptors;
using objects::testing::ExpectSameTree;

// One kind of vector for ExpectInsertAndRemove: the item descriptor to try, the number of member
// rows a new element must show, and a test that the new element holds its default values.
template <class T>
struct VectorCase {
  const char* kind;
  const common::ItemDescriptor& items;
  std::size_t rows;
  std::function<bool(const T&)> isNew;
  // The vector the items work on, where they need it inside its owner; a vector of their own else.
  std::vector<T>* storage = nullptr;
};

// Takes the vector from zero to one to three elements and back to zero. It must be empty at the
// start, because the size checks count from there.
template <class T>
void ExpectInsertAndRemove(const VectorCase<T>& c) {
  SCOPED_TRACE(c.kind);
  std::vector<T> own;
  std::vector<T>& elements = c.storage != nullptr ? *c.storage : own;
  // InsertElement hands back a plain pointer that the test owns; the unique_ptr deletes the row at
  // the end.
  std::unique_ptr<common::FieldDescriptor> first(c.items.InsertElement(&elements, 0, L"first"));
  ASSERT_EQ(elements.size(), 1u);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, L"first");
  EXPECT_EQ(first->data, &elements[0]);
  EXPECT_EQ(dynamic_cast<common::StructFieldDescriptor&>(*first).members.size(), c.rows);
  EXPECT_TRUE(c.isNew(elements[0]));

  // An index equal to the count appends; an index before an element inserts in front of it.
  std::unique_ptr<common::FieldDescriptor> last(c.items.InsertElement(&elements, 1, L"last"));
  // Puts the element at index 1 and pushes the one appended before to index 2. Only this newest
  // row has its address checked after the growth, because growing may move the storage and leave
  // the rows of earlier inserts pointing at the old place.
  std::unique_ptr<common::FieldDescriptor> middle(c.items.InsertElement(&elements, 1, L"middle"));
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(middle->data, &elements[1]);
  EXPECT_EQ(c.items.GetElement(&elements, 2), &elements[2]);
  EXPECT_EQ(c.items.ElementCount(&elements), 3u);

  // The first call takes out the middle element, the last one slides down to index 1, and the
  // second call takes that out too.
  c.items.RemoveElement(&elements, 1);
  c.items.RemoveElement(&elements, 1);
  ASSERT_EQ(elements.size(), 1u);
  c.items.RemoveElement(&elements, 0);
  EXPECT_TRUE(elements.empty());
}

TEST(EditorRecordItems, EveryVectorKindInsertsAndRemoves) {
  using Unit = UnitDesc;
  ExpectInsertAndRemove<GameObjectDesc::RotationDescriptor>({"rotation", RotationItems(), 3, [](const auto& r) {
                                                               return r.Name.empty() && r.Locator == 0 &&
                                                                      r.Speed == 0.0f;
                                                             }});
  // Three fields are tested but only two rows are expected: the trace's Name has no row of its
  // own.
  ExpectInsertAndRemove<ShellObjectDesc::TraceDescriptor>({"shell trace", ShellTraceItems(), 2, [](const auto& t) {
                                                             return t.Locator == 0 && t.ParticleSystem.empty() &&
                                                                    t.Name.empty();
                                                           }});
  // ParticleSystems holds several names, so the new element counts as fresh only if each of them
  // is empty.
  ExpectInsertAndRemove<Unit::TraceDescriptor>({"unit trace", UnitTraceItems(), 3, [](const auto& t) {
                                                  bool empty = t.Name.empty() && t.Locator == 0;
                                                  for (const auto& name : t.ParticleSystems)
                                                    empty = empty && name.empty();
                                                  return empty;
                                                }});
  ExpectInsertAndRemove<Unit::ExhaustDescriptor>({"exhaust", ExhaustItems(), 3, [](const auto& e) {
                                                    return e.Name.empty() && e.Locator == 0 && e.ParticleSystem.empty();
                                                  }});
  ExpectInsertAndRemove<Unit::TracerSpawnDescriptor>({"tracer spawn", TracerSpawnItems(), 3, [](const auto& s) {
                                                        return s.Name.empty() && s.Locator == 0 && s.Desc.empty();
                                                      }});
  ExpectInsertAndRemove<ShipDesc::ShipTurretDescriptor>(
      {"ship turret", ShipTurretItems(), 1, [](const auto& t) { return t.DescName.empty(); }});
  // Guns and turrets are tried on the vectors inside an ArmamentDesc, passed as storage, which has
  // to outlive both calls. A new gun starts with turret number -1 and a new turret with base
  // locator -1, not 0.
  ArmamentDesc armament;
  ExpectInsertAndRemove<ArmamentDesc::GunDescriptor>(
      {"gun", GunItems(), 37, [](const auto& g) { return g.Name.empty() && g.TurretNumber == -1; },
       &armament.GunDescs});
  ExpectInsertAndRemove<ArmamentDesc::TurretDescriptor>(
      {"turret", TurretItems(), 6, [](const auto& t) { return t.Name.empty() && t.BaseLocator == -1; },
       &armament.TurretDescs});
}

TEST(EditorRecordItems, RemovalKeepsTheOrderOfTheRest) {
  ArmamentDesc armament;
  std::vector<ArmamentDesc::GunDescriptor>& guns = armament.GunDescs;
  guns.resize(3);
  guns[0].Name = L"a";
  guns[1].Name = L"b";
  guns[2].Name = L"c";
  // The locators show that the whole record moves down with its name, nested vector included.
  guns[2].FireLocators = {1, 2};
  GunItems().RemoveElement(&guns, 1);
  ASSERT_EQ(guns.size(), 2u);
  EXPECT_EQ(guns[0].Name, L"a");
  EXPECT_EQ(guns[1].Name, L"c");
  EXPECT_EQ(guns[1].FireLocators, (std::vector<int>{1, 2}));
  GunItems().RemoveElement(&guns, 5);  // past the end: nothing
  EXPECT_EQ(guns.size(), 2u);
}

TEST(EditorRecordItems, FixedTerrainArraysNeitherGrowNorShrink) {
  UnitDesc::TerrainDescriptor unitTerrains[UnitDesc::TerrainTypes];
  DetonationDesc::TerrainDescriptor detonationTerrains[DetonationDesc::TerrainCount];
  // Marks the last element of each array; a removal that shifted the rest would carry the mark
  // from 9 to 8, or from 12 to 11.
  unitTerrains[9].MaxSpeed = 2.0f;
  detonationTerrains[12].Particles = {L"dust.psy"};
  const struct {
    const char* kind;
    const common::ItemDescriptor& items;
    // The arrays have different types, so each case keeps the untyped address of its first element
    // and the element size, from which element i is expected at i * size bytes.
    void* first;
    std::size_t count, size;
  } cases[] = {
      {"unit", UnitTerrainItems(), unitTerrains, 10, sizeof(unitTerrains[0])},
      {"detonation", DetonationTerrainItems(), detonationTerrains, 13, sizeof(detonationTerrains[0])},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.items.ElementCount(c.first), c.count);
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(c.items.GetElement(c.first, i), static_cast<char*>(c.first) + i * c.size);
    EXPECT_EQ(c.items.InsertElement(c.first, 0, L"Terrain"), nullptr);
    EXPECT_EQ(c.items.InsertElement(c.first, c.count, L"Terrain"), nullptr);
    c.items.RemoveElement(c.first, 0);
  }
  EXPECT_EQ(unitTerrains[9].MaxSpeed, 2.0f);
  EXPECT_EQ(detonationTerrains[12].Particles, std::vector<std::wstring>{L"dust.psy"});
}

TEST(EditorTrees, EveryClassRePointsItsWholeTree) {
  // Keeps the loop from passing on an empty or shortened registry.
  ASSERT_GE(descs::RegisteredDescClasses().size(), 24u);
  for (const auto& info : descs::RegisteredDescClasses()) {
    SCOPED_TRACE(common::WideToNarrow(info.className));
    // Two instances from one factory have trees of the same shape, so after SetData each address
    // in the moved tree must be the one in b's own tree.
    const descs::BasicDescPtr a = info.factory();
    const descs::BasicDescPtr b = info.factory();
    std::unique_ptr<common::FieldDescriptor> moved(a->CreateFieldDescriptor());
    std::unique_ptr<common::FieldDescriptor> fresh(b->CreateFieldDescriptor());
    moved->SetData(b.get());
    ExpectSameTree(*moved, *fresh);
  }
}

// Gives two soldiers the same element counts and different names. ExpectSameTree stops at arrays
// of unequal length, so the counts have to agree for the nested addresses to be compared.
SoldierDesc& Filled(SoldierDesc& d, const std::wstring& name) {
  d.Name = name;
  d.Rotations.resize(2);
  d.Traces.resize(2);
  d.Exhausts.resize(1);
  d.Tracers.resize(1);
  d.CrewLocators = {1, 2, 3};
  d.Armament.GunDescs.resize(2);
  d.Armament.GunDescs[1].FireLocators = {4, 5};
  d.Armament.GunDescs[1].Particles = {L"flash.psy"};
  d.Armament.TurretDescs.resize(1);
  d.RuinDescs = {L"a.dsc"};
  return d;
}

TEST(EditorTrees, RePointedRecordsFollowIntoTheOtherDescriptor) {
  SoldierDesc a, b;
  Filled(a, L"a");
  Filled(b, L"b");
  b.Armament.GunDescs.resize(3);  // more elements than the tree knows: its rows stay as they are
  std::unique_ptr<common::FieldDescriptor> moved(a.CreateFieldDescriptor());
  b.Armament.GunDescs.pop_back();
  std::unique_ptr<common::FieldDescriptor> fresh(b.CreateFieldDescriptor());
  // Both soldiers hold two guns at this point, so the moved rows and the fresh ones pair up one to
  // one.
  moved->SetData(&b);
  ExpectSameTree(*moved, *fresh);

  // Edits through the moved tree land in b only.
  auto& root = dynamic_cast<common::StructFieldDescriptor&>(*moved);
  // Row 0 is the name. The tree was built from a, so a write that still went there would show in
  // a.Name.
  dynamic_cast<common::StringFieldDescriptor&>(*root.members[0]).SetValue(L"edited");
  EXPECT_EQ(b.Name, L"edited");
  EXPECT_EQ(a.Name, L"a");
}

TEST(EditorTrees, ArraysRebindAfterTheirVectorGrew) {
  SoldierDesc d;
  Filled(d, L"d");
  std::unique_ptr<common::FieldDescriptor> tree(d.CreateFieldDescriptor());
  auto& root = dynamic_cast<common::StructFieldDescriptor&>(*tree);
  auto& armament = dynamic_cast<common::StructFieldDescriptor&>(objects::testing::Member(root, L"Armaments"));
  auto& guns = dynamic_cast<common::ArrayFieldDescriptor&>(objects::testing::Member(armament, L"Guns"));
  ASSERT_EQ(guns.items.size(), 2u);
  // The editor appends, adds the new row, and rebinds the rows that the move of the storage left behind.
  for (int i = 0; i < 8; ++i)
    guns.Add(guns.itemDescriptor->InsertElement(guns.data, d.Armament.GunDescs.size(), L"Gun"));
  // Growth from two to ten guns can move the vector to new storage; without this call the older
  // rows would keep the addresses of the former elements.
  guns.Rebind();
  ASSERT_EQ(d.Armament.GunDescs.size(), 10u);
  ASSERT_EQ(guns.items.size(), 10u);
  for (std::size_t i = 0; i < guns.items.size(); ++i) {
    auto& gun = dynamic_cast<common::StructFieldDescriptor&>(*guns.items[i]);
    EXPECT_EQ(gun.data, &d.Armament.GunDescs[i]);
    EXPECT_EQ(gun.members[0]->data, &d.Armament.GunDescs[i].Name);
  }
  // One level deeper: the locators of gun 1 live in a vector of their own, and their rows must
  // point at the elements it holds after the move.
  auto& locators = dynamic_cast<common::ArrayFieldDescriptor&>(
      objects::testing::Member(dynamic_cast<common::StructFieldDescriptor&>(*guns.items[1]), L"FireLocators"));
  ASSERT_EQ(locators.items.size(), 2u);
  EXPECT_EQ(locators.items[1]->data, &d.Armament.GunDescs[1].FireLocators[1]);
}

}  // namespace
