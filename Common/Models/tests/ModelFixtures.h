/*
 * Supplies the model tests with their data and their surroundings. A test creates a ModelFolder
 * first, because Save and Load work through the mounts it sets up; it then saves the tank or
 * writes raw bytes, loads the file by its name inside Models/, and compares or inspects the
 * result. The model cache and the time manager are shared by the whole process, so ModelFolder and
 * GameClock set them up when created and put them back when destroyed. The numbers of the tank are
 * relied on throughout the tests, and changing one means revisiting their expected values.
 */
#pragma once
// Fixtures of the model tests: a small tank model built in memory, a "Models/" folder mounted on a
// temporary folder (or on the hand-written files of tests/data) with the writer's files in it, the game
// clock held by hand, and a comparison of two models record by record.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Engine/render/TextureData.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Models/ModelCache.h"
#include "Models/ModelSerial.h"
#include "Models/ModelState.h"

namespace models_test {

// Makes a bone without children; the caller hangs it into the tree. The rest transform is relative
// to the parent, and ids must be given so that they run depth first from 0.
inline models::BonePtr MakeBone(const wchar_t* name, int id, const math::mat4x4& rest, bool animated = false) {
  models::BonePtr bone(new models::Bone);
  bone->Name = name;
  bone->Id = id;
  bone->DefTransform = rest;
  bone->Animated = animated;
  return bone;
}

inline models::AnimationKey Key(float time, const math::vec3& translation, const math::quaternion& rotation) {
  models::AnimationKey key;
  key.Time = time;
  key.Translation = translation;
  key.Rotation = rotation;
  return key;
}

// A turn of angle radians about the y axis.
inline math::quaternion TurnY(float angle) {
  // A quaternion holds the sine and cosine of half the angle, the real part last. A quarter turn
  // gives about (0, 0.707, 0, 0.707).
  return math::quaternion(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
}

// The tank: bone 0 "hull" at rest; bone 1 "turret" 2 up on the hull; bone 2 "gun" 1 forward on the
// turret, animated; bone 3 "wheel" 1 down on the hull. One frame per bone (the wheel frame starts
// hidden), one mesh of a box, two subsets (hull and turret; gun and wheel as billboards), groups
// "Turret" {1, 2}, "Wheel" {3} and "Empty" {}, locators "gun_fire" (on the gun, type 0), "flag" (on the
// turret, type 2) and "exhaust" (detached), damage zone "Engine", a looping track "Aim" on the gun and
// a one-shot "Open" lifting the turret by 1.
inline models::ModelPtr TankModel() {
  models::ModelPtr model(new models::Model(L"tank"));
  model->RootBone = MakeBone(L"hull", 0, math::mat4x4());
  models::BonePtr turret = MakeBone(L"turret", 1, math::mat4x4::Translation(math::vec3(0.0f, 2.0f, 0.0f)));
  turret->Childs.push_back(MakeBone(L"gun", 2, math::mat4x4::Translation(math::vec3(1.0f, 0.0f, 0.0f)), true));
  // The turret goes in before the wheel: depth first the ids then read 0, 1, 2, 3, the order the
  // loader insists on.
  model->RootBone->Childs.push_back(turret);
  model->RootBone->Childs.push_back(MakeBone(L"wheel", 3, math::mat4x4::Translation(math::vec3(0.0f, -1.0f, 0.0f))));
  model->BoneCount = 4;

  const wchar_t* const frameNames[] = {L"hull", L"turret", L"gun", L"wheel"};
  for (int i = 0; i < 4; ++i) {
    models::Frame frame;
    frame.FrameName = frameNames[i];
    frame.BoneName = frameNames[i];
    frame.BoneId = i;
    // An index into the palette of the subset that draws the frame, not a bone id. Frame 3 is
    // drawn by subset 1 with palette {2, 3}, and entry 1 of it is bone 3.
    frame.BonePaletteId = i % 2;
    frame.Box = math::box(math::vec3(), math::vec3(0.5f, 0.5f, 0.5f));
    model->Frames.push_back(frame);
  }
  // States that differ between the frames, so that a lost or mixed up state shows in the
  // comparison.
  model->Frames[3].DefFrameState.Visible = false;
  model->Frames[1].DefFrameState.Damage = 0.25f;

  render::Mesh mesh(0x002, geometry::TriangleList, 8, 12);
  for (int v = 0; v < 8; ++v) {
    // The three low bits of v choose the sides in x, y and z, which gives the eight corners of a
    // box. For v = 5 the corner is (1, -1, 1).
    mesh.vertices.Element<math::vec3>(v, geometry::SlotPosition) =
        math::vec3(v & 1 ? 1.0f : -1.0f, v & 2 ? 1.0f : -1.0f, v & 4 ? 1.0f : -1.0f);
  }
  // Gives 0, 3, 6, 1, 4, 7, 2, 5, 0, 3, 6, 1: every vertex is used and no index goes past 7.
  for (int i = 0; i < 12; ++i) mesh.indices.indices[i] = static_cast<std::uint16_t>((i * 3) % 8);
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);

  for (int s = 0; s < 2; ++s) {
    models::Subset subset;
    // Two triangles take 6 indices, so the subsets draw indices 0 to 5 and 6 to 11 and together
    // use up the 12 of the mesh. Both may use all 8 vertices.
    subset.GeometryMeshSubset = {geometry::TriangleList, 6 * s, 2, 0, 8};
    // Subset 0 covers frames 0 and 1, subset 1 covers frames 2 and 3; the palette below lists the
    // bones of those same frames.
    subset.StartFrame = 2 * s;
    subset.FrameCount = 2;
    subset.BonePalette = {2 * s, 2 * s + 1};
    subset.EffectClass = s;
    subset.Material.Diffuse = math::color4(0.5f, 0.25f, 1.0f, 1.0f);
    subset.Material.Power = 4.0f + static_cast<float>(s);
    model->Subsets.push_back(subset);
  }

  // The numbers are indices of frames. They look like bone ids because frame i sits on bone i.
  model->Groups.push_back({L"Turret", {1, 2}});
  model->Groups.push_back({L"Wheel", {3}});
  model->Groups.push_back({L"Empty", {}});

  models::Locator gunFire;
  gunFire.Name = L"gun_fire";
  gunFire.Transform = math::mat4x4::Translation(math::vec3(3.0f, 0.0f, 0.0f));
  gunFire.ParentBone = 2;
  gunFire.Type = 0;
  models::Locator flag;
  flag.Name = L"flag";
  flag.Transform = math::mat4x4::Translation(math::vec3(0.0f, 1.0f, 0.0f));
  // The type is not set here or for the exhaust, so both keep the default of Locator. The exhaust
  // also keeps the default parent, which leaves it detached.
  flag.ParentBone = 1;
  models::Locator exhaust;
  exhaust.Name = L"exhaust";
  exhaust.Transform = math::mat4x4::Translation(math::vec3(-4.0f, 1.0f, 0.0f));
  model->Locators = {gunFire, flag, exhaust};

  // The 2 is an index into the locators above, the exhaust, so their order matters here.
  model->DamageZones.push_back({L"Engine", math::box(math::vec3(-3.0f, 1.0f, 0.0f), math::vec3(1.0f, 1.0f, 1.0f)), 2});

  models::AnimationTrack aim;
  aim.Name = L"Aim";
  aim.Loop = true;
  // The target is the id of the gun. The three keys keep its offset of 1 forward and turn it by 0,
  // 90 and 180 degrees.
  aim.Sets.push_back({2, {Key(0.0f, math::vec3(1.0f, 0.0f, 0.0f), TurnY(0.0f)),
                          Key(1.0f, math::vec3(1.0f, 0.0f, 0.0f), TurnY(math::HalfPi)),
                          Key(2.0f, math::vec3(1.0f, 0.0f, 0.0f), TurnY(math::Pi))}});
  // The length is set by hand to the time of the last key; adding a later key means raising it
  // too.
  aim.TrackTime = 2.0f;
  models::AnimationTrack open;
  open.Name = L"Open";
  open.Sets.push_back({1, {Key(0.0f, math::vec3(0.0f, 0.0f, 0.0f), math::quaternion()),
                           Key(0.5f, math::vec3(0.0f, 1.0f, 0.0f), math::quaternion())}});
  open.TrackTime = 0.5f;
  model->Animation.Tracks = {aim, open};

  // Half extent x is not 0, so the loader keeps this box. It differs from the one it would compute
  // from the frames, so a wrongly recomputed box would be noticed.
  model->Box = math::box(math::vec3(0.0f, 1.5f, 0.0f), math::vec3(3.0f, 1.5f, 2.0f));
  // One triangle: three vertices, left as created, and the indices 0, 1, 2.
  model->PathSurface.Create(0x002, geometry::TriangleList, 3, 3);
  for (int i = 0; i < 3; ++i) model->PathSurface.indices.indices[i] = static_cast<std::uint16_t>(i);
  return model;
}

// The game clock stopped at 0 for the test, moved only by Advance.
class GameClock {
 public:
  // Reset on both ends: the time manager outlives the test, and time advanced here must not reach
  // the next one. For the same reason two clocks alive at once would move each other.
  GameClock() { Reset(); }
  ~GameClock() { Reset(); }
  void Advance(float seconds) { managers::TimeManager::Instance().Advance(seconds); }
  float Now() const { return managers::TimeManager::Instance().Clock().GameSeconds(); }

