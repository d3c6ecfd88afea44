#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/undo/BaseAction.h"
#include "FileSystemTestSupport.h"

namespace {

using testing_support::TempFolder;

struct Record {
  std::wstring text;
  std::vector<int> numbers;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Text", text);
    archive& boost::serialization::make_nvp("Numbers", numbers);
  }
};

// A mount table with the temporary folder mounted as "Data".
struct DataFiles {
  TempFolder folder;
  poly::PolyContext context;
  DataFiles() {
    auto table = poly::PolyContext_Impl_VFS::Create();
    table->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
    context = poly::PolyContext(table);
  }
};

const Record SampleRecord{L"caf\u00e9 \u6f22\u5b57 \U0001F600 <&>\"'", {1, -2, 3}};

template <class OFile, class IFile>
void CheckRoundTrip(const std::wstring& path) {
  DataFiles files;
  common::SaveArchive<OFile>(SampleRecord, "Record", path, files.context);
  Record loaded;
  common::LoadArchive<IFile>(loaded, "Record", path, files.context);
  EXPECT_EQ(loaded.text, SampleRecord.text);
  EXPECT_EQ(loaded.numbers, SampleRecord.numbers);
}

TEST(ArchiveFiles, RoundTripThroughTheFileSystem) {
  CheckRoundTrip<common::XmlOArchiveFile, common::XmlIArchiveFile>(L"Data/record.xml");
  CheckRoundTrip<common::BinaryOArchiveFile, common::BinaryIArchiveFile>(L"Data/record.bin");
}

TEST(ArchiveFiles, XmlOnDiskIsUtf8) {
  DataFiles files;
  common::SaveArchive<common::XmlOArchiveFile>(SampleRecord, "Record", L"Data/record.xml", files.context);
  const std::string xml = files.folder.Read("record.xml");
  EXPECT_NE(xml.find("<Text>caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 &lt;&amp;&gt;&quot;&apos;</Text>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.substr(xml.size() - 23), "</boost_serialization>\n");
}

TEST(ArchiveFiles, SavingReplacesTheWholeFile) {
  DataFiles files;
  files.folder.Write("record.bin", std::string(100000, 'x'));
  common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", L"Data/record.bin", files.context);
  EXPECT_LT(files.folder.Read("record.bin").size(), 1000u);
  Record loaded;
  common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Record", L"Data/record.bin", files.context);
  EXPECT_EQ(loaded.text, SampleRecord.text);
}

// A record whose save fails part way, as a full disk or a value that cannot be written does.
struct Failing {
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Record", SampleRecord);
    throw std::runtime_error("cannot save");
  }
};

// A save that fails leaves the old file byte for byte; one that succeeds replaces it whole.
TEST(ArchiveFiles, AFailedSaveLeavesTheOldFile) {
  DataFiles files;
  const std::string old(5000, 'o');
  for (const char* name : {"save.xml", "save.bin"}) {
    files.folder.Write(name, old);
    const std::wstring path = std::wstring(L"Data/") + (name[5] == 'x' ? L"save.xml" : L"save.bin");
    const Failing failing;
    if (name[5] == 'x') {
      EXPECT_THROW(common::SaveArchive<common::XmlOArchiveFile>(failing, "Failing", path, files.context), std::exception);
      {
        // Left by an exception without Close.
        EXPECT_THROW(
            {
              common::XmlOArchiveFile file(path, files.context);
              file.archive << boost::serialization::make_nvp("Record", SampleRecord);
              throw std::runtime_error("caller failed");
            },
            std::runtime_error);
      }
    } else {
      EXPECT_THROW(common::SaveArchive<common::BinaryOArchiveFile>(failing, "Failing", path, files.context),
                   std::exception);
    }
    EXPECT_EQ(files.folder.Read(name), old) << name;
  }
  common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", L"Data/save.bin", files.context);
  {
    // Ended by destruction rather than Close: still saved.
    common::XmlOArchiveFile file(L"Data/save.xml", files.context);
    file.archive << boost::serialization::make_nvp("Record", SampleRecord);
  }
  for (const char* name : {"save.xml", "save.bin"}) EXPECT_NE(files.folder.Read(name), old) << name;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(files.folder.Path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names.size(), 2u) << "temporary files left";
}

// Without a context, archives are opened on the root confined to the mounts: the whole machine
// needs a context that reaches it.
TEST(ArchiveFiles, TheDefaultRootDoesNotReachTheWholeMachine) {
  TempFolder folder;
  auto root = poly::CreateRootContext();
  root->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  root->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
  const std::wstring whole = L"FS" + folder.Root() + L"machine.bin";
  EXPECT_THROW(common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", whole), common::access_violation_error);
  EXPECT_THROW(common::BinaryOArchiveFile file(whole), common::access_violation_error);
  common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", L"Data/mounted.bin");
  Record loaded;
  common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Record", L"Data/mounted.bin");
  EXPECT_EQ(loaded.text, SampleRecord.text);
  EXPECT_THROW(common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Record", L"FS" + folder.Root() + L"mounted.bin"),
               common::access_violation_error);
  // Asked for explicitly.
  common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", whole, poly::PolyContext());
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "machine.bin"));
  poly::CreateRootContext();
}

