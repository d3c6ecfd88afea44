// Command-stream replays of a generated mission: recorded through the game's own order path, saved,
// loaded and played back into the same ticks with every check verified.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/GameNetHooks.h"
#include "Game/Session/LocalOrders.h"
#include "GeneratedMission.h"
#include "Network/NetPacket.h"
#include "Network/tests/ReplayFormat.h"

namespace {

using gametest::GeneratedMission;
using network::NetGame;

constexpr int Ticks = 60;

// The orders of a tick: moves, fire at the enemy, behaviours, as a player's clicks would give them.
void GiveOrders(GeneratedMission& mission, int tick) {
  if (tick % 4 != 2) return;
  const auto& unit = mission.own[static_cast<std::size_t>(tick / 4) % mission.own.size()];
  NetCommand order;
  order.objectId = unit->GetId();
  order.id = tick % 12 == 2 ? NetCommand::AttackObject : NetCommand::MoveTo;
  order.parameter = order.id == NetCommand::AttackObject ? mission.enemy[0]->GetId() : 0;
  order.x = float(tick % 30) - 15.0f;
  order.z = float(tick % 17);
  IssueOrder(order);
  if (tick % 8 == 2) {
    NetCommand camera;
    camera.id = NetCommand::CameraZoom;
    IssueOrder(camera);
  }
}

class CommandReplay : public ::testing::Test {
 protected:
  // A new mission with the game's hooks on the session, in the mode, with "Replays/" mounted. It has a
  // name, as a loaded mission has: the check covers its state.
  std::unique_ptr<GeneratedMission> NewMission(int mode) {
    auto mission = std::make_unique<GeneratedMission>();
    MountFolder(L"Replays/", replays.Root());
    MountFolder(L"Games/", games.Root());
    Game::Instance().SetGameFolder(L"Generated", true);
    NetGame& session = NetGame::Instance();
    session.SetHooks(std::make_unique<GameNetHooks>());
    session.SetMode(mode);
    return mission;
  }

  // Records the mission and saves the stream; the state after every tick is kept, and the units'
  // places. `more` gives orders of its own before each tick's.
  void Record(const std::function<void(GeneratedMission&, int tick)>& more = {}) {
    auto mission = NewMission(NetGame::ModeRecord);
    mission->Start();
    for (int tick = 0; tick < Ticks; ++tick) {
      if (more) more(*mission, tick);
      GiveOrders(*mission, tick);
      mission->Frame(tick == 0 ? 0.0 : 0.1);
      ASSERT_EQ(Game::Instance().GetEpoch(), tick);
      recorded.push_back(mission->Check());
      recordedPlaces.push_back(Places(*mission));
    }
    NetGame::Instance().SaveReplay(L"mission.replay");
  }

  // Where every unit stands.
  static std::vector<float> Places(const GeneratedMission& mission) {
    std::vector<float> places;
    for (const auto* side : {&mission.own, &mission.enemy}) {
      for (const auto& unit : *side) {
        const math::vec3 at = unit->CurrentState().Matrix.GetTranslation();
        places.insert(places.end(), {at.x, at.y, at.z});
      }
    }
    return places;
  }

  // Plays the file back from the mission's start, checking the state after every tick against the
  // recording's. Returns the first tick after which the state differed and the first after which a
  // unit stood elsewhere (-1: none), the message of the failure that stopped the playback (empty: it
  // was not stopped), the last tick run and the format of the file.
  struct Played {
    int parted = -1;
    int moved = -1;
    std::wstring failure;
    int ran = -1;
    unsigned format = 0;
  };
  Played Play(const std::wstring& file) {
    Played played;
    auto mission = NewMission(NetGame::ModePlayback);
    NetGame::Instance().LoadReplay(file);
    played.format = NetGame::Instance().GetReplayer().GetFormat();
    mission->Start();
    try {
      for (int tick = 0; tick < Ticks; ++tick) {
        mission->Frame(tick == 0 ? 0.0 : 0.1);
        played.ran = Game::Instance().GetEpoch();
        const auto at = static_cast<std::size_t>(tick);
        if (played.parted < 0 && mission->Check() != recorded[at]) played.parted = tick;
        if (played.moved < 0 && Places(*mission) != recordedPlaces[at]) played.moved = tick;
      }
    } catch (const common::failure& error) {
      played.failure = error.message();
      played.ran = Game::Instance().GetEpoch();
    }
    return played;
  }

