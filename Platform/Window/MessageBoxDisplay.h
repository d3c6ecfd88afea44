#pragma once
// The system's box measured on its X display: SDL's box there draws its text in a font set of the X
// server's core fonts, centred on the screen; the text is laid out (MessageBoxLayout.h) in the same
// font for the same screen before the box is made.
#include <string>

namespace platform {

// The text fitted to the box on the display the environment names; unchanged where no X display or no
// such font answers (SDL shows no box of its own there either). `answered`, when given, says whether
// the display answered.
std::string FitBoxTextToDisplay(const std::string& text, bool* answered = nullptr);

// A display server busy with other clients may turn a connection away for a moment: the box's
// connections are tried this many times, with PauseBeforeTry (0.2, 0.4, 0.8 s) before each try again.
constexpr int BoxDisplayAttempts = 4;
void PauseBeforeTry(int attempt);

}  // namespace platform
