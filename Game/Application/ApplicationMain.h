#pragma once
// The program's entry: installs the crash writer (with what its dumps say of the build: the label,
// `commit`, the build type), then starts the application, runs its loop and shuts it down. An error
// that reaches it is shown in a message box (a common::exception by its message, any other
// std::exception as "Error (...)"), what was open is closed without saving, and the program ends with
// the status of the error's kind (ExitStatus.h); anything else goes on to the crash writer. A run that
// ends without an error ends with the quit's code, or RunFailed for a bounded run short of its ticks.
int ApplicationMain(int show, const char* commit = nullptr);
