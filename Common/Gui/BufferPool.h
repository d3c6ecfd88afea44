#pragma once
// The GUI's draw buffers and the effects they draw with. The application makes the effects once the
// renderer exists and releases everything at shut-down, before the renderer goes. For now only
// whether the effects exist is kept.
namespace gui {

class BufferPool {
 public:
  void CreateEffects() { hasEffects_ = true; }
  void Release() { hasEffects_ = false; }
  bool HasEffects() const { return hasEffects_; }

 private:
  bool hasEffects_ = false;
};

}  // namespace gui
