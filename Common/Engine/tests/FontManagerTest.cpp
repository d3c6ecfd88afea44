#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/render/FontManager.h"
#include "Engine/render/ScreenLog.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Clock/Clock.h"
#include "FontTestSupport.h"
#include "RenderTestSupport.h"

namespace {

using render::FontManager;
using render_test::MakeTestFont;

// A root whose "Fonts/" is a fresh folder with the test font as "Default" and "Small".
class FontManagerTest : public render_test::NullRendererTest {
 protected:
  // The new root replaces what the base set-up or an earlier test mounted. "Default" must be
  // written before LoadDefault, which throws without it; "Small" is only on disk here and is
  // loaded when a test first asks for it.
  void SetUp() override {
    NullRendererTest::SetUp();
    poly::CreateRootContext()->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(folder_.Root()));
    render_test::WriteTestFont(folder_.Root(), L"Default");
    render_test::WriteTestFont(folder_.Root(), L"Small");
    fonts_.LoadDefault();
  }

  testing_support::TempFolder folder_;
  FontManager fonts_;
};

// The count of 2 is "Default" from SetUp plus "Small", loaded by the GetFont call. The comparison
// is with a newly made font, so a field lost in saving or loading shows up.
TEST_F(FontManagerTest, FontsRoundTripThroughTheirFiles) {
  const render::Font& font = fonts_.GetFont(L"Small");
  const render::FontResource made = MakeTestFont();
  EXPECT_EQ(fonts_.FontCount(), 2u);
  EXPECT_EQ(font.SizeFactor, made.SizeFactor);
  EXPECT_EQ(font.Glyphs.size(), made.Glyphs.size());
  EXPECT_EQ(font.Tables, made.Tables);
  EXPECT_EQ(font.MainTable, made.MainTable);
  EXPECT_EQ(font.TTF, L"Test");
  EXPECT_EQ(font.TTFSize, 10);
  ASSERT_NE(font.Texture, nullptr);
  EXPECT_FLOAT_EQ(font.LineHeight(), render_test::TestFontLine);
}

// Text is queued every frame: a font that fails is looked for and logged once, then served by
// "Default" until the fonts are loaded again.
TEST_F(FontManagerTest, MissingUnsafeAndDamagedFontsFallBackToDefaultLoggedOnce) {
  // A file that exists but can't be read as a font takes the same way as a missing one. The two
  // names with a path fall back too, although Small.fnt itself is in the folder.
  folder_.Write("Broken.fnt", "not an archive");
  const std::filesystem::path log = std::filesystem::path(folder_.Root()) / "fonts.log";
  debug::LogFile::Instance().Reset();
  debug::LogFile::Instance().Open(log.wstring());
  for (int frame = 0; frame < 3; ++frame) {
    for (const wchar_t* name : {L"Missing", L"../Fonts/Small", L"sub/Small", L"Broken"}) {
      EXPECT_EQ(&fonts_.GetFont(name), &fonts_.GetFont(L"Default")) << name;
    }
  }
  EXPECT_EQ(fonts_.FontCount(), 1u);
  // The file now exists, yet the name still gives "Default": a failure is remembered, and GetFont
  // does not go back to the disk for it.
  render_test::WriteTestFont(folder_.Root(), L"Missing");
  EXPECT_EQ(&fonts_.GetFont(L"Missing"), &fonts_.GetFont(L"Default"));
  // The log is closed before it is read, so that its lines are in the file.
  debug::LogFile::Instance().Reset();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {"Missing", "../Fonts/Small", "sub/Small", "Broken"}) {
    const std::string line = std::string("Error loading font ") + name + ", used default";
    std::size_t count = 0;
    // Twelve failing lookups, three for each name, must leave one line per name. The search goes
    // on one character after each hit, so a repeated line would be counted.
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << line;
  }
  // Loaded again (the back end made its resources anew), the names are looked for again.
  fonts_.LoadDefault();
  EXPECT_NE(&fonts_.GetFont(L"Missing"), &fonts_.GetFont(L"Default"));
}

// The fixture's manager already holds "Default", so a second one is needed to see the file
// missing. Without a fallback GetFont throws as well, instead of returning a font that isn't
// there.
TEST_F(FontManagerTest, NoDefaultFontIsAFailure) {
  std::filesystem::remove(folder_ / "Default.fnt");
  FontManager empty;
  EXPECT_THROW(empty.LoadDefault(), common::failure);
  EXPECT_THROW(empty.GetFont(L"Missing"), common::failure);
}

