/*
 * Carries out a Direct3D-style device interface with OpenGL 3.3 calls. Setters store state and
 * mark it dirty; a draw runs PrepareDraw, which applies what is dirty, then ApplyVertexInput, and
 * then issues the GL call. Textures and buffers keep a copy in memory that locks hand out and
 * unlocks send to OpenGL. Drawing goes into framebuffer_, and back buffers are textures that the
 * GLHost presents. Programs and vertex arrays are cached by serial numbers. The GL calls need the
 * host's context current, and Open must succeed before the device is used.
 */
#include "Platform/Gfx/GLDevice.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Debug/Sinks.h"
#include "Platform/Gfx/GLContext.h"
#include "Platform/Gfx/Fvf.h"
#include "Platform/Gfx/GLFormats.h"
#include "Platform/Gfx/GLShaders.h"
#include "Platform/Gfx/SurfaceMemory.h"

namespace gfx {

class GLDevice;

namespace {

// The count is also the index of a spare texture unit, GL_TEXTURE0 + 16, on which textures are
// created and uploaded. The 0xFFFF masks of dirty textures and samplers have one bit for each of
// the 16, so they must change along with it.
constexpr unsigned kSamplers = 16;
constexpr unsigned kStages = 8;
constexpr unsigned kStreams = 16;
constexpr GLsizeiptr kStreamingVertexBytes = 4 << 20;
constexpr GLsizeiptr kStreamingIndexBytes = 1 << 20;
// Sixteen bytes a register, with float, integer and bool registers one after another: 256 + 16 +
// 16 = 288 registers take 4608 bytes. Constants::Upload can write up to its last register, and
// glBufferSubData fails beyond the end of the buffer, so the two sizes must agree.
constexpr GLsizeiptr kVertexConstantBytes = (256 + 16 + 16) * 16;
// Laid out like the vertex constants: 256 registers, 4096 bytes.
constexpr GLsizeiptr kPixelConstantBytes = (224 + 16 + 16) * 16;

void Trace(const std::string& text) {
  platform::OutputDebugText(std::wstring(text.begin(), text.end()));
}

// ---------------------------------------------------------------------------------------------------
// Textures: a GL texture with an in-memory copy of every surface. Locks hand out the copy; unlocks
// send it to OpenGL. Render targets are read back into the copy when locked.

class TexCore final : public detail::SurfaceOwner {
 public:
  // Memory, lock flags and surface pointers are parallel arrays indexed by face * levels + level;
  // in a cube with 4 levels, level 1 of face 2 is entry 9. The constructor makes the memory copies
  // alone, and Create makes the GL texture from them.
  TexCore(Object& container, GLenum target, Format format, std::uint32_t usage, Pool pool, unsigned faces,
          unsigned levels, unsigned w, unsigned h, unsigned d)
      : container_(container), target_(target), format_(format), info_(gl::Info(format)), usage_(usage),
        pool_(pool), faces_(faces), levels_(levels) {
    memory_.resize(static_cast<std::size_t>(faces) * levels);
    lockFlags_.assign(memory_.size(), 0);
    surfaces_.assign(memory_.size(), nullptr);
    for (unsigned f = 0; f < faces; ++f)
      for (unsigned l = 0; l < levels; ++l)
        at(f, l).Allocate(format, detail::LevelSize(w, l), detail::LevelSize(h, l),
                          target == GL_TEXTURE_3D ? detail::LevelSize(d, l) : 1);
  }
  ~TexCore() override {
    // An entry stays null until Surface is asked for that level.
    for (auto* s : surfaces_) detail::LevelSurface::Destroy(s);
    if (name_) glDeleteTextures(1, &name_);
  }

