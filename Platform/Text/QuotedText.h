#pragma once
// Outside text (a name or a path that a player, a settings file, the environment or a peer gave) as a
// message or the log quotes it: nothing in it may break a line, pass for something else or push what
// follows the quote out of sight.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text with each control character written as "\xNN" ("\xNNNN" beyond U+00FF: the C0 and C1
// controls, DEL, the line and paragraph separators, the invisible format marks that turn or hide text)
// and each backslash doubled. When that is longer than `most` characters, its start and its end are
// kept around "..." (`most` characters in all, no escape cut in two), so that a message goes on after
// it whatever it quotes. Costs what it keeps, however long the text.
std::wstring QuoteText(std::wstring_view text, std::size_t most);

// How much of a quoted name or path a message that may be shown in a box keeps (QuoteText's `most`):
// the start-up errors, whose instruction follows what they quote, read whole on the smallest screen
// the game runs at whatever they quote.
constexpr std::size_t BoxQuoteLength = 64;

}  // namespace platform
