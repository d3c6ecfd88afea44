// Compiled alone: Xlib's macros (None, Status, Bool...) would reach the files after it in a batch.
#include "Platform/Window/MessageBoxDisplay.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "Platform/Window/MessageBoxLayout.h"

namespace platform {
namespace {

// The font set SDL's X box makes (SDL_x11messagebox.c), in the locale it sets while it shows the box.
constexpr const char* BoxFont = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";
// The font SDL's box falls back on where that set cannot be made: the text is laid out in it then.
constexpr const char* BoxFontLatin1 = "-*-*-medium-r-normal--0-120-*-*-p-0-iso8859-1";
// Xlib's extents are 16-bit: a longer text is measured a piece at a time, each far below that.
constexpr std::size_t PieceBytes = 256;

int Width(XFontSet font, const std::string& text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + PieceBytes);
    // Not inside a character: back to the start of the one the piece would cut.
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    XRectangle ink{};
    XRectangle logical{};
    Xutf8TextExtents(font, text.data() + at, static_cast<int>(end - at), &ink, &logical);
    width += logical.width;
    at = end;
  }
  return width;
}

// Tried again as the window's own connection is: a box laid out on no display would run off the
// screen. Where none answers SDL shows no box either, and the program says its text on standard error.
Display* OpenBoxDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  for (int attempt = 1;; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    if (attempt == BoxDisplayAttempts) return nullptr;
    PauseBeforeTry(attempt);
  }
}

}  // namespace

void PauseBeforeTry(int attempt) { ::usleep(100000u << std::min(attempt, 3)); }

std::string FitBoxTextToDisplay(const std::string& text, bool* answered) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::setlocale(LC_ALL, "");
  std::string fitted = text;
  Display* display = OpenBoxDisplay();
  if (answered != nullptr) *answered = display != nullptr;
  if (display != nullptr) {
    BoxMetrics metrics;
    metrics.screenWidth = DisplayWidth(display, DefaultScreen(display));
    metrics.screenHeight = DisplayHeight(display, DefaultScreen(display));
    char** missing = nullptr;
    int missingCount = 0;
    XFontSet font = XCreateFontSet(display, BoxFont, &missing, &missingCount, nullptr);
    if (missing != nullptr) XFreeStringList(missing);
    if (font != nullptr) {
      metrics.textWidth = [font](const std::string& line) { return Width(font, line); };
      metrics.lineHeight = XExtentsOfFontSet(font)->max_logical_extent.height;
      fitted = FitBoxText(text, metrics);
      XFreeFontSet(display, font);
    } else if (XFontStruct* latin1 = XLoadQueryFont(display, BoxFontLatin1)) {
      metrics.textWidth = [latin1](const std::string& line) {
        int width = 0;
        for (std::size_t at = 0; at < line.size(); at += PieceBytes) {
          width += XTextWidth(latin1, line.data() + at, static_cast<int>(std::min(PieceBytes, line.size() - at)));
        }
        return width;
      };
      metrics.lineHeight = latin1->ascent + latin1->descent;
      fitted = FitBoxText(text, metrics);
      XFreeFont(display, latin1);
    } else {
      std::fprintf(stderr, "The message box's text is not wrapped: the display \"%s\" has neither font of the box\n",
                   DisplayString(display));
    }
    XCloseDisplay(display);
  }
  std::setlocale(LC_ALL, previous.c_str());
  return fitted;
}

}  // namespace platform
