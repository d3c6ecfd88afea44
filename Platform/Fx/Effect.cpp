/*
 * Runs a compiled effect on a graphics device. CreateEffect compiles the source, creates the
 * shaders and builds lookup tables; parameter values then live here as raw 32-bit words. The
 * setters change those stored values and end in Apply, which lists the parameter as dirty without
 * touching the device. Calls go Begin, BeginPass, EndPass, End: BeginPass sends everything the
 * pass needs, and CommitChanges, inside a pass, resends only what the dirty parameters touch. A
 * failing device call does not stop the rest of a pass; the last failure becomes the result.
 */
#include "Platform/Fx/Effect.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Platform/Fx/EffectCompiler.h"
#include "Platform/Fx/EffectStateManager.h"

namespace fx {
namespace {

// The state manager of an effect that was given none: every call goes straight to the device.
class DeviceStates final : public EffectStateManager {
 public:
  explicit DeviceStates(gfx::Device* device) : d_(device) {}
  gfx::Result QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return gfx::ResultFail;
  }
  // No reference counting happens here: the effect's State owns this object through a unique_ptr,
  // so Release must not be relied on to free it.
  std::uint32_t AddRef() override { return 0; }
  std::uint32_t Release() override { return 0; }
  gfx::Result SetTransform(gfx::TransformState s, const gfx::Matrix* m) override { return d_->SetTransform(s, m); }
  gfx::Result SetMaterial(const gfx::Material* m) override { return d_->SetMaterial(m); }
  gfx::Result SetLight(std::uint32_t i, const gfx::Light* l) override { return d_->SetLight(i, l); }
  gfx::Result LightEnable(std::uint32_t i, bool e) override { return d_->LightEnable(i, e); }
  gfx::Result SetRenderState(gfx::RenderState s, std::uint32_t v) override { return d_->SetRenderState(s, v); }
  gfx::Result SetTexture(std::uint32_t s, gfx::BaseTexture* t) override { return d_->SetTexture(s, t); }
  gfx::Result SetTextureStageState(std::uint32_t s, gfx::TextureStageState t, std::uint32_t v) override {
    return d_->SetTextureStageState(s, t, v);
  }
  gfx::Result SetSamplerState(std::uint32_t s, gfx::SamplerState t, std::uint32_t v) override {
    return d_->SetSamplerState(s, t, v);
  }
  gfx::Result SetNPatchMode(float n) override { return d_->SetNPatchMode(n); }
  gfx::Result SetFVF(std::uint32_t f) override { return d_->SetFVF(f); }
  gfx::Result SetVertexShader(gfx::VertexShader* s) override { return d_->SetVertexShader(s); }
  gfx::Result SetVertexShaderConstantF(std::uint32_t a, const float* d, std::uint32_t n) override {
    return d_->SetVertexShaderConstantF(a, d, n);
  }
  gfx::Result SetVertexShaderConstantI(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override {
    return d_->SetVertexShaderConstantI(a, d, n);
  }
  gfx::Result SetVertexShaderConstantB(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override {
    return d_->SetVertexShaderConstantB(a, d, n);
  }
  gfx::Result SetPixelShader(gfx::PixelShader* s) override { return d_->SetPixelShader(s); }
  gfx::Result SetPixelShaderConstantF(std::uint32_t a, const float* d, std::uint32_t n) override {
    return d_->SetPixelShaderConstantF(a, d, n);
  }
  gfx::Result SetPixelShaderConstantI(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override {
    return d_->SetPixelShaderConstantI(a, d, n);
  }
  gfx::Result SetPixelShaderConstantB(std::uint32_t a, const std::int32_t* d, std::uint32_t n) override {
    return d_->SetPixelShaderConstantB(a, d, n);
  }

 private:
  // Not owned. State holds the counted reference to the same device and declares it before this
  // object, so the device reference is released after this object is gone.
  gfx::Device* d_;
};

// What a changed parameter touches in one pass.
struct Use {
  enum Kind : std::uint8_t { Op, Constant, Sampler } kind;
  std::uint32_t a;  // Op: op index; Constant: shader; Sampler: sampler parameter
  std::uint32_t b;  // Constant: binding; Sampler: slot
};

// How a constant binding's slots lay the parameter's words out in the upload buffer: any way (slot by
// slot), word for word from its first slot on, or as 4 x 4 matrices turned over (a matrix array the
// shader reads by columns); the last two are copied by rule, not slot by slot.
enum class SlotLayout : std::uint8_t { Any, Straight, Transposed };

// Decides once, at creation, whether Upload may copy the binding in bulk. Every slot has to match
// the rule; a single gap, reordering or jump in the source words leaves the layout at Any.
SlotLayout LayoutOf(const compiled::ConstantBinding& b) {
  const std::vector<compiled::Slot>& slots = b.slots;
  // Only float registers ('c') qualify, and a binding with more slots than its registers have
  // components is left to the slot loop, which checks each target against the register count.
  if (slots.empty() || b.set != 'c' || slots.size() > static_cast<std::size_t>(b.count) * 4) return SlotLayout::Any;
  const std::uint32_t first = slots[0].source;
  bool straight = true;
  // Whole 16-word blocks only: the transposing copy works on complete matrices and could not
  // handle a partial last one.
  bool transposed = slots.size() % 16 == 0;
  for (std::size_t i = 0; i < slots.size() && (straight || transposed); ++i) {
    const std::size_t block = i / 16 * 16;
    const std::size_t row = i % 16 / 4;
    const std::size_t column = i % 4;
    straight = straight && slots[i].target == i && slots[i].source == first + i;
    // Slot 6 of a block is row 1, column 2, so a transposed layout expects it at target 2 * 4 + 1
    // = 9, while its source is still the seventh word from the first.
    transposed = transposed && slots[i].target == block + column * 4 + row && slots[i].source == first + i;
  }
  return straight ? SlotLayout::Straight : transposed ? SlotLayout::Transposed : SlotLayout::Any;
}

struct PassUses {
  // The uses of parameter p are uses[start[p]] up to, but not including, uses[start[p + 1]], so
  // this holds one entry more than there are parameters.
  std::vector<std::uint32_t> start;  // per parameter, into uses (CSR)
  std::vector<Use> uses;
};

// An integer word is converted by value, a float word is reinterpreted bit for bit; mixing the two
// up would turn the integer 1 into a tiny denormal.
float WordFloat(std::uint32_t word, bool isInt) {
  return isInt ? static_cast<float>(static_cast<std::int32_t>(word)) : gfx::BitsFloat(word);
}
// Float words are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and values outside
// the open range give 0, because casting them to an integer would be undefined behaviour.
std::int32_t WordInt(std::uint32_t word, bool isInt) {
  if (isInt) return static_cast<std::int32_t>(word);
  const float f = gfx::BitsFloat(word);
  return f > -2147483648.0f && f < 2147483648.0f ? static_cast<std::int32_t>(f) : 0;
}

}  // namespace

// Everything an effect changes while it runs, next to the compiled description, which is shared
// and constant. The vectors marked per parameter use the parameter's index in fx->parameters, and
// the shader vectors use the index in fx->shaders.
struct Effect::State {
  std::shared_ptr<const compiled::Effect> fx;
  gfx::Ptr<gfx::Device> device;
  std::vector<gfx::Ptr<gfx::VertexShader>> vertexShaders;  // by compiled shader index (none for pixel)
  std::vector<gfx::Ptr<gfx::PixelShader>> pixelShaders;
  std::unique_ptr<DeviceStates> deviceStates;
  // Borrowed: neither AddRef nor Release is called on it, so whoever sets it keeps it alive until
  // it is replaced or the effect is gone. Null selects deviceStates.
  EffectStateManager* manager = nullptr;

  // Has a closing entry after the last parameter, which lets Words subtract neighbours without a
  // special case for the last one.
  std::vector<std::uint32_t> offsets;  // per parameter, into values
  // Each word holds either float bits or an integer, as the parameter's wordIsInt tells; read it
  // through WordFloat or WordInt unless the kind is already known.
  std::vector<std::uint32_t> values;
  std::vector<std::uint8_t> anyInt;  // per parameter: whether any of its words is an integer
  std::vector<std::vector<SlotLayout>> layouts;  // per shader and constant binding
  std::vector<gfx::Ptr<gfx::BaseTexture>> textures;  // per parameter
  std::vector<std::vector<PassUses>> uses;           // per technique and pass

  // Changed parameters in order of their first change, without duplicates. isDirty mirrors
  // membership, so the two must be updated together.
  std::vector<std::uint32_t> dirty;
  std::vector<bool> isDirty;

  int technique = 0;
  bool begun = false;
  // The open pass, or -1 when none is open. BeginPass sets it only after checking it against the
  // current technique, so CommitChanges can index with it directly.
  int pass = -1;

  EffectStateManager& M() { return manager ? *manager : *deviceStates; }
  const compiled::Parameter& P(int p) const { return fx->parameters[static_cast<std::size_t>(p)]; }
  std::uint32_t Words(int p) const { return offsets[static_cast<std::size_t>(p) + 1] - offsets[static_cast<std::size_t>(p)]; }
  const std::uint32_t* Value(int p) const { return values.data() + offsets[static_cast<std::size_t>(p)]; }
  // The table of kinds repeats over the parameter's words: with 4 kinds, word 6 takes kinds[2]. An
  // empty table means that all words are floats.
  bool IsInt(int p, std::uint32_t word) const {
    const auto& kinds = P(p).wordIsInt;
    return !kinds.empty() && kinds[word % kinds.size()];
  }

  gfx::Result ApplyOp(const compiled::StateOp& op);
  gfx::Result ApplySampler(int sampler, std::uint32_t slot);
  gfx::Result Upload(std::size_t shader, std::size_t binding);
  gfx::Result ApplyShader(int shader, bool pixel);
  std::uint32_t OpWord(const compiled::StateOp& op) const;
  void BuildUses();
};

// Yields the 32-bit value a state call takes: the literal stored in the op when no parameter is
// named, otherwise the parameter's current value converted to what the state expects.
std::uint32_t Effect::State::OpWord(const compiled::StateOp& op) const {
  if (op.parameter < 0) return op.word;
  const std::uint32_t* v = Value(op.parameter);
  const bool isInt = IsInt(op.parameter, 0);
  const std::uint32_t n = Words(op.parameter);
  switch (op.value) {
    case ValueKind::Float:
      // The state receives the float's bit pattern, not its rounded value; an integer parameter is
      // converted to float first.
      return gfx::FloatBits(WordFloat(v[0], isInt));
    case ValueKind::Bool:
      return WordFloat(v[0], isInt) != 0.0f ? 1u : 0u;
    case ValueKind::Color:
      // Four floats in red, green, blue, alpha order are packed with alpha in the top byte, which
      // is why index 3 comes first. (1, 0.5, 0, 1) becomes 0xFFFF8000: 0.5 * 255 + 0.5 is 128, or
      // 0x80.
      if (n == 4 && !isInt) {
        std::uint32_t c = 0;
        for (int k : {3, 0, 1, 2}) {
          // The clamp keeps each channel within its 8 bits. The argument order matters too:
          // std::max(0.0f, NaN) returns 0, so a NaN does not reach the integer cast.
          const float f = std::min(1.0f, std::max(0.0f, gfx::BitsFloat(v[k])));
          c = (c << 8) | static_cast<std::uint32_t>(f * 255.0f + 0.5f);
        }
        return c;
      }
      // Any other parameter is taken as an already packed colour: an integer word unchanged, a
      // float word truncated to an integer.
      return isInt ? v[0] : static_cast<std::uint32_t>(WordInt(v[0], false));
    default:
      return static_cast<std::uint32_t>(WordInt(v[0], isInt));
  }
}

// Binds the shader, then sends all its constants and samplers from the current parameter values.
// BuildUses mirrors these two loops, so something added here must be added there as well or
// CommitChanges will miss it.
gfx::Result Effect::State::ApplyShader(int shader, bool pixel) {
  // A negative index means the pass asks for no shader of this kind, so the stage is unbound and
  // there are no constants to send.
  if (shader < 0) return pixel ? M().SetPixelShader(nullptr) : M().SetVertexShader(nullptr);
  const std::size_t s = static_cast<std::size_t>(shader);
  gfx::Result r = pixel ? M().SetPixelShader(pixelShaders[s].get()) : M().SetVertexShader(vertexShaders[s].get());
  const compiled::Shader& compiledShader = fx->shaders[s];
  for (std::size_t b = 0; b < compiledShader.constants.size(); ++b) {
    const gfx::Result u = Upload(s, b);
    if (gfx::Failed(u)) r = u;
  }
  for (const compiled::SamplerBinding& b : compiledShader.samplers) {
    const gfx::Result u = ApplySampler(b.parameter, b.slot);
    if (gfx::Failed(u)) r = u;
  }
  return r;
}

// Gathers the parameter words of one constant binding into a register image on the stack and sends
// it in a single call. A slot says which parameter word (source) lands in which register component
// (target), four components to a register.
gfx::Result Effect::State::Upload(std::size_t shaderIndex, std::size_t binding) {
  const compiled::Shader& shader = fx->shaders[shaderIndex];
  const compiled::ConstantBinding& b = shader.constants[binding];
  constexpr std::uint32_t kMaxRegisters = 256;
  // The cap matches the stack buffers below, which hold 256 registers of four components.
  const std::uint32_t count = std::min(b.count, kMaxRegisters);
  const std::uint32_t* v = Value(b.parameter);
  const auto& kinds = P(b.parameter).wordIsInt;
  const std::size_t perElement = kinds.empty() ? 1 : kinds.size();
  if (b.set == 'c') {
    float regs[kMaxRegisters * 4];
    // One integer word is enough to rule out the bulk copies, because it needs a numeric
    // conversion: the bits of integer 3 read as a float would be nearly 0, not 3.0.
    const SlotLayout layout =
        anyInt[static_cast<std::size_t>(b.parameter)] ? SlotLayout::Any : layouts[shaderIndex][binding];
    // Float words go as they are: matrix and vector arrays (bone palettes, frames) copy their bits by
    // their layout's rule, anything else slot by slot. Registers no slot fills are 0.
    const std::size_t filled = layout == SlotLayout::Any ? 0 : b.slots.size();
    // A bulk copy overwrites the first `filled` components completely, so only the tail is
    // cleared. With slot-by-slot copying the targets may leave gaps, so filled is 0 and the whole
    // range is cleared.
    std::fill(regs + filled, regs + count * 4, 0.0f);
    // Both bulk layouts read consecutive words, so the first slot's source is enough to find the
    // start.
    const std::uint32_t* from = v + (b.slots.empty() ? 0 : b.slots[0].source);
    if (layout == SlotLayout::Straight) {
      std::memcpy(regs, from, filled * sizeof(float));
    } else if (layout == SlotLayout::Transposed) {
      for (std::size_t block = 0; block < filled; block += 16) {
        const std::uint32_t* matrix = from + block;
        float* columns = regs + block;
#if defined(__SSE__)
        // Unaligned loads and stores are required: the parameter may start at any word of the
        // values vector, and regs has only the alignment of a float.
        __m128 row0 = _mm_loadu_ps(reinterpret_cast<const float*>(matrix));
        __m128 row1 = _mm_loadu_ps(reinterpret_cast<const float*>(matrix + 4));
        __m128 row2 = _mm_loadu_ps(reinterpret_cast<const float*>(matrix + 8));
        __m128 row3 = _mm_loadu_ps(reinterpret_cast<const float*>(matrix + 12));
        // After this, row k holds column k of the matrix, which gives the same result as the
        // scalar loop of the other branch.
        _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
        _mm_storeu_ps(columns, row0);
        _mm_storeu_ps(columns + 4, row1);
        _mm_storeu_ps(columns + 8, row2);
        _mm_storeu_ps(columns + 12, row3);
#else
        for (int row = 0; row < 4; ++row)
          for (int column = 0; column < 4; ++column) columns[column * 4 + row] = gfx::BitsFloat(matrix[row * 4 + column]);
#endif
      }
    } else {
      // Targets beyond the capped register count are dropped instead of being written past the
      // range that is sent.
      for (const compiled::Slot& s : b.slots)
        if (s.target < count * 4) regs[s.target] = WordFloat(v[s.source], !kinds.empty() && kinds[s.source % perElement]);
    }
    return shader.pixel ? M().SetPixelShaderConstantF(b.start, regs, count) : M().SetVertexShaderConstantF(b.start, regs, count);
  }
  // Integer and boolean registers have no bulk path: every word goes through WordInt, whatever its
  // stored kind.
  std::int32_t regs[kMaxRegisters * 4];
  std::fill(regs, regs + count * 4, 0);
  for (const compiled::Slot& s : b.slots) {
    if (s.target >= count * 4) continue;
    const std::int32_t i = WordInt(v[s.source], !kinds.empty() && kinds[s.source % perElement]);
    // A boolean register is one value, but slot targets still count four components per register,
    // so target 8 belongs in regs[2]. Integer registers keep the target as it is. Booleans are
    // reduced to 0 or 1.
    regs[b.set == 'b' ? s.target / 4 : s.target] = b.set == 'b' ? (i != 0 ? 1 : 0) : i;
  }
  if (b.set == 'i')
    return shader.pixel ? M().SetPixelShaderConstantI(b.start, regs, count) : M().SetVertexShaderConstantI(b.start, regs, count);
  return shader.pixel ? M().SetPixelShaderConstantB(b.start, regs, count) : M().SetVertexShaderConstantB(b.start, regs, count);
}

// Sends every state of a sampler parameter to one slot. The texture is looked up in textures at
// this moment, so a texture set later reaches the slot only through another call.
gfx::Result Effect::State::ApplySampler(int sampler, std::uint32_t slot) {
  gfx::Result r = gfx::ResultOk;
  for (const compiled::StateOp& op : P(sampler).samplerStates) {
    gfx::Result one;
    if (op.kind == StateKind::Texture)
      one = M().SetTexture(slot, op.parameter < 0 ? nullptr : textures[static_cast<std::size_t>(op.parameter)].get());
    else
      one = M().SetSamplerState(slot, static_cast<gfx::SamplerState>(op.id), OpWord(op));
    if (gfx::Failed(one)) r = one;
  }
  return r;
}

// Translates one compiled state into one call of the state manager, or into several for samplers
// and shaders. The kinds handled by the switch return from it; only the shader constant kinds are
// meant to reach the code after it.
gfx::Result Effect::State::ApplyOp(const compiled::StateOp& op) {
  switch (op.kind) {
    case StateKind::Render:
      return M().SetRenderState(static_cast<gfx::RenderState>(op.id), OpWord(op));
    case StateKind::Stage:
      return M().SetTextureStageState(op.index, static_cast<gfx::TextureStageState>(op.id), OpWord(op));
    case StateKind::Sampler:
      return M().SetSamplerState(op.index, static_cast<gfx::SamplerState>(op.id), OpWord(op));
    case StateKind::Texture:
      return M().SetTexture(op.index, op.parameter < 0 ? nullptr : textures[static_cast<std::size_t>(op.parameter)].get());
    case StateKind::SamplerBinding:
      // An unbound sampler is not an error: the slot simply keeps what it had.
      return op.parameter < 0 ? gfx::ResultOk : ApplySampler(op.parameter, op.index);
    case StateKind::VertexShader:
      return ApplyShader(op.shader, false);
    case StateKind::PixelShader:
      return ApplyShader(op.shader, true);
    case StateKind::LightEnable:
      return M().LightEnable(op.index, OpWord(op) != 0);
    case StateKind::Fvf:
      return M().SetFVF(OpWord(op));
    case StateKind::NPatchMode:
      // The mode is a float passed around as a word, so its bits are turned back here rather than
      // converted by value.
      return M().SetNPatchMode(gfx::BitsFloat(OpWord(op)));
    case StateKind::Transform: {
      gfx::Matrix m;
      for (std::uint32_t k = 0; k < 16; ++k) {
        const float f = op.parameter < 0 ? op.numbers[k] : WordFloat(Value(op.parameter)[k], IsInt(op.parameter, k));
        // The matrix is filled row by row from 16 consecutive numbers: k = 6 goes to m[1][2].
        m.m[k / 4][k % 4] = f;
      }
      return M().SetTransform(static_cast<gfx::TransformState>(op.id), &m);
    }
    default:
      break;
  }
  // Shader constants, from numbers or a parameter.
  const bool floats = op.kind == StateKind::VertexConstantF || op.kind == StateKind::PixelConstantF;
  const bool ints = op.kind == StateKind::VertexConstantI || op.kind == StateKind::PixelConstantI;
  const bool pixel = op.kind == StateKind::PixelConstantF || op.kind == StateKind::PixelConstantI || op.kind == StateKind::PixelConstantB;
  const std::uint32_t n = op.parameter < 0 ? static_cast<std::uint32_t>(op.numbers.size()) : Words(op.parameter);
  const auto floatAt = [&](std::uint32_t k) {
    return op.parameter < 0 ? op.numbers[k] : WordFloat(Value(op.parameter)[k], IsInt(op.parameter, k));
  };
  // Float and integer registers take four components, so the count is rounded up: 5 values need 2
  // registers, and the last 3 components stay 0. A boolean register takes a single value, so there
  // the count is n.
  const std::uint32_t count = floats || ints ? (n + 3) / 4 : n;
  if (floats) {
    std::vector<float> data(count * 4, 0.0f);
    for (std::uint32_t k = 0; k < n; ++k) data[k] = floatAt(k);
    return pixel ? M().SetPixelShaderConstantF(op.index, data.data(), count) : M().SetVertexShaderConstantF(op.index, data.data(), count);
  }
  // The buffer size follows the same rule: four entries per integer register, one per boolean
  // register.
  std::vector<std::int32_t> data(ints ? count * 4 : count, 0);
  for (std::uint32_t k = 0; k < n; ++k) {
    const float f = floatAt(k);
    data[k] = ints ? static_cast<std::int32_t>(f) : (f != 0.0f ? 1 : 0);
  }
  if (ints) return pixel ? M().SetPixelShaderConstantI(op.index, data.data(), count) : M().SetVertexShaderConstantI(op.index, data.data(), count);
  return pixel ? M().SetPixelShaderConstantB(op.index, data.data(), count) : M().SetVertexShaderConstantB(op.index, data.data(), count);
}

// Inverts the passes: for each parameter it lists the ops, constant bindings and samplers that
// read it, separately for each technique and pass. CommitChanges depends on this being complete; a
// reader left out here would keep its old value until the next BeginPass.
void Effect::State::BuildUses() {
  const std::size_t params = fx->parameters.size();
  for (const compiled::Technique& t : fx->techniques) {
    std::vector<PassUses> passes;
    for (const compiled::Pass& pass : t.passes) {
      std::vector<std::vector<Use>> byParam(params);
      // The use is recorded for the sampler itself and for each parameter its states read, so
      // changing a texture reapplies every sampler that shows it, on the slot it occupies in this
      // pass.
      const auto samplerUses = [&](int sampler, std::uint32_t slot) {
        const Use u{Use::Sampler, static_cast<std::uint32_t>(sampler), slot};
        byParam[static_cast<std::size_t>(sampler)].push_back(u);
        for (const compiled::StateOp& op : P(sampler).samplerStates)
          if (op.parameter >= 0) byParam[static_cast<std::size_t>(op.parameter)].push_back(u);
      };
      for (std::size_t i = 0; i < pass.ops.size(); ++i) {
        const compiled::StateOp& op = pass.ops[i];
        // Sampler bindings are expanded instead of being listed as ops, because their op names
        // only the sampler and would hide the textures behind it.
        if (op.kind == StateKind::SamplerBinding) {
          if (op.parameter >= 0) samplerUses(op.parameter, op.index);
        } else if (op.parameter >= 0) {
          byParam[static_cast<std::size_t>(op.parameter)].push_back(Use{Use::Op, static_cast<std::uint32_t>(i), 0});
        }
        // A shader's constants are listed one binding at a time, so a changed parameter uploads
        // its own registers and does not bind the shader again.
        if ((op.kind == StateKind::VertexShader || op.kind == StateKind::PixelShader) && op.shader >= 0) {
          const compiled::Shader& shader = fx->shaders[static_cast<std::size_t>(op.shader)];
          for (std::size_t b = 0; b < shader.constants.size(); ++b)
            byParam[static_cast<std::size_t>(shader.constants[b].parameter)].push_back(
                Use{Use::Constant, static_cast<std::uint32_t>(op.shader), static_cast<std::uint32_t>(b)});
          for (const compiled::SamplerBinding& s : shader.samplers) samplerUses(s.parameter, s.slot);
        }
      }
      PassUses u;
      // Flattens the lists in parameter order. The start is recorded before a list is appended, so
      // a parameter without uses gets an empty range.
      for (const auto& list : byParam) {
        u.start.push_back(static_cast<std::uint32_t>(u.uses.size()));
        u.uses.insert(u.uses.end(), list.begin(), list.end());
      }
      // Closes the last parameter's range.
      u.start.push_back(static_cast<std::uint32_t>(u.uses.size()));
      passes.push_back(std::move(u));
    }
    uses.push_back(std::move(passes));
  }
}

// Gives a bare effect an empty compiled description, so its counts are 0 and its lookups fail
// cleanly without null checks. Begin refuses it, since it has no technique 0.
Effect::Effect() : s_(std::make_unique<State>()) {
  s_->fx = std::make_shared<compiled::Effect>();
  s_->offsets.push_back(0);
}

Effect::~Effect() = default;

gfx::Result CreateEffect(gfx::Device* device, const void* data, std::size_t bytes, const std::string& name,
                         const IncludeCallback& include, std::unique_ptr<Effect>& effect, std::string* messages) {
  // Cleared before anything can fail, so on every error the caller is left with an empty pointer
  // and never with a previous effect.
  effect.reset();
  if (messages) messages->clear();
  if (!device || (!data && bytes > 0)) return gfx::ResultInvalidCall;
  std::string text;
  const std::shared_ptr<const compiled::Effect> fx =
      CompileEffect(std::string(static_cast<const char*>(data), bytes), name, include, text);
  // Copied before the result is checked, so the compiler's text reaches the caller both when
  // compiling fails and when it succeeds.
  if (messages) *messages = text;
  if (!fx) return gfx::ResultFail;

  struct Made : Effect {};
  std::unique_ptr<Effect> made = std::make_unique<Made>();
  Effect::State& s = *made->s_;
  s.fx = fx;
  s.device = gfx::Ptr<gfx::Device>::Share(device);
  s.deviceStates = std::make_unique<DeviceStates>(device);
  for (std::size_t i = 0; i < fx->shaders.size(); ++i) {
    const compiled::Shader& shader = fx->shaders[i];
    gfx::Ptr<gfx::VertexShader> vs;
    gfx::Ptr<gfx::PixelShader> ps;
    const gfx::Result r = shader.pixel ? device->CreatePixelShader(shader.glsl.c_str(), ps.out())
                                       : device->CreateVertexShader(shader.glsl.c_str(), vs.out());
    // One refused shader abandons the whole effect. Returning here destroys the half-built object
    // along with the shaders already created, and the message names the shader by its index.
    if (gfx::Failed(r)) {
      if (messages) *messages += name + "(1,1): error: the device refused " + (shader.pixel ? "pixel" : "vertex") + " shader " + std::to_string(i) + "\n";
      return r;
    }
    // Both lists grow for every shader, one of them by an empty pointer, so that a compiled shader
    // index works in either without translation.
    s.vertexShaders.push_back(std::move(vs));
    s.pixelShaders.push_back(std::move(ps));
  }
  // Removes the single 0 the constructor stored; otherwise every parameter's offset would be
  // shifted by one entry.
  s.offsets.clear();
  s.anyInt.clear();
  for (const compiled::Parameter& p : fx->parameters) {
    s.offsets.push_back(static_cast<std::uint32_t>(s.values.size()));
    s.values.insert(s.values.end(), p.defaults.begin(), p.defaults.end());
    s.anyInt.push_back(std::find(p.wordIsInt.begin(), p.wordIsInt.end(), true) != p.wordIsInt.end() ? 1 : 0);
  }
  s.layouts.clear();
  for (const compiled::Shader& shader : fx->shaders) {
    s.layouts.emplace_back();
    for (const compiled::ConstantBinding& binding : shader.constants) s.layouts.back().push_back(LayoutOf(binding));
  }
  // The closing offset has to come after all defaults are in place, as it marks the end of the
  // last parameter.
  s.offsets.push_back(static_cast<std::uint32_t>(s.values.size()));
  s.textures.resize(fx->parameters.size());
  // Nothing starts out dirty although the defaults have not been sent: the first BeginPass sends
  // the values its pass uses anyway.
  s.isDirty.assign(fx->parameters.size(), false);
  s.BuildUses();
  effect = std::move(made);
  return gfx::ResultOk;
}

std::uint32_t Effect::GetParameterCount() const { return static_cast<std::uint32_t>(s_->fx->parameters.size()); }

// Also serves as the range check of the setters and getters: a bad index gives null, which they
// turn into a failure.
const ParameterDesc* Effect::GetParameterDesc(int p) const {
  return p >= 0 && static_cast<std::uint32_t>(p) < GetParameterCount() ? &s_->P(p).desc : nullptr;
}

// A linear, case-sensitive search, so callers that set a parameter often should keep the index.
// The -1 for an unknown name can be passed on to a setter, which answers ResultInvalidCall.
int Effect::GetParameterByName(const std::string& name) const {
  for (std::size_t i = 0; i < s_->fx->parameters.size(); ++i)
    if (s_->fx->parameters[i].desc.Name == name) return static_cast<int>(i);
  return -1;
}

std::uint32_t Effect::GetTechniqueCount() const { return static_cast<std::uint32_t>(s_->fx->techniques.size()); }

const TechniqueDesc* Effect::GetTechniqueDesc(int t) const {
  return t >= 0 && static_cast<std::uint32_t>(t) < GetTechniqueCount() ? &s_->fx->techniques[static_cast<std::size_t>(t)].desc
                                                                        : nullptr;
}

int Effect::GetTechniqueByName(const std::string& name) const {
  for (std::size_t i = 0; i < s_->fx->techniques.size(); ++i)
    if (s_->fx->techniques[i].desc.Name == name) return static_cast<int>(i);
  return -1;
}

const PassDesc* Effect::GetPassDesc(int t, int pass) const {
  if (!GetTechniqueDesc(t)) return nullptr;
  const auto& passes = s_->fx->techniques[static_cast<std::size_t>(t)].passes;
  return pass >= 0 && static_cast<std::size_t>(pass) < passes.size() ? &passes[static_cast<std::size_t>(pass)].desc : nullptr;
}

gfx::Result Effect::SetTechnique(int t) {
  // The technique is fixed between Begin and End, because the open pass number is only meaningful
  // within the technique it was checked against.
  if (!GetTechniqueDesc(t) || s_->begun) return gfx::ResultInvalidCall;
  s_->technique = t;
  return gfx::ResultOk;
}

int Effect::GetCurrentTechnique() const { return s_->technique; }

// The second argument is ignored. Device state is not saved here and End does not restore it, so
// what a pass sets stays set afterwards.
gfx::Result Effect::Begin(std::uint32_t* passes, std::uint32_t) {
  if (!GetTechniqueDesc(s_->technique) || s_->begun) return gfx::ResultInvalidCall;
  s_->begun = true;
  s_->pass = -1;
  if (passes) *passes = GetTechniqueDesc(s_->technique)->Passes;
  return gfx::ResultOk;
}

gfx::Result Effect::BeginPass(std::uint32_t pass) {
  // Passes do not nest: the previous one must be closed with EndPass first. The pass number is
  // checked against the count that Begin reported.
  if (!s_->begun || s_->pass >= 0 || pass >= GetTechniqueDesc(s_->technique)->Passes) return gfx::ResultInvalidCall;
  s_->pass = static_cast<int>(pass);
  gfx::Result r = gfx::ResultOk;
  for (const compiled::StateOp& op : s_->fx->techniques[static_cast<std::size_t>(s_->technique)].passes[pass].ops) {
    const gfx::Result one = s_->ApplyOp(op);
    if (gfx::Failed(one)) r = one;
  }
  // The ops above read the current values, so changes made before this call are already on the
  // device and need no later commit.
  for (std::uint32_t p : s_->dirty) s_->isDirty[p] = false;
  s_->dirty.clear();
  return r;
}

gfx::Result Effect::EndPass() {
  if (s_->pass < 0) return gfx::ResultInvalidCall;
  s_->pass = -1;
  return gfx::ResultOk;
}

gfx::Result Effect::End() {
  if (!s_->begun) return gfx::ResultInvalidCall;
  s_->begun = false;
  // Ending also closes a pass that was left open, so a missing EndPass does not block the next
  // Begin.
  s_->pass = -1;
  return gfx::ResultOk;
}

gfx::Result Effect::CommitChanges() {
  State& s = *s_;
  // Outside a pass there is nothing to update. The dirty list is kept, and the next BeginPass
  // sends the values and clears it.
  if (s.pass < 0) return gfx::ResultOk;
  const PassUses& u = s.uses[static_cast<std::size_t>(s.technique)][static_cast<std::size_t>(s.pass)];
  const auto& ops = s.fx->techniques[static_cast<std::size_t>(s.technique)].passes[static_cast<std::size_t>(s.pass)].ops;
  gfx::Result r = gfx::ResultOk;
  for (std::uint32_t p : s.dirty) {
    s.isDirty[p] = false;
    // Parameters this pass does not read have an empty range and cost no device call. They can
    // still be dropped from the list, since another pass sends its values in full when it begins.
    for (std::uint32_t k = u.start[p]; k < u.start[p + 1]; ++k) {
      const Use& use = u.uses[k];
      gfx::Result one = gfx::ResultOk;
      if (use.kind == Use::Op) {
        one = s.ApplyOp(ops[use.a]);
      } else if (use.kind == Use::Constant) {
        one = s.Upload(use.a, use.b);
      } else {
        one = s.ApplySampler(static_cast<int>(use.a), use.b);
      }
      if (gfx::Failed(one)) r = one;
    }
  }
  s.dirty.clear();
  return r;
}

void Effect::SetStateManager(EffectStateManager* manager) { s_->manager = manager; }
EffectStateManager* Effect::GetStateManager() const { return s_->manager; }
gfx::Device* Effect::GetDevice() const { return s_->device.get(); }

// Abandons an open pass so that the effect can begin again afterwards. Parameter values, textures
// and the chosen technique are kept.
gfx::Result Effect::OnLostDevice() {
  s_->pass = -1;
  s_->begun = false;
  return gfx::ResultOk;
}

gfx::Result Effect::OnResetDevice() { return gfx::ResultOk; }

// Writes `count` values (floats, or ints when `ints`) from word `first` of the parameter, converted
// to the kind of each word, and marks it changed.
gfx::Result Effect::Apply(int p, std::uint32_t first, std::uint32_t count, const void* values, bool ints) {
  State& s = *s_;
  const std::uint32_t words = s.Words(p);
  std::uint32_t* v = s.values.data() + s.offsets[static_cast<std::size_t>(p)];
  const bool isBool = s.P(p).type.Type == TypeBool;
  // The common case of float data into an all-float parameter is a plain copy, cut to the words
  // that remain. Testing first < words beforehand keeps the unsigned subtraction from wrapping
  // around.
  if (!ints && !s.anyInt[static_cast<std::size_t>(p)]) {
    // Floats into float words: their bits, as they are.
    if (first < words && count > 0) std::memcpy(v + first, values, std::min(count, words - first) * sizeof(float));
  } else {
    // Surplus values are dropped silently: 6 values from word 2 of a 4-word parameter write words
    // 2 and 3, and the call still succeeds.
    for (std::uint32_t k = 0; k < count && first + k < words; ++k) {
      const bool wordInt = s.IsInt(p, first + k);
      const float f = ints ? static_cast<float>(static_cast<const std::int32_t*>(values)[k]) : static_cast<const float*>(values)[k];
      // Integers bypass the float because a float cannot hold them all: 16777217 would come back
      // as 16777216. Float input is truncated by WordInt.
      const std::int32_t i = ints ? static_cast<const std::int32_t*>(values)[k] : WordInt(gfx::FloatBits(f), false);
      v[first + k] = !wordInt ? gfx::FloatBits(f) : isBool ? (f != 0.0f ? 1u : 0u) : static_cast<std::uint32_t>(i);
    }
  }
  // Reached even when count is 0. SetValue and SetTexture use that to mark a parameter whose data
  // they have stored themselves.
  if (!s.isDirty[static_cast<std::size_t>(p)]) {
    s.isDirty[static_cast<std::size_t>(p)] = true;
    s.dirty.push_back(static_cast<std::uint32_t>(p));
  }
  return gfx::ResultOk;
}

namespace {
// Accepts null, so the setters can pass GetParameterDesc's result straight in and get one answer
// for a bad index and a wrong type. Structs are refused and have to go through SetValue.
bool Numeric(const ParameterDesc* d) { return d && IsNumericType(d->Type) && d->Class != ClassStruct; }
bool Matrix(const ParameterDesc* d) {
  return Numeric(d) && (d->Class == ClassMatrixRows || d->Class == ClassMatrixColumns);
}
}  // namespace

// Stores raw bytes without conversion, so the data must already have the parameter's own word
// kinds: integers for integer words, floats for float words. Fewer bytes than the parameter holds
// leave the remaining words unchanged.
gfx::Result Effect::SetValue(int p, const void* data, std::uint32_t bytes) {
  const ParameterDesc* d = GetParameterDesc(p);
  if (!d || !data) return gfx::ResultInvalidCall;
  // For a texture parameter the data is a pointer to the texture pointer. It is read with memcpy,
  // so the caller's buffer needs no particular alignment.
  if (IsTextureType(d->Type) && bytes == sizeof(gfx::BaseTexture*)) {
    gfx::BaseTexture* t = nullptr;
    std::memcpy(&t, data, sizeof t);
    return SetTexture(p, t);
  }
  if (d->Bytes == 0 || bytes > d->Bytes) return gfx::ResultInvalidCall;
  std::memcpy(s_->values.data() + s_->offsets[static_cast<std::size_t>(p)], data, bytes);
  return Apply(p, 0, 0, nullptr, false);
}

// Copies the stored words out unconverted, the counterpart of SetValue. Asking for more bytes than
// the parameter has is refused rather than cut short.
gfx::Result Effect::GetValue(int p, void* data, std::uint32_t bytes) const {
  const ParameterDesc* d = GetParameterDesc(p);
  if (!d || !data || d->Bytes == 0 || bytes > d->Bytes) return gfx::ResultInvalidCall;
  std::memcpy(data, s_->Value(p), bytes);
  return gfx::ResultOk;
}

// Passing the flag as an integer lets Apply convert it: a float parameter receives 1.0 for true.
gfx::Result Effect::SetBool(int p, bool value) { return SetInt(p, value ? 1 : 0); }

gfx::Result Effect::SetBoolArray(int p, const std::int32_t* values, std::uint32_t count) {
  if (!Numeric(GetParameterDesc(p)) || (!values && count)) return gfx::ResultInvalidCall;
  // Works on a copy so that any nonzero flag becomes 1 before conversion: 7 is stored as 1 in an
  // integer parameter and as 1.0 in a float one.
  std::vector<std::int32_t> flags(values, values + count);
  for (std::int32_t& f : flags) f = f != 0 ? 1 : 0;
  return Apply(p, 0, count, flags.data(), true);
}

gfx::Result Effect::SetInt(int p, std::int32_t value) {
  if (!Numeric(GetParameterDesc(p))) return gfx::ResultInvalidCall;
  return Apply(p, 0, 1, &value, true);
}

gfx::Result Effect::SetIntArray(int p, const std::int32_t* values, std::uint32_t count) {
  if (!Numeric(GetParameterDesc(p)) || (!values && count)) return gfx::ResultInvalidCall;
  return Apply(p, 0, count, values, true);
}

gfx::Result Effect::SetFloat(int p, float value) {
  if (!Numeric(GetParameterDesc(p))) return gfx::ResultInvalidCall;
  return Apply(p, 0, 1, &value, false);
}

gfx::Result Effect::SetFloatArray(int p, const float* values, std::uint32_t count) {
  if (!Numeric(GetParameterDesc(p)) || (!values && count)) return gfx::ResultInvalidCall;
  return Apply(p, 0, count, values, false);
}

gfx::Result Effect::SetVector(int p, const float* xyzw) { return SetVectorArray(p, xyzw, 1); }

// Matrices are refused, so vectors cannot be used to fill a matrix row by row. Vectors beyond the
// parameter's element count are ignored.
gfx::Result Effect::SetVectorArray(int p, const float* xyzw, std::uint32_t count) {
  const ParameterDesc* d = GetParameterDesc(p);
  if (!Numeric(d) || Matrix(d) || (!xyzw && count)) return gfx::ResultInvalidCall;
  // A parameter that is not an array reports 0 elements, yet it still holds one.
  const std::uint32_t elements = std::max<std::uint32_t>(1, d->Elements);
  const std::uint32_t width = d->Columns;
  // The input advances four floats per vector while the stored elements are packed to their width.
  // For an array of three-component vectors, element 1 fills words 3 to 5 from xyzw[4] to xyzw[6].
  for (std::uint32_t e = 0; e < count && e < elements; ++e) Apply(p, e * width, std::min(width, 4u), xyzw + e * 4, false);
  return gfx::ResultOk;
}

gfx::Result Effect::SetMatrix(int p, const gfx::Matrix& matrix) {
  const gfx::Matrix* one = &matrix;
  return SetMatrixPointerArray(p, &one, 1);
}

// Builds a list of pointers so that the packing and its checks exist only in
// SetMatrixPointerArray. Neither the list nor the matrices need to outlive the call, since the
// values are copied.
gfx::Result Effect::SetMatrixArray(int p, const gfx::Matrix* matrices, std::uint32_t count) {
  if (!matrices && count) return gfx::ResultInvalidCall;
  std::vector<const gfx::Matrix*> pointers;
  for (std::uint32_t k = 0; k < count; ++k) pointers.push_back(matrices + k);
  return SetMatrixPointerArray(p, pointers.data(), count);
}

gfx::Result Effect::SetMatrixPointerArray(int p, const gfx::Matrix* const* matrices, std::uint32_t count) {
  const ParameterDesc* d = GetParameterDesc(p);
  if (!Matrix(d) || (!matrices && count)) return gfx::ResultInvalidCall;
  const std::uint32_t elements = std::max<std::uint32_t>(1, d->Elements);
  const std::uint32_t size = d->Rows * d->Columns;
  for (std::uint32_t e = 0; e < count && e < elements; ++e) {
    // A null entry ends the call with an error, but the matrices before it are already stored and
    // marked as changed.
    if (!matrices[e]) return gfx::ResultInvalidCall;
    float words[16];
    // Only the declared rows and columns are taken, packed without gaps: with 3 columns, m[1][0]
    // goes to word 3. The order is by rows for both matrix classes; turning them over for the
    // shader is left to the slots in Upload.
    for (std::uint32_t r = 0; r < d->Rows; ++r)
      for (std::uint32_t c = 0; c < d->Columns; ++c) words[r * d->Columns + c] = matrices[e]->m[r][c];
    Apply(p, e * size, size, words, false);
  }
  return gfx::ResultOk;
}

gfx::Result Effect::SetTexture(int p, gfx::BaseTexture* texture) {
  const ParameterDesc* d = GetParameterDesc(p);
  if (!d || !IsTextureType(d->Type)) return gfx::ResultInvalidCall;
  // Textures live beside the value words, in the entry with the parameter's index, and the device
  // sees the new one when a sampler or texture op next reads that entry.
  s_->textures[static_cast<std::size_t>(p)] = gfx::Ptr<gfx::BaseTexture>::Share(texture);
  return Apply(p, 0, 0, nullptr, false);
}

gfx::BaseTexture* Effect::GetTexture(int p) const {
  const ParameterDesc* d = GetParameterDesc(p);
  // An index that is out of range or not a texture gives null, which a caller cannot tell apart
  // from a texture that was not set.
  return d && IsTextureType(d->Type) ? s_->textures[static_cast<std::size_t>(p)].get() : nullptr;
}

}  // namespace fx
