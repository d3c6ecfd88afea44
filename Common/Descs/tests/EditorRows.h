/*
 * Describes the editor tree a descriptor should produce as a list of Row values and compares the
 * real tree with it. A test fills a descriptor, wraps it in Tree, and passes the root to
 * ExpectRows together with rows made from the same object, since a row matches by the address of
 * its field. ExpectRows checks one level only; StructAt, ArrayAt, ItemAt and Member lead to nested
 * rows, which get their own tables. ExpectSameTree instead compares two whole trees with each
 * other. A descriptor has to outlive the tree built from it.
 */
#pragma once
// Checks of editor trees against tables of expected rows: label, kind, limits, the field pointed at and
// the details of each kind (file folder, enum names, array element text and flags).
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "Descs/descs/BasicDesc.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/editor/ConvertingFields.h"
#include "Foundation/common/FieldDescriptor.h"
#include "Foundation/common/TextConversion.h"

namespace objects::testing {

// A kind stands for the class of a row and not for its type code, because codes are shared: Float,
// Scaled, Speed, Time, Angle and Cos all have code 2.
enum class Kind { Int, Float, Scaled, String, Static, File, Enum, Bool, Struct, Array, Speed, Time, Angle, Cos };

// Limits are doubles because a double holds each int and each float exactly, so one Row serves
// both.
constexpr double IntMin = std::numeric_limits<int>::min();
constexpr double IntMax = std::numeric_limits<int>::max();
// The lowest float, not numeric_limits min, which is the smallest positive normal value.
constexpr double FloatMin = -std::numeric_limits<float>::max();
constexpr double FloatMax = std::numeric_limits<float>::max();

struct Row {
  const wchar_t* label;
  Kind kind;
  const void* field;
  // Checked for number rows alone; the other kinds leave them at zero.
  double step, min, max;
  // File rows: the folder; enum rows: the names of values 0, 1, ... joined by ','; arrays: element text.
  std::wstring detail;
  int flags;  // arrays
};

inline Row MakeRow(const wchar_t* label, Kind kind, const void* field, double step = 0, double min = 0, double max = 0,
                   const wchar_t* detail = L"", int flags = 0) {
  return Row{label, kind, field, step, min, max, detail, flags};
}

inline Row IntRow(const wchar_t* label, const void* field, double step, double min, double max) {
  return MakeRow(label, Kind::Int, field, step, min, max);
}
inline Row FloatRow(const wchar_t* label, const void* field, double step, double min, double max) {
  return MakeRow(label, Kind::Float, field, step, min, max);
}
inline Row ScaledRow(const wchar_t* label, const void* field, double step, double min, double max) {
  return MakeRow(label, Kind::Scaled, field, step, min, max);
}
inline Row StringRow(const wchar_t* label, const void* field) { return MakeRow(label, Kind::String, field); }
inline Row StaticRow(const wchar_t* label, const void* field) { return MakeRow(label, Kind::Static, field); }
inline Row FileRow(const wchar_t* label, const void* field, const wchar_t* folder) {
  return MakeRow(label, Kind::File, field, 0, 0, 0, folder);
}
inline Row EnumRow(const wchar_t* label, const void* field, const wchar_t* names) {
  return MakeRow(label, Kind::Enum, field, 0, 0, 0, names);
}
inline Row BoolRow(const wchar_t* label, const void* field) { return MakeRow(label, Kind::Bool, field); }
inline Row StructRow(const wchar_t* label, const void* field) { return MakeRow(label, Kind::Struct, field); }
inline Row ArrayRow(const wchar_t* label, const void* field, const wchar_t* itemLabel, int flags) {
  return MakeRow(label, Kind::Array, field, 0, 0, 0, itemLabel, flags);
}
// The converting rows carry fixed limits, checked with their kind.
inline Row SpeedRow(const wchar_t* label, const void* field) {
  return MakeRow(label, Kind::Speed, field, 0.1f, -1, FloatMax);
}
inline Row TimeRow(const wchar_t* label, const void* field) {
  return MakeRow(label, Kind::Time, field, 0.25f, -1, FloatMax);
}
inline Row AngleRow(const wchar_t* label, const void* field) {
  return MakeRow(label, Kind::Angle, field, 0.25f, -1, FloatMax);
}
inline Row CosRow(const wchar_t* label, const void* field, double step, double min, double max) {
  return MakeRow(label, Kind::Cos, field, step, min, max);
}

// The folder's file-dialog filter.
inline std::wstring FilterOf(const std::wstring& folder) {
  if (folder == L"Descs/") return L"Desc files (*.dsc)|*.dsc||";
  if (folder == L"Particles/") return L"Particle Systems|*.psy||";
  if (folder == L"Decals/") return L"Decals files (*.dcd)|*.dcd||";
  if (folder == L"Models/") return L"Model files|*.mdl|XML Model files|*.xmdl|All files|*.*||";
  if (folder == L"Scripts") return L"LuaScript files|*.lua||";
  // Equal to no filter listed above, so an unlisted folder, or a different spelling such as
  // Scripts/ with a slash, fails the comparison and names itself.
  return L"unknown folder " + folder;
}

inline bool IsKind(const common::FieldDescriptor& d, Kind kind) {
  using namespace objects::descriptors;
  // typeid on a reference gives the class of the object itself, so a subclass doesn't pass for its
  // base: a Speed row is not accepted as Float.
  const std::type_info& t = typeid(d);
  switch (kind) {
    case Kind::Int:
      // The codes are written as numbers, so renumbering the type constants fails here.
      return t == typeid(common::IntFieldDescriptor) && d.type == 1;
    case Kind::Float:
      return t == typeid(common::FloatFieldDescriptor) && d.type == 2;
    case Kind::Scaled:
      return t == typeid(common::ScaledFieldDescriptor) && d.type == 2;
    case Kind::String:
      return t == typeid(common::StringFieldDescriptor) && d.type == 3;
    case Kind::Static:
      return t == typeid(common::StaticFieldDescriptor) && d.type == 4;
    case Kind::File:
      return t == typeid(common::FileFieldDescriptor) && d.type == 5;
    case Kind::Enum:
      return t == typeid(common::EnumFieldDescriptor) && d.type == 6;
    case Kind::Bool:
      return t == typeid(common::BoolFieldDescriptor) && d.type == 6;
    case Kind::Struct:
      // Descriptors may derive their own structure row, as GameObjectDescFieldDescriptor does, so
      // here a subclass is accepted.
      return dynamic_cast<const common::StructFieldDescriptor*>(&d) && d.type == 8;
    case Kind::Array:
      return t == typeid(common::ArrayFieldDescriptor) && d.type == 9;
    case Kind::Speed:
      return t == typeid(SpeedFieldDescriptor<float>) && d.type == 2;
    case Kind::Time:
      return t == typeid(TimeFieldDescriptor<int>) && d.type == 2;
    case Kind::Angle:
      return t == typeid(AngleFieldDescriptor<float>) && d.type == 2;
    case Kind::Cos:
      return t == typeid(CosFieldDescriptor) && d.type == 2;
  }
  return false;
}

// T and Code pick the numeric base class: int with 1 or float with 2. A row of another class makes
// the reference cast throw std::bad_cast, which ends the test.
template <class T, int Code>
void ExpectLimits(const common::FieldDescriptor& d, const Row& row) {
  const auto& numeric = dynamic_cast<const common::NumericFieldDescriptor<T, Code>&>(d);
  // The step is rounded to T first, so 0.1 given as a double still matches 0.1f; min and max are
  // compared as they are and have to be exact.
  EXPECT_EQ(static_cast<double>(numeric.step), static_cast<double>(static_cast<T>(row.step))) << "step";
  EXPECT_EQ(static_cast<double>(numeric.min), row.min) << "min";
  EXPECT_EQ(static_cast<double>(numeric.max), row.max) << "max";
}

// Joins the names with commas in table order, so the values 0 and 1 of a mine's type give
// Tank,Personal.
inline std::wstring EnumNames(const common::EnumFieldDescriptor& d) {
  std::wstring names;
  int value = 0;
  for (auto* entry = d.tableBegin; entry != d.tableEnd; ++entry, ++value) {
    // Values must run 0, 1, 2 without gaps. Otherwise the returned text matches no expected list
    // and shows the entry in the failure.
    if (entry->value != value) return L"value out of order at " + entry->name;
    names += (names.empty() ? L"" : L",") + entry->name;
  }
  return names;
}

// Every member of the structure, in order, against the table.
inline void ExpectRows(const common::StructFieldDescriptor& tree, const std::vector<Row>& rows) {
  // Ends this function on a wrong count, which keeps the indexing below in range; the calling test
  // goes on.
  ASSERT_EQ(tree.members.size(), rows.size()) << "rows of " << common::WideToNarrow(tree.name);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const common::FieldDescriptor& d = *tree.members[i];
    SCOPED_TRACE(common::WideToNarrow(std::wstring(row.label)));
    EXPECT_EQ(d.name, row.label);
    EXPECT_TRUE(IsKind(d, row.kind)) << "kind " << static_cast<int>(row.kind) << ", got " << typeid(d).name();
    EXPECT_EQ(d.data, row.field) << "field pointed at";
    switch (row.kind) {
      case Kind::Int:
        ExpectLimits<int, 1>(d, row);
        break;
      case Kind::Float:
      case Kind::Scaled:
      case Kind::Speed:
      case Kind::Time:
      case Kind::Angle:
      case Kind::Cos:
        ExpectLimits<float, 2>(d, row);
        break;
      case Kind::File: {
        const auto& file = dynamic_cast<const common::FileFieldDescriptor&>(d);
        EXPECT_EQ(file.folder, row.detail);
        EXPECT_EQ(file.filter, FilterOf(row.detail));
        EXPECT_EQ(file.extra, L"");
        EXPECT_EQ(file.option, 0);
        break;
      }
      case Kind::Enum:
        EXPECT_EQ(EnumNames(dynamic_cast<const common::EnumFieldDescriptor&>(d)), row.detail);
        break;
      case Kind::Array: {
        const auto& array = dynamic_cast<const common::ArrayFieldDescriptor&>(d);
        EXPECT_EQ(array.itemName, row.detail);
        EXPECT_EQ(array.option, row.flags);
        // Presence is all that is tested here; which rows it makes is left to tests that call
        // InsertElement.
        EXPECT_NE(array.itemDescriptor, nullptr);
        break;
      }
      // String, static, bool and structure rows have nothing more to compare; the members of a
      // structure need an ExpectRows call of their own.
      default:
        break;
    }
  }
}

