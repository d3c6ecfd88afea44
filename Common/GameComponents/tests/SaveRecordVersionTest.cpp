// The version rules of the saved records: records of every older class version, written the way the
// versions before wrote them (by stand-in classes carrying that version), read into today's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectArchive.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/Unit/UnitArchive.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "SaveGameFixture.h"
#include "Scripts/LuaValueSerialization.h"

namespace save_record_tests {

using boost::serialization::make_nvp;
using objects::gameobject_savestate;

// ---- Stand-ins of the records as older versions wrote them ---------------------------------------

// The save record of version V with the fields that version writes.
template <int V>
struct SaveStateV : common::basic_counted {
  std::int32_t Flags = 0;
  std::vector<models::ModelFrameState> ModelFrames;
  std::vector<std::uint8_t> DamageZones;
  scripts::LuaValue LuaData;
  std::wstring DieEventName;
  float Health = 0.0f;
  float Fuel = 0.0f;
  std::int32_t Ammo = 0;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar& make_nvp("Flags", Flags);
    if (V == 2 || V == 3 || (V >= 4 && (Flags & gameobject_savestate::FramesFollow))) {
      ar& make_nvp("ModelFrames", ModelFrames);
    }
    if (V >= 4 && (Flags & gameobject_savestate::ZonesFollow)) ar& make_nvp("DamageZones", DamageZones);
    if (V >= 5) ar& make_nvp("LuaData", LuaData);
    if (V >= 4 && (Flags & gameobject_savestate::DieEventFollows)) ar& make_nvp("DieEventName", DieEventName);
    if (V >= 6) {
      ar& make_nvp("Health", Health);
      ar& make_nvp("Fuel", Fuel);
      ar& make_nvp("Ammo", Ammo);
    }
  }
};

// The object's record of version V (with a save record of version S from version 2 on).
template <int V, int S>
struct ObjectRecordV {
  std::wstring Name = L"Old tank";
  std::wstring DescName = L"tank.dsc";
  std::int32_t Id = 9;
  std::int32_t PlayerId = 0;
  std::wstring AdditionalScript = L"extra = 1";
  boost::intrusive_ptr<SaveStateV<S>> SaveState = new SaveStateV<S>;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar& make_nvp("Name", Name);
    ar& make_nvp("DescName", DescName);
    ar& make_nvp("Id", Id);
    ar& make_nvp("PlayerId", PlayerId);
    if (V >= 1) ar& make_nvp("AdditionalScript", AdditionalScript);
    if (V >= 2) ar& make_nvp("SaveState", SaveState);
  }
};

// The unit's record of version V, around an object record of version 2 without a save record.
template <int V>
struct UnitRecordV {
  ObjectRecordV<2, 6> Object;
  objects::Cargo Crew;
  objects::Cargo Passengers;
  std::int32_t Ammo1 = 5;
  std::int32_t Ammo2 = 1;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    Object.SaveState.reset();
    ar& make_nvp("GameObject", Object);
    if (V >= 1) ar& make_nvp("Crew", Crew);
    if (V >= 2) ar& make_nvp("Passengers", Passengers);
    if (V >= 3) {
      ar& make_nvp("Ammo1", Ammo1);
      ar& make_nvp("Ammo2", Ammo2);
    }
  }
};

// The unit state of version V: the base state, then what the version wrote as "RenderTransform".
template <int V>
struct UnitStateV {
  objects::GameObjectState State;
  objects::Transformation Old;
  objects::RenderTransformation Placement;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar& make_nvp("GameObjectState", State);
    if (V == 1) ar& make_nvp("RenderTransform", Old);
    if (V >= 2) ar& make_nvp("RenderTransform", Placement);
  }
};

// The state of a tank, vehicle, cannon or airfield of version V: the game object's state alone
// (version 0), then the unit's state.
template <int V>
struct LeafStateV {
  objects::GameObjectState State;
  UnitStateV<2> Unit;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    if (V == 0) {
      ar& make_nvp("GameObjectState", State);
    } else {
      ar& make_nvp("UnitState", Unit);
    }
  }
};

// The compartment of version V: its units as unit pointers.
template <int V>
struct CargoV {
  std::int32_t Capacity = 4;
  std::vector<objects::UnitPtr> Units;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    if (V == 0) return;
    ar& make_nvp("Capacity", Capacity);
    ar& make_nvp(V == 1 ? "Crew" : "Members", Units);
  }
};

}  // namespace save_record_tests

