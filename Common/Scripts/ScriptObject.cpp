/*
 * Holds one process-wide directory pointer, set and read without a lock.
 */
#include "Scripts/ScriptObject.h"

namespace scripts {

namespace {
ObjectDirectory* registeredDirectory = nullptr;
}

// The latest call wins; earlier directories are not remembered.
void SetObjectDirectory(ObjectDirectory* directory) { registeredDirectory = directory; }

ObjectDirectory* GetObjectDirectory() { return registeredDirectory; }

}  // namespace scripts