  testing_support::TempFolder replays;
  testing_support::TempFolder games;
  std::vector<std::vector<std::uint8_t>> recorded;
  std::vector<std::vector<float>> recordedPlaces;
};

using Bytes = std::vector<std::uint8_t>;

Bytes StreamOf(const network::NetReplayer& replayer) {
  const network::NetPacket& data = replayer.GetData();
  return Bytes(data.Data(), data.Data() + data.Size());
}

void SetStream(network::NetReplayer& replayer, const Bytes& bytes) {
  network::NetPacket edited;
  edited.Write(bytes.data(), bytes.size());
  replayer.GetData() = edited;
  replayer.Rewind();
}

// Walks the records of a stream of today's format in order: `visit` gets each record's place, tag and
// tick, and stops the walk by returning false. Returns where the walk stopped (the stream's size at its
// end).
std::size_t WalkRecords(const Bytes& bytes, const std::function<bool(std::size_t at, std::uint8_t tag, int tick)>& visit) {
  const std::size_t tickRecord = network::NetReplayer().TickRecordBytes();
  int tick = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t tag = bytes[at];
    if (!visit(at, tag, tick)) return at;
    at += 1 + (tag == network::NetReplayer::CommandTag ? NetCommand::WireSize
               : tag == network::NetReplayer::TickTag  ? tickRecord
                                                        : network::NetReplayer::CameraRecordSize);
    tick += tag == network::NetReplayer::TickTag ? 1 : 0;
  }
  return at;
}

// The order record's id.
std::int32_t OrderId(const Bytes& bytes, std::size_t at) {
  std::int32_t id = 0;
  std::memcpy(&id, &bytes[at + 1], sizeof id);
  return id;
}

// The stream of the saved recording with its first unit order at or after the tick moved elsewhere;
// returns the tick of that order.
int EditFirstMoveFrom(network::NetReplayer& replayer, int from) {
  Bytes bytes = StreamOf(replayer);
  int edited = -1;
  WalkRecords(bytes, [&](std::size_t at, std::uint8_t tag, int tick) {
    if (tag != network::NetReplayer::CommandTag || OrderId(bytes, at) != NetCommand::MoveTo || tick < from) return true;
    float x = 0.0f;
    std::memcpy(&x, &bytes[at + 1 + 12], sizeof x);
    x += 9.0f;
    std::memcpy(&bytes[at + 1 + 12], &x, sizeof x);
    edited = tick;
    return false;
  });
  if (edited < 0) {
    ADD_FAILURE() << "no move order from tick " << from;
    return -1;
  }
  SetStream(replayer, bytes);
  return edited;
}

TEST_F(CommandReplay, PlaybackReproducesEveryTickOfTheRecordedMission) {
  Record();
  ASSERT_EQ(recorded.size(), static_cast<std::size_t>(Ticks));
  // The orders changed the mission: it does not stand still.
  EXPECT_NE(recorded.front(), recorded.back());

  auto mission = NewMission(NetGame::ModePlayback);
  NetGame& session = NetGame::Instance();
  session.LoadReplay(L"mission.replay");
  mission->Start();
  for (int tick = 0; tick < Ticks; ++tick) {
    mission->Frame(tick == 0 ? 0.0 : 0.1);
    ASSERT_EQ(Game::Instance().GetEpoch(), tick);
    ASSERT_EQ(mission->Check(), recorded[static_cast<std::size_t>(tick)]) << "tick " << tick;
  }
  // The tick after the last recorded one finds the end of the data and still runs; the next step
  // ends the playback, and the game goes on.
  mission->Frame(0.1);
  EXPECT_EQ(session.GetMode(), NetGame::ModePlayback);
  mission->Frame(0.1);
  EXPECT_EQ(session.GetMode(), NetGame::ModeNone);
  mission->Frame(0.1);
  EXPECT_EQ(Game::Instance().GetEpoch(), Ticks + 2);
}

