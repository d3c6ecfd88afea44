// The skinned-mesh and billboard effects and their instances, and model drawing and picking through
// them, headless: a null back end that records what the effects set, what is drawn and the records
// written into instance streams it lends from memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EffectFileSupport.h"
#include "Engine/console/ConsoleRenderer.h"
#include "Engine/managers/InstancingManager.h"
#include "Engine/render/Camera.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Models/ModelInstance.h"
#include "Particles/SkinEffects.h"
#include "Platform/Fx/Effect.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace {

using models::SkinEffect;

// An effect implementation that knows the names it was given (none: every name) and keeps the last
// value set on each parameter.
class SkinRecordingImpl final : public render::EffectImpl {
 public:
  // The set names what the effect lacks: a lookup of one of these throws, and an empty set answers
  // every name. It is kept by value, so a later change to the recorder's own set does not reach an
  // implementation already made.
  explicit SkinRecordingImpl(std::set<std::string> missing) : missing_(std::move(missing)) {}
  void Load(const std::wstring& path) override { path_ = path; }
  int Begin() override { return 1; }
  void BeginPass(int) override {}
  void EndPass() override {}
  void End() override { ++ends; }
  // Lookups fail by throwing, with the effect's path and the name in the message. A name that is
  // not missing gets a small index, handed out on first request and repeated afterwards.
  int GetTechnique(const std::string& name) override {
    if (missing_.count(name)) throw render::EffectException(COMMON_HERE, path_, L"Technique " + Wide(name) + L" not found");
    return Index(techniques_, name);
  }
  int GetParameter(const std::string& name) override {
    if (missing_.count(name)) throw render::EffectException(COMMON_HERE, path_, L"Parameter " + Wide(name) + L" not found");
    return Index(parameters_, name);
  }
  void SetTechnique(int technique) override { technique_ = technique; }
  void SetVector(int p, const math::vec4& v) override { vectors[Name(p)] = v; }
  // Three-component vectors and plain floats are widened with zeros, so the tests read every
  // non-matrix value from one map: a float of 2 is kept as (2, 0, 0, 0).
  void SetVector3(int p, const math::vec3& v) override { vectors[Name(p)] = math::vec4(v, 0.0f); }
  void SetMatrix(int p, const math::mat4x4& m) override { matrices[Name(p)] = m; }
  void SetFloat(int p, float f) override { vectors[Name(p)] = math::vec4(f, 0.0f, 0.0f, 0.0f); }
  void SetTexture(int p, const render::TexturePtr& t) override {
    textures[Name(p)] = t;
    // The name is logged even when the texture is null, which lets a test see that unbinding was
    // the last thing done.
    set.push_back(Name(p));
  }
  void SetMatrixPointerArrayN(int p, const math::mat4x4* const* m, int count) override {
    counts[Name(p)] = count;
    // The matrices are copied out through the pointers at once, so later bone changes do not alter
    // the record. They are appended, unlike the frames below, which are replaced: after two calls
    // without Forget the list holds both palettes, while the count shows only the last.
    for (int i = 0; i < count; ++i) bones.push_back(*m[i]);
  }
  void SetVectorArrayN(int p, const math::vec4* v, int count) override {
    counts[Name(p)] = count;
    frames.assign(v, v + count);
  }
  std::string Technique() const { return Name(technique_, techniques_); }
  // Drops the recorded values only. The name tables stay, because effects go on using the indices
  // they looked up when they were made, and the current technique stays as well.
  void Forget() {
    vectors.clear();
    matrices.clear();
    textures.clear();
    counts.clear();
    bones.clear();
    frames.clear();
    set.clear();
  }

  std::map<std::string, math::vec4> vectors;
  std::map<std::string, math::mat4x4> matrices;
  std::map<std::string, render::TexturePtr> textures;
  std::map<std::string, int> counts;
  std::vector<math::mat4x4> bones;
  std::vector<math::vec4> frames;
  std::vector<std::string> set;  // texture parameters in the order set
  int ends = 0;

 private:
  static std::wstring Wide(const std::string& s) { return common::NarrowToWide(s.c_str()); }
  // Returns the position of the name, adding it at the end when it is new. Asking for "a", "b" and
  // "a" again gives 0, 1 and 0.
  static int Index(std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    names.push_back(name);
    return static_cast<int>(names.size()) - 1;
  }
  // Any index outside the table reads as "?", including the -1 that stands for no technique chosen
  // yet, so a failed expectation prints something instead of reading out of bounds.
  static std::string Name(int index, const std::vector<std::string>& names) {
    return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[index] : "?";
  }
  std::string Name(int p) const { return Name(p, parameters_); }

  std::set<std::string> missing_;
  std::vector<std::string> techniques_, parameters_;
  int technique_ = -1;
};

