#pragma once
// The two parameters through which any effect darkens what the player cannot see: "InvMapSize" (one
// over the map's side, to turn world x and z into fog-texture coordinates) and "WarFogTexture". The
// renderer knows no map: the map installs the source of both, and until it does the effects get 0
// and no texture.
#include "Engine/render/RenderFwd.h"

namespace render {

class EffectImpl;

class WarFogSource {
 public:
  virtual ~WarFogSource();
  virtual float GetMapSize() const = 0;
  virtual TexturePtr GetFogTexture() const = 0;
};

// Installs the source and returns the one before; null removes it.
WarFogSource* SetWarFogSource(WarFogSource* source);

class WarFogHelper {
 public:
  // Looks up "InvMapSize" and "WarFogTexture" (the implementation raises its error when one is missing).
  explicit WarFogHelper(EffectImpl& impl);
  // 1 / map size (0 without a source or a size) and the fog texture.
  void Apply(EffectImpl& impl) const;

 private:
  int invMapSize_;
  int fogTexture_;
};

}  // namespace render