// A wrong index throws std::out_of_range and a row that is no structure throws std::bad_cast, so a
// mistake ends the test instead of reading stray memory.
inline const common::StructFieldDescriptor& StructAt(const common::StructFieldDescriptor& tree, std::size_t i) {
  return dynamic_cast<const common::StructFieldDescriptor&>(*tree.members.at(i));
}
inline const common::ArrayFieldDescriptor& ArrayAt(const common::StructFieldDescriptor& tree, std::size_t i) {
  return dynamic_cast<const common::ArrayFieldDescriptor&>(*tree.members.at(i));
}

inline const common::StructFieldDescriptor& ItemAt(const common::ArrayFieldDescriptor& array, std::size_t i) {
  return dynamic_cast<const common::StructFieldDescriptor&>(*array.items.at(i));
}

// The row labelled so, searched among the members of the structure.
inline common::FieldDescriptor& Member(const common::StructFieldDescriptor& tree, const std::wstring& label) {
  // The first match wins. The result can be changed even though the tree is const, because the
  // members are held by pointer; a test uses this to add and rebind rows.
  for (auto& member : tree.members)
    if (member->name == label) return *member;
  throw std::runtime_error("no row " + common::WideToNarrow(label));
}

// Walks two trees side by side and expects them to name, type and point alike.
inline void ExpectSameTree(const common::FieldDescriptor& a, const common::FieldDescriptor& b,
                           const std::wstring& path = L"") {
  // Gathers the labels on the way down, for example /BridgeDesc/Sounds/IdleSound, so that a
  // failure deep in the tree tells where it is.
  const std::wstring here = path + L"/" + a.name;
  SCOPED_TRACE(common::WideToNarrow(here));
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.data, b.data);
  if (auto* sa = dynamic_cast<const common::StructFieldDescriptor*>(&a)) {
    auto& sb = dynamic_cast<const common::StructFieldDescriptor&>(b);
    // Unequal counts end the walk of this branch alone; the callers go on with its siblings.
    ASSERT_EQ(sa->members.size(), sb.members.size());
    for (std::size_t i = 0; i < sa->members.size(); ++i) ExpectSameTree(*sa->members[i], *sb.members[i], here);
  } else if (auto* aa = dynamic_cast<const common::ArrayFieldDescriptor*>(&a)) {
    auto& ab = dynamic_cast<const common::ArrayFieldDescriptor&>(b);
    ASSERT_EQ(aa->items.size(), ab.items.size());
    for (std::size_t i = 0; i < aa->items.size(); ++i) ExpectSameTree(*aa->items[i], *ab.items[i], here);
  }
}

