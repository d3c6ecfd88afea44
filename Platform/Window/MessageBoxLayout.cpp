#include "Platform/Window/MessageBoxLayout.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform {
namespace {

constexpr const char* Ellipsis = "...";

// The bytes of the UTF-8 character that starts there (a stray byte stands alone).
std::size_t CharLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if ((lead & 0xE0u) == 0xC0u) length = 2;
  if ((lead & 0xF0u) == 0xE0u) length = 3;
  if ((lead & 0xF8u) == 0xF0u) length = 4;
  return std::min(length, text.size() - at);
}

// The longest start of the text, whole characters and at least one, whose width with the suffix fits.
// Widths grow with the text: the search doubles its step until a start no longer fits, then halves it,
// so a long text costs a few measures of about a line each.
std::size_t FittingStart(const std::string& text, const std::string& suffix, int width, const BoxMetrics& metrics) {
  if (text.empty()) return 0;
  std::vector<std::size_t> ends;
  const auto fits = [&](std::size_t count) { return metrics.textWidth(text.substr(0, ends[count - 1]) + suffix) <= width; };
  std::size_t fitting = 1;
  std::size_t at = 0;
  for (std::size_t step = 1;; step *= 2) {
    while (ends.size() < fitting + step && at < text.size()) {
      at += CharLength(text, at);
      ends.push_back(at);
    }
    const std::size_t tried = std::min(fitting + step, ends.size());
    if (tried == fitting || !fits(tried)) {
      // Between fitting (which fits, or is the one character a line always takes) and tried.
      std::size_t low = fitting;
      std::size_t high = tried;
      while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
      }
      return ends[low - 1];
    }
    fitting = tried;
  }
}

// Whether the text fits the width. A long one is measured no further than twice the start that fits:
// its whole width could cost as much as the text, a box's whole text in one word.
bool Fits(const std::string& text, int width, const BoxMetrics& metrics) {
  constexpr std::size_t LongText = 256;
  if (text.size() <= LongText) return metrics.textWidth(text) <= width;
  return FittingStart(text, std::string(), width, metrics) == text.size();
}

// The lines of the text wrapped to the width; no more than `most` of them plus one (a text past that
// is cut anyway).
std::vector<std::string> Wrap(const std::string& text, int width, std::size_t most, const BoxMetrics& metrics) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() <= most) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    bool open = false;
    std::size_t at = 0;
    while (lines.size() <= most) {
      std::size_t blank = paragraph.find(' ', at);
      if (blank == std::string::npos) blank = paragraph.size();
      std::string word = paragraph.substr(at, blank - at);
      if (open && Fits(line + ' ' + word, width, metrics)) {
        line += ' ' + word;
      } else {
        // The blank where the line breaks goes; a word wider than a line is broken where it must.
        if (open) lines.push_back(line);
        while (lines.size() <= most && !Fits(word, width, metrics)) {
          const std::size_t cut = FittingStart(word, std::string(), width, metrics);
          lines.push_back(word.substr(0, cut));
          word.erase(0, cut);
        }
        line = word;
        open = true;
      }
      if (blank == paragraph.size()) break;
      at = blank + 1;
    }
    lines.push_back(line);
    // A text that ends with a line feed ends there, as the box reads it.
    if (end == text.size() || end + 1 == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

}  // namespace

std::string FitBoxText(const std::string& text, const BoxMetrics& metrics) {
  if (!metrics.textWidth || metrics.lineHeight <= 0 || text.empty()) return text;
  const int usableWidth = metrics.screenWidth - BoxFrame::ScreenMargin - BoxFrame::Width(metrics.lineHeight);
  const int readableWidth = std::min(metrics.screenWidth * 5 / 8 - BoxFrame::Width(metrics.lineHeight), usableWidth);
  const int usableHeight = metrics.screenHeight - BoxFrame::ScreenMargin;
  std::size_t most = 1;
  while (BoxFrame::Height(metrics.lineHeight, static_cast<int>(most) + 1) <= usableHeight) ++most;
  if (readableWidth <= 0) return text;
  std::vector<std::string> lines = Wrap(text, readableWidth, most, metrics);
  if (lines.size() <= most) return Joined(lines);
  // Too tall at a reading width: as wide as the screen takes, and cut where even that is full.
  lines = Wrap(text, usableWidth, most, metrics);
  if (lines.size() > most) {
    lines.resize(most);
    std::string& last = lines.back();
    last = last.empty() || Fits(last + Ellipsis, usableWidth, metrics)
               ? last + Ellipsis
               : last.substr(0, FittingStart(last, Ellipsis, usableWidth, metrics)) + Ellipsis;
  }
  return Joined(lines);
}

}  // namespace platform
