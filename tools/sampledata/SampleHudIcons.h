#pragma once
// The game screen's icons, "GUI/hud_icons.dds": one picture for the order buttons, the unit status
// panel's bars and its behaviour choices, drawn here from simple line glyphs. The GUI resources
// (SampleGuiResources.cpp) point their controls at its cells.
#include <filesystem>

#include "Gui/GuiTypes.h"

namespace sampledata::hud {

constexpr const wchar_t* IconTexture = L"GUI/hud_icons.dds";

// What a glyph shows. The buttons' glyphs come first (the minimap's last: the strategic map, the
// minimap's tactical and whole-map modes).
enum Glyph {
  Move, Attack, Assault, FireAt, Turn, Mine, Supply, Heal, Search, Unload, Stop, Deploy, Menu, Pause, Hide, Open,
  MapScreen, TacticalView, WholeMap,
  Health, Ammo, Ammo2, Fuel, Experience,
  Hold, Free, HoldFire, FireAtWill, Standing, Crouching, Lying, Walk, Run,
  GlyphCount
};

// The five state cells (normal, hover, pushed, pushed and hovered, disabled) of a button of 56 x 18 pixels with
// the glyph, side by side.
gui::Rect ButtonCells(Glyph glyph);
// The three state cells (normal, hover, disabled) of a behaviour choice's item, 16 x 16 pixels each,
// side by side.
gui::Rect ChoiceCells(Glyph glyph);
// A bar's icon, 10 x 10 pixels.
gui::Rect BarIcon(Glyph glyph);

// Draws the picture and writes it to the file as DDS.
void WriteIcons(const std::filesystem::path& file);

}  // namespace sampledata::hud