TEST(ArchiveFiles, OpeningFailuresAreTheContexts) {
  DataFiles files;
  EXPECT_THROW(common::SaveArchive<common::XmlOArchiveFile>(SampleRecord, "Record", L"Nowhere/a.xml", files.context),
               common::path_not_found_error);
  Record loaded;
  try {
    common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Record", L"Data/missing.bin", files.context);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const common::file_open_error& e) {
    EXPECT_EQ(e.message().rfind(files.folder.Root() + L"missing.bin (FileOpen error)", 0), 0u);
  }
}

TEST(ArchiveFiles, DamagedFilesNameTheirPath) {
  DataFiles files;
  common::SaveArchive<common::BinaryOArchiveFile>(SampleRecord, "Record", L"Data/record.bin", files.context);
  const std::string whole = files.folder.Read("record.bin");
  files.folder.Write("cut.bin", whole.substr(0, whole.size() - 3));
  files.folder.Write("text.bin", "not an archive at all");
  // The library version follows the length and text of the signature.
  std::string newer = whole;
  newer[sizeof(std::size_t) + std::strlen("serialization::archive")] = 99;
  files.folder.Write("newer.bin", newer);
  common::SaveArchive<common::XmlOArchiveFile>(SampleRecord, "Record", L"Data/record.xml", files.context);
  for (const wchar_t* path : {L"Data/cut.bin", L"Data/text.bin", L"Data/newer.bin", L"Data/record.xml"}) {
    SCOPED_TRACE(std::string(path, path + std::wcslen(path)));
    Record loaded;
    try {
      common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Record", path, files.context);
      ADD_FAILURE() << "a damaged file loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), path);
    }
  }
}

// The action's record comes only from the library's export: the base pointer names no class that
// this file instantiates the serialization of.
TEST(ArchiveFiles, ExportedActionThroughABasePointer) {
  DataFiles files;
  const boost::intrusive_ptr<common::basic_counted> saved(new undo::BaseAction(L"rename \u00e9"));
  for (const wchar_t* path : {L"Data/action.xml", L"Data/action.bin"}) {
    const bool xml = path[std::wcslen(path) - 1] == L'l';
    boost::intrusive_ptr<common::basic_counted> loaded;
    if (xml) {
      common::SaveArchive<common::XmlOArchiveFile>(saved, "Step", path, files.context);
      common::LoadArchive<common::XmlIArchiveFile>(loaded, "Step", path, files.context);
      EXPECT_NE(files.folder.Read("action.xml").find("class_name=\"undo::BaseAction\""), std::string::npos);
      EXPECT_NE(files.folder.Read("action.xml").find("<Action>rename \xC3\xA9</Action>"), std::string::npos);
    } else {
      common::SaveArchive<common::BinaryOArchiveFile>(saved, "Step", path, files.context);
      common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Step", path, files.context);
    }
    const auto* action = dynamic_cast<const undo::BaseAction*>(loaded.get());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Text(), L"rename \u00e9");
    EXPECT_EQ(action->use_count(), 1);
  }
}

}  // namespace

// The counted base as an empty polymorphic record, for loading through it; the test's own. The
// action's record is reached through the upcast registered here.
namespace common {
template <class Archive>
void serialize(Archive&, basic_counted&, const unsigned int) {}
}  // namespace common

namespace {
const bool actionCast = (boost::serialization::void_cast_register<undo::BaseAction, common::basic_counted>(), true);
}  // namespace

namespace {

using Actions = std::vector<boost::intrusive_ptr<common::basic_counted>>;

std::string SaveActions(const Actions& actions) {
  std::stringbuf bytes;
  common::BinaryOArchiveFile file(bytes, L"memory/actions");
  common::SaveItem(file, "Steps", actions);
  file.Close();
  return bytes.str();
}

// Exported classes read through a base pointer carry their class id and then their class name: an id
// damaged while the name stays intact must be refused, not used as an index into the library's table.
TEST(ArchiveFiles, DamagedClassIdsOfExportedClassesFailCleanly) {
  const boost::intrusive_ptr<common::basic_counted> shared(new undo::BaseAction(L"shared"));
  const Actions saved{new undo::BaseAction(L"one"), shared, nullptr, shared, new undo::BaseAction(L"two")};
  const std::string data = SaveActions(saved);
  {
    std::stringbuf bytes(data);
    Actions loaded;
    common::BinaryIArchiveFile file(bytes, L"memory/actions");
    common::LoadItem(file, "Steps", loaded);
    ASSERT_EQ(loaded.size(), saved.size());
  }
  for (const char* id : {"\x7f\x7f", "\x00\x80", "\x05\x00", "\x02\x00", "\x01\x00", "\x00\x00", "\xff\xff"}) {
    for (std::size_t at = 0; at + 2 <= data.size(); ++at) {
      SCOPED_TRACE(at);
      const std::string damaged = data.substr(0, at) + std::string(id, 2) + data.substr(at + 2);
      std::stringbuf bytes(damaged);
      Actions loaded;
      try {
        common::BinaryIArchiveFile file(bytes, L"memory/damaged");
        common::LoadItem(file, "Steps", loaded);
      } catch (const common::archive_error& e) {
        EXPECT_EQ(e.path(), L"memory/damaged");
      }
    }
  }
}

}  // namespace

