/*
 * Checks the cursor file reader and writer, then the system cursor calls. The CursorFile tests
 * mostly build a file in memory with WriteCurFile or WriteAniFile, patch a few bytes at offsets
 * known from the format and read the result back through Read. The SystemCursorTest cases install
 * a ScriptedEventSource, which records the native cursors made and the one shown, and move time by
 * hand through a ManualClock. The window system and the cursor list are shared by the whole
 * process, so the fixture resets both before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "Platform/Image/StbCodecs.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/CursorFile.h"
#include "Platform/Window/Window.h"

namespace {

using namespace platform;

CursorImage SolidImage(int side, std::uint32_t argb, int hotX = 0, int hotY = 0) {
  CursorImage image;
  image.width = image.height = side;
  image.hotX = hotX;
  image.hotY = hotY;
  image.argb.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), argb);
  return image;
}

// Frames of one colour each (frame i: red i + 1), shown by the steps at the rates.
CursorAnimation Animation(int frames, std::vector<std::uint32_t> sequence, std::vector<std::uint32_t> rates) {
  CursorAnimation animation;
  // Frame 0 is 0xFF010000 and frame 2 is 0xFF030000, so one texel tells which frame it came from.
  // The hot spot (1, 2) has unequal parts, so that a swap of x and y shows.
  for (int i = 0; i < frames; ++i) animation.frames.push_back(SolidImage(4, 0xFF000000u | ((i + 1u) << 16), 1, 2));
  animation.sequence = std::move(sequence);
  animation.rates = std::move(rates);
  return animation;
}

bool Read(const std::vector<std::uint8_t>& bytes, CursorAnimation& out, std::string& why) {
  return ReadCursorFile(bytes.data(), bytes.size(), out, why);
}

// Overwrites four bytes in place, low byte first as the file format stores them: 1000 (0x3E8)
// becomes E8 03 00 00. The vector is not grown, so at + 4 must lie within it.
void Put32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Gives the offset of the first match, or bytes.size() when the tag is absent. Searching tag to
// tag + 4 leaves out the terminating zero. In a RIFF chunk the tag and a 4-byte size come first,
// so callers add 8 to reach the chunk's data.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const char* tag) {
  const auto it = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
  return static_cast<std::size_t>(it - bytes.begin());
}

TEST(CursorFile, AStaticCursorReadsBackItsTexelsAndHotSpot) {
  CursorImage image = SolidImage(3, 0x80112233u, 2, 1);
  // Index 4 is the centre of the 3 x 3 image. One clear texel among half-transparent ones must
  // come back unchanged, as must the 0x80 alpha of the others.
  image.argb[4] = 0x00000000u;
  CursorAnimation read;
  std::string why;
  ASSERT_TRUE(Read(WriteCurFile(image), read, why)) << why;
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_EQ(read.frames[0].width, 3);
  EXPECT_EQ(read.frames[0].height, 3);
  EXPECT_EQ(read.frames[0].hotX, 2);
  EXPECT_EQ(read.frames[0].hotY, 1);
  EXPECT_EQ(read.frames[0].argb, image.argb);
  // A still cursor reads as an animation of one step that shows frame 0, so callers can treat both
  // kinds of file alike.
  EXPECT_EQ(read.sequence, std::vector<std::uint32_t>{0});
}

TEST(CursorFile, WithoutAlphaTheAndMaskSaysWhichTexelsShow) {
  // Alpha 0 everywhere: the mask the writer made from it is what decides, for 32 and 24 bits alike.
  CursorImage image = SolidImage(2, 0x00FF0000u);
  // The top left texel differs in colour from the rest, so the expected order also proves that
  // rows stored bottom first come back top first.
  image.argb[0] = 0x0000FF00u;
  std::vector<std::uint8_t> bytes = WriteCurFile(image);
  // Mark the texel (1, 0) shown in the mask: mask rows are bottom first, 4 bytes each, after the texels.
  const std::size_t texels = 6 + 16 + 40;
  // The texels start at byte 62, after the directory, its one entry and the bitmap header. Four
  // texels of 4 bytes follow, which puts the mask at 78.
  const std::size_t mask = texels + 2 * 2 * 4;
  // A set mask bit hides its texel and the highest bit is the leftmost texel, so 0x80 hides x = 0
  // and leaves x = 1 shown. The remaining bits of a row are padding.
  bytes[mask] = 0x00;      // bottom row: both show
  bytes[mask + 4] = 0x80;  // top row: (0, 0) lets the screen through
  CursorAnimation read;
  std::string why;
  ASSERT_TRUE(Read(bytes, read, why)) << why;
  // Shown texels are given alpha 0xFF, while the hidden one keeps its colour with alpha 0.
  EXPECT_EQ(read.frames[0].argb, (std::vector<std::uint32_t>{0x0000FF00u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u}));

  // The same as 24 bits: rows of 2 texels padded to 8 bytes.
  std::vector<std::uint8_t> bits24(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(texels));
  // The bit count sits 14 bytes into the bitmap header. Changing the low byte is enough, because
  // both 32 and 24 fit in it.
  bits24[6 + 16 + 14] = 24;
  for (int row = 0; row < 2; ++row) {
    // Each texel is stored blue, green, red, so 0, 0, 0xFF is red. Two texels take 6 bytes, and
    // the last two zeros fill the row up to a multiple of 4.
    const std::uint8_t texel[8] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
    bits24.insert(bits24.end(), texel, texel + 8);
  }
  bits24.insert(bits24.end(), bytes.begin() + static_cast<std::ptrdiff_t>(mask), bytes.end());
  // The directory entry starts at byte 6 and holds the image's byte count at its offset 8. The
  // image itself starts at 22, so the count is 40 for the header, 16 for the texels and 8 for the
  // mask: 64.
  Put32At(bits24, 6 + 8, static_cast<std::uint32_t>(bits24.size() - 22));
  ASSERT_TRUE(Read(bits24, read, why)) << why;
  EXPECT_EQ(read.frames[0].argb, (std::vector<std::uint32_t>{0x00FF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u}));
}

TEST(CursorFile, APngImageInsideTheDirectoryIsDecoded) {
  const std::uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4};
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(image::stb::WritePng(png, 2, 2, 4, rgba, 8));
  // Six bytes of directory (type 2 for a cursor, one image), then the start of the entry: 2 x 2
  // texels and the hot spot (1, 1) as two 16-bit numbers. The loop below adds the image's size and
  // its offset, 22, which completes the entry's 16 bytes.
  std::vector<std::uint8_t> bytes = {0, 0, 2, 0, 1, 0, 2, 2, 0, 0, 1, 0, 1, 0};
  for (std::uint32_t value : {static_cast<std::uint32_t>(png.size()), 22u})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  bytes.insert(bytes.end(), png.begin(), png.end());
  CursorAnimation read;
  std::string why;
  ASSERT_TRUE(Read(bytes, read, why)) << why;
  // RGBA bytes turn into ARGB words without scaling by alpha: 0, 255, 0, 128 gives 0x8000FF00, and
  // the third texel keeps its blue although its alpha is 0.
  EXPECT_EQ(read.frames[0].argb, (std::vector<std::uint32_t>{0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0x04010203u}));
  EXPECT_EQ(read.frames[0].hotX, 1);
  EXPECT_EQ(read.frames[0].hotY, 1);
}

TEST(CursorFile, AnAnimatedCursorKeepsItsFramesSequenceAndRates) {
  // Four steps over three frames, out of order and with a repeat, so mixing up the two counts
  // would fail. The rate 0 must survive as written and not be replaced by a default.
  const CursorAnimation written = Animation(3, {2, 0, 1, 0}, {5, 10, 0, 20});
  CursorAnimation read;
  std::string why;
  ASSERT_TRUE(Read(WriteAniFile(written), read, why)) << why;
  ASSERT_EQ(read.frames.size(), 3u);
  EXPECT_EQ(read.frames[2].argb, written.frames[2].argb);
  EXPECT_EQ(read.frames[1].hotY, 2);
  EXPECT_EQ(read.sequence, written.sequence);
  EXPECT_EQ(read.rates, written.rates);
}

TEST(CursorFile, WithoutRateOrSequenceEveryFrameShowsInOrderAtTheHeaderRate) {
  std::vector<std::uint8_t> bytes = WriteAniFile(Animation(2, {0, 1}, {7, 7}));
  const std::size_t header = Find(bytes, "anih") + 8;
  Put32At(bytes, header + 32, 1);                     // frames are cursor files, no sequence
  // Only the tag changes and the chunk's size stays valid, so the reader can still step over it to
  // the next chunk.
  std::memcpy(&bytes[Find(bytes, "rate")], "junk", 4);  // unknown chunks are passed over
  std::memcpy(&bytes[Find(bytes, "seq ")], "junk", 4);
  CursorAnimation read;
  std::string why;
  ASSERT_TRUE(Read(bytes, read, why)) << why;
  EXPECT_EQ(read.sequence, (std::vector<std::uint32_t>{0, 1}));
  // With the "rate" chunk renamed, the 7 has to come from the header's default rate, repeated for
  // each step.
  EXPECT_EQ(read.rates, (std::vector<std::uint32_t>{7, 7}));
}

TEST(CursorFile, DamagedFilesAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> ani = WriteAniFile(Animation(2, {0, 1}, {1, 1}));
  const std::vector<std::uint8_t> cur = WriteCurFile(SolidImage(4, 0xFFFFFFFFu));
  const std::size_t header = Find(ani, "anih") + 8;
  const std::size_t bitmap = 6 + 16;
  // Each row damages one thing in a sound file. In the "anih" data the frame count is at offset 4,
  // the step count at 8 and the flags at 32; in the bitmap header the width is at 4 and the height
  // at 8. That height counts texels and mask together, so 4 rows are stored as 8 and an odd 7 is
  // refused. For "texels cut short" the entry's size is patched too, or the bounds check would
  // answer first: 60 bytes remain, 40 of header and 20 of the 64 texel bytes.
  const struct {
    const char* name;
    std::vector<std::uint8_t> base;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* reason;
  } cases[] = {
      {"empty", cur, [](auto& b) { b.clear(); }, "empty cursor file"},
      {"not a cursor", cur, [](auto& b) { b[2] = 5; }, "not a cursor file"},
      {"no images", cur, [](auto& b) { b[4] = 0; }, "cursor file without images"},
      {"image past the end", cur, [](auto& b) { Put32At(b, 6 + 12, 1000); }, "cursor image outside the file"},
      {"image size past the end", cur, [](auto& b) { Put32At(b, 6 + 8, 0xFFFFFFF0u); }, "cursor image outside the file"},
      {"texels cut short", cur, [](auto& b) { b.resize(b.size() - 60); Put32At(b, 6 + 8, static_cast<std::uint32_t>(b.size() - 22)); }, "bitmap texels cut short"},
      {"8 bits", cur, [bitmap](auto& b) { b[bitmap + 14] = 8; }, "bitmap of 8 bits per texel"},
      {"odd height", cur, [bitmap](auto& b) { Put32At(b, bitmap + 8, 7); }, "bitmap of 4 x 7 texels"},
      {"huge width", cur, [bitmap](auto& b) { Put32At(b, bitmap + 4, 0x7FFFFFFFu); }, "bitmap of 2147483647 x 8 texels"},
      {"negative width", cur, [bitmap](auto& b) { Put32At(b, bitmap + 4, 0xFFFFFFFFu); }, "bitmap of -1 x 8 texels"},
      {"compressed", cur, [bitmap](auto& b) { b[bitmap + 16] = 1; }, "compressed bitmap"},
      {"RIFF of another kind", ani, [](auto& b) { std::memcpy(&b[8], "WAVE", 4); }, "not an animated cursor"},
      {"RIFF size past the end", ani, [](auto& b) { Put32At(b, 4, 0xFFFFFFFFu); }, "RIFF size past the end of the file"},
      {"chunk past the end", ani, [header](auto& b) { Put32At(b, header - 4, 0x7FFFFFFFu); }, "chunk \"anih\" cut short"},
      {"no header", ani, [header](auto& b) { std::memcpy(&b[header - 8], "xxxx", 4); }, "animated cursor without \"anih\""},
      {"no frames", ani, [header](auto& b) { Put32At(b, header + 4, 0); }, "animated cursor of 0 frames"},
      {"too many frames", ani, [header](auto& b) { Put32At(b, header + 4, 5000); }, "animated cursor of 5000 frames"},
      {"frames missing", ani, [header](auto& b) { Put32At(b, header + 4, 3); }, "animated cursor with 2 of 3 frames"},
      {"too many steps", ani, [header](auto& b) { Put32At(b, header + 8, 100000); }, "animated cursor of 100000 steps"},
      {"rates short", ani, [header](auto& b) { Put32At(b, header + 8, 3); }, "chunk \"seq \" shorter than its steps"},
      {"bitmap frames", ani, [header](auto& b) { Put32At(b, header + 32, 2); }, "animated cursor frames that are not cursor files"},
      {"sequence past the frames", ani, [](auto& b) { Put32At(b, Find(b, "seq ") + 12, 9); }, "sequence step names frame 9"},
      {"sequence flag without a sequence", ani, [](auto& b) { std::memcpy(&b[Find(b, "seq ")], "junk", 4); }, "animated cursor without \"seq \""},
      {"damaged frame", ani, [](auto& b) { b[Find(b, "icon") + 8 + 2] = 9; }, "frame 0: not a cursor file"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = c.base;
    c.damage(bytes);
    CursorAnimation read;
    // A leftover frame in the output shows that a failed read clears what the caller passed in.
    read.frames.resize(1);
    std::string why;
    EXPECT_FALSE(Read(bytes, read, why)) << c.name;
    // The whole text is compared, so the order of the reader's checks matters where one damage
    // breaks several rules. With 3 steps both "seq " and "rate" are too short, and "seq " is the
    // one named.
    EXPECT_EQ(why, c.reason) << c.name;
    EXPECT_TRUE(read.frames.empty()) << c.name;
  }
}

TEST(CursorFile, TheStepAtATimeWrapsAndPassesOverRateZero) {
  const CursorAnimation cursor = Animation(3, {0, 1, 2}, {6, 0, 12});  // 0.1 s, never, 0.2 s
  // Rates count sixtieths of a second, so one round lasts 18 / 60 = 0.3 s. Time 0.1 lands on step
  // 2 because step 1 has no length; 0.45 is 0.15 into the second round, again step 2; 3000.05 is
  // 10000 full rounds and 0.05 s, so step 0. Negative times give step 0.
  const struct {
    double seconds;
    std::size_t step;
  } cases[] = {{-1.0, 0}, {0.0, 0}, {0.05, 0}, {0.1, 2}, {0.29, 2}, {0.3, 0}, {0.45, 2}, {3000.05, 0}};
  for (const auto& c : cases) EXPECT_EQ(CursorStepAt(cursor, c.seconds), c.step) << c.seconds;
  // When all rates are 0 the round has no length to wrap by, and the first step stays.
  EXPECT_EQ(CursorStepAt(Animation(2, {0, 1}, {0, 0}), 5.0), 0u);
}

// The cursor calls over the scripted source, with a clock the test moves.
class SystemCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    ResetCursors();
    auto owned = std::make_unique<ScriptedEventSource>();
    // The raw pointer has to be taken before the move, which leaves owned empty.
    source_ = owned.get();
    ASSERT_TRUE(SetEventSource(std::move(owned)));
  }
  void TearDown() override {
    ResetCursors();
    ResetWindowSystem();
  }

  ManualClock clock_;
  // Declared after clock_ so that it is built later and destroyed earlier, which keeps the clock
  // alive as long as it is installed.
  ScopedClock scoped_{clock_};
  ScriptedEventSource* source_ = nullptr;
};

TEST_F(SystemCursorTest, SelectingACursorShowsItsFirstFrameAsAColourCursor) {
  const CursorHandle cursor = CreateCursor(Animation(1, {0}, {0}));
  ASSERT_NE(cursor, nullptr);
  // SetCursor returns the cursor selected before: null here, and the same handle when the
  // selection is cleared below.
  EXPECT_EQ(SetCursor(cursor), nullptr);
  ASSERT_EQ(source_->NativeCursors().size(), 1u);
  const auto& native = source_->NativeCursors().begin()->second;
  EXPECT_EQ(native.width, 4);
  EXPECT_EQ(native.hotX, 1);
  EXPECT_EQ(native.hotY, 2);
  EXPECT_EQ(native.firstTexel, 0xFF010000u);
  EXPECT_EQ(source_->ShownCursor(), source_->NativeCursors().begin()->first);
  EXPECT_EQ(SetCursor(nullptr), cursor);
  EXPECT_EQ(source_->ShownCursor(), nullptr);
}

TEST_F(SystemCursorTest, AnAnimatedCursorChangesFrameAsTimePassesAndStartsOverWhenSelected) {
  const CursorHandle animated = CreateCursor(Animation(3, {0, 1, 2, 1}, {6, 6, 6, 6}));
  const CursorHandle still = CreateCursor(Animation(1, {0}, {0}));
  SetCursor(animated);
  // The steps last 0.1 s each and the checks fall mid-step, at 0.05, 0.15, 0.25, 0.35 and 0.45 s,
  // so rounding cannot tip them over an edge. Step 3 shows frame 1 again, and 0.45 s has wrapped
  // round to step 0.
  const struct {
    double advance;
    std::size_t frame;
  } steps[] = {{0.05, 0}, {0.1, 1}, {0.1, 2}, {0.1, 1}, {0.1, 0}};
  for (const auto& step : steps) {
    clock_.AdvanceSeconds(step.advance);
    PumpEvents();
    EXPECT_EQ(GetCursorFrame(), step.frame);
  }
  EXPECT_EQ(source_->NativeCursors().size(), 3u);  // each frame made once, then reused
  // Had the old time gone on, the round would now be about 0.2 s in, away from frame 0. Frame 0
  // after reselecting therefore means the start time was set anew.
  clock_.AdvanceSeconds(0.15);
  SetCursor(still);
  SetCursor(animated);
  EXPECT_EQ(GetCursorFrame(), 0u);
}

TEST_F(SystemCursorTest, DestroyingFreesItsColourCursorsAndUnknownHandlesDoNothing) {
  const CursorHandle cursor = CreateCursor(Animation(2, {0, 1}, {1, 1}));
  SetCursor(cursor);
  EXPECT_EQ(CursorCount(), 1u);
  // The cursor is selected when it is destroyed, so its native cursors go, nothing is shown and
  // the selection becomes null.
  EXPECT_TRUE(DestroyCursor(cursor));
  EXPECT_TRUE(source_->NativeCursors().empty());
  EXPECT_EQ(source_->ShownCursor(), nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_FALSE(DestroyCursor(cursor));
  EXPECT_EQ(SetCursor(cursor), nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_EQ(CreateCursor(CursorAnimation()), nullptr);
  // Refused because the sequence names frame 1 while frame 0 is the sole frame.
  EXPECT_EQ(CreateCursor(Animation(1, {1}, {1})), nullptr);
}

TEST_F(SystemCursorTest, WithoutASourceTheSelectionIsKeptAndShownOnceOneComes) {
  ResetWindowSystem();
  const CursorHandle cursor = CreateCursor(Animation(2, {0, 1}, {6, 6}));
  SetCursor(cursor);
  clock_.AdvanceSeconds(0.15);
  // Called directly, as this part of the test runs without an event source. The step still
  // advances: 0.15 s is past the first 0.1 s step.
  AnimateCursor();
  EXPECT_EQ(GetCursor(), cursor);
  EXPECT_EQ(GetCursorFrame(), 1u);
  auto owned = std::make_unique<ScriptedEventSource>();
  ScriptedEventSource* source = owned.get();
  ASSERT_TRUE(SetEventSource(std::move(owned)));
  // Selecting the same handle again hands it to the new source. One native cursor is made, for the
  // current frame, and the other frame waits until it is due.
  SetCursor(cursor);
  EXPECT_EQ(source->NativeCursors().size(), 1u);
  EXPECT_NE(source->ShownCursor(), nullptr);
}

TEST_F(SystemCursorTest, LoadingAFileGivesACursorOrTheReason) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "platform_cursor_test";
  std::filesystem::create_directories(folder);
  const std::vector<std::uint8_t> ani = WriteAniFile(Animation(2, {0, 1}, {1, 1}));
  // The temporary stream is destroyed at the end of the statement, which closes the file before it
  // is loaded.
  std::ofstream(folder / "good.ani", std::ios::binary).write(reinterpret_cast<const char*>(ani.data()),
                                                              static_cast<std::streamsize>(ani.size()));
  std::ofstream(folder / "bad.cur", std::ios::binary) << "not a cursor";
  std::string why;
  EXPECT_NE(LoadCursorFromFile((folder / "good.ani").wstring(), &why), nullptr);
  EXPECT_EQ(LoadCursorFromFile((folder / "bad.cur").wstring(), &why), nullptr);
  EXPECT_EQ(why, "not a cursor file");
  EXPECT_EQ(LoadCursorFromFile((folder / "missing.cur").wstring(), &why), nullptr);
  EXPECT_EQ(why, "the file cannot be opened");
  // The two failed loads registered nothing, so the good file's cursor is the one counted.
  EXPECT_EQ(CursorCount(), 1u);
  std::filesystem::remove_all(folder);
}

}  // namespace
