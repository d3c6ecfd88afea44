#pragma once
// The effect model every drawing subsystem rests on.
// - EffectImpl: a compiled effect file of the back end (techniques, passes, parameters).
// - BasicEffect: the base of every effect class; holds one implementation, offers the pass protocol,
//   a draw priority and an optional instance stream. One effect per kind is shared through the
//   renderer's effect registry (GetSharedEffect below): an effect is registered from its creation
//   until its destructor, so the request after its last holder let go makes a new one.
// - EffectInstance: the parameter set of one draw, held by whatever draws; the batch queue groups and
//   orders draws through it.
// - BasicManagedResource: the naming side of device resources.
// - TLHelper: binds the current view's screen-space parameters.
// An instance keeps its effect alive and an effect its implementation.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/ManagedResource.h"
#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Counted.h"
#include "Foundation/common/Exception.h"

namespace math {
struct mat4x4;
struct vec2;
struct vec3;
struct vec4;
}  // namespace math

namespace render {

// The type code of an effect parameter. Parameters of other kinds (strings, samplers, shaders) are
// reported as void.
enum EffectParameterType {
  EffectParameterVoid = 0,
  EffectParameterBool = 1,
  EffectParameterInt = 2,
  EffectParameterFloat = 3,
  EffectParameterFloat2 = 4,
  EffectParameterFloat3 = 5,
  EffectParameterFloat4 = 6,
  EffectParameterFloat4x4 = 7,
  EffectParameterStruct = 8,
  EffectParameterTexture = 9,
};

// An effect file that cannot be used, or a technique or parameter it lacks: "Error in effect
// <name>\n <text>", the name being the effect's resource name (its path).
class EffectException : public common::failure {
 public:
  EffectException(const common::SourceLocation& location, const std::wstring& effect, const std::wstring& text);
};

// A parameter's type code (EffectParameterType) and element count.
struct EffectParameterInfo {
  int Type = 0;
  int Count = 0;
};

// Every operation but Load, Begin and the pass operations raises ApiDependentError "Calling function
// of Generic EffectImpl" in this base. Parameters and techniques are named as in the effect file and
// addressed by the index their lookup returned. The array setters without a count read as many
// elements as the parameter has.
class EffectImpl : public common::basic_counted, public virtual BasicManagedResource {
 public:
  EffectImpl();
  ~EffectImpl() override;

  virtual void Load(const std::wstring& path) = 0;
  virtual int Begin();  // the pass count
  virtual void BeginPass(int pass);
  virtual void EndPass();
  virtual void End();
  virtual int GetTechnique(const std::string& name);
  virtual void GetTechniqueNames(std::vector<std::string>& out);
  virtual void GetParameterNames(std::vector<std::string>& out);
  virtual bool HasParameter(const std::string& name);
  virtual EffectParameterInfo GetParameterInfo(const std::string& name);
  virtual int GetParameter(const std::string& name);
  virtual void SetTechnique(int technique);
  virtual void SetValue(int parameter, const void* data, int bytes);
  virtual void SetTexture(int parameter, const TexturePtr& texture);
  virtual void SetMatrixPointerArrayN(int parameter, const math::mat4x4* const* matrices, int count);
  virtual void SetMatrixPointerArray(int parameter, const math::mat4x4* const* matrices);
  virtual void SetMatrixArray(int parameter, const math::mat4x4* matrices);
  virtual void SetMatrix(int parameter, const math::mat4x4& matrix);
  virtual void SetVectorArrayN(int parameter, const math::vec4* vectors, int count);
  virtual void SetVectorArray(int parameter, const math::vec4* vectors);
  virtual void SetVector(int parameter, const math::vec4& vector);
  virtual void SetVector3Array(int parameter, const float* values);
  virtual void SetVector3(int parameter, const math::vec3& vector);
  virtual void SetVector2Array(int parameter, const float* values);
  virtual void SetVector2(int parameter, const math::vec2& vector);
  virtual void SetFloatArray(int parameter, const float* values);
  virtual void SetFloat(int parameter, float value);
  virtual void SetIntArray(int parameter, const int* values);
  virtual void SetInt(int parameter, int value);
  virtual void SetBoolArray(int parameter, const unsigned char* values);
  virtual void SetBool(int parameter, bool value);

  // The path or name it was loaded from; has a name when that is not empty.
  std::wstring GetResourceName() const override { return path_; }
  bool HasResourceName() const override { return !path_.empty(); }