namespace {

// XML files are edited by hand: any class id attribute changed to any value must fail cleanly or
// load, never be used as an index outside the library's table.
TEST(ArchiveFiles, EditedClassIdsInXmlFailCleanly) {
  const boost::intrusive_ptr<common::basic_counted> shared(new undo::BaseAction(L"shared"));
  const Actions saved{new undo::BaseAction(L"one"), shared, nullptr, shared, new undo::BaseAction(L"two")};
  std::string data;
  {
    std::stringbuf bytes;
    common::XmlOArchiveFile file(bytes, L"memory/actions.xml");
    common::SaveItem(file, "Steps", saved);
    file.Close();
    data = bytes.str();
  }
  int edits = 0;
  for (const std::string attribute : {"class_id=\"", "class_id_reference=\""}) {
    for (std::size_t at = data.find(attribute); at != std::string::npos; at = data.find(attribute, at + 1)) {
      const std::size_t value = at + attribute.size();
      const std::size_t end = data.find('"', value);
      for (const char* edited : {"-7", "-2", "0", "1", "2", "7", "100", "99999999"}) {
        SCOPED_TRACE(data.substr(at, end - at) + " -> " + edited);
        ++edits;
        std::stringbuf bytes(data.substr(0, value) + edited + data.substr(end));
        Actions loaded;
        try {
          common::XmlIArchiveFile file(bytes, L"memory/edited.xml");
          common::LoadItem(file, "Steps", loaded);
        } catch (const common::archive_error& e) {
          EXPECT_EQ(e.path(), L"memory/edited.xml");
        }
      }
    }
  }
  EXPECT_GT(edits, 16);
}

}  // namespace
namespace {

// A class met again under a new class id: the library would number the class twice and write past the
// end of its table of classes. Refused as a damaged file naming it.
template <class IFile>
void ExpectClassNumberedTwice(const std::string& data, const std::wstring& path) {
  std::stringbuf bytes(data);
  Actions loaded;
  try {
    IFile file(bytes, path);
    common::LoadItem(file, "Steps", loaded);
    ADD_FAILURE() << "a class numbered twice loaded";
  } catch (const common::archive_error& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(e.message().find(L"class numbered twice"), std::wstring::npos) << e.message();
  }
}

TEST(ArchiveFiles, AClassNumberedTwiceIsRefused) {
  const Actions saved{new undo::BaseAction(L"one"), new undo::BaseAction(L"two")};
  std::string xml;
  {
    std::stringbuf bytes;
    common::XmlOArchiveFile file(bytes, L"memory/actions.xml");
    common::SaveItem(file, "Steps", saved);
    file.Close();
    xml = bytes.str();
  }
  // The second object's class reference becomes a new id with the first one's name.
  const std::string reference = "class_id_reference=\"3\"";
  const std::size_t at = xml.find(reference);
  ASSERT_NE(at, std::string::npos) << xml;
  const std::string edited = "class_id=\"4\" class_name=\"undo::BaseAction\" tracking_level=\"1\" version=\"0\"";
  ExpectClassNumberedTwice<common::XmlIArchiveFile>(xml.substr(0, at) + edited + xml.substr(at + reference.size()),
                                                    L"memory/twice.xml");

  // The binary form: the second object's class id 3 (a reference) becomes 4, a new id, followed by
  // the class name of the first.
  const std::string data = SaveActions(saved);
  const std::string name = "undo::BaseAction";
  const std::size_t named = data.find(name);
  ASSERT_NE(named, std::string::npos);
  // The second object's record: class id 3, object id 1.
  const std::size_t second = data.find(std::string("\x03\x00\x01\x00\x00\x00", 6), named + name.size());
  ASSERT_NE(second, std::string::npos);
  // The first object's class name with its length, then its tracking level and version.
  const std::string lengthAndName = data.substr(named - 8, 8 + name.size());
  ExpectClassNumberedTwice<common::BinaryIArchiveFile>(data.substr(0, second) + std::string("\x04\x00", 2) +
                                                           lengthAndName + data.substr(named + name.size(), 5) +
                                                           data.substr(second + 2),
                                                       L"memory/twice.bin");
}

}  // namespace
