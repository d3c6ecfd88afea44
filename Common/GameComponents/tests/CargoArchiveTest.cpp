// The saved record of a compartment, in XML and binary. The members go through the polymorphic
// object export; the object records themselves are the saved game's, so the test gives its soldiers
// a stand-in record of their own (the instance name) and uses the library's polymorphic archives,
// which nothing else in the program instantiates.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_xml_wiarchive.hpp>
#include <boost/archive/polymorphic_xml_woarchive.hpp>
#include <boost/serialization/void_cast.hpp>

#include "GameComponents/GameObjects/Cargo/CargoArchive.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "support/Simulation.h"

namespace cargo_archive_tests {

// The record a compartment of an older class version wrote: the capacity and a list of units under
// the item name of that version.
template <int Version>
struct OldCargo {
  std::int32_t Capacity = 0;
  std::vector<objects::UnitPtr> Units;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    if (Version == 0) return;
    ar& boost::serialization::make_nvp("Capacity", Capacity);
    ar& boost::serialization::make_nvp(Version == 1 ? "Crew" : "Members", Units);
  }
};

// A record newer than the code.
struct NewerCargo {
  template <class Archive>
  void serialize(Archive& /*ar*/, unsigned /*version*/) {}
};

}  // namespace cargo_archive_tests

BOOST_CLASS_VERSION(cargo_archive_tests::OldCargo<0>, 0)
BOOST_CLASS_VERSION(cargo_archive_tests::OldCargo<1>, 1)
BOOST_CLASS_VERSION(cargo_archive_tests::OldCargo<2>, 2)
BOOST_CLASS_VERSION(cargo_archive_tests::NewerCargo, 4)

namespace objects {

// The test's stand-in for a soldier's object record.
template <class Archive>
void serialize(Archive& ar, Soldier& soldier, const unsigned /*version*/) {
  boost::serialization::void_cast_register<Soldier, GameObject>();
  boost::serialization::void_cast_register<Soldier, Unit>();
  ar& boost::serialization::make_nvp("Name", soldier.Name);
}

}  // namespace objects

namespace cargo_archive_tests {

using objects::Cargo;
using objects::GameObjectPtr;

// Writes the value with one archive kind and reads it back into `into`.
struct Format {
  const char* name;
  bool xml;
};

template <class Written, class Read>
void RoundTrip(const Format& format, const Written& written, Read& into) {
  if (format.xml) {
    std::wstringstream stream;
    {
      boost::archive::polymorphic_xml_woarchive out(stream);
      boost::archive::polymorphic_oarchive& ar = out;
      ar.register_type<objects::Soldier>();
      ar << boost::serialization::make_nvp("Cargo", written);
    }
    boost::archive::polymorphic_xml_wiarchive in(stream);
    boost::archive::polymorphic_iarchive& ar = in;
    ar.register_type<objects::Soldier>();
    ar >> boost::serialization::make_nvp("Cargo", into);
  } else {
    std::stringstream stream;
    {
      boost::archive::polymorphic_binary_oarchive out(stream);
      boost::archive::polymorphic_oarchive& ar = out;
      ar.register_type<objects::Soldier>();
      ar << boost::serialization::make_nvp("Cargo", written);
    }
    boost::archive::polymorphic_binary_iarchive in(stream);
    boost::archive::polymorphic_iarchive& ar = in;
    ar.register_type<objects::Soldier>();
    ar >> boost::serialization::make_nvp("Cargo", into);
  }
}

class CargoArchiveTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override { sim_.WriteFixtures(); }

  boost::intrusive_ptr<objects::Soldier> Soldier(const std::wstring& name) {
    const GameObjectPtr made = objects::CreateObject(L"Soldier.dsc", objects::Transformation());
    boost::intrusive_ptr<objects::Soldier> soldier(dynamic_cast<objects::Soldier*>(made.get()));
    soldier->Name = name;
    return soldier;
  }

  static std::vector<std::wstring> Names(const Cargo& cargo) {
    std::vector<std::wstring> names;
    for (const GameObjectPtr& member : cargo.Members()) names.push_back(member->Name);
    return names;
  }

  objects::testing::Simulation sim_;
};

TEST_P(CargoArchiveTest, AMemberListRoundTripsWithItsCapacity) {
  Cargo written;
  written.SetCapacity(3);
  written.Insert(Soldier(L"first"), -1);
  written.Insert(Soldier(L"second"), -1);
  Cargo read;
  read.Insert(Soldier(L"stale"), -1);
  RoundTrip(GetParam(), written, read);
  EXPECT_EQ(read.GetCapacity(), 3);
  EXPECT_EQ(Names(read), (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_NE(read.First(), written.First());
  EXPECT_TRUE(dynamic_cast<objects::Soldier*>(read.First().get()));
}

TEST_P(CargoArchiveTest, OlderVersionsReadTheirUnitsIntoTheMemberList) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    Cargo read;
    if (version == 1) {
      OldCargo<1> old;
      old.Capacity = 2;
      old.Units = {Soldier(L"gunner"), Soldier(L"loader")};
      RoundTrip(GetParam(), old, read);
    } else {
      OldCargo<2> old;
      old.Capacity = 4;
      old.Units = {Soldier(L"driver")};
      RoundTrip(GetParam(), old, read);
    }
    EXPECT_EQ(read.GetCapacity(), version == 1 ? 2 : 4);
    EXPECT_EQ(Names(read), version == 1 ? (std::vector<std::wstring>{L"gunner", L"loader"})
                                        : (std::vector<std::wstring>{L"driver"}));
  }
}

TEST_P(CargoArchiveTest, AVersionZeroRecordHoldsNothingAndANewerOneIsRefused) {
  Cargo read;
  read.SetCapacity(2);
  read.Insert(Soldier(L"stale"), -1);
  RoundTrip(GetParam(), OldCargo<0>(), read);
  EXPECT_EQ(read.GetCapacity(), 0);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_THROW(RoundTrip(GetParam(), NewerCargo(), read), boost::archive::archive_exception);
}

TEST_P(CargoArchiveTest, NullMembersAndANegativeCapacityOfADamagedRecordAreDropped) {
  OldCargo<2> old;
  old.Capacity = -3;
  old.Units = {nullptr, Soldier(L"driver"), nullptr};
  Cargo read;
  RoundTrip(GetParam(), old, read);
  EXPECT_EQ(read.GetCapacity(), 0);
  EXPECT_EQ(Names(read), (std::vector<std::wstring>{L"driver"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, CargoArchiveTest,
                         ::testing::Values(Format{"Xml", true}, Format{"Binary", false}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace cargo_archive_tests
