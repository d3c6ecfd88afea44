#pragma once
// The texture allocators of the main renderer. A texture implementation does not talk to the device
// about its texture objects itself: it holds one allocator per device object, chosen by the
// texture's type (plain 2D, volume, cube), and a surface allocator for plain depth-stencil surfaces.
// An allocator makes its device object from a description or from the bytes of an image file,
// describes it, hands out locks on single surfaces, and copies every level between the device object
// and dynamic texture data in either direction.
//
// Locks: each surface (a plain level, a slice of a volume level, a level of a cube face) has a lock
// entry with a count and a mode: any number of readers, or one writer. A refused lock raises
// TextureError and leaves the entry as it was. The device lock behind a surface is taken by its first
// locker and shared by the readers that follow (a device surface cannot be locked twice), and given
// back with the last unlock; the slices of a volume level share the level's device lock.
//
// Failures are TextureError: 1 a file that cannot be read, 4 a device lock, 5 an image file the
// device texture cannot be made from, 7 a format the device refuses, 8 a lock against the lock rule,
// 9 a device object that cannot be made (no device, a size past the device's limits, a refusal).
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dDeviceContext.h"
#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Engine/render/TextureData.h"

namespace render {
namespace d3dRender {

class _BaseAllocator {
 public:
  explicit _BaseAllocator(d3dDeviceContextPtr context) : context_(std::move(context)) {}
  virtual ~_BaseAllocator();
  _BaseAllocator(const _BaseAllocator&) = delete;
  _BaseAllocator& operator=(const _BaseAllocator&) = delete;

  // Makes the device object for the description (its Usage 2 a render target, 3 a depth stencil, in
  // the default pool; others in the managed pool).
  void Create(const TextureDesc& description);
  // Makes the device object from an image file in memory; `name` names the file in errors.
  void LoadFromMemory(const void* bytes, std::size_t size, const std::wstring& name);
  // Reads the file whole through the file-system root, confined as data paths are, and loads it.
  void LoadFromFile(const std::wstring& name);
  // The device object's level 0 with the given Usage; the last description made while there is none.
  TextureDesc GetDesc(int usage) const;
  // The surface of a plain level or a cube face's level, with a reference; none for volumes.
  virtual gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) const;

  // Locks one surface (mode 1 read, 2 write) and describes it.
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector);
  // Drops one lock of the surface; nothing when it is not locked.
  void Unlock(const SurfaceSelector& selector);
  // Every level (every slice, every face) from the device object into the data, Modified cleared.
  void Download(_DynamicTextureData& data);
  // The data's Modified surfaces (all when forced) into the device object, Modified cleared. A surface
  // someone holds a write lock on is left for a later upload; returns false when one was left.
  bool Upload(_DynamicTextureData& data, bool force);

  // Releases the device object; the locks are forgotten.
  void Release();
  bool HasObject() const { return GetTexture() != nullptr; }
  virtual gfx::BaseTexture* GetTexture() const = 0;
  virtual int GetType() const = 0;
  // The allocator's text and "(Format=%s)\n", each as a debugger line.
  void Describe() const;

  // The lock entry of a surface (an unlocked entry for one that does not exist).
  SurfaceLock GetLockEntry(const SurfaceSelector& selector) const;  // For tests.

 protected:
  // What each kind of device object answers.
  virtual gfx::ResourceType ResourceType() const = 0;
  virtual const wchar_t* Text() const = 0;
  virtual gfx::Result MakeObject(const TextureDesc& description, std::uint32_t usage, gfx::Pool pool) = 0;
  virtual gfx::Result LoadObject(const void* bytes, std::size_t size, std::string* why) = 0;
  virtual void DropObject() = 0;
  virtual unsigned Levels() const = 0;
  // Width, height, depth (slices) and format of a level.
  virtual bool LevelDesc(unsigned level, unsigned& width, unsigned& height, unsigned& depth,
                         gfx::Format& format) const = 0;
  // The surfaces a level has: 1 plain, its slices for a volume, 6 faces for a cube.
  virtual unsigned SurfacesOf(unsigned level) const;
  // The device lock of a surface: locked bits and row pitch of the selector's surface.
  virtual gfx::Result DeviceLock(const SurfaceSelector& selector, bool readOnly, std::uint8_t*& bits,
                                 std::int32_t& pitch) = 0;
  virtual void DeviceUnlock(const SurfaceSelector& selector) = 0;
  // The index of the device lock a surface shares (its own entry index but for volume slices).
  virtual std::size_t DeviceLockIndex(const SurfaceSelector& selector) const;
  // Where the selector's surface starts inside its device lock (a volume slice inside its level).
  virtual std::size_t SurfaceOffset(const SurfaceSelector&) const { return 0; }

  gfx::Device* Device() const;
  const d3dDeviceContextPtr& Context() const { return context_; }

 private:
  // The entry index of a selector, or -1 when it names no surface of the object.
  long EntryIndex(const SurfaceSelector& selector) const;
  void ResetLocks();
  struct DeviceLockState {
    int count = 0;
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0;
  };

  d3dDeviceContextPtr context_;
  TextureDesc description_;
  std::vector<SurfaceLock> locks_;
  std::vector<DeviceLockState> deviceLocks_;
};