// An instance stream in memory.
class MemoryStream final : public render::InstanceStreamImpl {
 public:
  // The buffer gets its full size here and is not resized by the methods below, so write pointers
  // stay valid while records are added.
  explicit MemoryStream(int capacity) : bytes(static_cast<std::size_t>(capacity)) {}
  std::uint8_t* GetWritePointer() override { return bytes.data() + used; }
  int GetUsedBytes() override { return used; }
  // Returns the offset at which the reserved bytes begin, not the new end: with 16 bytes used,
  // advancing by 84 returns 16 and leaves 100 used. It does not check the capacity; that is what
  // HasRoom is for.
  int Advance(int n) override {
    const int at = used;
    used += n;
    return at;
  }
  // The comparison is strict, so a write must leave at least one byte over: with capacity 200 and
  // 16 used, 84 more fit because 100 is below 200.
  bool HasRoom(int n) override { return used + n < static_cast<int>(bytes.size()); }
  std::vector<std::uint8_t> bytes;
  int used = 0;
};

// One recorded draw. The instance is a borrowed pointer, kept so that tests can compare
// identities; it must not be followed once the model instance has dropped its effect instances.
struct DrawCall {
  render::EffectInstance* instance;
  geometry::DrawRange range;
};

class SkinRecorder final : public render::ConsoleRenderer {
 public:
  // The implementation is shared between the caller and the map, so tests can look into an effect
  // by its file name. The missing names are taken at this moment; set them before the effect is
  // loaded. Loading the same name again replaces the map entry.
  void LoadEffectImpl(render::EffectImplPtr& out, const std::wstring& name) override {
    auto made = boost::intrusive_ptr<SkinRecordingImpl>(new SkinRecordingImpl(missing));
    made->Load(name);
    impls[name] = made;
    out = made;
  }
  void DrawMesh(render::MeshInterfacePtr, const geometry::DrawRange& range, render::EffectInstance& instance) override {
    draws.push_back({&instance, range});
  }
  // The recorder owns the stream and lends out a bare pointer. Each stream is held by its own
  // unique_ptr, so growing the list does not move streams already lent.
  render::InstanceStreamImpl* CreateInstanceStream(int size) override {
    streams.push_back(std::make_unique<MemoryStream>(size));
    return streams.back().get();
  }
  int ToCullMode(int mode) const override { return mode == 3 ? 3 : 1; }

  std::set<std::string> missing;
  std::map<std::wstring, boost::intrusive_ptr<SkinRecordingImpl>> impls;
  std::vector<DrawCall> draws;
  std::vector<std::unique_ptr<MemoryStream>> streams;
};

// The renderer maker is a plain function pointer and cannot carry state, so it leaves the typed
// recorder here for SetUp to pick up right after CreateRenderer.
SkinRecorder* g_skinRecorder = nullptr;
render::Renderer* MakeSkinRecorder(int) { return g_skinRecorder = new SkinRecorder; }

// The light whose camera looks along its direction.
class SkinTestLight final : public render::Light, public render::Camera {};

// Makes a bone with no children. The rest transform is relative to the parent: the elbow at 2 and
// the hand 2 further on put the hand at x 4 in the model.
models::BonePtr ArmBone(const wchar_t* name, int id, const math::mat4x4& rest, bool animated) {
  models::BonePtr bone(new models::Bone);
  bone->Name = name;
  bone->Id = id;
  bone->DefTransform = rest;
  bone->Animated = animated;
  return bone;
}

// The arm: bone 0 "shoulder", bone 1 "elbow" 2 along x, animated, bone 2 "hand" rigid on the
// elbow. Frames: 0 upper arm (bone 0), 1 forearm (bone 1, damaged 0.5), 2 hand (bone 2, hidden), 3 a
// sprite (bone 0). Subsets: 0 the arm (frames 0..1, palette {0, 1}), 1 the hand (frame 2, palette
// {2}: rigid, single-bone), 2 the sprite (frame 3, palette {0}, billboard). Damage zones "upper" and
// "fore" around the two arm frames.
models::ModelPtr ArmModel() {
  models::ModelPtr model(new models::Model(L"arm"));
  model->RootBone = ArmBone(L"shoulder", 0, math::mat4x4(), false);
  models::BonePtr elbow = ArmBone(L"elbow", 1, math::mat4x4::Translation(math::vec3(2.0f, 0.0f, 0.0f)), true);
  elbow->Childs.push_back(ArmBone(L"hand", 2, math::mat4x4::Translation(math::vec3(2.0f, 0.0f, 0.0f)), false));
  model->RootBone->Childs.push_back(elbow);
  model->BoneCount = 3;
  const int frameBones[] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    models::Frame frame;
    frame.BoneId = frameBones[i];
    // This is the slot within the subset's palette, not the bone number. Frame 1 uses slot 1 of
    // {0, 1}; frame 2 hangs on bone 2 but uses slot 0, since its subset's palette is just {2}.
    frame.BonePaletteId = i == 1 ? 1 : 0;
    // A box is given by its centre and half sizes, here in the space of the frame's bone: x runs
    // from 0 to 2 and y and z from -0.25 to 0.25. On the elbow the same box covers x 2 to 4 in the
    // model.
    frame.Box = math::box(math::vec3(1.0f, 0.0f, 0.0f), math::vec3(1.0f, 0.25f, 0.25f));
    model->Frames.push_back(frame);
  }
  model->Frames[1].DefFrameState.Damage = 0.5f;
  model->Frames[2].DefFrameState.Visible = false;
  render::Mesh mesh(0x002, geometry::TriangleList, 3, 3);
  mesh.indices.indices = {0, 1, 2};
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);
  // The render mesh is made on the copy stored in the model, since push_back copied the local
  // mesh.
  model->Meshes[0].RecreateRenderMesh();
  const int starts[] = {0, 2, 3}, counts[] = {2, 1, 1};
  for (int s = 0; s < 3; ++s) {
    models::Subset subset;
    subset.GeometryMeshSubset = {geometry::TriangleList, 0, 1, 0, 3};
    subset.StartFrame = starts[s];
    subset.FrameCount = counts[s];
    // The effect class picks the kind of instance: 0 gives the mesh effect, 1 the billboard
    // effect.
    subset.EffectClass = s == 2 ? 1 : 0;
    model->Subsets.push_back(subset);
  }
  model->Subsets[0].BonePalette = {0, 1};
  model->Subsets[1].BonePalette = {2};
  model->Subsets[2].BonePalette = {0};
  model->Subsets[0].Material.Diffuse = math::color4(0.5f, 0.25f, 1.0f, 1.0f);
  model->Subsets[0].Material.Ambient = math::color4(0.1f, 0.2f, 0.3f, 1.0f);
  // Only the first subset has a damage texture, which helps to set its material group apart from
  // the others.
  model->Subsets[0].DamageTexture = new render::Texture;
  // The zones lie in model space and are taller than the frames, 0.5 against 0.25 in y and z. A
  // hit at y 0.5 therefore came from a zone and one at y 0.25 from a frame. The two zones meet at
  // x 2.
  model->DamageZones.push_back({L"upper", math::box(math::vec3(1.0f, 0.0f, 0.0f), math::vec3(1.0f, 0.5f, 0.5f)), 0});
  model->DamageZones.push_back({L"fore", math::box(math::vec3(3.0f, 0.0f, 0.0f), math::vec3(1.0f, 0.5f, 0.5f)), 0});
  // Spans x -0.5 to 4.5 and y and z -1 to 1, leaving room around the zones for a sphere that is
  // inside the model box yet touches no zone.
  model->Box = math::box(math::vec3(2.0f, 0.0f, 0.0f), math::vec3(2.5f, 1.0f, 1.0f));
  return model;
}