namespace boost::serialization {

template <int V>
struct version<save_record_tests::SaveStateV<V>> : mpl::int_<V> {};
template <int V>
struct tracking_level<save_record_tests::SaveStateV<V>> : mpl::int_<track_never> {};
template <int V, int S>
struct version<save_record_tests::ObjectRecordV<V, S>> : mpl::int_<V> {};
template <int V>
struct version<save_record_tests::UnitRecordV<V>> : mpl::int_<V> {};
template <int V>
struct version<save_record_tests::UnitStateV<V>> : mpl::int_<V> {};
template <int V>
struct version<save_record_tests::CargoV<V>> : mpl::int_<V> {};
template <int V>
struct version<save_record_tests::LeafStateV<V>> : mpl::int_<V> {};

}  // namespace boost::serialization

namespace save_record_tests {

using objects::GameObject;
using objects::Unit;
namespace flags = objects::flags;

// Writes the stand-in as the item "Record" of a binary archive and reads it into the target.
template <class Written, class Read>
void ReadAs(const Written& written, Read& read) {
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"Old.dat");
    common::SaveItem(file, "Record", written);
    file.Close();
  }
  std::stringbuf in(bytes.str());
  common::BinaryIArchiveFile file(in, L"Old.dat");
  common::LoadItem(file, "Record", read);
  file.Close();
}

class SaveRecordVersionTest : public objects::testing::SaveGameFixture {
 protected:
  SaveRecordVersionTest() {
    ResetToFreshManagers();
    sim_.WriteScript(L"tank.lua", "function PostLoad(data) restored = data or -1 end\n");
  }

  // A tank as the loader makes it, its object record read from the stand-in and set up.
  template <int V, int S>
  boost::intrusive_ptr<objects::Tank> Load(const ObjectRecordV<V, S>& record) {
    boost::intrusive_ptr<objects::Tank> tank(new objects::Tank());
    ReadAs(record, static_cast<GameObject&>(*tank));
    tank->PostLoad();
    return tank;
  }

  static std::vector<models::ModelFrameState> ChangedFrames() {
    return {{0.0f, true}, {0.5f, false}, {0.0f, true}};
  }
};

TEST_F(SaveRecordVersionTest, ObjectRecordsOfEveryVersion) {
  ObjectRecordV<0, 0> v0;
  boost::intrusive_ptr<objects::Tank> tank = Load(v0);
  EXPECT_EQ(tank->Name, L"Old tank");
  EXPECT_EQ(tank->GetId(), 9);
  EXPECT_TRUE(tank->AdditionalScript.empty());
  EXPECT_FALSE(tank->GetSaveState());

  ObjectRecordV<1, 0> v1;
  tank = Load(v1);
  EXPECT_EQ(tank->AdditionalScript, L"extra = 1");
  EXPECT_EQ(ScriptNumber(*tank, "extra"), 1.0);
}

