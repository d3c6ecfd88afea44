/*
 * Saves textures and descriptions through the binary and XML archives into strings, loads them
 * back and compares the results. Save and Load take the archive classes as template parameters, so
 * one check serves both formats. The refusal tests start from a good archive and damage it: XML by
 * replacing one element's value, binary by cutting it at each length. Damage to the archive itself
 * must end in an archive_error, while values that contradict each other must end in a
 * TextureError.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Serialization.h"
#include "RenderTestSupport.h"

namespace {

using render::TextureDesc;
using render_test::NullRendererTest;

// No file of this name is opened, since the archives work on string buffers. The name comes back
// as the path in an archive_error.
const std::wstring FileName = L"fixture.tex";

// The archive is closed and destroyed before the buffer is read, so the returned string holds
// everything it wrote.
template <class OFile, class T>
std::string Save(const T& value) {
  std::stringbuf bytes;
  {
    OFile file(bytes, FileName);
    common::SaveItem(file, "Texture", value);
    file.Close();
  }
  return bytes.str();
}

// An exception from the archive passes straight to the caller, which can then check what became of
// value.
template <class IFile, class T>
void Load(const std::string& text, T& value) {
  std::stringbuf bytes(text);
  IFile file(bytes, FileName);
  common::LoadItem(file, "Texture", value);
  file.Close();
}

// A dynamic texture 4 x 2 of A8R8G8B8 whose texels count up.
render::TexturePtr CountingTexture() {
  // The level holds 4 x 2 texels of 4 bytes, so its 32 bytes are numbered 0 to 31 and a lost or
  // shifted byte shows up in a comparison.
  render::TexturePtr texture(new render::Texture(TextureDesc(1, 1, 4, 2, 1, 1, 1)));
  auto& data = static_cast<render::_DynamicTextureData&>(*texture->GetData());
  auto& bytes = data.Levels[0].Surfaces[0].Data;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return texture;
}

template <class OFile, class IFile>
void CheckDynamicRoundTrip() {
  const render::TexturePtr saved = CountingTexture();
  render::TexturePtr loaded;
  Load<IFile>(Save<OFile>(saved), loaded);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetImpl(), nullptr);  // realised on loading
  const auto& a = static_cast<const render::_DynamicTextureData&>(*saved->GetData());
  // The cast to a reference throws std::bad_cast if loading produced another kind of data, so a
  // wrong class fails the test instead of being misread.
  const auto& b = dynamic_cast<const render::_DynamicTextureData&>(*loaded->GetData());
  EXPECT_EQ(a.Description, b.Description);
  ASSERT_EQ(b.Levels.size(), 1u);
  // Four texels of 4 bytes make a row of 16 bytes.
  EXPECT_EQ(b.Levels[0].Pitch, 16);
  EXPECT_EQ(b.Levels[0].Surfaces[0].Data, a.Levels[0].Surfaces[0].Data);
}

TEST_F(NullRendererTest, DynamicTexturesRoundTripInBothArchives) {
  CheckDynamicRoundTrip<common::BinaryOArchiveFile, common::BinaryIArchiveFile>();
  CheckDynamicRoundTrip<common::XmlOArchiveFile, common::XmlIArchiveFile>();
}

TEST(TextureArchives, DescriptionElementsStandMipLevelsBeforeDepth) {
  // The constructor takes depth before mip levels, here 2 and 1, but the archive stores them the
  // other way round. Each search starts where the previous element was found, so an element out of
  // order is not found.
  const std::string xml = Save<common::XmlOArchiveFile>(TextureDesc(2, 1, 4, 4, 2, 1, 1));
  std::size_t at = 0;
  for (const char* element : {"<Type>", "<Usage>", "<Width>", "<Height>", "<MipLevels>", "<Depth>", "<Format>"}) {
    const std::size_t found = xml.find(element, at);
    ASSERT_NE(found, std::string::npos) << element;
    at = found;
  }
}

TEST_F(NullRendererTest, StaticAndDefaultDataRoundTripWithoutImplementationWhenTheFileIsMissing) {
  const render::TexturePtr named(new render::Texture(L"Textures/missing.dds"));
  render::TexturePtr loaded;
  Load<common::XmlIArchiveFile>(Save<common::XmlOArchiveFile>(named), loaded);
  ASSERT_NE(loaded, nullptr);
  // A missing file does not make loading fail: the texture keeps its name and static data and
  // merely lacks an implementation.
  EXPECT_EQ(loaded->GetData()->GetName(), L"Textures/missing.dds");
  EXPECT_TRUE(loaded->GetData()->IsStatic());
  EXPECT_EQ(loaded->GetImpl(), nullptr);

  const render::TexturePtr unnamed(new render::Texture(L""));
  Load<common::BinaryIArchiveFile>(Save<common::BinaryOArchiveFile>(unnamed), loaded);
  // The pointers are compared: an unnamed texture gets the shared default data back, not a copy of
  // it.
  EXPECT_EQ(loaded->GetData(), render::GetDefaultTextureData());
}

// Counts occurrences from 0 and throws when there are too few, so that a damage case can never run
// on undamaged text.
std::string ReplaceNth(std::string text, const std::string& from, const std::string& to, int nth) {
  std::size_t at = std::string::npos;
  for (int i = 0; i <= nth; ++i) {
    at = text.find(from, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) throw std::runtime_error("fixture lacks " + from);
  }
  return text.replace(at, from.size(), to);
}

TEST_F(NullRendererTest, DamagedDynamicLevelsAreRefused) {
  const std::string xml = Save<common::XmlOArchiveFile>(CountingTexture());
  const std::string cube = Save<common::XmlOArchiveFile>(
      render::TexturePtr(new render::Texture(TextureDesc(3, 1, 2, 2, 1, 1, 1))));
  // Each text differs from a good archive in one value. For width, height and format, occurrence 0
  // is in the description and 1 in the level. A pitch of 8 is less than 4 texels x 4 bytes = 16,
  // and a height of 9 would need 16 x 9 = 144 bytes where 32 are held.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"pitch below width x bytes", ReplaceNth(xml, "<Pitch>16</Pitch>", "<Pitch>8</Pitch>", 0)},
      {"surface shorter than pitch x height", ReplaceNth(xml, "<Height>2</Height>", "<Height>9</Height>", 1)},
      {"zero bytes per texel", ReplaceNth(xml, "<BPP>4</BPP>", "<BPP>0</BPP>", 0)},
      {"negative width", ReplaceNth(xml, "<Width>4</Width>", "<Width>-4</Width>", 1)},
      {"six faces on a plain texture", ReplaceNth(cube, "<Type>3</Type>", "<Type>1</Type>", 0)},
      {"levels on a proxy", ReplaceNth(xml, "<Type>1</Type>", "<Type>0</Type>", 0)},
      {"a format without byte size", ReplaceNth(xml, "<Format>1</Format>", "<Format>46</Format>", 0)},
      // The description is what the renderer makes: it must be the size of the texels held.
      {"a description wider than its texels", ReplaceNth(xml, "<Width>4</Width>", "<Width>40000</Width>", 0)},
      {"a description of more levels", ReplaceNth(xml, "<MipLevels>1</MipLevels>", "<MipLevels>3</MipLevels>", 0)},
      {"a level of another format", ReplaceNth(xml, "<Format>1</Format>", "<Format>2</Format>", 1)},
      {"an unknown type", ReplaceNth(xml, "<Type>1</Type>", "<Type>7</Type>", 0)},
  };
  for (const auto& c : cases) {
    render::TexturePtr loaded;
    try {
      Load<common::XmlIArchiveFile>(c.text, loaded);
      ADD_FAILURE() << "accepted " << c.what;
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), render::TextureLoadingError) << c.what;
    }
    // A refused texture must not reach the caller half loaded: the handle stays empty.
    EXPECT_EQ(loaded, nullptr) << c.what;
  }
}

TEST(TextureArchives, EveryCutOfABinaryTextureIsAnErrorNamingTheFile) {
  const std::string bytes = Save<common::BinaryOArchiveFile>(CountingTexture());
  // Covers each proper prefix, the empty one included. An exception of another type is not caught
  // here and fails the test.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    render::TexturePtr loaded;
    try {
      Load<common::BinaryIArchiveFile>(bytes.substr(0, length), loaded);
      ADD_FAILURE() << "a cut at " << length << " loaded";
    } catch (const common::archive_error& e) {
      EXPECT_EQ(e.path(), FileName);
    }
  }
}

TEST(TextureArchives, ACountLargerThanTheFileIsRefusedBeforeAllocating) {
  const std::string xml = Save<common::XmlOArchiveFile>(CountingTexture());
  render::TexturePtr loaded;
  // The 32 is the byte count of the only surface. Only archive_error passes, so a std::bad_alloc
  // from trying to reserve two billion bytes would fail the test.
  EXPECT_THROW(Load<common::XmlIArchiveFile>(ReplaceNth(xml, "<count>32</count>", "<count>2000000000</count>", 0),
                                             loaded),
               common::archive_error);
}

}  // namespace
