// Writes the seeds that no fixture file holds: binary archives of the fuzzed records and of every
// descriptor fixture, and the records of the map and renderer as their tests write them, made by our
// own writers. Usage: fuzz_make_seeds FOLDER (one sub-folder per target).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"
#include "Engine/render/FontResource.h"
#include "Engine/render/MeshArchive.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/DualMapArchive.h"
#include "Foundation/geometry/MeshArchive.h"
#include "FuzzRecord.h"
#include "MapFilesInput.h"
#include "GameComponents/GameMap/HeightMap.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ModifierMesh.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GroupManager/Group.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "Network/NetReplayer.h"
#include "Particles/ParticleFile.h"
#include "NullRenderer.h"
#include "Platform/Window/CursorFile.h"
#include "Scripts/LuaValue.h"
#include "Scripts/LuaValueSerialization.h"

namespace {

// The parent folders are made first because an output stream creates a file but no folders. A file
// already at the path is replaced, and binary mode keeps the bytes as given, zeros included.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// File is the archive class and so decides the form, binary or XML; name becomes the root item's
// name, which a reader has to ask for again.
template <class File, class T>
std::string Save(const char* name, const T& value) {
  std::stringbuf bytes;
  {
    // The inner scope closes and destroys the archive before the buffer is copied, so whatever it
    // writes at its end is in the returned string.
    File file(bytes, L"seed");
    common::SaveItem(file, name, value);
    file.Close();
  }
  return bytes.str();
}

// Gives a script value an enclosing record, so that it is saved as a member called LuaData under a
// root item. Both names are part of the XML form, and changing one here makes seeds that differ
// from what a reader of the old names expects.
struct Holder {
  scripts::LuaValue value;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("LuaData", value);
  }
};

// Builds one value that reaches several branches of a reader: the outer table holds a numbered
// entry, itself a table of a number, a string and a boolean, and a keyed entry "key" with 2.0. The
// inner table is complete before it is moved into the outer one.
scripts::LuaValue SampleValue() {
  scripts::LuaValue::Table inner;
  inner.Numbered = {scripts::LuaValue(1.5), scripts::LuaValue(L"text"), scripts::LuaValue(true)};
  scripts::LuaValue::Table outer;
  outer.Numbered = {scripts::LuaValue(std::move(inner))};
  outer.Keyed.push_back({L"key", scripts::LuaValue(2.0)});
  return scripts::LuaValue(std::move(outer));
}

// Both archive forms of a record, as NAME.bin and NAME.xml, each behind the prefix.
template <class T>
void WriteBoth(const std::filesystem::path& folder, const std::string& name, const char* root, const T& value,
               const std::string& prefix = std::string()) {
  // The prefix stands outside the archive, so a target that takes a selector byte has to strip it
  // before opening the rest. With the default empty prefix the file is the bare archive.
  WriteFile(folder / (name + ".bin"), prefix + Save<common::BinaryOArchiveFile>(root, value));
  WriteFile(folder / (name + ".xml"), prefix + Save<common::XmlOArchiveFile>(root, value));
}

// A dynamic texture whose texels count up, of the type (1 plain, 2 volume, 3 cube).
render::TexturePtr CountingTexture(int type, int width, int height, int depth) {
  render::TexturePtr texture(new render::Texture(render::TextureDesc(type, 1, width, height, 1, depth, 1)));
  // The cast is unchecked: it holds only while a texture made from this description keeps its data
  // as _DynamicTextureData.
  auto& data = static_cast<render::_DynamicTextureData&>(*texture->GetData());
  for (auto& level : data.Levels) {
    for (auto& surface : level.Surfaces) {
      // Counting restarts at 0 in each surface and wraps at a byte, so byte 255 holds 255 and byte
      // 256 would hold 0 again.
      for (std::size_t i = 0; i < surface.Data.size(); ++i) surface.Data[i] = static_cast<std::uint8_t>(i);
    }
  }
  return texture;
}

// Covers textures that carry their own texels in the three types, textures made from a name, and
// the texel data alone under its own root name. The renderer must already exist, which main sees
// to.
void WriteTextureSeeds(const std::filesystem::path& folder) {
  WriteBoth(folder, "plain", "Texture", CountingTexture(1, 4, 2, 1));
  WriteBoth(folder, "volume", "Texture", CountingTexture(2, 2, 2, 2));
  WriteBoth(folder, "cube", "Texture", CountingTexture(3, 2, 2, 1));
  WriteBoth(folder, "named", "Texture", render::TexturePtr(new render::Texture(L"Textures/missing.dds")));
  WriteBoth(folder, "default", "Texture", render::TexturePtr(new render::Texture(L"")));
  // The temporary texture lives until the end of this statement, so its data is still there while
  // both forms are written.
  WriteBoth(folder, "data", "TextureData", CountingTexture(1, 4, 2, 1)->GetData());
}

