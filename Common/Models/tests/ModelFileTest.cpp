/*
 * Checks what the loader makes of valid model files, old and new, in the binary and the XML form.
 * Files of the current version come from the real writer and must load back equal to the model
 * that was saved. Files of older versions are hand-written, or current XML edited into an older
 * shape, and the tests pin how missing data is filled in: names, locators, textures, track lengths
 * and boxes. Files reach the loader through the mounted temporary folder, and nearly all tests run
 * without a renderer; the one that needs it creates and destroys it itself.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include <boost/serialization/vector.hpp>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Models/ModelArchive.h"
#include "ModelFixtures.h"

namespace {

using models_test::Load;
using models_test::ModelFolder;
using models_test::TankModel;
using models_test::ReadData;
using models_test::Replace;
using models_test::TextureName;

// The folder is new for each test, so tests may use the same file names.
class ModelFileTest : public ::testing::Test {
 protected:
  ModelFolder folder;
};

TEST_F(ModelFileTest, TheWriterAndTheLoaderAgreeInBothForms) {
  const models::ModelPtr tank = TankModel();
  // Two slots of different subsets share one texture object, so that the load can be checked for
  // keeping them shared instead of making two.
  tank->Subsets[0].Material.Texture = new render::Texture(L"Textures/tank.dds");
  tank->Subsets[1].DamageTexture = tank->Subsets[0].Material.Texture;
  for (const std::wstring name : {L"tank.mdl", L"tank.xmdl"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    folder.Save(*tank, name);
    const models::ModelPtr loaded = Load(name);
    ASSERT_TRUE(loaded);
    models_test::ExpectSameModels(*tank, *loaded);
    // The comparison above leaves out ModelName, because the loaded model is named after its file,
    // "tank.mdl", and not after the saved name "tank".
    EXPECT_EQ(loaded->ModelName, name);
    // One texture object stays one.
    EXPECT_EQ(loaded->Subsets[1].DamageTexture, loaded->Subsets[0].Material.Texture);
    // Subset 0 was given no damage texture, and comes back with the default texture data in that
    // slot.
    EXPECT_EQ(loaded->Subsets[0].DamageTexture->GetData(), render::GetDefaultTextureData());
  }
}

// The form is chosen by the name and not by the content, and the comparison is case sensitive.
TEST_F(ModelFileTest, OnlyTheExactXmlExtensionReadsAsXml) {
  folder.Save(*TankModel(), L"source.xmdl");
  folder.Save(*TankModel(), L"source.mdl");
  const std::string xml = folder.ReadBytes("source.xmdl");
  const std::string binary = folder.ReadBytes("source.mdl");
  struct Case {
    const char* name;
    const std::string* bytes;
    bool loads;
  };
  // Both contents are tried under names that fit and names that do not. XML under "b.XMDL" is read
  // as binary and fails, while binary under "f.XMDL" loads. In "h.xmdl.bak" the extension is
  // ".bak", so it counts as binary too.
  const Case cases[] = {
      {"a.xmdl", &xml, true},     {"b.XMDL", &xml, false},   {"c.Xmdl", &xml, false}, {"d.mdl", &xml, false},
      {"noextension", &xml, false}, {"e.xmdl", &binary, false}, {"f.XMDL", &binary, true}, {"g", &binary, true},
      {"h.xmdl.bak", &binary, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteBytes(c.name, *c.bytes);
    // Widens the name character by character, which is enough for these ASCII names.
    const std::wstring name(c.name, c.name + std::strlen(c.name));
    if (c.loads) {
      EXPECT_TRUE(Load(name));
    } else {
      EXPECT_THROW(Load(name), common::archive_error);
    }
  }
}

// Both kinds of slash lead to the same file, and the folder is dropped from the model's name
// either way.
TEST_F(ModelFileTest, ANameWithAFolderReadsFromItAndKeepsItsLastComponent) {
  folder.Save(*TankModel(), L"vehicles/tank.xmdl");
  EXPECT_EQ(Load(L"vehicles/tank.xmdl")->ModelName, L"tank.xmdl");
  EXPECT_EQ(Load(L"vehicles\\tank.xmdl")->ModelName, L"tank.xmdl");
}

TEST_F(ModelFileTest, ModelVersionOneTakesLocatorsFromBonesAndThePathSurfaceFromMeta) {
  // Copied under the same subfolder, because the texture names expected below are built from the
  // folder of the model.
  folder.WriteBytes("vehicles/old_v1.xmdl", ReadData("vehicles/old_v1.xmdl"));
  const models::ModelPtr model = Load(L"vehicles/old_v1.xmdl");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->ModelName, L"old_v1.xmdl");

  // Bones of class version 0: their box and animation set are skipped.
  ASSERT_TRUE(model->RootBone);
  EXPECT_EQ(model->RootBone->Name, L"body");
  ASSERT_EQ(model->RootBone->Childs.size(), 1u);
  const models::Bone& hatch = *model->RootBone->Childs.front();
  EXPECT_EQ(hatch.Id, 1);
  EXPECT_TRUE(hatch.Animated);
  // Both bones have rest transforms of their own, and this one has to survive the skipping of the
  // old fields stored beside it.
  EXPECT_EQ(hatch.DefTransform, math::mat4x4::Translation(math::vec3(0.0f, 1.0f, 0.0f)));

  // Frames of class version 0 are named by the first group that lists them.
  ASSERT_EQ(model->Frames.size(), 3u);
  EXPECT_EQ(model->Frames[0].FrameName, L"Body");
  EXPECT_EQ(model->Frames[1].FrameName, L"Hatch");
  // Frame 2 is in no group, so its name stays empty.
  EXPECT_EQ(model->Frames[2].FrameName, L"");
  // The damage comes first in the braces, then the visibility.
  EXPECT_EQ(model->Frames[1].DefFrameState, (models::ModelFrameState{0.5f, true}));

  // Hits and warps are dropped; every bone becomes a locator.
  ASSERT_EQ(model->Locators.size(), 2u);
  EXPECT_EQ(model->Locators[1].Name, L"hatch");
  EXPECT_EQ(model->Locators[1].ParentBoneName, L"hatch");
  // The locator made from a bone takes the bone's name and hangs on that same bone, here bone 1.
  EXPECT_EQ(model->Locators[1].ParentBone, 1);
  EXPECT_EQ(model->Locators[1].Type, 0);
  // -1 is the answer for a name that no locator has, which shows that the hit was dropped.
  EXPECT_EQ(model->GetLocatorId(L"hit_a"), -1);

  EXPECT_EQ(model->PathSurface.vertices.Count(), 3);
  EXPECT_EQ(model->PathSurface.indices.indices, (std::vector<std::uint16_t>{2, 1, 0}));

  // Subsets of class version 0 carry their colours inline and their textures in "Textures".
  ASSERT_EQ(model->Subsets.size(), 2u);
  EXPECT_EQ(model->Subsets[0].Material.Diffuse, math::color4(1.0f, 0.5f, 0.0f, 1.0f));
  EXPECT_EQ(model->Subsets[0].Material.Ambient, math::color4(0.25f, 0.25f, 0.25f, 1.0f));
  EXPECT_EQ(model->Subsets[0].Material.Power, 8.0f);
  // The list stores bare file names such as "body.dds"; the loader puts the model's folder in
  // front.
  EXPECT_EQ(TextureName(model->Subsets[0].Material.Texture), L"Models/vehicles/body.dds");
  EXPECT_EQ(TextureName(model->Subsets[0].DamageTexture), L"Models/vehicles/body_dmg.dds");
  EXPECT_EQ(TextureName(model->Subsets[1].Material.Texture), L"Models/vehicles/hatch.dds");
  // No damage texture is named for this subset, so the default data takes its place.
  EXPECT_EQ(model->Subsets[1].DamageTexture->GetData(), render::GetDefaultTextureData());

  // Tracks of class version 0 get their length from their keys.
  ASSERT_EQ(model->Animation.Tracks.size(), 2u);
  EXPECT_EQ(model->Animation.Tracks[0].TrackTime, 0.75f);
  EXPECT_TRUE(model->Animation.Tracks[0].Loop);
  EXPECT_EQ(model->Animation.Tracks[1].TrackTime, 0.0f);

  ASSERT_EQ(model->DamageZones.size(), 1u);
  // -1 again stands for no locator, as in the lookup above.
  EXPECT_EQ(model->DamageZones[0].Locator, -1);
  // A stored box with half extent x other than 0 is kept.
  EXPECT_TRUE(models_test::SameBox(model->Box, math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(2.0f, 1.0f, 2.0f))));
}

// A wrong list size is a failure of the model and not of the archive, so the error is caught as
// common::failure and its text is checked.
TEST_F(ModelFileTest, ATextureListOfTheWrongSizeFailsAndLeavesNoModel) {
  // The item and the count are changed together, so the list itself stays readable and the error
  // comes from comparing its size with what the subsets need.
  const std::string five = Replace(Replace(ReadData("vehicles/old_v1.xmdl"), "<item>unused.dds</item>", ""),
                                   "<count>6</count>", "<count>5</count>");
  folder.WriteBytes("vehicles/old_v1.xmdl", five);
  // A pointer that already holds a model must still hold that same model after the failed load.
  models::ModelPtr kept(new models::Model(L"kept"));
  try {
    models::LoadModel(kept, L"vehicles/old_v1.xmdl");
    ADD_FAILURE() << "loaded";
  } catch (const common::failure& e) {
    EXPECT_NE(std::string(e.what()).find("Model Models/vehicles/old_v1.xmdl: incorrect TextureNames size"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(kept->ModelName, L"kept");
  EXPECT_THROW(models::ModelCache::Instance().GetModel(L"vehicles/old_v1.xmdl"), common::failure);
  // Asked twice on purpose: the second call must fail like the first and not return something left
  // in the cache.
  EXPECT_THROW(models::ModelCache::Instance().GetModel(L"vehicles/old_v1.xmdl"), common::failure);
}

TEST_F(ModelFileTest, ModelVersionZeroNamesItselfAndMayLackAPathSurface) {
  folder.WriteBytes("old_v0.xmdl", ReadData("old_v0.xmdl"));
  // Beside the Models/ folder, inside the same temporary folder.
  const std::filesystem::path log = folder.Path().parent_path() / "log.txt";
  // The log is opened just around the load and let go of before the file is read back, so the
  // warning searched for is the one this load wrote.
  debug::LogFile::Instance().Reset();
  debug::LogFile::Instance().Open(log.wstring());
  const models::ModelPtr model = Load(L"old_v0.xmdl");
  debug::LogFile::Instance().Reset();
  std::ifstream lines(log);
  std::ostringstream logged;
  logged << lines.rdbuf();
  EXPECT_NE(logged.str().find("Model Models/old_v0.xmdl: no path surface in Meta (1 meshes)"), std::string::npos)
      << logged.str();
  ASSERT_TRUE(model);
  // The stored name gives way to the file's.
  EXPECT_EQ(model->ModelName, L"old_v0.xmdl");
  // A missing path surface is a warning, not an error: the model loads with an empty surface.
  EXPECT_EQ(model->PathSurface.vertices.Count(), 0);
  EXPECT_EQ(model->PathSurface.indices.Count(), 0);
  // Subsets of class version 1 hold a material; a null texture in it becomes the default one, and the
  // damage texture comes from "Textures".
  ASSERT_EQ(model->Subsets.size(), 1u);
  EXPECT_EQ(model->Subsets[0].Material.Specular, math::color4(0.5f, 0.5f, 0.5f, 1.0f));
  // The material was read, but the null texture in it must not reach the model as null.
  EXPECT_EQ(model->Subsets[0].Material.Texture->GetData(), render::GetDefaultTextureData());
  EXPECT_EQ(TextureName(model->Subsets[0].DamageTexture), L"Models/scratches.dds");
  // A track of class version 1 has no stored length either.
  ASSERT_EQ(model->Animation.Tracks.size(), 1u);
  EXPECT_EQ(model->Animation.Tracks[0].TrackTime, 1.5f);
  // The stored box is empty: it is computed from the visible frames.
  EXPECT_TRUE(model->Box.centre.Equals(math::vec3(0.0f, 0.5f, 0.0f)));
  // Together with the centre this spans -1 to 1 in x and z, and -1 to 2 in y.
  EXPECT_TRUE(model->Box.half.Equals(math::vec3(1.0f, 1.5f, 1.0f)));
  ASSERT_EQ(model->Frames.size(), 2u);
  EXPECT_EQ(model->Frames[0].FrameName, L"base");
}

// Builds a version 2 file from a current one, by lowering the version and adding the field that
// version still had.
TEST_F(ModelFileTest, SubsetVersionTwoReadsAndDropsItsBumpTexture) {
  const models::ModelPtr tank = TankModel();
  tank->Subsets[1].DamageTexture = new render::Texture(L"Textures/dents.dds");
  folder.Save(*tank, L"current.xmdl");
  std::string text = folder.ReadBytes("current.xmdl");
  // The archive writes the class attributes at the first subset and not at later ones, so a single
  // replacement lowers the version for all of them.
  text = Replace(text, "<item class_id=\"14\" tracking_level=\"0\" version=\"3\">",
                 "<item class_id=\"14\" tracking_level=\"0\" version=\"2\">");
  // Unlike the version, the extra field belongs to every subset, so every match is replaced. Class
  // id -1 is how the archive stores a null pointer.
  text = std::regex_replace(text, std::regex("</DamageTexture>"),
                            "</DamageTexture><BumpTexture><intrusive_ptr class_id=\"-1\"></intrusive_ptr></BumpTexture>");
  folder.WriteBytes("bumped.xmdl", text);
  const models::ModelPtr model = Load(L"bumped.xmdl");
  ASSERT_TRUE(model);
  // The damage texture stands just before the added field. Both subsets must come out right, which
  // needs the extra element to be read past in each.
  EXPECT_EQ(TextureName(model->Subsets[1].DamageTexture), L"Textures/dents.dds");
  EXPECT_EQ(model->Subsets[0].DamageTexture->GetData(), render::GetDefaultTextureData());
}

// Text is added after the model in both forms. A loader that went on to look for the old
// "Textures" list would stumble over it.
TEST_F(ModelFileTest, AFileOfTheCurrentVersionIsNeverAskedForTextures) {
  folder.Save(*TankModel(), L"tank.mdl");
  folder.WriteBytes("tank.mdl", folder.ReadBytes("tank.mdl") + "anything at all");
  EXPECT_TRUE(Load(L"tank.mdl"));
  folder.Save(*TankModel(), L"tank.xmdl");
  folder.WriteBytes("tank.xmdl", Replace(folder.ReadBytes("tank.xmdl"), "</boost_serialization>",
                                         "<Textures>not read</Textures></boost_serialization>"));
  EXPECT_TRUE(Load(L"tank.xmdl"));
}

TEST_F(ModelFileTest, AnEmptyBoxIsComputedAndAnyOtherKept) {
  const models::ModelPtr tank = TankModel();
  // Half extent x of 0 is what marks a box as empty; the centre and the other two extents are
  // deliberately not 0 and must be ignored.
  tank->Box = math::box(math::vec3(7.0f, 7.0f, 7.0f), math::vec3(0.0f, 9.0f, 9.0f));
  folder.Save(*tank, L"empty.mdl");
  const models::ModelPtr computed = Load(L"empty.mdl");
  // The visible frames have half extents of 0.5 and stand at (0, 0, 0), (0, 2, 0) and (1, 2, 0).
  // They span -0.5 to 1.5 in x, -0.5 to 2.5 in y and -0.5 to 0.5 in z. The hidden wheel at y -1 is
  // not counted.
  EXPECT_TRUE(computed->Box.centre.Equals(math::vec3(0.5f, 1.0f, 0.0f)));
  EXPECT_TRUE(computed->Box.half.Equals(math::vec3(1.0f, 1.5f, 0.5f)));
  // A negative extent is not 0, so this box is kept as stored, odd as it is.
  tank->Box = math::box(math::vec3(7.0f, 7.0f, 7.0f), math::vec3(-1.0f, 0.0f, 0.0f));
  folder.Save(*tank, L"wrong.mdl");
  EXPECT_TRUE(models_test::SameBox(Load(L"wrong.mdl")->Box, tank->Box));
}

TEST_F(ModelFileTest, WithARendererMeshesAndTexturesAreMadeOnTheDevice) {
  const models::ModelPtr tank = TankModel();
  // Three meshes in all, to show that each one gets its device part and not just the first.
  tank->Meshes.push_back(tank->Meshes[0]);
  tank->Meshes.push_back(tank->Meshes[0]);
  folder.Save(*tank, L"tank.mdl");
  folder.WriteBytes("vehicles/old_v1.xmdl", ReadData("vehicles/old_v1.xmdl"));
  // The file exists but cannot be decoded, which must not make the model fail.
  folder.WriteBytes("vehicles/hatch.dds", "not an image");
  render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow window;
  render::GetRenderer()->InitRenderer(window, render::ViewParams(64, 64, 1, 1, 1, 1, 42, 0));
  {
    // The models live in a block of their own, so that their meshes and textures are released
    // before the renderer is destroyed.
    const models::ModelPtr model = Load(L"tank.mdl");
    ASSERT_EQ(model->Meshes.size(), 3u);
    for (const render::Mesh& mesh : model->Meshes) {
      ASSERT_TRUE(mesh.GetRenderMesh());
      EXPECT_EQ(mesh.GetRenderMesh()->GetVertexCount(), 8);
    }
    // A legacy texture that does not load stays a texture, without a device part.
    const models::ModelPtr old = Load(L"vehicles/old_v1.xmdl");
    ASSERT_TRUE(old->Subsets[1].Material.Texture);
    EXPECT_EQ(TextureName(old->Subsets[1].Material.Texture), L"Models/vehicles/hatch.dds");
  }
  render::DestroyRenderer();
}

// Fixes the order of the fields in the file, which is the reverse of their order in the struct:
// reading depends on it.
TEST(ModelFrameStates, SaveVisibleBeforeDamage) {
  const std::vector<models::ModelFrameState> frames{{0.5f, false}, {0.0f, true}};
  std::stringbuf bytes;
  {
    // The archive is closed and destroyed before the bytes are taken, so the text is complete.
    common::XmlOArchiveFile file(bytes, L"frames");
    common::SaveItem(file, "ModelFrames", frames);
    file.Close();
  }
  const std::string text = bytes.str();
  // Both texts come from the first state, which is the hidden one with damage 0.5.
  EXPECT_LT(text.find("<Visible>0</Visible>"), text.find("<Damage>5.000000000e-01</Damage>"));
  std::vector<models::ModelFrameState> loaded;
  std::stringbuf in(text);
  common::XmlIArchiveFile file(in, L"frames");
  common::LoadItem(file, "ModelFrames", loaded);
  EXPECT_EQ(loaded, frames);
}

}  // namespace
