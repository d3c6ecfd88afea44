#pragma once
// The null back end's texture implementations. Static textures keep a zeroed texel buffer of their
// description (or a loaded file's raw bytes), dynamic ones lock the levels of their data in memory,
// render targets and shadow maps keep only their description and refuse locks.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"

namespace render {

class ConsoleRenderer;

class ConsoleTextureImpl : public _TextureImpl {
 public:
  explicit ConsoleTextureImpl(ConsoleRenderer* renderer) : renderer_(renderer) {}
  // Leaves the registry.
  ~ConsoleTextureImpl() override;

  void LoadFromMemory(const poly::PolyBuf&) override {}
  void SaveToFile(const std::wstring&, int, const poly::PolyContext&) override {}
  void Update(bool) override {}

  // The renderer is going away: the destructor no longer reaches it.
  void DetachRenderer() { renderer_ = nullptr; }

 private:
  ConsoleRenderer* renderer_;
};

class StaticConsoleTextureImpl : public ConsoleTextureImpl {
 public:
  // Keeps the data when it is static data.
  StaticConsoleTextureImpl(ConsoleRenderer* renderer, const TextureDataPtr& data);

  // Records where Data points at the buffer: Width x Height texels of the format, or for a loaded
  // file its bytes as one texel.
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  void Unlock(SurfaceData&) override {}
  // Keeps the description and a zeroed buffer of its level 0. A format without a positive byte size,
  // or a size below 1 or past 32-bit addressing, raises TextureError (TextureNotSupported).
  void Create(const TextureDesc& description) override;
  // The description becomes one texel of the raw-bytes format; the buffer a copy of the bytes.
  void LoadFromMemory(const poly::PolyBuf& bytes) override;
  void GetDesc(TextureDesc& out) override { out = desc_; }
  void GetData(TextureDataPtr& out) override { out = data_; }

  // The data's file name.
  std::wstring GetResourceName() const override;
  bool HasResourceName() const override { return !GetResourceName().empty(); }

  const std::vector<std::uint8_t>& Buffer() const { return buffer_; }
  bool IsCreated() const { return created_; }

 private:
  boost::intrusive_ptr<_StaticTextureData> data_;
  TextureDesc desc_;
  std::vector<std::uint8_t> buffer_;
  bool created_ = false;
};

class DynamicConsoleTextureImpl : public ConsoleTextureImpl {
 public:
  DynamicConsoleTextureImpl(ConsoleRenderer* renderer, const TextureDataPtr& data);

  // Locks the data's surface of the selector: several readers or one writer, else TextureError
  // (TextureMultiLock); a selector naming no surface raises TextureError (TextureLockError).
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  // Takes the record's Modified into the surface and drops one lock.
  void Unlock(SurfaceData& record) override;
  void Create(const TextureDesc&) override {}
  void GetDesc(TextureDesc& out) override;
  void GetData(TextureDataPtr& out) override { out = data_; }

 private:
  boost::intrusive_ptr<_DynamicTextureData> data_;
};

class RTSMConsoleTextureImpl : public ConsoleTextureImpl {
 public:
  RTSMConsoleTextureImpl(ConsoleRenderer* renderer, const TextureDataPtr& data) : ConsoleTextureImpl(renderer), data_(data) {}

  // common::failure "Can't lock Texture".
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  void Unlock(SurfaceData&) override {}
  void Create(const TextureDesc& description) override { desc_ = description; }
  void GetDesc(TextureDesc& out) override { out = desc_; }
  void GetData(TextureDataPtr& out) override { out = data_; }

 private:
  TextureDataPtr data_;
  TextureDesc desc_;
};

}  // namespace render
