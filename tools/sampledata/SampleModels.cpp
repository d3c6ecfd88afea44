// The sample models, one per unit kind of the sample mission, each a few boxes on a skeleton with a
// looping track "idle":
//   "Models/sample_light_tank.mdl": hull, tracks, a turret and an animated gun, drawn by two subsets,
//     with the frame group "Turret", the locators descriptors and objects look for and the damage zone
//     "Engine";
//   "Models/sample_rifleman.mdl", "Models/sample_field_gun.mdl", "Models/sample_truck.mdl", the field
//     gun's shell "Models/sample_shell.mdl" and the world objects "Models/sample_pine.mdl",
//     "Models/sample_farmhouse.mdl", the airfield "Models/sample_airfield.mdl" and its airplane
//     "Models/sample_airplane.mdl": one subset per box, the last box animated; the rifleman's muzzle,
//     the field gun's barrel mount and muzzle, the airfield's runway and parking places and the
//     airplane's bomb release as locators, the airplane's wheels and propellers as frame groups;
//   the farmhouse's garrison fires from its fire positions;
//   the rail cars "sample_locomotive.mdl" and "sample_wagon.mdl" with their couplers, the track's
//     "sample_signal.mdl", a trench, a mine, the bridge (whose deck is its path surface, with its
//     intact and its broken deck as frame groups), a demolition charge, the gunboat with its turrets' seats and "sample_boat_gun.mdl",
//     the submarine with its deck gun and torpedo tube, and its torpedo; the boats take hits in the
//     damage zones of their hulls and superstructures.
// Every subset shows a drawn texture of "ModelTextures/" (SampleTextures.cpp).
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "Engine/render/Material.h"
#include "Engine/render/TextureData.h"
#include "Models/ModelSerial.h"
#include "SampleData.h"

namespace sampledata {

namespace {

// Position with a fourth component (the model's frame index of the vertex's frame), normal, one
// texture coordinate set.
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

// The surface of a piece: a drawn texture (SampleTextures.cpp) under a nearly white light.
render::Material TexturedMaterial(const wchar_t* texture) {
  render::Material material;
  material.Diffuse = math::color4(0.9f, 0.9f, 0.9f, 1.0f);
  material.Ambient = math::color4(1.0f, 1.0f, 1.0f, 1.0f);
  material.Power = 8.0f;
  material.Texture = new render::Texture(std::wstring(L"ModelTextures/") + texture + L".dds");
  return material;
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
    // The vertex names its frame by the model's frame index; the effect finds the frame's palette slot.
    AddBox(mesh, piece.centre, piece.half, static_cast<float>(model->Frames.size() - 1));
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
    subset.Material = TexturedMaterial(s == 0 ? L"olive" : L"olive_dark");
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

  // Shots hit a tank only in a zone: the engine at the back, the hull with its tracks, the turret.
  model->DamageZones.push_back({L"Engine", math::box(math::vec3(0.0f, 0.8f, -1.6f), math::vec3(1.0f, 0.4f, 0.6f)), -1});
  model->DamageZones.push_back({L"Hull", math::box(math::vec3(0.0f, 0.6f, 0.0f), math::vec3(1.5f, 0.6f, 2.4f)), -1});
  model->DamageZones.push_back({L"Turret", math::box(math::vec3(0.0f, 1.5f, -0.3f), math::vec3(0.8f, 0.3f, 1.0f)), -1});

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

// A model of boxes, each on its own bone below the first; one subset and frame per box. The last box
// turns to and fro about the vertical in the track "idle", a cycle of two seconds; the other tracks
// named play the same motion.
struct BoxPiece {
  const wchar_t* name;
  math::vec3 offset;  // of the bone, from the root bone (the first piece's from the model's origin)
  math::vec3 half;
  const wchar_t* texture;  // below "ModelTextures/", without ".dds"
  float tilt = 0.0f;       // the bone's turn about its z axis: its +x end raised by a positive tilt
};

models::BonePtr PieceBone(const BoxPiece& piece, int id, bool animated) {
  models::BonePtr bone = Bone(piece.name, id, piece.offset, animated);
  if (piece.tilt != 0.0f) {
    bone->DefTransform.RotationAxis(math::AxisZ, piece.tilt);
    bone->DefTransform.SetTranslation(piece.offset);
  }
  return bone;
}

models::ModelPtr BoxModel(const std::vector<BoxPiece>& pieces, float swing,
                          const std::vector<std::wstring>& otherTracks = {}) {
  models::ModelPtr model(new models::Model);
  model->RootBone = PieceBone(pieces[0], 0, false);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    model->RootBone->Childs.push_back(PieceBone(pieces[i], static_cast<int>(i), i + 1 == pieces.size()));
  }
  model->BoneCount = static_cast<int>(pieces.size());
  render::Mesh mesh;
  mesh.vertices.Create(SkinVertexFormat, 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const int n = static_cast<int>(i);
    models::Frame frame;
    frame.FrameName = pieces[i].name;
    frame.BoneName = pieces[i].name;
    frame.BoneId = n;
    frame.BonePaletteId = 0;
    frame.Box = math::box(math::vec3(0.0f, 0.0f, 0.0f), pieces[i].half);
    model->Frames.push_back(frame);
    AddBox(mesh, math::vec3(0.0f, 0.0f, 0.0f), pieces[i].half, static_cast<float>(n));
    models::Subset subset;
    subset.GeometryMeshSubset = {geometry::TriangleList, 36 * n, 12, 24 * n, 24};
    subset.StartFrame = n;
    subset.FrameCount = 1;
    subset.BonePalette = {n};
    subset.Material = TexturedMaterial(pieces[i].texture);
    model->Subsets.push_back(subset);
  }
  mesh.type = geometry::TriangleList;
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);