  // Makes the GL texture with zeroed texels (depth surfaces are left to their first clear).
  bool Create() {
    // An internal format of 0 marks a format that OpenGL has no counterpart for; Made turns the
    // failure into an error for the caller.
    if (info_.internal == 0) return false;
    glGenTextures(1, &name_);
    // The bind lands on the spare unit that Open left active, so the units the samplers read are
    // not disturbed.
    glBindTexture(target_, name_);
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit OpenGL expects levels down to 1 by 1, and a texture with fewer would be
    // incomplete under a mipmap filter and sample as black.
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
    if (info_.swizzle[0] || info_.swizzle[1] || info_.swizzle[2] || info_.swizzle[3]) {
      const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
      GLint swizzle[4];
      // An entry of 0 leaves its channel as it is, so a format lists just the channels it
      // redirects.
      for (int i = 0; i < 4; ++i) swizzle[i] = info_.swizzle[i] ? info_.swizzle[i] : identity[i];
      glTexParameteriv(target_, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    for (unsigned f = 0; f < faces_; ++f)
      for (unsigned l = 0; l < levels_; ++l) Specify(f, l);
    return glGetError() == GL_NO_ERROR;
  }

  Object& Container() override { return container_; }
  GLuint name() const { return name_; }
  GLenum target() const { return target_; }
  Format format() const { return format_; }
  const gl::FormatInfo& info() const { return info_; }
  unsigned levels() const { return levels_; }
  std::uint32_t usage() const { return usage_; }
  Pool pool() const { return pool_; }
  bool valid(unsigned f, unsigned l) const { return f < faces_ && l < levels_; }
  detail::SurfaceMemory& at(unsigned f, unsigned l) { return memory_[static_cast<std::size_t>(f) * levels_ + l]; }

  Result DescribeSurface(unsigned f, unsigned l, SurfaceDesc* d) override {
    if (!d || !valid(f, l)) return ResultInvalidCall;
    d->Format = format_;
    d->Type = ResourceSurface;
    d->Usage = usage_;
    d->Pool = pool_;
    d->MultiSample = MultiSampleNone;
    d->Width = at(f, l).width();
    d->Height = at(f, l).height();
    return ResultOk;
  }
  Result LockSurface(unsigned f, unsigned l, LockedRect* locked, const Rect* rect, std::uint32_t flags) override {
    // Depth texels are neither uploaded nor read back, so a lock on them is refused.
    if (!valid(f, l) || info_.depth) return ResultInvalidCall;
    // Drawing changes a render target without touching the memory copy, so the texels are fetched
    // before the caller sees the copy.
    if (usage_ & UsageRenderTarget) ReadBack(f, l);
    const Result r = at(f, l).Lock(locked, rect);
    // Kept for UnlockSurface, which is given no flags. A refused lock leaves the flags of the lock
    // in force alone.
    if (Succeeded(r)) lockFlags_[static_cast<std::size_t>(f) * levels_ + l] = flags;
    return r;
  }
  Result UnlockSurface(unsigned f, unsigned l) override {
    if (!valid(f, l)) return ResultInvalidCall;
    const Result r = at(f, l).Unlock();
    // A read-only lock changed nothing, so the upload is left out. Otherwise the whole level is
    // sent, even when just a rectangle of it was locked.
    if (Succeeded(r) && !(lockFlags_[static_cast<std::size_t>(f) * levels_ + l] & LockReadOnly)) Upload(f, l);
    return r;
  }
  Result LockBox(unsigned l, LockedBox* locked, const Box* box, std::uint32_t flags) {
    if (!valid(0, l)) return ResultInvalidCall;
    const Result r = at(0, l).LockBox(locked, box);
    // A volume has one face, so the level alone is the index that UnlockSurface(0, l) works out.
    if (Succeeded(r)) lockFlags_[l] = flags;
    return r;
  }
  Result Surface(unsigned f, unsigned l, gfx::Surface** out) {
    if (!out || !valid(f, l)) return ResultInvalidCall;
    auto*& s = surfaces_[static_cast<std::size_t>(f) * levels_ + l];
    // Made at the first request and then shared, so asking again gives the same object with one
    // more reference.
    if (!s) s = new detail::LevelSurface(*this, f, l);
    s->AddRef();
    *out = s;
    return ResultOk;
  }

  // Sends a whole level from memory to OpenGL, choosing the call by kind: compressed, volume, or
  // plain two-dimensional and cube faces. A depth format matches none of the three and is not
  // sent. The size and format must be those Specify gave the level.
  void Upload(unsigned f, unsigned l) {
    glBindTexture(target_, name_);
    auto& m = at(f, l);
    // The six face targets have consecutive values, so face 2 is GL_TEXTURE_CUBE_MAP_POSITIVE_X +
    // 2, the positive Y face.
    const GLenum face = target_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target_;
    const GLint level = static_cast<GLint>(l);
    const GLsizei w = static_cast<GLsizei>(m.width()), h = static_cast<GLsizei>(m.height());
    if (info_.compressed) {
      glCompressedTexSubImage2D(face, level, 0, 0, w, h, info_.internal, static_cast<GLsizei>(m.size()), m.data());
    } else if (target_ == GL_TEXTURE_3D) {
      glTexSubImage3D(target_, level, 0, 0, 0, w, h, static_cast<GLsizei>(m.depth()), info_.format, info_.type,
                      m.data());
    } else if (!info_.depth) {
      glTexSubImage2D(face, level, 0, 0, w, h, info_.format, info_.type, m.data());
    }
  }

  // Render-target texels into the copy in memory.
  void ReadBack(unsigned f, unsigned l);
  // Made calls this before Create. The framebuffer belongs to the device; while it is 0, ReadBack
  // returns at once and a lock sees the memory copy as it stands.
  void set_readFramebuffer(GLuint fbo) { readFramebuffer_ = fbo; }

 private:
  // Gives a level its storage and first contents. Unlike Upload it fixes the size and internal
  // format, so Create runs it once a level.
  void Specify(unsigned f, unsigned l) {
    auto& m = at(f, l);
    const GLenum face = target_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target_;
    const GLint level = static_cast<GLint>(l);
    const GLsizei w = static_cast<GLsizei>(m.width()), h = static_cast<GLsizei>(m.height());
    if (info_.compressed)
      glCompressedTexImage2D(face, level, info_.internal, w, h, 0, static_cast<GLsizei>(m.size()), m.data());
    else if (target_ == GL_TEXTURE_3D)
      glTexImage3D(target_, level, static_cast<GLint>(info_.internal), w, h, static_cast<GLsizei>(m.depth()), 0,
                   info_.format, info_.type, m.data());
    else
      glTexImage2D(face, level, static_cast<GLint>(info_.internal), w, h, 0, info_.format, info_.type,
                   info_.depth ? nullptr : m.data());
  }

  Object& container_;
  GLenum target_;
  Format format_;
  gl::FormatInfo info_;
  std::uint32_t usage_;
  Pool pool_;
  unsigned faces_, levels_;
  GLuint name_ = 0;
  GLuint readFramebuffer_ = 0;
  std::vector<detail::SurfaceMemory> memory_;
  std::vector<std::uint32_t> lockFlags_;
  std::vector<detail::LevelSurface*> surfaces_;
};

// Attaches the level to the device's read framebuffer, reads it into the memory copy, then
// detaches it and restores the earlier read binding, so the caller's own framebuffer setup
// survives a lock. Rows are not turned over, because drawing already puts the top row first.
// Volumes, compressed and depth formats are left as they are.
void TexCore::ReadBack(unsigned f, unsigned l) {
  if (!readFramebuffer_ || info_.depth || info_.compressed || target_ == GL_TEXTURE_3D) return;
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  const GLenum face = target_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, name_, static_cast<GLint>(l));
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  auto& m = at(f, l);
  // This waits until the GPU has finished drawing into the level, which makes locking a render
  // target costly.
  glReadPixels(0, 0, static_cast<GLsizei>(m.width()), static_cast<GLsizei>(m.height()), info_.format, info_.type,
               m.data());
  // Left attached, the texture would be kept alive by the framebuffer after its name is deleted.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// What a bound texture or target is to the device.
class GLTextureObject {
 public:
  virtual ~GLTextureObject() = default;
  // Lets the device reach the GL texture behind an object by a dynamic_cast, whatever its public
  // type.
  virtual TexCore& core() = 0;
};

class GLTexture2D final : public Texture, public GLTextureObject {
 public:
  GLTexture2D(unsigned w, unsigned h, unsigned levels, std::uint32_t usage, Format format, Pool pool)
      : core_(*this, GL_TEXTURE_2D, format, usage, pool, 1, detail::LevelCountFor(levels, w, h), w, h, 1) {}
  TexCore& core() override { return core_; }
  std::uint32_t GetLevelCount() override { return core_.levels(); }
  Result GetLevelDesc(std::uint32_t l, SurfaceDesc* d) override { return core_.DescribeSurface(0, l, d); }
  Result GetSurfaceLevel(std::uint32_t l, gfx::Surface** s) override { return core_.Surface(0, l, s); }
  Result LockRect(std::uint32_t l, LockedRect* r, const Rect* rect, std::uint32_t f) override {
    return core_.LockSurface(0, l, r, rect, f);
  }
  Result UnlockRect(std::uint32_t l) override { return core_.UnlockSurface(0, l); }

 private:
  TexCore core_;
};

class GLCubeTexture final : public CubeTexture, public GLTextureObject {
 public:
  GLCubeTexture(unsigned edge, unsigned levels, std::uint32_t usage, Format format, Pool pool)
      : core_(*this, GL_TEXTURE_CUBE_MAP, format, usage, pool, 6, detail::LevelCountFor(levels, edge, edge), edge,
              edge, 1) {}
  TexCore& core() override { return core_; }
  std::uint32_t GetLevelCount() override { return core_.levels(); }
  Result GetLevelDesc(std::uint32_t l, SurfaceDesc* d) override { return core_.DescribeSurface(0, l, d); }
  // The face number serves directly as the face index, 0 to 5, in the same order as the GL face
  // targets.
  Result GetCubeMapSurface(CubeFace f, std::uint32_t l, gfx::Surface** s) override { return core_.Surface(f, l, s); }
  Result LockRect(CubeFace f, std::uint32_t l, LockedRect* r, const Rect* rect, std::uint32_t fl) override {
    return core_.LockSurface(f, l, r, rect, fl);
  }
  Result UnlockRect(CubeFace f, std::uint32_t l) override { return core_.UnlockSurface(f, l); }

 private:
  TexCore core_;
};

class GLVolumeTexture final : public VolumeTexture, public GLTextureObject {
 public:
  GLVolumeTexture(unsigned w, unsigned h, unsigned d, unsigned levels, std::uint32_t usage, Format format, Pool pool)
      : core_(*this, GL_TEXTURE_3D, format, usage, pool, 1, detail::LevelCountFor(levels, w, h, d), w, h, d) {}
  TexCore& core() override { return core_; }
  std::uint32_t GetLevelCount() override { return core_.levels(); }
  Result GetLevelDesc(std::uint32_t l, VolumeDesc* d) override {
    if (!d || !core_.valid(0, l)) return ResultInvalidCall;
    auto& m = core_.at(0, l);
    d->Format = core_.format();
    d->Usage = core_.usage();
    d->Pool = core_.pool();
    d->Width = m.width();
    d->Height = m.height();
    d->Depth = m.depth();
    return ResultOk;
  }
  Result LockBox(std::uint32_t l, LockedBox* b, const Box* box, std::uint32_t f) override {
    return core_.LockBox(l, b, box, f);
  }
  // A volume level counts as face 0, so the surface path does the upload here too.
  Result UnlockBox(std::uint32_t l) override { return core_.UnlockSurface(0, l); }

 private:
  TexCore core_;
};

// A surface of its own: a render target, a depth-stencil surface or a back buffer (a one-level GL
// texture), or an offscreen plain surface in memory.
class GLSurface final : public gfx::Surface, public GLTextureObject {
 public:
  // With onDevice false there is no GL texture: CreateOffscreenPlainSurface does not go through
  // Made, so Create is not called and name() stays 0. AttachmentOf tests the flag to keep such a
  // surface from becoming a target.
  GLSurface(unsigned w, unsigned h, Format format, std::uint32_t usage, Pool pool, bool onDevice)
      : core_(*this, GL_TEXTURE_2D, format, usage, pool, 1, 1, w, h, 1), onDevice_(onDevice) {}
  TexCore& core() override { return core_; }
  bool onDevice() const { return onDevice_; }
  Result GetDesc(SurfaceDesc* d) override { return core_.DescribeSurface(0, 0, d); }
  Result LockRect(LockedRect* r, const Rect* rect, std::uint32_t flags) override {
    if (!onDevice_) return core_.at(0, 0).Lock(r, rect);
    return core_.LockSurface(0, 0, r, rect, flags);
  }
  Result UnlockRect() override {
    // The path through the core would upload to a texture that was not made.
    if (!onDevice_) return core_.at(0, 0).Unlock();
    return core_.UnlockSurface(0, 0);
  }

 private:
  TexCore core_;
  bool onDevice_;
};

// A colour or depth attachment: a level of a face of a GL texture.
struct Attachment {
  // Null means that nothing is attached; two empty attachments compare equal.
  TexCore* core = nullptr;
  unsigned face = 0, level = 0;
  bool operator==(const Attachment& o) const { return core == o.core && face == o.face && level == o.level; }
  bool operator!=(const Attachment& o) const { return !(*this == o); }
};

// Finds the texture level behind a surface, be it a surface of its own or a level of a texture.
// Null and offscreen surfaces give an empty attachment, which callers detect by a null core. The
// cast of the owner to TexCore relies on the surface coming from this kind of device.
Attachment AttachmentOf(gfx::Surface* s) {
  if (auto* own = dynamic_cast<GLSurface*>(s)) return own->onDevice() ? Attachment{&own->core(), 0, 0} : Attachment{};
  if (auto* level = dynamic_cast<detail::LevelSurface*>(s))
    return Attachment{static_cast<TexCore*>(&level->owner()), level->face(), level->level()};
  return Attachment{};
}

template <class Base>
class GLBuffer final : public Base {
 public:
  // The zeroed shadow gives the GL buffer its first contents. GL_COPY_WRITE_BUFFER is used for
  // index buffers as well, because binding to GL_ELEMENT_ARRAY_BUFFER would change the vertex
  // array that happens to be bound.
  GLBuffer(const BufferDesc& desc) : desc_(desc), shadow_(desc.Size) {
    glGenBuffers(1, &name_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    glBufferData(GL_COPY_WRITE_BUFFER, desc.Size, shadow_.data(), Usage());
  }
  ~GLBuffer() override { glDeleteBuffers(1, &name_); }
  GLuint name() const { return name_; }
  const BufferDesc& desc() const { return desc_; }
  Result GetDesc(BufferDesc* d) override {
    if (!d) return ResultInvalidCall;
    *d = desc_;
    return ResultOk;
  }
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    // There is one lock at a time; a second is refused until Unlock.
    if (!data || locked_ || offset > desc_.Size) return ResultInvalidCall;
    // Size 0 means the rest of the buffer: offset 100 in 256 bytes gives 156. The offset was
    // checked above, so the subtraction cannot go below zero, and comparing sizes this way avoids
    // a sum that could wrap.
    if (size == 0) size = desc_.Size - offset;
    if (size > desc_.Size - offset) return ResultInvalidCall;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    locked_ = true;
    *data = shadow_.data() + offset;
    return ResultOk;
  }
  Result Unlock() override {
    if (!locked_) return ResultInvalidCall;
    locked_ = false;
    // Nothing was written, so the GL buffer still matches the shadow.
    if (lockFlags_ & LockReadOnly) return ResultOk;
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    // The driver can keep the old storage for draws still in flight, so the write below need not
    // wait. A discard gives up the old contents: just the locked range is sent to the new storage.
    if (lockFlags_ & LockDiscard) glBufferData(GL_COPY_WRITE_BUFFER, desc_.Size, nullptr, Usage());  // orphan
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
    return ResultOk;
  }

 private:
  GLenum Usage() const { return (desc_.Usage & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }
  BufferDesc desc_;
  std::vector<std::uint8_t> shadow_;
  GLuint name_ = 0;
  bool locked_ = false;
  std::uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};
using GLVertexBuffer = GLBuffer<VertexBuffer>;
using GLIndexBuffer = GLBuffer<IndexBuffer>;

// Shared by declarations and shaders. Numbers start at 1, which leaves 0 for the fixed-function
// stages. Unlike a GL name or an address, a number is not handed out again when its object dies,
// so the program and vertex array caches cannot take a new object for an old one.
unsigned NextSerial() {
  static unsigned serial = 0;
  return ++serial;
}

class GLDeclaration final : public VertexDeclaration {
 public:
  explicit GLDeclaration(std::vector<VertexElement> e) : elements_(std::move(e)), serial_(NextSerial()) {}
  Result GetDeclaration(VertexElement* out, std::uint32_t* count) override {
    if (!count) return ResultInvalidCall;
    // A null array asks for the count alone. The count includes the end element, so a first call
    // tells the caller how large the array must be.
    if (out) std::copy(elements_.begin(), elements_.end(), out);
    *count = static_cast<std::uint32_t>(elements_.size());
    return ResultOk;
  }
  const std::vector<VertexElement>& elements() const { return elements_; }
  unsigned serial() const { return serial_; }

 private:
  std::vector<VertexElement> elements_;
  unsigned serial_;
};

template <class Base>
class GLShader final : public Base {
 public:
  GLShader(GLuint name) : name_(name), serial_(NextSerial()) {}
  // OpenGL keeps a deleted shader for as long as a program has it attached, so the cached programs
  // that use it go on working.
  ~GLShader() override { glDeleteShader(name_); }
  GLuint name() const { return name_; }
  unsigned serial() const { return serial_; }

 private:
  GLuint name_;
  unsigned serial_;
};
using GLVertexShader = GLShader<VertexShader>;
using GLPixelShader = GLShader<PixelShader>;

// Returns 0 on failure, after writing the driver's log to the debug output; a log of more than
// 2047 characters is cut off.
GLuint Compile(GLenum kind, const std::string& text) {
  GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Trace(std::string("gfx: shader does not compile: ") + log + "\n");
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLenum CompareOf(std::uint32_t f) {
  // The comparison codes run from 1 to 8, so code 4, less or equal, gives GL_LEQUAL. Entry 0 and
  // codes past 8 give GL_ALWAYS, which lets everything pass.
  static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

// BlendBothSrcAlpha and BlendBothInvSrcAlpha are missing here because they decide two factors at
// once; the factors step in ApplyRenderStates deals with them. Other unlisted codes give GL_ONE.
GLenum BlendOf(std::uint32_t b) {
  switch (b) {
    case BlendZero: return GL_ZERO;
    case BlendOne: return GL_ONE;
    case BlendSrcColor: return GL_SRC_COLOR;
    case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha: return GL_SRC_ALPHA;
    case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha: return GL_DST_ALPHA;
    case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendDestColor: return GL_DST_COLOR;
    case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case BlendBlendFactor: return GL_CONSTANT_COLOR;
    case BlendInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendOpOf(std::uint32_t op) {
  switch (op) {
    case BlendOpSubtract: return GL_FUNC_SUBTRACT;
    case BlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOpMin: return GL_MIN;
    case BlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum StencilOpOf(std::uint32_t op) {
  // Codes 4 and 5 stop at the ends of the range, while 7 and 8 wrap round. Code 0 and codes past 8
  // keep the stored value.
  static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? table[op] : GL_KEEP;
}

// A code that is not listed repeats the texture, plain wrapping among them.
GLenum AddressOf(std::uint32_t a) {
  switch (a) {
    case AddressMirror: return GL_MIRRORED_REPEAT;
    case AddressClamp: return GL_CLAMP_TO_EDGE;
    case AddressBorder: return GL_CLAMP_TO_BORDER;
    case AddressMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

GLenum ModeOf(PrimitiveType t) {
  switch (t) {
    case PrimitivePointList: return GL_POINTS;
    case PrimitiveLineList: return GL_LINES;
    case PrimitiveLineStrip: return GL_LINE_STRIP;
    case PrimitiveTriangleList: return GL_TRIANGLES;
    case PrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}

struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

// Gives the arguments glVertexAttribPointer needs for a declaration type. A size of 0 marks a type
// without a counterpart, and CreateVertexDeclaration refuses it.
AttribFormat AttribOf(std::uint8_t type) {
  switch (type) {
    case DeclFloat1: return {1, GL_FLOAT, GL_FALSE};
    case DeclFloat2: return {2, GL_FLOAT, GL_FALSE};
    case DeclFloat3: return {3, GL_FLOAT, GL_FALSE};
    case DeclFloat4: return {4, GL_FLOAT, GL_FALSE};
    // The colour is a 32-bit value with alpha on top, so in little-endian memory its bytes run
    // blue, green, red, alpha. GL_BGRA in place of a size puts them in order, and OpenGL accepts
    // it for normalized data only.
    case DeclD3DColor: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclUByte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DeclShort2: return {2, GL_SHORT, GL_FALSE};
    case DeclShort4: return {4, GL_SHORT, GL_FALSE};
    case DeclUByte4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclShort2N: return {2, GL_SHORT, GL_TRUE};
    case DeclShort4N: return {4, GL_SHORT, GL_TRUE};
    case DeclUShort2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case DeclUShort4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    // OpenGL requires size 4 for the packed types, although this one has three fields; the top two
    // bits arrive as the fourth component.
    case DeclUDec3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case DeclDec3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case DeclFloat16x2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case DeclFloat16x4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {0, 0, GL_FALSE};
  }
}

// The product applies a first and then b, for vectors written as rows. The sums go to a local
// matrix, so out may be a or b itself, which ApplyRenderStates relies on.
void Multiply(const Matrix& a, const Matrix& b, Matrix& out) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  out = r;
}

// Splits a value with alpha in the top byte into red, green, blue and alpha from 0 to 1. For
// 0x80FF4000 the result is 1.0, about 0.25, 0.0 and about 0.5.
void UnpackColor(Color c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// A bit stands for a group of state that is applied together. Setters raise bits, PrepareDraw
// applies the groups and lowers them, and Clear and PresentSurface raise those they disturb.
// Textures, samplers and shader constants have marks of their own.
enum Dirty : std::uint32_t {
  DirtyTarget = 1u << 0,
  DirtyViewport = 1u << 1,
  DirtyBlend = 1u << 2,
  DirtyDepth = 1u << 3,
  DirtyStencil = 1u << 4,
  DirtyRaster = 1u << 5,
  DirtyColorMask = 1u << 6,
  DirtyStateBlock = 1u << 7,
  DirtyProgram = 1u << 8,
  DirtyVertexInput = 1u << 9,
  DirtyFixedFunction = 1u << 10,  // derived values of the state block
  DirtyAll = 0xFFFFFFFFu,
};

// Names the group a render state belongs to, so that a change costs one group at the next draw.
// States that give 0 are stored and can be read back, but mark nothing. A state newly used in
// ApplyRenderStates has to be listed here too, or setting it would go unnoticed until something
// else marks its group.
std::uint32_t GroupOf(RenderState s) {
  switch (s) {
    case RsAlphaBlendEnable: case RsSrcBlend: case RsDestBlend: case RsBlendOp: case RsSeparateAlphaBlendEnable:
    case RsSrcBlendAlpha: case RsDestBlendAlpha: case RsBlendOpAlpha: case RsBlendFactor:
      return DirtyBlend;
    case RsZEnable: case RsZWriteEnable: case RsZFunc:
      return DirtyDepth;
    case RsStencilEnable: case RsStencilFail: case RsStencilZFail: case RsStencilPass: case RsStencilFunc:
    case RsStencilRef: case RsStencilMask: case RsStencilWriteMask: case RsTwoSidedStencilMode:
    case RsCcwStencilFail: case RsCcwStencilZFail: case RsCcwStencilPass: case RsCcwStencilFunc:
      return DirtyStencil;
    case RsCullMode: case RsFillMode: case RsDepthBias: case RsSlopeScaleDepthBias: case RsPointSize:
      return DirtyRaster;
    case RsColorWriteEnable:
      return DirtyColorMask;
    case RsAlphaTestEnable: case RsAlphaRef: case RsAlphaFunc: case RsFogEnable: case RsFogColor:
    case RsFogTableMode: case RsFogVertexMode: case RsFogStart: case RsFogEnd: case RsFogDensity:
    case RsTextureFactor: case RsLighting: case RsAmbient: case RsColorVertex: case RsSpecularEnable:
    case RsDiffuseMaterialSource:
      return DirtyFixedFunction;
    default:
      return 0;
  }
}

class GLSwapChain;

// What a device or a reset may be asked for. Full screen takes the back buffer's format as the
// display's, so it must name one; the display mode itself is the window layer's to change, before the
// reset, and the back buffer of the reset is what the window in that mode shows. A window has no
// refresh rate of its own.
bool ValidPresentation(const PresentParameters& params) {
  // A windowed request with a refresh rate of 60 is refused, and so is a full-screen one with
  // FormatUnknown.
  if (params.Windowed ? params.FullScreenRefreshRate != 0 : params.BackBufferFormat == FormatUnknown) return false;
  // The depth format is looked at only when an automatic depth buffer is asked for.
  return !params.EnableAutoDepthStencil || gl::Supports(params.AutoDepthStencilFormat, UsageDepthStencil, ResourceSurface);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

class GLDevice final : public Device {
 public:
  // Stores its arguments and nothing more. The GL work is left to Open, which can fail and report
  // it.
  GLDevice(std::unique_ptr<GLHost> host, WindowHandle focus, const PresentParameters& params)
      : host_(std::move(host)), focusWindow_(focus), params_(params) {}

  bool Open();

  void PresentSurface(GLSurface& back, WindowHandle window);

  // The answer is unconditional: this device has no lost state to report.
  Result TestCooperativeLevel() override { return ResultOk; }
  Result GetDeviceCaps(Caps* caps) override {
    if (!caps) return ResultInvalidCall;
    *caps = caps_;
    return ResultOk;
  }
  Result Reset(PresentParameters* params) override;
  Result Present() override {
    if (!backBuffer_) return ResultInvalidCall;
    // The device window of the parameters comes first, and the focus window stands in when there
    // is none.
    PresentSurface(*backBuffer_, params_.DeviceWindow ? params_.DeviceWindow : focusWindow_);
    return ResultOk;
  }
  Result GetBackBuffer(std::uint32_t chain, std::uint32_t index, BackBufferType, gfx::Surface** s) override {
    if (!s || chain != 0 || index != 0 || !backBuffer_) return ResultInvalidCall;
    backBuffer_->AddRef();
    *s = backBuffer_.get();
    return ResultOk;
  }
  Result CreateAdditionalSwapChain(PresentParameters* params, SwapChain** chain) override;

  Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage, Format format,
                       Pool pool, Texture** out) override {
    if (!out || w == 0 || h == 0 || !gl::Supports(format, usage, ResourceTexture)) return ResultInvalidCall;
    // As in Direct3D, a texture that can be drawn to belongs to the default pool.
    if ((usage & (UsageRenderTarget | UsageDepthStencil)) && pool != PoolDefault) return ResultInvalidCall;
    return Made(new GLTexture2D(w, h, levels, usage, format, pool), out);
  }
  Result CreateVolumeTexture(std::uint32_t w, std::uint32_t h, std::uint32_t d, std::uint32_t levels,
                             std::uint32_t usage, Format format, Pool pool, VolumeTexture** out) override {
    // A volume is refused as a target; ReadBack would leave its texels unread.
    if (!out || w == 0 || h == 0 || d == 0 || !gl::Supports(format, usage, ResourceVolumeTexture) ||
        (usage & (UsageRenderTarget | UsageDepthStencil)))
      return ResultInvalidCall;
    return Made(new GLVolumeTexture(w, h, d, levels, usage, format, pool), out);
  }
  Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                           CubeTexture** out) override {
    if (!out || edge == 0 || !gl::Supports(format, usage, ResourceCubeTexture) || (usage & UsageDepthStencil))
      return ResultInvalidCall;
    return Made(new GLCubeTexture(edge, levels, usage, format, pool), out);
  }
  Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                            VertexBuffer** out) override {
    if (!out || length == 0) return ResultInvalidCall;
    BufferDesc d;
    d.Format = FormatVertexData;
    d.Type = ResourceVertexBuffer;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    d.FVF = fvf;
    *out = new GLVertexBuffer(d);
    return ResultOk;
  }
  Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                           IndexBuffer** out) override {
    // Two index widths are accepted, so DrawIndexedPrimitive can take whatever is not 32-bit as
    // 16-bit.
    if (!out || length == 0 || (format != FormatIndex16 && format != FormatIndex32)) return ResultInvalidCall;
    BufferDesc d;
    d.Format = format;
    d.Type = ResourceIndexBuffer;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    *out = new GLIndexBuffer(d);
    return ResultOk;
  }
  Result CreateRenderTarget(std::uint32_t w, std::uint32_t h, Format format, MultiSampleType, std::uint32_t, bool,
                            gfx::Surface** out) override {
    if (!out || w == 0 || h == 0 || !gl::Supports(format, UsageRenderTarget, ResourceSurface)) return ResultInvalidCall;
    return MadeSurface(new GLSurface(w, h, format, UsageRenderTarget, PoolDefault, true), out);
  }
  Result CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, Format format, MultiSampleType, std::uint32_t,
                                   bool, gfx::Surface** out) override {
    if (!out || w == 0 || h == 0 || !gl::Supports(format, UsageDepthStencil, ResourceSurface)) return ResultInvalidCall;
    return MadeSurface(new GLSurface(w, h, format, UsageDepthStencil, PoolDefault, true), out);
  }
  Result CreateOffscreenPlainSurface(std::uint32_t w, std::uint32_t h, Format format, Pool pool,
                                     gfx::Surface** out) override {
    // The format needs an OpenGL counterpart and must not be depth, although no GL texture is made
    // for the surface.
    if (!out || w == 0 || h == 0 || gl::Info(format).internal == 0 || gl::Info(format).depth) return ResultInvalidCall;
    *out = new GLSurface(w, h, format, 0, pool, false);
    return ResultOk;
  }
  Result GetRenderTargetData(gfx::Surface* rt, gfx::Surface* dst) override;

  Result SetRenderTarget(std::uint32_t index, gfx::Surface* s) override;
  Result GetRenderTarget(std::uint32_t index, gfx::Surface** s) override {
    if (!s || index != 0) return ResultInvalidCall;
    *s = renderTarget_.get();
    if (!*s) return ResultNotAvailable;
    (*s)->AddRef();
    return ResultOk;
  }
  Result SetDepthStencilSurface(gfx::Surface* s) override {
    // Null is allowed and takes the depth buffer away; a surface kept in memory is refused.
    if (s && !AttachmentOf(s).core) return ResultInvalidCall;
    depthStencil_ = Ptr<gfx::Surface>::Share(s);
    // Whether depth is tested depends on a depth buffer being attached, so the depth state is
    // worked out again along with the target.
    dirty_ |= DirtyTarget | DirtyDepth | DirtyStencil;
    return ResultOk;
  }
  Result GetDepthStencilSurface(gfx::Surface** s) override {
    if (!s) return ResultInvalidCall;
    *s = depthStencil_.get();
    if (!*s) return ResultNotAvailable;
    (*s)->AddRef();
    return ResultOk;
  }
  Result SetViewport(const Viewport* v) override {
    // An empty viewport is refused, since ApplyViewport divides by both sizes.
    if (!v || v->Width == 0 || v->Height == 0) return ResultInvalidCall;
    viewport_ = *v;
    dirty_ |= DirtyViewport;
    return ResultOk;
  }
  Result GetViewport(Viewport* v) override {
    if (!v) return ResultInvalidCall;
    *v = viewport_;
    return ResultOk;
  }

  Result BeginScene() override {
    // Scenes do not nest, and PrepareDraw refuses a draw outside one.
    if (inScene_) return ResultInvalidCall;
    inScene_ = true;
    return ResultOk;
  }
  Result EndScene() override {
    if (!inScene_) return ResultInvalidCall;
    inScene_ = false;
    // Hands the commands of the scene to the GPU without waiting for them.
    glFlush();
    return ResultOk;
  }
  Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
               std::uint32_t stencil) override;

  Result SetTransform(TransformState state, const Matrix* m) override {
    if (!m) return ResultInvalidCall;
    // World, view and projection have members of their own because they make up worldViewProj. The
    // further world matrices, up to 511, and the eight texture matrices are stored by number for
    // GetTransform; other numbers are refused.
    if (state == TransformWorld) world_ = *m;
    else if (state == TransformView) view_ = *m;
    else if (state == TransformProjection) projection_ = *m;
    else if (state > TransformWorld && state < 512) worlds_[state] = *m;
    else if (state >= TransformTexture0 && state <= TransformTexture0 + 7) worlds_[state] = *m;
    else return ResultInvalidCall;
    dirty_ |= DirtyFixedFunction;
    return ResultOk;
  }
  Result GetTransform(TransformState state, Matrix* m) override {
    if (!m) return ResultInvalidCall;
    if (state == TransformWorld) *m = world_;
    else if (state == TransformView) *m = view_;
    else if (state == TransformProjection) *m = projection_;
    else {
      // A matrix that was not set comes back as a default Matrix. Unlike indexing, find adds no
      // entry for it.
      auto it = worlds_.find(state);
      *m = it == worlds_.end() ? Matrix{} : it->second;
    }
    return ResultOk;
  }
  Result SetMaterial(const Material* m) override {
    if (!m) return ResultInvalidCall;
    material_ = *m;
    dirty_ |= DirtyFixedFunction;
    return ResultOk;
  }
  Result SetLight(std::uint32_t index, const Light* l) override {
    if (!l) return ResultInvalidCall;
    lights_[index] = *l;  // kept; the fixed-function shader lights by ambient and emissive only
    return ResultOk;
  }
  Result LightEnable(std::uint32_t index, bool enable) override {
    lightEnabled_[index] = enable;
    return ResultOk;
  }
  Result SetRenderState(RenderState state, std::uint32_t value) override {
    if (state >= RenderStateCount) return ResultInvalidCall;
    renderStates_[state] = value;
    dirty_ |= GroupOf(state);
    return ResultOk;
  }
  Result GetRenderState(RenderState state, std::uint32_t* value) override {
    if (!value || state >= RenderStateCount) return ResultInvalidCall;
    *value = renderStates_[state];
    return ResultOk;
  }
  Result SetTexture(std::uint32_t sampler, BaseTexture* t) override {
    if (sampler >= kSamplers) return ResultInvalidCall;
    // The cast turns away a texture of another kind of device, which would have no GL texture for
    // ApplyTextures to bind.
    if (t && !dynamic_cast<GLTextureObject*>(t)) return ResultInvalidCall;
    textures_[sampler] = Ptr<BaseTexture>::Share(t);
    dirtyTextures_ |= 1u << sampler;
    // The state block records whether sampler 0 has a two-dimensional texture, so it has to be
    // worked out again.
    if (sampler == 0) dirty_ |= DirtyFixedFunction;
    return ResultOk;
  }
  Result SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) override {
    if (stage >= kStages || type >= StageStateCount) return ResultInvalidCall;
    stageStates_[stage][type] = value;
    // The state block carries the operations of stage 0; the values of other stages are just
    // stored.
    if (stage == 0) dirty_ |= DirtyFixedFunction;
    return ResultOk;
  }
  Result SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) override {
    if (sampler >= kSamplers || type >= SamplerStateCount) return ResultInvalidCall;
    samplerStates_[sampler][type] = value;
    dirtySamplers_ |= 1u << sampler;
    return ResultOk;
  }
  Result SetNPatchMode(float) override { return ResultOk; }

  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) override {
    if (!elements || !out) return ResultInvalidCall;
    std::vector<VertexElement> list;
    // The array comes without a length, so the loop runs to the end element, which is copied too.
    // The limit of 64 stops a list that has none. The checks come after the end test, because the
    // end element names no real stream or type.
    for (const VertexElement* e = elements;; ++e) {
      list.push_back(*e);
      if (IsDeclEnd(*e)) break;
      if (AttribOf(e->Type).size == 0 || e->Stream >= kStreams || list.size() > 64) return ResultInvalidCall;
    }
    *out = new GLDeclaration(std::move(list));
    return ResultOk;
  }
  Result SetVertexDeclaration(VertexDeclaration* d) override {
    if (d && !dynamic_cast<GLDeclaration*>(d)) return ResultInvalidCall;
    declaration_ = Ptr<VertexDeclaration>::Share(d);
    // A declaration and an FVF code replace each other: setting one clears the other. Setting a
    // null declaration leaves the FVF code alone, as setting a code of 0 leaves the declaration.
    if (d) fvf_ = 0;
    // The state block takes its position and colour flags from the vertex elements, hence the
    // fixed-function mark.
    dirty_ |= DirtyVertexInput | DirtyFixedFunction;
    return ResultOk;
  }
  Result SetFVF(std::uint32_t fvf) override {
    fvf_ = fvf;
    if (fvf) declaration_.reset();
    dirty_ |= DirtyVertexInput | DirtyFixedFunction;
    return ResultOk;
  }
  Result SetStreamSource(std::uint32_t stream, VertexBuffer* b, std::uint32_t offset, std::uint32_t stride) override {
    // A null buffer unsets the stream; a draw whose layout reads it then fails in
    // ApplyVertexInput.
    if (stream >= kStreams || (b && !dynamic_cast<GLVertexBuffer*>(b))) return ResultInvalidCall;
    streams_[stream] = Stream{Ptr<VertexBuffer>::Share(b), offset, stride};
    dirty_ |= DirtyVertexInput;
    return ResultOk;
  }
  Result SetIndices(IndexBuffer* b) override {
    if (b && !dynamic_cast<GLIndexBuffer*>(b)) return ResultInvalidCall;
    indices_ = Ptr<IndexBuffer>::Share(b);
    dirty_ |= DirtyVertexInput;
    return ResultOk;
  }

  Result CreateVertexShader(const char* source, VertexShader** out) override {
    if (!source || !out) return ResultInvalidCall;
    // Compiling at once reports a fault in the source at creation. Linking waits for the first
    // draw with a given pair of shaders.
    const GLuint name = Compile(GL_VERTEX_SHADER, gl::WrapVertexShader(source));
    if (!name) return ResultInvalidCall;
    *out = new GLVertexShader(name);
    return ResultOk;
  }
  Result SetVertexShader(VertexShader* s) override {
    if (s && !dynamic_cast<GLVertexShader*>(s)) return ResultInvalidCall;
    vertexShader_ = Ptr<VertexShader>::Share(s);
    dirty_ |= DirtyProgram | DirtyFixedFunction;
    return ResultOk;
  }
  Result CreatePixelShader(const char* source, PixelShader** out) override {
    if (!source || !out) return ResultInvalidCall;
    const GLuint name = Compile(GL_FRAGMENT_SHADER, gl::WrapPixelShader(source));
    if (!name) return ResultInvalidCall;
    *out = new GLPixelShader(name);
    return ResultOk;
  }
  Result SetPixelShader(PixelShader* s) override {
    if (s && !dynamic_cast<GLPixelShader*>(s)) return ResultInvalidCall;
    pixelShader_ = Ptr<PixelShader>::Share(s);
    dirty_ |= DirtyProgram;
    return ResultOk;
  }
  Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
    // Changes the registers in memory and their dirty range; the next PrepareDraw sends them to
    // OpenGL.
    return vertexConstants_.SetF(start, data, count, VertexShaderFloatRegisters);
  }
  Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    return vertexConstants_.SetI(start, data, count, VertexShaderFloatRegisters);
  }
  Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    return vertexConstants_.SetB(start, data, count, VertexShaderFloatRegisters);
  }
  Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
    return pixelConstants_.SetF(start, data, count, PixelShaderFloatRegisters);
  }
  Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    return pixelConstants_.SetI(start, data, count, PixelShaderFloatRegisters);
  }
  Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override {
    return pixelConstants_.SetB(start, data, count, PixelShaderFloatRegisters);
  }