 private:
  static void Reset() {
    // Starting comes after the reset, so the clock runs from 0.
    managers::TimeManager::Instance().Reset();
    managers::TimeManager::Instance().Clock().Start();
  }
};

// A root file system with "Models/" on a fresh temporary folder (or on a given folder), and an empty
// model cache reading through LoadModel.
class ModelFolder {
 public:
  ModelFolder() : ModelFolder(std::filesystem::path()) {}
  explicit ModelFolder(const std::filesystem::path& models) {
    // An empty path selects the temporary folder. With a given folder, Save and WriteBytes write
    // into that folder itself, and the Models folder made below stays unused.
    models_ = models.empty() ? temp_.Path() / "Models" : models;
    std::filesystem::create_directories(temp_.Path() / "Models");
    std::filesystem::create_directories(temp_.Path() / "Other");
    auto table = poly::CreateRootContext();
    // The mounted path ends in a slash, so that the rest of a name can follow it directly.
    table->Mount(L"Models/", poly::PolyContext_Impl_CRT::Create(models_.wstring() + L"/"));
    table->Mount(L"Other/", poly::PolyContext_Impl_CRT::Create((temp_.Path() / "Other").wstring() + L"/"));
    // Models cached earlier under the same names would otherwise be returned instead of the files
    // of this folder.
    models::ModelCache::Instance().Clear();
    // Setting a loader returns the one before it, which is kept for the destructor.
    previous_ = models::ModelCache::Instance().SetLoader(nullptr);
  }
  ~ModelFolder() {
    // The loader goes back first, then the cache is emptied of models read from this folder.
    models::ModelCache::Instance().SetLoader(previous_);
    models::ModelCache::Instance().Clear();
  }
  // A copy would put back the loader and clear the cache a second time, while the first object may
  // still be in use.
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;

