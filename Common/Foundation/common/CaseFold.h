#pragma once
// The one case-folding rule for names the simulation matches (file names, model locators and
// animations, descriptor names): a fixed table of our own, so that every machine folds alike whatever
// its locale or C library. It folds the letters of Latin (ASCII, Latin-1, Latin Extended-A), Greek
// and Cyrillic capitals to their small letters, one character for one; every other character stays.
#include <string>

namespace common {

wchar_t FoldCase(wchar_t c);
std::wstring FoldCase(const std::wstring& text);
// Equal once both are folded.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace common
