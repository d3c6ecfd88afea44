/*
 * Looks up fixed texts by number with a linear search over a small constant table and returns each
 * as a new wide string.
 */
#include "Game/Application/StringResources.h"

#include "Game/BuildInfo.h"

namespace {

struct StringResource {
  int id;
  const wchar_t* text;
};

constexpr StringResource Table[] = {
    {IDS_WINDOW_TITLE, L"Tactics"},
    {IDS_WINDOW_CLASS, L"GAME"},
    {IDS_BUILD_LABEL, GAME_BUILD_LABEL},
    {IDS_BUILD_DATE, GAME_BUILD_DATE},
};

}  // namespace

std::wstring LoadStringResource(int id, std::size_t maxLength) {
  for (const StringResource& entry : Table) {
    // substr clamps maxLength to the text's length.
    if (entry.id == id) return std::wstring(entry.text).substr(0, maxLength);
  }
  return std::wstring();
}