// Sets up the recording renderer, a light, a camera and the skin effects for each test, and leaves
// the model out: a test calls Attach when it is ready, so it can first change what the recorder
// will answer. The effects load their files through the recorder, which is why Impl and Instance
// work only after a successful Attach.
class SkinEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maker must be in place before CreateRenderer, which calls it. The previous one is kept
    // so TearDown can put it back for other tests in the same program.
    previousMaker_ = render::SetRendererMaker(&MakeSkinRecorder);
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    recorder = g_skinRecorder;
    light.Diffuse = math::color4(0.75f, 0.5f, 0.25f, 0.0f);
    light.Ambient = math::color4(0.25f, 0.25f, 0.25f, 0.0f);
    // The light looks straight down with its up along z, while the camera's up is along y. The
    // different up vectors show which of the two a billboard was oriented by.
    light.SetViewNormalized(math::vec3(0.0f, 10.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::vec3(0.0f, 0.0f, 1.0f));
    camera.SetViewNormalized(math::vec3(0.0f, 5.0f, -10.0f), math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.0f, 1.0f, 0.0f));
    recorder->SetCamera(&camera);
    recorder->SetLightCamera(&light);
    models::InstallSkinEffects();
  }
  void TearDown() override {
    models::UninstallSkinEffects();
    // The model, its effect instances and the fixture's own model handle are released while the
    // renderer still exists; DestroyRenderer has to come after them.
    arm.SetModel(models::ModelPtr(), -1);
    arm.GetState().ResetEffectInstances(0);
    model.reset();
    render::DestroyRenderer();
    render::SetRendererMaker(previousMaker_);
  }
  void Attach() {
    model = ArmModel();
    arm.SetModel(model, -1);
  }
  // The cast is unchecked and the pointer is followed directly, so the subset must have an
  // instance. After a failed attach the entries are null and this must not be called.
  models::SkinEffectInstance& Instance(int subset) {
    return static_cast<models::SkinEffectInstance&>(*arm.GetState().EffectInstances[subset]);
  }
  SkinRecordingImpl& Impl(const wchar_t* file) { return *recorder->impls.at(file); }

  SkinRecorder* recorder = nullptr;
  SkinTestLight light;
  render::Camera camera;
  models::ModelPtr model;
  objects::ModelInstance arm;

 private:
  render::RendererMaker previousMaker_ = nullptr;
};

