#pragma once
// The one road of an order given on this machine (the game window, its panels and the maps). In a
// network game it only travels: it runs at the session's command tick on every machine, this one
// included. Otherwise it runs now, as player 0's, and a recording session records it at the coming
// tick.
#include <cstdint>

struct NetCommand;

void IssueOrder(const NetCommand& command);

// The command with which the end of a replayed command stream, or of this machine's place in its
// network session, ends a front window that is not a dialog (the game screen), sent with the window's
// own control id.
constexpr std::int32_t EndReplayCommand = 1001;
