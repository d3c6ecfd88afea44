#pragma once
// The program's own string resources, a table fixed at build time: the window title, the window class
// name, the build label (drawn in every frame and written into crash dumps) and the build date, which
// only release builds carry (a release runs full screen and cannot switch to a window).
#include <string>

enum StringResourceId {
  IDS_WINDOW_TITLE = 101,
  IDS_WINDOW_CLASS = 103,
  IDS_BUILD_LABEL = 104,
  IDS_BUILD_DATE = 105,
};

// The text of the id, at most maxLength characters of it; empty for an unknown id.
std::wstring LoadStringResource(int id, std::size_t maxLength = 1024);
