#pragma once
// The records, enumerations and result codes of the gfx device layer. The renderer was written against
// a Direct3D 9 device, so every number here is the one that device uses (render-state numbers, format
// codes, FVF bits, result codes): the renderer's tables, its defaults and the values stored in its data
// pass through unchanged. Only what the renderer calls is here.
#include <cstdint>

namespace gfx {

using Result = std::int32_t;
using Color = std::uint32_t;  // packed 0xAARRGGBB, as the renderer packs its colours
using WindowHandle = void*;   // a window of the platform window layer; opaque here

constexpr Result ResultOk = 0;
constexpr Result ResultFail = static_cast<Result>(0x80004005u);          // unspecified failure
constexpr Result ResultOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result ResultInvalidArg = static_cast<Result>(0x80070057u);
constexpr Result ResultNoInterface = static_cast<Result>(0x80004002u);
constexpr Result ResultDeviceLost = static_cast<Result>(0x88760868u);
constexpr Result ResultDeviceNotReset = static_cast<Result>(0x88760869u);
constexpr Result ResultNotAvailable = static_cast<Result>(0x8876086Au);
constexpr Result ResultInvalidCall = static_cast<Result>(0x8876086Cu);
constexpr Result ResultOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
constexpr Result ResultWasStillDrawing = static_cast<Result>(0x8876021Cu);

inline bool Succeeded(Result r) { return r >= 0; }
inline bool Failed(Result r) { return r < 0; }

constexpr int SdkVersion = 32;
constexpr unsigned DefaultAdapter = 0;

enum DeviceType : std::uint32_t { DeviceTypeHal = 1, DeviceTypeRef = 2, DeviceTypeSoftware = 3, DeviceTypeNullRef = 4 };

// Behaviour flags of device creation.
enum CreateFlags : std::uint32_t {
  CreateFpuPreserve = 0x02,
  CreateMultithreaded = 0x04,
  CreateSoftwareVertexProcessing = 0x20,
  CreateHardwareVertexProcessing = 0x40,
  CreateMixedVertexProcessing = 0x80,
};

// Texel, depth, index and vertex-data formats, by their Direct3D 9 codes.
enum Format : std::uint32_t {
  FormatUnknown = 0,
  FormatR8G8B8 = 20,
  FormatA8R8G8B8 = 21,
  FormatX8R8G8B8 = 22,
  FormatR5G6B5 = 23,
  FormatX1R5G5B5 = 24,
  FormatA1R5G5B5 = 25,
  FormatA4R4G4B4 = 26,
  FormatR3G3B2 = 27,
  FormatA8 = 28,
  FormatA8R3G3B2 = 29,
  FormatX4R4G4B4 = 30,
  FormatA2B10G10R10 = 31,
  FormatA8B8G8R8 = 32,
  FormatX8B8G8R8 = 33,
  FormatG16R16 = 34,
  FormatA2R10G10B10 = 35,
  FormatA16B16G16R16 = 36,
  FormatA8P8 = 40,
  FormatP8 = 41,
  FormatL8 = 50,
  FormatA8L8 = 51,
  FormatA4L4 = 52,
  FormatV8U8 = 60,
  FormatL6V5U5 = 61,
  FormatX8L8V8U8 = 62,
  FormatQ8W8V8U8 = 63,
  FormatV16U16 = 64,
  FormatA2W10V10U10 = 67,
  FormatD16Lockable = 70,
  FormatD32 = 71,
  FormatD15S1 = 73,
  FormatD24S8 = 75,
  FormatD24X8 = 77,
  FormatD24X4S4 = 79,
  FormatD16 = 80,
  FormatL16 = 81,
  FormatD32FLockable = 82,
  FormatD24FS8 = 83,
  FormatVertexData = 100,
  FormatIndex16 = 101,
  FormatIndex32 = 102,
  FormatQ16W16V16U16 = 110,
  FormatR16F = 111,
  FormatG16R16F = 112,
  FormatA16B16G16R16F = 113,
  FormatR32F = 114,
  FormatG32R32F = 115,
  FormatA32B32G32R32F = 116,
  FormatCxV8U8 = 117,
  FormatDXT1 = 0x31545844,  // the four characters "DXT1"
  FormatDXT2 = 0x32545844,
  FormatDXT3 = 0x33545844,
  FormatDXT4 = 0x34545844,
  FormatDXT5 = 0x35545844,
};

bool IsDepthFormat(Format format);
bool IsStencilFormat(Format format);
bool IsCompressedFormat(Format format);
// Bytes of one texel; for block-compressed formats the bytes of one 4 x 4 block; 0 for unknown formats.
unsigned FormatBytes(Format format);
// Bytes of one row of a surface of that width (block rows for compressed formats).
unsigned RowPitch(Format format, unsigned width);
// Rows of a surface of that height in memory (block rows for compressed formats).
unsigned RowCount(Format format, unsigned height);

enum Pool : std::uint32_t { PoolDefault = 0, PoolManaged = 1, PoolSystemMem = 2, PoolScratch = 3 };

enum Usage : std::uint32_t {
  UsageRenderTarget = 0x01,
  UsageDepthStencil = 0x02,
  UsageWriteOnly = 0x08,
  UsageSoftwareProcessing = 0x10,
  UsageDoNotClip = 0x20,
  UsagePoints = 0x40,
  UsageDynamic = 0x200,
  UsageAutoGenMipMap = 0x400,
};

enum ResourceType : std::uint32_t {
  ResourceSurface = 1,
  ResourceVolume = 2,
  ResourceTexture = 3,
  ResourceVolumeTexture = 4,
  ResourceCubeTexture = 5,
  ResourceVertexBuffer = 6,
  ResourceIndexBuffer = 7,
};

enum LockFlags : std::uint32_t {
  LockReadOnly = 0x10,
  LockDiscard = 0x2000,
  LockNoOverwrite = 0x1000,
  LockNoSysLock = 0x800,
};

enum ClearFlags : std::uint32_t { ClearTarget = 1, ClearZBuffer = 2, ClearStencil = 4 };

enum SwapEffect : std::uint32_t { SwapDiscard = 1, SwapFlip = 2, SwapCopy = 3 };

enum PresentInterval : std::uint32_t { PresentIntervalDefault = 0, PresentIntervalOne = 1, PresentIntervalImmediate = 0x80000000u };

enum MultiSampleType : std::uint32_t { MultiSampleNone = 0 };

enum BackBufferType : std::uint32_t { BackBufferMono = 0 };

enum CubeFace : std::uint32_t { CubePositiveX = 0, CubeNegativeX, CubePositiveY, CubeNegativeY, CubePositiveZ, CubeNegativeZ };

enum PrimitiveType : std::uint32_t {
  PrimitivePointList = 1,
  PrimitiveLineList = 2,
  PrimitiveLineStrip = 3,
  PrimitiveTriangleList = 4,
  PrimitiveTriangleStrip = 5,
  PrimitiveTriangleFan = 6,
};
// Vertices used by a draw of that many primitives; 0 for an unknown type.
unsigned VerticesOfPrimitives(PrimitiveType type, unsigned count);

enum TransformState : std::uint32_t {
  TransformView = 2,
  TransformProjection = 3,
  TransformTexture0 = 16,  // to TransformTexture7 = 23
  TransformWorld = 256,    // TransformWorld + n is world matrix n, up to 511
};

// Render states: the 103 numbers the device defines, with their meaning as values take it.
enum RenderState : std::uint32_t {
  RsZEnable = 7,
  RsFillMode = 8,
  RsShadeMode = 9,
  RsZWriteEnable = 14,
  RsAlphaTestEnable = 15,
  RsLastPixel = 16,
  RsSrcBlend = 19,
  RsDestBlend = 20,
  RsCullMode = 22,
  RsZFunc = 23,
  RsAlphaRef = 24,
  RsAlphaFunc = 25,
  RsDitherEnable = 26,
  RsAlphaBlendEnable = 27,
  RsFogEnable = 28,
  RsSpecularEnable = 29,
  RsFogColor = 34,
  RsFogTableMode = 35,
  RsFogStart = 36,
  RsFogEnd = 37,
  RsFogDensity = 38,
  RsRangeFogEnable = 48,
  RsStencilEnable = 52,
  RsStencilFail = 53,
  RsStencilZFail = 54,
  RsStencilPass = 55,
  RsStencilFunc = 56,
  RsStencilRef = 57,
  RsStencilMask = 58,
  RsStencilWriteMask = 59,
  RsTextureFactor = 60,
  RsWrap0 = 128,  // to RsWrap7 = 135
  RsClipping = 136,
  RsLighting = 137,
  RsAmbient = 139,
  RsFogVertexMode = 140,
  RsColorVertex = 141,
  RsLocalViewer = 142,
  RsNormalizeNormals = 143,
  RsDiffuseMaterialSource = 145,
  RsSpecularMaterialSource = 146,
  RsAmbientMaterialSource = 147,
  RsEmissiveMaterialSource = 148,
  RsVertexBlend = 151,
  RsClipPlaneEnable = 152,
  RsPointSize = 154,
  RsPointSizeMin = 155,
  RsPointSpriteEnable = 156,
  RsPointScaleEnable = 157,
  RsPointScaleA = 158,
  RsPointScaleB = 159,
  RsPointScaleC = 160,
  RsMultiSampleAntialias = 161,
  RsMultiSampleMask = 162,
  RsPatchEdgeStyle = 163,
  RsDebugMonitorToken = 165,
  RsPointSizeMax = 166,
  RsIndexedVertexBlendEnable = 167,
  RsColorWriteEnable = 168,
  RsTweenFactor = 170,
  RsBlendOp = 171,
  RsPositionDegree = 172,
  RsNormalDegree = 173,
  RsScissorTestEnable = 174,
  RsSlopeScaleDepthBias = 175,
  RsAntialiasedLineEnable = 176,
  RsMinTessellationLevel = 178,
  RsMaxTessellationLevel = 179,
  RsAdaptiveTessX = 180,
  RsAdaptiveTessY = 181,
  RsAdaptiveTessZ = 182,
  RsAdaptiveTessW = 183,
  RsEnableAdaptiveTessellation = 184,
  RsTwoSidedStencilMode = 185,
  RsCcwStencilFail = 186,
  RsCcwStencilZFail = 187,
  RsCcwStencilPass = 188,
  RsCcwStencilFunc = 189,
  RsColorWriteEnable1 = 190,
  RsColorWriteEnable2 = 191,
  RsColorWriteEnable3 = 192,
  RsBlendFactor = 193,
  RsSrgbWriteEnable = 194,
  RsDepthBias = 195,
  RsWrap8 = 198,  // to RsWrap15 = 205
  RsSeparateAlphaBlendEnable = 206,
  RsSrcBlendAlpha = 207,
  RsDestBlendAlpha = 208,
  RsBlendOpAlpha = 209,
};

constexpr unsigned RenderStateCount = 256;  // slots of a render-state table, indexed by number
constexpr unsigned DefinedRenderStateCount = 103;
// The defined render-state numbers in increasing order.
extern const RenderState DefinedRenderStates[DefinedRenderStateCount];
// The device's value of a render state after creation and after every reset; pointSizeMax is the
// device's largest point size as a float.
std::uint32_t DefaultRenderState(RenderState state, float pointSizeMax);

inline std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  static_assert(sizeof u == sizeof f, "float is 32 bits");
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(std::uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

enum CompareFunc : std::uint32_t { CmpNever = 1, CmpLess, CmpEqual, CmpLessEqual, CmpGreater, CmpNotEqual, CmpGreaterEqual, CmpAlways };
enum Blend : std::uint32_t {
  BlendZero = 1, BlendOne, BlendSrcColor, BlendInvSrcColor, BlendSrcAlpha, BlendInvSrcAlpha, BlendDestAlpha,
  BlendInvDestAlpha, BlendDestColor, BlendInvDestColor, BlendSrcAlphaSat, BlendBothSrcAlpha, BlendBothInvSrcAlpha,
  BlendBlendFactor, BlendInvBlendFactor,
};
enum BlendOp : std::uint32_t { BlendOpAdd = 1, BlendOpSubtract, BlendOpRevSubtract, BlendOpMin, BlendOpMax };
enum CullMode : std::uint32_t { CullNone = 1, CullCW = 2, CullCCW = 3 };
enum FillMode : std::uint32_t { FillPoint = 1, FillWireframe = 2, FillSolid = 3 };
enum StencilOp : std::uint32_t { StencilKeep = 1, StencilZero, StencilReplace, StencilIncrSat, StencilDecrSat, StencilInvert, StencilIncr, StencilDecr };
enum FogMode : std::uint32_t { FogNone = 0, FogExp = 1, FogExp2 = 2, FogLinear = 3 };
enum ZBufferType : std::uint32_t { ZBufferFalse = 0, ZBufferTrue = 1, ZBufferUseW = 2 };

enum SamplerState : std::uint32_t {
  SampAddressU = 1,
  SampAddressV = 2,
  SampAddressW = 3,
  SampBorderColor = 4,
  SampMagFilter = 5,
  SampMinFilter = 6,
  SampMipFilter = 7,
  SampMipMapLodBias = 8,
  SampMaxMipLevel = 9,
  SampMaxAnisotropy = 10,
  SampSrgbTexture = 11,
  SampElementIndex = 12,
  SampDMapOffset = 13,
};
constexpr unsigned SamplerStateCount = 15;  // slots of a sampler record, indexed by number
constexpr unsigned DefinedSamplerStateCount = 13;
std::uint32_t DefaultSamplerState(SamplerState state);

enum TextureAddress : std::uint32_t { AddressWrap = 1, AddressMirror, AddressClamp, AddressBorder, AddressMirrorOnce };
enum TextureFilter : std::uint32_t { FilterNone = 0, FilterPoint, FilterLinear, FilterAnisotropic };

enum TextureStageState : std::uint32_t {
  TssColorOp = 1,
  TssColorArg1 = 2,
  TssColorArg2 = 3,
  TssAlphaOp = 4,
  TssAlphaArg1 = 5,
  TssAlphaArg2 = 6,
  TssBumpEnvMat00 = 7,
  TssBumpEnvMat01 = 8,
  TssBumpEnvMat10 = 9,
  TssBumpEnvMat11 = 10,
  TssTexCoordIndex = 11,
  TssBumpEnvLScale = 22,
  TssBumpEnvLOffset = 23,
  TssTextureTransformFlags = 24,
  TssColorArg0 = 26,
  TssAlphaArg0 = 27,
  TssResultArg = 28,
  TssConstant = 32,
};
constexpr unsigned StageStateCount = 36;  // slots of a stage record, indexed by number
constexpr unsigned DefinedStageStateCount = 18;
extern const TextureStageState DefinedStageStates[DefinedStageStateCount];
std::uint32_t DefaultStageState(unsigned stage, TextureStageState state);

enum TextureOp : std::uint32_t {
  TopDisable = 1, TopSelectArg1, TopSelectArg2, TopModulate, TopModulate2x, TopModulate4x, TopAdd, TopAddSigned,
  TopAddSigned2x, TopSubtract, TopAddSmooth, TopBlendDiffuseAlpha, TopBlendTextureAlpha, TopBlendFactorAlpha,
};
enum TextureArg : std::uint32_t {
  TaDiffuse = 0, TaCurrent = 1, TaTexture = 2, TaTFactor = 3, TaSpecular = 4, TaTemp = 5, TaConstant = 6,
  TaSelectMask = 0x0F, TaComplement = 0x10, TaAlphaReplicate = 0x20,
};

// Flexible vertex format bits.
enum Fvf : std::uint32_t {
  FvfXyz = 0x002,
  FvfXyzRhw = 0x004,
  FvfXyzB1 = 0x006,
  FvfXyzB2 = 0x008,
  FvfXyzB3 = 0x00A,
  FvfXyzB4 = 0x00C,
  FvfXyzB5 = 0x00E,
  FvfXyzW = 0x4002,
  FvfPositionMask = 0x400E,
  FvfNormal = 0x010,
  FvfPSize = 0x020,
  FvfDiffuse = 0x040,
  FvfSpecular = 0x080,
  FvfTexCountMask = 0xF00,
  FvfTexCountShift = 8,
  FvfTex1 = 0x100,
  FvfTex2 = 0x200,
  FvfLastBetaUByte4 = 0x1000,
  FvfLastBetaD3DColor = 0x8000,
};
// The size bits of texture-coordinate set `set`: 0 two floats, 1 three, 2 four, 3 one.
inline std::uint32_t FvfTexCoordSize3(unsigned set) { return 1u << (set * 2 + 16); }
inline std::uint32_t FvfTexCoordSize4(unsigned set) { return 2u << (set * 2 + 16); }
inline std::uint32_t FvfTexCoordSize1(unsigned set) { return 3u << (set * 2 + 16); }

enum DeclType : std::uint8_t {
  DeclFloat1 = 0, DeclFloat2 = 1, DeclFloat3 = 2, DeclFloat4 = 3, DeclD3DColor = 4, DeclUByte4 = 5, DeclShort2 = 6,
  DeclShort4 = 7, DeclUByte4N = 8, DeclShort2N = 9, DeclShort4N = 10, DeclUShort2N = 11, DeclUShort4N = 12,
  DeclUDec3 = 13, DeclDec3N = 14, DeclFloat16x2 = 15, DeclFloat16x4 = 16, DeclUnused = 17,
};
enum DeclMethod : std::uint8_t { DeclMethodDefault = 0 };
enum DeclUsage : std::uint8_t {
  DeclUsagePosition = 0, DeclUsageBlendWeight = 1, DeclUsageBlendIndices = 2, DeclUsageNormal = 3, DeclUsagePSize = 4,
  DeclUsageTexCoord = 5, DeclUsageTangent = 6, DeclUsageBinormal = 7, DeclUsageTessFactor = 8,
  DeclUsagePositionT = 9, DeclUsageColor = 10, DeclUsageFog = 11, DeclUsageDepth = 12, DeclUsageSample = 13,
};

// One element of a vertex declaration; a list ends with DeclEnd().
struct VertexElement {
  std::uint16_t Stream = 0;
  std::uint16_t Offset = 0;
  std::uint8_t Type = DeclUnused;
  std::uint8_t Method = DeclMethodDefault;
  std::uint8_t Usage = 0;
  std::uint8_t UsageIndex = 0;
};
constexpr VertexElement DeclEnd() { return VertexElement{0xFF, 0, DeclUnused, 0, 0, 0}; }
inline bool IsDeclEnd(const VertexElement& e) { return e.Stream == 0xFF; }
// Bytes of one element of that type; 0 for DeclUnused and unknown types.
unsigned DeclTypeSize(std::uint8_t type);

// The attribute location a vertex element of that usage and index feeds in every shader, or -1 when
// the pair has none. Shaders declare their inputs at these locations.
int AttributeLocation(std::uint8_t usage, std::uint8_t usageIndex);
constexpr int MaxAttributes = 16;

struct Rect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct Box {
  std::uint32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Front = 0, Back = 0;
};
struct LockedRect {
  std::int32_t Pitch = 0;
  void* Bits = nullptr;
};
struct LockedBox {
  std::int32_t RowPitch = 0;
  std::int32_t SlicePitch = 0;
  void* Bits = nullptr;
};

struct Viewport {
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
};

struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};
struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct Material {
  ColorValue Diffuse, Ambient, Specular, Emissive;
  float Power = 0.0f;
};

enum LightType : std::uint32_t { LightPoint = 1, LightSpot = 2, LightDirectional = 3 };
struct Light {
  std::uint32_t Type = LightDirectional;
  ColorValue Diffuse, Specular, Ambient;
  Vector3 Position, Direction;
  float Range = 0, Falloff = 0, Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0, Theta = 0, Phi = 0;
};

struct PresentParameters {
  std::uint32_t BackBufferWidth = 0;
  std::uint32_t BackBufferHeight = 0;
  Format BackBufferFormat = FormatUnknown;
  std::uint32_t BackBufferCount = 0;
  MultiSampleType MultiSample = MultiSampleNone;
  std::uint32_t MultiSampleQuality = 0;
  std::uint32_t SwapEffect = 0;
  WindowHandle DeviceWindow = nullptr;
  std::int32_t Windowed = 0;
  std::int32_t EnableAutoDepthStencil = 0;
  Format AutoDepthStencilFormat = FormatUnknown;
  std::uint32_t Flags = 0;
  std::uint32_t FullScreenRefreshRate = 0;
  std::uint32_t PresentationInterval = 0;
};

struct SurfaceDesc {
  gfx::Format Format = FormatUnknown;
  ResourceType Type = ResourceSurface;
  std::uint32_t Usage = 0;
  gfx::Pool Pool = PoolDefault;
  MultiSampleType MultiSample = MultiSampleNone;
  std::uint32_t MultiSampleQuality = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

struct VolumeDesc {
  gfx::Format Format = FormatUnknown;
  ResourceType Type = ResourceVolume;
  std::uint32_t Usage = 0;
  gfx::Pool Pool = PoolDefault;
  std::uint32_t Width = 0, Height = 0, Depth = 0;
};

struct BufferDesc {
  gfx::Format Format = FormatVertexData;
  ResourceType Type = ResourceVertexBuffer;
  std::uint32_t Usage = 0;
  gfx::Pool Pool = PoolDefault;
  std::uint32_t Size = 0;
  std::uint32_t FVF = 0;  // vertex buffers only
};

// What a device can do; only the members the renderer reads.
struct Caps {
  std::uint32_t MaxTextureWidth = 4096;
  std::uint32_t MaxTextureHeight = 4096;
  std::uint32_t MaxVolumeExtent = 256;
  std::uint32_t MaxSimultaneousTextures = 8;
  std::uint32_t MaxTextureBlendStages = 8;
  std::uint32_t MaxStreams = 16;
  std::uint32_t MaxStreamStride = 255;
  std::uint32_t MaxPrimitiveCount = 0xFFFFF;
  std::uint32_t MaxVertexIndex = 0xFFFFFF;
  float MaxPointSize = 64.0f;
  std::uint32_t VertexShaderVersion = 0xFFFE0300;  // vs_3_0
  std::uint32_t PixelShaderVersion = 0xFFFF0300;   // ps_3_0
  std::uint32_t MaxVertexShaderConst = 256;
  std::uint32_t NumSimultaneousRTs = 1;
  std::uint32_t MaxAnisotropy = 16;
};

constexpr unsigned VertexShaderFloatRegisters = 256;
constexpr unsigned PixelShaderFloatRegisters = 224;
constexpr unsigned ShaderIntRegisters = 16;
constexpr unsigned ShaderBoolRegisters = 16;

}  // namespace gfx