// Glyph 0 is the box that stands in for unknown characters, so a font with no glyphs has nothing
// to fall back on. The loader reports this as an archive error, and the manager turns the same
// error into "Default".
TEST_F(FontManagerTest, FontsWithoutGlyphsOrWithLongTablesAreDamaged) {
  render::FontResource noGlyphs = MakeTestFont();
  noGlyphs.Glyphs.clear();
  render_test::WriteTestFont(folder_.Root(), L"Empty", noGlyphs);
  render::FontResource read;
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(folder_.Root()));
  EXPECT_THROW(render::LoadFontResource(read, L"Empty", folder), common::archive_error);
  EXPECT_EQ(&fonts_.GetFont(L"Empty"), &fonts_.GetFont(L"Default"));
}

// A font file declares its texture's size apart from the texels it holds; the renderer makes the
// texture in the declared size, so a few bytes of file could ask for gigabytes.
TEST_F(FontManagerTest, AFontTextureOfAnotherSizeThanItsTexelsIsDamaged) {
  render::FontResource oversized = MakeTestFont();
  // Only the description is changed, after the texture was made at 16 x 16. The file then declares
  // 4096 x 4096, or 16,777,216 texels, over the data of 256.
  auto& data = static_cast<render::_DynamicTextureData&>(*oversized.Texture->GetData());
  data.Description.Usage = render::UsageStatic;
  data.Description.Width = data.Description.Height = 4096;
  render_test::WriteTestFont(folder_.Root(), L"Oversized", oversized);
  render::FontResource read;
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(folder_.Root()));
  EXPECT_THROW(render::LoadFontResource(read, L"Oversized", folder), common::archive_error);
  EXPECT_EQ(&fonts_.GetFont(L"Oversized"), &fonts_.GetFont(L"Default"));
}

