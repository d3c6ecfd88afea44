#pragma once
// The main renderer's effect implementation. For now it has the least behaviour: it keeps the path it
// was loaded from (its name in the renderer's effect cache), has no passes, answers every parameter
// lookup and ignores every value set on it, so every effect class can be made and used on the main
// renderer. The effect framework that compiles effect files completes it in place.
//
// The renderer's cache refers to it without holding it: it is entered by LoadEffectImpl and leaves
// in its destructor. Device loss reaches it through OnLostDevice and OnResetDevice.
#include "Engine/render/Effect.h"
#include "Foundation/math/Matrix.h"

namespace render {
namespace d3dRender {

class d3dRenderer;
class d3dStateManager;

class d3dEffect : public EffectImpl {
 public:
  explicit d3dEffect(d3dRenderer* renderer);
  // Leaves the renderer's effect cache.
  ~d3dEffect() override;

  void Load(const std::wstring& path) override { path_ = path; }
  // No passes. The effect is the renderer's state-manager effect until End.
  int Begin() override;
  void BeginPass(int) override {}
  void EndPass() override {}
  void End() override;
  int GetTechnique(const std::string&) override { return 0; }
  void GetTechniqueNames(std::vector<std::string>& out) override { out.clear(); }
  void GetParameterNames(std::vector<std::string>& out) override { out.clear(); }
  bool HasParameter(const std::string&) override { return true; }
  EffectParameterInfo GetParameterInfo(const std::string&) override { return EffectParameterInfo(); }
  int GetParameter(const std::string&) override { return 0; }
  void SetTechnique(int) override {}
  void SetValue(int, const void*, int) override {}
  void SetTexture(int, const TexturePtr&) override {}
  void SetMatrixPointerArrayN(int, const math::mat4x4* const*, int) override {}
  void SetMatrixPointerArray(int, const math::mat4x4* const*) override {}
  void SetMatrixArray(int, const math::mat4x4*) override {}
  void SetMatrix(int, const math::mat4x4&) override {}
  void SetVectorArrayN(int, const math::vec4*, int) override {}
  void SetVectorArray(int, const math::vec4*) override {}
  void SetVector(int, const math::vec4&) override {}
  void SetVector3Array(int, const float*) override {}
  void SetVector3(int, const math::vec3&) override {}
  void SetVector2Array(int, const float*) override {}
  void SetVector2(int, const math::vec2&) override {}
  void SetFloatArray(int, const float*) override {}
  void SetFloat(int, float) override {}
  void SetIntArray(int, const int*) override {}
  void SetInt(int, int) override {}
  void SetBoolArray(int, const unsigned char*) override {}
  void SetBool(int, bool) override {}

  // The device's world transform.
  virtual void SetWorldMatrix(const math::mat4x4& matrix);
  // Device loss: before the reset and after it.
  virtual void OnLostDevice();
  virtual void OnResetDevice();
  // The state manager every device state of the effect's passes goes through.
  void SetStateManager(d3dStateManager* manager) { stateManager_ = manager; }
  d3dStateManager* GetStateManager() const { return stateManager_; }

  d3dRenderer* GetOwner() const { return renderer_; }
  // The renderer is going away: the destructor no longer reaches it.
  void DetachRenderer() {
    renderer_ = nullptr;
    stateManager_ = nullptr;
  }

 private:
  d3dRenderer* renderer_;
  d3dStateManager* stateManager_ = nullptr;
};

}  // namespace d3dRender
}  // namespace render
