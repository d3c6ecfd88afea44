/*
 * Compiles an effect file and hands the caller's values to the compiled effect. Load reads the
 * bytes, compiles them with an include handler, and copies technique and parameter names in the
 * compiled effect's own order, so an index found by a lookup can be passed straight on by the
 * setters. Array setters without an explicit count take their length from the Count worked out at
 * load. A run goes Begin, then BeginPass and EndPass around each pass, then End; Begin makes this
 * the renderer's state-manager effect and End clears it. Until a Load succeeds, and after
 * DetachRenderer, running passes and setting parameters do nothing.
 */
#include "Engine/d3dEffect/d3dEffect.h"

#include <cstdint>
#include <cstring>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/common/MessageBox.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Fx/Effect.h"

namespace render {
namespace d3dRender {

namespace detail {

// The include handler given to the compiler: files named relative to "Effects/", read through the
// file system root. The compiler has already refused names that leave the folder; the confined read
// refuses them once more. A read failure is kept and raised by Load once the compiler has returned,
// so that no exception crosses the compiler.
class d3dEffectIncludes {
 public:
  // Copies the bytes into contents, because the buffer read here ends with the call. On failure it
  // returns false with the reason in error, which is how the compiler learns of it.
  bool Open(const std::string& name, std::string& contents, std::string& error) {
    const std::wstring path = L"Effects/" + common::NarrowToWide(name.c_str());
    try {
      const poly::PolyBuf bytes = poly::PolyContext().Confined().LoadFile(poly::PolyPath(path));
      contents.assign(bytes.Data(), static_cast<std::size_t>(bytes.Size()));
      return true;
    } catch (const common::io_error& e) {
      // An io_error gives its bare reason, since the path is stored beside it; another exception
      // gives its whole message.
      Fail(path, e.reason(), error);
    } catch (const common::exception& e) {
      Fail(path, e.message(), error);
    }
    return false;
  }

  // The first include that could not be read, raised as the load's failure.
  void RaiseFailure() const {
    // An empty path means that no include failed. Open builds each path with the "Effects/"
    // prefix, so a recorded failure cannot look empty.
    if (failedPath_.empty()) return;
    throw common::failure(common::SourceLocation{L"Common/Engine/d3dEffect", 36},
                          L"Error opening effect include file %s (%s)") %
        failedPath_ % failedReason_;
  }

 private:
  void Fail(const std::wstring& path, const std::wstring& reason, std::string& error) {
    // Later failures do not replace the first one, but the compiler still gets the reason for each
    // of them.
    if (failedPath_.empty()) {
      failedPath_ = path;
      failedReason_ = reason;
    }
    error = common::WideToNarrow(reason);
  }