  Result DrawPrimitive(PrimitiveType type, std::uint32_t start, std::uint32_t count) override;
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t base, std::uint32_t minIndex, std::uint32_t vertices,
                              std::uint32_t startIndex, std::uint32_t count) override;
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t count, const void* vertices, std::uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertices,
                                std::uint32_t count, const void* indices, Format indexFormat, const void* vertexData,
                                std::uint32_t stride) override;

  Result SetCursorProperties(std::uint32_t x, std::uint32_t y, gfx::Surface* image) override;
  void SetCursorPosition(std::int32_t x, std::int32_t y, std::uint32_t) override { host_->MoveCursor(x, y); }
  bool ShowCursor(bool show) override {
    host_->ShowCursor(show);
    // Returns whether the cursor was shown before this call.
    return std::exchange(cursorShown_, show);
  }

  GLuint readFramebuffer() const { return readFramebuffer_; }
  GLHost& host() { return *host_; }

 private:
  // Private, so a device goes away through Release and not by a plain delete from outside.
  ~GLDevice() override;

  template <class T, class Out>
  Result Made(T* object, Out** out) {
    object->core().set_readFramebuffer(readFramebuffer_);
    if (!object->core().Create()) {
      // Gives up the reference the object was made with; out is not written.
      object->Release();
      return ResultOutOfVideoMemory;
    }
    *out = object;
    return ResultOk;
  }
  Result MadeSurface(GLSurface* s, gfx::Surface** out) { return Made(s, out); }
  Result MakeOwnBuffers();
  void ResetState();
  Result PrepareDraw();
  void ApplyTarget();
  void ApplyViewport();
  void ApplyRenderStates(std::uint32_t groups);
  void ApplyTextures();
  void ApplySamplers();
  void ApplyStateBlock();
  Result ApplyProgram();
  Result ApplyVertexInput();
  const std::vector<VertexElement>& CurrentElements();
  bool HasDepthAttachment() const { return depthStencil_ && AttachmentOf(depthStencil_.get()).core; }
  GLintptr StreamUpload(const void* data, GLsizeiptr bytes, GLuint buffer, GLsizeiptr capacity, GLsizeiptr& head);

  // The shader registers of one stage, held in memory as they lie in the uniform buffer. Setters
  // write here and widen the dirty range, and Upload sends that range before a draw, so many small
  // changes cost one transfer. With 256 float and 16 integer registers, integer register 2 is
  // register 258 overall, and bool register 3 is register 275, at byte 4400.
  struct Constants {
    std::vector<float> regs;  // float registers, then int registers, then bool registers, each vec4
    unsigned floatCount = 0;
    // The high end is exclusive, and the range is empty when low is not below high, as it is here.
    unsigned dirtyLow = ~0u, dirtyHigh = 0;  // in vec4 registers
    GLuint buffer = 0;
    void Init(unsigned floats) {
      floatCount = floats;
      regs.assign(static_cast<std::size_t>(floats + ShaderIntRegisters + ShaderBoolRegisters) * 4, 0.0f);
      // The GL buffer is made without contents, so the first upload has to cover the lot.
      Mark(0, floats + ShaderIntRegisters + ShaderBoolRegisters);
    }
    // One range covers the changes so far: marking 0 to 4 and then 10 to 11 gives 0 to 11, and the
    // registers between are sent again unchanged.
    void Mark(unsigned low, unsigned high) {
      dirtyLow = std::min(dirtyLow, low);
      dirtyHigh = std::max(dirtyHigh, high);
    }
    Result SetF(std::uint32_t start, const float* data, std::uint32_t count, unsigned limit) {
      if (!data || start + count > limit) return ResultInvalidCall;
      std::memcpy(&regs[static_cast<std::size_t>(start) * 4], data, sizeof(float) * 4 * count);
      Mark(start, start + count);
      return ResultOk;
    }
    Result SetI(std::uint32_t start, const std::int32_t* data, std::uint32_t count, unsigned) {
      if (!data || start + count > ShaderIntRegisters) return ResultInvalidCall;
      // The bits are copied as they are and not converted, so the buffer holds true integers
      // although the array is of floats.
      std::memcpy(&regs[static_cast<std::size_t>(floatCount + start) * 4], data, sizeof(std::int32_t) * 4 * count);
      Mark(floatCount + start, floatCount + start + count);
      return ResultOk;
    }
    Result SetB(std::uint32_t start, const std::int32_t* data, std::uint32_t count, unsigned) {
      if (!data || start + count > ShaderBoolRegisters) return ResultInvalidCall;
      for (std::uint32_t i = 0; i < count; ++i) {
        // A bool fills the first four bytes of its register with 0 or 1, whatever nonzero value
        // the caller gave; the other twelve bytes stay 0.
        const std::int32_t flag = data[i] ? 1 : 0;
        std::memcpy(&regs[static_cast<std::size_t>(floatCount + ShaderIntRegisters + start + i) * 4], &flag,
                    sizeof flag);
      }
      Mark(floatCount + ShaderIntRegisters + start, floatCount + ShaderIntRegisters + start + count);
      return ResultOk;
    }
    void Upload() {
      if (dirtyLow >= dirtyHigh) return;
      glBindBuffer(GL_UNIFORM_BUFFER, buffer);
      glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(dirtyLow) * 16,
                      static_cast<GLsizeiptr>(dirtyHigh - dirtyLow) * 16, &regs[static_cast<std::size_t>(dirtyLow) * 4]);
      // With these values the min and max in Mark take over the next bounds unchanged.
      dirtyLow = ~0u;
      dirtyHigh = 0;
    }
  };

  struct Stream {
    Ptr<VertexBuffer> buffer;
    std::uint32_t offset = 0, stride = 0;
  };

  // Declared first and so destroyed last: members that still hold textures and surfaces when the
  // destructor body ends can free their GL objects while the context exists.
  std::unique_ptr<GLHost> host_;
  WindowHandle focusWindow_;
  PresentParameters params_;
  Caps caps_;
  std::uint32_t dirty_ = DirtyAll;
  std::uint32_t dirtyTextures_ = 0xFFFF, dirtySamplers_ = 0xFFFF;
  bool inScene_ = false;
  bool cursorShown_ = true;

  Ptr<GLSurface> backBuffer_, autoDepth_;
  // Either may be a level of a texture and not just a surface of its own, so the general type is
  // used.
  Ptr<gfx::Surface> renderTarget_, depthStencil_;
  Viewport viewport_;
  std::uint32_t renderStates_[RenderStateCount] = {};
  std::uint32_t samplerStates_[kSamplers][SamplerStateCount] = {};
  std::uint32_t stageStates_[kStages][StageStateCount] = {};
  std::array<Ptr<BaseTexture>, kSamplers> textures_;
  std::array<Stream, kStreams> streams_;
  Ptr<IndexBuffer> indices_;
  Ptr<VertexDeclaration> declaration_;
  std::uint32_t fvf_ = 0;
  Ptr<VertexShader> vertexShader_;
  Ptr<PixelShader> pixelShader_;
  Matrix world_, view_, projection_;
  std::map<std::uint32_t, Matrix> worlds_;
  Material material_;
  std::map<std::uint32_t, Light> lights_;
  std::map<std::uint32_t, bool> lightEnabled_;
  Constants vertexConstants_, pixelConstants_;
  gl::StateBlock stateBlock_ = {};

  // GL objects.
  GLuint framebuffer_ = 0, readFramebuffer_ = 0;
  // What framebuffer_ has attached at present, so ApplyTarget can leave an unchanged attachment
  // alone.
  Attachment boundColor_, boundDepth_;
  Ptr<gfx::Surface> boundColorSurface_, boundDepthSurface_;  // keep the attached textures alive
  GLuint samplers_[kSamplers] = {};
  GLuint stateBuffer_ = 0;
  GLuint streamVertices_ = 0, streamIndices_ = 0;
  // The next free byte in the vertex and index streaming buffers, moved on by StreamUpload.
  GLsizeiptr streamVertexHead_ = 0, streamIndexHead_ = 0;
  GLuint fixedVertex_ = 0, fixedPixel_ = 0;
  std::map<std::pair<unsigned, unsigned>, GLuint> programs_;  // by shader serials, 0 the fixed one
  GLuint currentProgram_ = 0;
  struct VertexArray {
    GLuint name = 0;
    // One bit for each attribute array switched on in this vertex array, so ApplyVertexInput can
    // switch just those that differ.
    std::uint32_t enabled = 0;
  };
  std::map<std::uint64_t, VertexArray> vaos_;  // by layout: declaration serial, or FVF code with bit 40
  std::map<std::uint32_t, std::vector<VertexElement>> fvfElements_;
  // Points into vaos_. A std::map does not move its entries, so the pointer holds as layouts are
  // added.
  VertexArray* currentVao_ = nullptr;
  // What a unit holds; the reference keeps the GL name from being freed and reused behind the cache.
  struct BoundTexture {
    GLenum target = 0;
    GLuint name = 0;
    Ptr<BaseTexture> hold;
  };
  BoundTexture boundTextures_[kSamplers];
  // The stream-0 binding of a draw from memory, in force for that draw only.
  GLuint userBuffer_ = 0;
  GLintptr userOffset_ = 0;
  GLsizei userStride_ = 0;
};

