/*
 * Saves script values through Boost archives, as XML and as binary, and checks that they come back
 * equal and in the form the library's own variant, vector and map support writes. The types in
 * reference describe that form a second time, and ToReference and FromReference carry values
 * between the two sides. Save and Load pass either format around as a byte string, so a test can
 * edit or cut the data in between, going through XmlText and FromXmlText when it is XML. Holder
 * hands the class version stored in the archive to LoadLuaData, and HolderV0 to HolderV2 produce
 * the data for each version. The last tests load damaged, truncated and too deeply nested data and
 * expect exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/variant.hpp>

#include "Foundation/common/Exception.h"
#include "LuaValueTestUtil.h"
#include "Scripts/LuaValue.h"
#include "Scripts/LuaValueSerialization.h"

// Reference forms written with the serialization library's own variant, vector and map support:
// what the engine's script data looks like in files, current and old.
namespace reference {

// Has no members to write: the alternative index that the variant stores ahead of it already says
// that the value is nil.
struct Nil {
  template <class Archive>
  void serialize(Archive&, unsigned) {}
};

template <class Variant>
struct Table;

template <class Variant>
struct Pair {
  // BOOST_SERIALIZATION_NVP turns the member's name into the XML element name, so renaming a
  // member of these reference types changes the XML they stand for.
  std::wstring Key;
  Variant Value;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(Key);
    ar& BOOST_SERIALIZATION_NVP(Value);
  }
};

// Binary archives hold no names, only values in sequence, so the order of the two lines in
// serialize is part of the format: the numbered part first, then the keyed one.
template <class Variant>
struct Table {
  std::vector<Variant> Numbered;
  std::vector<Pair<Variant>> Keyed;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(Numbered);
    ar& BOOST_SERIALIZATION_NVP(Keyed);
  }
};

struct Value;
using ValueVariant = boost::variant<Nil, bool, double, std::wstring, boost::recursive_wrapper<Table<Value>>>;
struct Value {
  // The member may share the name of its class only as long as the struct declares no constructor.
  // The name is needed for the XML element Value.
  ValueVariant Value;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(Value);
  }
};

using V1 = boost::make_recursive_variant<
    Nil, bool, double, std::wstring, Table<boost::recursive_variant_>>::type;
using V0 = boost::make_recursive_variant<bool, double, std::wstring,
                                         std::map<std::wstring, boost::recursive_variant_>>::type;

// V0 has no nil alternative, so its indices run bool 0, double 1, string 2, map 3, each one lower
// than the matching index in V1. Nil could be expressed only by a null pointer to the container,
// as in HolderV0.
struct Container {
  V0 Data;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(Data);
  }
};

// Holders as they were written at their class versions 0, 1 and 2.
struct HolderV0 {
  // Serialized as a pointer, which lets the archive record null as well as an object. It does not
  // own the container; the test keeps that alive while saving.
  Container* LuaData = nullptr;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(LuaData);
  }
};
struct HolderV1 {
  V1 LuaData;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(LuaData);
  }
};
struct HolderV2 {
  Value LuaData;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& BOOST_SERIALIZATION_NVP(LuaData);
  }
};

}  // namespace reference

// The number given here is written with the class and reaches load as its version argument. The
// macro specializes a Boost template, so it has to stand outside other namespaces and ahead of the
// first use of the type in an archive.
BOOST_CLASS_VERSION(reference::HolderV0, 0)
BOOST_CLASS_VERSION(reference::HolderV1, 1)
BOOST_CLASS_VERSION(reference::HolderV2, 2)

namespace {

using scripts::LuaValue;
using Table = LuaValue::Table;
using scripts_test::Keyed;
using scripts_test::Numbered;

// The current holder: reads every version, writes version 2.
struct Holder {
  LuaValue LuaData;

  template <class Archive>
  void save(Archive& ar, unsigned) const {
    ar << BOOST_SERIALIZATION_NVP(LuaData);
  }
  template <class Archive>
  void load(Archive& ar, unsigned version) {
    // The version is the one found in the archive, not the 2 declared below, so data saved from
    // HolderV0 arrives here with 0.
    scripts::LoadLuaData(ar, LuaData, version);
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace

// The unnamed namespace is closed and reopened around this line because the macro must be used at
// global scope.
BOOST_CLASS_VERSION(Holder, 2)

namespace {

// Gathers the awkward cases in one value: XML markup characters and quotes, non-ASCII text, an
// empty key with an empty string, nil inside a list and as a keyed value, an empty table, and
// tables with both a keyed and a numbered part.
LuaValue RichValue() {
  return Keyed({{L"name", L"T-34 <&> \"\u00e4\u4e2d\""},
                {L"", L""},
                {L"flags", Numbered({true, false, LuaValue(), 1e300, -0.0, 3.25})},
                {L"empty", Numbered({})},
                {L"nested", Keyed({{L"deeper", Keyed({{L"x", L"y"}}, {L"a", L"b"})}})},
                {L"nil", LuaValue()}},
               {1, L"two", Numbered({3})});
}

enum class Format { Xml, Binary };
const Format formats[] = {Format::Xml, Format::Binary};
const char* Name(Format format) { return format == Format::Xml ? "xml" : "binary"; }

template <class T>
std::string Save(Format format, const T& object) {
  if (format == Format::Binary) {
    std::ostringstream out;
    {
      // The inner scope ends the archive before the stream is read. The XML archive writes its
      // closing tag in its destructor, so taking the text earlier would give an incomplete
      // document.
      boost::archive::binary_oarchive ar(out);
      ar << boost::serialization::make_nvp("LuaData", object);
    }
    return out.str();
  }
  std::wostringstream out;
  {
    boost::archive::xml_woarchive ar(out);
    ar << boost::serialization::make_nvp("LuaData", object);
  }
  const std::wstring text = out.str();
  // Returns the raw bytes of the wide text, so that both formats share one return type. The result
  // is not narrow text; XmlText turns it back before any searching or editing.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

template <class T>
void Load(Format format, const std::string& data, T& object) {
  if (format == Format::Binary) {
    std::istringstream in(data);
    common::binary_iarchive ar(in);
    ar >> boost::serialization::make_nvp("LuaData", object);
    return;
  }
  std::wistringstream in(std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t)));
  common::xml_wiarchive ar(in);
  ar >> boost::serialization::make_nvp("LuaData", object);
}

std::wstring XmlText(const std::string& data) {
  return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
}
std::string FromXmlText(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Pairs each archive type with streams of its character width, narrow for binary and wide for XML,
// so that SaveLoadEach can be written once.
struct BinaryStreams {
  using OStream = std::ostringstream;
  using IStream = std::istringstream;
  using OArchive = boost::archive::binary_oarchive;
  using IArchive = common::binary_iarchive;
};
struct XmlStreams {
  using OStream = std::wostringstream;
  using IStream = std::wistringstream;
  using OArchive = boost::archive::xml_woarchive;
  using IArchive = common::xml_wiarchive;
};

template <class Streams>
std::vector<LuaValue> SaveLoadEach(const std::vector<LuaValue>& values) {
  typename Streams::OStream out;
  {
    typename Streams::OArchive ar(out);
    for (const auto& v : values) {
      // The copy is a fresh object in each round, usually at the same address. If the archive
      // tracked these values by address, it would store the second one as a reference back to the
      // first, and the loaded list would repeat the first value.
      const LuaValue copy = v;
      ar << boost::serialization::make_nvp("LuaData", copy);
    }
  }
  typename Streams::IStream in(out.str());
  typename Streams::IArchive ar(in);
  std::vector<LuaValue> back(values.size());
  for (auto& v : back) ar >> boost::serialization::make_nvp("LuaData", v);
  return back;
}

TEST(LuaValueArchive, RoundTripsInBothFormats) {
  for (const Format format : formats) {
    const LuaValue original = RichValue();
    // Starts from a non-nil value, so a load that leaves the target untouched fails the
    // comparison.
    LuaValue loaded(L"stale");
    Load(format, Save(format, original), loaded);
    EXPECT_EQ(loaded, original) << Name(format);

    // Many values saved one after the other, each from a temporary at the same address.
    const std::vector<LuaValue> many{1, L"x", Numbered({2}), LuaValue(), Keyed({{L"k", true}})};
    const std::vector<LuaValue> back = format == Format::Binary ? SaveLoadEach<BinaryStreams>(many)
                                                                : SaveLoadEach<XmlStreams>(many);
    EXPECT_EQ(back, many) << Name(format);
  }
}

TEST(LuaValueArchive, InfinitiesAndNaNSurviveBothFormats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const LuaValue value = Keyed({{L"nan", nan}, {L"deep", Numbered({-inf})}}, {inf, -inf});
  for (const Format format : formats) {
    LuaValue loaded;
    Load(format, Save(format, value), loaded);
    const Table* table = loaded.Get<Table>();
    ASSERT_NE(table, nullptr) << Name(format);
    EXPECT_EQ(table->Numbered, value.Get<Table>()->Numbered) << Name(format);
    // NaN is unequal to itself, so the tables cannot be compared as a whole. The parts are checked
    // one by one, with the keyed pairs at the positions they were given: nan at 0, deep at 1.
    EXPECT_TRUE(std::isnan(*table->Keyed.at(0).Value.Get<double>())) << Name(format);
    EXPECT_EQ(table->Keyed.at(1).Value, Numbered({-inf})) << Name(format);
  }
}

TEST(LuaValueArchive, XmlElementNames) {
  // The outer table gives alternative 4 and the nil under k gives alternative 0. The single
  // numbered item, true, gives the count of 1.
  const std::wstring xml = XmlText(Save(Format::Xml, Keyed({{L"k", LuaValue()}}, {true})));
  for (const wchar_t* element :
       {L"<LuaData class_id=", L"<Value class_id=", L"<which>4</which>", L"<Numbered class_id=", L"<count>1</count>",
        L"<item_version>0</item_version>", L"<Keyed class_id=", L"<Key>k</Key>", L"<which>0</which>"}) {
    EXPECT_NE(xml.find(element), std::wstring::npos) << element << "\n" << xml;
  }
}

TEST(LuaValueArchive, XmlOfTheDataFilesLibraryVersionHasNoItemVersions) {
  std::wstring xml = XmlText(Save(Format::Xml, Holder{RichValue()}));
  const std::wstring current = L"signature=\"serialization::archive\" version=\"";
  // Points just behind the opening quote of the version attribute. The replacement runs up to the
  // closing quote, so a number of any length becomes 3.
  const auto version = xml.find(current) + current.size();
  xml.replace(version, xml.find(L'"', version) - version, L"3");
  const std::wstring itemVersion = L"<item_version>0</item_version>";
  // Library version 3 predates the item_version element in collections, so it has to go from every
  // list, nested ones included. Each round erases one occurrence and searches again until none is
  // left.
  for (auto at = xml.find(itemVersion); at != std::wstring::npos; at = xml.find(itemVersion)) {
    xml.erase(at, itemVersion.size());
  }
  Holder holder;
  Load(Format::Xml, FromXmlText(xml), holder);
  EXPECT_EQ(holder.LuaData, RichValue());
}

// Converts a reference value into ours, to compare what each side read.
LuaValue FromReference(const reference::Value& value);
LuaValue FromReferenceTable(const reference::Table<reference::Value>& table) {
  Table out;
  for (const auto& element : table.Numbered) out.Numbered.push_back(FromReference(element));
  for (const auto& pair : table.Keyed) out.Keyed.push_back({pair.Key, FromReference(pair.Value)});
  return LuaValue(std::move(out));
}
LuaValue FromReference(const reference::Value& value) {
  // The case numbers follow the order of alternatives in ValueVariant: Nil 0, bool 1, double 2,
  // string 3, and the table, 4, as the default. Reordering the variant would break this switch and
  // the stored form alike.
  switch (value.Value.which()) {
    case 0:
      return LuaValue();
    case 1:
      return LuaValue(boost::get<bool>(value.Value));
    case 2:
      return LuaValue(boost::get<double>(value.Value));
    case 3:
      return LuaValue(boost::get<std::wstring>(value.Value));
    default:
      return FromReferenceTable(boost::get<reference::Table<reference::Value>>(value.Value));
  }
}
reference::Value ToReference(const LuaValue& value) {
  reference::Value out;
  if (const auto* table = value.Get<Table>()) {
    reference::Table<reference::Value> t;
    for (const auto& element : table->Numbered) t.Numbered.push_back(ToReference(element));
    for (const auto& pair : table->Keyed) t.Keyed.push_back({pair.Key, ToReference(pair.Value)});
    out.Value = t;
  } else if (const auto* b = value.Get<bool>()) {
    out.Value = *b;
  } else if (const auto* d = value.Get<double>()) {
    out.Value = *d;
  } else if (const auto* s = value.Get<std::wstring>()) {
    out.Value = *s;
  }
  // A nil value matches no branch and leaves out as constructed: a default-constructed variant
  // holds its first alternative, which is Nil.
  return out;
}

// Tests both directions, because a round trip through one implementation would also pass if its
// writer and reader strayed from the common form in the same way.
TEST(LuaValueArchive, SameFormAsTheLibrarysOwnVariantAndVector) {
  for (const Format format : formats) {
    const LuaValue original = RichValue();
    LuaValue ours;
    Load(format, Save(format, ToReference(original)), ours);
    EXPECT_EQ(ours, original) << Name(format);

    reference::Value theirs;
    Load(format, Save(format, original), theirs);
    EXPECT_EQ(FromReference(theirs), original) << Name(format);
  }
}

TEST(LuaValueArchive, HoldersReadEveryVersion) {
  using reference::V0;
  using reference::V1;
  using V1Table = reference::Table<V1>;
  for (const Format format : formats) {
    // Version 0: a null container is nil; a map becomes keyed pairs in key order.
    reference::HolderV0 nullHolder;
    // The same holder takes the later loads too, so each version also has to replace what the
    // previous one left behind.
    Holder holder{LuaValue(L"stale")};
    Load(format, Save(format, nullHolder), holder);
    EXPECT_TRUE(holder.LuaData.IsNil()) << Name(format);

    reference::Container container;
    // Listed as b, a, c but saved in the map's sorted order, hence a, b, c in the expected pairs.
    container.Data = std::map<std::wstring, V0>{
        {L"b", V0(2.0)}, {L"a", V0(std::wstring(L"x"))}, {L"c", std::map<std::wstring, V0>{{L"d", V0(true)}}}};
    reference::HolderV0 v0{&container};
    Load(format, Save(format, v0), holder);
    EXPECT_EQ(holder.LuaData, Keyed({{L"a", L"x"}, {L"b", 2}, {L"c", Keyed({{L"d", true}})}})) << Name(format);

    // Version 1: the bare variant; its numbered part is carried over too.
    V1Table inner;
    inner.Numbered = {V1(1.0), V1(reference::Nil()), V1(std::wstring(L"three"))};
    V1Table outer;
    // Unlike the map of version 0, these pairs are a vector and keep their order: inner stays
    // ahead of flag, although sorting would swap them.
    outer.Keyed.push_back({L"inner", V1(inner)});
    outer.Keyed.push_back({L"flag", V1(false)});
    outer.Numbered.push_back(V1(reference::Nil()));
    reference::HolderV1 v1{V1(outer)};
    Load(format, Save(format, v1), holder);
    EXPECT_EQ(holder.LuaData,
              Keyed({{L"inner", Numbered({1, LuaValue(), L"three"})}, {L"flag", false}}, {LuaValue()}))
        << Name(format);

    // Version 2 and ours.
    Load(format, Save(format, reference::HolderV2{ToReference(RichValue())}), holder);
    EXPECT_EQ(holder.LuaData, RichValue()) << Name(format);
    Holder reread;
    Load(format, Save(format, holder), reread);
    EXPECT_EQ(reread.LuaData, RichValue()) << Name(format);
  }
}

TEST(LuaValueArchive, DamagedDataFailsCleanlyAndLeavesTheTargetAlone) {
  const std::wstring xml = XmlText(Save(Format::Xml, Holder{Keyed({{L"k", L"v"}}, {1, 2, 3})}));
  struct Case {
    const char* what;
    std::wstring from;
    std::wstring to;
  };
  const Case cases[] = {
      {"unknown alternative", L"<which>4</which>", L"<which>7</which>"},
      {"negative alternative", L"<which>4</which>", L"<which>-1</which>"},
      {"count beyond the items", L"<count>3</count>", L"<count>4000000000000000000</count>"},
      {"broken tag", L"</Keyed>", L"</Keyed"},
      {"wrong end tag", L"</Keyed>", L"</Other>"},
  };
  for (const auto& c : cases) {
    std::wstring damaged = xml;
    const auto at = damaged.find(c.from);
    ASSERT_NE(at, std::wstring::npos) << c.what;
    // Only the first match is changed. For the alternative index that is the outer table's own.
    // The huge count still fits in 64 bits, so it reads as a number while just three items follow
    // it.
    damaged.replace(at, c.from.size(), c.to);
    Holder holder{LuaValue(L"kept")};
    EXPECT_ANY_THROW(Load(Format::Xml, FromXmlText(damaged), holder)) << c.what;
    // A failed load must leave the old value whole, even when the damage comes after parts that
    // were read successfully, such as the numbered items ahead of the broken Keyed tag.
    EXPECT_EQ(holder.LuaData, LuaValue(L"kept")) << c.what;
  }

  // An alternative index beyond the five is the archive library's unsupported-version error.
  for (const Format format : formats) {
    std::string data = Save(format, Keyed({{L"k", L"v"}}));
    if (format == Format::Xml) {
      std::wstring text = XmlText(data);
      // The 16 is the length of the searched element: 7 characters for the opening tag, 1 for the
      // digit and 8 for the closing tag. Valid indices are 0 to 4, so 5 is the first one out of
      // range.
      text.replace(text.find(L"<which>4</which>"), 16, L"<which>5</which>");
      data = FromXmlText(text);
    } else {
      // The first int 4 after the header is the outer value's alternative.
      const int four = 4;
      const std::string bytes(reinterpret_cast<const char*>(&four), sizeof four);
      const int five = 5;
      // Overwrites an int with another of the same size, so everything behind it stays in place
      // and the index is the only difference.
      data.replace(data.find(bytes), sizeof five, reinterpret_cast<const char*>(&five), sizeof five);
    }
    LuaValue value(L"kept");
    try {
      Load(format, data, value);
      ADD_FAILURE() << Name(format) << ": loaded";
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_version) << Name(format);
    }
    EXPECT_EQ(value, LuaValue(L"kept")) << Name(format);
  }

  // Every truncation of a binary archive fails with an exception, never a crash.
  const std::string binary = Save(Format::Binary, Holder{RichValue()});
  // Stops one short of the full size, so the longest case lacks a single byte. The shortest ones
  // already fail in the archive header, which Load reads when it constructs the archive.
  for (std::size_t length = 0; length < binary.size(); ++length) {
    Holder holder{LuaValue(L"kept")};
    EXPECT_ANY_THROW(Load(Format::Binary, binary.substr(0, length), holder)) << length;
    EXPECT_EQ(holder.LuaData, LuaValue(L"kept")) << length;
  }
}

TEST(LuaValueArchive, NestingBeyondTheLimitIsRefusedOnLoad) {
  // Counts the innermost empty table as a level: nested(1) is an empty table, and nested(3) is a
  // table in a table in a table.
  const auto nested = [](int levels) {
    LuaValue value = Numbered({});
    for (int i = 1; i < levels; ++i) value = Numbered({value});
    return value;
  };
  for (const Format format : formats) {
    LuaValue loaded;
    EXPECT_NO_THROW(Load(format, Save(format, nested(scripts::MaxLuaValueDepth)), loaded)) << Name(format);
    EXPECT_EQ(loaded, nested(scripts::MaxLuaValueDepth));
    try {
      Load(format, Save(format, nested(scripts::MaxLuaValueDepth + 1)), loaded);
      ADD_FAILURE() << "deep value loaded";
    } catch (const boost::archive::archive_exception& e) {
      // The text spells out 100, while the test values follow MaxLuaValueDepth, so a change of the
      // limit has to be checked against this string.
      EXPECT_STREQ(e.what(), "script value nested deeper than 100 levels");
    }
  }
}

}  // namespace
