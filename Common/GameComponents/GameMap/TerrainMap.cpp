/*
 * Keeps a patch's ground texturing as two square maps, layer index and tint, with a table tying
 * index bytes to layer ids, and turns them into textures and blend groups for drawing. The maps in
 * memory are the source: painting, repairing and restoring change them first, then remake the
 * textures through UpdateTextures, or through RebuildInstances when the layer table may have
 * changed too. Layer names and drawing data come from one shared container, so SetMapLayers has to
 * precede any rebuild that should see its layers. Positions reach the maps through a single
 * conversion from patch-local units to texels.
 */
#include "GameComponents/GameMap/TerrainMap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/DualMapArchive.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/math/Random.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/Renderer.h"
#include "GameComponents/GameMap/BinaryText.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapParams.h"

namespace map {

namespace {

// Not owned: the container must stay alive for as long as it is installed.
const TerrainLayerContainer* installedLayers = nullptr;

int TexelsPerSide() { return MapInfoData::Instance().TexelsPerPatch; }

// The texel coordinate of a patch-local position: texels 1 to c - 2 cover the patch, 0 and c - 1
// repeat the neighbours' edges.
float TexelCoordinate(float local) {
  // This works out as local * (c - 2) / PatchSize + 1. With 66 texels and a patch of 64 units,
  // local 0 gives 1, 10 gives 11, and 64 gives 65, which is already the border texel c - 1.
  const MapInfoData& p = MapInfoData::Instance();
  const float c = static_cast<float>(p.TexelsPerPatch);
  return (local * (c - 2.0f) / (p.PatchSize * c) + 1.0f / c) * c;
}

// Truncation of a texel coordinate, clamped in floats first so it never overflows.
int TexelNumber(float coordinate) {
  const float limit = 4.0f * static_cast<float>(TexelsPerSide()) + 4.0f;
  // The negated test is also true for NaN, which thus becomes a negative number, outside the
  // patch, and never reaches the cast. Inside the limit the cast truncates towards zero, so -0.5
  // is texel 0, not -1.
  if (!(coordinate > -limit)) return -static_cast<int>(limit);
  return static_cast<int>(std::min(coordinate, limit));
}

}  // namespace

TerrainLayerContainer& TerrainLayerContainer::operator=(const TerrainLayerContainer& other) {
  if (this != &other) {
    Layers = other.Layers;
    MaxLayerId = other.MaxLayerId;
    // The index holds pointers into its own container's list; copied as it is, it would point into
    // the other container.
    RebuildIndex();
  }
  return *this;
}

void TerrainLayerContainer::RebuildIndex() {
  index_.clear();
  // List nodes keep their address while other layers come and go, so a pointer stays good until
  // its own layer is erased. A layer added later is not found until the index is rebuilt.
  for (const TerrainLayer& layer : Layers) index_[layer.LayerId] = &layer;
}

const TerrainLayer* TerrainLayerContainer::FindLayer(int layerId) const {
  const auto found = index_.find(layerId);
  return found == index_.end() ? nullptr : found->second;
}

const TerrainLayerContainer& MapLayers() {
  static const TerrainLayerContainer empty;
  return installedLayers ? *installedLayers : empty;
}

void SetMapLayers(const TerrainLayerContainer* layers) { installedLayers = layers; }

void TerrainLayer::UpdateTextureMatrix() {
  math::mat4x4 scale;
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = Scale;
  math::mat4x4 rotation;
  rotation.RotationAxis(math::AxisY, -Rotation);
  textureMatrix_ = scale * rotation;
}

std::vector<std::vector<std::uint8_t>> TerrainMap::BlendParams::NoiseLevels(int width) {
  std::vector<std::vector<std::uint8_t>> levels;
  if (width <= 0) return levels;
  std::vector<std::uint8_t>& top = levels.emplace_back(static_cast<std::size_t>(width) * width * 2);
  for (std::uint8_t& byte : top) {
    // Only the low byte of a value beyond the signed range is kept.
    byte = static_cast<std::uint8_t>(static_cast<int>(127.0f * math::RandomGaussian()) & 0xFF);
  }
  // The side is halved, rounding down, until it reaches 1: 512 gives ten levels, and 5 gives sides
  // 5, 2 and 1.
  for (int side = width; side > 1;) {
    const int next = std::max(side / 2, 1);
    // Taken anew each round, because the push_back below may move the vectors and leave this
    // reference dangling.
    const std::vector<std::uint8_t>& above = levels.back();
    std::vector<std::uint8_t> level(static_cast<std::size_t>(next) * next * 2);
    const auto at = [&](int x, int y, int channel) {
      return static_cast<int>(above[(static_cast<std::size_t>(std::min(y, side - 1)) * side + std::min(x, side - 1)) * 2 +
                                    channel]);
    };
    for (int y = 0; y < next; ++y) {
      for (int x = 0; x < next; ++x) {
        for (int channel = 0; channel < 2; ++channel) {
          const int sum = at(2 * x, 2 * y, channel) + at(2 * x + 1, 2 * y, channel) + at(2 * x, 2 * y + 1, channel) +
                          at(2 * x + 1, 2 * y + 1, channel);
          level[(static_cast<std::size_t>(y) * next + x) * 2 + channel] = static_cast<std::uint8_t>(sum / 4);
        }
      }
    }
    levels.push_back(std::move(level));
    side = next;
  }
  return levels;
}

void TerrainMap::BlendParams::CreateNoiseTexture(float patchSize, int texels) {
  NoiseTexture.reset();
  // With 66 texels, a patch of 64 units and Radius 1 this is 64 / 4224, about 0.015. It is set
  // outside the try, so it holds even when the texture cannot be made.
  NoiseScale = (static_cast<float>(texels) - 2.0f) * Radius / (static_cast<float>(texels) * patchSize);
  try {
    NoiseTexture = render::MakeFilledTexture(render::FormatV8U8, Width, Width, 2, NoiseLevels(Width));
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Blend noise not made: %s") % error.what());
    NoiseTexture.reset();
  }
}

TerrainMap::TerrainMap() = default;
TerrainMap::~TerrainMap() = default;

TerrainMap::TerrainMap(const TerrainMap& other)
    : LayerBytes(other.LayerBytes), Colors(other.Colors), Layers(other.Layers) {
  // The instances have a single owner and cannot be copied, so the copy makes its own from the
  // bytes, together with its own textures.
  RebuildInstances();
}

TerrainMap& TerrainMap::operator=(const TerrainMap& other) {
  if (this != &other) {
    LayerBytes = other.LayerBytes;
    Colors = other.Colors;
    Layers = other.Layers;
    RebuildInstances();
  }
  return *this;
}

void TerrainMap::Clear() {
  // The texel maps keep their contents, so their bytes name no layer until the table is filled
  // again.
  Layers.Clear();
  instances_.clear();
}

void TerrainMap::UpdateTextures() {
  // The side is not stored but derived from the byte count: 4356 bytes give 66. The maps must
  // therefore stay square.
  const int c = static_cast<int>(std::lround(std::sqrt(static_cast<double>(LayerBytes.size()))));
  if (render::GetRenderer() == nullptr || c <= 0 || Colors.size() != LayerBytes.size()) {
    LayerTexture.reset();
    ColorTexture.reset();
    return;
  }
  LayerTexture = render::MakeFilledTexture(render::FormatX8, c, c, 1, {LayerBytes});
  // Taking the bytes by shifts gives the same order on every host: the default tint 0x40808080
  // becomes 80 80 80 40.
  std::vector<std::uint8_t> colors(Colors.size() * 4);
  for (std::size_t k = 0; k < Colors.size(); ++k) {
    // ARGB texels lie in memory as B, G, R, A.
    for (int b = 0; b < 4; ++b) colors[k * 4 + b] = static_cast<std::uint8_t>(Colors[k] >> (8 * b));
  }
  ColorTexture = render::MakeFilledTexture(render::FormatA8R8G8B8, c, c, 4, {colors});
  // The blend groups draw with the new maps, not with those the bytes were copied into before.
  for (const auto& instance : instances_) {
    instance->SetLayerMap(LayerTexture);
    instance->SetColorMap(ColorTexture);
  }
}

void TerrainMap::RebuildInstances() {
  // The textures come first, because the groups filled below bind them.
  UpdateTextures();
  if (render::GetRenderer() == nullptr) {
    instances_.clear();
    return;
  }
  const TerrainLayerContainer& container = MapLayers();
  std::size_t used = 0;
  int slot = 0;
  // Closes the group being filled and moves on to the next. Existing instances are reused in
  // order, so the maps and the count have to be set again on each of them.
  const auto finish = [&](int count) {
    LayerBlendEffectInstance& instance = *instances_[used];
    instance.SetLayerCount(count);
    instance.SetLayerMap(LayerTexture);
    instance.SetColorMap(ColorTexture);
    ++used;
    slot = 0;
  };
  for (const auto& entry : Layers.Keys()) {
    const TerrainLayer* layer = container.FindLayer(entry.first);
    // A layer the map lacks takes no slot, so the groups stay packed.
    if (layer == nullptr) continue;
    if (used == instances_.size()) instances_.push_back(std::make_unique<LayerBlendEffectInstance>());
    instances_[used]->SetLayer(slot, layer, static_cast<float>(entry.second) / 255.0f);
    if (++slot == 3) finish(3);
  }
  // The last group may be short: five known layers make one group of three and one of two.
  if (slot > 0) finish(slot);
  // Drops instances left over from a time when the patch had more layers.
  instances_.resize(used);
}

void TerrainMap::Init(int layerId) {
  Clear();
  const std::size_t texels = static_cast<std::size_t>(TexelsPerSide()) * static_cast<std::size_t>(TexelsPerSide());
  LayerBytes.assign(texels, 0);
  Colors.assign(texels, DefaultColor);
  // The table has just been emptied, so the layer gets byte 0.
  const int index = AddLayer(layerId);
  std::fill(LayerBytes.begin(), LayerBytes.end(), static_cast<std::uint8_t>(std::max(index, 0)));
  RebuildInstances();
}

int TerrainMap::AddLayer(int layerId) {
  if (const std::uint8_t* present = Layers.FindValue(layerId)) return *present;
  if (Layers.Size() >= MaxLayers) return -1;
  // Finds the lowest free multiple of 8 by walking the used bytes in ascending order: with 0 and
  // 16 taken, the walk stops at 16 and gives 8. At most 30 layers are present here, so the result
  // never exceeds 240 and fits a byte. The blend groups are not rebuilt; that is left to the
  // caller.
  int candidate = 0;
  for (const auto& used : Layers.Values()) {
    if (used.first != candidate) break;
    candidate += 8;
  }
  Layers.Insert(layerId, static_cast<std::uint8_t>(candidate));
  return candidate;
}

bool TerrainMap::GetLayerIndex(int layerId, std::uint8_t& index) {
  if (const std::uint8_t* present = Layers.FindValue(layerId)) {
    index = *present;
    return false;
  }
  const int added = AddLayer(layerId);
  if (added < 0) {
    index = 0;
    return false;
  }
  index = static_cast<std::uint8_t>(added);
  RebuildInstances();
  return true;
}

bool TerrainMap::HasLayer(int layerId) const { return Layers.FindValue(layerId) != nullptr; }

int TerrainMap::GetLayerIdAt(float x, float z) const {
  const int c = TexelsPerSide();
  const int column = TexelNumber(TexelCoordinate(x));
  const int row = TexelNumber(TexelCoordinate(z));
  // Each axis is checked by itself, since a column of c or more would otherwise read a texel of
  // the next row.
  if (column < 0 || row < 0 || column >= c || row >= c) throw std::out_of_range("texel outside the patch");
  const std::uint8_t index = LayerBytes.at(static_cast<std::size_t>(row) * c + static_cast<std::size_t>(column));
  const std::int32_t* id = Layers.FindKey(index);
  return id ? *id : -1;
}

void TerrainMap::CopyLayersTo(LayerTable& table) const {
  for (const auto& pair : Layers.Keys()) table.Insert(pair.first, pair.second);
}

void TerrainMap::GetLayerNames(std::vector<std::wstring>& names) const {
  for (const auto& pair : Layers.Keys()) {
    const TerrainLayer* layer = MapLayers().FindLayer(pair.first);
    names.push_back(layer ? layer->Name : (common::format(L"Invalid Layer %d") % pair.first).str());
  }
}

void TerrainMap::Validate() {
  std::set<std::uint8_t> used;
  std::set<std::uint8_t> reported;
  // The entry with the lowest index byte, not the lowest id. It has to stay valid through the
  // whole loop, which is why layers are erased only afterwards.
  const auto first = Layers.Values().begin();
  for (std::uint8_t& texel : LayerBytes) {
    if (Layers.FindKey(texel)) {
      used.insert(texel);
      continue;
    }
    if (first == Layers.Values().end()) continue;  // no layer to repair with
    // Logged once for each distinct bad byte, not for each texel.
    if (reported.insert(texel).second) debug::LogFormat(common::format(L"Invalid layer changed to layer %d") % first->second);
    texel = first->first;
    used.insert(texel);
  }
  // Ids are gathered first, so that the table is not changed while it is being walked.
  std::vector<std::int32_t> unused;
  for (const auto& pair : Layers.Keys()) {
    if (used.count(pair.second) == 0) unused.push_back(pair.first);
  }
  for (const std::int32_t id : unused) Layers.EraseKey(id);
  RebuildInstances();
}

bool TerrainMap::ReplaceLayers(const std::map<int, int>& replacement) {
  // The new table is numbered from 0 again, so the old bytes have to be looked up in this copy.
  const LayerTable old = Layers;
  Layers.Clear();
  const std::set<std::uint8_t> used(LayerBytes.begin(), LayerBytes.end());
  std::map<std::uint8_t, std::uint8_t> renumber;
  for (const auto& [oldId, newId] : replacement) {
    const std::uint8_t* oldIndex = old.FindValue(oldId);
    // Old layers that no texel shows get no entry in the new table.
    if (!oldIndex || used.count(*oldIndex) == 0) continue;
    std::uint8_t newIndex = 0;
    GetLayerIndex(newId, newIndex);
    // Two old layers with the same new id get the same byte and so merge.
    renumber[*oldIndex] = newIndex;
  }
  bool changed = old.Keys() != Layers.Keys();
  // One pass with a single lookup per texel, so exchanged bytes do not chain. If layer 2 had byte
  // 8 and layer 5 byte 0, and both keep their ids, 2 is numbered first and gets 0, 5 gets 8, and
  // the texels swap 0 and 8.
  for (std::uint8_t& texel : LayerBytes) {
    const auto found = renumber.find(texel);
    if (found != renumber.end() && found->second != texel) {
      texel = found->second;
      changed = true;
    }
  }
  // GetLayerIndex may have rebuilt the groups above while the texels still held old bytes; this
  // one uses the final ones.
  RebuildInstances();
  return changed;
}

bool TerrainMap::TexelsOf(const math::box& area, const math::vec3& origin, TexelRect& rect) const {
  const int c = TexelsPerSide();
  const float minX = area.centre.x - area.half.x - origin.x;
  const float maxX = area.centre.x + area.half.x - origin.x;
  const float minZ = area.centre.z - area.half.z - origin.z;
  const float maxZ = area.centre.z + area.half.z - origin.z;
  // The area is widened by half a world unit on each side, and the end texel is exclusive. With 66
  // texels and 64 units, local 10 to 12 gives 10.5 and 13.5, hence texels 10, 11 and 12.
  auto firstOf = [&](float v) { return std::clamp(TexelNumber(TexelCoordinate(v - 0.5f)), 0, c); };
  auto endOf = [&](float v) {
    const int n = TexelNumber(TexelCoordinate(v + 0.5f));
    // An area reaching the last texel takes in the border texel too, which an exclusive end of c -
    // 1 would leave out.
    return n < 0 ? 0 : (n >= c - 1 ? c : n);
  };
  rect = {firstOf(minX), endOf(maxX), firstOf(minZ), endOf(maxZ)};
  return rect.x0 < rect.x1 && rect.z0 < rect.z1;
}

math::vec3 TerrainMap::TexelPosition(int column, int row, const math::vec3& origin) const {
  const MapInfoData& p = MapInfoData::Instance();
  const float texel = p.PatchSize / static_cast<float>(p.TexelsPerPatch - 2);
  // This is the texel's centre. With 66 texels and 64 units, column 65 lies at 64.5, just where
  // the next patch has its column 1, so a brush that goes by position alone gives both the same
  // value.
  return {(static_cast<float>(column) - 0.5f) * texel + origin.x, 0.0f,
          (static_cast<float>(row) - 0.5f) * texel + origin.z};
}

template <class Texel, class Paint>
bool TerrainMap::PaintTexels(std::vector<Texel>& texels, const math::box& area, const math::vec3& origin,
                             const Paint& paint) {
  TexelRect rect;
  if (!TexelsOf(area, origin, rect) || texels.empty()) return false;
  const std::size_t c = static_cast<std::size_t>(TexelsPerSide());
  bool changed = false;
  for (int row = rect.z0; row < rect.z1; ++row) {
    for (int column = rect.x0; column < rect.x1; ++column) {
      Texel& texel = texels.at(static_cast<std::size_t>(row) * c + static_cast<std::size_t>(column));
      const Texel next = paint(TexelPosition(column, row, origin), texel);
      if (next != texel) {
        texel = next;
        changed = true;
      }
    }
  }
  // Painting leaves the layer table alone, so new textures are enough and the groups stay.
  if (changed) UpdateTextures();
  return changed;
}

bool TerrainMap::PaintLayers(const math::box& area, const math::vec3& origin, TerrainBrush& brush) {
  TexelRect rect;
  if (!TexelsOf(area, origin, rect) || LayerBytes.empty()) return false;
  if (brush.WantsArea()) {
    brush.SetArea(math::box::FromCorners(TexelPosition(rect.x0, rect.z0, origin),
                                         TexelPosition(rect.x1, rect.z1, origin)));
  }
  // The brush answers with index bytes, so it needs this patch's numbering before the first texel
  // is asked for. A layer added here stays in the table even if no texel takes it, until Validate
  // drops it.
  for (auto& [layerId, index] : brush.BrushLayers()) GetLayerIndex(layerId, index);
  return PaintTexels(LayerBytes, area, origin,
                     [&](const math::vec3& at, std::uint8_t present) { return brush.LayerAt(at, present); });
}

// Origin and area come in the opposite order to PaintLayers.
bool TerrainMap::PaintColors(const math::vec3& origin, const math::box& area, TerrainBrush& brush) {
  return PaintTexels(Colors, area, origin,
                     [&](const math::vec3& at, std::uint32_t present) { return brush.ColorAt(at, present); });
}

void TerrainMap::SaveLayers(std::string& text) const {
  // Bytes and table are stored together, since an index byte has meaning only with the table that
  // numbered it.
  text = WriteBinaryText([&](common::BinaryOArchiveFile& file) {
    common::SaveItem(file, "LayerMap", LayerBytes);
    common::SaveItem(file, "Layers", Layers);
  });
}

void TerrainMap::RestoreLayers(const std::string& text) {
  // Read into locals, so that an exception leaves the patch as it was.
  std::vector<std::uint8_t> layerBytes;
  LayerTable layers;
  ReadBinaryText(text, L"TerrainMap", [&](common::BinaryIArchiveFile& file) {
    common::LoadItem(file, "LayerMap", layerBytes);
    common::LoadItem(file, "Layers", layers);
  });
  if (layerBytes.size() != Colors.size()) {
    throw common::archive_error(L"TerrainMap", boost::archive::archive_exception::input_stream_error,
                                "the layer map does not cover the colours");
  }
  LayerBytes = std::move(layerBytes);
  Layers = std::move(layers);
  // The table may differ from the one before, so the groups are rebuilt along with the textures.
  RebuildInstances();
}

void TerrainMap::SaveColors(std::string& text) const {
  text = WriteBinaryText([&](common::BinaryOArchiveFile& file) { common::SaveItem(file, "ColorsBlend", Colors); });
}

void TerrainMap::RestoreColors(const std::string& text) {
  std::vector<std::uint32_t> colors;
  ReadBinaryText(text, L"TerrainMap",
                 [&](common::BinaryIArchiveFile& file) { common::LoadItem(file, "ColorsBlend", colors); });
  // Tints of another size would not cover the patch's texels.
  if (colors.size() != LayerBytes.size()) {
    throw common::archive_error(L"TerrainMap", boost::archive::archive_exception::input_stream_error,
                                "the colours do not cover the layer map");
  }
  Colors = std::move(colors);
  // The layer table is unchanged, so the groups only need the new textures.
  UpdateTextures();
}

}  // namespace map