namespace {

class GLSwapChain final : public detail::BasicSwapChain {
 public:
  // The base gets a reference of its own to the back buffer, and the one passed in is dropped when
  // the constructor is done. The device is held by plain reference, so the chain must not present
  // once the device is gone.
  GLSwapChain(GLDevice& device, const PresentParameters& p, Ptr<GLSurface> back)
      : BasicSwapChain(p, Ptr<gfx::Surface>::Share(back.get())), device_(device) {}
  Result Present() override {
    // The cast relies on the constructor, which accepts nothing but a GLSurface.
    device_.PresentSurface(static_cast<GLSurface&>(*back_), params_.DeviceWindow);
    return ResultOk;
  }

 private:
  GLDevice& device_;
};

// FormatUnknown leaves the choice to the device, which takes 8 bits a colour channel and no alpha.
Format BackBufferFormat(Format f) { return f == FormatUnknown ? FormatX8R8G8B8 : f; }

}  // namespace

// Sets up what lasts for the life of the device: limits, pixel and depth conventions,
// framebuffers, samplers, uniform and streaming buffers and the fixed shaders. The device's own
// surfaces come after the read framebuffer, which Made passes on to them, and ResetState comes
// after the surfaces, because it makes them the current targets.
bool GLDevice::Open() {
  host_->MakeCurrent();
  // Errors from before are dropped, so that they do not count against the checks in
  // TexCore::Create and at the end of this method.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint value = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  caps_.MaxTextureWidth = caps_.MaxTextureHeight = static_cast<std::uint32_t>(value);
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &value);
  caps_.MaxVolumeExtent = static_cast<std::uint32_t>(value);
  caps_.MaxSimultaneousTextures = kSamplers;
  caps_.MaxTextureBlendStages = kStages;
  caps_.MaxStreams = kStreams;
  GLfloat range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  caps_.MaxPointSize = range[1];

  UseZeroToOneDepth();
  // The default alignment of 4 would take a row of 6 bytes as 8. With 1, rows follow one another
  // without padding in both directions.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glFrontFace(GL_CCW);  // the device's clockwise faces, once y is turned over
  glGenFramebuffers(1, &framebuffer_);
  glGenFramebuffers(1, &readFramebuffer_);
  glGenSamplers(kSamplers, samplers_);
  // A sampler object overrides the filter and address settings of the texture on its unit, so one
  // texture can be sampled differently on two units. The objects stay bound, and ApplySamplers
  // changes their parameters.
  for (unsigned i = 0; i < kSamplers; ++i) glBindSampler(i, samplers_[i]);
  // Texture creation and uploads bind on a unit of their own, so the units the samplers read keep
  // what ApplyTextures put there.
  glActiveTexture(GL_TEXTURE0 + kSamplers);

  auto makeBuffer = [](GLenum target, GLsizeiptr bytes, GLenum usage) {
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(target, b);
    glBufferData(target, bytes, nullptr, usage);
    return b;
  };
  vertexConstants_.Init(VertexShaderFloatRegisters);
  pixelConstants_.Init(PixelShaderFloatRegisters);
  vertexConstants_.buffer = makeBuffer(GL_UNIFORM_BUFFER, kVertexConstantBytes, GL_DYNAMIC_DRAW);
  pixelConstants_.buffer = makeBuffer(GL_UNIFORM_BUFFER, kPixelConstantBytes, GL_DYNAMIC_DRAW);
  stateBuffer_ = makeBuffer(GL_UNIFORM_BUFFER, sizeof(gl::StateBlock), GL_DYNAMIC_DRAW);
  // The buffers stay on these binding points; ApplyProgram ties the blocks of a new program to the
  // same points.
  glBindBufferBase(GL_UNIFORM_BUFFER, gl::VertexConstantsBinding, vertexConstants_.buffer);
  glBindBufferBase(GL_UNIFORM_BUFFER, gl::PixelConstantsBinding, pixelConstants_.buffer);
  glBindBufferBase(GL_UNIFORM_BUFFER, gl::StateBinding, stateBuffer_);
  streamVertices_ = makeBuffer(GL_ARRAY_BUFFER, kStreamingVertexBytes, GL_STREAM_DRAW);
  // Made through the copy target, because a core profile has no vertex array bound at this point
  // to take an index binding.
  streamIndices_ = makeBuffer(GL_COPY_WRITE_BUFFER, kStreamingIndexBytes, GL_STREAM_DRAW);

  fixedVertex_ = Compile(GL_VERTEX_SHADER, gl::WrapVertexShader(gl::FixedVertexBody));
  fixedPixel_ = Compile(GL_FRAGMENT_SHADER, gl::WrapPixelShader(gl::FixedPixelBody));
  // The fixed shaders stand in for a stage the caller leaves unset, so the device is not opened
  // without them.
  if (!fixedVertex_ || !fixedPixel_) return false;
  if (Failed(MakeOwnBuffers())) return false;
  ResetState();
  return glGetError() == GL_NO_ERROR;
}

