#pragma once
// The registry names and effect files of the engine's effects, and the folders and extensions the
// renderer finds effects, textures and fonts by. Each effect class takes its pair from here for its
// get-or-create step (GetSharedEffect); several registry names may share one file.
namespace render {
namespace names {

struct EffectName {
  const wchar_t* registryName;
  const wchar_t* effectFile;
};

constexpr EffectName SoftwareCursor{L"swCursor", L"Effects/swcursor"};
constexpr EffectName FontEffect{L"d3dFontEffect", L"Effects/auxtext"};
constexpr EffectName Coloring{L"ColoringEffect", L"Effects/Coloring"};
constexpr EffectName VertexColoring{L"VertexColoringEffect", L"Effects/vertexcolor"};
constexpr EffectName Coloring2D{L"Coloring2DEffect", L"Effects/coloring_tl"};
constexpr EffectName SilhouetteDraw{L"SilDraw", L"Effects/siluette"};
constexpr EffectName SilhouetteShow{L"SilShow", L"Effects/siluette"};
constexpr EffectName Brush{L"BrushEffect", L"Effects/brush"};
constexpr EffectName ModelSelection{L"MSel", L"Effects/skinsel"};
constexpr EffectName BoxSelection{L"BBSel", L"Effects/skinsel"};
constexpr EffectName PlainWater{L"PlainWaterEffect", L"Effects/plainwater"};

constexpr const wchar_t* EffectFolder = L"Effects/";
constexpr const wchar_t* EffectExtension = L".fx";
constexpr const wchar_t* TextureFolder = L"Textures/";
constexpr const wchar_t* FontFolder = L"Fonts/";
constexpr const wchar_t* FontExtension = L".fnt";
constexpr const wchar_t* DefaultFont = L"Default";

}  // namespace names
}  // namespace render
