#pragma once
// What a texture is, apart from any back end: a file to load (static data), an empty texture of a
// description (static data without a name), a description with its texels in memory (dynamic data),
// or a render target. Static and dynamic data are stored in the archives of everything that holds a
// texture; their readers check what they read, so a damaged archive cannot size a lock past its
// bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/common/Counted.h"

namespace render {

enum TextureType { TextureProxy = 0, TexturePlain = 1, TextureVolume = 2, TextureCube = 3 };
enum TextureUsage {
  UsageStatic = 0,
  UsageDynamic = 1,
  UsageRenderTarget = 2,
  UsageDepthStencil = 3,
  UsageShadowMap = 4,
};

struct TextureDesc {
  std::int32_t Type = TextureProxy;
  std::int32_t Usage = UsageStatic;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Depth = 0;      // volume slices; the depth-buffer format for render targets and shadow maps
  std::int32_t MipLevels = 0;  // 0: the full chain down to 1 x 1
  std::int32_t Format = 51;    // "Undefined Format"

  TextureDesc() = default;
  TextureDesc(std::int32_t type, std::int32_t usage, std::int32_t width, std::int32_t height, std::int32_t depth,
              std::int32_t mipLevels, std::int32_t format)
      : Type(type), Usage(usage), Width(width), Height(height), Depth(depth), MipLevels(mipLevels),
        Format(format) {}

  // Writes the description to the debugger output.
  void Describe() const;

  // Archive form: "Type", "Usage", "Width", "Height", "MipLevels", "Depth", "Format".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

bool operator==(const TextureDesc& a, const TextureDesc& b);
inline bool operator!=(const TextureDesc& a, const TextureDesc& b) { return !(a == b); }

// The read and write locks of one surface in memory: several readers or one writer.
struct SurfaceLock {
  std::int32_t Mode = 0;   // 0 unlocked, 1 read, 2 write
  std::int32_t Count = 0;

  // Raises TextureError (GenericFailureResult, TextureMultiLock) for a write lock while locked or a
  // read lock while write-locked, TextureInvalidLockMode for a mode other than 1 and 2.
  void Acquire(int mode);
  // Drops one lock; the mode clears with the last. Nothing when unlocked.
  void Release();
};

// One mip level of dynamic texture data.
struct TextureMipLevelData {
  struct SurfaceData {
    bool Modified = false;  // written and not yet uploaded; not stored
    SurfaceLock Lock;       // not stored
    std::vector<std::uint8_t> Data;  // Height rows of Pitch bytes

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  TextureMipLevelData() = default;
  // Pitch = width x bpp; each surface zero-filled.
  TextureMipLevelData(int format, int width, int height, int surfaceCount, int bpp);

  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BPP = 0;
  std::int32_t Pitch = 0;
  std::int32_t Format = 51;
  std::vector<SurfaceData> Surfaces;  // 1 plain, the slices of a volume level, 6 cube faces

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class _TextureData : public common::basic_counted {
 public:
  _TextureData() = default;
  ~_TextureData() override;

  virtual std::wstring GetName() const;
  virtual TextureDesc GetDesc() const;
  virtual bool IsStatic() const;
  virtual bool IsDynamic() const;
  virtual bool IsRenderTarget() const;
  virtual bool IsShadowMap() const;
  virtual void Describe() const;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// The data every texture made from an empty name shares, held for the whole run.
const TextureDataPtr& GetDefaultTextureData();

class _StaticTextureData : public _TextureData {
 public:
  _StaticTextureData() = default;
  explicit _StaticTextureData(const std::wstring& name) : Name(name) {}
  explicit _StaticTextureData(const TextureDesc& description) : Description(description) {}

  std::wstring GetName() const override { return Name; }
  TextureDesc GetDesc() const override { return Description; }
  bool IsStatic() const override { return true; }
  void Describe() const override;

  // Archive form: "_TextureData", "Name"; the description is not stored.
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::wstring Name;
  TextureDesc Description;
};

class _DynamicTextureData : public _TextureData {
 public:
  _DynamicTextureData() = default;
  // SetDesc.
  explicit _DynamicTextureData(const TextureDesc& description);

  TextureDesc GetDesc() const override { return Description; }
  bool IsDynamic() const override { return true; }
  void Describe() const override;

  // Takes the description and builds its levels, zero-filled: plain, volume and cube descriptions
  // get their mip chain (MipLevels levels, or down to 1 x 1 for 0) and MipLevels becomes the number
  // built; other types get no levels. Returns the number of levels. Raises TextureError
  // (TextureNotSupported) for a format without a positive byte size and for a size below 1 or too
  // large to address; Levels is empty then.
  int SetDesc(const TextureDesc& description);

  // The surface a selector names: its level, and of it the volume slice or the cube face; null
  // when there is no such surface.
  TextureMipLevelData::SurfaceData* FindSurface(const SurfaceSelector& selector);
  TextureMipLevelData* FindLevel(int level);

  // Raises TextureError (TextureLoadingError) naming the first fault when the levels cannot be what
  // the description says: a type other than the three with levels and the proxy, a format without
  // byte size, a level count other than MipLevels, a level whose size, format or bytes per texel
  // differ from the description's mip chain, a Pitch below Width x BPP, a surface of fewer than
  // Pitch x Height bytes, or a surface count that does not fit the type. Run on every dynamic data
  // read from an archive: the renderer makes a texture of the description's size.
  void CheckLevels() const;

  // Archive form: "_TextureData", "Description", "Levels".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  TextureDesc Description;
  std::vector<TextureMipLevelData> Levels;
};

class _RenderTargetData : public _TextureData {
 public:
  explicit _RenderTargetData(const TextureDesc& description);

  TextureDesc GetDesc() const override { return Description; }
  bool IsRenderTarget() const override { return true; }
  bool IsShadowMap() const override { return Description.Usage == UsageShadowMap; }
  void Describe() const override;

  TextureDesc Description;
  Viewport ViewportRect;  // 0, 0, Width, Height, 0.0, 1.0
  TLParams TexelParams;   // 1/W, 1/H, (W-1)/W, (H-1)/H
};

}  // namespace render