TEST_F(CommandReplay, AChangedSimulationStopsAtTheFirstTickThatDiffers) {
  Record();
  auto mission = NewMission(NetGame::ModePlayback);
  NetGame::Instance().LoadReplay(L"mission.replay");
  mission->Start();
  constexpr int Changed = 23;
  for (int tick = 0; tick < Changed; ++tick) mission->Frame(tick == 0 ? 0.0 : 0.1);
  // One more draw of the deterministic generator than when it was recorded.
  math::Random(5);
  try {
    mission->Frame(0.1);
    ADD_FAILURE() << "the playback went on";
  } catch (const common::failure& error) {
    EXPECT_NE(std::wstring(error.message()).find(L"Sync random check failed"), std::wstring::npos);
  }
  EXPECT_EQ(Game::Instance().GetEpoch(), Changed - 1);
}

// A recording whose orders were edited (one unit sent 9 units further): its playback parts from the
// game while the generator stays in step (the units' moves draw nothing from it), and stops with
// "Sync random check failed" at the first tick that begins apart: the one after the first tick at whose
// end the unit stands elsewhere (the check covers the units' places, health and supplies, not the
// orders' points). A recording of the earlier format, whose check is the generator's draw alone, plays
// the same edited orders to the end and never sees it.
TEST_F(CommandReplay, APlaybackWhoseOrdersWereEditedStopsAtTheFirstTickThatBeginsApart) {
  Record();
  network::NetReplayer replayer;
  replayer.Load(poly::PolyContext(poly::PolyContext_Impl_CRT::Create(replays.Root())), L"mission.replay");
  const int edited = EditFirstMoveFrom(replayer, 20);
  ASSERT_GE(edited, 20);
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(replays.Root()));
  replayer.Save(folder, L"edited.replay");
  nettest::SaveInFormat<network::NetReplayer::DrawOnlyFormat>(
      replayer, nettest::DrawOnlyStream(nettest::StateOnlyStream(replayer.GetData())), folder, L"edited-earlier.replay");

  const Played played = Play(L"edited.replay");
  EXPECT_EQ(played.parted, edited);
  ASSERT_GE(played.moved, edited);
  ASSERT_LT(played.moved, Ticks - 1);
  EXPECT_EQ(played.ran, played.moved);
  EXPECT_NE(played.failure.find(L"Sync random check failed at tick " + std::to_wstring(played.moved + 1) + L": "),
            std::wstring::npos)
      << played.failure;
  EXPECT_NE(played.failure.find(L"(the game's state differs from the recording's)"), std::wstring::npos) << played.failure;

  const Played earlier = Play(L"edited-earlier.replay");
  EXPECT_EQ(earlier.format, network::NetReplayer::DrawOnlyFormat);
  EXPECT_EQ(earlier.moved, played.moved);
  EXPECT_EQ(earlier.failure, L"");
  EXPECT_EQ(earlier.ran, Ticks - 1);
}

// Recordings of the earlier formats (the generator alone; the generator and the objects, not the
// scripts) play back every tick of their game as ever.
TEST_F(CommandReplay, RecordingsOfTheEarlierFormatsStillPlay) {
  Record();
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(replays.Root()));
  network::NetReplayer replayer;
  replayer.Load(folder, L"mission.replay");
  EXPECT_EQ(replayer.GetFormat(), network::NetReplayer::CurrentFormat);
  const network::NetPacket stateOnly = nettest::StateOnlyStream(replayer.GetData());
  nettest::SaveInFormat<network::NetReplayer::StateFormat>(replayer, stateOnly, folder, L"objects.replay");
  nettest::SaveInFormat<network::NetReplayer::DrawOnlyFormat>(replayer, nettest::DrawOnlyStream(stateOnly), folder,
                                                              L"earlier.replay");
  for (const auto& [name, format] : {std::pair<const wchar_t*, unsigned>{L"objects.replay", network::NetReplayer::StateFormat},
                                     {L"earlier.replay", network::NetReplayer::DrawOnlyFormat}}) {
    SCOPED_TRACE(format);
    const Played played = Play(name);
    EXPECT_EQ(played.failure, L"");
    EXPECT_EQ(played.parted, -1);
    EXPECT_EQ(played.ran, Ticks - 1);
    EXPECT_EQ(played.format, format);
  }
}

