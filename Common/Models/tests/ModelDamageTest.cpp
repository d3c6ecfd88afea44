/*
 * Feeds the model loader damaged files and checks that each is refused with the error meant for
 * it. A test saves a valid tank with the real writer, or a hand-written old file, then breaks it
 * in one of three ways: cutting its bytes, replacing a piece of its XML text, or changing the
 * model in memory before it is saved. The result is loaded through the mounted folder, or straight
 * from memory where very many variants are tried. Most checks look for a piece of the error
 * message, so the wording of the loader's errors is part of what these tests hold fixed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "ModelFixtures.h"

namespace {

using models_test::Load;
using models_test::ModelFolder;
using models_test::Replace;
using models_test::TankModel;

// The message of the archive error that loading the name raises; empty when it loads or raises
// something else.
std::string ArchiveFailure(const std::wstring& name) {
  // An exception of another kind is reported here and still returns an empty string, so the
  // caller's search for a message fails as well.
  try {
    Load(name);
  } catch (const common::archive_error& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an archive error: " << e.what();
  }
  return std::string();
}

// GoogleTest builds a new fixture object for each test, so files written by one test are never
// seen by another.
class ModelDamageTest : public ::testing::Test {
 protected:
  ModelFolder folder;
};

// The message of the archive error that reading the bytes as the model file `path` raises.
template <class File>
std::string ArchiveFailureOfBytes(const std::string& bytes, const std::wstring& path) {
  // The bytes are read from memory, and the path is there to be named in the error. The archive is
  // constructed inside the try because a very short input can already fail there. The buffer is
  // declared before the archive that reads from it, so it outlives it.
  try {
    std::stringbuf in(bytes);
    File file(in, path);
    models::Model model;
    models::LoadModelArchive(model, path, file);
  } catch (const common::archive_error& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an archive error: " << e.what();
  }
  return std::string();
}

// Every proper prefix that is tried must fail with an archive error naming the file. A prefix that
// loaded would give an empty message, in which the name is not found either.
TEST_F(ModelDamageTest, AFileCutShortFailsAtEveryLength) {
  folder.Save(*TankModel(), L"tank.mdl");
  folder.Save(*TankModel(), L"tank.xmdl");
  const std::string binary = folder.ReadBytes("tank.mdl");
  const std::string xml = folder.ReadBytes("tank.xmdl");
  // Every length through the header and the bone tree, then a sample of the rest.
  for (std::size_t length = 0; length < binary.size(); length += length < 700 ? 1 : 7) {
    // The step is chosen from the current length: 699 goes to 700, then 700 to 707. The loop ends
    // below the full size, since the whole file is valid.
    const std::string failure = ArchiveFailureOfBytes<common::BinaryIArchiveFile>(binary.substr(0, length), L"cut.mdl");
    ASSERT_NE(failure.find("cut.mdl"), std::string::npos) << "length " << length;
  }
  // The XML form ends in the closing tags of the model: a file cut anywhere before them fails.
  const std::size_t end = xml.rfind("</Model>");
  // Lengths 0, 37, 74 and so on, up to the last closing tag of the model. Cuts after that tag are
  // left out because the model is already complete there.
  for (std::size_t length = 0; length < end; length += 37) {
    const std::string failure = ArchiveFailureOfBytes<common::XmlIArchiveFile>(xml.substr(0, length), L"cut.xmdl");
    ASSERT_NE(failure.find("cut.xmdl"), std::string::npos) << "length " << length;
  }
  // Read from a file, the error names the file's path.
  folder.WriteBytes("cut.mdl", binary.substr(0, binary.size() / 2));
  // The name passed in has no folder, while the message has to carry the path with the mount,
  // "Models/cut.mdl".
  EXPECT_NE(ArchiveFailure(L"cut.mdl").find("Models/cut.mdl"), std::string::npos);
}

// Each case changes one spot of a valid XML file, so the refusal can be traced to that spot.
TEST_F(ModelDamageTest, RecordsNewerThanTheProgramAndWrongStructureFail) {
  folder.Save(*TankModel(), L"tank.xmdl");
  const std::string xml = folder.ReadBytes("tank.xmdl");
  struct Case {
    const char* what;
    std::string from, to;
  };
  // The texts to be replaced spell out the class ids and versions that the writer emits. When a
  // class version is raised or the class order changes, Replace no longer finds them and reports a
  // failure, and these texts must follow.
  const Case cases[] = {
      {"a newer model", "<Model class_id=\"0\" tracking_level=\"0\" version=\"3\">",
       "<Model class_id=\"0\" tracking_level=\"0\" version=\"4\">"},
      {"a newer bone", "<RootBone class_id=\"1\" tracking_level=\"1\" version=\"1\"",
       "<RootBone class_id=\"1\" tracking_level=\"1\" version=\"2\""},
      {"a newer subset", "class_id=\"14\" tracking_level=\"0\" version=\"3\"", "class_id=\"14\" tracking_level=\"0\" version=\"9\""},
      {"a pointer to an unknown class", "<RootBone class_id=\"1\"", "<RootBone class_id=\"77\""},
      {"a count beyond the items", "<count>4</count>", "<count>5</count>"},
      {"a matrix of seventeen floats", "<data>", "<data><item>1</item>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the untouched text and overwrites the same file, so damage does
    // not add up.
    folder.WriteBytes("damaged.xmdl", Replace(xml, c.from, c.to));
    EXPECT_NE(ArchiveFailure(L"damaged.xmdl").find("Models/damaged.xmdl"), std::string::npos);
  }
}

// Here the archive itself is well formed and the values in it are wrong. Each case pairs one
// change to the tank with the text that the error must contain.
TEST_F(ModelDamageTest, AFileThatBreaksARuleOfTheModelDataIsRefusedNamingTheRule) {
  struct Case {
    const char* rule;
    std::function<void(models::Model&)> damage;
  };
  // The values follow from the tank's 4 bones, 4 frames, 1 mesh, 8 vertices and 12 indices. Frames
  // 3 + 2 end at 5, past 4. A start index of 8 plus the 6 indices of two triangles is 14, past 12.
  // Swapping the ids of gun and wheel makes the depth first order 0, 1, 3, 2. Changing the tank in
  // the fixtures means checking this table.
  const Case cases[] = {
      {"subset 1: MeshId 1 outside the meshes", [](models::Model& m) { m.Subsets[1].MeshId = 1; }},
      {"subset 0: frames 3 + 2 outside the frames", [](models::Model& m) { m.Subsets[0].StartFrame = 3; }},
      {"subset 0: frames -1 + 2", [](models::Model& m) { m.Subsets[0].StartFrame = -1; }},
      {"subset 1: palette bone 4 outside the bones", [](models::Model& m) { m.Subsets[1].BonePalette[1] = 4; }},
      {"subset 0: more than 36 palette bones", [](models::Model& m) { m.Subsets[0].BonePalette.assign(37, 0); }},
      {"subset 0: draw range outside its mesh", [](models::Model& m) { m.Subsets[0].GeometryMeshSubset.startIndex = 8; }},
      {"subset 1: draw range outside its mesh", [](models::Model& m) { m.Subsets[1].GeometryMeshSubset.vertexCount = 9; }},
      {"subset 0: draw range of primitive type 9",
       [](models::Model& m) { m.Subsets[0].GeometryMeshSubset.type = 9; }},
      {"subset 0: draw range of primitive type 4 is not drawable",
       [](models::Model& m) { m.Subsets[0].GeometryMeshSubset.primitiveCount = -1; }},
      {"frame 2: BoneId outside the bones", [](models::Model& m) { m.Frames[2].BoneId = 4; }},
      {"group 1: frame 4 outside the frames", [](models::Model& m) { m.Groups[1].SubFrames = {4}; }},
      {"locator 1: ParentBone outside the bones", [](models::Model& m) { m.Locators[1].ParentBone = 7; }},
      {"track 1: target bone 4 outside the bones", [](models::Model& m) { m.Animation.Tracks[1].Sets[0].Target = 4; }},
      {"the bone tree holds 4 bones, BoneCount is 5", [](models::Model& m) { m.BoneCount = 5; }},
      {"bone ids must run 0 to BoneCount - 1 depth first",
       [](models::Model& m) { std::swap(m.RootBone->Childs.front()->Childs.front()->Id, m.RootBone->Childs.back()->Id); }},
      {"the bone tree holds 0 bones, BoneCount is 4", [](models::Model& m) { m.RootBone.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A new tank for each case, as the damage is done to the model itself.
    const models::ModelPtr model = TankModel();
    c.damage(*model);
    // The test relies on the writer storing the broken values as they are, so that the refusal
    // comes from loading.
    folder.Save(*model, L"broken.mdl");
    const std::string failure = ArchiveFailure(L"broken.mdl");
    EXPECT_NE(failure.find("Models/broken.mdl"), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.rule), std::string::npos) << failure;
  }
}

TEST_F(ModelDamageTest, ASubsetMayDrawEightyFramesButNoMore) {
  models::ModelPtr model = TankModel();
  // With 81 frames and a subset starting at frame 0, both 80 and 81 stay inside the frames. The
  // second file can therefore fail on the limit of 80 alone.
  model->Frames.resize(81, model->Frames[0]);
  model->Subsets[0].FrameCount = 80;
  folder.Save(*model, L"eighty.mdl");
  EXPECT_TRUE(Load(L"eighty.mdl"));
  model->Subsets[0].FrameCount = 81;
  folder.Save(*model, L"more.mdl");
  EXPECT_NE(ArchiveFailure(L"more.mdl").find("subset 0: more than 80 frames"), std::string::npos);
}

// A tank whose hull has two children, as the writer stores it, for damaging the bone pointers.
std::string TwoChildXml(ModelFolder& folder) {
  folder.Save(*TankModel(), L"bones.xmdl");
  return folder.ReadBytes("bones.xmdl");
}

// The element of the bone with the object id, from its start tag to its end.
std::string BoneElement(const std::string& xml, const std::string& objectId) {
  // Searches for the attribute and goes back to the "<" of its tag. References are written as
  // object_id_reference, which this search text does not match, so the bone's definition is found.
  const std::size_t start = xml.rfind('<', xml.find("object_id=\"" + objectId + "\""));
  // Bones are the only elements ending in "</Animated>" followed by their own end tag.
  std::size_t depth = 0;
  std::size_t at = start;
  // Matches start and end tags of items and of the root bone. The space or ">" after the name
  // keeps <item_version> from counting as an item.
  const std::regex tag("<(/?)(item|RootBone)[ >]");
  for (auto it = std::sregex_iterator(xml.begin() + start, xml.end(), tag); it != std::sregex_iterator(); ++it) {
    at = start + it->position();
    // Group 1 is the slash, empty for a start tag. The bone's own tag takes the depth to 1, nested
    // items raise and lower it, and the end tag that brings it back to 0 closes the bone. Match
    // positions count from start, hence the sum above.
    if ((*it)[1].length() == 0) {
      ++depth;
    } else if (--depth == 0) {
      return xml.substr(start, at - start + it->length());
    }
  }
  // Reached when the tags never balance.
  return std::string();
}

// An archive can refer back to an object it has already met, but in the bone tree a bone may have
// just one place.
TEST_F(ModelDamageTest, ABoneNamedTwiceOrInsideItselfIsRefused) {
  const std::string xml = TwoChildXml(folder);
  // Bones: _0 hull, _1 turret, _2 gun, _3 wheel.
  const std::string wheel = BoneElement(xml, "_3");
  ASSERT_NE(wheel, "");
  struct Case {
    const char* what;
    std::string reference;
  };
  // The turret is complete when the wheel is read, while the hull is still being read, being the
  // wheel's parent. Both kinds of reference have to be refused.
  const Case cases[] = {
      {"the wheel is the turret again", "<item class_id_reference=\"1\" object_id_reference=\"_1\"></item>"},
      {"the wheel is the hull, its own parent", "<item class_id_reference=\"1\" object_id_reference=\"_0\"></item>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.WriteBytes("shared.xmdl", Replace(xml, wheel, c.reference));
    EXPECT_NE(ArchiveFailure(L"shared.xmdl").find("a pointer names"), std::string::npos);
  }
  // A gun that holds itself.
  const std::string gun = BoneElement(xml, "_2");
  // The inner Replace turns the gun's empty child list into a list of one; the outer one puts in
  // that child, a reference to the gun itself.
  const std::string selfish =
      Replace(Replace(gun, "<count>0</count>", "<count>1</count>"), "<item_version>0</item_version>",
              "<item_version>0</item_version><item class_id_reference=\"1\" object_id_reference=\"_2\"></item>");
  folder.WriteBytes("selfish.xmdl", Replace(xml, gun, selfish));
  EXPECT_NE(ArchiveFailure(L"selfish.xmdl").find("a pointer names"), std::string::npos);
}

// A chain of 150 bones with ids 0 to 149 and a matching BoneCount keeps the other bone rules,
// which leaves the depth as the reason for the refusal.
TEST_F(ModelDamageTest, BonesNestedPastTheLimitAreRefusedWithoutExhaustingTheStack) {
  models::ModelPtr model(new models::Model);
  model->RootBone = models_test::MakeBone(L"b", 0, math::mat4x4());
  // Points at the deepest bone so far; the bone is owned by its parent's Childs, so the pointer
  // stays valid as the chain grows.
  models::Bone* last = model->RootBone.get();
  const int depth = 150;
  for (int id = 1; id < depth; ++id) {
    last->Childs.push_back(models_test::MakeBone(L"b", id, math::mat4x4()));
    last = last->Childs.back().get();
  }
  model->BoneCount = depth;
  folder.Save(*model, L"deep.mdl");
  EXPECT_NE(ArchiveFailure(L"deep.mdl").find("nested deeper than 100 levels"), std::string::npos);
}

TEST_F(ModelDamageTest, NamesFromDataStayInsideTheMounts) {
  folder.Save(*TankModel(), L"tank.mdl");
  for (const std::wstring name : {L"../Other/tank.mdl", L"sub/../../Other/tank.mdl"}) {
    models::ModelPtr out;
    // Other/ is mounted but holds no tank.mdl. A missing file raises io_error, so this error shows
    // that the name itself is refused, even though it leads to another mount.
    EXPECT_THROW(models::LoadModel(out, name), common::access_violation_error);
    EXPECT_FALSE(out);
  }
  // A legacy texture name may not leave the mounts either.
  folder.WriteBytes("vehicles/escape.xmdl", Replace(models_test::ReadData("vehicles/old_v1.xmdl"), "<item>hatch.dds</item>",
                                                     "<item>../../etc/passwd</item>"));
  models::ModelPtr out;
  // Texture names are taken relative to the model's folder, so the two ".." climb out of
  // Models/vehicles/ and then out of Models/.
  EXPECT_THROW(models::LoadModel(out, L"vehicles/escape.xmdl"), common::access_violation_error);
  EXPECT_FALSE(out);
}

TEST_F(ModelDamageTest, AMissingFileFailsAndIsTriedAgain) {
  // The cache must not remember the failure: once the file exists, the same name has to load.
  EXPECT_THROW(models::ModelCache::Instance().GetModel(L"tank.mdl"), common::io_error);
  folder.Save(*TankModel(), L"tank.mdl");
  EXPECT_TRUE(models::ModelCache::Instance().GetModel(L"tank.mdl"));
}

}  // namespace