GLDevice::~GLDevice() {
  // The deletions below act on the current context, so it is bound first. A device whose Open
  // stopped halfway comes through here as well, and OpenGL ignores names that are 0.
  host_->MakeCurrent();
  backBuffer_.reset();
  autoDepth_.reset();
  renderTarget_.reset();
  depthStencil_.reset();
  for (auto& t : textures_) t.reset();
  for (auto& s : streams_) s.buffer.reset();
  indices_.reset();
  declaration_.reset();
  vertexShader_.reset();
  pixelShader_.reset();
  for (auto& [key, program] : programs_) glDeleteProgram(program);
  for (auto& [key, vao] : vaos_) glDeleteVertexArrays(1, &vao.name);
  glDeleteShader(fixedVertex_);
  glDeleteShader(fixedPixel_);
  glDeleteSamplers(kSamplers, samplers_);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteFramebuffers(1, &readFramebuffer_);
  const GLuint buffers[] = {vertexConstants_.buffer, pixelConstants_.buffer, stateBuffer_, streamVertices_, streamIndices_};
  glDeleteBuffers(5, buffers);
}

// Makes the back buffer and, when asked for, a depth buffer of the same size from params_.
// ResetState must follow, as it turns them into the current targets. Adopt takes over the
// reference that the create call returned, without adding one.
Result GLDevice::MakeOwnBuffers() {
  // A size of 0 becomes 1, since the create calls refuse 0.
  const unsigned w = params_.BackBufferWidth ? params_.BackBufferWidth : 1;
  const unsigned h = params_.BackBufferHeight ? params_.BackBufferHeight : 1;
  gfx::Surface* s = nullptr;
  Result r = CreateRenderTarget(w, h, BackBufferFormat(params_.BackBufferFormat), MultiSampleNone, 0, false, &s);
  if (Failed(r)) return r;
  backBuffer_ = Ptr<GLSurface>::Adopt(static_cast<GLSurface*>(s));
  autoDepth_.reset();
  if (params_.EnableAutoDepthStencil) {
    r = CreateDepthStencilSurface(w, h, params_.AutoDepthStencilFormat, MultiSampleNone, 0, false, &s);
    if (Failed(r)) return r;
    autoDepth_ = Ptr<GLSurface>::Adopt(static_cast<GLSurface*>(s));
  }
  return ResultOk;
}

// Puts the stored state back to its starting values: default render, sampler and stage states,
// nothing bound, the device's own surfaces as targets and a viewport over the whole back buffer.
// It makes no GL state calls of its own; with everything marked dirty, the next draw carries the
// values over.
void GLDevice::ResetState() {
  for (RenderState s : DefinedRenderStates) renderStates_[s] = DefaultRenderState(s, caps_.MaxPointSize);
  // As in Direct3D, depth testing starts switched off when no automatic depth buffer exists.
  if (!params_.EnableAutoDepthStencil) renderStates_[RsZEnable] = ZBufferFalse;
  // Sampler states are numbered from 1, so the inner loop leaves entry 0 alone.
  for (unsigned i = 0; i < kSamplers; ++i)
    for (unsigned t = 1; t <= DefinedSamplerStateCount; ++t)
      samplerStates_[i][t] = DefaultSamplerState(static_cast<SamplerState>(t));
  for (unsigned st = 0; st < kStages; ++st)
    for (TextureStageState t : DefinedStageStates) stageStates_[st][t] = DefaultStageState(st, t);
  for (auto& t : textures_) t.reset();
  for (auto& s : streams_) s = Stream{};
  indices_.reset();
  declaration_.reset();
  fvf_ = 0;
  vertexShader_.reset();
  pixelShader_.reset();
  world_ = view_ = projection_ = Matrix{};
  worlds_.clear();
  material_ = Material{};
  renderTarget_ = Ptr<gfx::Surface>::Share(backBuffer_.get());
  depthStencil_ = Ptr<gfx::Surface>::Share(autoDepth_.get());
  SurfaceDesc d;
  backBuffer_->GetDesc(&d);
  viewport_ = Viewport{0, 0, d.Width, d.Height, 0.0f, 1.0f};
  dirty_ = DirtyAll;
  dirtyTextures_ = dirtySamplers_ = 0xFFFF;
  inScene_ = false;
}

