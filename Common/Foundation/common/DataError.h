#pragma once
#include "Foundation/common/Exception.h"

namespace common {

// A file of the game's data tree, missing or damaged, that the program cannot go on without: what
// mends it is the data (a whole copy of the tree), not the machine, its display or its settings.
class data_error : public failure {
 public:
  using failure::failure;
};

}  // namespace common
