/*
 * Callers of Instance share one manager, held by the common singleton.
 */
#include "Game/SelectionManager.h"

namespace managers {

SelectionManager& SelectionManager::Instance() { return common::Singleton<SelectionManager>::Instance(); }

}  // namespace managers
