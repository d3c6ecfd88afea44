#pragma once
// Key bindings and the default binding tables. A binding string names one or more key combinations
// for one action id.
//
//   binding     := alternative ('|' alternative)*
//   alternative := ('!' | '^') term ('+' term)*      '!' loose, '^' exact
//   term        := ['\' | '/' | '_'] key-name         Pressed (also without prefix), Released, Held
//
// A loose binding matches a poll whose reported codes hold all of its codes, whatever else is down; an
// exact one also needs the same Shift, Ctrl and Alt states and the same number of other held keys.
// Example: "^_CTRL+\1" fires in the poll in which 1 goes down while a Ctrl key is held and nothing
// else is. The strings come from the program's own tables below; UserInput parses and matches them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Input/KeyCodes.h"

namespace input {

struct Binding {
  InputCodes Codes;  // sorted ascending as 32-bit values
  // The modifier states of the codes (0 when the group is absent), computed once when parsed.
  std::int32_t Shift = 0;
  std::int32_t Ctrl = 0;
  std::int32_t Alt = 0;
  std::uint8_t Exact = 0;
  std::int16_t ActionID = 0;
  std::int32_t HeldCount = 0;  // the held count of Codes, kept for matching
};

struct BindingDef {
  std::int32_t ActionID;
  std::wstring_view Binding;
};

// The default tables, in the order they are added.
extern const BindingDef DefaultHotkeys[6];      // the application's, for its whole life
extern const BindingDef GameMouseBindings[15];  // the game screen's mouse and joystick buttons
extern const BindingDef GameKeyBindings0[76];   // the game screen's keys, keyboard scheme 0
extern const BindingDef GameKeyBindings1[75];   // keyboard scheme 1

// The game screen's key table for a profile's keyboard scheme (1, else 0), with its length.
const BindingDef* GameKeyBindings(int scheme, std::size_t& count);

}  // namespace input