// Bad parameters are refused before anything changes. A reset replaces the device's own surfaces
// and returns to the starting state, while textures, buffers and shaders the caller made stay
// usable.
Result GLDevice::Reset(PresentParameters* params) {
  if (!params || !ValidPresentation(*params)) return ResultInvalidCall;
  host_->MakeCurrent();
  params_ = *params;
  const Result r = MakeOwnBuffers();
  if (Failed(r)) return r;
  ResetState();
  return ResultOk;
}

Result GLDevice::CreateAdditionalSwapChain(PresentParameters* params, SwapChain** chain) {
  if (!params || !chain) return ResultInvalidCall;
  gfx::Surface* s = nullptr;
  const Result r = CreateRenderTarget(params->BackBufferWidth ? params->BackBufferWidth : 1,
                                      params->BackBufferHeight ? params->BackBufferHeight : 1,
                                      BackBufferFormat(params->BackBufferFormat), MultiSampleNone, 0, false, &s);
  if (Failed(r)) return r;
  *chain = new GLSwapChain(*this, *params, Ptr<GLSurface>::Adopt(static_cast<GLSurface*>(s)));
  return ResultOk;
}

// Attaches the back buffer to the read framebuffer and lets the host show it from there.
// Afterwards the texture is detached and the context made current again, as the host may have
// bound another. The target is marked because the next draw has to bind framebuffer_ again.
void GLDevice::PresentSurface(GLSurface& back, WindowHandle window) {
  SurfaceDesc d;
  back.GetDesc(&d);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back.core().name(), 0);
  host_->Present(window, readFramebuffer_, d.Width, d.Height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  host_->MakeCurrent();
  dirty_ |= DirtyTarget;
}

// Copies in two steps, from the GPU into the target's memory copy and from there to the
// destination. Size and format must be equal, as nothing is scaled or converted, and the
// destination must be an offscreen surface kept in memory.
Result GLDevice::GetRenderTargetData(gfx::Surface* rt, gfx::Surface* dst) {
  if (!rt || !dst) return ResultInvalidCall;
  SurfaceDesc a, b;
  rt->GetDesc(&a);
  dst->GetDesc(&b);
  const Attachment from = AttachmentOf(rt);
  auto* to = dynamic_cast<GLSurface*>(dst);
  if (!from.core || !to || to->onDevice() || a.Width != b.Width || a.Height != b.Height || a.Format != b.Format ||
      from.core->info().depth)
    return ResultInvalidCall;
  from.core->ReadBack(from.face, from.level);
  auto& source = from.core->at(from.face, from.level);
  auto& target = to->core().at(0, 0);
  std::memcpy(target.data(), source.data(), std::min(source.size(), target.size()));
  return ResultOk;
}

Result GLDevice::SetRenderTarget(std::uint32_t index, gfx::Surface* s) {
  if (index != 0 || !s) return ResultInvalidCall;
  const Attachment a = AttachmentOf(s);
  // A target needs a colour format and render-target usage, so depth surfaces and ordinary
  // textures are refused.
  if (!a.core || a.core->info().depth || !(a.core->usage() & UsageRenderTarget)) return ResultInvalidCall;
  renderTarget_ = Ptr<gfx::Surface>::Share(s);
  SurfaceDesc d;
  s->GetDesc(&d);
  viewport_ = Viewport{0, 0, d.Width, d.Height, 0.0f, 1.0f};  // a new target resets the viewport
  dirty_ |= DirtyTarget | DirtyViewport;
  return ResultOk;
}

// Brings the attachments of framebuffer_ in line with the current target and depth buffer,
// touching one only when it changed. The surfaces are held along with the record of them, so a
// freed texture cannot come back at the same address and pass for unchanged.
void GLDevice::ApplyTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  const Attachment color = AttachmentOf(renderTarget_.get());
  const Attachment depth = depthStencil_ ? AttachmentOf(depthStencil_.get()) : Attachment{};
  auto attach = [](GLenum point, const Attachment& a) {
    if (!a.core) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
      return;
    }
    const GLenum target = a.core->target() == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.face : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, target, a.core->name(), static_cast<GLint>(a.level));
  };
  if (color != boundColor_) {
    attach(GL_COLOR_ATTACHMENT0, color);
    boundColor_ = color;
    boundColorSurface_ = renderTarget_;
  }
  if (depth != boundDepth_) {
    // The old buffer is taken off at the point where it was attached. Going from a depth-stencil
    // format to a depth-only one would otherwise leave the old stencil part in place.
    if (boundDepth_.core && boundDepth_.core->info().stencil) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    else glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth.core) attach(depth.core->info().stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth);
    boundDepth_ = depth;
    boundDepthSurface_ = depthStencil_;
  }
}

void GLDevice::ApplyViewport() {
  // Y is passed on as it is and not measured from the bottom, because the picture is drawn turned
  // over, with row 0 at the top.
  glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
             static_cast<GLsizei>(viewport_.Height));
  glDepthRangef(viewport_.MinZ, viewport_.MaxZ);
  // Clip space is two units wide, so 1 / width is half a pixel there: 0.0015625 for a viewport 640
  // wide.
  stateBlock_.posFix[0] = 1.0f / static_cast<float>(viewport_.Width);
  stateBlock_.posFix[1] = 1.0f / static_cast<float>(viewport_.Height);
  stateBlock_.viewport[0] = static_cast<float>(viewport_.X);
  stateBlock_.viewport[1] = static_cast<float>(viewport_.Y);
  stateBlock_.viewport[2] = static_cast<float>(viewport_.Width);
  stateBlock_.viewport[3] = static_cast<float>(viewport_.Height);
  dirty_ |= DirtyStateBlock;
}

// Translates the stored render states of the groups given. Blend, depth, stencil, raster and
// colour mask go straight to OpenGL, while the fixed-function group is worked out into stateBlock_
// and marked for PrepareDraw to upload.
void GLDevice::ApplyRenderStates(std::uint32_t groups) {
  const auto rs = [this](RenderState s) { return renderStates_[s]; };
  if (groups & DirtyBlend) {
    if (rs(RsAlphaBlendEnable)) {
      glEnable(GL_BLEND);
      auto factors = [](std::uint32_t src, std::uint32_t dst, GLenum& s, GLenum& d) {
        s = BlendOf(src);
        d = BlendOf(dst);
        // This code and the next set both factors by themselves and override the destination code.
        if (src == BlendBothSrcAlpha) s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
        if (src == BlendBothInvSrcAlpha) s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
      };
      GLenum s, d, sa, da;
      factors(rs(RsSrcBlend), rs(RsDestBlend), s, d);
      GLenum op = BlendOpOf(rs(RsBlendOp)), opAlpha = op;
      // Alpha blends like colour unless separate alpha blending is switched on.
      sa = s, da = d;
      if (rs(RsSeparateAlphaBlendEnable)) {
        factors(rs(RsSrcBlendAlpha), rs(RsDestBlendAlpha), sa, da);
        opAlpha = BlendOpOf(rs(RsBlendOpAlpha));
      }
      glBlendFuncSeparate(s, d, sa, da);
      glBlendEquationSeparate(op, opAlpha);
      float f[4];
      UnpackColor(rs(RsBlendFactor), f);
      glBlendColor(f[0], f[1], f[2], f[3]);
    } else {
      glDisable(GL_BLEND);
    }
  }
  if (groups & DirtyDepth) {
    // Testing needs an attached depth buffer as well as the state, which is why a change of target
    // marks this group.
    if (rs(RsZEnable) != ZBufferFalse && HasDepthAttachment()) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(CompareOf(rs(RsZFunc)));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs(RsZWriteEnable) ? GL_TRUE : GL_FALSE);
  }
  if (groups & DirtyStencil) {
    if (rs(RsStencilEnable)) {
      glEnable(GL_STENCIL_TEST);
      const GLint ref = static_cast<GLint>(rs(RsStencilRef));
      const GLuint mask = rs(RsStencilMask);
      glStencilFuncSeparate(GL_FRONT, CompareOf(rs(RsStencilFunc)), ref, mask);
      glStencilOpSeparate(GL_FRONT, StencilOpOf(rs(RsStencilFail)), StencilOpOf(rs(RsStencilZFail)),
                          StencilOpOf(rs(RsStencilPass)));
      // The device's clockwise faces are GL_FRONT here, so the counter-clockwise states go to
      // GL_BACK. With two-sided mode off, both sides take the same states; the reference and the
      // masks are shared either way.
      const bool twoSided = rs(RsTwoSidedStencilMode) != 0;
      glStencilFuncSeparate(GL_BACK, CompareOf(rs(twoSided ? RsCcwStencilFunc : RsStencilFunc)), ref, mask);
      glStencilOpSeparate(GL_BACK, StencilOpOf(rs(twoSided ? RsCcwStencilFail : RsStencilFail)),
                          StencilOpOf(rs(twoSided ? RsCcwStencilZFail : RsStencilZFail)),
                          StencilOpOf(rs(twoSided ? RsCcwStencilPass : RsStencilPass)));
      glStencilMask(rs(RsStencilWriteMask));
    } else {
      glDisable(GL_STENCIL_TEST);
    }
  }
  if (groups & DirtyRaster) {
    switch (rs(RsCullMode)) {
      // A cull code names the winding to drop, and clockwise faces are the front ones after the
      // glFrontFace in Open.
      case CullCW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
      case CullCCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
      default: glDisable(GL_CULL_FACE); break;
    }
    const std::uint32_t fill = rs(RsFillMode);
    glPolygonMode(GL_FRONT_AND_BACK, fill == FillPoint ? GL_POINT : fill == FillWireframe ? GL_LINE : GL_FILL);
    // Both states hold the bits of a float, as the point size does below. A depth bias of 0.0001
    // becomes about 1678 steps.
    const float bias = BitsFloat(rs(RsDepthBias)), slope = BitsFloat(rs(RsSlopeScaleDepthBias));
    if (bias != 0.0f || slope != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(slope, bias * 16777216.0f);  // device bias is in depth units, GL's in steps of 2^-24
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Smaller sizes are raised to 1, since glPointSize reports an error for 0.
    glPointSize(std::max(1.0f, BitsFloat(rs(RsPointSize))));
    // Clear leaves the scissor test on and marks this group, so it is here that the next draw gets
    // rid of it.
    glDisable(GL_SCISSOR_TEST);
  }
  if (groups & DirtyColorMask) {
    const std::uint32_t m = rs(RsColorWriteEnable);
    // Bits 0 to 3 stand for red, green, blue and alpha: a value of 7 writes colour and leaves
    // alpha as it was.
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  }
  if (groups & DirtyFixedFunction) {
    auto& b = stateBlock_;
    // 0 stands for no test, and otherwise the comparison code is passed on. Core OpenGL has no
    // alpha test of its own, so the value goes into the block and not to a GL call.
    b.alphaTest[0] = rs(RsAlphaTestEnable) ? static_cast<float>(rs(RsAlphaFunc)) : 0.0f;
    // The reference stays on the scale of 0 to 255, and just its low byte counts.
    b.alphaTest[1] = static_cast<float>(rs(RsAlphaRef) & 0xFF);
    const std::uint32_t table = rs(RsFogTableMode), vertex = rs(RsFogVertexMode);
    // Table fog wins, and the vertex mode is used when the table mode is none. With fog disabled
    // the mode is none, whatever the other two say.
    const std::uint32_t mode = rs(RsFogEnable) ? (table != FogNone ? table : vertex) : FogNone;
    static const float kModes[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    b.fog[0] = BitsFloat(rs(RsFogStart));
    b.fog[1] = BitsFloat(rs(RsFogEnd));
    b.fog[2] = BitsFloat(rs(RsFogDensity));
    b.fog[3] = mode <= 3 ? kModes[mode] : 0.0f;
    UnpackColor(rs(RsFogColor), b.fogColor);
    UnpackColor(rs(RsTextureFactor), b.textureFactor);
    Matrix wv;
    Multiply(world_, view_, wv);
    Multiply(wv, projection_, wv);
    std::memcpy(b.worldViewProj, wv.m, sizeof b.worldViewProj);
    const auto& elements = CurrentElements();
    bool rhw = false, color0 = false, color1 = false;
    for (const auto& e : elements) {
      if (IsDeclEnd(e)) break;
      if (e.Usage == DeclUsagePositionT) rhw = true;
      if (e.Usage == DeclUsageColor && e.UsageIndex == 0) color0 = true;
      if (e.Usage == DeclUsageColor && e.UsageIndex == 1) color1 = true;
    }
    b.flags[0] = rhw;
    b.flags[1] = color0;
    b.flags[2] = color1;
    // Vertices that come already transformed are not lit.
    const bool lighting = rs(RsLighting) && !rhw;
    // 0 means unlit, 1 lit with the diffuse colour of the material, and 2 lit with the first
    // vertex colour instead. The 2 needs that colour in the layout, vertex colours switched on and
    // a diffuse source of 1.
    b.flags[3] = !lighting ? 0 : (color0 && rs(RsColorVertex) && rs(RsDiffuseMaterialSource) == 1) ? 2 : 1;
    float ambient[4];
    UnpackColor(rs(RsAmbient), ambient);
    b.ambient[0] = ambient[0] * material_.Ambient.r;
    b.ambient[1] = ambient[1] * material_.Ambient.g;
    b.ambient[2] = ambient[2] * material_.Ambient.b;
    b.ambient[3] = 1.0f;
    b.emissive[0] = material_.Emissive.r;
    b.emissive[1] = material_.Emissive.g;
    b.emissive[2] = material_.Emissive.b;
    b.emissive[3] = material_.Emissive.a;
    b.materialDiffuse[0] = material_.Diffuse.r;
    b.materialDiffuse[1] = material_.Diffuse.g;
    b.materialDiffuse[2] = material_.Diffuse.b;
    b.materialDiffuse[3] = material_.Diffuse.a;
    auto* t0 = dynamic_cast<GLTextureObject*>(textures_[0].get());
    b.stageColor[0] = static_cast<std::int32_t>(stageStates_[0][TssColorOp]);
    b.stageColor[1] = static_cast<std::int32_t>(stageStates_[0][TssColorArg1]);
    b.stageColor[2] = static_cast<std::int32_t>(stageStates_[0][TssColorArg2]);
    // Set for a two-dimensional texture alone; a cube or volume texture on sampler 0 gives 0, just
    // as no texture does.
    b.stageColor[3] = t0 && t0->core().target() == GL_TEXTURE_2D;
    b.stageAlpha[0] = static_cast<std::int32_t>(stageStates_[0][TssAlphaOp]);
    b.stageAlpha[1] = static_cast<std::int32_t>(stageStates_[0][TssAlphaArg1]);
    b.stageAlpha[2] = static_cast<std::int32_t>(stageStates_[0][TssAlphaArg2]);
    b.stageAlpha[3] = rs(RsSpecularEnable) != 0;
    dirty_ |= DirtyStateBlock;
  }
}

// Brings the marked units in line with textures_, passing over a unit that already holds the same
// GL texture. The spare unit is made active again at the end, so a later upload binds there and
// not on a unit that a sampler reads.
void GLDevice::ApplyTextures() {
  for (unsigned i = 0; i < kSamplers; ++i) {
    if (!(dirtyTextures_ & (1u << i))) continue;
    auto* t = dynamic_cast<GLTextureObject*>(textures_[i].get());
    BoundTexture want;
    if (t) want = BoundTexture{t->core().target(), t->core().name(), textures_[i]};
    BoundTexture& have = boundTextures_[i];
    if (want.target == have.target && want.name == have.name) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    // A unit has a separate binding for each target, so an old cube map would stay bound beside a
    // new two-dimensional texture unless it is taken off.
    if (have.target && have.target != want.target) glBindTexture(have.target, 0);
    if (want.target) glBindTexture(want.target, want.name);
    // The old texture is let go only after it has left the unit, as this may be its last
    // reference.
    have = want;
  }
  glActiveTexture(GL_TEXTURE0 + kSamplers);
  dirtyTextures_ = 0;
}

void GLDevice::ApplySamplers() {
  for (unsigned i = 0; i < kSamplers; ++i) {
    if (!(dirtySamplers_ & (1u << i))) continue;
    const auto* s = samplerStates_[i];
    const GLuint o = samplers_[i];
    glSamplerParameteri(o, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(s[SampAddressU])));
    glSamplerParameteri(o, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(s[SampAddressV])));
    glSamplerParameteri(o, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(s[SampAddressW])));
    float border[4];
    UnpackColor(s[SampBorderColor], border);
    glSamplerParameterfv(o, GL_TEXTURE_BORDER_COLOR, border);
    // The anisotropic code is above the linear one, so it counts as linear here; the amount of
    // anisotropy is set further down.
    const bool linearMag = s[SampMagFilter] >= FilterLinear;
    const bool linearMin = s[SampMinFilter] >= FilterLinear;
    GLenum min;
    switch (s[SampMipFilter]) {
      case FilterPoint: min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
      case FilterLinear: case FilterAnisotropic: min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
      // Without a mip filter the GL filter has no mipmap part, and sampling stays on the base
      // level.
      default: min = linearMin ? GL_LINEAR : GL_NEAREST; break;
    }
    glSamplerParameteri(o, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    glSamplerParameteri(o, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameterf(o, GL_TEXTURE_LOD_BIAS, BitsFloat(s[SampMipMapLodBias]));
    // The device's maximum mip level is the most detailed one allowed, which is the smallest LOD
    // in OpenGL: a value of 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(o, GL_TEXTURE_MIN_LOD, static_cast<float>(s[SampMaxMipLevel]));
    const bool anisotropic = s[SampMinFilter] == FilterAnisotropic || s[SampMagFilter] == FilterAnisotropic;
    // The amount counts when the minifying or magnifying filter asks for it, and 0 is raised to 1,
    // the least that OpenGL takes.
    glSamplerParameterf(o, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        anisotropic ? static_cast<float>(std::max<std::uint32_t>(1, s[SampMaxAnisotropy])) : 1.0f);
  }
  dirtySamplers_ = 0;
}

