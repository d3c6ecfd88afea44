#pragma once
// The program's entry: installs the crash writer, then starts the application, runs its loop and
// shuts it down. An error that reaches it is shown in a message box (a common::exception by its
// message, any other std::exception as "Error (...)"), what was open is closed without saving, and
// the program ends with 0 (1 for a refused environment switch, SwitchRefused, and for a bounded run
// that did not run its ticks); anything else goes on to the crash writer.
int ApplicationMain(int show);