// Sets positions for vertices 1 and 2 only; vertex 0 stays as Create leaves it. The indices 0, 2,
// 1 are all below the vertex count of 3, as the mesh target demands of a mesh that loads.
void Triangle(geometry::Mesh& mesh) {
  mesh.Create(0x112, geometry::TriangleList, 3, 3);
  mesh.vertices.Element<math::vec3>(1, geometry::SlotPosition) = math::vec3(1, 2, 3);
  mesh.vertices.Element<math::vec3>(2, geometry::SlotPosition) = math::vec3(4, 0, 1);
  mesh.indices.SetTriangle(0, 0, 2, 1);
}

// A modifier mesh: the triangle raised to a height, with its terrain and texture.
map::ModifierMesh Modifier(float height, int terrain, const std::wstring& texture) {
  map::ModifierMesh mesh;
  Triangle(mesh);
  // Only y moves: with a height of 5, vertex 1 goes from (1, 2, 3) to (1, 7, 3) and vertex 2 from
  // (4, 0, 1) to (4, 5, 1).
  for (int k = 0; k < mesh.vertices.Count(); ++k) mesh.vertices.Element<math::vec3>(k, geometry::SlotPosition).y += height;
  mesh.TerrainId = terrain;
  mesh.Instance = std::make_shared<map::SplineEffectInstance>(texture);
  return mesh;
}

// The first byte chooses the record the target reads: 0 geometry mesh, 1 drawable mesh, 2 modifiers.
void WriteMeshSeeds(const std::filesystem::path& folder) {
  geometry::Mesh geometry;
  Triangle(geometry);
  // The root names Mesh, Relief and Modifiers and the bytes 0, 1 and 2 must agree with the switch
  // in ReadMeshRecord. The prefix is built by count because a string made from the literal "\0"
  // would be empty.
  WriteBoth(folder, "geometry", "Mesh", geometry, std::string(1, '\0'));
  render::Mesh drawable;
  Triangle(drawable);
  // Makes the render mesh from the geometry just filled in, so it follows Triangle and needs the
  // null renderer that main sets up.
  drawable.RecreateRenderMesh(2);
  WriteBoth(folder, "drawable", "Relief", drawable, std::string(1, '\1'));
  map::ModifierMeshContainer modifiers;
  modifiers.Modifiers.push_back(Modifier(5.0f, 7, L"road.dds"));
  modifiers.Modifiers.push_back(Modifier(6.0f, 3, L"track.dds"));
  WriteBoth(folder, "modifiers", "Modifiers", modifiers, std::string(1, '\2'));
}

// Heights on the default map grid: a ridge with water in its hollow, flags and variance set.
void WriteHeightSeeds(const std::filesystem::path& folder) {
  map::MapInfoData& p = map::MapInfoData::Instance();
  // The parameters are one shared instance, which the map folder input also changes; the reset
  // makes the grid start from the defaults whatever ran before.
  p.Reset();
  map::HeightMap heights;
  heights.Allocate(p);
  for (std::size_t k = 0; k < heights.Data.size(); ++k) {
    const float x = static_cast<float>(k % static_cast<std::size_t>(p.SamplesPerSide)) * p.ReliefDetail;
    // Height depends on x alone, so all rows are alike. At x = 70 it is 20 - 2 = 18; at x = 100
    // the exponent is -900 / 300 = -3, giving about 1 - 2 = -1. Far from the ridge it nears -2.
    const std::uint16_t code = p.EncodeHeight(20.0f * std::exp(-((x - 70.0f) * (x - 70.0f)) / 300.0f) - 2.0f);
    heights.Data[k] = code;
    // The water map runs parallel to the heights, and its flag comes from the encoded height
    // rather than the float, so both agree after rounding.
    heights.Water.WaterMap[k] = p.IsWaterCode(code) ? 1 : 0;
  }
  heights.RaiseVariance(3, 4, 9);
  heights.WaterSplitFlag(2, 2, 1);
  WriteBoth(folder, "ridge", "HeightMap", heights);
  map::HeightMap flat;
  flat.Fill(3.0f);
  WriteBoth(folder, "flat", "HeightMap", flat);
}

