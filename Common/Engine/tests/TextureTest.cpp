/*
 * Tests textures from the bottom up: pixel format tables, the levels built from a description,
 * surface locks, and whole textures on the null renderer. A description or a file name gives a
 * texture its data; realising it gives an implementation, which the renderer registers and through
 * which surfaces are locked. Descriptions read type, usage, width, height, depth, mip levels,
 * format; for render targets (usages 2 and 4) the fifth number is the depth format instead. Counts
 * of registered textures include the one belonging to the renderer's font.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "Engine/console/ConsoleTexture.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Debug/Sinks.h"
#include "RenderTestSupport.h"

namespace {

using render::TextureDesc;
using render_test::NullRendererTest;
using render_test::TempFolder;

// ---- pixel formats

TEST(PixelFormats, NamesSizesAndClasses) {
  // The two-argument form leaves the text untouched for a number without a name, so the same
  // string survives both 20 and 52.
  std::wstring text = L"kept";
  render::GetPixelFormatName(20, text);
  EXPECT_EQ(text, L"kept");
  render::GetPixelFormatName(52, text);
  EXPECT_EQ(text, L"kept");
  EXPECT_EQ(render::GetPixelFormatName(51), L"Undefined Format");
  EXPECT_EQ(render::GetPixelFormatName(21), L"X8");
  EXPECT_EQ(render::GetPixelFormatName(44), L"D32(S8)");

  // A positive answer is a size in bytes, -1 marks a format that has no size per texel, and 0 a
  // number that is no format. Format 44, D32(S8), takes 4 bytes of depth and 1 of stencil, hence
  // 5.
  const std::pair<int, int> sizes[] = {{0, 8}, {1, 4}, {8, 3}, {15, 1}, {20, 0}, {36, 16},
                                       {44, 5}, {46, -1}, {51, -1}, {52, 0}, {-1, 0}};
  for (const auto& s : sizes) EXPECT_EQ(render::GetBytesPerPixel(s.first), s.second) << s.first;

  EXPECT_TRUE(render::IsDepthFormat(37) && render::IsDepthFormat(45) && !render::IsDepthFormat(46));
  EXPECT_TRUE(render::HasStencil(41) && !render::HasStencil(40));
  // The undefined format 51 counts as a colour format and also passes the depth-or-undefined test
  // below, so the two classes overlap.
  EXPECT_TRUE(render::IsColorFormat(19) && !render::IsColorFormat(20) && render::IsColorFormat(51));
  EXPECT_FALSE(render::IsColorFormat(37));
  EXPECT_TRUE(render::IsDepthOrUndefinedFormat(51) && !render::IsDepthOrUndefinedFormat(1));
}

// ---- building levels

struct LevelCase {
  TextureDesc desc;
  std::vector<std::array<int, 3>> levels;  // width, height, surfaces
};

TEST(DynamicTextureData, BuildsTheMipChainOfEachType) {
  // Zero mip levels asks for the full chain, and a request for more than exist is cut: 10 levels
  // of 8 x 8 become 4. Sides halve down to 1 until the largest reaches 1, so 64 x 16 gives 7
  // levels. A cube uses its width for both sides and has 6 faces per level. A volume has one
  // surface per depth slice, and its depth halves too, so 4 x 4 x 8 needs a second 1 x 1 level.
  // Type 0 holds no levels.
  const LevelCase cases[] = {
      {TextureDesc(1, 1, 64, 16, 1, 0, 1),
       {{64, 16, 1}, {32, 8, 1}, {16, 4, 1}, {8, 2, 1}, {4, 1, 1}, {2, 1, 1}, {1, 1, 1}}},
      {TextureDesc(1, 1, 64, 16, 1, 3, 1), {{64, 16, 1}, {32, 8, 1}, {16, 4, 1}}},
      {TextureDesc(1, 1, 8, 8, 1, 10, 1), {{8, 8, 1}, {4, 4, 1}, {2, 2, 1}, {1, 1, 1}}},
      {TextureDesc(3, 1, 16, 4, 1, 0, 1), {{16, 16, 6}, {8, 8, 6}, {4, 4, 6}, {2, 2, 6}, {1, 1, 6}}},
      {TextureDesc(2, 1, 4, 4, 8, 0, 1), {{4, 4, 8}, {2, 2, 4}, {1, 1, 2}, {1, 1, 1}}},
      {TextureDesc(0, 1, 4, 4, 1, 0, 1), {}},
  };
  for (const LevelCase& c : cases) {
    render::_DynamicTextureData data(c.desc);
    std::vector<std::array<int, 3>> built;
    for (const auto& level : data.Levels) {
      built.push_back({level.Width, level.Height, static_cast<int>(level.Surfaces.size())});
      EXPECT_EQ(level.Pitch, level.Width * 4);
      for (const auto& surface : level.Surfaces) {
        EXPECT_EQ(surface.Data.size(), static_cast<std::size_t>(level.Pitch * level.Height));
      }
    }
    EXPECT_EQ(built, c.levels) << c.desc.Width << "x" << c.desc.Height << " type " << c.desc.Type;
    if (c.desc.Type != 0) {
      // The count really built is written back to the description, replacing a request of 0 or 10.
      EXPECT_EQ(data.Description.MipLevels, static_cast<int>(c.levels.size()));
    }
  }
}

TEST(DynamicTextureData, RefusesFormatsWithoutByteSizeAndEmptySizes) {
  // The first three formats have no positive byte size, and the next two have a zero width and a
  // zero depth. The last would need 65536 x 65536 x 4 = 2^34 bytes, which does not fit in 32 bits
  // and would wrap to 0 there.
  const TextureDesc refused[] = {
      TextureDesc(1, 1, 4, 4, 1, 0, 46), TextureDesc(1, 1, 4, 4, 1, 0, 51), TextureDesc(1, 1, 4, 4, 1, 0, 20),
      TextureDesc(1, 1, 0, 4, 1, 0, 1),  TextureDesc(2, 1, 4, 4, 0, 0, 1),  TextureDesc(1, 1, 65536, 65536, 1, 0, 1),
  };
  for (const TextureDesc& desc : refused) {
    try {
      render::_DynamicTextureData data(desc);
      ADD_FAILURE() << "accepted format " << desc.Format << " size " << desc.Width;
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), render::TextureNotSupported);
    }
  }
}

TEST(RenderTargetData, TakesItsViewportAndTexelParametersFromTheSize) {
  const render::_RenderTargetData data(TextureDesc(1, 2, 256, 128, 42, 1, 1));
  EXPECT_EQ(data.ViewportRect.Width, 256);
  EXPECT_EQ(data.ViewportRect.Height, 128);
  EXPECT_EQ(data.ViewportRect.MaxZ, 1.0f);
  EXPECT_FLOAT_EQ(data.TexelParams.x, 1.0f / 256);
  // The x component is the width of one texel, 1/256, and w is one minus the height of a texel, 1
  // - 1/128.
  EXPECT_FLOAT_EQ(data.TexelParams.w, 127.0f / 128);
  EXPECT_FALSE(data.IsShadowMap());
  EXPECT_TRUE(render::_RenderTargetData(TextureDesc(1, 4, 8, 8, 38, 1, 34)).IsShadowMap());
}

TEST(TextureDescText, NamesTheDepthFormatOfRenderTargets) {
  std::wstring out;
  auto previous = platform::SetDebugOutputSink([&](const std::wstring& text) { out += text; });
  TextureDesc(1, 2, 256, 128, 42, 1, 1).Describe();
  // The sink writes to a local string by reference, so the previous sink must be back before that
  // string goes away.
  platform::SetDebugOutputSink(previous);
  EXPECT_EQ(out,
            L"=Texture Desc:\nType:Plain (Standard) Texture\nUsage:RenderTarget\nWidth:256\nHeight:128\n"
            L"MipLevels:1\nColorFormat:A8R8G8B8 (32 bits)\nDepthFormat:D24(S8)\n=End Texture Desc\n");
}

// ---- locks

TEST(SurfaceLocks, SeveralReadersOrOneWriter) {
  render::SurfaceLock lock;
  lock.Acquire(1);
  lock.Acquire(1);
  EXPECT_EQ(lock.Count, 2);
  // Answers the error code, or 0 when the lock was taken. A 0 therefore leaves the lock held, and
  // it must be released.
  auto code = [&](int mode) {
    try {
      lock.Acquire(mode);
    } catch (const render::TextureError& e) {
      return e.Code();
    }
    return 0;
  };
  EXPECT_EQ(code(2), render::TextureMultiLock);
  // The refused writer changed nothing, so two releases for the two readers are enough to free the
  // lock.
  lock.Release();
  lock.Release();
  EXPECT_EQ(lock.Mode, 0);
  EXPECT_EQ(code(2), 0);
  EXPECT_EQ(code(1), render::TextureMultiLock);
  EXPECT_EQ(code(2), render::TextureMultiLock);
  lock.Release();
  EXPECT_EQ(code(3), render::TextureInvalidLockMode);
  // Releasing a free lock is allowed and does not take the count below zero.
  lock.Release();
  EXPECT_EQ(lock.Count, 0);
}

// ---- textures on the null renderer

TEST(Textures, AnEmptyNameSharesTheDefaultDataWithoutARenderer) {
  const render::Texture texture(L"");
  EXPECT_EQ(texture.GetData(), render::GetDefaultTextureData());
  EXPECT_EQ(texture.GetImpl(), nullptr);
}

TEST_F(NullRendererTest, TexturesFromDescriptionsByUsage) {
  const render::Texture plain(TextureDesc(1, 0, 8, 4, 1, 1, 1));
  ASSERT_NE(plain.GetImpl(), nullptr);
  auto* impl = dynamic_cast<render::StaticConsoleTextureImpl*>(plain.GetImpl().get());
  ASSERT_NE(impl, nullptr);
  // A static texture has its texels in one buffer: 8 x 4 texels of 4 bytes, 128 bytes in all.
  EXPECT_EQ(impl->Buffer().size(), 8u * 4 * 4);
  EXPECT_FALSE(impl->HasResourceName());

  EXPECT_EQ(render::Texture(TextureDesc(0, 0, 8, 4, 1, 1, 1)).GetImpl(), nullptr);  // proxy
  EXPECT_NE(dynamic_cast<render::DynamicConsoleTextureImpl*>(
                render::Texture(TextureDesc(1, 1, 8, 4, 1, 1, 1)).GetImpl().get()),
            nullptr);
  // Both render target usages are realised, but their texels cannot be locked from the outside.
  for (int usage : {2, 4}) {
    const render::Texture target(TextureDesc(1, usage, 8, 4, 51, 1, 1));
    ASSERT_NE(target.GetImpl(), nullptr);
    render::SurfaceData data;
    EXPECT_THROW(target.GetImpl()->Lock(data, 1, render::SurfaceSelector()), common::failure);
    EXPECT_TRUE(target.GetData()->IsRenderTarget());
  }
  const render::Texture depth(TextureDesc(1, 3, 8, 4, 1, 1, 38));
  // Usage 3 gets neither data nor an implementation, and constructing it still does not throw.
  EXPECT_EQ(depth.GetData(), nullptr);
  EXPECT_EQ(depth.GetImpl(), nullptr);
  const render::Texture compressed(TextureDesc(1, 1, 8, 4, 1, 1, 46));
  EXPECT_EQ(compressed.GetImpl(), nullptr);
  // The temporaries died with their statements and the targets with each turn of the loop, while
  // depth and compressed were never realised.
  EXPECT_EQ(Renderer().RegisteredTextures(), 2u);  // only the plain one is still held, beside the font's
}

TEST_F(NullRendererTest, RealisingTakesTheImplementationsData) {
  render::Texture texture(TextureDesc(1, 1, 4, 4, 1, 0, 1));
  render::TextureDataPtr own;
  texture.GetImpl()->GetData(own);
  EXPECT_EQ(texture.GetData(), own);
  // Holding the first implementation keeps its address from being reused, so the comparison after
  // the forced Realize is meaningful.
  const render::TextureImplPtr first = texture.GetImpl();
  EXPECT_EQ(texture.Realize(false), first);
  EXPECT_NE(texture.Realize(true), first);
}

TEST_F(NullRendererTest, DynamicLocksNameTheirSurfaceAndCarryModifiedBack) {
  render::Texture texture(TextureDesc(3, 1, 4, 4, 1, 2, 1));
  render::_TextureImpl& impl = *texture.GetImpl();
  auto& data = static_cast<render::_DynamicTextureData&>(*texture.GetData());
  render::SurfaceData record;
  // The selector names level 1 and face 5. That level is 2 x 2, so its pitch is 2 x 4 = 8, and the
  // record points straight into the texture's own bytes.
  impl.Lock(record, 2, render::SurfaceSelector{1, 0, 5});
  EXPECT_EQ(record.Width, 2);
  EXPECT_EQ(record.Pitch, 8);
  EXPECT_EQ(record.Face, 5);
  EXPECT_EQ(record.Data, data.Levels[1].Surfaces[5].Data.data());
  std::memset(record.Data, 0xAB, 4);
  // The caller reports its writing through the record; Unlock copies the mark to the surface and
  // frees the surface's lock.
  record.Modified = 1;
  impl.Unlock(record);
  EXPECT_TRUE(data.Levels[1].Surfaces[5].Modified);
  EXPECT_EQ(data.Levels[1].Surfaces[5].Lock.Mode, 0);

  // With two levels and six faces the valid ranges are 0 to 1 and 0 to 5, so each selector is just
  // outside one of them.
  for (const render::SurfaceSelector& bad : {render::SurfaceSelector{2, 0, 0}, render::SurfaceSelector{0, 0, 6},
                                             render::SurfaceSelector{-1, 0, 0}}) {
    try {
      impl.Lock(record, 1, bad);
      ADD_FAILURE() << "locked level " << bad.Level << " face " << bad.Face;
    } catch (const render::TextureError& e) {
      EXPECT_EQ(e.Code(), render::TextureLockError);
    }
  }
}

TEST_F(NullRendererTest, TextureFilesAreSharedByNameAndReadAgainAfterTheLastHolder) {
  TempFolder folder;
  folder.Write("grass.dds", "DDS imagebytes");
  const poly::PolyContext context(poly::PolyContext_Impl_CRT::Create(folder.Root()));

  render::TexturePtr first(new render::Texture(L"grass.dds", context));
  render::TexturePtr second(new render::Texture(L"grass.dds", context));
  ASSERT_NE(first->GetImpl(), nullptr);
  EXPECT_EQ(first->GetImpl(), second->GetImpl());
  EXPECT_TRUE(render::SameResource(first, second));
  EXPECT_EQ(first->GetImpl()->GetResourceName(), L"grass.dds");

  render::SurfaceData record;
  first->GetImpl()->Lock(record, 1, render::SurfaceSelector());
  // The null renderer does not decode the file: the surface is its raw content, with the length of
  // 14 bytes as the pitch.
  EXPECT_EQ(record.Format, render::FormatRawFileBytes);
  EXPECT_EQ(record.Pitch, 14);
  EXPECT_EQ(std::memcmp(record.Data, "DDS imagebytes", 14), 0);

  // Both handles must go, since either one would keep the shared implementation registered. With
  // the file removed next, a third texture can only succeed if something was still cached.
  first = second = nullptr;
  EXPECT_EQ(Renderer().RegisteredTextures(), 1u);  // the font's
  std::filesystem::remove(folder / "grass.dds");
  const render::Texture third(L"grass.dds", context);
  EXPECT_EQ(third.GetImpl(), nullptr);  // read again, and now it is missing
  EXPECT_EQ(third.GetData()->GetName(), L"grass.dds");
}

TEST_F(NullRendererTest, NamedTexturesReadThroughTheFileSystemRoot) {
  TempFolder folder;
  folder.Write("sky.tga", "sky");
  // Mounting makes the folder answer for names that start with Media/, so Media/sky.tga is read
  // from sky.tga in it.
  poly::CreateRootContext()->Mount(L"Media/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  const render::Texture found(L"Media/sky.tga");
  const render::Texture missing(L"Media/none.tga");
  // The flag skips the file even though it exists, and leaves the texture with the default data.
  const render::Texture skipped(L"Media/sky.tga", true);
  EXPECT_NE(found.GetImpl(), nullptr);
  EXPECT_EQ(missing.GetImpl(), nullptr);
  EXPECT_EQ(skipped.GetImpl(), nullptr);
  EXPECT_EQ(skipped.GetData(), render::GetDefaultTextureData());
}

TEST(SameResourceOf, EmptyAndUnrealisedHandles) {
  const render::TexturePtr none;
  const render::TexturePtr a(new render::Texture()), b(new render::Texture());
  EXPECT_TRUE(render::SameResource(none, none));
  EXPECT_FALSE(render::SameResource(none, a));
  EXPECT_TRUE(render::SameResource(a, a));
  // Neither texture has an implementation, but two missing ones do not count as the same resource;
  // only the very same texture, or two empty handles, do.
  EXPECT_FALSE(render::SameResource(a, b));
}

}  // namespace