TEST_F(SkinEffectTest, EachSubsetGetsTheInstanceOfItsEffectClass) {
  Attach();
  EXPECT_NE(dynamic_cast<models::MeshEffectInstance*>(&Instance(0)), nullptr);
  EXPECT_NE(dynamic_cast<models::MeshEffectInstance*>(&Instance(1)), nullptr);
  EXPECT_NE(dynamic_cast<models::BillboardEffectInstance*>(&Instance(2)), nullptr);
  // One effect per kind, registered under its key, with its priorities.
  render::BasicEffect* mesh = recorder->FindEffect(L"MSkin");
  render::BasicEffect* sprite = recorder->FindEffect(L"BBSkin");
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(Instance(0).GetEffect().get(), mesh);
  EXPECT_EQ(Instance(1).GetEffect().get(), mesh);
  EXPECT_EQ(Instance(2).GetEffect().get(), sprite);
  EXPECT_EQ(mesh->GetPriority(), 200);
  EXPECT_EQ(mesh->GetInstancedPriority(), 205);
  EXPECT_EQ(sprite->GetPriority(), 210);
  EXPECT_EQ(sprite->GetInstancedPriority(), 215);
  EXPECT_EQ(recorder->impls.count(L"Effects/mskin"), 1u);
  EXPECT_EQ(recorder->impls.count(L"Effects/bbskin"), 1u);
  // Bound: the first frame, the palette bones, the frames with their slots, damage and visibility.
  EXPECT_EQ(Instance(1).vParams.x, 2.0f);
  // The palette holds the addresses of the bone states, not copies, so an instance sees new bone
  // transforms without being bound again.
  EXPECT_EQ(Instance(0).Bones[1], &arm.GetState().BoneStates[1].Transform);
  // Frame data is palette slot, damage, visibility and an unused zero: the forearm has slot 1, its
  // default damage 0.5 and is shown.
  EXPECT_EQ(Instance(0).FrameData[1], math::vec4(1.0f, 0.5f, 1.0f, 0.0f));
  EXPECT_EQ(Instance(1).FrameData[0], math::vec4(0.0f, 0.0f, 0.0f, 0.0f)) << "the hidden hand";
}

TEST_F(SkinEffectTest, AnEffectFileLackingANameFailsTheAttachAndKeepsNoInstances) {
  // The names cover a technique, a parameter both effects use, one only the billboard effect uses
  // and one only the mesh effect uses. So whichever effect is made first, a failure in the other
  // one is tested too.
  for (const char* name : {"TechDrawInst", "arrFrames", "vBillBrdUp", "tDamageTexture"}) {
    SCOPED_TRACE(name);
    // The same arm goes through all four failures in turn, so each one must leave it in a state
    // from which a model can be attached again.
    recorder->missing = {name};
    recorder->impls.clear();
    try {
      Attach();
      ADD_FAILURE() << "attached";
    } catch (const render::EffectException& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("Effects/"), std::string::npos) << text;
      EXPECT_NE(text.find(name), std::string::npos) << text;
    }
    for (const auto& instance : arm.GetState().EffectInstances) EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(recorder->FindEffect(L"MSkin"), nullptr) << "no half-made effect stays registered";
    EXPECT_EQ(recorder->FindEffect(L"BBSkin"), nullptr);
  }
}

TEST_F(SkinEffectTest, BeginBindsTheSceneAndTheShadowPassSetsNoMaterial) {
  Attach();
  recorder->GetShadowMap().Texture = new render::Texture;
  recorder->GetShadowMap().DepthBias = 0.004f;
  // The w of the light direction is the one scene value that differs by effect kind: 0.66 for the
  // mesh and 0.25 for the billboard, in both passes.
  struct Case {
    const wchar_t* file;
    int subset;
    bool shadow;
    const char* technique;
    float lightW;
  };
  for (const Case& c : {Case{L"Effects/mskin", 0, false, "TechDraw", 0.66f},
                        Case{L"Effects/mskin", 0, true, "TechShadow", 0.66f},
                        Case{L"Effects/bbskin", 2, false, "TechDraw", 0.25f},
                        Case{L"Effects/bbskin", 2, true, "TechShadow", 0.25f}}) {
    SCOPED_TRACE(std::string(c.technique) + (c.subset == 2 ? " billboard" : " mesh"));
    SkinRecordingImpl& impl = Impl(c.file);
    impl.Forget();
    recorder->GetShadowMap().InPass = c.shadow;
    render::BasicEffect& effect = Instance(c.subset).Effect();
    effect.Begin();
    Instance(c.subset).Apply();
    EXPECT_EQ(impl.Technique(), c.technique);
    EXPECT_EQ(impl.vectors.at("vLightDir"), math::vec4(0.0f, -1.0f, 0.0f, c.lightW));
    // In the shadow pass the parameter must be set, and set to null: the map being drawn into
    // cannot be read at the same time. A missing entry would make the lookup throw.
    EXPECT_EQ(impl.textures.at("tShadowMap"), c.shadow ? render::TexturePtr() : recorder->GetShadowMap().Texture);
    EXPECT_EQ(impl.matrices.count("matViewProj"), c.shadow ? 0u : 1u);
    EXPECT_EQ(impl.vectors.count("cMatDiffuse"), c.shadow ? 0u : 1u);
    EXPECT_EQ(impl.vectors.count("cMatAmbient"), c.shadow ? 0u : 1u);
    EXPECT_EQ(impl.textures.count("tDamageTexture"), c.shadow || c.subset == 2 ? 0u : 1u);
    EXPECT_EQ(impl.textures.count("WarFogTexture"), c.shadow ? 0u : 1u);
    EXPECT_EQ(impl.vectors.count("cLightDiffuse"), c.shadow ? 0u : 1u);
    if (c.subset == 2) {
      const math::vec3 up = c.shadow ? light.up : camera.up;
      // The shadow depth bias travels in a spare w: with the up vector for billboards and, below,
      // with the eye position for meshes.
      EXPECT_EQ(impl.vectors.at("vBillBrdUp"), math::vec4(up, 0.004f));
      EXPECT_EQ(impl.vectors.count("vEyePos"), 0u);
    } else if (!c.shadow) {
      EXPECT_EQ(impl.vectors.at("vEyePos"), math::vec4(camera.eye, 0.004f));
      EXPECT_EQ(impl.vectors.at("cMatDiffuse"), math::vec4(0.5f, 0.25f, 1.0f, 1.0f));
      EXPECT_EQ(impl.textures.at("tDamageTexture"), model->Subsets[0].DamageTexture);
    }
    effect.End();
    // Looks at the order and not just the final value: unbinding the shadow map is the last
    // texture change End makes.
    EXPECT_EQ(impl.set.back(), "tShadowMap");
    EXPECT_EQ(impl.textures.at("tShadowMap"), render::TexturePtr()) << "End leaves no shadow map bound";
  }
}