void WriteDualMapSeeds(const std::filesystem::path& folder) {
  common::DualMap<std::int32_t, std::uint8_t> layers;
  // The pairs go in out of numeric order and include a negative number, so the seed covers signed
  // values; the second file covers a map with no entries.
  layers.Insert(12, 0);
  layers.Insert(5, 8);
  layers.Insert(-3, 16);
  WriteBoth(folder, "layers", "Layers", layers);
  WriteBoth(folder, "empty", "Layers", common::DualMap<std::int32_t, std::uint8_t>());
}

// A script group as a saved game holds it: script text and the data its PreSave gave.
void WriteGroupSeeds(const std::filesystem::path& folder) {
  scripts::GroupPtr group(new scripts::Group(L"Alpha"));
  group->Id = 3;
  group->Script = L"function PostLoad(d) restored = d end";
  // The data is assigned directly and the script is only stored as text, so no script has to run
  // to make this seed.
  group->LuaData = SampleValue();
  WriteBoth(folder, "group", "Group", group);
  WriteBoth(folder, "empty", "Group", scripts::GroupPtr(new scripts::Group));
}

// A camera at the game's settings looking down at a slant, and one with older zoom settings.
void WriteCameraSeeds(const std::filesystem::path& folder) {
  map::MapCamera camera;
  camera.Id = 2;
  // The second and third vectors are at right angles, since their dot product is -1 + 1 = 0, but
  // neither has unit length.
  camera.JumpTo(math::vec3(10.0f, 90.0f, -40.0f), math::vec3(0.0f, -1.0f, 1.0f), math::vec3(0.0f, 1.0f, 1.0f));
  WriteBoth(folder, "slant", "Camera", camera);
  map::MapCamera wide;
  wide.Settings.MinDistance2 = 80.0f;
  wide.Settings.MaxDistance2 = 300.0f;
  wide.Settings.Bounds = 0;
  WriteBoth(folder, "wide", "Camera", wide);
}

void WriteFontSeeds(const std::filesystem::path& folder) {
  render::FontResource font;
  font.Texture = new render::Texture(render::TextureDesc(1, 1, 16, 16, 1, 1, 1));
  font.SizeFactor = 16.0f;
  font.Glyphs = {math::vec4(0.0f, 0.0f, 0.5f, 0.625f), math::vec4(0.5f, 0.0f, 0.75f, 0.625f)};
  font.Tables.resize(1);
  // The whole table is set to 0 before entry 32 becomes 1, so its values stay below 2, the number
  // of glyphs listed above.
  font.Tables[0].fill(0);
  font.Tables[0][32] = 1;
  WriteFile(folder / "font.fnt", Save<common::BinaryOArchiveFile>("FontResource", font));
}

void WriteCursorSeeds(const std::filesystem::path& folder) {
  platform::CursorAnimation cursor;
  for (std::uint32_t color : {0xFFFF0000u, 0x00000000u}) {
    platform::CursorImage frame;
    frame.width = frame.height = 8;
    frame.hotX = 3;
    // The 64 pixels are 8 x 8 and must follow the frame's size. The first frame is opaque red, the
    // second fully transparent.
    frame.argb.assign(64, color);
    cursor.frames.push_back(frame);
  }
  // Three steps over two frames: frame 0 is used twice, and the numbers stay below the frame
  // count. The rates have the same length, one for each step.
  cursor.sequence = {0, 1, 0};
  cursor.rates = {5, 10, 0};
  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  WriteFile(folder / "two.ani", text(platform::WriteAniFile(cursor)));
  WriteFile(folder / "one.cur", text(platform::WriteCurFile(cursor.frames[0])));
}

// The objects of a saved game: a tank with a save record and a house, written as the container does.
void WriteObjectSeeds(const std::filesystem::path& folder) {
  managers::ObjectContainer container;
  container.Objects.push_back(new objects::Tank());
  container.Objects.push_back(new objects::House());
  container.Objects[0]->Name = L"Tank";
  container.Objects[0]->DescName = L"Tank.dsc";
  container.Objects[0]->DieEventName = L"TankLost";
  container.Objects[1]->DescName = L"House.dsc";
  WriteBoth(folder, "objects", "Objects", container);
  WriteBoth(folder, "empty", "Objects", managers::ObjectContainer());
  // The world objects' records: standing and special leaves, an effect with its countdown, a trigger.
  managers::ObjectContainer world;
  world.Objects.push_back(new objects::Tree());
  world.Objects.push_back(new objects::Demolition());
  world.Objects.push_back(new objects::Effect());
  world.Objects.push_back(new objects::Trigger());
  WriteBoth(folder, "world", "Objects", world);

  // An airfield and its airplane, which names it in its record.
  managers::ObjectContainer squadron;
  auto* field = new objects::Airfield();
  auto* plane = new objects::Airplane();
  // Both objects go into the same container, the airfield first, so the object the airplane points
  // to is part of the same archive.
  plane->Airfield = field;
  squadron.Objects.push_back(field);
  squadron.Objects.push_back(plane);
  WriteBoth(folder, "squadron", "Objects", squadron);
}

