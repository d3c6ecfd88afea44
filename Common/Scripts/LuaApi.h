#pragma once
// The one place that includes the script engine's headers. They declare the API with C linkage
// themselves (the engine is built as C++ so that its errors are C++ exceptions): include them plainly,
// never inside an extern "C" block of our own.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
