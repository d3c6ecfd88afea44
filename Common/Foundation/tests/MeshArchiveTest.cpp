/*
 * Checks that a mesh survives saving to and loading from binary and XML archives held in memory,
 * and that damaged records are refused with an error naming the file. Save and Load put SaveItem
 * and LoadItem to work on an ArchiveFile over a string buffer. The path given to it is only a
 * label here, which the tests of damaged data look for in the error.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/MeshArchive.h"

namespace {

using geometry::Mesh;

template <class Archive>
std::string Save(const Mesh& mesh) {
  std::stringbuf bytes;
  {
    common::ArchiveFile<Archive> file(bytes, L"memory/save");
    common::SaveItem(file, "Mesh", mesh);
    // Close comes before the bytes are taken, and the archive itself is gone by then, so its
    // closing text is included.
    file.Close();
  }
  return bytes.str();
}

template <class Archive>
Mesh Load(const std::string& data, const std::wstring& path = L"Patches/patch00003.dat") {
  std::stringbuf bytes(data);
  common::ArchiveFile<Archive> file(bytes, path);
  Mesh mesh;
  common::LoadItem(file, "Mesh", mesh);
  file.Close();
  return mesh;
}

// Colour and texture bytes with every value, so a conversion would show.
Mesh SampleMesh(bool indexed) {
  // The four vertices take 144 bytes, 36 each. The values wrap at 256: byte 7 gets 259 and so
  // holds 3.
  Mesh mesh(0x152, geometry::TriangleList, 4, 0);
  for (std::size_t i = 0; i < mesh.vertices.Data().size(); ++i) mesh.vertices.Data()[i] = static_cast<std::uint8_t>(i * 37);
  if (indexed) mesh.indices.indices = {0, 1, 2, 2, 1, 3};
  return mesh;
}

template <class OArchive, class IArchive>
void CheckRoundTrip() {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    const Mesh saved = SampleMesh(indexed);
    const Mesh loaded = Load<IArchive>(Save<OArchive>(saved));
    EXPECT_EQ(loaded.type, geometry::TriangleList);
    EXPECT_EQ(loaded.vertices.Fvf(), 0x152u);
    EXPECT_EQ(loaded.vertices.Format(), geometry::VertexFormatCache::Instance().Get(0x152));
    EXPECT_EQ(loaded.vertices.Data(), saved.vertices.Data());
    EXPECT_EQ(loaded.indices.indices, saved.indices.indices);
    // Six indices make two triangles; without indices the four vertices make one, and the fourth
    // is left over.
    EXPECT_EQ(loaded.drawRange.primitiveCount, indexed ? 2 : 1);
    EXPECT_EQ(loaded.drawRange.vertexCount, 4);
    EXPECT_TRUE(loaded.IsDirty());
  }
}

TEST(MeshArchive, RoundTripsBytesAsTheyAre) {
  CheckRoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>();
  CheckRoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>();
}

TEST(MeshArchive, XmlCarriesTheRecordNames) {
  const std::string xml = Save<boost::archive::xml_woarchive>(SampleMesh(true));
  // The format code 0x152 appears in decimal, as 338.
  for (const char* name : {"<Type>4</Type>", "<Vertices", "<FVF>338</FVF>", "<Indices"})
    EXPECT_NE(xml.find(name), std::string::npos) << name;
}

void ExpectRefused(const std::string& binary, const char* what) {
  // Only archive_error is caught, so any other exception that escapes Load fails the test.
  try {
    Load<common::binary_iarchive>(binary);
    ADD_FAILURE() << what << " loaded";
  } catch (const common::archive_error& e) {
    EXPECT_EQ(e.path(), L"Patches/patch00003.dat") << what;
  }
}

std::string Replace(std::string data, const std::string& from, const std::string& to) {
  // Takes the last match, because short byte patterns may also occur earlier in the archive.
  const std::size_t at = data.rfind(from);
  EXPECT_NE(at, std::string::npos);
  return data.replace(at, from.size(), to);
}

TEST(MeshArchive, DamagedRecordsNameTheFile) {
  const std::string binary = Save<boost::archive::binary_oarchive>(SampleMesh(true));
  for (std::size_t length = 0; length < binary.size(); ++length) {
    SCOPED_TRACE(length);
    ExpectRefused(binary.substr(0, length), "a cut record");
  }
  const std::string fvf("\x52\x01\x00\x00", 4);
  ExpectRefused(Replace(binary, fvf, std::string(4, '\0')), "format code 0");
  // 144 bytes are no whole number of 32-byte vertices.
  ExpectRefused(Replace(binary, fvf, std::string("\x12\x01\x00\x00", 4)), "a broken last vertex");
  // The last 3 in the data is the final index. Four vertices allow 0 to 3, so 4 is the first index
  // to be refused.
  ExpectRefused(Replace(binary, std::string("\x03\x00", 2), std::string("\x04\x00", 2)), "an index past the vertices");

  const std::string xml = Save<boost::archive::xml_woarchive>(SampleMesh(true));
  try {
    Load<common::xml_wiarchive>(Replace(xml, "<FVF>338</FVF>", "<FVF>0</FVF>"), L"Heights/x.xml");
    ADD_FAILURE() << "format code 0 loaded";
  } catch (const common::archive_error& e) {
    EXPECT_EQ(e.path(), L"Heights/x.xml");
    EXPECT_NE(std::string(e.what()).find("Invalid Vertex FVF (0)"), std::string::npos) << e.what();
  }
}

}  // namespace
