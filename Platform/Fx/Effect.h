#pragma once
// An effect: one compiled effect file on one gfx device, shaped after the effect object the renderer
// was written against. It lists the file's top-level parameters and techniques, holds the parameter
// values, selects a technique, and runs its passes: BeginPass sends the pass's states, shaders,
// samplers and shader constants; CommitChanges sends what changed since. Everything goes through the
// state manager when one is set (the renderer's state cache), else straight to the device. States are
// never saved or restored: Begin takes its flags but always behaves as told not to save state.
//
// Parameters and techniques are addressed by index (their position in the file); lookups by name are
// exact, as in the file. Setters check the index and the parameter's kind and answer ResultInvalidCall
// when they do not fit; nothing throws.
//
// The device's objects (the shaders) are made with the effect and survive device loss: OnLostDevice
// ends a pass left open, OnResetDevice has nothing to restore.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Fx/EffectTypes.h"
#include "Platform/Fx/Preprocessor.h"
#include "Platform/Gfx/Device.h"

namespace fx {

class EffectStateManager;

namespace compiled {
struct Effect;
}

// Flags of Begin; recorded, with no effect (see above).
enum BeginFlags : std::uint32_t { BeginDoNotSaveState = 1, BeginDoNotSaveShaderState = 2 };

class Effect {
 public:
  virtual ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // Sends the parameters changed since the pass began (or the last commit) to the device. Outside a
  // pass nothing is sent.
  virtual gfx::Result CommitChanges();

  // --- reflection ---
  std::uint32_t GetParameterCount() const;
  const ParameterDesc* GetParameterDesc(int parameter) const;  // none for a bad index
  int GetParameterByName(const std::string& name) const;       // -1 for none
  std::uint32_t GetTechniqueCount() const;
  const TechniqueDesc* GetTechniqueDesc(int technique) const;
  int GetTechniqueByName(const std::string& name) const;  // For tests.
  const PassDesc* GetPassDesc(int technique, int pass) const;  // For tests.

  // --- running ---
  gfx::Result SetTechnique(int technique);
  int GetCurrentTechnique() const;
  gfx::Result Begin(std::uint32_t* passes, std::uint32_t flags);
  gfx::Result BeginPass(std::uint32_t pass);
  gfx::Result EndPass();
  gfx::Result End();
  void SetStateManager(EffectStateManager* manager);  // none: the device itself
  EffectStateManager* GetStateManager() const;
  gfx::Device* GetDevice() const;
  gfx::Result OnLostDevice();
  gfx::Result OnResetDevice();

  // --- parameters ---
  gfx::Result SetValue(int parameter, const void* data, std::uint32_t bytes);
  gfx::Result GetValue(int parameter, void* data, std::uint32_t bytes) const;
  gfx::Result SetBool(int parameter, bool value);
  gfx::Result SetBoolArray(int parameter, const std::int32_t* values, std::uint32_t count);
  gfx::Result SetInt(int parameter, std::int32_t value);
  gfx::Result SetIntArray(int parameter, const std::int32_t* values, std::uint32_t count);
  gfx::Result SetFloat(int parameter, float value);
  gfx::Result SetFloatArray(int parameter, const float* values, std::uint32_t count);
  gfx::Result SetVector(int parameter, const float* xyzw);
  gfx::Result SetVectorArray(int parameter, const float* xyzw, std::uint32_t count);
  gfx::Result SetMatrix(int parameter, const gfx::Matrix& matrix);
  gfx::Result SetMatrixArray(int parameter, const gfx::Matrix* matrices, std::uint32_t count);
  gfx::Result SetMatrixPointerArray(int parameter, const gfx::Matrix* const* matrices, std::uint32_t count);
  gfx::Result SetTexture(int parameter, gfx::BaseTexture* texture);
  gfx::BaseTexture* GetTexture(int parameter) const;  // not counted; none for none

 protected:
  // An effect without parameters or techniques; for stand-ins that only commit.
  Effect();

 private:
  struct State;
  friend gfx::Result CreateEffect(gfx::Device* device, const void* data, std::size_t bytes, const std::string& name,
                                  const IncludeCallback& include, std::unique_ptr<Effect>& effect, std::string* messages);
  gfx::Result Apply(int parameter, std::uint32_t first, std::uint32_t count, const void* values, bool ints);
  std::unique_ptr<State> s_;
};

// Compiles an effect file's bytes (name: the file name messages give) and makes its effect on the
// device. Include files are read through `include`. messages, when given, receives the compiler's
// errors and warnings ("file(line,column): error: text" lines; empty when there are none), also when
// compiling succeeds. Failures answer ResultFail (bad effect) or the device's result (shaders refused)
// and leave `effect` empty.
gfx::Result CreateEffect(gfx::Device* device, const void* data, std::size_t bytes, const std::string& name,
                         const IncludeCallback& include, std::unique_ptr<Effect>& effect, std::string* messages);

}  // namespace fx