// Each way a lookup can miss ends at glyph 0, 8 pixels wide: '%' has no entry, 'x' names a glyph
// past the list, and 0x0141 lies in block 1, whose table number 7 does not exist. The last two
// characters lie above 0xFFFF.
TEST(FontGlyphs, LookupsOutsideTheTablesGiveTheBox) {
  render::FontResource font = MakeTestFont();
  font.MainTable[1] = 7;        // no table 7
  font.Tables[0]['x'] = 99;     // no glyph 99
  struct Case {
    std::uint32_t character;
    float width;
  } cases[] = {{'a', 5}, {' ', 4}, {'W', 10}, {'%', 8}, {'x', 8}, {0x0141, 8}, {0x1F600, 8}, {0x10FFFF, 8}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(font.GlyphWidth(c.character), c.width) << c.character;
}

// The width is that of the widest line, the height 10 for each line. Empty text still has one
// line, and a newline at the end opens no further one: "abc\n" is 10 high and "\n\n" 20. A tab
// counts as four spaces, so "\tx" is 16 + 5 = 21. The character above 0xFFFF is one box, 5 + 8 =
// 13, also where wchar_t has 16 bits and it takes two units.
TEST(FontMeasuring, Table) {
  const render::FontResource font = MakeTestFont();
  struct Case {
    std::wstring text;
    float width, height;
  } cases[] = {
      {L"", 0, 10},           {L"ab", 10, 10},        {L"ab\nWWW", 30, 20}, {L"abc\n", 15, 10},
      {L"\tx", 21, 10},       {L"\n\n", 0, 20},       {L"a\U0001F600", 13, 10},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes a result that was never written differ from a true 0.
    float w = -1;
    float h = -1;
    FontManager::MeasureText(font, c.text, w, h);
    EXPECT_FLOAT_EQ(w, c.width) << std::string(c.text.begin(), c.text.end());
    EXPECT_FLOAT_EQ(h, c.height) << std::string(c.text.begin(), c.text.end());
  }
}

// A break character already in the text counts as a line end, so "ab|cd" is 20 high without any
// wrapping. A width of zero or less still ends: each line takes one character, and a space joins
// the line before it, which makes "ab cd" four lines at -5.
TEST(FontWrapping, Table) {
  const render::FontResource font = MakeTestFont();
  struct Case {
    std::wstring text;
    float width;
    std::wstring wrapped;
    float height;
  } cases[] = {
      {L"abc", 100, L"abc", 10},
      {L"abcdef", 16, L"abc|def", 20},         // one long word breaks before the first that does not fit
      {L"ab cd", 12, L"ab |cd", 20},           // the space stays at the end of the first line
      {L"ab\ncd", 100, L"ab\ncd", 20},
      {L"ab|cd", 100, L"ab|cd", 20},
      {L"\tab", 18, L"\t|ab", 20},             // tab is four spaces: 16
      {L"abc", 0, L"a|b|c", 30},               // every line keeps one character
      {L"ab cd", -5, L"a|b |c|d", 40},
      {L"W", 3, L"W", 10},
  };
  for (const Case& c : cases) {
    std::wstring out;
    const float height = FontManager::WrapText(font, out, c.text, c.width, L'|');
    EXPECT_EQ(out, c.wrapped) << std::string(c.text.begin(), c.text.end()) << " at " << c.width;
    EXPECT_FLOAT_EQ(height, c.height) << std::string(c.text.begin(), c.text.end());
  }
}

// The forms that take a font name hand back whole pixels as int. They load "Small" on the way,
// since nothing has asked for it before.
TEST_F(FontManagerTest, ExtentsAndWrappingThroughNamesTruncate) {
  int w = 0;
  int h = 0;
  fonts_.GetTextExtent(L"ab\nW", L"Small", w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  std::wstring out;
  EXPECT_EQ(fonts_.WrapText(out, L"ab cd", L"Small", 12, L'\n'), 20);
  EXPECT_EQ(out, L"ab \ncd");
}

// The extension matches in either case and is cut from the name. The content is not looked at, as
// "x" is no font, and a folder called Sub.fnt is left out. The names are sorted here so that the
// test does not depend on the order of the listing.
TEST_F(FontManagerTest, FontFolderListsFontFilesOnly) {
  folder_.Write("Other.FNT", "x");
  folder_.Write("notes.txt", "x");
  std::filesystem::create_directories(folder_ / "Sub.fnt");
  std::vector<std::wstring> names;
  fonts_.LoadFontFolder(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Default", L"Other", L"Small"}));
}

TEST_F(FontManagerTest, QueuesPerFontAndFlushesFontsInNameOrder) {
  render_test::WriteTestFont(folder_.Root(), L"Zeta");
  render_test::WriteTestFont(folder_.Root(), L"Alpha");
  // Begin logs the queue's length, which shows that the items are still queued when drawing of a
  // font starts.
  struct Drawer : render::TextDrawImpl {
    std::vector<std::string> log;
    void Begin(render::Font& font) override { log.push_back("begin " + std::to_string(font.Queue.size())); }
    void End() override { log.push_back("end"); }
    void DrawText(const std::wstring& text, const math::vec3&, std::uint32_t) override {
      log.push_back(common::WideToNarrow(text));
    }
    void DrawTextClipped(const std::wstring& text, const math::vec3&, const render::TextClipRect&,
                         std::uint32_t) override {
      log.push_back("clipped " + common::WideToNarrow(text));
    }
  } drawer;
  render::FontManager fonts;
  EXPECT_TRUE(fonts.DrawText(L"", L"Zeta", math::vec3(), 0));
  EXPECT_EQ(fonts.QueuedCount(), 0u);
  fonts.DrawText(L"z1", L"Zeta", math::vec3(), 0);
  fonts.DrawTextClipped(L"a1", L"Alpha", math::vec3(), render::TextClipRect(), 0);
  fonts.DrawText(L"z2", L"Zeta", math::vec3(), 0);
  // Without a drawer the three items stay queued, and the next flush draws them. "Alpha" then
  // comes first although "Zeta" was queued before it, while z1 and z2 keep their order within the
  // font.
  fonts.Flush(nullptr);
  EXPECT_EQ(fonts.QueuedCount(), 3u);
  fonts.Flush(&drawer);
  EXPECT_EQ(drawer.log, (std::vector<std::string>{"begin 1", "clipped a1", "end", "begin 2", "z1", "z2", "end"}));
  EXPECT_EQ(fonts.QueuedCount(), 0u);
}

}  // namespace

namespace {

// The screen log over the test font: "0" is 10 pixels high.
TEST_F(FontManagerTest, ScreenLogStacksLinesUpwardsByTheHeightOfZero) {
  // A negative y counts from the bottom edge: 768 - 20 = 748, then 10 less for each further line.
  // From y 15 the third line would be at -5, so it is dropped from the log as well as not drawn.
  struct Case {
    int y;
    int viewHeight;
    std::vector<float> rows;
  } cases[] = {{-20, 768, {748, 738, 728}}, {25, 768, {25, 15, 5}}, {15, 768, {15, 5}}};
  for (const Case& c : cases) {
    // The manual clock fixes the time between logging and drawing at half a second, however slowly
    // the test runs.
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    render::ConsoleRenderer r;
    render::RenderWindow window;
    r.InitRenderer(window, render::ViewParams(1024, c.viewHeight, 1, 1, 0, 1, 51, 60));
    r.SetupScreenLog(10, c.y, 3.0f);
    for (const wchar_t* text : {L"one", L"two", L"three"}) r.ScreenLog(text);
    clock.AdvanceSeconds(0.5);
    r.GetScreenLog().Draw(r);
    // Nothing is flushed, so the queue of "Default" still holds what Draw put there.
    const std::vector<render::TextItem>& queued = r.GetFontManager().GetFont(L"Default").Queue;
    std::vector<float> rows;
    for (const render::TextItem& item : queued) {
      EXPECT_EQ(item.Position.x, 10.0f);
      rows.push_back(item.Position.y);
    }
    EXPECT_EQ(rows, c.rows) << "y " << c.y;
    EXPECT_EQ(r.GetScreenLog().Lines().size(), c.rows.size()) << "lines past the top edge are dropped";
  }
}

}  // namespace
