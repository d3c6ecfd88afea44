// The system box's text laid out for its screen (MessageBoxLayout.h), with a font of fixed-width
// characters; the box on a real display: MessageBoxDisplayTest.cpp and the program's own test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Window/MessageBoxLayout.h"

// Named: its helpers share a batch with other tests' helpers of the same names.
namespace message_box_layout {

using platform::BoxFrame;
using platform::BoxMetrics;
using platform::FitBoxText;

constexpr int CharWidth = 7;
constexpr int LineHeight = 13;

std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Every character 7 pixels wide, a line 13 high; counts the characters it measured.
BoxMetrics Metrics(int width, int height, std::size_t* measured = nullptr) {
  BoxMetrics metrics;
  metrics.textWidth = [measured](const std::string& line) {
    if (measured != nullptr) *measured += Characters(line);
    return static_cast<int>(Characters(line)) * CharWidth;
  };
  metrics.lineHeight = LineHeight;
  metrics.screenWidth = width;
  metrics.screenHeight = height;
  return metrics;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The box SDL makes around the lines, on the screen: its width and height, every line inside it.
struct Box {
  int width = 0;
  int height = 0;
};
Box BoxOf(const std::string& fitted) {
  Box box;
  const std::vector<std::string> lines = Lines(fitted);
  for (const std::string& line : lines) box.width = std::max(box.width, static_cast<int>(Characters(line)) * CharWidth);
  box.width += BoxFrame::Width(LineHeight);
  box.height = BoxFrame::Height(LineHeight, static_cast<int>(lines.size()));
  return box;
}

// The start-up errors' texts, as long as they come.
const std::string ReadOnly =
    "The folder /home/player/games/tactics-data-tree-from-the-sample cannot be written (Read-only file system). The "
    "program keeps its players' profiles (Players/), its scripts' files (ScriptData/), its replays and its log in "
    "its data tree: copy the tree to a folder you can write and start the program there, or make this folder "
    "writable. What failed: ScriptData (Path not found).";
const std::string PortHeld =
    "Common/Network/NetInterface.cpp(142): NetInterface: Host port conflict: another program holds port 2302 on this "
    "machine (another copy of the game hosting there, say). End it, or host on another port: the \"Port\" key of "
    "the [Network] section of /home/player/games/tree/VRK.ini, the same on both players' machines.";

// A text that fits a line stays as it is, its own line feeds too.
TEST(MessageBoxLayout, AShortTextStaysAsItIs) {
  for (const std::string text : {"Check dump file.", "Two lines\nof a box", "a\n\nb", ""}) {
    EXPECT_EQ(FitBoxText(text, Metrics(1024, 768)), text);
  }
}

// On the smallest screen the game runs at and larger ones: the lines break at blanks, none wider than
// five eighths of the screen, the words kept whole and in order, and the box stays inside the screen.
TEST(MessageBoxLayout, LongTextsWrapAtBlanksAndTheBoxFitsTheScreen) {
  struct Screen {
    int width;
    int height;
  };
  for (const Screen screen : {Screen{1024, 768}, Screen{1280, 1024}, Screen{1920, 1080}, Screen{800, 600}}) {
    for (const std::string& text : {ReadOnly, PortHeld}) {
      SCOPED_TRACE(std::to_string(screen.width) + " " + text.substr(0, 30));
      const std::string fitted = FitBoxText(text, Metrics(screen.width, screen.height));
      const std::vector<std::string> lines = Lines(fitted);
      EXPECT_GT(lines.size(), 1u);
      std::string words;
      for (const std::string& line : lines) {
        EXPECT_LE(static_cast<int>(Characters(line)) * CharWidth + BoxFrame::Width(LineHeight), screen.width * 5 / 8) << line;
        EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << "[" << line << "]";
        words += (words.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(words, text);
      const Box box = BoxOf(fitted);
      EXPECT_LE(box.width, screen.width - BoxFrame::ScreenMargin);
      EXPECT_LE(box.height, screen.height - BoxFrame::ScreenMargin);
    }
  }
  // A wider screen, longer lines.
  EXPECT_LT(Lines(FitBoxText(ReadOnly, Metrics(1920, 1080))).size(), Lines(FitBoxText(ReadOnly, Metrics(1024, 768))).size());
}

// Paragraphs stay apart; a word wider than a line (a long path) is broken where it must, never inside a
// character.
TEST(MessageBoxLayout, ParagraphsStayAndAWordWiderThanALineBreaksBetweenCharacters) {
  std::string path = "/";
  for (int i = 0; i < 150; ++i) path += "\xC3\xA9";  // é, two bytes
  const std::string text = "First paragraph.\n\nThe file " + path + " is missing.";
  const std::string fitted = FitBoxText(text, Metrics(1024, 768));
  const std::vector<std::string> lines = Lines(fitted);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "First paragraph.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "The file");
  std::string rejoined;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    EXPECT_TRUE(ValidUtf8(lines[i])) << i;
    EXPECT_LE(static_cast<int>(Characters(lines[i])) * CharWidth + BoxFrame::Width(LineHeight), 1024 * 5 / 8);
    rejoined += lines[i];
  }
  EXPECT_EQ(rejoined, path + " is missing.");
}

// A text too tall for the screen at a reading width takes the screen's whole width; one too tall even
// then is cut at the last line that fits, which says so. However long the text, the layout measures
// about what it keeps.
TEST(MessageBoxLayout, ATooTallTextWidensThenIsCutAndCostsWhatItKeeps) {
  std::string sentence = "Every word of this sentence is short, and it comes again and again. ";
  std::string tall;
  while (Characters(tall) < 40 * 100) tall += sentence;
  const std::string widened = FitBoxText(tall, Metrics(1024, 768));
  EXPECT_EQ(widened.find("..."), std::string::npos);
  Box box = BoxOf(widened);
  EXPECT_GT(box.width, 1024 * 5 / 8);
  EXPECT_LE(box.width, 1024 - BoxFrame::ScreenMargin);
  EXPECT_LE(box.height, 768 - BoxFrame::ScreenMargin);

  std::string huge;
  while (huge.size() < 1000000) huge += sentence;
  huge += std::string(200000, 'x');
  std::size_t measured = 0;
  const std::string cut = FitBoxText(huge, Metrics(1024, 768, &measured));
  const std::vector<std::string> lines = Lines(cut);
  box = BoxOf(cut);
  EXPECT_LE(box.width, 1024 - BoxFrame::ScreenMargin);
  EXPECT_LE(box.height, 768 - BoxFrame::ScreenMargin);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "...");
  EXPECT_EQ(huge.compare(0, lines.front().size(), lines.front()), 0);
  // A few dozen measures of about a line for each line kept (two wraps, each word tried on its line).
  EXPECT_LT(measured, 100 * cut.size()) << "characters measured for " << cut.size() << " kept";

  // One word of a megabyte: cut the same way, at about the same cost.
  measured = 0;
  const std::string word = FitBoxText(std::string(1000000, 'y'), Metrics(1024, 768, &measured));
  EXPECT_EQ(Lines(word).size(), Lines(cut).size());
  EXPECT_LT(measured, 100 * word.size());
}

// Metrics that measure nothing (no font, no screen) leave the text to the box as it was.
TEST(MessageBoxLayout, WithoutAMeasureTheTextIsLeftAlone) {
  BoxMetrics none;
  EXPECT_EQ(FitBoxText(ReadOnly, none), ReadOnly);
  BoxMetrics noScreen = Metrics(0, 0);
  EXPECT_EQ(FitBoxText(ReadOnly, noScreen), ReadOnly);
}

}  // namespace message_box_layout
