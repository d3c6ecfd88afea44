#pragma once
// The resources that draw selection marks under selected units. The application makes them when the
// renderer is ready and releases them before the renderer is deleted. For now it only keeps whether
// they are made; the marks come with the game window's selection.
#include "Foundation/common/Singleton.h"

namespace managers {

class SelectionManager {
 public:
  static SelectionManager& Instance();

  // Back to the state of a new manager. For tests.
  void Reset() { created_ = false; }

  void CreateEffectInstance() { created_ = true; }
  void ReleaseResources() { created_ = false; }
  bool HasResources() const { return created_; }

 private:
  friend struct Loki::CreateUsingNew<SelectionManager>;
  SelectionManager() = default;
  SelectionManager(const SelectionManager&) = delete;
  SelectionManager& operator=(const SelectionManager&) = delete;

  bool created_ = false;
};

}  // namespace managers
