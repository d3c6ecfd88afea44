/*
 * Checks that vectors, colours, matrices, boxes and cameras come back unchanged from Boost binary
 * and XML archives, and that the archives keep their layout. RoundTrip does the saving, loading
 * and comparing for either format and returns the archive's text, which the XML test then searches
 * for element names. Two further tests measure the bytes a single value takes and cut an archive
 * short to see loading fail.
 */
#include <gtest/gtest.h>

#include <boost/archive/archive_exception.hpp>
#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <sstream>
#include <cwchar>
#include <string>

#include "Foundation/geometry/GeometryArchive.h"
#include "Foundation/math/MathArchive.h"

namespace {

using boost::serialization::make_nvp;

struct Records {
  math::vec2 v2{1.5f, -2};
  math::vec3 v3{3, 4.25f, -5};
  math::vec4 v4{6, 7, 8, 9.5f};
  math::quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
  math::color4 c{0.25f, 0.5f, 0.75f, 1};
  math::mat4x4 m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5f};
  math::box b{{1, 2, 3}, {0.5f, 0.25f, 4}};

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& make_nvp("Vec2", v2);
    ar& make_nvp("Vec3", v3);
    ar& make_nvp("Vec4", v4);
    ar& make_nvp("Rotation", q);
    ar& make_nvp("Colour", c);
    ar& make_nvp("Matrix", m);
    ar& make_nvp("Box", b);
  }
};

// Compares exactly: the XML archive writes floats as decimal text, and the digits must suffice to
// give back the same float.
void ExpectSame(const Records& a, const Records& b) {
  EXPECT_EQ(a.v2, b.v2);
  EXPECT_EQ(a.v3, b.v3);
  EXPECT_EQ(a.v4, b.v4);
  EXPECT_EQ(a.q, b.q);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.m, b.m);
  EXPECT_EQ(a.b.centre, b.b.centre);
  EXPECT_EQ(a.b.half, b.b.half);
}

math::BaseCamera MovedCamera() {
  math::BaseCamera camera;
  camera.SetOrthographic(12, 2, 300);
  camera.SetView(math::vec3(1, 50, 2), math::vec3(0, -1, 0), math::vec3(0, 0, 1));
  return camera;
}

void ExpectSameCamera(const math::BaseCamera& loaded, const math::BaseCamera& saved) {
  EXPECT_EQ(loaded.fovY, saved.fovY);
  EXPECT_EQ(loaded.height, saved.height);
  EXPECT_EQ(loaded.zNear, saved.zNear);
  EXPECT_EQ(loaded.zFar, saved.zFar);
  EXPECT_EQ(loaded.eye, saved.eye);
  EXPECT_EQ(loaded.dir, saved.dir);
  EXPECT_EQ(loaded.up, saved.up);
  EXPECT_EQ(loaded.right, saved.right);
}

// Saves the records and a camera, loads them back into other objects, compares, and returns the text
// of the archive.
template <class OArchive, class IArchive, class Stream>
auto RoundTrip() {
  const Records saved;
  const math::BaseCamera camera = MovedCamera();
  Stream stream;
  {
    // The inner scope destroys the archive before the text is taken: the XML archive writes its
    // closing tag in its destructor.
    OArchive out(stream, 0);
    out << make_nvp("Records", saved) << make_nvp("Camera", camera);
  }
  const auto text = stream.str();
  Records loaded;
  // A new Records already holds the sample values; these three are changed so that only loading
  // can make them match.
  loaded.v3 = math::vec3();
  loaded.c = math::color4();
  loaded.m = math::mat4x4();
  math::BaseCamera loadedCamera;
  {
    IArchive in(stream, 0);
    in >> make_nvp("Records", loaded) >> make_nvp("Camera", loadedCamera);
  }
  ExpectSame(loaded, saved);
  ExpectSameCamera(loadedCamera, camera);
  return text;
}

TEST(MathArchive, BinaryRoundTrip) {
  RoundTrip<boost::archive::binary_oarchive, common::binary_iarchive, std::stringstream>();
}