// A recording of today's format whose class version says 0 (the earlier format, checked by the
// generator's draw alone): its check values hold the game's state above the draw, which no file of its
// format holds. The draws agree, so its playback stops at once naming that, not a state that differs.
TEST_F(CommandReplay, ARecordingWhoseVersionSaysTheEarlierFormatStopsNamingTheMismatch) {
  Record();
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(replays.Root()));
  network::NetReplayer replayer;
  replayer.Load(folder, L"mission.replay");
  nettest::SaveInFormat<network::NetReplayer::DrawOnlyFormat>(replayer, replayer.GetData(), folder, L"relabelled.replay");
  const Played played = Play(L"relabelled.replay");
  EXPECT_EQ(played.format, network::NetReplayer::DrawOnlyFormat);
  EXPECT_NE(played.failure.find(L"Sync random check failed at tick 0: "), std::wstring::npos) << played.failure;
  EXPECT_NE(played.failure.find(L"(the recording's check value is more than the generator's draw, which is all its "
                                L"file's format 0 holds: the file is not of the format it says)"),
            std::wstring::npos)
      << played.failure;
}

// The number of unit orders (camera orders aside) of the tick in the stream.
int OrdersOfTick(const network::NetReplayer& replayer, int wanted) {
  const Bytes bytes = StreamOf(replayer);
  int orders = 0;
  WalkRecords(bytes, [&](std::size_t at, std::uint8_t tag, int tick) {
    if (tick == wanted && tag == network::NetReplayer::CommandTag) {
      NetCommand order;
      order.id = OrderId(bytes, at);
      orders += order.IsCamera() ? 0 : 1;
    }
    return tick <= wanted;
  });
  return orders;
}

// The stream with `count` copies of the order before the end of the tick.
void AddOrdersToTick(network::NetReplayer& replayer, int wanted, const NetCommand& order, int count) {
  Bytes bytes = StreamOf(replayer);
  const std::size_t end =
      WalkRecords(bytes, [&](std::size_t, std::uint8_t tag, int tick) { return tag != network::NetReplayer::TickTag || tick != wanted; });
  network::NetPacket records;
  for (int i = 0; i < count; ++i) {
    records.Write(&network::NetReplayer::CommandTag, 1);
    network::WriteCommand(records, order);
  }
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(end), records.Data(), records.Data() + records.Size());
  SetStream(replayer, bytes);
}

// At one tick the player gives more orders than a tick carries, all to one unit, whose list fills: the
// orders beyond the tick's bound are neither run nor recorded, the orders into the full list are
// refused as they are posted, and the playback refuses the same ones at the same tick, and those a
// damaged file adds beyond the bound too: every tick plays as recorded.
TEST_F(CommandReplay, AFloodOfOrdersInATickIsRefusedAlikeWhenRecordedAndPlayedBack) {
  constexpr int FloodTick = 10;
  constexpr int Over = 100;
  NetCommand flood;
  flood.id = NetCommand::MoveTo;
  Record([&flood](GeneratedMission& mission, int tick) {
    if (tick != FloodTick) return;
    flood.objectId = mission.own[0]->GetId();
    for (int i = 0; i < NetGame::MaxOrdersPerTick + Over; ++i) {
      flood.parameter = i % 2;
      flood.x = static_cast<float>(i % 20);
      IssueOrder(flood);
    }
  });
  const poly::PolyContext folder(poly::PolyContext_Impl_CRT::Create(replays.Root()));
  network::NetReplayer replayer;
  replayer.Load(folder, L"mission.replay");
  EXPECT_EQ(OrdersOfTick(replayer, FloodTick), NetGame::MaxOrdersPerTick);
  AddOrdersToTick(replayer, FloodTick, flood, Over);
  EXPECT_EQ(OrdersOfTick(replayer, FloodTick), NetGame::MaxOrdersPerTick + Over);
  replayer.Save(folder, L"flooded.replay");
  for (const wchar_t* file : {L"mission.replay", L"flooded.replay"}) {
    SCOPED_TRACE(file);
    const Played played = Play(file);
    EXPECT_EQ(played.failure, L"");
    EXPECT_EQ(played.parted, -1);
    EXPECT_EQ(played.ran, Ticks - 1);
  }
}