TEST_F(SaveRecordVersionTest, SaveRecordsOfEveryVersion) {
  const std::vector<models::ModelFrameState> defaults(3);
  struct Case {
    const char* what;
    int version;
    std::int32_t flags;
    std::vector<models::ModelFrameState> frames;
    bool placed, controllable, strategic, framesChanged, zonesChanged;
    bool framesTaken, zoneTaken, dieEvent, counters;
    double restored;
  };
  const std::int32_t all = gameobject_savestate::Placed | gameobject_savestate::Controllable |
                           gameobject_savestate::Strategic | gameobject_savestate::FramesFollow |
                           gameobject_savestate::ZonesFollow | gameobject_savestate::DieEventFollows;
  const Case cases[] = {
      // Version 0: only the placed bit counts; the options keep what the class gives.
      {"v0", 0, all, {}, true, true, false, false, false, false, false, false, false, -1.0},
      {"v1 clears the option", 1, 0, {}, false, false, false, false, false, false, false, false, false, -1.0},
      // Versions 2 and 3 take the frames always, marking them changed only when one differs.
      {"v2 differing frames", 2, all, ChangedFrames(), true, true, false, true, false, true, false, false, false, -1.0},
      {"v3 equal frames", 3, all, defaults, true, true, true, false, false, true, false, false, false, -1.0},
      {"v3 wrong frame count", 3, all, {{0.5f, false}}, true, true, true, false, false, false, false, false, false,
       -1.0},
      // From version 4 the flags say what follows, and a frame list is changed whatever it holds.
      {"v4 everything", 4, all, defaults, true, true, true, true, true, true, true, true, false, -1.0},
      {"v4 nothing follows", 4, gameobject_savestate::Controllable, {}, false, true, false, false, false, false, false,
       false, false, -1.0},
      {"v5 script data", 5, all, ChangedFrames(), true, true, true, true, true, true, true, true, false, 4.0},
      {"v6 counters", 6, all, ChangedFrames(), true, true, true, true, true, true, true, true, true, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto write = [&](auto record) {
      record.SaveState->Flags = c.flags;
      record.SaveState->ModelFrames = c.frames;
      record.SaveState->DamageZones = {1, 0};
      record.SaveState->LuaData = scripts::LuaValue(4.0);
      record.SaveState->DieEventName = L"Lost";
      record.SaveState->Health = 12.5f;
      record.SaveState->Fuel = 3.0f;
      record.SaveState->Ammo = 2;
      return Load(record);
    };
    boost::intrusive_ptr<objects::Tank> tank;
    switch (c.version) {
      case 0: tank = write(ObjectRecordV<2, 0>()); break;
      case 1: tank = write(ObjectRecordV<2, 1>()); break;
      case 2: tank = write(ObjectRecordV<2, 2>()); break;
      case 3: tank = write(ObjectRecordV<2, 3>()); break;
      case 4: tank = write(ObjectRecordV<2, 4>()); break;
      case 5: tank = write(ObjectRecordV<2, 5>()); break;
      default: tank = write(ObjectRecordV<2, 6>()); break;
    }
    EXPECT_EQ(tank->HasFlags(flags::Placed), c.placed);
    EXPECT_EQ((tank->GetOptions() & objects::options::Controllable) != 0, c.controllable);
    EXPECT_EQ(tank->HasFlags(flags::Strategic), c.strategic);
    EXPECT_EQ(tank->HasFlags(flags::FramesChanged), c.framesChanged);
    EXPECT_EQ(tank->HasFlags(flags::ZonesChanged), c.zonesChanged);
    EXPECT_EQ(tank->GetModel().GetState().FrameStates == c.frames, c.framesTaken);
    EXPECT_EQ(tank->GetModel().GetState().ZoneActive[1] == 0, c.zoneTaken);
    EXPECT_EQ(tank->DieEventName, c.dieEvent ? L"Lost" : L"");
    // Records before version 6 leave the counters to the descriptor.
    EXPECT_EQ(tank->GetHealth(), c.counters ? 12.5f : 200.0f);
    EXPECT_EQ(tank->GetFuel(), c.counters ? 3.0f : 100.0f);
    EXPECT_EQ(tank->GetAmmo(), c.counters ? 2 : 30);
    EXPECT_EQ(ScriptNumber(*tank, "restored"), c.restored);
    EXPECT_FALSE(tank->GetSaveState());
  }
}

TEST_F(SaveRecordVersionTest, AnOwnerIdThatNamesNoPlayerFallsBackToTheNullPlayer) {
  ObjectRecordV<2, 6> record;
  record.PlayerId = 42;
  boost::intrusive_ptr<objects::Tank> tank = Load(record);
  EXPECT_EQ(tank->GetOwnerId(), 0);
  EXPECT_EQ(tank->GetOwnerPlayer(), managers::ObjectManager::Instance().GetNullPlayer());
}

TEST_F(SaveRecordVersionTest, UnitRecordsOfEveryVersion) {
  for (const int version : {0, 1, 2, 3}) {
    SCOPED_TRACE(version);
    boost::intrusive_ptr<objects::Tank> tank(new objects::Tank());
    Unit& unit = *tank;
    switch (version) {
      case 0: ReadAs(UnitRecordV<0>(), unit); break;
      case 1: ReadAs(UnitRecordV<1>(), unit); break;
      case 2: ReadAs(UnitRecordV<2>(), unit); break;
      default: ReadAs(UnitRecordV<3>(), unit); break;
    }
    tank->PostLoad();
    EXPECT_EQ(tank->GetId(), 9);
    // The compartments as constructed, their capacity from the descriptor.
    EXPECT_EQ(tank->GetCrew().GetCapacity(), 1);
    EXPECT_EQ(tank->GetPassengers().GetCapacity(), 2);
    // The ammunition counters are the record's from version 3, the descriptor's full stock before.
    EXPECT_EQ(tank->GetAmmo1(), version >= 3 ? 5 : 40);
    EXPECT_EQ(tank->GetAmmo2(), version >= 3 ? 1 : 10);
  }
}

TEST_F(SaveRecordVersionTest, UnitStatesOfEveryVersion) {
  objects::GameObjectState state;
  state.Set(math::vec3(0.0f, 1.0f, 0.0f), 0.5f, math::vec3(1.0f, 2.0f, 3.0f));
  objects::Transformation old;
  old.Set(math::vec3(0.0f, 1.0f, 0.0f), -1.0f, math::vec3(4.0f, 0.0f, 6.0f));
  objects::RenderTransformation placement;
  placement.Set(math::vec3(7.0f, 0.0f, 8.0f), math::vec3(0.0f, 1.0f, 0.0f), 2.0f);

  UnitStateV<0> v0;
  v0.State = state;
  objects::UnitState read;
  ReadAs(v0, read);
  EXPECT_TRUE(read.Matrix.Equals(state.Matrix, 0.0f));
  EXPECT_TRUE(read.Render.Matrix.Equals(state.Matrix, 0.0f));
  EXPECT_FLOAT_EQ(read.Render.Yaw, read.Yaw);

  UnitStateV<1> v1;
  v1.State = state;
  v1.Old = old;
  ReadAs(v1, read);
  EXPECT_TRUE(read.Render.Matrix.Equals(old.Matrix, 0.0f));
  EXPECT_FLOAT_EQ(read.Render.Yaw, old.Yaw);

  UnitStateV<2> v2;
  v2.State = state;
  v2.Placement = placement;
  ReadAs(v2, read);
  EXPECT_TRUE(read.Render.Matrix.Equals(placement.Matrix, 0.0f));
  EXPECT_TRUE(read.Matrix.Equals(state.Matrix, 0.0f));
}

TEST_F(SaveRecordVersionTest, LeafStatesOfEveryVersion) {
  objects::GameObjectState state;
  state.Set(math::vec3(0.0f, 1.0f, 0.0f), 0.5f, math::vec3(1.0f, 2.0f, 3.0f));
  objects::RenderTransformation placement;
  placement.Set(math::vec3(7.0f, 0.0f, 8.0f), math::vec3(0.0f, 1.0f, 0.0f), 2.0f);

  // Version 0: the unit's part keeps its default form.
  LeafStateV<0> v0;
  v0.State = state;
  objects::TankState read;
  ReadAs(v0, static_cast<objects::UnitLeafState&>(read));
  EXPECT_TRUE(read.Matrix.Equals(state.Matrix, 0.0f));
  EXPECT_TRUE(read.Render.Matrix.Equals(math::mat4x4(), 0.0f));

  LeafStateV<1> v1;
  v1.Unit.State = state;
  v1.Unit.Placement = placement;
  objects::CannonState cannon;
  ReadAs(v1, static_cast<objects::UnitLeafState&>(cannon));
  EXPECT_TRUE(cannon.Matrix.Equals(state.Matrix, 0.0f));
  EXPECT_TRUE(cannon.Render.Matrix.Equals(placement.Matrix, 0.0f));
}

// The element paths of an XML archive's text, each as the names from the root joined by '/', in
// document order.
std::vector<std::string> ElementPaths(const std::string& xml) {
  std::vector<std::string> paths;
  std::vector<std::string> open;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
    if (next == '?' || next == '!') continue;
    const std::size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    if (next == '/') {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const std::size_t nameEnd = xml.find_first_of(" />", at + 1);
    open.push_back(xml.substr(at + 1, nameEnd - at - 1));
    std::string path;
    for (const std::string& name : open) path += (path.empty() ? "" : "/") + name;
    paths.push_back(path);
    if (xml[close - 1] == '/') open.pop_back();
  }
  return paths;
}

// The names of the elements directly under the path, in order.
std::vector<std::string> ChildrenOf(const std::vector<std::string>& paths, const std::string& parent) {
  std::vector<std::string> children;
  for (const std::string& path : paths) {
    if (path.size() > parent.size() + 1 && path.compare(0, parent.size() + 1, parent + "/") == 0 &&
        path.find('/', parent.size() + 1) == std::string::npos) {
      children.push_back(path.substr(parent.size() + 1));
    }
  }
  return children;
}

// Every leaf class writes "Leaf" with its base's record under "_Base" and its state under "State",
// each in the nesting of its class: the projectiles' base holds the object's record and their states
// the projectile's state; ships and submarines hold the unit's state as every unit leaf does; a rail
// car keeps only the object's state.
TEST_F(SaveRecordVersionTest, EveryLeafWritesItsBaseAndStateInItsOwnNesting) {
  using Names = std::vector<std::string>;
  const Names gameObject = {"Name", "DescName", "Id", "PlayerId", "AdditionalScript", "SaveState"};
  const Names unit = {"GameObject", "Crew", "Passengers", "Ammo1", "Ammo2"};
  const Names wrapped = {"GameObject"};
  struct Case {
    const wchar_t* className;
    Names base;
    std::string stateChain;  // the first child under "State", then its first child, ...
    Names state;             // the elements directly under the end of that chain
  };
  const Case cases[] = {
      {L"Shell", wrapped, "ShellObjectState/GameObjectState", {"Transformation"}},
      {L"Torpedo", wrapped, "ShellObjectState/GameObjectState", {"Transformation"}},
      {L"Tracer", wrapped, "ShellObjectState/GameObjectState", {"Transformation"}},
      {L"Detonation", gameObject, "GameObjectState", {"Transformation"}},
      {L"Ship", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Submarine", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Train", unit, "GameObjectState", {"Transformation"}},
      {L"Tank", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Vehicle", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Cannon", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Airfield", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"Airplane", unit, "UnitState", {"GameObjectState", "RenderTransform"}},
      {L"House", wrapped, "StandingObjectState/GameObjectState", {"Transformation"}},
      {L"Mine", wrapped, "SpecialObjectState/GameObjectState", {"Transformation"}},
      {L"Effect", gameObject, "GameObjectState", {"Transformation"}},
  };
  // Rail cars stand on a rail line.
  map::GameMap::Instance().GetRails().Set(1, 1, {math::vec3(-9.0f, 0.0f, 0.0f), math::vec3(-3.0f, 0.0f, 0.0f),
                                                  math::vec3(3.0f, 0.0f, 0.0f), math::vec3(9.0f, 0.0f, 0.0f)});
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.className));
    const objects::GameObjectPtr object = sim_.Place(std::wstring(c.className) + L".dsc", math::vec3(1.0f, 0.0f, 2.0f));
    std::stringbuf text;
    {
      common::XmlOArchiveFile file(text, L"Leaf.xml");
      const GameObject* written = object.get();
      common::SaveItem(file, "Object", written);
      file.Close();
    }
    const std::vector<std::string> paths = ElementPaths(text.str());
    const std::string leaf = "boost_serialization/Object/Leaf";
    EXPECT_EQ(ChildrenOf(paths, leaf), (Names{"_Base", "State"}));
    EXPECT_EQ(ChildrenOf(paths, leaf + "/_Base"), c.base);
    if (c.base == wrapped) {
      EXPECT_EQ(ChildrenOf(paths, leaf + "/_Base/GameObject"), gameObject);
    }
    std::string state = leaf + "/State";
    std::size_t from = 0;
    while (from < c.stateChain.size()) {
      const std::size_t slash = std::min(c.stateChain.find('/', from), c.stateChain.size());
      const std::string name = c.stateChain.substr(from, slash - from);
      EXPECT_EQ(ChildrenOf(paths, state), Names{name}) << state;
      state += "/" + name;
      from = slash + 1;
    }
    EXPECT_EQ(ChildrenOf(paths, state), c.state);
  }
}

