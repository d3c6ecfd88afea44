/*
 * Writes meshes to archives in memory and reads them back, in binary and in XML, on the null back
 * end and without a renderer. Save and Load are templates over the archive type, so one round trip
 * serves both formats. Reading must restore the data and the mode and make the render mesh again
 * where a renderer exists; a record cut short must raise an error naming its file.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Engine/render/MeshArchive.h"
#include "Foundation/common/Serialization.h"
#include "RenderTestSupport.h"

namespace {

using render_test::NullRendererTest;

template <class Archive>
std::string Save(const render::Mesh& mesh) {
  std::stringbuf bytes;
  common::ArchiveFile<Archive> file(bytes, L"memory");
  common::SaveItem(file, "Relief", mesh);
  // Closed before the bytes are taken, so that the archive has written its end.
  file.Close();
  return bytes.str();
}

template <class Archive>
void Load(const std::string& data, render::Mesh& mesh) {
  std::stringbuf bytes(data);
  // The path is only a label, as the bytes come from memory; errors must report it.
  common::ArchiveFile<Archive> file(bytes, L"Patches/patch00002.dat");
  common::LoadItem(file, "Relief", mesh);
  file.Close();
}

render::Mesh Triangle(int mode) {
  render::Mesh mesh(0x112, geometry::TriangleList, 3, 3);
  mesh.vertices.Element<math::vec3>(1, geometry::SlotPosition) = math::vec3(1, 2, 3);
  mesh.indices.SetTriangle(0, 0, 2, 1);
  // Mode 4 leaves the render mesh unmade, and the archive is then expected to hold Location 4.
  if (mode != 4) mesh.RecreateRenderMesh(mode);
  return mesh;
}

template <class OArchive, class IArchive>
void CheckRoundTrip() {
  const render::Mesh saved = Triangle(2);
  render::Mesh loaded;
  Load<IArchive>(Save<OArchive>(saved), loaded);
  EXPECT_EQ(loaded.vertices.Data(), saved.vertices.Data());
  EXPECT_EQ(loaded.indices.indices, saved.indices.indices);
  EXPECT_EQ(loaded.drawRange.primitiveCount, 1);
  EXPECT_EQ(loaded.GetRenderMeshMode(), 2);
  // The render mesh is made again from what was read.
  ASSERT_NE(loaded.GetRenderMesh(), nullptr);
  EXPECT_EQ(loaded.GetRenderMesh()->GetVertexCount(), 3);
}

TEST_F(NullRendererTest, RenderMeshRecordsRoundTripAndRemakeTheRenderMesh) {
  CheckRoundTrip<boost::archive::binary_oarchive, common::binary_iarchive>();
  CheckRoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive>();
  const std::string xml = Save<boost::archive::xml_woarchive>(Triangle(4));
  EXPECT_NE(xml.find("<GeometryMesh"), std::string::npos);
  EXPECT_NE(xml.find("<Location>4</Location>"), std::string::npos);
}

TEST(RenderMeshArchive, ReadsWithoutARendererAndNamesTheFileOfACutRecord) {
  const std::string data = Save<boost::archive::binary_oarchive>(Triangle(4));
  render::Mesh loaded;
  Load<common::binary_iarchive>(data, loaded);
  EXPECT_EQ(loaded.GetRenderMesh(), nullptr);
  EXPECT_EQ(loaded.vertices.Count(), 3);
  // Tries each shorter prefix, from no bytes to all but the last. A load that succeeds is reported
  // with its length.
  for (std::size_t length = 0; length < data.size(); ++length) {
    render::Mesh cut;
    try {
      Load<common::binary_iarchive>(data.substr(0, length), cut);
      ADD_FAILURE() << length;
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), L"Patches/patch00002.dat");
    }
  }
}

}  // namespace
