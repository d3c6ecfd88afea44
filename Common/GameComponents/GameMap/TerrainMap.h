#pragma once
// The ground texturing data the terrain queries need: the map's layers (each a detail texture with a
// terrain type) and, per patch, the layer map saying which of the patch's layers covers each texel,
// the tint of the colour map and the table tying the patch's layer index bytes to the map's layer
// ids. Terrain-type queries read the layer under a point and the layer's TerrainId.
//
// The maps are kept here as bytes; with a renderer they are made into textures, and the patch draws
// its relief once per group of three layers with a blend effect instance (RebuildInstances) that
// binds them. Index bytes are multiples of 8; a patch holds at most 31 layers.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/version.hpp>

#include "Engine/render/Texture.h"
#include "Foundation/common/DualMap.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Vector.h"

namespace math {
struct box;
}

namespace map {

class LayerBlendEffectInstance;

// One ground layer of the map.
struct TerrainLayer {
  TerrainLayer() { UpdateTextureMatrix(); }
  TerrainLayer(int layerId, std::wstring name, float scale, float rotation, int terrainId,
               render::TexturePtr detailTexture = {})
      : LayerId(layerId), Name(std::move(name)), Scale(scale), Rotation(rotation), TerrainId(terrainId),
        DetailTexture(std::move(detailTexture)) {
    UpdateTextureMatrix();
  }

  // The texture matrix: scale by Scale, then turned by -Rotation about the vertical. Rebuilt after
  // every load and change of Scale or Rotation.
  void UpdateTextureMatrix();
  const math::mat4x4& GetTextureMatrix() const { return textureMatrix_; }

  int LayerId = 0;
  std::wstring Name = L"Layer 0";
  float Scale = 0.1f;     // texture repeats per world unit
  float Rotation = 0.0f;  // radians about the vertical axis
  int TerrainId = 7;      // terrain type of ground painted with this layer
  render::TexturePtr DetailTexture;  // the tiling ground texture

  // Class version 1: "LayerId", "Name", "DetailTexture", "Scale", "Rotation", "TerrainId". Version 0
  // carried a "Visible" flag after "Name", read and dropped.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

 private:
  math::mat4x4 textureMatrix_;
};

// The map's layers in insertion order, with an index by LayerId.
class TerrainLayerContainer {
 public:
  TerrainLayerContainer() = default;
  TerrainLayerContainer(const TerrainLayerContainer& other) : Layers(other.Layers), MaxLayerId(other.MaxLayerId) {
    RebuildIndex();
  }
  TerrainLayerContainer& operator=(const TerrainLayerContainer& other);

  // Maps each layer's id to it, in list order: a later duplicate replaces an earlier one.
  void RebuildIndex();
  const TerrainLayer* FindLayer(int layerId) const;

  std::list<TerrainLayer> Layers;
  int MaxLayerId = 0;

  // Class version 0: "Layers", "MaxLayerId"; the index is rebuilt after reading.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

 private:
  std::map<int, const TerrainLayer*> index_;
};

// The layers of the loaded map, which the patches look their layers up in. The game map installs
// its own container; none installed reads as an empty one.
const TerrainLayerContainer& MapLayers();
void SetMapLayers(const TerrainLayerContainer* layers);

// The editor's brush: a layer byte or a colour per world position, over its own list of layers.
class TerrainBrush {
 public:
  virtual ~TerrainBrush() = default;
  // Whether the brush wants the world rectangle of the texels about to be painted, before painting.
  virtual bool WantsArea() const { return false; }  // For tests.
  virtual void SetArea(const math::box& /*area*/) {}  // For tests.
  // The brush's layer ids, each with the index byte the patch gives it (filled in before painting).
  virtual std::map<int, std::uint8_t>& BrushLayers() = 0;
  virtual std::uint8_t LayerAt(const math::vec3& world, std::uint8_t present) = 0;
  virtual std::uint32_t ColorAt(const math::vec3& world, std::uint32_t present) = 0;
};

using LayerTable = common::DualMap<std::int32_t, std::uint8_t>;

// One patch's texturing.
class TerrainMap {
 public:
  // The map-wide blend of the layers (the map record's "BlendParameters"); the noise texture made
  // from it is bound by the layer blend effect. Class version 0: "Radius", "Width".
  struct BlendParams {
    float Radius = 1.0f;
    std::int32_t Width = 512;  // side of the noise texture in texels
    render::TexturePtr NoiseTexture;  // not stored
    float NoiseScale = 0.0f;          // derived