  std::wstring failedPath_;
  std::wstring failedReason_;
};

// Picks the Type from class, value type and shape, then the Count from the elements and, for
// shapes without a Type of their own, from the number of components. CountOf and the array setters
// rest on this Count.
EffectParameterInfo DescribeParameter(std::uint32_t parameterClass, std::uint32_t type, std::uint32_t rows,
                                      std::uint32_t columns, std::uint32_t elements) {
  EffectParameterInfo info;
  const int elementCount = static_cast<int>(elements);
  const bool vector = parameterClass == fx::ClassVector;
  const bool matrix = parameterClass == fx::ClassMatrixRows || parameterClass == fx::ClassMatrixColumns;
  // The struct class is tested first, so the value type that comes with it is not looked at.
  if (parameterClass == fx::ClassStruct) {
    info.Type = EffectParameterStruct;
  } else if (type == fx::TypeFloat && vector && columns >= 2 && columns <= 4) {
    info.Type = columns == 2 ? EffectParameterFloat2 : columns == 3 ? EffectParameterFloat3 : EffectParameterFloat4;
  } else if (type == fx::TypeFloat && matrix && rows == 4 && columns == 4) {
    // 4x4 is the one float matrix shape with its own Type; other float matrices fall through to
    // plain float and are counted by component below.
    info.Type = EffectParameterFloat4x4;
  } else if (type == fx::TypeFloat) {
    info.Type = EffectParameterFloat;
  } else if (type == fx::TypeBool) {
    info.Type = EffectParameterBool;
  } else if (type == fx::TypeInt) {
    info.Type = EffectParameterInt;
  } else if (fx::IsTextureType(static_cast<fx::ParameterType>(type))) {
    info.Type = EffectParameterTexture;
  }
  const bool recognised = info.Type == EffectParameterFloat2 || info.Type == EffectParameterFloat3 ||
                          info.Type == EffectParameterFloat4 || info.Type == EffectParameterFloat4x4;
  if ((vector || matrix) && !recognised) {
    // A float 3x3 matrix becomes plain float with Count 9, and an array of four of them gives 36.
    // An int vector of 1 row and 4 columns gives Int with Count 4.
    const int size = static_cast<int>(rows * columns);
    info.Count = elementCount != 0 ? size * elementCount : size;
  } else {
    // Elements is 0 for a parameter that is not an array, so a lone float4 has Count 0 and an
    // array of eight has Count 8. An array setter that relies on CountOf therefore sends no
    // elements to a lone float4.
    info.Count = elementCount;
  }
  return info;
}

}  // namespace detail

namespace {

// Folds only the ASCII letters A to Z, without the locale; other bytes must match exactly.
bool EffectNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

gfx::Matrix EffectMatrix(const math::mat4x4& matrix) {
  gfx::Matrix m;
  // A raw copy without transposing: both matrix types must keep their elements in the same order
  // and size.
  std::memcpy(m.m, matrix.m, sizeof m.m);
  return m;
}

// Turns a negative count into 0. A plain cast would make -1 into 4294967295 and send the effect
// far past the caller's data.
std::uint32_t EffectCount(int count) { return count > 0 ? static_cast<std::uint32_t>(count) : 0u; }

}  // namespace

d3dEffect::d3dEffect(d3dRenderer* renderer) : renderer_(renderer) {}

// The body runs before the members are destroyed, so the state cache drops its pointer while the
// compiled effect still exists. After DetachRenderer the renderer is null and none of this is
// done.
d3dEffect::~d3dEffect() {
  if (renderer_ != nullptr) {
    // A running effect must not stay the one the state cache commits.
    if (effect_ && stateManager_ != nullptr && stateManager_->GetCurrentEffect() == effect_.get())
      renderer_->SetStateManagerEffect(nullptr);
    renderer_->Unregister(*this);
  }
}

void d3dEffect::Load(const std::wstring& path) {
  poly::PolyBuf bytes;
  try {
    bytes = poly::PolyContext().Confined().LoadFile(poly::PolyPath(path));
  } catch (const common::io_error& e) {
    common::failure failure(COMMON_HERE, L"error loading effect \"%s\"(%s)");
    failure % path % e.reason();
    common::msgbox(failure, L"LoadingEffect", platform::MB_ICONSTOP);
    throw failure;
  }
  // The device is looked up after the read, so an unreadable file is reported as such even when
  // there is no device.
  gfx::Device* device = renderer_ != nullptr ? renderer_->GetDevice() : nullptr;
  if (device == nullptr) throw EffectException(COMMON_HERE, path, L"Error creating effect: no device");

  detail::d3dEffectIncludes includes;
  const fx::IncludeCallback include = [&includes](const std::string& name, std::string& contents,
                                                  std::string& error) {
    return includes.Open(name, contents, error);
  };
  std::unique_ptr<fx::Effect> made;
  std::string messages;
  const gfx::Result result = fx::CreateEffect(device, bytes.Data(), static_cast<std::size_t>(bytes.Size()),
                                              common::WideToNarrow(path), include, made, &messages);
  // Comes before the messages and the result are looked at, so an unreadable include is raised
  // under its own name and not as a general compile error.
  includes.RaiseFailure();
  const std::wstring text = common::NarrowToWide(messages.c_str());
  if (!messages.empty())
    common::msgbox(L"Error occured while compiling effect:\n%s", L"Compiling Effect", platform::MB_ICONINFORMATION) %
        text;
  if (gfx::Failed(result) || !made)
    throw EffectException(COMMON_HERE, path, text.empty() ? L"Error creating effect" : L"Error creating effect\n" + text);

  // The members change only from here on, after the failures above have been raised. A load that
  // fails that way leaves the earlier effect, its path and its name lists in place.
  path_ = path;
  effect_ = std::move(made);
  techniques_.clear();
  parameters_.clear();
  // Position in the list is the technique's index in the compiled effect, so the order must not be
  // changed; the same holds for the parameters below.
  for (std::uint32_t t = 0; t < effect_->GetTechniqueCount(); ++t)
    techniques_.push_back(effect_->GetTechniqueDesc(static_cast<int>(t))->Name);
  for (std::uint32_t p = 0; p < effect_->GetParameterCount(); ++p) {
    const fx::ParameterDesc& d = *effect_->GetParameterDesc(static_cast<int>(p));
    parameters_.push_back({d.Name, detail::DescribeParameter(d.Class, d.Type, d.Rows, d.Columns, d.Elements)});
  }
  // The manager may have been set before the load, when there was no compiled effect to give it
  // to, and a reload makes a new effect that needs it too.
  if (stateManager_ != nullptr) effect_->SetStateManager(stateManager_);
}

// Keeps the name and parameter lists, which is why lookups still answer. With renderer_ null the
// destructor skips both the state cache and Unregister.
void d3dEffect::DetachRenderer() {
  renderer_ = nullptr;
  stateManager_ = nullptr;
  effect_.reset();
}

void d3dEffect::SetStateManager(d3dStateManager* manager) {
  // Remembered even without a compiled effect; Load passes it on later.
  stateManager_ = manager;
  if (effect_) effect_->SetStateManager(manager);
}

// ---- running

int d3dEffect::Begin() {
  if (!effect_) return 0;
  // Set before the effect begins, so that the state cache already refers to this effect when its
  // passes run; a failed begin takes it back below.
  if (renderer_ != nullptr) renderer_->SetStateManagerEffect(effect_.get());
  std::uint32_t passes = 0;
  // The flags ask the effect not to save device or shader state, so a caller must not count on End
  // to bring the earlier state back.
  const gfx::Result r = effect_->Begin(&passes, fx::BeginDoNotSaveState | fx::BeginDoNotSaveShaderState);
  if (gfx::Failed(r)) {
    if (renderer_ != nullptr) renderer_->SetStateManagerEffect(nullptr);
    debug::trace(L"Failed to begin effect (errorcode=%X)\n") % static_cast<std::uint32_t>(r);
    return 0;
  }
  return static_cast<int>(passes);
}

void d3dEffect::BeginPass(int pass) {
  // A negative pass is turned into pass 0 by EffectCount.
  if (effect_) effect_->BeginPass(EffectCount(pass));
}

void d3dEffect::EndPass() {
  if (effect_) effect_->EndPass();
}

void d3dEffect::End() {
  if (effect_) effect_->End();
  // Cleared whether or not an effect is compiled, so the state cache is not left pointing at one
  // that has ended.
  if (renderer_ != nullptr) renderer_->SetStateManagerEffect(nullptr);
}

// ---- lookups

void d3dEffect::Raise(const std::wstring& text, const std::string& name) const {
  throw EffectException(COMMON_HERE, path_,
                        (common::format(text) % common::NarrowToWide(name.c_str())).str());
}

// Returns the first match in file order. Raise does not return, so no value is needed after it.
int d3dEffect::GetTechnique(const std::string& name) {
  for (std::size_t i = 0; i < techniques_.size(); ++i)
    if (EffectNamesEqual(techniques_[i], name)) return static_cast<int>(i);
  Raise(L"Technique %s not found", name);
}

void d3dEffect::GetTechniqueNames(std::vector<std::string>& out) { out = techniques_; }

void d3dEffect::GetParameterNames(std::vector<std::string>& out) {
  out.clear();
  for (const Parameter& p : parameters_) out.push_back(p.Name);
}

// Gives -1 for an unknown name, which HasParameter turns into false and the other lookups into an
// exception.
int d3dEffect::FindParameter(const std::string& name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (EffectNamesEqual(parameters_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

bool d3dEffect::HasParameter(const std::string& name) { return FindParameter(name) >= 0; }

EffectParameterInfo d3dEffect::GetParameterInfo(const std::string& name) {
  const int found = FindParameter(name);
  if (found < 0) Raise(L"Parameter %s not found", name);
  return parameters_[static_cast<std::size_t>(found)].Info;
}

int d3dEffect::GetParameter(const std::string& name) {
  const int found = FindParameter(name);
  if (found < 0) Raise(L"Parameter %s not found", name);
  return found;
}

// The range check covers both ends, so an index of -1 or one past the list gives 0 and the array
// setters then send no elements.
int d3dEffect::CountOf(int parameter) const {
  return parameter >= 0 && static_cast<std::size_t>(parameter) < parameters_.size()
             ? parameters_[static_cast<std::size_t>(parameter)].Info.Count
             : 0;
}

// ---- setters

void d3dEffect::SetTechnique(int technique) {
  if (effect_) effect_->SetTechnique(technique);
}

void d3dEffect::SetValue(int parameter, const void* data, int bytes) {
  if (effect_) effect_->SetValue(parameter, data, EffectCount(bytes));
}

void d3dEffect::SetTexture(int parameter, const TexturePtr& texture) {
  if (!effect_) return;
  if (texture && texture->GetImpl()) {
    effect_->SetTexture(parameter, GetDeviceTexture(texture));
    return;
  }
  // With no texture, or one without data, there is no type to read; it counts as plain and gets
  // the null texture.
  const int type = texture && texture->GetData() ? texture->GetData()->GetDesc().Type : TexturePlain;
  effect_->SetTexture(parameter, type == TextureVolume || type == TextureCube ? nullptr : GetNullTexture());
}

void d3dEffect::SetMatrixPointerArrayN(int parameter, const math::mat4x4* const* matrices, int count) {
  if (!effect_ || matrices == nullptr) return;
  std::vector<gfx::Matrix> copies;
  std::vector<const gfx::Matrix*> pointers;
  copies.reserve(EffectCount(count));
  // A null entry still gets a default matrix as a placeholder, so that copies and matrices share
  // the same index.
  for (int i = 0; i < count; ++i) copies.push_back(matrices[i] ? EffectMatrix(*matrices[i]) : gfx::Matrix());
  // Pointers are taken in a second loop, once copies has stopped growing, because growth could
  // move the matrices they point to. Null entries stay null for the effect.
  for (int i = 0; i < count; ++i) pointers.push_back(matrices[i] ? &copies[static_cast<std::size_t>(i)] : nullptr);
  effect_->SetMatrixPointerArray(parameter, pointers.data(), EffectCount(count));
}

void d3dEffect::SetMatrixPointerArray(int parameter, const math::mat4x4* const* matrices) {
  SetMatrixPointerArrayN(parameter, matrices, CountOf(parameter));
}

// The caller must supply at least as many matrices as the parameter's Count, since the array
// carries no length of its own.
void d3dEffect::SetMatrixArray(int parameter, const math::mat4x4* matrices) {
  if (!effect_ || matrices == nullptr) return;
  std::vector<gfx::Matrix> copies;
  for (int i = 0; i < CountOf(parameter); ++i) copies.push_back(EffectMatrix(matrices[i]));
  effect_->SetMatrixArray(parameter, copies.data(), static_cast<std::uint32_t>(copies.size()));
}

void d3dEffect::SetMatrix(int parameter, const math::mat4x4& matrix) {
  if (effect_) effect_->SetMatrix(parameter, EffectMatrix(matrix));
}

void d3dEffect::SetVectorArrayN(int parameter, const math::vec4* vectors, int count) {
  if (!effect_ || vectors == nullptr) return;
  std::vector<float> values;
  values.reserve(EffectCount(count) * 4);
  // Flattens each vector to x, y, z, w, so two vectors become eight floats while the count passed
  // on stays 2.
  for (int i = 0; i < count; ++i) values.insert(values.end(), {vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w});
  effect_->SetVectorArray(parameter, values.data(), EffectCount(count));
}

void d3dEffect::SetVectorArray(int parameter, const math::vec4* vectors) {
  SetVectorArrayN(parameter, vectors, CountOf(parameter));
}

void d3dEffect::SetVector(int parameter, const math::vec4& vector) {
  if (!effect_) return;
  const float values[4] = {vector.x, vector.y, vector.z, vector.w};
  effect_->SetVector(parameter, values);
}

void d3dEffect::SetVector3Array(int parameter, const float* values) {
  // The length is given in floats, packed without padding: a float3 array of 5 elements reads 15
  // floats from values.
  if (effect_) effect_->SetFloatArray(parameter, values, 3 * EffectCount(CountOf(parameter)));
}

void d3dEffect::SetVector3(int parameter, const math::vec3& vector) {
  if (!effect_) return;
  const float values[4] = {vector.x, vector.y, vector.z, 0.0f};
  effect_->SetVector(parameter, values);
}

void d3dEffect::SetVector2Array(int parameter, const float* values) {
  // Two packed floats an element, so a float2 array of 5 reads 10.
  if (effect_) effect_->SetFloatArray(parameter, values, 2 * EffectCount(CountOf(parameter)));
}

void d3dEffect::SetVector2(int parameter, const math::vec2& vector) {
  if (!effect_) return;
  const float values[4] = {vector.x, vector.y, 0.0f, 0.0f};
  effect_->SetVector(parameter, values);
}

void d3dEffect::SetFloatArray(int parameter, const float* values) {
  // Count already includes the components of shapes without their own Type, so a float 3x3 matrix
  // reads 9 floats here.
  if (effect_) effect_->SetFloatArray(parameter, values, EffectCount(CountOf(parameter)));
}

void d3dEffect::SetFloat(int parameter, float value) {
  if (effect_) effect_->SetFloat(parameter, value);
}

void d3dEffect::SetIntArray(int parameter, const int* values) {
  if (effect_) effect_->SetIntArray(parameter, values, EffectCount(CountOf(parameter)));
}

void d3dEffect::SetInt(int parameter, int value) {
  if (effect_) effect_->SetInt(parameter, value);
}

void d3dEffect::SetBoolArray(int parameter, const unsigned char* values) {
  if (!effect_ || values == nullptr) return;
  // Widens each flag from one byte to the 32-bit integer the effect takes; values must hold Count
  // bytes.
  std::vector<std::int32_t> flags(values, values + CountOf(parameter));
  effect_->SetBoolArray(parameter, flags.data(), static_cast<std::uint32_t>(flags.size()));
}

void d3dEffect::SetBool(int parameter, bool value) {
  if (effect_) effect_->SetBool(parameter, value);
}

// ---- device

void d3dEffect::SetWorldMatrix(const math::mat4x4& matrix) {
  if (renderer_ == nullptr || renderer_->GetDevice() == nullptr) return;
  gfx::Matrix m = EffectMatrix(matrix);
  renderer_->GetDevice()->SetTransform(gfx::TransformWorld, &m);
}

void d3dEffect::OnLostDevice() {
  if (effect_) effect_->OnLostDevice();
}

void d3dEffect::OnResetDevice() {
  if (effect_) effect_->OnResetDevice();
}

}  // namespace d3dRender
}  // namespace render
