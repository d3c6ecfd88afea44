#pragma once
// The keyboard's scan codes and the virtual keys they give on the standard (US) layout. Scan codes are
// numbered as the keyboard device numbers them: the set-1 make code, with bit 7 set for the extended
// keys (those sent with an 0xE0 prefix), so 0x9D is the right Ctrl key.
#include <cstdint>

namespace platform {

// The virtual key at a scan code's position; the side-specific key for Shift, Ctrl and Alt (VK_LSHIFT
// and so on); 0 for unknown codes.
std::uint8_t VirtualKeyFromScanCode(std::uint8_t scanCode);
// VK_SHIFT, VK_CONTROL or VK_MENU for a side-specific modifier key; other keys as they are.
std::uint8_t GenericVirtualKey(std::uint8_t virtualKey);

}  // namespace platform
