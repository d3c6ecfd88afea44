/*
 * Checks the table that keeps system cursors by id: loading files into it, selecting, replacing
 * and removing entries, hiding the cursor, and refusing files that cannot be read. The fixture
 * writes small cursor files to a temporary folder and puts a scripted event source under the
 * window system. A test can then compare the table's current id with the platform's current cursor
 * and with what the source shows. Cursor and window state belongs to the platform, not to the
 * table, so it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Engine/render/SystemCursors.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/CursorFile.h"
#include "Platform/Window/Window.h"

namespace {

// Cursor files of one 4 x 4 frame (or two, animated) in a folder, over the scripted window source.
class SystemCursorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetWindowSystem();
    platform::ResetCursors();
    auto owned = std::make_unique<platform::ScriptedEventSource>();
    // The pointer is taken before ownership moves to the window system; source_ only observes the
    // source from here on.
    source_ = owned.get();
    ASSERT_TRUE(platform::SetEventSource(std::move(owned)));
    platform::CursorAnimation cursor;
    platform::CursorImage frame;
    frame.width = frame.height = 4;
    frame.argb.assign(16, 0xFF00FF00u);
    cursor.frames = {frame, frame};
    cursor.sequence = {0, 1};
    cursor.rates = {6, 6};
    Write("arrow.ani", platform::WriteAniFile(cursor));
    Write("hand.cur", platform::WriteCurFile(frame));
    // Four bytes end inside the file header, which the reader reports as a file cut short.
    folder_.Write("broken.cur", "RIFF");
  }
  void TearDown() override {
    platform::ResetCursors();
    platform::ResetWindowSystem();
  }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    folder_.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  std::wstring Path(const std::string& name) const { return folder_.Path(name); }

  TempFolder folder_;
  platform::ScriptedEventSource* source_ = nullptr;
};

TEST_F(SystemCursorsTest, SelectOnlyPresentIdsAndForgetTheCurrentOneWhenRemoved) {
  render::SystemCursors cursors;
  EXPECT_TRUE(cursors.LoadCursor(1, Path("arrow.ani")));
  EXPECT_TRUE(cursors.LoadCursor(2, Path("hand.cur")));
  // SetCursor answers the id that was current before the call, or -1 for none. The unknown id 3
  // selects nothing, the first choice of 2 still answers -1, and choosing 2 again answers 2.
  EXPECT_EQ(cursors.SetCursor(3), -1);
  EXPECT_EQ(cursors.GetCurrent(), -1);
  EXPECT_EQ(platform::GetCursor(), nullptr);
  EXPECT_EQ(cursors.SetCursor(2), -1);
  EXPECT_NE(platform::GetCursor(), nullptr);
  EXPECT_NE(source_->ShownCursor(), nullptr);
  EXPECT_EQ(cursors.SetCursor(2), 2);
  EXPECT_FALSE(cursors.RemoveCursor(3));
  EXPECT_TRUE(cursors.RemoveCursor(2));
  EXPECT_EQ(cursors.GetCurrent(), -1);
  EXPECT_EQ(platform::GetCursor(), nullptr);
  EXPECT_EQ(source_->ShownCursor(), nullptr);
  // Show answers the previous visibility: true when hiding the visible cursor, then false when
  // showing it again.
  EXPECT_TRUE(cursors.Show(false));
  EXPECT_FALSE(source_->CursorShown());
  EXPECT_FALSE(cursors.Show(true));
  EXPECT_TRUE(source_->CursorShown());
}

TEST_F(SystemCursorsTest, ReloadingAnIdReplacesItsCursorAndDestructionDestroysAll) {
  {
    render::SystemCursors cursors;
    cursors.LoadCursor(1, Path("arrow.ani"));
    cursors.SetCursor(1);
    const platform::CursorHandle before = platform::GetCursor();
    EXPECT_TRUE(cursors.LoadCursor(1, Path("hand.cur")));
    EXPECT_EQ(cursors.Count(), 1u);
    // One platform cursor left means that the replaced one was destroyed, not just dropped from
    // the table. The new one is already in use before Refresh is called.
    EXPECT_EQ(platform::CursorCount(), 1u);
    EXPECT_NE(platform::GetCursor(), before);
    cursors.Refresh();
    EXPECT_EQ(cursors.GetCurrent(), 1);
  }
  EXPECT_EQ(platform::CursorCount(), 0u);
  EXPECT_EQ(platform::GetCursor(), nullptr);
}

TEST_F(SystemCursorsTest, AFileTheReaderRefusesIsNotLoadedAndIsNamedInTheLog) {
  const std::wstring logName = folder_.Root() + L"cursors.log";
  debug::LogFile::Instance().Open(logName);
  {
    render::SystemCursors cursors;
    EXPECT_TRUE(cursors.LoadCursor(1, Path("hand.cur")));
    EXPECT_FALSE(cursors.LoadCursor(1, Path("broken.cur")));
    EXPECT_FALSE(cursors.LoadCursor(2, Path("missing.ani")));
    // The failed reload of id 1 keeps the cursor loaded before it, and the missing file adds no id
    // 2.
    EXPECT_EQ(cursors.Count(), 1u);
    EXPECT_EQ(cursors.SetCursor(1), -1);
  }
  // The log is a shared instance, so it is reset before its file is read back and before the
  // folder goes away.
  debug::LogFile::Instance().Reset();
  std::ifstream in(common::WideToNarrow(logName));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Can't load cursor " + common::WideToNarrow(Path("broken.cur")) + " (cursor file cut short)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("missing.ani (the file cannot be opened)"), std::string::npos) << text;
}

}  // namespace