// Orders that call their object's script at once, given again and again in one tick (the debug key
// held over a selection): each object's script is called once for each kind that tick, the repeats
// refused, recorded and played back alike: the same orders run and refused, the same calls, every tick
// as recorded.
TEST_F(CommandReplay, RepeatedScriptCallsInATickAreRefusedAlikeWhenRecordedAndPlayedBack) {
  constexpr int CallTick = 10;
  constexpr int Repeats = 50;
  const NetCommandExecutor& executor = Game::Instance().GetNetCommandExecutor();
  const auto since = [&executor](const NetCommandExecutor::Work& before) {
    const NetCommandExecutor::Work now = executor.GetWork();
    return std::vector<std::uint64_t>{now.run - before.run, now.refused - before.refused, now.scriptCalls - before.scriptCalls};
  };
  const NetCommandExecutor::Work beforeRecording = executor.GetWork();
  Record([](GeneratedMission& mission, int tick) {
    if (tick != CallTick) return;
    for (int i = 0; i < Repeats; ++i) {
      for (const std::int32_t id : {NetCommand::ScriptDebug, NetCommand::DefaultBehaviours}) {
        for (const objects::GameObjectPtr& unit : {mission.own[0], mission.own[1]}) {
          NetCommand order;
          order.id = id;
          order.objectId = unit->GetId();
          IssueOrder(order);
        }
      }
    }
  });
  const std::vector<std::uint64_t> recordedWork = since(beforeRecording);
  EXPECT_EQ(recordedWork[2], 4u);
  EXPECT_EQ(recordedWork[1], 4u * (Repeats - 1));
  const NetCommandExecutor::Work beforePlayback = executor.GetWork();
  const Played played = Play(L"mission.replay");
  EXPECT_EQ(played.failure, L"");
  EXPECT_EQ(played.parted, -1);
  EXPECT_EQ(since(beforePlayback), recordedWork);
}

TEST_F(CommandReplay, TheCameraIsCorrectedOnlyAfterTheOpeningAndWhenItDrifted) {
  Record();
  auto mission = NewMission(NetGame::ModePlayback);
  NetGame::Instance().LoadReplay(L"mission.replay");
  mission->Start();
  map::MapCamera& camera = Game::Instance().GetCamera();
  const math::vec3 recordedEye = camera.eye;
  const math::vec3 away = recordedEye + math::vec3(0.0f, 0.0f, 50.0f);
  const math::vec3 near = recordedEye + math::vec3(0.0f, 0.0f, 5.0f);
  struct Step {
    int moveAt;       // the camera is moved before this tick
    math::vec3 to;
    int checkAfter;   // and looked at after this one
    math::vec3 expected;
  };
  const Step steps[] = {
      {5, away, 30, away},               // the records of ticks 10 to 30 come before epoch 31
      {35, away, 40, recordedEye},       // beyond 10 units: put back at the record of tick 40
      {45, near, 50, near},              // within 10 units: left alone
  };
  int tick = 0;
  for (const Step& step : steps) {
    for (; tick <= step.checkAfter; ++tick) {
      if (tick == step.moveAt) camera.JumpTo(step.to, camera.dir, camera.up);
      mission->Frame(tick == 0 ? 0.0 : 0.1);
    }
    EXPECT_NEAR((camera.eye - step.expected).Length(), 0.0f, 1e-3f) << "after tick " << step.checkAfter;
  }
}

TEST(CommandReplayFile, ASessionThatIsNotRecordingSavesNothing) {
  testing_support::TempFolder replays;
  GeneratedMission mission(1);
  MountFolder(L"Replays/", replays.Root());
  NetGame::Instance().SaveReplay(L"none.replay");
  EXPECT_FALSE(std::filesystem::exists(replays / "none.replay"));
}

}  // namespace