TEST_F(SaveRecordVersionTest, TransformsKeepTheirMatrixAndDeriveTheSameNormalAndYaw) {
  objects::Transformation written;
  written.Set(math::Normalize(math::vec3(0.1f, 1.0f, -0.2f)), 2.25f, math::vec3(-3.5f, 7.0f, 1e5f));
  objects::Transformation read;
  ReadAs(written, read);
  EXPECT_TRUE(read.Matrix.Equals(written.Matrix, 0.0f));
  EXPECT_TRUE(read.Inverse.Equals(written.Inverse, 1e-6f));
  EXPECT_FLOAT_EQ(read.Yaw, written.Yaw);
  EXPECT_FLOAT_EQ(read.Normal.x, written.Normal.x);
  EXPECT_FLOAT_EQ(read.Normal.z, written.Normal.z);
}

// Versions 1 and 2 listed units; their members are units that hold compartments of today's class
// themselves, which no stand-in can write, so the lists here are empty (version 3's members go through
// the round trip of a whole game).
TEST_F(SaveRecordVersionTest, CompartmentsOfEveryVersion) {
  objects::Cargo read;
  ReadAs(CargoV<0>(), read);
  EXPECT_EQ(read.GetCapacity(), 0);
  ReadAs(CargoV<1>(), read);
  EXPECT_EQ(read.GetCapacity(), 4);
  EXPECT_TRUE(read.IsEmpty());
  CargoV<2> v2;
  v2.Capacity = -3;
  ReadAs(v2, read);
  EXPECT_EQ(read.GetCapacity(), 0);
}

}  // namespace save_record_tests
