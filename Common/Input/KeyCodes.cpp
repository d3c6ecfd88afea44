/*
 * Builds the table that gives a key code its name, indexed by the code itself. A sparse list holds
 * the named codes, and a compile-time function spreads it over an array with one entry for each
 * code below KeyCount. Codes without a name still get an entry, so looking up a code in range
 * needs no search and no check for gaps.
 */
#include "Input/KeyCodes.h"

#include <array>

namespace input {
namespace {

// Rows may stand in any order, since each is placed by its code; if two share a code, the later
// one silently wins. Names must not contain '+' or '|', which separate terms and alternatives in
// binding strings. DirectInputHandler adds a button number to a base code, so the numbered button
// runs must stay consecutive.
constexpr KeyName kNamed[] = {
    {L"ESCAPE", 1}, {L"1", 2}, {L"2", 3}, {L"3", 4}, {L"4", 5}, {L"5", 6}, {L"6", 7}, {L"7", 8}, {L"8", 9},
    {L"9", 10}, {L"0", 11}, {L"MINUS", 12}, {L"EQUAL", 13}, {L"BACKSPACE", 14}, {L"TAB", 15}, {L"Q", 16},
    {L"W", 17}, {L"E", 18}, {L"R", 19}, {L"T", 20}, {L"Y", 21}, {L"U", 22}, {L"I", 23}, {L"O", 24},
    {L"P", 25}, {L"[", 26}, {L"]", 27}, {L"ENTER", 28}, {L"LCTRL", 29}, {L"A", 30}, {L"S", 31}, {L"D", 32},
    {L"F", 33}, {L"G", 34}, {L"H", 35}, {L"J", 36}, {L"K", 37}, {L"L", 38}, {L";", 39}, {L"'", 40},
    {L"`", 41}, {L"LSHIFT", 42}, {L"BACKSLASH", 43}, {L"Z", 44}, {L"X", 45}, {L"C", 46}, {L"V", 47},
    {L"B", 48}, {L"N", 49}, {L"M", 50}, {L"COMMA", 51}, {L"PERIOD", 52}, {L"SLASH", 53}, {L"RSHIFT", 54},
    {L"PADMULTIPLY", 55}, {L"LALT", 56}, {L"SPACE", 57}, {L"CAPSLOCK", 58}, {L"F1", 59}, {L"F2", 60},
    {L"F3", 61}, {L"F4", 62}, {L"F5", 63}, {L"F6", 64}, {L"F7", 65}, {L"F8", 66}, {L"F9", 67},
    {L"F10", 68}, {L"NUMLOCK", 69}, {L"SCROLLLOCK", 70}, {L"PAD7", 71}, {L"PAD8", 72}, {L"PAD9", 73},
    {L"PADMINUS", 74}, {L"PAD4", 75}, {L"PAD5", 76}, {L"PAD6", 77}, {L"PADPLUS", 78}, {L"PAD1", 79},
    {L"PAD2", 80}, {L"PAD3", 81}, {L"PAD0", 82}, {L"PADPERIOD", 83}, {L"F11", 87}, {L"F12", 88},
    {L"F13", 100}, {L"F14", 101}, {L"F15", 102}, {L"SHIFT", 128}, {L"CTRL", 129}, {L"ALT", 130},
    {L"PADENTER", 156}, {L"RCTRL", 157}, {L"MUTE", 160}, {L"PADCOMMA", 179}, {L"PADSLASH", 181},
    {L"PRINTSCRN", 183}, {L"RALT", 184}, {L"PAUSE", 197}, {L"HOME", 199}, {L"UP", 200}, {L"PAGEUP", 201},
    {L"LEFT", 203}, {L"RIGHT", 205}, {L"END", 207}, {L"DOWN", 208}, {L"PAGEDN", 209}, {L"INSERT", 210},
    {L"DELETE", 211}, {L"LWIN", 219}, {L"RWIN", 220}, {L"APPS", 221}, {L"AXISX", 237}, {L"AXISY", 238},
    {L"AXISZ", 239}, {L"MBTN0", 240}, {L"MBTN1", 241}, {L"MBTN2", 242}, {L"MBTN3", 243}, {L"MBTN4", 244},
    {L"MBTN5", 245}, {L"MBTN6", 246}, {L"MBTN7", 247}, {L"DBLCLICK0", 248}, {L"DBLCLICK1", 249},
    {L"DBLCLICK2", 250}, {L"DBLCLICK3", 251}, {L"DBLCLICK4", 252}, {L"DBLCLICK5", 253}, {L"DBLCLICK6", 254},
    {L"DBLCLICK7", 255}, {L"JOYLX", 256}, {L"JOYLY", 257}, {L"JOYRX", 258}, {L"JOYRY", 259},
    {L"JBUTTON0", 260}, {L"JBUTTON1", 261}, {L"JBUTTON2", 262}, {L"JBUTTON3", 263}, {L"JBUTTON4", 264},
    {L"JBUTTON5", 265}, {L"JBUTTON6", 266}, {L"JBUTTON7", 267}, {L"JBUTTON8", 268}, {L"JBUTTON9", 269},
    {L"JBUTTON10", 270}, {L"JBUTTON11", 271}, {L"JBUTTON12", 272}, {L"JBUTTON13", 273}, {L"JBUTTON14", 274},
    {L"JBUTTON15", 275}, {L"JPOV0", 276}, {L"JPOV90", 277}, {L"JPOV180", 278}, {L"JPOV270", 279},
};

// Runs during compilation, so a listed code of KeyCount or more stops the build instead of writing
// past the array.
constexpr std::array<KeyName, KeyCount> MakeKeyNames() {
  std::array<KeyName, KeyCount> names{};
  // Unlisted codes, such as 84, share the name "res" but keep their own number, so an entry's Code
  // always equals its index.
  for (std::size_t code = 0; code < KeyCount; ++code) names[code] = KeyName{L"res", static_cast<std::uint16_t>(code)};
  // Must follow the fill, which would otherwise overwrite the names: Q, for example, replaces the
  // placeholder at index 16.
  for (const KeyName& named : kNamed) names[named.Code] = named;
  return names;
}

}  // namespace

// Constant-initialised: usable from other static initialisers.
constexpr std::array<KeyName, KeyCount> KeyNames = MakeKeyNames();

}  // namespace input