// A short command-stream replay: orders, tick records and camera records.
void WriteReplaySeeds(const std::filesystem::path& folder) {
  network::NetReplayer replayer;
  for (int tick = 0; tick < 12; ++tick) {
    // Orders fall on ticks 1, 4, 7 and 10, each recorded ahead of its own tick's record. The two
    // values of a tick differ and grow with it: tick 4 gets 28 and 44.
    if (tick % 3 == 1) {
      NetCommand order;
      order.id = NetCommand::MoveTo;
      order.objectId = 3;
      order.player = 0;
      order.sequence = 0;
      replayer.RecordCommand(order);
    }
    replayer.RecordTick(tick, tick * 7, tick * 11);
    if (tick % network::NetReplayer::CameraInterval == 0) replayer.RecordCamera({1, 2, 3, 0, -1, 0, 0, 0, 1});
  }
  replayer.GetInfo().MissionFileName = L"Bridge";
  WriteFile(folder / "replay.bin", Save<common::BinaryOArchiveFile>("Replay", replayer));
}

}  // namespace

// Each sub-folder is named after the target that reads it. The map files come first, then the
// records that need no renderer, then the rest between making and destroying the null renderer.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path out = argv[1];
  {
    // The scope matters: when it ends, the destructor resets the shared map and its parameters and
    // removes the temporary folder, before the later seeds are made.
    const fuzz::MapFolderInput maps;
    for (int i = 0; i < fuzz::MapFolderInput::FileCount; ++i) {
      WriteFile(out / "fuzz_map_files" / ("file" + std::to_string(i)), maps.Seed(i));
    }
  }
  const fuzz::Record record = fuzz::Record::Sample();
  WriteFile(out / "fuzz_binary_archive/record.bin", Save<common::BinaryOArchiveFile>("Record", record));
  WriteFile(out / "fuzz_xml_archive/record.xml", Save<common::XmlOArchiveFile>("Record", record));
  const Holder holder{SampleValue()};
  WriteFile(out / "fuzz_script_values/value.bin", Save<common::BinaryOArchiveFile>("Holder", holder));
  WriteFile(out / "fuzz_script_values/value.xml", Save<common::XmlOArchiveFile>("Holder", holder));
  // Must come before the texture, mesh and font seeds, which create textures or a render mesh; the
  // renderer goes only after those functions have released their objects.
  fuzz::MakeNullRenderer();
  WriteTextureSeeds(out / "fuzz_texture_data");
  WriteMeshSeeds(out / "fuzz_mesh_record");
  WriteHeightSeeds(out / "fuzz_height_record");
  WriteDualMapSeeds(out / "fuzz_dualmap_record");
  WriteGroupSeeds(out / "fuzz_group_record");
  WriteCameraSeeds(out / "fuzz_camera_record");
  WriteFontSeeds(out / "fuzz_font");
  WriteCursorSeeds(out / "fuzz_cursor_file");
  WriteObjectSeeds(out / "fuzz_object_record");
  WriteReplaySeeds(out / "fuzz_command_replay");
  {
    partsys::ParticleSystem smoke;
    smoke.AddEmitterTiming({0.5f, 1.0f, false, 2.0f, 0.5f});
    smoke.AddEmitterTiming({0.0f, 1.0f, true, 1.0f, 0.0f});
    WriteFile(out / "fuzz_particle_file/smoke.psy", Save<common::BinaryOArchiveFile>("ParticleSystem", smoke));
  }
  render::DestroyRenderer();
  int index = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DESC_FIXTURES)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringbuf bytes;
    in >> &bytes;
    // A fixture that cannot be read as a descriptor is skipped without ending the run. It takes no
    // number either, as the index grows only after the conversion succeeds. Numbers follow the
    // directory walk, whose order is not fixed, so one number may mean different fixtures on
    // different machines.
    try {
      const auto desc = descs::ReadDescXml(bytes, entry.path().wstring());
      std::stringbuf binary;
      descs::WriteDescBinary(binary, *desc);
      WriteFile(out / "fuzz_desc_file" / ("binary-" + std::to_string(index++) + ".dsc"), binary.str());
    } catch (const std::exception&) {
    }
  }
  return 0;
}