class _PlainAllocator : public _BaseAllocator {
 public:
  using _BaseAllocator::_BaseAllocator;
  ~_PlainAllocator() override;
  gfx::BaseTexture* GetTexture() const override { return texture_.get(); }
  int GetType() const override { return TexturePlain; }
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) const override;

 protected:
  gfx::ResourceType ResourceType() const override { return gfx::ResourceTexture; }
  const wchar_t* Text() const override { return L"Direct3D Plain (Standard) Texture Allocator\n"; }
  gfx::Result MakeObject(const TextureDesc& description, std::uint32_t usage, gfx::Pool pool) override;
  gfx::Result LoadObject(const void* bytes, std::size_t size, std::string* why) override;
  void DropObject() override { texture_.reset(); }
  unsigned Levels() const override { return texture_ ? texture_->GetLevelCount() : 0; }
  bool LevelDesc(unsigned level, unsigned& width, unsigned& height, unsigned& depth,
                 gfx::Format& format) const override;
  gfx::Result DeviceLock(const SurfaceSelector& selector, bool readOnly, std::uint8_t*& bits,
                         std::int32_t& pitch) override;
  void DeviceUnlock(const SurfaceSelector& selector) override;

 private:
  gfx::Ptr<gfx::Texture> texture_;
};

class _VolumeAllocator : public _BaseAllocator {
 public:
  using _BaseAllocator::_BaseAllocator;
  ~_VolumeAllocator() override;
  gfx::BaseTexture* GetTexture() const override { return texture_.get(); }
  int GetType() const override { return TextureVolume; }
  gfx::VolumeTexture* GetVolume() const { return texture_.get(); }

 protected:
  gfx::ResourceType ResourceType() const override { return gfx::ResourceVolumeTexture; }
  const wchar_t* Text() const override { return L"Direct3D Volume Texture Allocator\n"; }
  gfx::Result MakeObject(const TextureDesc& description, std::uint32_t usage, gfx::Pool pool) override;
  gfx::Result LoadObject(const void* bytes, std::size_t size, std::string* why) override;
  void DropObject() override { texture_.reset(); }
  unsigned Levels() const override { return texture_ ? texture_->GetLevelCount() : 0; }
  bool LevelDesc(unsigned level, unsigned& width, unsigned& height, unsigned& depth,
                 gfx::Format& format) const override;
  unsigned SurfacesOf(unsigned level) const override;
  gfx::Result DeviceLock(const SurfaceSelector& selector, bool readOnly, std::uint8_t*& bits,
                         std::int32_t& pitch) override;
  void DeviceUnlock(const SurfaceSelector& selector) override;
  std::size_t DeviceLockIndex(const SurfaceSelector& selector) const override;
  std::size_t SurfaceOffset(const SurfaceSelector& selector) const override;

 private:
  gfx::Ptr<gfx::VolumeTexture> texture_;
  std::vector<gfx::LockedBox> boxes_;  // the whole-level lock each level's slices share
};

class _CubeAllocator : public _BaseAllocator {
 public:
  using _BaseAllocator::_BaseAllocator;
  ~_CubeAllocator() override;
  gfx::BaseTexture* GetTexture() const override { return texture_.get(); }
  int GetType() const override { return TextureCube; }
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) const override;

 protected:
  gfx::ResourceType ResourceType() const override { return gfx::ResourceCubeTexture; }
  const wchar_t* Text() const override { return L"Direct3D CubeMap Texture Allocator\n"; }
  gfx::Result MakeObject(const TextureDesc& description, std::uint32_t usage, gfx::Pool pool) override;
  gfx::Result LoadObject(const void* bytes, std::size_t size, std::string* why) override;
  void DropObject() override { texture_.reset(); }
  unsigned Levels() const override { return texture_ ? texture_->GetLevelCount() : 0; }
  bool LevelDesc(unsigned level, unsigned& width, unsigned& height, unsigned& depth,
                 gfx::Format& format) const override;
  unsigned SurfacesOf(unsigned) const override { return 6; }
  gfx::Result DeviceLock(const SurfaceSelector& selector, bool readOnly, std::uint8_t*& bits,
                         std::int32_t& pitch) override;
  void DeviceUnlock(const SurfaceSelector& selector) override;

 private:
  gfx::Ptr<gfx::CubeTexture> texture_;
};

// A plain depth-stencil surface: Create, GetDesc and the surface.
class _SurfaceAllocator {
 public:
  explicit _SurfaceAllocator(d3dDeviceContextPtr context) : context_(std::move(context)) {}

  void Create(const TextureDesc& description);
  TextureDesc GetDesc(int usage) const;
  gfx::Ptr<gfx::Surface> GetSurface() const { return surface_; }
  void Release() { surface_.reset(); }
  void Describe() const;

 private:
  d3dDeviceContextPtr context_;
  TextureDesc description_;
  gfx::Ptr<gfx::Surface> surface_;
};

// Copies the texels two locked records share: for each texel inside both, the smaller of the two
// texel sizes in bytes.
void CopyLockedTexels(const SurfaceData& from, SurfaceData& to);

}  // namespace d3dRender
}  // namespace render
