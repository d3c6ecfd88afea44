// The command-stream replay: records written tick by tick, played back into the same ticks with their
// checks, damaged streams and files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/tests/TempFolder.h"
#include "Network/NetReplayer.h"
#include "ReplayFormat.h"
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
      at += 1 + 12;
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

// A recording of that many ticks, as the session holds it; its scripts' checks as the program
// `scriptsMadeBy` makes them.
NetReplayer Record(int ticks, std::uint64_t scriptsMadeBy = 0) {
  Player player;
  player.hooks->scriptsMadeBy = scriptsMadeBy;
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

// A recording holds each tick's check value (the generator's draw and the objects' state as the tick
// begins) and its scripts' check. A playback whose generator goes out of step, whose objects part from
// the recorded ones while the generator stays in step (an order changed, a file read otherwise), or
// whose scripts part while everything else stays in step (a script that kept or set what it did not),
// stops at the first tick that begins apart, and says which part differs.
TEST(NetReplayer, APlaybackThatPartsStopsAtTheFirstTickThatBeginsApart) {
  const NetReplayer recorded = Record(20);
  EXPECT_EQ(recorded.GetFormat(), NetReplayer::CurrentFormat);
  struct Case {
    const char* what;
    int disturbAt;
    int splitAt;
    int scriptSplitAt;
    const char* differs;
  };
  const Case cases[] = {
      {"a draw more", 13, -1, -1, "(the generator differs)"},
      {"the state apart, the generator in step", -1, 13, -1, "(the game's state differs from the recording's)"},
      {"the scripts apart, all else in step", -1, -1, 13, "(the scripts' state differs from the recording's)"},
      {"the state and the scripts", -1, 13, 13, "(the game's state differs from the recording's)"},
      {"all three", 13, 13, 13, "(the generator differs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player;
    player.session.SetMode(NetGame::ModePlayback);
    player.session.GetReplayer() = recorded;
    player.hooks->disturbAt = c.disturbAt;
    player.hooks->splitAt = c.splitAt;
    player.hooks->scriptSplitAt = c.scriptSplitAt;
    for (int tick = 0; tick < 13; ++tick) ASSERT_TRUE(player.session.Tick(tick));
    try {
      player.session.Tick(13);
      ADD_FAILURE() << "the playback went on";
    } catch (const common::failure& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("Sync random check failed at tick 13: recorded "), std::string::npos) << message;
      EXPECT_NE(message.find(c.differs), std::string::npos) << message;
    }
    EXPECT_EQ(player.session.GetTick(), 13);
  }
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
  int digests = 0;
  const auto draw = [&] { return ++draws; };
  const auto digest = [&] { return std::uint64_t(++digests); };
  EXPECT_THROW(replayer.CheckTick(draw, digest), common::failure);
  EXPECT_EQ(replayer.ReadCommand(command), NetReplayer::Read::End);
  EXPECT_FALSE(replayer.CheckTick(draw, digest));
  NetReplayer::CameraRecord camera;
  EXPECT_FALSE(replayer.ReadCamera(camera));
  // Nothing is drawn for a record that is not there.
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(digests, 1);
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

// The file's class version says what its tick records hold. A file of an earlier format loads as that
// format and plays back every tick, checked as that format checks: the generator and the objects'
// state, not the scripts' (format 1, and formats 2 to 4, whose scripts' check an earlier script engine
// and host made, which this program does not make alike), the generator alone (format 0); today's
// files check all three. The earlier formats' files are written here as those programs wrote them: the
// same members, their class version, their tick records (the writer is checked against today's
// files), a scripts' check of every tick as their program made it, which differs from what this one
// makes of the same game at every tick.
TEST_F(ReplayFile, RecordingsOfTheEarlierFormatsPlayAsTheyAlwaysDid) {
  NetReplayer recorded = Record(23);
  recorded.GetInfo().MissionFileName = L"Bridge";
  recorded.Save(folder, L"today.replay");
  nettest::SaveInFormat<NetReplayer::CurrentFormat>(recorded, recorded.GetData(), folder, L"written.replay");
  const auto read = [&](const char* name) {
    std::ifstream in(temp / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_EQ(read("today.replay"), read("written.replay"));
  // The same game recorded by an earlier program.
  NetReplayer earlierProgram = Record(23, 1);
  earlierProgram.GetInfo().MissionFileName = L"Bridge";
  const network::NetPacket& earlierStream = earlierProgram.GetData();
  nettest::SaveInFormat<NetReplayer::CurrentFormat>(earlierProgram, earlierStream, folder, L"other.replay");
  nettest::SaveInFormat<NetReplayer::ScriptsKeptFormat>(earlierProgram, earlierStream, folder, L"kept.replay");
  nettest::SaveInFormat<NetReplayer::ScriptValuesFormat>(earlierProgram, earlierStream, folder, L"walked.replay");
  nettest::SaveInFormat<NetReplayer::ScriptsFormat>(earlierProgram, earlierStream, folder, L"scripts.replay");
  const network::NetPacket stateOnly = nettest::StateOnlyStream(earlierStream);
  nettest::SaveInFormat<NetReplayer::StateFormat>(earlierProgram, stateOnly, folder, L"objects.replay");
  nettest::SaveInFormat<NetReplayer::DrawOnlyFormat>(earlierProgram, nettest::DrawOnlyStream(stateOnly), folder,
                                                     L"earlier.replay");

  const auto load = [&](const wchar_t* name, unsigned format) {
    NetReplayer replayer;
    replayer.Load(folder, name);
    EXPECT_EQ(replayer.GetFormat(), format);
    EXPECT_EQ(replayer.GetInfo().MissionFileName, L"Bridge");
    return replayer;
  };
  const NetReplayer today = load(L"today.replay", NetReplayer::CurrentFormat);
  const NetReplayer other = load(L"other.replay", NetReplayer::CurrentFormat);
  const NetReplayer kept = load(L"kept.replay", NetReplayer::ScriptsKeptFormat);
  const NetReplayer walked = load(L"walked.replay", NetReplayer::ScriptValuesFormat);
  const NetReplayer scripts = load(L"scripts.replay", NetReplayer::ScriptsFormat);
  const NetReplayer objects = load(L"objects.replay", NetReplayer::StateFormat);
  const NetReplayer earlier = load(L"earlier.replay", NetReplayer::DrawOnlyFormat);
  // Their streams are not written again as files of today's format.
  for (const NetReplayer* old : {&kept, &walked, &scripts, &objects, &earlier}) {
    EXPECT_THROW(old->Save(folder, L"again.replay"), common::failure);
    EXPECT_FALSE(std::filesystem::exists(temp / "again.replay"));
  }

  struct Case {
    const char* what;
    const NetReplayer& replayer;
    int splitAt;
    int scriptSplitAt;
    int disturbAt;
    int ticksRun;  // before the playback ended or stopped
    const char* stopped;  // what the failure says; null when the playback ends
  };
  const char* const state = "(the game's state differs from the recording's)";
  const char* const scriptsApart = "(the scripts' state differs from the recording's)";
  const Case cases[] = {
      {"today's file", today, -1, -1, -1, 24, nullptr},
      {"today's file, the state parted", today, 9, -1, -1, 9, state},
      {"today's file, the scripts parted", today, -1, 9, -1, 9, scriptsApart},
      {"today's format made by another program's scripts", other, -1, -1, -1, 0, scriptsApart},
      {"the kept values' file", kept, -1, -1, -1, 24, nullptr},
      {"the kept values' file, the state parted", kept, 9, -1, -1, 9, state},
      {"the kept values' file, the scripts parted", kept, -1, 9, -1, 24, nullptr},
      {"the walked values' file", walked, -1, -1, -1, 24, nullptr},
      {"the walked values' file, the state parted", walked, 9, -1, -1, 9, state},
      {"the walked values' file, the scripts parted", walked, -1, 9, -1, 24, nullptr},
      {"the scripts' file", scripts, -1, -1, -1, 24, nullptr},
      {"the scripts' file, the state parted", scripts, 9, -1, -1, 9, state},
      {"the objects' file", objects, -1, -1, -1, 24, nullptr},
      {"the objects' file, the state parted", objects, 9, -1, -1, 9, state},
      {"the objects' file, the scripts parted", objects, -1, 9, -1, 24, nullptr},
      {"the earlier file", earlier, -1, -1, -1, 24, nullptr},
      {"the earlier file, the state parted", earlier, 9, 9, -1, 24, nullptr},
      {"the earlier file, the generator disturbed", earlier, -1, -1, 9, 9, "(the generator differs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player;
    player.session.SetMode(NetGame::ModePlayback);
    player.session.GetReplayer() = c.replayer;
    player.hooks->splitAt = c.splitAt;
    player.hooks->scriptSplitAt = c.scriptSplitAt;
    player.hooks->disturbAt = c.disturbAt;
    std::string failure;
    try {
      for (int tick = 0; tick < 100 && player.session.GetMode() == NetGame::ModePlayback; ++tick) player.session.Tick(tick);
    } catch (const common::failure& error) {
      failure = error.what();
    }
    if (c.stopped == nullptr) {
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_NE(failure.find("Sync random check failed at tick " + std::to_string(c.ticksRun) + ": "), std::string::npos)
          << failure;
      EXPECT_NE(failure.find(c.stopped), std::string::npos) << failure;
    }
    EXPECT_EQ(player.session.GetTick(), c.ticksRun);
    EXPECT_EQ(player.hooks->endedReplays, c.stopped ? 0 : 1);
  }
}

// A file of a later format than this program knows is refused, naming the file.
TEST_F(ReplayFile, ARecordingOfALaterFormatIsRefused) {
  const NetReplayer recorded = Record(3);
  nettest::SaveInFormat<NetReplayer::CurrentFormat + 1>(recorded, recorded.GetData(), folder, L"later.replay");
  NetReplayer replayer;
  try {
    replayer.Load(folder, L"later.replay");
    ADD_FAILURE() << "loaded";
  } catch (const common::archive_error& error) {
    EXPECT_NE(error.message().find(L"later.replay"), std::wstring::npos) << error.what();
  }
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
