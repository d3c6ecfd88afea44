// The command-stream replay: records written tick by tick, played back into the same ticks with their
// checks, damaged streams and files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/tests/TempFolder.h"
#include "Network/NetReplayer.h"
#include "SessionSupport.h"

namespace {

using namespace nettest;
using network::NetGame;
using network::NetReplayer;

struct Counts {
  int commands = 0;
  int ticks = 0;
  int cameras = 0;
  std::string tags;
};

// Walks the stream by its tags.
Counts CountRecords(const network::NetPacket& data) {
  Counts counts;
  for (std::size_t at = 0; at < data.Size();) {
    const char tag = static_cast<char>(data.Data()[at]);
    counts.tags += tag;
    if (tag == 'C') {
      ++counts.commands;
      at += 1 + 32;
    } else if (tag == 'R') {
      ++counts.ticks;
      at += 1 + 8;
    } else if (tag == 'M') {
      ++counts.cameras;
      at += 1 + 36;
    } else {
      ADD_FAILURE() << "tag " << int(tag);
      break;
    }
  }
  return counts;
}

// Orders of every third tick: two unit orders and a camera order.
void GiveOrders(NetGame& session, int tick) {
  if (tick % 3 != 1) return;
  session.QueueCommand(Order(NetCommand::MoveTo, 100 + tick, 1, float(tick)));
  session.QueueCommand(Order(NetCommand::CameraScroll, -1));
  session.QueueCommand(Order(NetCommand::AttackObject, 200 + tick, 7));
}

// A recording of that many ticks, as the session holds it.
NetReplayer Record(int ticks) {
  Player player;
  player.session.SetMode(NetGame::ModeRecord);
  for (int tick = 0; tick < ticks; ++tick) {
    GiveOrders(player.session, tick);
    EXPECT_TRUE(player.session.Tick(tick));
  }
  // Recorded, not executed: they ran when they were given.
  EXPECT_TRUE(player.hooks->executed.empty());
  NetReplayer replayer = player.session.GetReplayer();
  replayer.Rewind();
  return replayer;
}

// Plays the stream back on a new session until the playback ends (or the tick limit).
struct Playback {
  explicit Playback(const NetReplayer& replayer, int limit = 1000) {
    session.SetMode(NetGame::ModePlayback);
    session.GetReplayer() = replayer;
    session.GetReplayer().Rewind();
    for (int tick = 0; tick < limit && session.GetMode() == NetGame::ModePlayback; ++tick) session.Tick(tick);
  }
  Player player;
  NetGame& session = player.session;
};

TEST(NetReplayer, ARecordingHoldsATickRecordPerTickAndACameraRecordEveryTenthTick) {
  for (int ticks : {1, 10, 11, 25}) {
    SCOPED_TRACE(ticks);
    const Counts counts = CountRecords(Record(ticks).GetData());
    EXPECT_EQ(counts.ticks, ticks);
    EXPECT_EQ(counts.cameras, (ticks + 9) / 10);
    // Camera orders are recorded like all others.
    int expected = 0;
    for (int tick = 0; tick < ticks; ++tick) expected += tick % 3 == 1 ? 3 : 0;
    EXPECT_EQ(counts.commands, expected);
  }
  // Tick 0 is empty: its 'R' alone, then the first camera record; tick 1's orders come before its 'R'.
  EXPECT_EQ(CountRecords(Record(2).GetData()).tags, "RMCCCR");
}

TEST(NetReplayer, PlaybackExecutesEveryOrderAtItsTickAndEndsAtTheNextStepAfterTheData) {
  const int ticks = 35;
  const NetReplayer recorded = Record(ticks);
  Playback playback(recorded);
  const RecordingHooks& hooks = *playback.player.hooks;
  ASSERT_EQ(hooks.executed.size(), 36u);
  for (const Executed& e : hooks.executed) {
    EXPECT_EQ(e.tick % 3, 1);
    EXPECT_EQ(e.command.player, 0);
    if (!e.command.IsCamera()) {
      EXPECT_EQ(e.command.objectId % 100, e.tick);
    }
  }
  // Each tick's orders in the order given.
  EXPECT_EQ(hooks.executed[0].command.id, NetCommand::MoveTo);
  EXPECT_EQ(hooks.executed[1].command.id, NetCommand::CameraScroll);
  EXPECT_EQ(hooks.executed[2].command.id, NetCommand::AttackObject);
  // The cameras of ticks 0, 10, 20, 30, each with what was recorded.
  ASSERT_EQ(hooks.cameras.size(), 4u);
  for (std::size_t i = 0; i < hooks.cameras.size(); ++i) {
    EXPECT_EQ(hooks.cameras[i].first, int(i) * 10);
    EXPECT_FLOAT_EQ(hooks.cameras[i].second[3], float(i * 100 + 3));
  }
  // The ticks recorded all ran; the next step found the end and ended the screen.
  EXPECT_EQ(hooks.endedReplays, 1);
  EXPECT_EQ(playback.session.GetMode(), NetGame::ModeNone);
  EXPECT_EQ(playback.session.GetTick(), ticks + 1);
}

TEST(NetReplayer, AChangedSimulationStopsAtTheFirstTickThatDiffers) {
  const NetReplayer recorded = Record(20);
  Player player;
  player.session.SetMode(NetGame::ModePlayback);
  player.session.GetReplayer() = recorded;
  player.hooks->disturbAt = 13;
  for (int tick = 0; tick < 13; ++tick) ASSERT_TRUE(player.session.Tick(tick));
  try {
    player.session.Tick(13);
    ADD_FAILURE() << "no failure";
  } catch (const common::failure& error) {
    EXPECT_NE(std::string(error.what()).find("Sync random check failed"), std::string::npos);
  }
  EXPECT_EQ(player.session.GetTick(), 13);
}

TEST(NetReplayer, AStreamCutAnywhereEndsThePlaybackWithoutReadingPastIt) {
  const NetReplayer recorded = Record(12);
  const network::NetPacket& whole = recorded.GetData();
  for (std::size_t cut = 0; cut < whole.Size(); ++cut) {
    SCOPED_TRACE(cut);
    NetReplayer shorter;
    network::NetPacket& data = shorter.GetData();
    data.Write(whole.Data(), cut);
    shorter.Rewind();
    Playback playback(shorter);
    EXPECT_EQ(playback.player.hooks->endedReplays, 1);
    EXPECT_EQ(playback.session.GetMode(), NetGame::ModeNone);
    EXPECT_LE(playback.session.GetTick(), 13);
  }
}

TEST(NetReplayer, AnUnknownTagEndsTheData) {
  NetReplayer replayer;
  replayer.RecordTick(0, 0);
  const std::uint8_t unknown[] = {'X', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  network::NetPacket& data = replayer.GetData();
  data.Write(unknown, sizeof unknown);
  replayer.Rewind();
  NetCommand command;
  EXPECT_EQ(replayer.ReadCommand(command), NetReplayer::Read::Other);
  int draws = 0;
  EXPECT_THROW(replayer.CheckTick([&] { return ++draws; }), common::failure);
  EXPECT_EQ(replayer.ReadCommand(command), NetReplayer::Read::End);
  EXPECT_FALSE(replayer.CheckTick([&] { return ++draws; }));
  NetReplayer::CameraRecord camera;
  EXPECT_FALSE(replayer.ReadCamera(camera));
  // Nothing is drawn for a record that is not there.
  EXPECT_EQ(draws, 1);
}

class ReplayFile : public ::testing::Test {
 protected:
  testing_support::TempFolder temp;
  poly::PolyContext folder{poly::PolyContext_Impl_CRT::Create(temp.Root())};
};

TEST_F(ReplayFile, ASavedReplayLoadsAsItWasRecorded) {
  NetReplayer recorded = Record(23);
  recorded.GetInfo().MissionFileName = L"Bridge";
  recorded.Save(folder, L"replay.replay");
  NetReplayer loaded;
  loaded.Load(folder, L"replay.replay");
  ASSERT_EQ(loaded.GetData().Size(), recorded.GetData().Size());
  EXPECT_EQ(std::memcmp(loaded.GetData().Data(), recorded.GetData().Data(), recorded.GetData().Size()), 0);
  EXPECT_EQ(loaded.GetData().ReadPosition(), 0u);
  EXPECT_EQ(loaded.GetInfo().MissionFileName, L"Bridge");
}

TEST_F(ReplayFile, ADamagedFileIsRefusedWithItsNameAndNothingIsHalfLoaded) {
  NetReplayer recorded = Record(23);
  recorded.Save(folder, L"replay.replay");
  std::ifstream in(temp / "replay.replay", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  // The stream's byte count is the 8 bytes before its first tag ('R' of tick 0).
  const std::size_t stream = bytes.find(std::string("R\0\0\0\0", 5));
  ASSERT_NE(stream, std::string::npos);
  std::string huge = bytes;
  huge[stream - 2] = '\x7f';
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"cut in the stream", bytes.substr(0, bytes.size() / 2)},
                        {"cut in the header", bytes.substr(0, 10)},
                        {"a count beyond the file", huge},
                        {"not an archive", "not a replay"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(temp / "damaged.replay", std::ios::binary) << c.bytes;
    NetReplayer kept = Record(2);
    const std::size_t size = kept.GetData().Size();
    try {
      kept.Load(folder, L"damaged.replay");
      ADD_FAILURE() << "loaded";
    } catch (const common::archive_error& error) {
      EXPECT_NE(error.message().find(L"damaged.replay"), std::wstring::npos) << error.what();
    }
    EXPECT_EQ(kept.GetData().Size(), size);
  }
  NetReplayer missing;
  EXPECT_THROW(missing.Load(folder, L"missing.replay"), common::exception);
}

}  // namespace