// Sixteen names for the values 0 to 15: Tank is 2 and Unused2 is 15.
inline const wchar_t* const TargetTypes =
    L"None,APC,Tank,Gun,Soft,Man,Fortification,SPG,Ship,Boat,AntiAir,Strategic,Plane,Bomber,Unused1,Unused2";

// Rows come in tree order, and tests address them by position: there are 24, so the rows that a
// derived class adds begin at index 24. A new row changes the positions of those after it.
inline std::vector<Row> GameObjectRows(GameObjectDesc& d) {
  return {
      StringRow(L"Name", &d.Name),
      FileRow(L"ModelName", &d.ModelFile, L"Models/"),
      FloatRow(L"BoundingRadius", &d.BoundingRadius, 0.5, 0, FloatMax),
      EnumRow(L"TargetType", &d.TargetType, TargetTypes),
      IntRow(L"TargetCost", &d.TargetCost, 1, 0, IntMax),
      IntRow(L"Tag", &d.Tag, 1, 0, IntMax),
      FileRow(L"LuaScriptName", &d.LuaScriptName, L"Scripts"),
      IntRow(L"Fuel", &d.Fuel, 1, 0, IntMax),
      IntRow(L"Ammo", &d.Ammo, 1, 0, IntMax),
      FloatRow(L"Health", &d.Health, 1, FloatMin, FloatMax),
      IntRow(L"HealthBarSize", &d.HealthBarSize, 1, 0, IntMax),
      FloatRow(L"Transparency", &d.Transparency, 0.01f, 0, 1),
      IntRow(L"VehiclePassability", &d.Passability, 1, 0, 100),
      IntRow(L"HumanPassability", &d.HumanPassability, 1, 0, 100),
      IntRow(L"StoppedAnimation", &d.StoppedAnimationIndex, 1, -1, IntMax),
      ArrayRow(L"RuinDescs", &d.RuinDescs, L"RuinDesc", 0),
      ArrayRow(L"DecalDescs", &d.DecalDescs, L"DecalDesc", 0),
      ArrayRow(L"EffectDescs", &d.EffectDescs, L"EffectDesc", 0),
      IntRow(L"EffectLocator", &d.EffectLocator, 1, -1, IntMax),
      ArrayRow(L"Rotations", &d.Rotations, L"Rotation", 2),
      StructRow(L"Sounds", &d.GameObjectSound),
      IntRow(L"IconIndex", &d.IconIndex, 1, IntMin, IntMax),
      IntRow(L"StrategicIconIndex", &d.StrategicIconIndex, 1, IntMin, IntMax),
      TimeRow(L"UnloadDelay", &d.UnloadDelay),
  };
}

inline std::vector<Row> Joined(std::vector<Row> rows, const std::vector<Row>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The tree of a descriptor, owned, as the structure it is.
struct Tree {
  explicit Tree(descs::BasicDesc& desc) : owned(desc.CreateFieldDescriptor()) {}
  const common::StructFieldDescriptor& root() const { return dynamic_cast<common::StructFieldDescriptor&>(*owned); }
  // Deletes the rows with the Tree, after which references from root() are invalid.
  std::unique_ptr<common::FieldDescriptor> owned;
};

}  // namespace objects::testing