TEST_F(SkinEffectTest, TheObjectPartCarriesThePaletteAndTheSubsetsFrames) {
  Attach();
  const math::mat4x4 world = math::mat4x4::Translation(math::vec3(5.0f, 0.0f, 1.0f));
  // Drawing first gives the instance its world matrix. What that recorded is then forgotten, so
  // the checks see only what SetupObject sets by itself.
  arm.RenderAll(world);
  SkinRecordingImpl& impl = Impl(L"Effects/mskin");
  impl.Forget();
  Instance(0).SetupObject();
  EXPECT_EQ(impl.counts.at("arrBones"), 2);
  EXPECT_EQ(impl.counts.at("arrFrames"), 2);
  EXPECT_EQ(impl.bones[1], arm.GetState().BoneStates[1].Transform);
  EXPECT_EQ(impl.frames[1], math::vec4(1.0f, 0.5f, 1.0f, 0.0f));
  EXPECT_EQ(impl.matrices.at("matWorld"), world);
  EXPECT_EQ(impl.vectors.at("vParams"), math::vec4(0.0f, 3.0f, 0.0f, 0.0f)) << "first frame, cull code";
  // A hidden frame reaches the shader as visibility 0.
  arm.GetState().FrameStates[0].Visible = false;
  // The frame state was changed directly, so the dirty flag has to be raised by hand for
  // UpdateFrames to carry the change over to the effect instances.
  arm.GetState().Dirty |= models::ModelState::DirtyFrames;
  arm.UpdateFrames();
  Instance(0).SetupObject();
  EXPECT_EQ(impl.frames[0].z, 0.0f);
}

TEST_F(SkinEffectTest, RecordsAreWrittenByteForByteAndMissingFramesAreHiddenAndWhole) {
  Attach();
  const math::mat4x4 world = math::mat4x4::Translation(math::vec3(5.0f, 0.0f, 1.0f));
  arm.RenderAll(world);
  struct Case {
    int subset;
    bool damageColumn;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.subset);
    models::SkinEffectInstance& instance = Instance(c.subset);
    // Stale values past the subset's frames must not leak into the record.
    for (int i = 0; i < models::ModelEffectInstance::MaxFrames; ++i)
      if (i >= model->Subsets[c.subset].FrameCount) instance.FrameData[i] = math::vec4(7.0f, 9.0f, 1.0f, 0.0f);
    // Starting at offset 16 shows that the record goes to the write position and that the returned
    // offset is where it begins, not 0 and not the end.
    MemoryStream stream(200);
    stream.Advance(16);
    EXPECT_EQ(instance.WriteInstanceData(stream), 16);
    EXPECT_EQ(stream.used, 16 + 84);
    // A record is 21 floats, 84 bytes: a four by four matrix, four visibilities and the first
    // frame. The mesh effect uses the fourth matrix column for the damage of up to four frames;
    // the billboard record keeps the matrix's own column.
    float record[21];
    std::memcpy(record, stream.bytes.data() + 16, sizeof record);
    const models::Subset& subset = model->Subsets[c.subset];
    // The bone is applied first, then the world. For the hand, x 4 from the bones and 5 from the
    // world give x 9, with z 1.
    const math::mat4x4 placed = arm.GetState().BoneStates[subset.BonePalette[0]].Transform * world;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 3; ++column) EXPECT_EQ(record[row * 4 + column], placed.m[row][column]);
      // Rows past the subset's frames must read as undamaged and hidden. The sprite has one frame,
      // so rows 1 to 3 expect visibility 0 although the stale data above says 1.
      const bool own = row < subset.FrameCount;
      const float damage = own ? arm.GetState().FrameStates[subset.StartFrame + row].Damage : 0.0f;
      EXPECT_EQ(record[row * 4 + 3], c.damageColumn ? damage : placed.m[row][3]) << row;
      const bool shown = own && arm.GetState().FrameStates[subset.StartFrame + row].Visible;
      EXPECT_EQ(record[16 + row], shown ? 1.0f : 0.0f) << row;
    }
    EXPECT_EQ(record[20], static_cast<float>(subset.StartFrame));
  }
}

