#pragma once
// The main renderer's effect implementation: one effect file compiled in process (fx::Effect) on the
// renderer's device. It lists the file's techniques and top-level parameters once, with the Type and
// Count the effect classes expect, and lets them select techniques, run passes and set parameters by
// index. Every state and constant of a running pass goes through the renderer's state cache.
//
// Effect files and their includes are read through the file system: the file by the path the
// renderer formed, includes from "Effects/" only. Compiler messages are shown in a message box even
// when the file compiles; a file that does not compile raises render::EffectException naming it, so
// the top of the program reports it like any other bad data file.
//
// The renderer's cache refers to it without holding it: it is entered by LoadEffectImpl and leaves
// in its destructor. Device loss reaches it through OnLostDevice and OnResetDevice; the compiled
// effect and its shaders stay through a loss.
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/Effect.h"
#include "Foundation/math/Matrix.h"

namespace fx {
class Effect;
}

namespace render {
namespace d3dRender {

class d3dRenderer;
class d3dStateManager;

class d3dEffect : public EffectImpl {
 public:
  explicit d3dEffect(d3dRenderer* renderer);
  // Leaves the renderer's effect cache and releases the compiled effect.
  ~d3dEffect() override;

  // Reads the file through the file system and compiles it on the renderer's device. A file that
  // cannot be read: message box "LoadingEffect" and common::failure; an include that cannot be read:
  // common::failure naming it; a file that does not compile: EffectException with the messages.
  void Load(const std::wstring& path) override;
  // The pass count of the current technique; 0 when the effect cannot begin (not an error). The
  // effect is the renderer's state-manager effect until End.
  int Begin() override;
  void BeginPass(int pass) override;
  void EndPass() override;
  void End() override;
  // Lookups ignore case; a name the file lacks raises EffectException.
  int GetTechnique(const std::string& name) override;
  void GetTechniqueNames(std::vector<std::string>& out) override;
  void GetParameterNames(std::vector<std::string>& out) override;
  bool HasParameter(const std::string& name) override;
  EffectParameterInfo GetParameterInfo(const std::string& name) override;
  int GetParameter(const std::string& name) override;
  // The setters take indices from GetParameter; a bad index or a value of the wrong kind is ignored
  // by the compiled effect.
  void SetTechnique(int technique) override;
  void SetValue(int parameter, const void* data, int bytes) override;
  // A texture without implementation (or none) binds the renderer's null texture, unless it is
  // described as a volume or cube texture: then no texture is bound.
  void SetTexture(int parameter, const TexturePtr& texture) override;
  void SetMatrixPointerArrayN(int parameter, const math::mat4x4* const* matrices, int count) override;
  void SetMatrixPointerArray(int parameter, const math::mat4x4* const* matrices) override;
  void SetMatrixArray(int parameter, const math::mat4x4* matrices) override;
  void SetMatrix(int parameter, const math::mat4x4& matrix) override;
  void SetVectorArrayN(int parameter, const math::vec4* vectors, int count) override;
  void SetVectorArray(int parameter, const math::vec4* vectors) override;
  void SetVector(int parameter, const math::vec4& vector) override;
  void SetVector3Array(int parameter, const float* values) override;
  // (x, y, z, 0).
  void SetVector3(int parameter, const math::vec3& vector) override;
  void SetVector2Array(int parameter, const float* values) override;
  // (x, y, 0, 0).
  void SetVector2(int parameter, const math::vec2& vector) override;
  void SetFloatArray(int parameter, const float* values) override;
  void SetFloat(int parameter, float value) override;
  void SetIntArray(int parameter, const int* values) override;
  void SetInt(int parameter, int value) override;
  void SetBoolArray(int parameter, const unsigned char* values) override;
  void SetBool(int parameter, bool value) override;

  // The device's world transform.
  virtual void SetWorldMatrix(const math::mat4x4& matrix);
  // Device loss: before the reset and after it.
  virtual void OnLostDevice();
  virtual void OnResetDevice();
  // The state manager every device state of the effect's passes goes through.
  void SetStateManager(d3dStateManager* manager);
  d3dStateManager* GetStateManager() const { return stateManager_; }

  d3dRenderer* GetOwner() const { return renderer_; }
  // The renderer is going away: the compiled effect lets go of the device and the destructor no
  // longer reaches the renderer. Lookups still answer; running and setting do nothing.
  void DetachRenderer();

  // The compiled effect, none before Load; for tests and the renderer.
  fx::Effect* GetCompiled() const { return effect_.get(); }

 private:
  struct Parameter {
    std::string Name;
    EffectParameterInfo Info;
  };

  int FindParameter(const std::string& name) const;
  // The parameter's Count (0 for a bad index).
  int CountOf(int parameter) const;
  [[noreturn]] void Raise(const std::wstring& text, const std::string& name) const;

  d3dRenderer* renderer_;
  d3dStateManager* stateManager_ = nullptr;
  std::unique_ptr<fx::Effect> effect_;
  std::vector<Parameter> parameters_;
  std::vector<std::string> techniques_;
};

namespace detail {

// The Type and Count of a parameter of the description (see EffectParameterInfo).
EffectParameterInfo DescribeParameter(std::uint32_t parameterClass, std::uint32_t type, std::uint32_t rows,
                                      std::uint32_t columns, std::uint32_t elements);

}  // namespace detail

}  // namespace d3dRender
}  // namespace render