// The block is sent whole, since ApplyViewport and the fixed-function group fill different parts
// of it.
void GLDevice::ApplyStateBlock() {
  glBindBuffer(GL_UNIFORM_BUFFER, stateBuffer_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof stateBlock_, &stateBlock_);
}

// Finds or links the program for the current pair of shaders; a missing one is replaced by the
// fixed shader under serial 0. Programs are kept until the device goes, so returning to an earlier
// pair costs a lookup and no link.
Result GLDevice::ApplyProgram() {
  auto* vs = static_cast<GLVertexShader*>(vertexShader_.get());
  auto* ps = static_cast<GLPixelShader*>(pixelShader_.get());
  const GLuint v = vs ? vs->name() : fixedVertex_;
  const GLuint p = ps ? ps->name() : fixedPixel_;
  const std::pair<unsigned, unsigned> key(vs ? vs->serial() : 0, ps ? ps->serial() : 0);
  auto it = programs_.find(key);
  if (it == programs_.end()) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, p);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      Trace(std::string("gfx: shaders do not link: ") + log + "\n");
      glDeleteProgram(program);
      return ResultInvalidCall;
    }
    const char* blocks[3] = {"gfx_VertexConstants", "gfx_PixelConstants", "gfx_State"};
    const GLuint bindings[3] = {gl::VertexConstantsBinding, gl::PixelConstantsBinding, gl::StateBinding};
    for (int i = 0; i < 3; ++i) {
      const GLuint index = glGetUniformBlockIndex(program, blocks[i]);
      // A block that the linked program does not use has no index and is passed over. The same
      // goes for samplers without a location below.
      if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, bindings[i]);
    }
    // glUniform1i writes to the program in use, so the new one is put in use to be given its
    // sampler units. Once is enough, as uniform values stay with their program.
    glUseProgram(program);
    for (unsigned s = 0; s < kSamplers; ++s) {
      const GLint location = glGetUniformLocation(program, ("gfx_s" + std::to_string(s)).c_str());
      if (location >= 0) glUniform1i(location, static_cast<GLint>(s));
    }
    it = programs_.emplace(key, program).first;
    // Makes the comparison below fail, so the new program is put in use and recorded in the
    // ordinary way.
    currentProgram_ = 0;
  }
  if (it->second != currentProgram_) {
    glUseProgram(it->second);
    currentProgram_ = it->second;
  }
  return ResultOk;
}

// Gives the elements of the declaration if one is set, else those of the FVF code, which is
// decoded once and kept. The end element is added so that both lists end alike. A code without a
// position leaves that end element alone in the list, and ApplyVertexInput refuses it.
const std::vector<VertexElement>& GLDevice::CurrentElements() {
  if (auto* d = static_cast<GLDeclaration*>(declaration_.get())) return d->elements();
  auto it = fvfElements_.find(fvf_);
  if (it == fvfElements_.end()) {
    auto elements = ElementsFromFVF(fvf_);
    elements.push_back(DeclEnd());
    it = fvfElements_.emplace(fvf_, std::move(elements)).first;
  }
  return it->second;
}

// Picks the vertex array of the current layout and points its attributes at the streams. The
// pointers are set again after a change, because the vertex array is chosen by layout and not by
// buffers. The vertex-input mark is lowered here and only on success, so after a failure the next
// draw goes through the steps again.
Result GLDevice::ApplyVertexInput() {
  // A draw from memory does not take the short way, since its data lies at a new offset. Without a
  // current vertex array nothing has been set up yet.
  if (!(dirty_ & DirtyVertexInput) && !userBuffer_ && currentVao_) return ResultOk;
  // A serial fits in 32 bits, so bit 40 keeps an FVF code apart from a serial with the same
  // number.
  const std::uint64_t key = declaration_ ? static_cast<GLDeclaration*>(declaration_.get())->serial()
                                         : (std::uint64_t{1} << 40) | fvf_;
  VertexArray& vao = vaos_[key];
  if (!vao.name) glGenVertexArrays(1, &vao.name);
  if (&vao != currentVao_) {
    glBindVertexArray(vao.name);
    currentVao_ = &vao;
  }
  const auto& elements = CurrentElements();
  // A single entry is the end element: no layout is set, or it has nothing in it.
  if (elements.size() <= 1) return ResultInvalidCall;
  std::uint32_t enabled = 0;
  for (const auto& e : elements) {
    if (IsDeclEnd(e)) break;
    const int location = AttributeLocation(e.Usage, e.UsageIndex);
    // An element that has no attribute location is left out before its stream is looked at, so
    // that stream may be unset.
    if (location < 0) continue;
    GLuint buffer;
    GLintptr offset;
    GLsizei stride;
    // In a draw from memory stream 0 is the streamed data; other streams still come from
    // SetStreamSource.
    if (e.Stream == 0 && userBuffer_) {
      buffer = userBuffer_;
      offset = userOffset_;
      stride = userStride_;
    } else {
      const auto& s = streams_[e.Stream];
      if (!s.buffer) return ResultInvalidCall;
      buffer = static_cast<GLVertexBuffer*>(s.buffer.get())->name();
      offset = s.offset;
      stride = static_cast<GLsizei>(s.stride);
    }
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at that moment, so the
    // bind has to come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const AttribFormat f = AttribOf(e.Type);
    const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset + e.Offset));
    // Stride 0 is the instance stream: every vertex reads the one record, which a divisor gives.
    glVertexAttribPointer(static_cast<GLuint>(location), f.size, f.type, f.normalized, stride ? stride : 16, pointer);
    glVertexAttribDivisor(static_cast<GLuint>(location), stride ? 0 : 1);
    enabled |= 1u << location;
  }
  // The arrays whose bits differ are switched and the rest left alone: going from 0011 to 0111
  // turns on location 2.
  const std::uint32_t change = enabled ^ vao.enabled;
  for (int l = 0; l < MaxAttributes; ++l) {
    if (!(change & (1u << l))) continue;
    if (enabled & (1u << l)) glEnableVertexAttribArray(static_cast<GLuint>(l));
    else glDisableVertexAttribArray(static_cast<GLuint>(l));
  }
  vao.enabled = enabled;
  dirty_ &= ~DirtyVertexInput;
  return ResultOk;
}

// Carries the dirty state over to OpenGL ahead of a draw. The order counts: target and viewport
// can mark further groups, and the render states fill in the state block, so its upload comes
// after them. Vertex input is left to ApplyVertexInput, because a draw from memory has to stream
// its data in between.
Result GLDevice::PrepareDraw() {
  if (!inScene_) return ResultInvalidCall;
  const std::uint32_t dirty = dirty_;
  if (dirty & DirtyTarget) ApplyTarget();
  if (dirty & DirtyViewport) ApplyViewport();
  // A new target may come with or without the depth buffer that the depth test depends on.
  if (dirty & (DirtyTarget)) dirty_ |= DirtyDepth;
  ApplyRenderStates(dirty_ & (DirtyBlend | DirtyDepth | DirtyStencil | DirtyRaster | DirtyColorMask | DirtyFixedFunction));
  if (dirtyTextures_) ApplyTextures();
  if (dirtySamplers_) ApplySamplers();
  if (dirty_ & DirtyStateBlock) ApplyStateBlock();
  vertexConstants_.Upload();
  pixelConstants_.Upload();
  // The marks in dirty_ are still up at this point, so a failure makes the next draw apply those
  // groups again.
  if (Failed(ApplyProgram())) return ResultInvalidCall;
  // Keeps the vertex-input mark alone, which ApplyVertexInput reads and lowers.
  dirty_ &= DirtyVertexInput;
  return ResultOk;
}