  const math::vec3 last = pieces.back().offset;
  model->Locators = {Locator(L"locator_unload", math::vec3(0.0f, 0.0f, -2.0f))};

  models::AnimationTrack idle;
  idle.Name = L"idle";
  idle.Loop = true;
  models::AnimationSet set;
  set.Target = static_cast<int>(pieces.size()) - 1;
  for (int k = 0; k <= 4; ++k) {
    const float angle = swing * std::sin(static_cast<float>(k) * math::HalfPi);
    models::AnimationKey key;
    key.Time = 0.5f * static_cast<float>(k);
    key.Translation = last;
    key.Rotation = math::quaternion(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
    set.Keys.push_back(key);
  }
  idle.Sets.push_back(set);
  idle.TrackTime = models::AnimationTrack::ComputeTrackTime(idle.Sets);
  model->Animation.Tracks.push_back(idle);
  for (const std::wstring& name : otherTracks) {
    models::AnimationTrack track = idle;
    track.Name = name;
    model->Animation.Tracks.push_back(track);
  }
  return model;
}

// The tracks a soldier's descriptor binds by name: each action in each of the four stances, one idle
// of each stance ("standing_idle_01" ...) and the gunner's.
std::vector<std::wstring> SoldierTracks() {
  std::vector<std::wstring> names;
  const wchar_t* const stances[] = {L"walking", L"running", L"sitting", L"crawling"};
  for (const wchar_t* stance : stances) {
    for (const wchar_t* action : {L"move_", L"movetoidle_", L"aim_", L"fire_", L"death_"}) {
      names.push_back(std::wstring(action) + stance);
    }
    names.push_back(std::wstring(L"firesecondary_") + stance + L"_first");
    names.push_back(std::wstring(L"firesecondary_") + stance + L"_second");
  }
  for (const wchar_t* stance : {L"standing", L"running", L"sitting", L"crawling"}) {
    names.push_back(std::wstring(stance) + L"_idle_01");
  }
  for (const wchar_t* name : {L"mine_sitting", L"mine_crawling", L"idle_gunner"}) names.push_back(name);
  return names;
}

// The box models by file: their boxes, the swing of their last box, their other tracks.
struct BoxModelPlan {
  const wchar_t* file;
  std::vector<BoxPiece> pieces;
  float swing;
  std::vector<std::wstring> otherTracks;
  // After "locator_unload" (locator 0), in this order: the armed models' turret bases and muzzles,
  // which their descriptors' weapons name by index.
  std::vector<models::Locator> locators = {};
  // Frame groups by name, of the pieces' frames (a piece's frame index is its place in the list).
  std::vector<models::FrameGroup> groups = {};
  // Where shots hit it, when not anywhere in its box. A ship's turrets are units of their own, seated
  // within the ship's box: they fire from outside its zones, which a shot from inside its box would
  // otherwise hit at the muzzle.
  std::vector<models::DamageZone> zones = {};
};

std::vector<BoxModelPlan> BoxModelPlans() {
  using math::vec3;
  return {
      {L"sample_rifleman.mdl",
       {{L"body", vec3(0.0f, 1.0f, 0.0f), vec3(0.25f, 0.45f, 0.15f), L"uniform"},
        {L"legs", vec3(0.0f, -0.6f, 0.0f), vec3(0.2f, 0.4f, 0.12f), L"uniform"},
        {L"head", vec3(0.0f, 0.6f, 0.0f), vec3(0.12f, 0.13f, 0.12f), L"skin"}},
       0.4f,
       SoldierTracks(),
       // 1: the rifle's muzzle, at the right shoulder, on the body.
       {Locator(L"locator_fire_01", math::vec3(0.2f, 0.35f, 0.5f), 0, 0)}},
      {L"sample_field_gun.mdl",
       {{L"carriage", vec3(0.0f, 0.5f, 0.0f), vec3(0.9f, 0.3f, 1.2f), L"steel"},
        {L"shield", vec3(0.0f, 0.5f, 0.6f), vec3(0.9f, 0.5f, 0.05f), L"steel"},
        {L"barrel", vec3(0.0f, 0.4f, 1.2f), vec3(0.07f, 0.07f, 1.1f), L"dark_steel"}},
       0.1f,
       {},
       // 1: the barrel's mount, turning the barrel; 2: its muzzle.
       {Locator(L"locator_turret_main_01", math::vec3(0.0f, 0.0f, 0.0f), 2, 0),
        Locator(L"locator_fire_main_01", math::vec3(0.0f, 0.0f, 1.1f), 2, 0)}},
      {L"sample_truck.mdl",
       {{L"chassis", vec3(0.0f, 0.8f, 0.0f), vec3(1.1f, 0.3f, 2.6f), L"paint"},
        {L"cargo", vec3(0.0f, 0.7f, -0.8f), vec3(1.1f, 0.5f, 1.6f), L"canvas"},
        {L"cab", vec3(0.0f, 0.7f, 1.8f), vec3(1.0f, 0.6f, 0.7f), L"paint"}},
       0.05f,
       {}},
      // The field gun's shell in flight.
      {L"sample_shell.mdl",
       {{L"body", vec3(0.0f, 0.0f, 0.0f), vec3(0.06f, 0.06f, 0.2f), L"dark_steel"},
        {L"tip", vec3(0.0f, 0.0f, 0.25f), vec3(0.04f, 0.04f, 0.05f), L"steel"}},
       0.0f,
       {}},
      {L"sample_pine.mdl",
       {{L"trunk", vec3(0.0f, 1.5f, 0.0f), vec3(0.2f, 1.5f, 0.2f), L"bark"},
        {L"crown", vec3(0.0f, 2.5f, 0.0f), vec3(1.2f, 2.0f, 1.2f), L"needles"}},
       0.05f,
       {}},
      // The farmhouse: its garrison fires from a window at each gable end (1, 2).
      {L"sample_farmhouse.mdl",
       {{L"walls", vec3(0.0f, 2.0f, 0.0f), vec3(4.0f, 2.0f, 6.0f), L"plaster"},
        {L"roof", vec3(0.0f, 2.6f, 0.0f), vec3(4.4f, 0.6f, 6.4f), L"tiles"},
        {L"chimney", vec3(1.5f, 3.6f, 3.0f), vec3(0.4f, 0.8f, 0.4f), L"plaster"}},
       0.0f,
       {},
       {Locator(L"locator_fireposition_01", math::vec3(1.2f, 1.0f, 6.4f)),
        Locator(L"locator_fireposition_02", math::vec3(-1.2f, 1.0f, -6.4f))}},
      // The rail cars, their length along x: the locomotive and a covered wagon, each with its
      // couplers ahead (1) and behind (2).
      {L"sample_locomotive.mdl",
       {{L"chassis", vec3(0.0f, 1.0f, 0.0f), vec3(5.5f, 0.4f, 1.4f), L"dark_steel"},
        {L"boiler", vec3(1.2f, 1.2f, 0.0f), vec3(3.5f, 0.9f, 1.0f), L"loco"},
        {L"cab", vec3(-3.5f, 1.6f, 0.0f), vec3(1.6f, 1.3f, 1.4f), L"loco"},
        {L"chimney", vec3(4.0f, 2.5f, 0.0f), vec3(0.35f, 0.6f, 0.35f), L"dark_steel"}},
       0.0f,
       {},
       {Locator(L"coupler_front", math::vec3(6.0f, 1.0f, 0.0f)), Locator(L"coupler_back", math::vec3(-6.0f, 1.0f, 0.0f))}},
      {L"sample_wagon.mdl",
       {{L"chassis", vec3(0.0f, 1.0f, 0.0f), vec3(5.0f, 0.4f, 1.4f), L"dark_steel"},
        {L"body", vec3(0.0f, 1.3f, 0.0f), vec3(4.8f, 0.9f, 1.35f), L"wood"},
        {L"roof", vec3(0.0f, 1.0f, 0.0f), vec3(4.9f, 0.12f, 1.45f), L"dark_steel"}},
       0.0f,
       {},
       {Locator(L"coupler_front", math::vec3(5.5f, 1.0f, 0.0f)), Locator(L"coupler_back", math::vec3(-5.5f, 1.0f, 0.0f))}},
      // A signal by the track: a post and its red arm.
      {L"sample_signal.mdl",
       {{L"post", vec3(0.0f, 2.5f, 0.0f), vec3(0.12f, 2.5f, 0.12f), L"steel"},
        {L"arm", vec3(0.0f, 1.9f, 0.5f), vec3(0.08f, 0.15f, 0.6f), L"signal_red"}},
       0.0f,
       {}},
      // A trench for one soldier: sandbags in front and to either side of a pit.
      {L"sample_trench.mdl",
       {{L"front", vec3(0.9f, 0.3f, 0.0f), vec3(0.35f, 0.35f, 1.6f), L"sandbag"},
        {L"left", vec3(-0.9f, 0.0f, 1.3f), vec3(0.9f, 0.3f, 0.3f), L"sandbag"},
        {L"right", vec3(-0.9f, 0.0f, -1.3f), vec3(0.9f, 0.3f, 0.3f), L"sandbag"}},
       0.0f,
       {}},
      {L"sample_mine.mdl",
       {{L"case", vec3(0.0f, 0.06f, 0.0f), vec3(0.3f, 0.06f, 0.3f), L"dark_steel"},
        {L"fuse", vec3(0.0f, 0.08f, 0.0f), vec3(0.08f, 0.05f, 0.08f), L"steel"}},
       0.0f,
       {}},
      // The bridge over the river, along x: a plank deck on two piers, the deck's top its height
      // over the water (SampleLayout.h), as a bridge stands on the base height of the map: the water
      // under it. Its intact deck is the group "Deck"; the group "Fallen" holds the deck as the blast
      // leaves it (which the bridge's script shows when it is blown and hides until then): broken
      // at both piers and in the middle, each end span still lying on its bank and on the top of its
      // pier, each half of the middle span hanging from beside its pier down into the river. Nothing
      // of it passes through a pier. The wreck smokes where the western half meets the water (1).
      // The pieces' places are the deck bone's (6 over the water): the piers' tops at -0.4, under the
      // deck.
      {L"sample_bridge.mdl",
       {{L"deck", vec3(0.0f, 6.0f, 0.0f), vec3(22.0f, 0.4f, 5.0f), L"planks"},
        {L"fallen_west_span", vec3(-15.1f, 0.0f, 0.0f), vec3(6.9f, 0.4f, 5.0f), L"planks"},
        {L"fallen_west_half", vec3(-5.1f, -4.1f, 0.0f), vec3(4.4f, 0.4f, 5.0f), L"planks", -0.9f},
        {L"fallen_east_span", vec3(15.1f, 0.0f, 0.0f), vec3(6.9f, 0.4f, 5.0f), L"planks"},
        {L"fallen_east_half", vec3(5.1f, -4.1f, 0.0f), vec3(4.4f, 0.4f, 5.0f), L"planks", 0.9f},
        {L"pier_west", vec3(-9.0f, -6.2f, 0.0f), vec3(0.8f, 5.8f, 4.0f), L"concrete"},
        {L"pier_east", vec3(9.0f, -6.2f, 0.0f), vec3(0.8f, 5.8f, 4.0f), L"concrete"}},
       0.0f,
       {},
       {Locator(L"locator_wreck", math::vec3(-4.0f, 1.0f, 0.0f))},
       {{L"Deck", {0}}, {L"Fallen", {1, 2, 3, 4}}}},
      // A demolition charge: a crate with its detonator.
      {L"sample_charge.mdl",
       {{L"crate", vec3(0.0f, 0.3f, 0.0f), vec3(0.5f, 0.3f, 0.4f), L"wood"},
        {L"detonator", vec3(0.0f, 0.4f, 0.0f), vec3(0.1f, 0.12f, 0.1f), L"signal_red"}},
       0.0f,
       {}},
      // The gunboat, its length along x, at sea level: a gun turret ahead (1) and a machine gun astern
      // (2).
      {L"sample_gunboat.mdl",
       {{L"hull", vec3(0.0f, 0.4f, 0.0f), vec3(9.0f, 0.9f, 2.6f), L"hull_grey"},
        {L"deckhouse", vec3(-1.5f, 1.5f, 0.0f), vec3(2.5f, 0.9f, 1.8f), L"hull_grey"},
        {L"mast", vec3(-1.0f, 3.8f, 0.0f), vec3(0.12f, 1.6f, 0.12f), L"dark_steel"}},
       0.0f,
       {},
       {Locator(L"locator_turret_main_01", math::vec3(5.5f, 1.3f, 0.0f)), Locator(L"locator_turret_main_02", math::vec3(-6.0f, 1.3f, 0.0f))},
       {},
       // The hull and the deckhouse's lower part: the mast stands clear of the machine gun's line.
       {{L"Hull", math::box(vec3(0.0f, 0.4f, 0.0f), vec3(9.0f, 0.9f, 2.6f)), -1},
        {L"Deckhouse", math::box(vec3(-1.5f, 1.7f, 0.0f), vec3(2.5f, 0.7f, 1.8f)), -1}}},
      // The gunboat's turrets: a small gun and a machine gun, each turning its barrel (1) with the
      // muzzle (2) at its end.
      {L"sample_boat_gun.mdl",
       {{L"base", vec3(0.0f, 0.35f, 0.0f), vec3(0.7f, 0.35f, 0.7f), L"steel"},
        {L"barrel", vec3(0.4f, 0.1f, 0.0f), vec3(1.1f, 0.08f, 0.08f), L"dark_steel"}},
       0.0f,
       {},
       {Locator(L"locator_turret_main_01", math::vec3(0.0f, 0.0f, 0.0f), 1, 0),
        Locator(L"locator_fire_main_01", math::vec3(1.1f, 0.0f, 0.0f), 1, 0)}},
      // The submarine, low in the water, its length along x: the tower turns the deck gun's aim (1),
      // which fires from the tower's front (2); the torpedo tube in the bow (3).
      {L"sample_submarine.mdl",
       {{L"hull", vec3(0.0f, 0.1f, 0.0f), vec3(8.0f, 0.7f, 1.1f), L"sub_dark"},
        {L"tower", vec3(1.0f, 1.0f, 0.0f), vec3(1.5f, 0.7f, 0.6f), L"sub_dark"}},
       0.0f,
       {},
       {Locator(L"locator_turret_main_01", math::vec3(0.0f, 0.0f, 0.0f), 1, 0),
        Locator(L"locator_fire_main_01", math::vec3(1.6f, 0.3f, 0.0f), 1, 0),
        Locator(L"locator_fire_main_02", math::vec3(8.3f, -0.2f, 0.0f), 0, 0)},
       {},
       {{L"Hull", math::box(vec3(0.0f, 0.1f, 0.0f), vec3(8.0f, 0.7f, 1.1f)), -1},
        {L"Tower", math::box(vec3(1.0f, 1.1f, 0.0f), vec3(1.5f, 0.7f, 0.6f)), -1}}},
      // The submarine's torpedo.
      {L"sample_torpedo.mdl",
       {{L"body", vec3(0.0f, 0.0f, 0.0f), vec3(1.2f, 0.15f, 0.15f), L"dark_steel"}},
       0.0f,
       {}},
      // The airfield: a runway along its x axis, a hangar and a tower beside it. Its airplanes appear
      // at the hangar (1), roll from the runway's east end (2) to its west end (3) to take off, and
      // park side by side before the hangar (4, 5).
      {L"sample_airfield.mdl",
       {{L"runway", vec3(0.0f, 0.05f, 0.0f), vec3(45.0f, 0.1f, 5.0f), L"concrete"},
        {L"hangar", vec3(10.0f, 2.5f, 18.0f), vec3(8.0f, 2.5f, 5.0f), L"steel"},
        {L"tower", vec3(-12.0f, 4.0f, 14.0f), vec3(1.5f, 4.0f, 1.5f), L"plaster"}},
       0.0f,
       {},
       {Locator(L"airfield_spawn", math::vec3(10.0f, 0.0f, 10.0f)), Locator(L"airfield_start", math::vec3(40.0f, 0.0f, 0.0f)),
        Locator(L"airfield_end", math::vec3(-40.0f, 0.0f, 0.0f)), Locator(L"parking_01", math::vec3(5.0f, 0.0f, 9.0f)),
        Locator(L"parking_02", math::vec3(15.0f, 0.0f, 9.0f))}},
      // The airplane, its nose along x: fuselage, wings, tail, the wheels (group "Wheels"), the stopped
      // propeller's blade (group "Propeller") and the running propeller's disc (group
      // "PropellerDisc"); its bombs drop from under the fuselage (1).
      {L"sample_airplane.mdl",
       {{L"fuselage", vec3(0.0f, 1.4f, 0.0f), vec3(3.0f, 0.5f, 0.5f), L"aircraft"},
        {L"wings", vec3(0.5f, 0.0f, 0.0f), vec3(0.9f, 0.1f, 5.0f), L"aircraft"},
        {L"tail", vec3(-2.7f, 0.5f, 0.0f), vec3(0.4f, 0.6f, 1.6f), L"aircraft"},
        {L"wheels", vec3(0.8f, -0.9f, 0.0f), vec3(0.25f, 0.4f, 1.2f), L"dark_steel"},
        {L"propeller", vec3(3.1f, 0.0f, 0.0f), vec3(0.05f, 1.1f, 0.12f), L"dark_steel"},
        {L"propeller_disc", vec3(3.1f, 0.0f, 0.0f), vec3(0.03f, 1.1f, 1.1f), L"steel"}},
       0.0f,
       {},
       {Locator(L"bomb", math::vec3(0.0f, -0.7f, 0.0f), 0, 0)},
       {{L"Wheels", {3}}, {L"Propeller", {4}}, {L"PropellerDisc", {5}}}},
  };
}

void WriteSampleModels(const Output& output) {
  output.Mount(L"Models/", "Media/Models");
  const models::ModelPtr tank = SampleTank();
  models::SaveModel(*tank, L"Models/sample_light_tank.mdl", poly::PolyContext());

  models::ModelPtr read;
  models::LoadModel(read, L"sample_light_tank.mdl");
  if (read->Frames.size() != tank->Frames.size() || read->GetFrameGroupId(L"turret") != 0 ||
      read->GetLocatorId(L"gun_fire") != 6 || read->GetAnimationId(L"IDLE") != 0 || read->Box.half.x <= 0.0f) {
    throw SampleDataError("Models/sample_light_tank.mdl reads back wrong");
  }

  for (const BoxModelPlan& plan : BoxModelPlans()) {
    const models::ModelPtr model = BoxModel(plan.pieces, plan.swing, plan.otherTracks);
    model->Locators.insert(model->Locators.end(), plan.locators.begin(), plan.locators.end());
    model->Groups = plan.groups;
    model->DamageZones = plan.zones;
    // A soldier takes hits in the zone of its stance: standing, crouching or lying.
    if (std::wstring(plan.file) == L"sample_rifleman.mdl") {
      model->DamageZones = {{L"damagezone_stand", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.2f)), -1},
                            {L"damagezone_crouch", math::box(math::vec3(0.0f, 0.6f, 0.0f), math::vec3(0.3f, 0.6f, 0.3f)), -1},
                            {L"damagezone_prone", math::box(math::vec3(0.0f, 0.2f, 0.0f), math::vec3(0.3f, 0.2f, 0.9f)), -1}};
    }
    // Units cross the bridge on its deck.
    if (std::wstring(plan.file) == L"sample_bridge.mdl") {
      model->PathSurface.Create(0x002, geometry::TriangleList, 4, 6);
      const math::vec3 deck[4] = {{-22.0f, 6.4f, -5.0f}, {22.0f, 6.4f, -5.0f}, {-22.0f, 6.4f, 5.0f}, {22.0f, 6.4f, 5.0f}};
      for (int i = 0; i < 4; ++i) model->PathSurface.vertices.Element<math::vec3>(i, geometry::SlotPosition) = deck[i];
      model->PathSurface.indices.indices = {0, 2, 1, 1, 2, 3};
      model->PathSurface.UpdateDrawRange();
    }
    models::SaveModel(*model, std::wstring(L"Models/") + plan.file, poly::PolyContext());
    models::ModelPtr back;
    models::LoadModel(back, plan.file);
    if (back->Frames.size() != model->Frames.size() || back->Subsets.size() != model->Subsets.size() ||
        back->GetAnimationId(L"idle") != 0 || back->Box.half.x <= 0.0f || back->Locators.size() != model->Locators.size() ||
        back->Groups.size() != model->Groups.size() ||
        back->Subsets.front().Material.Texture->GetData()->GetName() != model->Subsets.front().Material.Texture->GetData()->GetName()) {
      const std::wstring file(plan.file);
      throw SampleDataError("Models/" + std::string(file.begin(), file.end()) + " reads back wrong");
    }
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("models", WriteSampleModels);

}  // namespace sampledata
