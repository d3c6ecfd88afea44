// The log of other players' packets and of joiners' requests (NetGuards.h, PacketLog), on a clock of
// the test's: however many lines are asked for, no stretch of a second holds more than the kind's
// bound, and every one asked for is written or counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Network/NetGuards.h"
#include "SessionSupport.h"

namespace {

using namespace std::chrono_literals;
using nettest::LogCapture;
using network::PacketLog;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The count a line carries ("N more packets of ..."), 0 for none.
std::uint64_t CountIn(const std::string& line) {
  const std::size_t more = line.find(" more packets of ");
  if (more == std::string::npos) return 0;
  std::size_t start = more;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1])) != 0) --start;
  return std::stoull(line.substr(start, more - start));
}

// Notes by the thousand, a line each or two, of one player or of one after another, a flush after each
// tenth: the lines written in any second of the test's clock stay within the kind's bound (one for the
// players', eight for the joiners'), and the lines and their counts come to every note.
TEST(PacketLog, NoSecondHoldsMoreThanTheKindsLinesAndEveryNoteIsCounted) {
  struct Case {
    const char* what;
    int player;  // PacketLog::Joiners, or the first of the players
    bool players;  // a new player every note (a joiner that takes the seat and leaves)
    int lines;  // a note's lines
    std::size_t most;
  };
  const Case cases[] = {
      {"one player", 7, false, 1, 1},
      {"a new player each time", 7, true, 1, 1},
      {"joiners", PacketLog::Joiners, false, 1, PacketLog::JoinerLines},
      {"joiners, two lines each", PacketLog::Joiners, false, 2, PacketLog::JoinerLines},
  };
  constexpr int Notes = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    PacketLog packets(1s);
    const network::SteadyTime start;
    // The test's time of each line written.
    std::vector<std::chrono::milliseconds> written;
    std::uint64_t accounted = 0;
    std::size_t seen = 0;
    const auto take = [&](std::chrono::milliseconds at) {
      const std::vector<std::string> lines = Lines(log.Text());
      for (; seen < lines.size(); ++seen) {
        written.push_back(at);
        const bool full = lines[seen].find("Kind's line") != std::string::npos;
        accounted += (full ? 1 : 0) + CountIn(lines[seen]);
      }
    };
    std::chrono::milliseconds at{0};
    for (int i = 0; i < Notes; ++i) {
      // Uneven steps: bursts and pauses, some seconds full, some empty.
      at += std::chrono::milliseconds((i % 7 == 0 ? 13 : 0) + (i % 300 == 0 ? 1500 : 0));
      const int player = c.players ? c.player + i : c.player;
      packets.Note(player, L"a kind", [c] { return c.lines == 2 ? std::wstring(L"First\nKind's line") : std::wstring(L"Kind's line"); },
                   start + at, c.lines);
      take(at);
      if (i % 10 == 9) {
        packets.Flush(start + at);
        take(at);
      }
    }
    const std::chrono::milliseconds end = written.empty() ? 0ms : written.back() + 10s;
    packets.Flush(start + end);
    take(end);
    EXPECT_EQ(accounted, static_cast<std::uint64_t>(Notes));
    for (std::size_t i = 0; i < written.size(); ++i) {
      const auto within = std::count_if(written.begin() + static_cast<std::ptrdiff_t>(i), written.end(),
                                        [&](std::chrono::milliseconds at) { return at - written[i] < 1s; });
      EXPECT_LE(static_cast<std::size_t>(within), c.most) << "from " << written[i].count() << " ms";
    }
    // A count of several players names how many and the last.
    if (c.players) {
      EXPECT_NE(log.Text().find(" players (the last, player "), std::string::npos) << log.Text();
    }
  }
}

}  // namespace
