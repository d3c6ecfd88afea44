#pragma once
// The text of the system's message box laid out to fit its screen. SDL's box on X puts each line of its
// text on one line of the box, as wide as the longest and never wider than it is given; a long message
// made a box wider than the screen, centred, cut off at both ends. So the text is wrapped first, as a
// system's own box wraps it: at blanks, to a width that leaves the box well inside the screen, the box
// growing in height to hold the lines.
#include <functional>
#include <string>

namespace platform {

// What the layout knows of the display and of the box's font.
struct BoxMetrics {
  // The width in pixels of a line of UTF-8 text in the box's font.
  std::function<int(const std::string& line)> textWidth;
  // The height of a line of the font.
  int lineHeight = 0;
  // The screen the box is centred on.
  int screenWidth = 0;
  int screenHeight = 0;
};

// SDL's box around its text (its X box: margins of a line on each side, two lines above, the buttons
// below the text in four more) and the room kept free at the screen's edges for a window manager's frame.
struct BoxFrame {
  static int Width(int lineHeight) { return 2 * (lineHeight + 2); }
  static int Height(int lineHeight, int lines) { return (lines + 6) * (lineHeight + 2); }
  static constexpr int ScreenMargin = 64;
};

// The text with line feeds where its lines break: every line of a paragraph as wide as fits the box's
// text width (five eighths of the screen's width, less the box's margins), broken at blanks, a word
// wider than that where it must (never inside a character); the paragraphs' own line feeds kept. A
// text whose box would still be taller than the screen is wrapped to the screen's whole width, and
// what does not fit even then ends in "..." on its last line. Unchanged when the metrics are unusable
// (no screen or no font measured).
std::string FitBoxText(const std::string& text, const BoxMetrics& metrics);

}  // namespace platform
