/*
 * Saves small object graphs to strings in memory and loads them back, as binary and as XML, to
 * check what a round trip keeps and how bad input is refused. Save turns a value into bytes, many
 * tests then cut or patch those bytes, and Load reads the result into a fresh object or throws.
 * Node::live and Bulky::built are static counters that outlive a single test, so a test notes or
 * resets its counter before the step it measures. The action tests near the end start from
 * handwritten XML instead of saved data, and the last test writes to a buffer that refuses every
 * character.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/common/Serialization.h"
#include "Foundation/undo/BaseAction.h"

namespace {

using common::ArchiveFile;

// A counted record that counts its live instances, to catch leaks and double deletes.
struct Node : common::basic_counted {
  // Shared by all tests in the process, so it is compared with a value noted earlier in the same
  // test and not with zero.
  static int live;
  Node() { ++live; }
  explicit Node(const std::wstring& n) : name(n) { ++live; }
  ~Node() override { --live; }

  std::wstring name;
  // Owning: a dying node releases its next from inside its destructor, so dropping the head of a
  // long chain recurses once per node.
  boost::intrusive_ptr<Node> next;
  std::vector<boost::intrusive_ptr<Node>> children;

  // The order of the fields decides the object ids. For Graph::Make, first gets _0, shared is met
  // through Next and gets _1, and child gets _2. Tests that search the XML for a reference to _1
  // depend on this order.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Name", name);
    archive& boost::serialization::make_nvp("Next", next);
    archive& boost::serialization::make_nvp("Children", children);
  }
};
int Node::live = 0;

// Two holders share `shared`; a chain and a null pointer ride along.
struct Graph {
  std::vector<boost::intrusive_ptr<Node>> roots;

  // Builds three nodes. Once the local pointers are gone, shared has three holders (the second
  // root, first->next and the last of first's children), while first and child have one each.
  static Graph Make() {
    Graph graph;
    // The two characters outside ASCII take two and three bytes in UTF-8, so this name also
    // exercises the text conversion.
    boost::intrusive_ptr<Node> shared(new Node(L"shared \u00e9\u20ac"));
    boost::intrusive_ptr<Node> first(new Node(L"first"));
    first->next = shared;
    first->children = {new Node(L"child"), nullptr, shared};
    graph.roots = {first, shared, nullptr};
    return graph;
  }

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Roots", roots);
  }
};

// The inner block ends the archive before bytes.str() runs, so the string also holds what is
// written on closing, such as the XML end tag. Callers name Archive and leave T to deduction.
template <class Archive, class T>
std::string Save(const T& value, const char* name) {
  std::stringbuf bytes;
  {
    ArchiveFile<Archive> file(bytes, L"memory/save");
    common::SaveItem(file, name, value);
    file.Close();
  }
  return bytes.str();
}

// A failure may come from opening, from the item or from Close, so all three belong to a load. The
// value is filled in place and may hold part of the data after a throw. The path opens nothing
// here; it is the name the tests expect to find in the error.
template <class Archive, class T>
void Load(const std::string& data, const char* name, T& value, const std::wstring& path = L"memory/load") {
  std::stringbuf bytes(data);
  ArchiveFile<Archive> file(bytes, path);
  common::LoadItem(file, name, value);
  file.Close();
}

template <class OArchive, class IArchive>
void CheckGraphRoundTrip() {
  const int before = Node::live;
  {
    // The graph is a temporary that dies at the end of this statement, so the live count must be
    // back at its start before loading begins.
    const std::string data = Save<OArchive>(Graph::Make(), "Graph");
    EXPECT_EQ(Node::live, before);
    Graph loaded;
    Load<IArchive>(data, "Graph", loaded);
    ASSERT_EQ(loaded.roots.size(), 3u);
    // References, not copies: another intrusive_ptr would raise the use counts checked below from
    // 3 to 4 and from 1 to 2.
    const boost::intrusive_ptr<Node>& first = loaded.roots[0];
    const boost::intrusive_ptr<Node>& shared = loaded.roots[1];
    EXPECT_EQ(loaded.roots[2], nullptr);
    EXPECT_EQ(first->name, L"first");
    EXPECT_EQ(shared->name, L"shared \u00e9\u20ac");
    ASSERT_EQ(first->children.size(), 3u);
    EXPECT_EQ(first->children[0]->name, L"child");
    EXPECT_EQ(first->children[1], nullptr);
    // Tracked: one object, three holders.
    EXPECT_EQ(first->next, shared);
    EXPECT_EQ(first->children[2], shared);
    EXPECT_EQ(shared->use_count(), 3);
    EXPECT_EQ(first->use_count(), 1);
    EXPECT_EQ(first->children[0]->use_count(), 1);
    // First, shared and child. Loading shared anew for each of its three holders would give 5.
    EXPECT_EQ(Node::live, before + 3);
  }
  EXPECT_EQ(Node::live, before);
}

TEST(ArchiveFile, CountedGraphRoundTripKeepsSharingAndCounts) {
  CheckGraphRoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>();
  CheckGraphRoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>();
}

// A pointer naming an object whose own record is still being read makes a cycle of counts that
// would never be freed: the file is refused and everything it built goes.
TEST(ArchiveFile, PointersBackToAnObjectStillBeingReadAreRefused) {
  const int before = Node::live;
  std::string xml = Save<boost::archive::xml_woarchive>(Graph::Make(), "Graph");
  // Shared is written in full under first's Next, so the first reference to _1 stands in first's
  // Children, while the record of first (_0) is still open. Pointing it at _0 makes first its own
  // child.
  const std::size_t reference = xml.find("object_id_reference=\"_1\"");
  ASSERT_NE(reference, std::string::npos);
  // 24 is the length of the searched text, and the replacement is equally long.
  xml.replace(reference, 24, "object_id_reference=\"_0\"");
  Graph graph;
  try {
    Load<common::xml_wiarchive>(xml, "Graph", graph);
    ADD_FAILURE() << "a cycle loaded";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_EQ(e.code, boost::archive::archive_exception::pointer_conflict);
    EXPECT_NE(std::string(e.what()).find("cycle"), std::string::npos) << e.what();
  }
  // The graph is still in scope and has not been cleared, so this also demands that the failed
  // load left no node in it.
  EXPECT_EQ(Node::live, before);
}

// Objects inside objects: refused past the nesting limit, before the stack runs out.
TEST(ArchiveFile, ObjectsNestedPastTheLimitAreRefused) {
  const int before = Node::live;
  for (int length : {common::MaxLoadDepth - 1, common::MaxLoadDepth + 1, 1000}) {
    Graph chain;
    boost::intrusive_ptr<Node> head;
    for (int i = 0; i < length; ++i) {
      boost::intrusive_ptr<Node> node(new Node(L"n"));
      // Built from the tail: each new node takes the old head as its next, so each record is
      // nested in the one before it.
      node->next = head;
      head = node;
    }
    chain.roots = {head};
    // The root must be the sole holder of the first node. With head still set, the loop below
    // would free nothing, and the whole chain would go recursively when head died. The loop copies
    // next before it releases the node that owns it, which keeps the rest of the chain alive.
    head.reset();
    const std::string data = Save<boost::archive::binary_oarchive>(chain, "Graph");
    // Freed one by one: a chain this long would overflow the stack if its destructors recursed.
    while (!chain.roots.empty() && chain.roots[0]) chain.roots[0] = boost::intrusive_ptr<Node>(chain.roots[0]->next);
    Graph loaded;
    if (length < common::MaxLoadDepth) {
      EXPECT_NO_THROW(Load<common::binary_iarchive>(data, "Graph", loaded)) << length;
    } else {
      EXPECT_THROW(Load<common::binary_iarchive>(data, "Graph", loaded), boost::archive::archive_exception) << length;
    }
    while (!loaded.roots.empty() && loaded.roots[0]) loaded.roots[0] = boost::intrusive_ptr<Node>(loaded.roots[0]->next);
  }
  EXPECT_EQ(Node::live, before);
}

TEST(ArchiveFile, XmlIsUtf8WithTheCountedPointerItem) {
  const std::string xml = Save<boost::archive::xml_woarchive>(Graph::Make(), "Graph");
  // With position 0, rfind can match only at the very start, so a result of 0 means "starts with".
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("<!DOCTYPE boost_serialization>"), std::string::npos);
  EXPECT_NE(xml.find("signature=\"serialization::archive\""), std::string::npos);
  // U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
  EXPECT_NE(xml.find("shared \xC3\xA9\xE2\x82\xAC"), std::string::npos);
  // The first counted pointer introduces its class with an id; a later one refers back to that id.
  EXPECT_NE(xml.find("<intrusive_ptr class_id=\""), std::string::npos);
  EXPECT_NE(xml.find("<intrusive_ptr class_id_reference=\""), std::string::npos);
  EXPECT_NE(xml.find("object_id_reference=\"_1\""), std::string::npos);
  EXPECT_NE(xml.find("</boost_serialization>"), std::string::npos);
}

TEST(ArchiveFile, ReadingTheOtherFormatFailsInTheHeader) {
  const std::string xml = Save<boost::archive::xml_woarchive>(Graph::Make(), "Graph");
  const std::string binary = Save<boost::archive::binary_oarchive>(Graph::Make(), "Graph");
  std::stringbuf xmlBytes(xml);
  std::stringbuf binaryBytes(binary);
  // No item is requested, so the constructor itself has to notice the wrong format.
  EXPECT_THROW(common::BinaryIArchiveFile(xmlBytes, L"a.xml"), common::archive_error);
  EXPECT_THROW(common::XmlIArchiveFile(binaryBytes, L"a.bin"), common::archive_error);
}

// Every prefix of a binary archive fails with the archive error naming the file; whatever was
// built before the cut is destroyed.
TEST(ArchiveFile, TruncatedBinaryArchiveFailsCleanly) {
  const std::string data = Save<boost::archive::binary_oarchive>(Graph::Make(), "Graph");
  // Noted after Save, when the saved graph is already gone.
  const int before = Node::live;
  // Starts with the empty archive and stops one byte short of the whole, which would load.
  for (std::size_t length = 0; length < data.size(); ++length) {
    SCOPED_TRACE(length);
    Graph loaded;
    try {
      Load<common::binary_iarchive>(data.substr(0, length), "Graph", loaded, L"Maps/cut.bin");
      ADD_FAILURE() << "a cut archive loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"Maps/cut.bin");
      EXPECT_EQ(std::string(e.what()).rfind("Maps/cut.bin: ", 0), 0u);
    }
    // A failed load may leave nodes in the roots, and those are not leaks. Clearing them first
    // makes the count show only what nobody owns.
    loaded.roots.clear();
    EXPECT_EQ(Node::live, before);
  }
}

TEST(ArchiveFile, TruncatedXmlArchiveFailsCleanly) {
  const std::string data = Save<boost::archive::xml_woarchive>(Graph::Make(), "Graph");
  // Cuts stay before the closing tag of the item, so the graph itself is incomplete in each of
  // them.
  const std::size_t end = data.find("</Graph>");
  ASSERT_NE(end, std::string::npos);
  const int before = Node::live;
  // Steps of 7 sample the prefixes, so the cuts fall at varying places inside tags and text.
  for (std::size_t length = 0; length < end; length += 7) {
    SCOPED_TRACE(length);
    Graph loaded;
    EXPECT_THROW(Load<common::xml_wiarchive>(data.substr(0, length), "Graph", loaded), common::archive_error);
    loaded.roots.clear();
    EXPECT_EQ(Node::live, before);
  }
}

// A null pointer is stored as the class id -1; ids below it are damage that the library would use
// as an index into its table of classes.
TEST(ArchiveFile, ClassIdsBelowTheNullPointerFailCleanly) {
  const std::string data = Save<boost::archive::binary_oarchive>(Graph::Make(), "Graph");
  // The explicit lengths here and below matter: some of the patterns contain a zero byte, which
  // would end a plain C string early.
  const std::string null("\xff\xff", 2);
  ASSERT_NE(data.find(null), std::string::npos);
  const int before = Node::live;
  // Read as signed 16-bit numbers, low byte first, these are -2, -32768 and -4095.
  for (const char* id : {"\xfe\xff", "\x00\x80", "\x01\xf0"}) {
    // Moving on by one byte, not two, also finds matches that overlap the previous one.
    for (std::size_t at = data.find(null); at != std::string::npos; at = data.find(null, at + 1)) {
      SCOPED_TRACE(at);
      const std::string damaged = data.substr(0, at) + std::string(id, 2) + data.substr(at + 2);
      Graph loaded;
      EXPECT_THROW(Load<common::binary_iarchive>(damaged, "Graph", loaded), common::archive_error);
      loaded.roots.clear();
      EXPECT_EQ(Node::live, before);
    }
  }
}

// Counts and string lengths come before the data they announce: a damaged one must fail before the
// library sizes a container by it, not after it has allocated gigabytes.
struct Sized {
  std::vector<int> numbers;
  std::string narrow;
  std::wstring wide;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Numbers", numbers);
    archive& boost::serialization::make_nvp("Narrow", narrow);
    archive& boost::serialization::make_nvp("Wide", wide);
  }
};

TEST(ArchiveFile, DamagedCountsAndLengthsFailBeforeAllocating) {
  Sized sized;
  // The three sizes differ in both of their bytes, so the search below can tell the counts apart
  // in the saved data.
  sized.numbers.assign(0x1201, 7);
  sized.narrow.assign(0x1302, 'n');
  sized.wide.assign(0x1403, L'w');
  const std::string data = Save<boost::archive::binary_oarchive>(sized, "Sized");
  {
    Sized loaded;
    Load<common::binary_iarchive>(data, "Sized", loaded);
    EXPECT_EQ(loaded.numbers, sized.numbers);
    EXPECT_EQ(loaded.narrow, sized.narrow);
    EXPECT_EQ(loaded.wide, sized.wide);
  }
  // Each count is stored in the 8 bytes of a size, low byte first.
  for (const unsigned count : {0x1201u, 0x1302u, 0x1403u}) {
    // For example, 0x1302 gives the bytes 02 13 followed by six zeros. Two computed bytes are
    // enough because the counts stay below 0x10000.
    const std::string stored{char(count & 0xff), char(count >> 8), 0, 0, 0, 0, 0, 0};
    const std::size_t at = data.find(stored);
    ASSERT_NE(at, std::string::npos) << count;
    // Low byte first, these are 0x40000000, about a billion, and 0x0FFFFFFFFFFFFFFF, which is 2^60
    // - 1.
    for (const char* damage : {"\x00\x00\x00\x40\x00\x00\x00\x00", "\xff\xff\xff\xff\xff\xff\xff\x0f"}) {
      SCOPED_TRACE(count);
      const std::string damaged = data.substr(0, at) + std::string(damage, 8) + data.substr(at + 8);
      Sized loaded;
      // Only archive_error is caught. A std::bad_alloc or std::length_error from sizing a
      // container would escape and fail the test.
      try {
        Load<common::binary_iarchive>(damaged, "Sized", loaded, L"Saves/damaged.bin");
        ADD_FAILURE() << "a damaged count loaded";
      } catch (const common::archive_error& e) {
        EXPECT_EQ(e.path(), L"Saves/damaged.bin");
      }
    }
  }
}

// A large element, stored in a few bytes: a count the file cannot hold must not make the reader build
// that many elements before it finds the file short.
struct Bulky {
  // Counts every construction, including the copies and moves a vector makes while growing.
  // Destruction does not lower it.
  static int built;
  Bulky() { ++built; }
  Bulky(const Bulky&) { ++built; }
  // Declaring a move constructor deletes the implicit assignment operators, so a vector of these
  // can grow only by constructing elements.
  Bulky(Bulky&&) noexcept { ++built; }
  // Makes an element over 1 KB in memory although only the int is stored: 100000 of them would
  // need about 100 MB.
  char padding[1024] = {};
  int value = 0;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Value", value);
  }
};
int Bulky::built = 0;

struct Bulks {
  std::vector<Bulky> items;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Items", items);
  }
};

}  // namespace
// The macro specialises a template in boost::serialization, so it must stand at global scope,
// which is why the unnamed namespace closes and reopens around it. It must also come before the
// first archive use of Bulky. Untracked elements get no object ids, so a record stays small.
BOOST_CLASS_TRACKING(Bulky, boost::serialization::track_never)
namespace {

// The limit leaves room for both formats. The binary file has bytes for about 1000 elements, and
// growth by doubling would add about as many moves; the XML file has just three elements.
template <class Archive>
void ExpectFewElementsBuilt(const std::string& damaged) {
  Bulky::built = 0;
  Bulks loaded;
  EXPECT_THROW(Load<Archive>(damaged, "Bulks", loaded), common::archive_error);
  // Far fewer than the 100000 announced: only what the file held (with the moves of growing).
  EXPECT_LT(Bulky::built, 10000);
}

TEST(ArchiveFile, VectorsGrowWithTheElementsTheFileHolds) {
  Bulks bulks;
  bulks.items.resize(3);
  bulks.items[2].value = 9;
  std::string binary = Save<boost::archive::binary_oarchive>(bulks, "Bulks");
  const std::string count{3, 0, 0, 0, 0, 0, 0, 0};
  const std::size_t at = binary.find(count);
  ASSERT_NE(at, std::string::npos);
  // 100000 is 0x0186A0, hence A0 86 01 with the low byte first. The casts are needed because a
  // braced list allows no narrowing where char is signed. The count keeps its 8 bytes, so nothing
  // after it shifts.
  binary.replace(at, 8, std::string{char(0xA0), char(0x86), 1, 0, 0, 0, 0, 0});  // 100000
  // Room for 1000 elements of four bytes, not for the count.
  ExpectFewElementsBuilt<common::binary_iarchive>(binary + std::string(4000, '\xff'));
  std::string xml = Save<boost::archive::xml_woarchive>(bulks, "Bulks");
  // The searched text is 16 characters long, which is the length replaced below. The blanks come
  // to 15 bytes per announced element, so comparing the count with the remaining size alone would
  // not expose it.
  const std::size_t xmlCount = xml.find("<count>3</count>");
  ASSERT_NE(xmlCount, std::string::npos);
  // Blanks enough for the count, not elements.
  xml.replace(xmlCount, 16, "<count>100000</count>" + std::string(1500000, ' '));
  ExpectFewElementsBuilt<common::xml_wiarchive>(xml);
  // Whole files still load.
  for (int format = 0; format < 2; ++format) {
    Bulks loaded;
    if (format == 0) {
      Load<common::binary_iarchive>(Save<boost::archive::binary_oarchive>(bulks, "Bulks"), "Bulks", loaded);
    } else {
      Load<common::xml_wiarchive>(Save<boost::archive::xml_woarchive>(bulks, "Bulks"), "Bulks", loaded);
    }
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[2].value, 9);
  }
}

// Any two bytes of a binary archive damaged to any of a few values: the load fails or succeeds, but
// never reads outside the library's tables (class ids are indices into them) and never leaks.
TEST(ArchiveFile, DamagedBinaryBytesNeverCrash) {
  const std::string data = Save<boost::archive::binary_oarchive>(Graph::Make(), "Graph");
  const int before = Node::live;
  // Taken as 16-bit numbers, low byte first, these are 32639, 128, 32767, 5 and 2: some far beyond
  // the few classes and objects in the file, some close to real ids.
  for (const char* bytes : {"\x7f\x7f", "\x80\x00", "\xff\x7f", "\x05\x00", "\x02\x00"}) {
    for (std::size_t at = 0; at + 2 <= data.size(); ++at) {
      SCOPED_TRACE(at);
      const std::string damaged = data.substr(0, at) + std::string(bytes, 2) + data.substr(at + 2);
      {
        // The inner block destroys the graph before the count is checked, so a load that succeeds
        // must also free everything, and a cycle made by a damaged reference would show as a leak.
        Graph loaded;
        try {
          Load<common::binary_iarchive>(damaged, "Graph", loaded);
        } catch (const common::archive_error&) {
        }
      }
      EXPECT_EQ(Node::live, before);
    }
  }
}

TEST(ArchiveFile, EditedXmlCountsFailBeforeAllocating) {
  Sized sized;
  sized.numbers.assign(3, 7);
  const std::string data = Save<boost::archive::xml_woarchive>(sized, "Sized");
  const std::string count = "<count>3</count>";
  const std::size_t at = data.find(count);
  ASSERT_NE(at, std::string::npos);
  // One more than the file holds, then 400 million, then a number that still fits in 64 bits, so
  // parsing it does not overflow.
  for (const char* edited : {"<count>4</count>", "<count>400000000</count>", "<count>4000000000000000000</count>"}) {
    SCOPED_TRACE(edited);
    Sized loaded;
    try {
      Load<common::xml_wiarchive>(data.substr(0, at) + edited + data.substr(at + count.size()), "Sized", loaded,
                                  L"Data/edited.xml");
      ADD_FAILURE() << "an edited count loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"Data/edited.xml");
    }
  }
}

struct Reals {
  std::vector<float> floats;
  std::vector<double> doubles;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Floats", floats);
    archive& boost::serialization::make_nvp("Doubles", doubles);
  }
};

template <class Real>
std::vector<Real> ExtremeReals() {
  using Limits = std::numeric_limits<Real>;
  // 0.1 and 1/3 have no exact binary form, so they need enough digits to come back unchanged. The
  // others are the edges of the range, the smallest denormal, negative zero and the values that
  // are not finite.
  return {Real(0.1), Real(-0.0), Real(1) / 3, Limits::max(), Limits::lowest(), Limits::denorm_min(),
          Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()};
}

// Whatever number a program holds, an XML file it saves loads back to the same bits (NaN as NaN).
TEST(ArchiveFile, XmlRealsRoundTripIncludingInfinitiesAndNaN) {
  const Reals saved{ExtremeReals<float>(), ExtremeReals<double>()};
  Reals loaded;
  Load<common::xml_wiarchive>(Save<boost::archive::xml_woarchive>(saved, "Reals"), "Reals", loaded);
  ASSERT_EQ(loaded.floats.size(), saved.floats.size());
  ASSERT_EQ(loaded.doubles.size(), saved.doubles.size());
  // Both lists hold the same cases in the same order, so one index serves both and a NaN among the
  // floats means a NaN among the doubles.
  for (std::size_t i = 0; i < saved.floats.size(); ++i) {
    SCOPED_TRACE(i);
    if (std::isnan(saved.floats[i])) {
      EXPECT_TRUE(std::isnan(loaded.floats[i]));
      EXPECT_TRUE(std::isnan(loaded.doubles[i]));
      continue;
    }
    // Compares bytes because -0.0 == 0.0 would hide a lost sign. NaN is handled above, since its
    // bits may change.
    EXPECT_EQ(std::memcmp(&loaded.floats[i], &saved.floats[i], sizeof(float)), 0) << loaded.floats[i];
    EXPECT_EQ(std::memcmp(&loaded.doubles[i], &saved.doubles[i], sizeof(double)), 0) << loaded.doubles[i];
  }
  // Trailing text, a word that merely begins like infinity, and no number at all: the whole
  // content of the element must be a number.
  for (const char* bad : {"<Value>1.5x</Value>", "<Value>infinite</Value>", "<Value></Value>"}) {
    SCOPED_TRACE(bad);
    const std::string data = Save<boost::archive::xml_woarchive>(1.0, "Value");
    const std::size_t at = data.find("<Value>");
    // 8 is the length of the closing tag, so the entire element is replaced.
    const std::size_t end = data.find("</Value>") + 8;
    double value = 0;
    EXPECT_THROW(Load<common::xml_wiarchive>(data.substr(0, at) + bad + data.substr(end), "Value", value),
                 common::archive_error);
  }
}

const char* const ActionHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE boost_serialization>\n";

// One action through a counted pointer. The reader numbers the pointer's static class 1, so a
// class id of 2 names a class by its export key, as a derived object's record does.
std::string ActionXml(const std::string& library, const std::string& root, const std::string& className,
                      const std::string& version, const std::string& tail = "</boost_serialization>\n",
                      const std::string& classId = "1") {
  // The root takes class id 0 and the pointer inside it the next one. An empty tail leaves the
  // archive without its end tag. The std::string around the header is needed because two character
  // pointers cannot be added.
  return std::string(ActionHeader) + "<boost_serialization signature=\"serialization::archive\" version=\"" +
         library + "\">\n<" + root + " class_id=\"0\" tracking_level=\"0\" version=\"0\">\n" +
         "\t<intrusive_ptr class_id=\"" + classId + "\" class_name=\"" + className + "\" tracking_level=\"1\" version=\"" +
         version + "\" object_id=\"_0\">\n\t\t<Action>undo \xC3\xA9</Action>\n\t</intrusive_ptr>\n</" + root +
         ">\n" + tail;
}

// Library version 3 is what the existing data files carry.
TEST(ArchiveFile, ActionReadsFromItsXmlForm) {
  for (const char* library : {"3", "18"}) {
    SCOPED_TRACE(library);
    boost::intrusive_ptr<undo::BaseAction> action;
    Load<common::xml_wiarchive>(ActionXml(library, "Step", "undo::BaseAction", "0"), "Step", action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Text(), L"undo \u00e9");
    // The loaded pointer must be the sole holder; a count left over from reading would keep the
    // action alive for good.
    EXPECT_EQ(action->use_count(), 1);
  }
}

TEST(ArchiveFile, MalformedXmlNamesTheFile) {
  struct Case {
    const char* what;
    std::string xml;
  };
  // The cases built with ActionXml each change one aspect of a document that otherwise loads, so
  // the failure can be put down to that aspect. The unknown class also needs id 2, because with id
  // 1 its name would not be looked up.
  const Case cases[] = {
      {"wrong root element", ActionXml("18", "Other", "undo::BaseAction", "0")},
      {"unknown class", ActionXml("18", "Step", "undo::NoSuchAction", "0", "</boost_serialization>\n", "2")},
      {"class version newer than the code", ActionXml("18", "Step", "undo::BaseAction", "1")},
      {"library version newer than the code", ActionXml("99", "Step", "undo::BaseAction", "0")},
      {"not closed", ActionXml("18", "Step", "undo::BaseAction", "0", "")},
      {"foreign signature", std::string(ActionHeader) + "<boost_serialization signature=\"other\" version=\"18\">"},
      {"not UTF-8", std::string(ActionHeader) + "<boost_serialization \xFF\xFE>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boost::intrusive_ptr<undo::BaseAction> action;
    try {
      Load<common::xml_wiarchive>(c.xml, "Step", action, L"Descs/bad.xml");
      ADD_FAILURE() << "loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"Descs/bad.xml");
      // The wide message must start with the path, so a handler can show it without adding the
      // file name.
      EXPECT_EQ(e.message().rfind(L"Descs/bad.xml: ", 0), 0u);
      // Handlers of the library's exception catch it too.
      EXPECT_NE(dynamic_cast<const boost::archive::archive_exception*>(&e), nullptr);
    }
  }
}

// Accepts nothing: a full disk.
class RefusingBuf : public std::streambuf {
 protected:
  // The class sets up no put area, so each character written arrives here, and eof reports that it
  // was not taken.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(ArchiveFile, FailedWritesAreReported) {
  RefusingBuf full;
  // Opening, saving and closing all stand inside the checked block, because buffering may delay
  // the failure until Close. Any std::exception is accepted, not just archive_error.
  EXPECT_THROW(
      {
        common::BinaryOArchiveFile file(full, L"Games/full.sav");
        common::SaveItem(file, "Graph", Graph::Make());
        file.Close();
      },
      std::exception);
  // The same buffer serves again, since it keeps no state from the first attempt.
  EXPECT_THROW(
      {
        common::XmlOArchiveFile file(full, L"Games/full.xml");
        common::SaveItem(file, "Graph", Graph::Make());
        file.Close();
      },
      std::exception);
}

}  // namespace
