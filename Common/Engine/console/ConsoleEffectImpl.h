#pragma once
// The null back end's effect implementation: it knows its name, answers every parameter lookup,
// has no passes and ignores every value set on it, so every effect class can be made and used
// without a device.
#include "Engine/render/Effect.h"

namespace render {

class ConsoleRenderer;

class ConsoleEffectImpl : public EffectImpl {
 public:
  explicit ConsoleEffectImpl(ConsoleRenderer* renderer) : renderer_(renderer) {}
  // Leaves the registry.
  ~ConsoleEffectImpl() override;

  void Load(const std::wstring& path) override { path_ = path; }
  int Begin() override { return 0; }
  int GetTechnique(const std::string&) override { return 0; }
  void GetTechniqueNames(std::vector<std::string>& out) override { out.clear(); }
  void GetParameterNames(std::vector<std::string>& out) override { out.clear(); }
  bool HasParameter(const std::string&) override { return true; }
  EffectParameterInfo GetParameterInfo(const std::string&) override { return EffectParameterInfo(); }
  int GetParameter(const std::string&) override { return 1; }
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

  // The renderer is going away: the destructor no longer reaches it.
  void DetachRenderer() { renderer_ = nullptr; }

 private:
  ConsoleRenderer* renderer_;
};

}  // namespace render