TEST_F(SkinEffectTest, TheQueueGroupsByMaterialMergesRangesAndSetsEachObjectLast) {
  Attach();
  objects::ModelInstance other;
  other.SetModel(model, -1);
  models::SkinEffectInstance& mine = Instance(0);
  auto& theirs = static_cast<models::SkinEffectInstance&>(*other.GetState().EffectInstances[0]);
  auto& hand = static_cast<models::SkinEffectInstance&>(*other.GetState().EffectInstances[1]);
  // The queue works in three depths: material, then draw range, then the single object.
  // PreparePass below sets the material at depth 0 and the bones only at depth 2, so objects in
  // one group share the material setup.
  EXPECT_EQ(mine.GetBatchMode(0), 1);
  EXPECT_EQ(mine.GetBatchMode(1), 2);
  EXPECT_EQ(mine.GetBatchMode(2), 3);
  EXPECT_TRUE(mine.IsCompatible(0, theirs)) << "the same material and damage texture";
  EXPECT_FALSE(mine.IsCompatible(0, hand)) << "another material";
  EXPECT_FALSE(mine.IsCompatible(2, theirs)) << "deeper: this object only";
  EXPECT_TRUE(mine.IsCompatible(2, mine));
  EXPECT_TRUE(mine.Merge(theirs));
  SkinRecordingImpl& impl = Impl(L"Effects/mskin");
  impl.Forget();
  mine.PreparePass(0);
  EXPECT_EQ(impl.vectors.count("cMatDiffuse"), 1u);
  EXPECT_EQ(impl.counts.count("arrBones"), 0u);
  mine.PreparePass(1);
  EXPECT_EQ(impl.counts.count("arrBones"), 0u);
  mine.PreparePass(2);
  EXPECT_EQ(impl.counts.count("arrBones"), 1u);
  // The second arm lets go of its model and effect instances here, while the effects and the
  // renderer are still in place.
  other.SetModel(models::ModelPtr(), -1);
  other.GetState().ResetEffectInstances(0);
}

