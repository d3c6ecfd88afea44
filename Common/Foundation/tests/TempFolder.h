#pragma once
// Temporary folders for tests of any library.
#include "FileSystemTestSupport.h"