  // Writes the model with the writer as Models/<name>.
  void Save(const models::Model& model, const std::wstring& name) const {
    // Makes the subfolder for names such as "vehicles/tank.xmdl". The writer itself goes through
    // the mount, so it is given the name with "Models/" in front.
    std::filesystem::create_directories((models_ / name).parent_path());
    models::SaveModel(model, L"Models/" + name, poly::PolyContext());
  }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((models_ / name).parent_path());
    // Goes straight to the disk, past mounts and archives, so any content can be written. Binary
    // mode keeps the bytes unchanged, and the stream closes at the end of the statement, so a load
    // right after it sees the whole file.
    std::ofstream(models_ / name, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& name) const {
    // A file that cannot be opened gives an empty string and no error.
    std::ifstream in(models_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  const std::filesystem::path& Path() const { return models_; }

 private:
  testing_support::TempFolder temp_;
  std::filesystem::path models_;
  models::ModelCacheImpl::Loader previous_;
};

// A file of tests/data (hand-written files of older versions).
inline std::string ReadData(const std::string& name) {
  // TEST_DATA_DIR comes from the build. A missing file reads as empty text, which shows up later,
  // in Replace or in the load.
  std::ifstream in(std::filesystem::path(TEST_DATA_DIR) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text with the first `from` replaced; a test failure when there is none.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // Does not end the test: the text is returned unchanged and the test goes on with it.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads the file anew at each call, past the cache, and lets the loader's exceptions through for
// the tests to catch.
inline models::ModelPtr Load(const std::wstring& name) {
  models::ModelPtr model;
  models::LoadModel(model, name);
  return model;
}

// Gives a name for every case, so that textures can be compared and printed without checking for
// null first.
inline std::wstring TextureName(const render::TexturePtr& texture) {
  return texture && texture->GetData() ? texture->GetData()->GetName() : L"<null>";
}

// Walks both trees in step. The number of children is asserted before the loop because only one of
// the two lists is checked for its end. An assertion that fails leaves just this call; the
// comparison of the parent goes on.
inline void ExpectSameBones(const models::Bone& a, const models::Bone& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Id, b.Id);
  EXPECT_EQ(a.DefTransform, b.DefTransform);
  EXPECT_EQ(a.Animated, b.Animated);
  ASSERT_EQ(a.Childs.size(), b.Childs.size());
  for (auto i = a.Childs.begin(), j = b.Childs.begin(); i != a.Childs.end(); ++i, ++j) ExpectSameBones(**i, **j);
}

// Compares exactly, without a tolerance. That holds across a save even in XML, where 0.5 is
// written as 5.000000000e-01: ten digits, and nine are enough to restore a float.
inline bool SameBox(const math::box& a, const math::box& b) { return a.centre == b.centre && a.half == b.half; }

// Every stored field of two models, record by record.
inline void ExpectSameModels(const models::Model& a, const models::Model& b) {
  // If one model has a root and the other has none, the comparison stops here, before either is
  // dereferenced.
  ASSERT_EQ(bool(a.RootBone), bool(b.RootBone));
  if (a.RootBone) ExpectSameBones(*a.RootBone, *b.RootBone);
  EXPECT_EQ(a.BoneCount, b.BoneCount);
  EXPECT_TRUE(SameBox(a.Box, b.Box));
  // Sizes are asserted, not just expected, here and for the lists below, as the loops index both
  // models with the size of the first.
  ASSERT_EQ(a.Frames.size(), b.Frames.size());
  for (std::size_t i = 0; i < a.Frames.size(); ++i) {
    EXPECT_EQ(a.Frames[i].FrameName, b.Frames[i].FrameName);
    EXPECT_EQ(a.Frames[i].BoneName, b.Frames[i].BoneName);
    EXPECT_EQ(a.Frames[i].BoneId, b.Frames[i].BoneId);
    EXPECT_EQ(a.Frames[i].BonePaletteId, b.Frames[i].BonePaletteId);
    EXPECT_EQ(a.Frames[i].DefFrameState, b.Frames[i].DefFrameState);
    EXPECT_TRUE(SameBox(a.Frames[i].Box, b.Frames[i].Box));
  }
  ASSERT_EQ(a.Meshes.size(), b.Meshes.size());
  for (std::size_t i = 0; i < a.Meshes.size(); ++i) {
    EXPECT_EQ(a.Meshes[i].type, b.Meshes[i].type);
    EXPECT_EQ(a.Meshes[i].vertices.Fvf(), b.Meshes[i].vertices.Fvf());
    EXPECT_EQ(a.Meshes[i].vertices.Data(), b.Meshes[i].vertices.Data());
    EXPECT_EQ(a.Meshes[i].indices.indices, b.Meshes[i].indices.indices);
    EXPECT_EQ(a.Meshes[i].GetRenderMeshMode(), b.Meshes[i].GetRenderMeshMode());
  }
  ASSERT_EQ(a.Subsets.size(), b.Subsets.size());
  for (std::size_t i = 0; i < a.Subsets.size(); ++i) {
    const models::Subset& x = a.Subsets[i];
    const models::Subset& y = b.Subsets[i];
    EXPECT_EQ(x.GeometryMeshSubset, y.GeometryMeshSubset);
    EXPECT_EQ(x.MeshId, y.MeshId);
    EXPECT_EQ(x.StartFrame, y.StartFrame);
    EXPECT_EQ(x.FrameCount, y.FrameCount);
    EXPECT_EQ(x.BonePalette, y.BonePalette);
    EXPECT_EQ(x.EffectClass, y.EffectClass);
    EXPECT_EQ(x.Material.Ambient, y.Material.Ambient);
    EXPECT_EQ(x.Material.Diffuse, y.Material.Diffuse);
    EXPECT_EQ(x.Material.Specular, y.Material.Specular);
    EXPECT_EQ(x.Material.Emissive, y.Material.Emissive);
    EXPECT_EQ(x.Material.Power, y.Material.Power);
    // The two models hold different texture objects, so the names are compared and not the
    // pointers. Whether slots share one object has to be checked separately.
    EXPECT_EQ(TextureName(x.Material.Texture), TextureName(y.Material.Texture));
    EXPECT_EQ(TextureName(x.DamageTexture), TextureName(y.DamageTexture));
  }
  ASSERT_EQ(a.Groups.size(), b.Groups.size());
  for (std::size_t i = 0; i < a.Groups.size(); ++i) {
    EXPECT_EQ(a.Groups[i].Name, b.Groups[i].Name);
    EXPECT_EQ(a.Groups[i].SubFrames, b.Groups[i].SubFrames);
  }
  ASSERT_EQ(a.Locators.size(), b.Locators.size());
  for (std::size_t i = 0; i < a.Locators.size(); ++i) {
    EXPECT_EQ(a.Locators[i].Name, b.Locators[i].Name);
    EXPECT_EQ(a.Locators[i].Transform, b.Locators[i].Transform);
    EXPECT_EQ(a.Locators[i].ParentBone, b.Locators[i].ParentBone);
    EXPECT_EQ(a.Locators[i].Type, b.Locators[i].Type);
  }
  ASSERT_EQ(a.DamageZones.size(), b.DamageZones.size());
  for (std::size_t i = 0; i < a.DamageZones.size(); ++i) {
    EXPECT_EQ(a.DamageZones[i].Name, b.DamageZones[i].Name);
    EXPECT_TRUE(SameBox(a.DamageZones[i].Box, b.DamageZones[i].Box));
    EXPECT_EQ(a.DamageZones[i].Locator, b.DamageZones[i].Locator);
  }
  ASSERT_EQ(a.Animation.Tracks.size(), b.Animation.Tracks.size());
  for (std::size_t i = 0; i < a.Animation.Tracks.size(); ++i) {
    const models::AnimationTrack& x = a.Animation.Tracks[i];
    const models::AnimationTrack& y = b.Animation.Tracks[i];
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.TrackTime, y.TrackTime);
    EXPECT_EQ(x.Loop, y.Loop);
    // A difference in size ends the whole comparison, so the later tracks and the path surface are
    // then not compared.
    ASSERT_EQ(x.Sets.size(), y.Sets.size());
    for (std::size_t s = 0; s < x.Sets.size(); ++s) {
      EXPECT_EQ(x.Sets[s].Target, y.Sets[s].Target);
      ASSERT_EQ(x.Sets[s].Keys.size(), y.Sets[s].Keys.size());
      for (std::size_t k = 0; k < x.Sets[s].Keys.size(); ++k) {
        EXPECT_EQ(x.Sets[s].Keys[k].Time, y.Sets[s].Keys[k].Time);
        EXPECT_EQ(x.Sets[s].Keys[k].Translation, y.Sets[s].Keys[k].Translation);
        EXPECT_EQ(x.Sets[s].Keys[k].Rotation, y.Sets[s].Keys[k].Rotation);
      }
    }
  }
  EXPECT_EQ(a.PathSurface.type, b.PathSurface.type);
  EXPECT_EQ(a.PathSurface.vertices.Data(), b.PathSurface.vertices.Data());
  EXPECT_EQ(a.PathSurface.indices.indices, b.PathSurface.indices.indices);
}

}  // namespace models_test