TEST(MathArchive, XmlRoundTripWithTheElementNames) {
  const std::wstring xml =
      RoundTrip<boost::archive::xml_woarchive, common::xml_wiarchive, std::wstringstream>();
  // The tags alone, without attributes, values or layout.
  std::wstring tags;
  // inTag drops the text between tags, inAttributes everything from the first space of a tag up to
  // its closing bracket, which is still copied. An opening Camera tag with a class_id is thus
  // reduced to the bare name in its brackets.
  bool inTag = false;
  bool inAttributes = false;
  for (wchar_t ch : xml) {
    if (ch == L'<') {
      inTag = true;
      inAttributes = false;
    }
    if (inTag && ch == L' ') inAttributes = true;
    if (inTag && (!inAttributes || ch == L'>')) tags += ch;
    if (ch == L'>') inTag = false;
  }
  for (const wchar_t* element :
       {L"<Vec2><X></X><Y></Y></Vec2>", L"<Vec3><X></X><Y></Y><Z></Z></Vec3>",
        L"<Vec4><X></X><Y></Y><Z></Z><W></W></Vec4>", L"<Rotation><X></X><Y></Y><Z></Z><W></W></Rotation>",
        L"<Colour><R></R><G></G><B></B><A></A></Colour>", L"<Box><Origin><X></X><Y></Y><Z></Z></Origin><Size>",
        L"<Camera><frustrum><FovY></FovY><Height></Height><ZNear></ZNear><ZFar></ZFar></frustrum><Eye>",
        L"</Eye><Dir>", L"</Dir><Up>", L"</Up><Right>"}) {
    EXPECT_NE(tags.find(element), std::wstring::npos) << std::string(element, element + wcslen(element));
  }
  // All sixteen items follow directly, with no count element before them.
  std::wstring matrix = L"<Matrix><data>";
  for (int i = 0; i < 16; ++i) matrix += L"<item></item>";
  EXPECT_NE(tags.find(matrix + L"</data></Matrix>"), std::wstring::npos);

  // The value records carry no class information; the camera and its base do.
  EXPECT_NE(xml.find(L"<Vec2>"), std::wstring::npos);
  EXPECT_NE(xml.find(L"<Camera class_id="), std::wstring::npos);
  EXPECT_NE(xml.find(L"<frustrum class_id="), std::wstring::npos);
  EXPECT_EQ(xml.find(L"Aspect"), std::wstring::npos);
}

TEST(MathArchive, ValueRecordsHoldJustTheirFloats) {
  const auto size = [](auto write) {
    std::stringstream stream;
    boost::archive::binary_oarchive out(stream, 0);
    write(out);
    return stream.str().size();
  };
  // The length of an archive holding nothing, subtracted below so that only the value is left: 3
  // floats of 4 bytes make 12, a box of two vectors 24. A class id or version would show as extra
  // bytes.
  const std::size_t empty = size([](auto&) {});
  EXPECT_EQ(size([](auto& out) { out << math::vec3(1, 2, 3); }) - empty, 12u);
  EXPECT_EQ(size([](auto& out) { out << math::color4(); }) - empty, 16u);
  EXPECT_EQ(size([](auto& out) { out << math::mat4x4(); }) - empty, 64u);
  EXPECT_EQ(size([](auto& out) { out << math::box(); }) - empty, 24u);
}

TEST(MathArchive, TruncatedArchiveIsAnError) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive out(stream, 0);
    // make_nvp takes a reference, which a temporary cannot bind to unless it is const, hence the
    // cast.
    out << make_nvp("Records", static_cast<const Records&>(Records()));
  }
  const std::string bytes = stream.str();
  // The box is saved last and takes 24 bytes, so losing 10 leaves its start readable and loading
  // fails inside it.
  std::stringstream truncated(bytes.substr(0, bytes.size() - 10));
  common::binary_iarchive in(truncated, 0);
  Records loaded;
  EXPECT_THROW(in >> make_nvp("Records", loaded), boost::archive::archive_exception);
}

}  // namespace