// Puts the data of one draw into a streaming buffer and returns its byte offset. Writing moves
// forward through the storage and does not return to bytes an earlier draw may still be reading,
// which is what permits the unsynchronized mapping. When the rest is too small, new storage is
// taken and the head goes back to 0.
GLintptr GLDevice::StreamUpload(const void* data, GLsizeiptr bytes, GLuint buffer, GLsizeiptr capacity, GLsizeiptr& head) {
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
  // Data larger than the buffer gets storage of just its own size under the same name. The head at
  // full capacity makes the next call fail the fit test, which brings back the usual size.
  if (bytes > capacity) {
    glBufferData(GL_COPY_WRITE_BUFFER, bytes, data, GL_STREAM_DRAW);
    head = capacity;  // the next draw orphans and starts again
    return 0;
  }
  // Rounds up to a multiple of 16: a head of 100 becomes 112, and 40 bytes then move it to 152.
  // This also suits 32-bit indices, whose offsets must be multiples of 4.
  head = (head + 15) & ~GLsizeiptr{15};
  if (head + bytes > capacity) {
    glBufferData(GL_COPY_WRITE_BUFFER, capacity, nullptr, GL_STREAM_DRAW);  // orphan: the GPU keeps the old one
    head = 0;
  }
  const GLintptr at = head;
  void* target = glMapBufferRange(GL_COPY_WRITE_BUFFER, at, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                                       GL_MAP_INVALIDATE_RANGE_BIT);
  if (target) {
    std::memcpy(target, data, static_cast<std::size_t>(bytes));
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  } else {
    // Writes the same range without a mapping and leaves the ordering against earlier draws to the
    // driver.
    glBufferSubData(GL_COPY_WRITE_BUFFER, at, bytes, data);
  }
  head += bytes;
  return at;
}

Result GLDevice::DrawPrimitive(PrimitiveType type, std::uint32_t start, std::uint32_t count) {
  const unsigned vertices = VerticesOfPrimitives(type, count);
  // A count that gives no vertices is refused before any state is applied.
  if (vertices == 0 || Failed(PrepareDraw())) return ResultInvalidCall;
  if (Failed(ApplyVertexInput())) return ResultInvalidCall;
  glDrawArrays(ModeOf(type), static_cast<GLint>(start), static_cast<GLsizei>(vertices));
  return ResultOk;
}

// The lowest index and the vertex count are left unnamed, as OpenGL can draw without them.
Result GLDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t base, std::uint32_t, std::uint32_t,
                                      std::uint32_t startIndex, std::uint32_t count) {
  const unsigned indices = VerticesOfPrimitives(type, count);
  auto* ib = static_cast<GLIndexBuffer*>(indices_.get());
  if (indices == 0 || !ib || Failed(PrepareDraw())) return ResultInvalidCall;
  if (Failed(ApplyVertexInput())) return ResultInvalidCall;
  const bool wide = ib->desc().Format == FormatIndex32;
  // The index binding is part of the vertex array, so it is made after ApplyVertexInput has bound
  // the right one.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name());
  // An offset in bytes: index 30 lies at byte 60 with 16-bit indices and at byte 120 with 32-bit
  // ones.
  const std::uintptr_t offset = static_cast<std::uintptr_t>(startIndex) * (wide ? 4 : 2);
  // OpenGL adds base to the indices it reads, so the attribute pointers stay as they are when base
  // changes.
  glDrawElementsBaseVertex(ModeOf(type), static_cast<GLsizei>(indices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(offset), base);
  return ResultOk;
}

Result GLDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t count, const void* data, std::uint32_t stride) {
  const unsigned vertices = VerticesOfPrimitives(type, count);
  Result r = ResultInvalidCall;
  if (vertices && data && stride && Succeeded(PrepareDraw())) {
    // Streaming comes before ApplyVertexInput, which reads userBuffer_, userOffset_ and
    // userStride_ to point stream 0 at the data.
    userOffset_ = StreamUpload(data, static_cast<GLsizeiptr>(vertices) * stride, streamVertices_, kStreamingVertexBytes,
                         streamVertexHead_);
    userBuffer_ = streamVertices_;
    userStride_ = static_cast<GLsizei>(stride);
    if (Succeeded(ApplyVertexInput())) {
      glDrawArrays(ModeOf(type), 0, static_cast<GLsizei>(vertices));
      r = ResultOk;
    }
  }
  // Afterwards stream 0 and the indices are unset, as the device documents.
  userBuffer_ = 0;
  streams_[0] = Stream{};
  indices_.reset();
  dirty_ |= DirtyVertexInput;
  return r;
}

Result GLDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertices,
                                        std::uint32_t count, const void* indexData, Format indexFormat,
                                        const void* vertexData, std::uint32_t stride) {
  const unsigned indexCount = VerticesOfPrimitives(type, count);
  const bool wide = indexFormat == FormatIndex32;
  Result r = ResultInvalidCall;
  if (indexCount && indexData && vertexData && stride && (wide || indexFormat == FormatIndex16) &&
      Succeeded(PrepareDraw())) {
    // Indices count from the start of vertexData, so the vertices before minIndex are sent too: a
    // minIndex of 4 with 10 vertices sends 14.
    userOffset_ = StreamUpload(vertexData, static_cast<GLsizeiptr>(minIndex + vertices) * stride, streamVertices_,
                         kStreamingVertexBytes, streamVertexHead_);
    userBuffer_ = streamVertices_;
    userStride_ = static_cast<GLsizei>(stride);
    if (Succeeded(ApplyVertexInput())) {
      const GLintptr at = StreamUpload(indexData, static_cast<GLsizeiptr>(indexCount) * (wide ? 4 : 2), streamIndices_,
                                 kStreamingIndexBytes, streamIndexHead_);
      // Comes after ApplyVertexInput because the binding belongs to the vertex array. StreamUpload
      // works through the copy target and does not touch it.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
      glDrawElements(ModeOf(type), static_cast<GLsizei>(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at)));
      r = ResultOk;
    }
  }
  userBuffer_ = 0;
  streams_[0] = Stream{};
  indices_.reset();
  // The vertex array still points at the streaming buffer, so the next draw has to set its
  // pointers again.
  dirty_ |= DirtyVertexInput;
  return r;
}

// Clears the buffers named by the flags inside the viewport, or inside the given rectangles cut to
// it. It needs no scene and does not go through PrepareDraw, so it applies a pending target
// itself. glClear obeys the write masks and the scissor; both are set here, and their groups are
// marked so that the next draw restores them.
Result GLDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                       std::uint32_t stencil) {
  const Attachment depth = depthStencil_ ? AttachmentOf(depthStencil_.get()) : Attachment{};
  // Both checks come before a GL call is made, so a refused clear changes nothing.
  if ((flags & ClearZBuffer) && !depth.core) return ResultInvalidCall;
  if ((flags & ClearStencil) && !(depth.core && depth.core->info().stencil)) return ResultInvalidCall;
  if (dirty_ & DirtyTarget) {
    ApplyTarget();
    // The target is done, but the depth test has to be worked out again for the new attachment.
    dirty_ = (dirty_ & ~DirtyTarget) | DirtyDepth;
  }
  float c[4];
  UnpackColor(color, c);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClearDepth(z);
  glClearStencil(static_cast<GLint>(stencil));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  GLbitfield bits = 0;
  if (flags & ClearTarget) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & ClearZBuffer) bits |= GL_DEPTH_BUFFER_BIT;
  if (flags & ClearStencil) bits |= GL_STENCIL_BUFFER_BIT;
  glEnable(GL_SCISSOR_TEST);
  const Rect whole{static_cast<std::int32_t>(viewport_.X), static_cast<std::int32_t>(viewport_.Y),
                   static_cast<std::int32_t>(viewport_.X + viewport_.Width),
                   static_cast<std::int32_t>(viewport_.Y + viewport_.Height)};
  // Unless both a count and rectangles are given, the whole viewport is cleared once.
  const std::uint32_t n = (count && rects) ? count : 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    Rect r = (count && rects) ? rects[i] : whole;
    r.Left = std::max(r.Left, whole.Left);
    r.Top = std::max(r.Top, whole.Top);
    r.Right = std::min(r.Right, whole.Right);
    r.Bottom = std::min(r.Bottom, whole.Bottom);
    // A rectangle outside the viewport comes out reversed: 10 to 50 against a viewport that starts
    // at 60 gives 60 to 50. glScissor would reject the negative width and keep the old box, so the
    // rectangle is passed over.
    if (r.Left >= r.Right || r.Top >= r.Bottom) continue;
    glScissor(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    glClear(bits);
  }
  dirty_ |= DirtyRaster | DirtyColorMask | DirtyDepth | DirtyStencil;
  return ResultOk;
}

// Hands the host a packed copy of the image, so the surface is free again when the call returns. A
// null image is passed on as no image. Otherwise it must have 8 bits a channel with alpha, be at
// most 32 by 32, and contain the point x, y.
Result GLDevice::SetCursorProperties(std::uint32_t x, std::uint32_t y, gfx::Surface* image) {
  if (!image) {
    host_->SetCursorImage(nullptr, 0, 0, 0, 0);
    return ResultOk;
  }
  SurfaceDesc d;
  image->GetDesc(&d);
  if (d.Format != FormatA8R8G8B8 || d.Width > 32 || d.Height > 32 || x >= d.Width || y >= d.Height)
    return ResultInvalidCall;
  LockedRect locked;
  // With a read-only lock, the unlock sends nothing back to OpenGL.
  if (Failed(image->LockRect(&locked, nullptr, LockReadOnly))) return ResultInvalidCall;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(d.Width) * d.Height);
  // Rows are copied one by one because Pitch may be wider than a row, while the host gets them
  // without gaps.
  for (unsigned row = 0; row < d.Height; ++row)
    std::memcpy(&argb[static_cast<std::size_t>(row) * d.Width],
                static_cast<const std::uint8_t*>(locked.Bits) + static_cast<std::size_t>(row) * locked.Pitch, d.Width * 4);
  image->UnlockRect();
  host_->SetCursorImage(argb.data(), d.Width, d.Height, x, y);
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------

namespace {

class GLDirect3D final : public Direct3D {
 public:
  // Without a factory from the caller, devices run headless on an EGL host.
  explicit GLDirect3D(GLHostFactory factory) : factory_(std::move(factory)) {
    if (!factory_) factory_ = [](WindowHandle) { return CreateEglHost(); };
  }
  Result CheckDeviceFormat(std::uint32_t adapter, DeviceType, Format, std::uint32_t usage, ResourceType type,
                           Format format) override {
    if (adapter != DefaultAdapter) return ResultInvalidCall;
    return gl::Supports(format, usage, type) ? ResultOk : ResultNotAvailable;
  }
  Result GetDeviceCaps(std::uint32_t adapter, DeviceType, Caps* caps) override {
    if (!caps || adapter != DefaultAdapter) return ResultInvalidCall;
    *caps = Caps{};
    caps->MaxSimultaneousTextures = kSamplers;
    caps->MaxTextureBlendStages = kStages;
    caps->MaxStreams = kStreams;
    return ResultOk;
  }
  Result CreateDevice(std::uint32_t adapter, DeviceType, WindowHandle focus, std::uint32_t,
                      PresentParameters* params, Device** device) override {
    if (!device || !params || adapter != DefaultAdapter) return ResultInvalidCall;
    *device = nullptr;
    if (!ValidPresentation(*params)) return ResultInvalidCall;
    // The host is made for the device window, or for the focus window when none is given, and
    // brings the context that Open then works on.
    auto host = factory_(params->DeviceWindow ? params->DeviceWindow : focus);
    if (!host) return ResultNotAvailable;
    auto* d = new GLDevice(std::move(host), focus, *params);
    if (!d->Open()) {
      // The destructor is private, so Release is the way to drop a device that failed to open; its
      // host goes with it.
      d->Release();
      return ResultNotAvailable;
    }
    *device = d;
    return ResultOk;
  }

 private:
  GLHostFactory factory_;
};

}  // namespace

Direct3D* CreateGLDirect3D(GLHostFactory factory) { return new GLDirect3D(std::move(factory)); }

}  // namespace gfx