 protected:
  std::wstring path_;
};

class BasicEffect : public common::basic_counted, public BasicManagedResource {
 public:
  explicit BasicEffect(EffectImplPtr impl);
  // Leaves the registry it was entered in, then releases the implementation.
  ~BasicEffect() override;
  BasicEffect(const BasicEffect&) = delete;
  BasicEffect& operator=(const BasicEffect&) = delete;

  virtual void ReleaseInstances();
  virtual int Begin();           // the implementation's Begin
  virtual int BeginInstanced();  // the implementation's Begin
  virtual void BeginPass(int pass);
  virtual void EndPass();
  virtual void End();
  virtual InstanceStreamImpl* GetInstanceStream();  // none
  virtual void* GetReserved();                      // none
  virtual int GetPriority() const;                  // 0
  virtual int GetInstancedPriority() const;         // GetPriority
  virtual bool IsSameEffect(const BasicEffect* other) const;

  // Every effect has a name, its registry name; a plain BasicEffect's is empty.
  std::wstring GetResourceName() const override;
  bool HasResourceName() const override { return true; }

  EffectImplPtr GetEffectImpl() const { return impl_; }
  EffectImpl& Impl() const { return *impl_; }
  void SetTexture(int parameter, const TexturePtr& texture);

  // The renderer whose registry holds the effect, none when it is in none.
  Renderer* GetRegistry() const { return registry_; }  // For tests.

 private:
  friend class Renderer;
  EffectImplPtr impl_;
  Renderer* registry_ = nullptr;
};

class EffectInstance {
 public:
  explicit EffectInstance(BasicEffectPtr effect);
  virtual ~EffectInstance();

  // Sets the instance's parameters on its effect's implementation.
  virtual void Apply() = 0;
  // Whether the other instance can share this one's group at the nesting level.
  virtual bool IsCompatible(int level, const EffectInstance& other) = 0;
  // The kind of group container (1 to 5) the batch queue makes below the level.
  virtual int GetBatchMode(int level) = 0;
  // Sets what the level shares before its draws.
  virtual int PreparePass(int level) = 0;
  virtual bool Merge(EffectInstance& other);  // false
  virtual void Reset();
  virtual bool HasSameEffect(const EffectInstance& other) const;
  virtual int GetInstanceDataSize() const;                 // 0
  virtual int WriteInstanceData(InstanceStreamImpl& stream);  // 0
  virtual void GetName(std::wstring& out) const;           // empty

  BasicEffectPtr GetEffect() const;
  BasicEffect& Effect() const { return *effect_; }

  // The instancing batches draw an instance's record only when both are set.
  bool InstancingEnabled = false;
  bool InstancingReady = false;

 protected:
  // The common answers: group at level 0, keep every draw below it; apply everything once per group.
  static int CommonBatchMode(int level) { return level == 0 ? 1 : 4; }
  int CommonPreparePass(int level);

 private:
  BasicEffectPtr effect_;
};

// Binds the screen-space parameters of the current view to "TLParameters".
class TLHelper {
 public:
  explicit TLHelper(EffectImpl& impl);
  void SetTLParams(EffectImpl& impl);

 private:
  int tlParameters_;
};

// The global renderer's registered effect of the name, or null. Raises common::failure without a
// global renderer.
BasicEffect* FindRegisteredEffect(const std::wstring& registryName);
// The global renderer's implementation of the effect file (the renderer appends ".fx").
EffectImplPtr LoadSharedEffectImpl(const std::wstring& effectFile);
// Enters a new effect into the global renderer's registry.
void RegisterSharedEffect(BasicEffect& effect);
[[noreturn]] void ThrowEffectClassMismatch(const std::wstring& registryName);

// The one effect of class T: the registered one, or a new one on its file, registered. T names its
// registry name and effect file as T::RegistryName and T::EffectFile and is made from its
// implementation.
template <class T>
boost::intrusive_ptr<T> GetSharedEffect() {
  if (BasicEffect* found = FindRegisteredEffect(T::RegistryName)) {
    T* effect = dynamic_cast<T*>(found);
    if (effect == nullptr) ThrowEffectClassMismatch(T::RegistryName);
    return boost::intrusive_ptr<T>(effect);
  }
  boost::intrusive_ptr<T> effect(new T(LoadSharedEffectImpl(T::EffectFile)));
  RegisterSharedEffect(*effect);
  return effect;
}

}  // namespace render
