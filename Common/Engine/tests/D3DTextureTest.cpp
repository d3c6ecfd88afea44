/*
 * Follows textures through the renderer: which descriptions get an implementation, how files load
 * and are shared, how locks and uploads behave, and how texels are copied, read back and saved.
 * Tests typically create a handle, from a description or a file name, and compare its locked
 * texels or the recorded device calls with known values. Images from Counting hold texel indexes,
 * so slices and averages can be worked out by hand. Formats refused on the recording device stay
 * refused for the rest of a test, so the order of steps there matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "D3DRendererSupport.h"
#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Image/Dds.h"
#include "Platform/Image/ImageFile.h"

namespace {

using namespace render_test;
using render::SurfaceData;
using render::SurfaceSelector;
using render::TextureDesc;
using render::TexturePtr;
using namespace render::d3dRender;

// A handle comes back even when no implementation can be made; GetImpl is then null. Code that
// needs the error itself calls the renderer's CreateTextureImpl, which throws.
TexturePtr Make(const TextureDesc& d) { return TexturePtr(new render::Texture(d)); }

TextureDesc Plain(int usage, int w, int h, int format = render::FormatA8R8G8B8, int levels = 1) {
  return TextureDesc(render::TexturePlain, usage, w, h, 1, levels, format);
}

// Needs a handle that has an implementation, since the pointer is dereferenced. The cast is to a
// reference, so a different kind throws std::bad_cast instead of giving null.
d3dBaseTextureImpl& Impl(const TexturePtr& t) { return dynamic_cast<d3dBaseTextureImpl&>(*t->GetImpl()); }

// An image of A8R8G8B8 texels, each its index with full alpha.
image::Image Counting(image::ImageType type, unsigned w, unsigned h, unsigned depth = 1, unsigned levels = 1) {
  image::Image i;
  i.type = type;
  i.format = gfx::FormatA8R8G8B8;
  i.width = w;
  i.height = h;
  i.depth = depth;
  i.levels = levels;
  // Creates the surfaces from the fields above, so it must come after them and before the loop.
  i.Allocate();
  // The index runs on from one surface to the next, so a texel's value also tells its slice, face
  // or level: slice 2 of a 2 x 2 volume starts at 8.
  std::uint32_t n = 0;
  for (auto& s : i.surfaces)
    for (std::size_t k = 0; k + 4 <= s.size(); k += 4) {
      const std::uint32_t v = 0xFF000000u | n++;
      std::memcpy(s.data() + k, &v, 4);
    }
  return i;
}

std::string FileOf(const image::Image& i, int kind = image::FileDds) {
  std::vector<std::uint8_t> bytes;
  image::WriteImageFile(i, kind, bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::uint32_t TexelOf(const SurfaceData& r, int x, int y) {
  std::uint32_t v;
  // Rows are Pitch bytes apart, which may be more than Width * 4. The texel size of 4 is fixed, so
  // this suits 32-bit formats.
  std::memcpy(&v, static_cast<const std::uint8_t*>(r.Data) + y * r.Pitch + x * 4, 4);
  return v;
}

// ---- making implementations

TEST_F(D3DRendererTest, EveryUsageAndTypeMakesItsImplementationOrNone) {
  struct Case {
    int type, usage;
    bool made;
    gfx::ResourceType deviceType;
  };
  // Type 1 is plain, 2 volume and 3 cube; usage 2 is a render target and 4 a shadow map. The rows
  // that must give nothing are type 0, a volume render target, and usages 3 and 7.
  const Case cases[] = {
      {1, 0, true, gfx::ResourceTexture},        {2, 0, true, gfx::ResourceVolumeTexture},
      {3, 0, true, gfx::ResourceCubeTexture},    {0, 0, false, gfx::ResourceTexture},
      {1, 1, true, gfx::ResourceTexture},        {2, 1, true, gfx::ResourceVolumeTexture},
      {3, 1, true, gfx::ResourceCubeTexture},    {1, 2, true, gfx::ResourceTexture},
      {3, 2, true, gfx::ResourceCubeTexture},    {2, 2, false, gfx::ResourceTexture},
      {1, 4, true, gfx::ResourceTexture},        {3, 4, true, gfx::ResourceCubeTexture},
      {1, 3, false, gfx::ResourceTexture},       {1, 7, false, gfx::ResourceTexture},
  };
  for (const Case& c : cases) {
    // The fifth argument has two meanings: a depth format for usages 2 and 4, and a number of
    // slices otherwise.
    const int depth = c.usage == 2 || c.usage == 4 ? render::FormatD24S8 : 2;
    const TextureDesc d(c.type, c.usage, 8, 8, depth, 1, render::FormatA8R8G8B8);
    render::TextureImplPtr out;
    if (c.usage == 0 || c.usage == 1) {
      out = Make(d)->GetImpl();  // through the handle: the implementation gets data of its kind
    } else {
      // Called directly because these usages need render target data. An unsupported combination
      // leaves out null and does not throw.
      renderer->CreateTextureImpl(out, d, new render::_RenderTargetData(d));
    }
    EXPECT_EQ(out != nullptr, c.made) << "type " << c.type << " usage " << c.usage;
    if (!out) continue;
    gfx::BaseTexture* device = dynamic_cast<d3dBaseTextureImpl&>(*out).GetDeviceTexture();
    ASSERT_NE(device, nullptr) << c.type << " " << c.usage;
    EXPECT_EQ(device->GetType(), c.deviceType) << c.type << " " << c.usage;
  }
  // Each implementation is released when its out leaves scope, so one still held somewhere would
  // raise this count.
  EXPECT_EQ(renderer->GetTextureRegistry().Size(), 3u) << "only the shadow map, the null texture and the font's are left";
}

TEST_F(D3DRendererTest, RenderTargetsGetADepthTextureOrSurfaceOrNone) {
  // An undefined depth format asks for a target without depth; that is not an error, and both
  // depth getters come back empty.
  const TexturePtr none = Make(TextureDesc(1, 2, 16, 8, render::FormatUndefined, 1, render::FormatA8R8G8B8));
  auto& a = dynamic_cast<d3dRenderTargetImpl<_PlainAllocator>&>(Impl(none));
  EXPECT_FALSE(a.GetDepthSurface(SurfaceSelector{}));
  EXPECT_EQ(a.GetDepthTexture(), nullptr);
  EXPECT_EQ(a.GetViewport().viewport.Width, 16);
  EXPECT_FLOAT_EQ(a.GetViewport().tl.w, 7.0f / 8.0f);

  const TexturePtr texture = Make(TextureDesc(1, 2, 16, 8, render::FormatD24S8, 1, render::FormatA8R8G8B8));
  auto& b = dynamic_cast<d3dRenderTargetImpl<_PlainAllocator>&>(Impl(texture));
  EXPECT_FALSE(b.UsesDepthSurface());
  EXPECT_NE(b.GetDepthTexture(), nullptr);
  EXPECT_TRUE(b.GetDepthSurface(SurfaceSelector{}));

  // With the format refused as a texture, the target falls back to a plain depth surface. The
  // description is the same as before, so the refusal alone makes the difference.
  rec().Refuse(gfx::FormatD24S8, gfx::UsageDepthStencil, gfx::ResourceTexture);
  const TexturePtr surface = Make(TextureDesc(1, 2, 16, 8, render::FormatD24S8, 1, render::FormatA8R8G8B8));
  auto& c = dynamic_cast<d3dRenderTargetImpl<_PlainAllocator>&>(Impl(surface));
  EXPECT_TRUE(c.UsesDepthSurface());
  EXPECT_TRUE(c.GetDepthSurface(SurfaceSelector{}));

  // Now the fallback is refused as well, so no depth can be made and creation must fail. The
  // direct call is used to see the error, which a handle would turn into a null implementation.
  rec().Refuse(gfx::FormatD24S8, gfx::UsageDepthStencil, gfx::ResourceSurface);
  render::TextureImplPtr out;
  try {
    renderer->CreateTextureImpl(out, TextureDesc(1, 2, 16, 8, render::FormatD24S8, 1, render::FormatA8R8G8B8),
                                new render::_RenderTargetData(TextureDesc(1, 2, 16, 8, render::FormatD24S8, 1, 1)));
    FAIL();
  } catch (const render::TextureError& e) {
    EXPECT_EQ(e.Code(), render::TextureNotSupported);
    EXPECT_EQ(e.Result(), render::GenericFailureResult);
  }
  // A refused colour format has no fallback. Through the handle this shows as a missing
  // implementation, with no exception to catch.
  rec().Refuse(gfx::FormatR5G6B5, gfx::UsageRenderTarget, gfx::ResourceTexture);
  EXPECT_FALSE(Make(TextureDesc(1, 2, 16, 8, render::FormatUndefined, 1, render::FormatR5G6B5))->GetImpl());
  SurfaceData record;
  try {
    Impl(none).Lock(record, 1, SurfaceSelector{});
    FAIL();
  } catch (const common::failure& e) {
    // The complete message is compared, with its path and number, so a change to that text in the
    // renderer has to be made here too.
    EXPECT_EQ(e.message(), L"common/engine/d3dTexture(546): Improper layer to lock");
  }
  try {
    TexturePtr plain = Make(Plain(render::UsageStatic, 4, 4));
    Impl(plain).GetViewport();
    FAIL();
  } catch (const common::failure& e) {
    EXPECT_EQ(e.message(), L"common/engine/d3dTexture(69): Viewport not supported");
  }
}

TEST_F(D3DRendererTest, ShadowMapsTakeR32FOrADepthTexture) {
  // Both formats are left undefined because the shadow map picks its own: an R32F colour texture
  // where the device allows it, otherwise a D24X8 depth texture.
  const TexturePtr r32 = Make(TextureDesc(1, 4, 64, 64, render::FormatUndefined, 1, render::FormatUndefined));
  auto& a = dynamic_cast<d3dShadowMapImpl<_PlainAllocator>&>(Impl(r32));
  EXPECT_TRUE(a.IsR32F());
  // Even the R32F kind offers no colour surface here, just the depth surface used with it.
  EXPECT_FALSE(a.GetSurface(SurfaceSelector{}));
  EXPECT_TRUE(a.GetDepthSurface(SurfaceSelector{}));
  render::TextureDesc d;
  a.GetDesc(d);
  EXPECT_EQ(d.Usage, render::UsageShadowMap);
  gfx::SurfaceDesc level;
  static_cast<gfx::Texture*>(a.GetDeviceTexture())->GetLevelDesc(0, &level);
  EXPECT_EQ(level.Format, gfx::FormatR32F);

  rec().Refuse(gfx::FormatR32F, gfx::UsageRenderTarget, gfx::ResourceTexture);
  const TexturePtr depth = Make(TextureDesc(1, 4, 64, 64, render::FormatUndefined, 1, render::FormatUndefined));
  auto& b = dynamic_cast<d3dShadowMapImpl<_PlainAllocator>&>(Impl(depth));
  EXPECT_FALSE(b.IsR32F());
  static_cast<gfx::Texture*>(b.GetDeviceTexture())->GetLevelDesc(0, &level);
  EXPECT_EQ(level.Format, gfx::FormatD24X8) << "the depth texture is what effects sample";

  // R32F is still refused from above, so both choices are gone and creation throws. The result
  // carried by the error is 0, unlike the generic failure of a render target.
  rec().Refuse(gfx::FormatD24X8, gfx::UsageDepthStencil, gfx::ResourceTexture);
  render::TextureImplPtr out;
  const TextureDesc desc(1, 4, 64, 64, render::FormatUndefined, 1, render::FormatUndefined);
  try {
    renderer->CreateTextureImpl(out, desc, new render::_RenderTargetData(desc));
    FAIL();
  } catch (const render::TextureError& e) {
    EXPECT_EQ(e.Code(), render::TextureNotSupported);
    EXPECT_EQ(e.Result(), 0);
  }
}

TEST_F(D3DRendererTest, FormatSupportAsksTheDevice) {
  // Refused as a texture only. The two queries below name the same format but ask for different
  // resource types, so they must disagree.
  rec().Refuse(gfx::FormatA8R8G8B8, 0, gfx::ResourceTexture);
  EXPECT_TRUE(renderer->IsTextureFormatSupported(render::FormatA8R8G8B8)) << "asked as a surface";
  EXPECT_FALSE(renderer->GetTextureFormatSupport(render::FormatA8R8G8B8)) << "asked as a texture";
  EXPECT_TRUE(renderer->GetTextureFormatSupport(render::FormatD24S8));
  EXPECT_FALSE(renderer->IsTextureFormatSupported(20));
  EXPECT_FALSE(renderer->GetTextureFormatSupport(60));
  rec().Refuse(gfx::FormatR16F, gfx::UsageRenderTarget, 0);
  EXPECT_FALSE(renderer->IsRenderTargetSurfaceFormatSupported(render::FormatR16F));
  EXPECT_TRUE(renderer->IsDepthSurfaceFormatSupported(render::FormatD16));
  SurfaceData data;
  // A null texture is reported by an exception, not by leaving the record empty.
  EXPECT_THROW(renderer->GetRenderTargetData(data, TexturePtr()), common::failure);
}

// ---- files

class D3DTextureFiles : public D3DRendererTest {
 protected:
  void SetUp() override {
    D3DRendererTest::SetUp();
    // Names beginning with Media/ now lead to the temporary folder, so a file written as "a.dds"
    // loads as "Media/a.dds". The base SetUp runs first.
    poly::CreateRootContext()->Mount(L"Media/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  }
  testing_support::TempFolder folder;
};

TEST_F(D3DTextureFiles, FilesOfEveryTypeLoadAndAreSharedByName) {
  folder.Write("plain.png", FileOf(Counting(image::ImagePlain, 4, 2), image::FilePng));
  folder.Write("cube.dds", FileOf(Counting(image::ImageCube, 4, 4)));
  folder.Write("volume.dds", FileOf(Counting(image::ImageVolume, 4, 4, 2, 3)));
  const struct {
    const wchar_t* name;
    // The levels are those of the finished texture, not of the file. The PNG and the cube are
    // written with one level, yet 4 x 2 becomes 4 x 2, 2 x 1, 1 x 1, and the cube's 4 x 4 also
    // gives three. The volume already stores its three.
    int type, levels;
  } cases[] = {{L"Media/plain.png", 1, 3}, {L"Media/cube.dds", 3, 3}, {L"Media/volume.dds", 2, 3}};
  for (const auto& c : cases) {
    const TexturePtr t(new render::Texture(c.name));
    ASSERT_TRUE(t->GetImpl()) << c.name;
    TextureDesc d;
    t->GetImpl()->GetDesc(d);
    EXPECT_EQ(d.Type, c.type) << c.name;
    EXPECT_EQ(d.MipLevels, c.levels) << c.name;
    EXPECT_EQ(d.Usage, render::UsageStatic);
    EXPECT_EQ(t->GetImpl()->GetResourceName(), c.name);
  }
  // Holds the implementation while the file is deleted, so the second handle can succeed only by
  // finding it under its name.
  const TexturePtr first(new render::Texture(L"Media/plain.png"));
  std::filesystem::remove(folder / "plain.png");
  rec().ClearLog();
  const TexturePtr second(new render::Texture(L"Media/plain.png"));
  EXPECT_EQ(first->GetImpl(), second->GetImpl()) << "shared: the file is not read again";
  EXPECT_EQ(Count("CreateTexture"), 0);
}

TEST_F(D3DTextureFiles, BrokenMissingAndOutsideFilesLeaveNoImplementation) {
  std::string dds = FileOf(Counting(image::ImagePlain, 8, 8, 1, 4));
  // Ten bytes fewer leave the header whole but the texel data short, so the failure comes from
  // loading and not from reading the file.
  folder.Write("short.dds", dds.substr(0, dds.size() - 10));
  render::TextureImplPtr out;
  struct Case {
    const wchar_t* name;
    int code;
    const wchar_t* text;
  };
  // A missing file and a path that climbs out of the mounted folder both give a read error. The
  // message must name the file in each case.
  for (const Case& c : {Case{L"Media/short.dds", render::TextureLoadingError, L"Media/short.dds: DDS file holds"},
                        Case{L"Media/none.dds", render::TextureReadError, L"Media/none.dds"},
                        Case{L"Media/../outside.dds", render::TextureReadError, L"outside.dds"}}) {
    try {
      renderer->CreateTextureImplShared(out, c.name, new render::_StaticTextureData(c.name));
      ADD_FAILURE() << "loaded";
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_NE(e.message().find(c.text), std::wstring::npos) << e.message();
    }
    // The same name through a handle throws nothing and simply has no implementation.
    EXPECT_FALSE(render::Texture(c.name).GetImpl());
  }
  EXPECT_EQ(renderer->GetTextureRegistry().Size(), 3u);  // shadow map, null texture, font
}

TEST_F(D3DTextureFiles, FilesReadThroughAContextAndReloadFromTheRoot) {
  folder.Write("sub/a.png", FileOf(Counting(image::ImagePlain, 2, 2), image::FilePng));
  // This context starts inside sub/, so the bare name "a.png" resolves there, without the Media/
  // prefix.
  const poly::PolyContext sub(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"sub/"));
  const TexturePtr t(new render::Texture(L"a.png", sub));
  ASSERT_TRUE(t->GetImpl());
  folder.Write("b.png", FileOf(Counting(image::ImagePlain, 2, 2), image::FilePng));
  const TexturePtr b(new render::Texture(L"Media/b.png"));
  image::Image changed = Counting(image::ImagePlain, 2, 2);
  // The first byte of an A8R8G8B8 texel is its low byte, blue, so the change shows up as 0x77
  // under the mask below.
  changed.At(0, 0)[0] = 0x77;
  folder.Write("b.png", FileOf(changed, image::FilePng));
  // Reloads through the same handle; b is not created again, and the lock below must already see
  // the new file.
  renderer->ReloadTexture(b);
  SurfaceData r;
  b->GetImpl()->Lock(r, 1, SurfaceSelector{});
  EXPECT_EQ(TexelOf(r, 0, 0) & 0xFF, 0x77u);
  b->GetImpl()->Unlock(r);
}

TEST(DdsTextureType, ReadsTheHeaderOnlyWhenItIsThere) {
  std::vector<std::uint8_t> plain;
  image::WriteDds(Counting(image::ImagePlain, 4, 4), plain);
  auto with = [&](std::uint32_t caps2) {
    std::vector<std::uint8_t> f = plain;
    // Byte 112 of the file is the second capability field of a DDS header, where 0x200 marks a
    // cube and 0x200000 a volume.
    std::memcpy(f.data() + 112, &caps2, 4);
    return f;
  };
  const std::vector<std::uint8_t> cases[] = {{}, {'D', 'D', 'S'}, std::vector<std::uint8_t>(plain.begin(), plain.begin() + 127),
                                             plain, with(0x200), with(0x200000), with(0x200 | 0x200000),
                                             std::vector<std::uint8_t>(200, 'x')};
  // Type 1 is the answer for anything unrecognised: no data, a bare signature, 127 bytes where the
  // signature and header take 128, and 200 bytes without the signature. With both flags set, cube
  // wins.
  const int expected[] = {1, 1, 1, 1, 3, 2, 3, 1};
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(d3dRenderer::GetDdsTextureType(cases[i].empty() ? nullptr : cases[i].data(), cases[i].size()),
              expected[i])
        << i;
}

// ---- locks

TEST_F(D3DRendererTest, DeviceSurfacesLockByTheRuleAndRefusedLocksChangeNothing) {
  const TexturePtr t = Make(Plain(render::UsageStatic, 8, 8, render::FormatA8R8G8B8, 2));
  auto& allocator = dynamic_cast<d3dStaticTextureImpl<_PlainAllocator>&>(Impl(t)).GetAllocator();
  SurfaceData a, b, w;
  t->GetImpl()->Lock(a, 1, SurfaceSelector{});
  // Mode 1 reads and mode 2 writes. A second reader of the same surface raises the count and gets
  // the same pointer.
  t->GetImpl()->Lock(b, 1, SurfaceSelector{});
  EXPECT_EQ(allocator.GetLockEntry(SurfaceSelector{}).Count, 2);
  EXPECT_EQ(a.Data, b.Data) << "readers share the device lock";
  EXPECT_EQ(a.Width, 8);
  EXPECT_EQ(a.BytesPerPixel, 4);
  const struct {
    int mode, level, code;
  } refusals[] = {{2, 0, render::TextureMultiLock}, {3, 1, render::TextureInvalidLockMode},
                  {1, 2, render::TextureLockError}, {1, -1, render::TextureLockError}};
  for (const auto& c : refusals) {
    try {
      t->GetImpl()->Lock(w, c.mode, SurfaceSelector{c.level, 0, 0});
      ADD_FAILURE() << "locked";
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), c.code) << c.mode << " " << c.level;
    }
  }
  // A refused lock must not touch the entry: an extra count here would keep the surface locked
  // after both readers unlock.
  EXPECT_EQ(allocator.GetLockEntry(SurfaceSelector{}).Count, 2);
  EXPECT_EQ(allocator.GetLockEntry(SurfaceSelector{}).Mode, 1);
  t->GetImpl()->Unlock(a);
  t->GetImpl()->Unlock(b);
  t->GetImpl()->Unlock(b);  // one too many: nothing
  // Succeeds only if the surplus Unlock left the entry free; a count below zero would upset this
  // lock or the one after it.
  t->GetImpl()->Lock(w, 2, SurfaceSelector{});
  EXPECT_THROW(t->GetImpl()->Lock(a, 1, SurfaceSelector{}), render::TextureError) << "a read while written";
  t->GetImpl()->Unlock(w);
  // Mode 0 means unlocked, so the refused read left nothing behind either.
  EXPECT_EQ(allocator.GetLockEntry(SurfaceSelector{}).Mode, 0);
}

TEST_F(D3DRendererTest, DynamicTexturesUploadWhatWasModified) {
  const TexturePtr t = Make(TextureDesc(render::TextureCube, render::UsageDynamic, 4, 4, 1, 1, render::FormatA8R8G8B8));
  auto& impl = dynamic_cast<d3dDynamicTextureImpl<_CubeAllocator>&>(Impl(t));
  auto* cube = static_cast<gfx::CubeTexture*>(impl.GetAllocator().GetTexture());
  // Reads the device's own texture, past the implementation, so that looking at it does not set
  // off an upload.
  auto deviceTexel = [cube](int face) {
    gfx::LockedRect r;
    cube->LockRect(static_cast<gfx::CubeFace>(face), 0, &r, nullptr, gfx::LockReadOnly);
    const std::uint32_t v = *static_cast<std::uint32_t*>(r.Bits);
    cube->UnlockRect(static_cast<gfx::CubeFace>(face), 0);
    return v;
  };
  // Written without Modified: not uploaded.
  SurfaceData r;
  // The selector is level, slice, face, so this is face 2 of the top level.
  t->GetImpl()->Lock(r, 2, SurfaceSelector{0, 0, 2});
  *static_cast<std::uint32_t*>(r.Data) = 0x11111111u;
  t->GetImpl()->Unlock(r);
  t->GetImpl()->Update(false);
  EXPECT_EQ(deviceTexel(2), 0u);
  // Something on the device that the data never held: only the modified face is written.
  {
    gfx::LockedRect lr;
    // This is face 1. The value is written behind the implementation's back, so it survives until
    // that face is uploaded.
    cube->LockRect(gfx::CubeNegativeX, 0, &lr, nullptr, 0);
    *static_cast<std::uint32_t*>(lr.Bits) = 0x55555555u;
    cube->UnlockRect(gfx::CubeNegativeX, 0);
  }
  t->GetImpl()->Lock(r, 2, SurfaceSelector{0, 0, 2});
  *static_cast<std::uint32_t*>(r.Data) = 0x22222222u;
  // Must be set before Unlock, which takes the mark from the record; a write without it stays in
  // memory, as shown above.
  r.Modified = 1;
  t->GetImpl()->Unlock(r);
  // A later read without Modified keeps the texture dirty.
  SurfaceData read;
  t->GetImpl()->Lock(read, 1, SurfaceSelector{0, 0, 3});
  t->GetImpl()->Unlock(read);
  EXPECT_TRUE(impl.IsDirty());
  ASSERT_NE(render::d3dRender::GetDeviceTexture(t), nullptr);  // updates
  EXPECT_EQ(deviceTexel(2), 0x22222222u);
  // The marker is still there, so the upload touched face 2 and left face 1 alone.
  EXPECT_EQ(deviceTexel(1), 0x55555555u);
  EXPECT_FALSE(impl.IsDirty());
  // Forcing ignores the marks: face 1 is overwritten with the zeros the data has held from the
  // start.
  t->GetImpl()->Update(true);
  EXPECT_EQ(deviceTexel(1), 0u) << "forced: every face";
}

// Copies raw bytes without converting formats. The smaller texel is 2 bytes, so on a little-endian
// machine the low half survives: 0xAABBCCDD becomes 0xCCDD. Each side steps by its own pitch, so
// the second row starts at narrow[3] while its source is wide[2].
TEST(CopyLockedTexels, CopiesTheSmallerTexelOfTexelsInsideBoth) {
  std::uint32_t wide[4] = {0xAABBCCDDu, 0x11223344u, 0x55667788u, 0x99AABBCCu};
  std::uint16_t narrow[2 * 3] = {};
  SurfaceData from, to;
  from.Width = 2;
  from.Height = 2;
  from.BytesPerPixel = 4;
  from.Pitch = 8;
  from.Data = wide;
  to.Width = 3;
  to.Height = 2;
  to.BytesPerPixel = 2;
  to.Pitch = 6;
  to.Data = narrow;
  CopyLockedTexels(from, to);
  EXPECT_EQ(narrow[0], 0xCCDDu);
  EXPECT_EQ(narrow[1], 0x3344u);
  EXPECT_EQ(narrow[2], 0u) << "past the source's width: untouched";
  EXPECT_EQ(narrow[3], 0x7788u);
}

// ---- reading back

TEST(ComputeCopyRects, FitModesAndClipping) {
  struct Case {
    int sw, sh;
    bool rect;
    render::Rect requested;
    int width, height, fit;
    render::Rect source;
    int outWidth, outHeight;
  };
  // Fit 2 stretches, keeping both sizes as given. Fit 0 cuts the source to the target's shape: 16
  // x 16 into 32 x 16 uses 16 x 8, taken from the top left. Fit 1 shrinks the target instead: 16 x
  // 8 into 16 x 16 yields 16 x 8. A requested rectangle is first clipped to the surface, and a
  // zero width leaves the source uncut.
  const Case cases[] = {
      {8, 4, false, {}, -1, -1, 2, {0, 0, 8, 4}, 8, 4},
      {8, 4, true, {-2, -3, 20, 9}, -1, -1, 2, {0, 0, 8, 4}, 8, 4},
      {8, 4, true, {1, 1, 5, 3}, 2, 2, 2, {1, 1, 5, 3}, 2, 2},
      {16, 16, false, {}, 32, 16, 0, {0, 0, 16, 8}, 32, 16},
      {16, 16, false, {}, 8, 32, 0, {0, 0, 4, 16}, 8, 32},
      {16, 8, false, {}, 16, 16, 1, {0, 0, 16, 8}, 16, 8},
      {8, 16, false, {}, 16, 16, 1, {0, 0, 8, 16}, 8, 16},
      {8, 8, false, {}, 0, 5, 0, {0, 0, 8, 8}, 0, 5},
  };
  for (const Case& c : cases) {
    render::Rect s, t;
    // These go in as the wanted size and come back as the final one; -1 asks for the size of the
    // source rectangle.
    int w = c.width, h = c.height;
    d3dRenderer::ComputeCopyRects(c.sw, c.sh, c.rect ? &c.requested : nullptr, s, t, w, h, c.fit);
    EXPECT_EQ(s.Left, c.source.Left);
    EXPECT_EQ(s.Top, c.source.Top);
    EXPECT_EQ(s.Right, c.source.Right) << c.sw << "x" << c.sh << " fit " << c.fit;
    EXPECT_EQ(s.Bottom, c.source.Bottom) << c.sw << "x" << c.sh << " fit " << c.fit;
    EXPECT_EQ(w, c.outWidth);
    EXPECT_EQ(h, c.outHeight);
    EXPECT_EQ(t.Right, w);
    EXPECT_EQ(t.Bottom, h);
  }
}

TEST_F(D3DTextureFiles, TexelsReadBackAsARGB) {
  folder.Write("count.dds", FileOf(Counting(image::ImagePlain, 4, 2)));
  const TexturePtr t(new render::Texture(L"Media/count.dds"));
  SurfaceData whole;
  ASSERT_EQ(renderer->ReadTextureData(whole, t, nullptr, SurfaceSelector{}), 0);
  EXPECT_EQ(whole.Width, 4);
  EXPECT_EQ(whole.Height, 2);
  EXPECT_EQ(whole.Format, render::FormatA8R8G8B8);
  // Column 3 of row 1 in a texture 4 wide is index 1 * 4 + 3 = 7.
  EXPECT_EQ(TexelOf(whole, 3, 1), 0xFF000007u);
  // The record owns its memory until this call, which also clears the pointer.
  render::Renderer::ReleaseTextureData(whole);
  EXPECT_EQ(whole.Data, nullptr);
  // Right and bottom are exclusive, so this covers columns 1 and 2 of both rows. Their indexes sum
  // to 14, and 14 / 4 = 3.5 is rounded up to 4.
  const render::Rect inner{1, 0, 3, 2};
  SurfaceData part;
  renderer->GetTextureSurfaceData(part, t, &inner, 1, 1, 2, SurfaceSelector{});
  // The box average of texels 1, 2, 5 and 6.
  EXPECT_EQ(TexelOf(part, 0, 0), 0xFF000004u);
  render::Renderer::ReleaseTextureData(part);

  folder.Write("slices.dds", FileOf(Counting(image::ImageVolume, 2, 2, 3)));
  const TexturePtr volume(new render::Texture(L"Media/slices.dds"));
  SurfaceData slice;
  renderer->ReadTextureData(slice, volume, nullptr, SurfaceSelector{0, 2, 0});
  // Two slices of 4 texels come first, so slice 2 begins at 8.
  EXPECT_EQ(TexelOf(slice, 0, 0), 0xFF000008u);
  render::Renderer::ReleaseTextureData(slice);

  struct Case {
    TexturePtr texture;
    SurfaceSelector selector;
    const wchar_t* text;
  };
  const TexturePtr shadow = renderer->GetShadowMap().Texture;
  // A null handle and a handle without an implementation fail alike. The others have one but yield
  // no surface: the shadow map, slice 3 of a volume with three, and level 4 of a texture that has
  // fewer.
  for (const Case& c : {Case{TexturePtr(), {}, L"(1592): Invalid Texture for LockARGB"},
                        Case{TexturePtr(new render::Texture()), {}, L"(1592): Invalid Texture for LockARGB"},
                        Case{shadow, {}, L"(1582): Couldn't extract Direct3DSurface from Texture"},
                        Case{volume, {0, 3, 0}, L"(1582): Couldn't extract Direct3DSurface from Texture"},
                        Case{t, {4, 0, 0}, L"(1582): Couldn't extract Direct3DSurface from Texture"}}) {
    try {
      SurfaceData none;
      renderer->ReadTextureData(none, c.texture, nullptr, c.selector);
      ADD_FAILURE() << "read";
    } catch (const common::failure& e) {
      EXPECT_NE(e.message().find(c.text), std::wstring::npos) << e.message();
    }
  }
  // Lies wholly outside the 4 x 2 texture, so nothing remains after clipping; that is an error and
  // not an empty result.
  const render::Rect outside{10, 10, 20, 20};
  SurfaceData none;
  EXPECT_THROW(renderer->GetTextureSurfaceData(none, t, &outside, -1, -1, 2, SurfaceSelector{}), common::failure);
}

TEST_F(D3DTextureFiles, TexturesBuildFromTexturesSliceBySlice) {
  folder.Write("a.dds", FileOf(Counting(image::ImagePlain, 4, 4)));
  folder.Write("b.dds", FileOf(Counting(image::ImagePlain, 2, 2)));
  const std::vector<TexturePtr> list = {TexturePtr(new render::Texture(L"Media/a.dds")),
                                        TexturePtr(new render::Texture(L"Media/b.dds"))};
  TexturePtr made;
  // Each texture in the list fills one slice, resized to the slice's 2 x 2 where needed.
  renderer->CreateTextureFromData(made, list,
                                  TextureDesc(render::TextureVolume, render::UsageDynamic, 2, 2, 2, 1,
                                              render::FormatA8R8G8B8));
  ASSERT_TRUE(made);
  SurfaceData r;
  made->GetImpl()->Lock(r, 1, SurfaceSelector{0, 0, 0});
  // 4 x 4 counted down to 2 x 2: the first quarter averages 0, 1, 4 and 5.
  EXPECT_EQ(TexelOf(r, 0, 0) & 0xFF, 3u);
  made->GetImpl()->Unlock(r);
  made->GetImpl()->Lock(r, 1, SurfaceSelector{0, 1, 0});
  // The second texture is already 2 x 2, so its texels arrive unchanged and the last one is index
  // 3.
  EXPECT_EQ(TexelOf(r, 1, 1), 0xFF000003u);
  made->GetImpl()->Unlock(r);

  TexturePtr refused;
  // One handle without an implementation is enough to refuse the whole list, although the first
  // texture is good.
  const std::vector<TexturePtr> withEmpty = {list[0], TexturePtr(new render::Texture())};
  EXPECT_THROW(renderer->CreateTextureFromData(refused, withEmpty,
                                               TextureDesc(3 - 1, 1, 2, 2, 2, 1, render::FormatA8R8G8B8)),
               common::failure);
  const std::vector<TexturePtr> three = {list[0], list[1], list[0]};
  EXPECT_THROW(renderer->CreateTextureFromData(refused, three,
                                               TextureDesc(render::TextureVolume, 1, 2, 2, 2, 1, render::FormatA8R8G8B8)),
               common::failure)
      << "two slices for three textures";
  // Neither failure may leave a half-built texture in the output handle.
  EXPECT_FALSE(refused);
}

// ---- the debugger and files

TEST_F(D3DRendererTest, DumpsWriteTheTopLevel) {
  const TexturePtr t = Make(TextureDesc(1, 1, 2, 1, 1, 1, render::FormatA8R8G8B8));
  SurfaceData r;
  t->GetImpl()->Lock(r, 2, SurfaceSelector{});
  static_cast<std::uint32_t*>(r.Data)[0] = 0xFF000A01u;
  r.Modified = 1;
  t->GetImpl()->Unlock(r);
  traces.clear();
  renderer->DumpTexture(t);
  // At least four lines, since the indexes below go up to 3; ASSERT stops here instead of reading
  // past the end.
  ASSERT_GE(traces.size(), 4u);
  EXPECT_EQ(traces[0], L"Texture Level 0 data:\n");
  EXPECT_EQ(traces[1], L"W=2,H=1,Format=A8R8G8B8 (32 bits),Usage=,Type=Surface\n");
  // Bytes are printed in memory order, blue, green, red, alpha, as hexadecimal padded with a space
  // to two places: 0xFF000A01 gives 1, A, 0, FF. The second texel was not written and is zero.
  EXPECT_EQ(traces[2], L" 1 A 0FF  0 0 0 0 \n");
  EXPECT_EQ(traces[3], L"End_Trace\n");
  traces.clear();
  // A cube cannot be dumped; one line is traced and nothing is thrown. A null handle below traces
  // nothing.
  renderer->DumpTexture(Make(TextureDesc(3, 0, 4, 4, 1, 1, render::FormatA8R8G8B8)));
  EXPECT_EQ(traces, (std::vector<std::wstring>{L"Can't get texture from shadow map\n"}));
  traces.clear();
  renderer->DumpTexture(TexturePtr());
  EXPECT_TRUE(traces.empty());
}

TEST_F(D3DTextureFiles, CapturedFramesAndTexturesSaveAsImageFiles) {
  renderer->Clear(1, render::ColorValue(1, 0, 0, 1), 1.0f, 0);
  // The first argument chooses the source: false takes the view, true the capture target created
  // below.
  renderer->SaveScreenShot(false, L"Media/frame.png", 2, TexturePtr());
  image::Image frame;
  std::string bytes = folder.Read("frame.png");
  ASSERT_EQ(image::ReadImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), frame),
            gfx::ResultOk);
  EXPECT_EQ(frame.width, 64u);
  renderer->CreateScreenShotTarget(render::ViewParams(16, 8, 1, render::FormatX8R8G8B8, 0, 1, render::FormatD24S8, 0));
  // Between Begin and End the drawing goes to the capture target, so this clear is what the second
  // file holds.
  renderer->BeginScreenShot(true);
  renderer->Clear(1, render::ColorValue(0, 1, 0, 1), 1.0f, 0);
  renderer->EndScreenShot(true);
  renderer->SaveScreenShot(true, L"Media/capture.bmp", 0, TexturePtr());
  bytes = folder.Read("capture.bmp");
  ASSERT_EQ(image::ReadImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), frame),
            gfx::ResultOk);
  EXPECT_EQ(frame.width, 16u) << "the capture target, not the view";

  const TexturePtr t = Make(TextureDesc(1, 1, 2, 2, 1, 1, render::FormatA8R8G8B8));
  // The number picks the file format, and 3 gives DDS, as the check on the bytes shows.
  t->GetImpl()->SaveToFile(L"Media/texture.dds", 3, poly::PolyContext());
  bytes = folder.Read("texture.dds");
  EXPECT_TRUE(image::IsDds(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));

  traces.clear();
  // No folder is mounted under this name, so the write fails. SaveToFile traces the failure and
  // does not throw, so a caller gets no exception to act on.
  t->GetImpl()->SaveToFile(L"Nowhere/texture.dds", 3, poly::PolyContext());
  EXPECT_TRUE(Traced(L"Saving Texture failed (")) << "a file that cannot be written is reported";
  renderer->ReleaseScreenShotTarget();
  // Still asks for the capture target, which has just been released.
  renderer->SaveScreenShot(true, L"Media/view.hdr", 5, TexturePtr());
  EXPECT_FALSE(folder.Read("view.hdr").empty()) << "without a target: the view";
}

}  // namespace