    // Made once per map load: the Width x Width noise (two signed bytes a texel, pixel format 28,
    // full mip chain) and its scale. Any failure leaves the map without a noise texture.
    void CreateNoiseTexture(float patchSize, int texels);
    // The noise's levels: level 0 two bytes of 127 x a Gaussian draw (drawing only, never
    // simulation) per texel, each further level the 2 x 2 byte-wise average of the one above.
    static std::vector<std::vector<std::uint8_t>> NoiseLevels(int width);

    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);
  };

  // Pixel formats of the stored maps: the layer map one byte a texel, the colour map four.
  static constexpr int LayerMapFormat = 21;
  static constexpr int ColorMapFormat = 1;
  static constexpr std::uint32_t DefaultColor = 0x40808080;
  static constexpr std::size_t MaxLayers = 31;

  // Fresh maps textured all with one layer, tinted grey.
  void Init(int layerId);
  // The layer's new index byte, or -1 when the patch is full (or already holds the layer: its byte).
  int AddLayer(int layerId);
  // The layer's index byte, adding the layer when absent; true when it was added. A full patch
  // gives index 0 and false.
  bool GetLayerIndex(int layerId, std::uint8_t& index);
  bool HasLayer(int layerId) const;
  // The id of the layer under a patch-local position; -1 when its byte names no layer of the patch.
  // A position beyond the patch's texels raises std::out_of_range.
  int GetLayerIdAt(float x, float z) const;
  int GetLayerCount() const { return static_cast<int>(Layers.Size()); }
  void CopyLayersTo(LayerTable& table) const;
  // Names in ascending id order; "Invalid Layer %d" for ids the map's layers lack.
  void GetLayerNames(std::vector<std::wstring>& names) const;
  // One blend instance per group of three of the patch's layers the map has, in ascending id; the
  // instances are drawing only, so without a renderer there are none.
  void RebuildInstances();
  const std::vector<std::unique_ptr<LayerBlendEffectInstance>>& GetInstances() const { return instances_; }
  // Texels naming no layer of the patch take its first layer; layers no texel shows are dropped.
  void Validate();
  // Re-indexes the layers by the old-to-new id map; true when the table or a texel changed.
  bool ReplaceLayers(const std::map<int, int>& replacement);
  // Painting over a world box; true when a texel changed.
  bool PaintLayers(const math::box& area, const math::vec3& origin, TerrainBrush& brush);
  bool PaintColors(const math::vec3& origin, const math::box& area, TerrainBrush& brush);
  // The patch's texturing as bytes (an editor's undo copy). Restoring makes the textures again and
  // the blend groups draw with them. A damaged text, or maps of another size than the patch's, raises
  // common::archive_error and changes nothing.
  void SaveLayers(std::string& text) const;
  void RestoreLayers(const std::string& text);
  void SaveColors(std::string& text) const;
  void RestoreColors(const std::string& text);
  // Drops the layer table and the instances.
  void Clear();

  TerrainMap();
  ~TerrainMap();
  TerrainMap(const TerrainMap& other);
  TerrainMap& operator=(const TerrainMap& other);

  // Class version 4: "TerrainMap" (the layer map as a texture record), "ColorMap" (from version 1),
  // "Layers" (a two-way table; a plain map up to version 3). Older records are upgraded after
  // reading; maps that are not c x c texels of their format are refused as damaged.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  std::vector<std::uint8_t> LayerBytes;  // c x c index bytes, row by row in z
  std::vector<std::uint32_t> Colors;     // c x c ARGB tints
  LayerTable Layers;                     // LayerId <-> index byte
  // The two maps as textures (one byte, pixel format 21; four bytes, format 1), made from the bytes
  // by UpdateTextures, which hands them to the blend groups; none without a renderer.
  render::TexturePtr LayerTexture;
  render::TexturePtr ColorTexture;
  void UpdateTextures();

 private:
  std::vector<std::unique_ptr<LayerBlendEffectInstance>> instances_;

  struct TexelRect {
    int x0, x1, z0, z1;
  };
  bool TexelsOf(const math::box& area, const math::vec3& origin, TexelRect& rect) const;
  math::vec3 TexelPosition(int column, int row, const math::vec3& origin) const;
  // Asks `paint` for every texel of the area's rectangle and writes what differs.
  template <class Texel, class Paint>
  bool PaintTexels(std::vector<Texel>& texels, const math::box& area, const math::vec3& origin,
                   const Paint& paint);
};

}  // namespace map

BOOST_CLASS_VERSION(map::TerrainMap, 4)
BOOST_CLASS_VERSION(map::TerrainLayer, 1)