// Two models whose subsets hold their own handles of one damage texture file draw in one group: the
// damage textures compare as resources, not as handles.
TEST_F(SkinEffectTest, DamageTexturesMatchAsTheSameResourceNotTheSameHandle) {
  Attach();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("skin_damage_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  // The files are short stubs that differ in content, enough for the two names to be separate
  // resources.
  for (const char* name : {"dents.dds", "holes.dds"}) std::ofstream(folder / name, std::ios::binary) << "DDS " << name;
  const poly::PolyContext context(poly::PolyContext_Impl_CRT::Create(folder.wstring() + L"/"));
  // A second model of the same material (its texture handle included).
  models::ModelPtr copy = ArmModel();
  // With the material texture handle shared, the materials are equal and the damage texture alone
  // decides the outcome.
  copy->Subsets[0].Material.Texture = model->Subsets[0].Material.Texture;
  model->Subsets[0].DamageTexture = new render::Texture(L"dents.dds", context);
  struct Case {
    const wchar_t* file;
    bool compatible;
  };
  for (const Case& c : {Case{L"dents.dds", true}, Case{L"holes.dds", false}}) {
    SCOPED_TRACE(common::WideToNarrow(c.file));
    copy->Subsets[0].DamageTexture = new render::Texture(c.file, context);
    ASSERT_NE(copy->Subsets[0].DamageTexture, model->Subsets[0].DamageTexture);
    // Both handles must have a real resource behind them; otherwise the comparison below would say
    // nothing about matching resources.
    ASSERT_TRUE(copy->Subsets[0].DamageTexture->GetImpl());
    objects::ModelInstance other;
    other.SetModel(copy, -1);
    auto& theirs = static_cast<models::SkinEffectInstance&>(*other.GetState().EffectInstances[0]);
    EXPECT_EQ(Instance(0).IsCompatible(0, theirs), c.compatible);
    EXPECT_EQ(Instance(0).Merge(theirs), c.compatible);
    other.SetModel(models::ModelPtr(), -1);
    other.GetState().ResetEffectInstances(0);
  }
  // Every handle to the stub files is let go before the folder is deleted.
  model->Subsets[0].DamageTexture = nullptr;
  copy = nullptr;
  std::filesystem::remove_all(folder);
}

TEST_F(SkinEffectTest, OnlyRigidSingleBoneSubsetsGoToTheBatchesAndRenderSkipsThemUntilAGroupChanges) {
  Attach();
  model->Groups.push_back({L"Hand", {2}});
  const math::mat4x4 world = math::mat4x4::Translation(math::vec3(1.0f, 2.0f, 3.0f));
  managers::InstancingManager batches;
  // The arm has two bones, the sprite is rigid on a plain bone, the hand rigid on its own.
  EXPECT_FALSE(model->IsInstanceable(model->Subsets[0]));
  EXPECT_TRUE(model->IsInstanceable(model->Subsets[1]));
  EXPECT_TRUE(model->IsInstanceable(model->Subsets[2]));
  // Two subsets are accepted, the hand and the sprite. They share one stream, which therefore
  // holds 2 * 84 = 168 bytes.
  EXPECT_EQ(arm.AddToInstancing(batches, world), 2);
  EXPECT_TRUE(Instance(1).Instanced && Instance(1).SkipIndividual);
  EXPECT_FALSE(Instance(0).Instanced || Instance(0).SkipIndividual);
  EXPECT_EQ(Instance(1).World, world);
  ASSERT_EQ(recorder->streams.size(), 1u);
  EXPECT_EQ(recorder->streams[0]->used, 2 * 84);

  recorder->draws.clear();
  // Only the two-bone arm subset is left to draw by itself; the other two are skipped because
  // their records are already in the batch.
  EXPECT_EQ(arm.Render(world), 1);
  ASSERT_EQ(recorder->draws.size(), 1u);
  EXPECT_EQ(recorder->draws[0].instance, &Instance(0));
  EXPECT_EQ(arm.RenderAll(world), 3) << "RenderAll draws every subset";

  // A group change draws the hand by itself again, and its stale record is skipped.
  arm.SetGroupDamage(0, 0.25f);
  EXPECT_FALSE(Instance(1).SkipIndividual);
  EXPECT_FALSE(Instance(1).InstancingReady);
  EXPECT_EQ(arm.Render(world), 3);
  // The switch off: nothing is instanced, every subset draws.
  batches.Clear();
  recorder->EnableInstancing(false);
  EXPECT_EQ(arm.AddToInstancing(batches, world), 0);
  EXPECT_FALSE(Instance(1).Instanced);
  EXPECT_EQ(arm.Render(world), 3);
  batches.Clear();
}

TEST_F(SkinEffectTest, SubsetsWithTooManyFramesOrAnAnimatedBoneAreNeverInstanced) {
  Attach();
  // A copy is changed, so the model and its attached instances keep their own subset.
  models::Subset subset = model->Subsets[1];
  subset.FrameCount = 5;
  EXPECT_FALSE(model->IsInstanceable(subset));
  // Four frames is the limit because an instance record has four damage and four visibility
  // places.
  subset.FrameCount = 4;
  EXPECT_TRUE(model->IsInstanceable(subset));
  subset.BonePalette = {1};  // the animated elbow
  EXPECT_FALSE(model->IsInstanceable(subset));
  subset.BonePalette = {9};  // no such bone
  EXPECT_FALSE(model->IsInstanceable(subset));
}

// ---- picking

TEST_F(SkinEffectTest, SegmentsHitTheNearestActiveZone) {
  Attach();
  struct Case {
    const char* what;
    math::vec3 p0, p1;
    std::vector<int> off;
    bool hit;
    int part;
    math::vec3 point;
  };
  // Hits are reported where the segment enters a zone: from x -5 the upper zone starts at 0, and
  // from x 10 the fore zone ends at 4. With the upper zone off, the fore zone is met at 2. A model
  // with zones does not fall back to its frames when all of them are off.
  const Case cases[] = {
      {"outside the model box", {-5, 5, 0}, {10, 5, 0}, {}, false, -1, {}},
      {"along x: the upper zone first", {-5, 0, 0}, {10, 0, 0}, {}, true, 0, {0, 0, 0}},
      {"from the far side: the fore zone first", {10, 0, 0}, {-5, 0, 0}, {}, true, 1, {4, 0, 0}},
      {"upper switched off", {-5, 0, 0}, {10, 0, 0}, {0}, true, 1, {2, 0, 0}},
      {"all switched off, though frames are crossed", {-5, 0, 0}, {10, 0, 0}, {0, 1}, false, -1, {}},
      {"down through the fore zone", {3, 0.9f, 0}, {3, -5, 0}, {}, true, 1, {3, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arm is shared by all cases, so both zones are switched on again before a case turns its
    // own off.
    arm.ActivateDamageZone(0, true);
    arm.ActivateDamageZone(1, true);
    for (int zone : c.off) arm.ActivateDamageZone(zone, false);
    // No case expects -7, so a hit that failed to write the part would be noticed. On a miss the
    // part and the point are not looked at.
    int part = -7;
    math::vec3 point;
    EXPECT_EQ(arm.IntersectRay(math::segment(c.p0, c.p1), part, point), c.hit);
    if (!c.hit) continue;
    EXPECT_EQ(part, c.part);
    EXPECT_TRUE(point.Equals(c.point, 1e-5f)) << point.x << "," << point.y << "," << point.z;
  }
}

TEST_F(SkinEffectTest, WithoutZonesSegmentsHitVisibleFramesWhereTheirBonesHoldThem) {
  Attach();
  model->DamageZones.clear();
  // The active flags are kept per zone, so they are cleared together with the zones to keep the
  // two lists the same length.
  arm.GetState().ZoneActive.clear();
  int part = 0;
  math::vec3 point;
  // From above at x 3: the forearm (bone 1, 2 along x) is met on its top face.
  ASSERT_TRUE(arm.IntersectRay(math::segment(math::vec3(3, 0.9f, 0), math::vec3(3, -0.9f, 0)), part, point));
  // A frame hit reports -1, since there is no zone to name.
  EXPECT_EQ(part, -1);
  EXPECT_TRUE(point.Equals(math::vec3(3, 0.25f, 0), 1e-5f)) << point.y;
  // The hand's frame is hidden: at x 5 nothing is met.
  EXPECT_FALSE(arm.IntersectRay(math::segment(math::vec3(4.9f, 0.9f, 0), math::vec3(4.9f, -0.9f, 0)), part, point));
  // The elbow turned a quarter about y: the forearm now lies along -z from x 2.
  arm.SetFrameRotation(1, math::AxisY, math::HalfPi);
  arm.UpdateFrames();
  EXPECT_FALSE(arm.IntersectRay(math::segment(math::vec3(3, 0.9f, 0), math::vec3(3, -0.9f, 0)), part, point));
  // Either side of z is accepted, so the test does not depend on the sense of rotation. At z 1 or
  // -1 the ray passes the upper arm and the sprite, which reach only 0.25 from the axis, and can
  // meet just the turned forearm.
  EXPECT_TRUE(arm.IntersectsBox(math::ray(math::vec3(-5, 0, -1), math::AxisX)) ||
              arm.IntersectsBox(math::ray(math::vec3(-5, 0, 1), math::AxisX)));
  // Ties: two hits at the same distance keep the first frame's.
  EXPECT_TRUE(arm.IntersectsBox(math::ray(math::vec3(1, 5, 0), math::vec3(0, -1, 0))));
  EXPECT_FALSE(arm.IntersectsBox(math::ray(math::vec3(1, 5, 5), math::vec3(0, -1, 0))));
}

TEST_F(SkinEffectTest, SpheresReportZonesWithTheirNearestPoints) {
  Attach();
  struct Case {
    const char* what;
    math::sphere sphere;
    bool result;
    std::vector<int> zones;
  };
  // At (2, 0.7, 0) the nearest point of both zones is (2, 0.5, 0), 0.2 away and within the radius
  // 0.3. At (2, 0.9, 0.9) it is (2, 0.5, 0.5), about 0.57 away and well beyond 0.1.
  const Case cases[] = {
      {"outside the model box", math::sphere(math::vec3(0, 5, 0), 0.5f), false, {}},
      {"touching both zones at the joint", math::sphere(math::vec3(2, 0.7f, 0), 0.3f), true, {0, 1}},
      {"inside the box, no zone", math::sphere(math::vec3(2, 0.9f, 0.9f), 0.1f), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<models::DamageZoneHit> hits;
    EXPECT_EQ(arm.CollectDamageZones(c.sphere, hits), c.result);
    std::vector<int> zones;
    for (const auto& hit : hits) zones.push_back(hit.Zone);
    EXPECT_EQ(zones, c.zones);
  }
  std::vector<models::DamageZoneHit> hits;
  ASSERT_TRUE(arm.CollectDamageZones(math::sphere(math::vec3(2, 0.7f, 0), 0.3f), hits));
  EXPECT_EQ(hits[0].Point, math::vec3(2, 0.5f, 0));
  // Without zones: the model as a whole is touched.
  model->DamageZones.clear();
  // The list still holds the two hits of the call before, so this also shows that the method
  // empties it first.
  EXPECT_TRUE(arm.CollectDamageZones(math::sphere(math::vec3(2, 0.7f, 0), 0.3f), hits));
  EXPECT_TRUE(hits.empty());
}

// ---- the effect files

TEST(SkinEffectFiles, CompileWithTheirTechniquesAndParameters) {
  // Names both effect files must offer; the extra lists below hold those particular to one kind.
  // An absent name would make the effect fail when it is created, as the attach test above shows.
  const std::vector<const char*> common = {"matViewProj", "matLightViewProj", "matShadowTexProj", "vLightDir",
                                           "cLightDiffuse", "cLightAmbient", "tShadowMap", "arrBones", "arrFrames",
                                           "tBaseTexture", "cMatDiffuse", "cMatAmbient", "matWorld", "vParams",
                                           "InvMapSize", "WarFogTexture"};
  struct FileCase {
    const char* file;
    std::vector<const char*> more;
  };
  for (const FileCase& c : {FileCase{"mskin.fx", {"vEyePos", "tDamageTexture"}},
                            FileCase{"bbskin.fx", {"vBillBrdUp", "vBillBrdRight"}}}) {
    SCOPED_TRACE(c.file);
    // Declared before the effect so that it is destroyed after it.
    gfx::Ptr<gfx::Device> device;
    std::unique_ptr<fx::Effect> effect;
    ASSERT_TRUE(particles_test::CompileSampleEffect(c.file, device, effect));
    for (const char* technique : {"TechShadow", "TechDraw", "TechShadowInst", "TechDrawInst"}) {
      const int found = effect->GetTechniqueByName(technique);
      ASSERT_GE(found, 0) << technique;
      ASSERT_TRUE(gfx::Succeeded(effect->SetTechnique(found)));
      std::uint32_t passes = 0;
      ASSERT_TRUE(gfx::Succeeded(effect->Begin(&passes, 0)));
      // Each technique is a single pass, as the recording implementation also reports from Begin.
      EXPECT_EQ(passes, 1u);
      effect->End();
    }
    for (const char* name : common) EXPECT_GE(effect->GetParameterByName(name), 0) << name;
    for (const char* name : c.more) EXPECT_GE(effect->GetParameterByName(name), 0) << name;
    const int bones = effect->GetParameterByName("arrBones");
    const int frames = effect->GetParameterByName("arrFrames");
    // The array sizes in the shader bound what one draw can carry: 36 palette bones and 80 frames.
    // Changing them in the effect files means changing them here as well.
    EXPECT_EQ(effect->GetParameterDesc(bones)->Elements, 36u);
    EXPECT_EQ(effect->GetParameterDesc(frames)->Elements, 80u);
  }
}


}  // namespace
