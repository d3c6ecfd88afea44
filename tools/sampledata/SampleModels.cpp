// The sample model "Models/sample_tank.mdl": a small tank of four boxes on a skeleton (hull, tracks,
// a turret and an animated gun), drawn by two subsets, with the frame group "Turret", the locators
// descriptors and objects look for, the damage zone "Engine" and the looping track "idle" that sways
// the gun.
#include <cmath>

#include "Foundation/poly/PolyContext.h"
#include "GameComponents/Model/ModelSerial.h"
#include "SampleData.h"

namespace sampledata {

namespace {

// Position with a fourth component (the frame within its subset), normal, one texture coordinate set.
constexpr std::uint32_t SkinVertexFormat = 0x4112;

struct SkinVertex {
  float x, y, z, frame;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(SkinVertex) == 36, "the skinned-mesh vertex is 36 bytes");

// Appends a box (centre, half extents) in its bone's space: 24 vertices with face normals, 36 indices.
void AddBox(render::Mesh& mesh, const math::vec3& centre, const math::vec3& half, float frame) {
  static const int faces[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  auto& bytes = mesh.vertices.Data();
  for (int face = 0; face < 6; ++face) {
    const float side = face % 2 == 0 ? 1.0f : -1.0f;
    const int axis = faces[face][0], u = faces[face][1], v = faces[face][2];
    const std::uint16_t first = static_cast<std::uint16_t>(bytes.size() / sizeof(SkinVertex));
    for (int corner = 0; corner < 4; ++corner) {
      math::vec3 p = centre, n;
      p[axis] += side * half[axis];
      p[u] += (corner & 1 ? 1.0f : -1.0f) * half[u];
      p[v] += (corner & 2 ? 1.0f : -1.0f) * half[v];
      n[axis] = side;
      const SkinVertex vertex{p.x, p.y, p.z, frame, n.x, n.y, n.z, corner & 1 ? 1.0f : 0.0f, corner & 2 ? 1.0f : 0.0f};
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&vertex);
      bytes.insert(bytes.end(), raw, raw + sizeof vertex);
    }
    for (const int corner : {0, 1, 2, 2, 1, 3}) {
      mesh.indices.indices.push_back(static_cast<std::uint16_t>(first + corner));
    }
  }
}

models::BonePtr Bone(const wchar_t* name, int id, const math::vec3& offset, bool animated = false) {
  models::BonePtr bone(new models::Bone);
  bone->Name = name;
  bone->Id = id;
  bone->DefTransform = math::mat4x4::Translation(offset);
  bone->Animated = animated;
  return bone;
}

models::Locator Locator(const wchar_t* name, const math::vec3& position, int parentBone = -1, int type = 2) {
  models::Locator locator;
  locator.Name = name;
  locator.Transform = math::mat4x4::Translation(position);
  locator.ParentBone = parentBone;
  locator.Type = type;
  return locator;
}

models::ModelPtr SampleTank() {
  models::ModelPtr model(new models::Model);

  // Bones, numbered depth first: hull 0 { tracks 1, turret 2 { gun 3 } }.
  model->RootBone = Bone(L"hull", 0, math::vec3(0.0f, 0.8f, 0.0f));
  model->RootBone->Childs.push_back(Bone(L"tracks", 1, math::vec3(0.0f, -0.5f, 0.0f)));
  models::BonePtr turret = Bone(L"turret", 2, math::vec3(0.0f, 0.7f, -0.3f));
  turret->Childs.push_back(Bone(L"gun", 3, math::vec3(0.0f, 0.2f, 1.0f), true));
  model->RootBone->Childs.push_back(turret);
  model->BoneCount = 4;

  // One frame per bone; a subset draws consecutive frames: the body (hull, tracks), then the turret and
  // its gun.
  struct Piece {
    const wchar_t* name;
    int bone;
    int paletteSlot;
    math::vec3 centre, half;
  };
  const Piece pieces[] = {
      {L"hull", 0, 0, math::vec3(0.0f, 0.0f, 0.0f), math::vec3(1.2f, 0.35f, 2.2f)},
      {L"tracks", 1, 1, math::vec3(0.0f, 0.0f, 0.0f), math::vec3(1.5f, 0.3f, 2.4f)},
      {L"turret", 2, 0, math::vec3(0.0f, 0.0f, 0.0f), math::vec3(0.8f, 0.3f, 1.0f)},
      {L"gun", 3, 1, math::vec3(0.0f, 0.0f, 1.0f), math::vec3(0.08f, 0.08f, 1.0f)},
  };
  render::Mesh mesh;
  mesh.vertices.Create(SkinVertexFormat, 0);
  for (const Piece& piece : pieces) {
    models::Frame frame;
    frame.FrameName = piece.name;
    frame.BoneName = piece.name;
    frame.BoneId = piece.bone;
    frame.BonePaletteId = piece.paletteSlot;
    frame.Box = math::box(piece.centre, piece.half);
    model->Frames.push_back(frame);
    AddBox(mesh, piece.centre, piece.half, static_cast<float>(piece.paletteSlot));
  }
  mesh.type = geometry::TriangleList;
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);

  for (int s = 0; s < 2; ++s) {
    models::Subset subset;
    subset.GeometryMeshSubset = {geometry::TriangleList, 72 * s, 24, 48 * s, 48};
    subset.StartFrame = 2 * s;
    subset.FrameCount = 2;
    subset.BonePalette = {pieces[2 * s].bone, pieces[2 * s + 1].bone};
    subset.Material.Diffuse = s == 0 ? math::color4(0.35f, 0.4f, 0.25f, 1.0f) : math::color4(0.3f, 0.35f, 0.2f, 1.0f);
    subset.Material.Ambient = math::color4(0.5f, 0.5f, 0.5f, 1.0f);
    subset.Material.Power = 8.0f;
    model->Subsets.push_back(subset);
  }

  model->Groups.push_back({L"Turret", {2, 3}});

  model->Locators = {
      Locator(L"pivot_a", math::vec3(-1.2f, 0.0f, 2.2f)),  Locator(L"pivot_b", math::vec3(1.2f, 0.0f, 2.2f)),
      Locator(L"pivot_c", math::vec3(1.2f, 0.0f, -2.2f)),  Locator(L"pivot_d", math::vec3(-1.2f, 0.0f, -2.2f)),
      Locator(L"locator_unload", math::vec3(0.0f, 0.0f, -3.0f)),
      Locator(L"locator_turret", math::vec3(0.0f, 0.0f, 0.0f), 2, 0),
      Locator(L"gun_fire", math::vec3(0.0f, 0.0f, 2.0f), 3, 0),
  };

  model->DamageZones.push_back({L"Engine", math::box(math::vec3(0.0f, 0.8f, -1.6f), math::vec3(1.0f, 0.4f, 0.6f)), -1});

  // The gun sways left and right about its own y axis, two seconds a cycle.
  models::AnimationTrack idle;
  idle.Name = L"idle";
  idle.Loop = true;
  models::AnimationSet sway;
  sway.Target = 3;
  for (int k = 0; k <= 4; ++k) {
    const float angle = 0.15f * std::sin(static_cast<float>(k) * math::HalfPi);
    models::AnimationKey key;
    key.Time = 0.5f * static_cast<float>(k);
    key.Translation = math::vec3(0.0f, 0.2f, 1.0f);
    key.Rotation = math::quaternion(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
    sway.Keys.push_back(key);
  }
  idle.Sets.push_back(sway);
  idle.TrackTime = models::AnimationTrack::ComputeTrackTime(idle.Sets);
  model->Animation.Tracks.push_back(idle);

  // The box is left empty: the loader computes it from the frames.
  model->PathSurface.Create(0x002, geometry::TriangleList, 4, 6);
  const math::vec3 corners[4] = {{-1.5f, 0.0f, -2.4f}, {1.5f, 0.0f, -2.4f}, {-1.5f, 0.0f, 2.4f}, {1.5f, 0.0f, 2.4f}};
  for (int i = 0; i < 4; ++i) model->PathSurface.vertices.Element<math::vec3>(i, geometry::SlotPosition) = corners[i];
  model->PathSurface.indices.indices = {0, 2, 1, 1, 2, 3};
  model->PathSurface.UpdateDrawRange();
  return model;
}

void WriteSampleModels(const Output& output) {
  output.Mount(L"Models/", "Media/Models");
  const models::ModelPtr tank = SampleTank();
  models::SaveModel(*tank, L"Models/sample_tank.mdl", poly::PolyContext());

  models::ModelPtr read;
  models::LoadModel(read, L"sample_tank.mdl");
  if (read->Frames.size() != tank->Frames.size() || read->GetFrameGroupId(L"turret") != 0 ||
      read->GetLocatorId(L"gun_fire") != 6 || read->GetAnimationId(L"IDLE") != 0 || read->Box.half.x <= 0.0f) {
    throw SampleDataError("Models/sample_tank.mdl reads back wrong");
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("models", WriteSampleModels);

}  // namespace sampledata
