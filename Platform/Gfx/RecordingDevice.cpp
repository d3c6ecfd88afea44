/*
 * Plays a graphics device without drawing: calls become text lines in a log and counts by name,
 * while bindings, states and shader constants are kept for inspection. RecordingDirect3D makes the
 * device, the device makes the resources, and they share one RecordingScript, which takes the log
 * and gives scripted answers such as a failed creation or a lost device. A typical call logs
 * first, then checks its arguments, then asks the script for a failure and last does its work, so
 * refused calls are logged too. Reset needs default-pool objects and outside references to the
 * device's own buffers to be gone first.
 */
#include "Platform/Gfx/RecordingDevice.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Platform/Gfx/Fvf.h"
#include "Platform/Gfx/SurfaceMemory.h"

namespace gfx {
namespace {

// Every object of the recording devices: an id for the log and its share of the live counts.
class Tracked {
 public:
  // Takes the next id of the script, so ids are unique across the devices sharing that script and
  // are not given out again after an object dies. Creation order therefore decides the numbers
  // seen in the log.
  Tracked(const std::shared_ptr<RecordingScript>& script, bool defaultPool)
      : script_(script), id_(script->nextId++), defaultPool_(defaultPool) {
    // These counts must mirror the destructor exactly. Reset reads liveDefaultPool, and a count
    // that stayed high would make it refuse for good.
    ++script_->liveObjects;
    if (defaultPool_) ++script_->liveDefaultPool;
  }
  // Uses the stored flag, so an object is taken off the same counts it was added to.
  virtual ~Tracked() {
    --script_->liveObjects;
    if (defaultPool_) --script_->liveDefaultPool;
  }
  int id() const { return id_; }

 protected:
  // Shared ownership keeps the script alive for objects that outlive the device, since their
  // destructors still write to its counts.
  std::shared_ptr<RecordingScript> script_;

 private:
  int id_;
  bool defaultPool_;
};

int IdOf(const Object* o);

// A free-standing surface with its own memory, used for render targets, depth buffers, plain
// surfaces and back buffers. Levels of textures are LevelSurface objects over a LevelStore
// instead.
class RecSurface final : public Surface, public Tracked {
 public:
  // With counted false the surface stays out of liveDefaultPool even in the default pool. The
  // device's own buffers need this: they live as long as the device, and counting them would block
  // each Reset. Reset judges them by their reference counts instead.
  RecSurface(const std::shared_ptr<RecordingScript>& s, const SurfaceDesc& desc, bool counted)
      : Tracked(s, counted && desc.Pool == PoolDefault), desc_(desc) {
    memory_.Allocate(desc.Format, desc.Width, desc.Height);
  }
  Result GetDesc(SurfaceDesc* d) override {
    if (!d) return ResultInvalidCall;
    *d = desc_;
    return ResultOk;
  }
  // The lock flags are ignored, so a read-only lock gives the same writable memory as another
  // lock.
  Result LockRect(LockedRect* l, const Rect* r, std::uint32_t) override { return memory_.Lock(l, r); }
  Result UnlockRect() override { return memory_.Unlock(); }
  detail::SurfaceMemory& memory() { return memory_; }

 private:
  SurfaceDesc desc_;
  detail::SurfaceMemory memory_;
};

// Texels of every level of every face, with the level surfaces made on first request.
class LevelStore : public detail::SurfaceOwner {
 public:
  // Allocates the memory of each level up front. The container is passed while it is still being
  // constructed, so the constructor may store the reference but must not call through it.
  LevelStore(Object& container, ResourceType type, Format format, std::uint32_t usage, Pool pool, unsigned faces,
             unsigned levels, unsigned w, unsigned h, unsigned d)
      : container_(container), type_(type), usage_(usage), pool_(pool), faces_(faces), levels_(levels) {
    memory_.resize(static_cast<std::size_t>(faces) * levels);
    // Null marks a level surface nobody has asked for yet; Surface() fills the slot.
    surfaces_.resize(memory_.size(), nullptr);
    for (unsigned f = 0; f < faces; ++f)
      for (unsigned l = 0; l < levels; ++l)
        at(f, l).Allocate(format, detail::LevelSize(w, l), detail::LevelSize(h, l), detail::LevelSize(d, l));
  }
  // The level surfaces point back to this store, so they are destroyed together with it and not by
  // their own last release.
  ~LevelStore() override {
    for (auto* s : surfaces_) detail::LevelSurface::Destroy(s);
  }
  Object& Container() override { return container_; }
  bool valid(unsigned f, unsigned l) const { return f < faces_ && l < levels_; }
  // Levels of one face lie next to each other. In a cube texture with 3 levels, face 2 level 1 is
  // entry 2 * 3 + 1 = 7. There is no range check here, so callers test valid() first.
  detail::SurfaceMemory& at(unsigned f, unsigned l) { return memory_[static_cast<std::size_t>(f) * levels_ + l]; }
  unsigned levels() const { return levels_; }

  // Size and format come from the level's memory, usage and pool from the texture as a whole,
  // because those two are the same for each level.
  Result DescribeSurface(unsigned f, unsigned l, SurfaceDesc* d) override {
    if (!d || !valid(f, l)) return ResultInvalidCall;
    d->Format = at(f, l).format();
    d->Type = ResourceSurface;
    d->Usage = usage_;
    d->Pool = pool_;
    d->Width = at(f, l).width();
    d->Height = at(f, l).height();
    return ResultOk;
  }
  Result LockSurface(unsigned f, unsigned l, LockedRect* locked, const Rect* r, std::uint32_t) override {
    if (!valid(f, l)) return ResultInvalidCall;
    return at(f, l).Lock(locked, r);
  }
  Result UnlockSurface(unsigned f, unsigned l) override {
    if (!valid(f, l)) return ResultInvalidCall;
    return at(f, l).Unlock();
  }
  // Hands out the surface object of one level with a reference added for the caller. Asking again
  // for the same level gives the same object, so pointers can be compared to tell whether two
  // bindings are the same level.
  Result Surface(unsigned f, unsigned l, gfx::Surface** out) {
    if (!out || !valid(f, l)) return ResultInvalidCall;
    auto*& s = surfaces_[static_cast<std::size_t>(f) * levels_ + l];
    if (!s) s = new detail::LevelSurface(*this, f, l);
    s->AddRef();
    *out = s;
    return ResultOk;
  }
  ResourceType type() const { return type_; }

 private:
  // The texture that contains this store as a member. It is a plain reference, since the texture
  // by construction outlives its own member.
  Object& container_;
  ResourceType type_;
  std::uint32_t usage_;
  Pool pool_;
  unsigned faces_, levels_;
  std::vector<detail::SurfaceMemory> memory_;
  std::vector<detail::LevelSurface*> surfaces_;
};

// A 2D texture is a LevelStore with one face and depth 1, so its methods pass face 0 and leave the
// range checks to the store.
class RecTexture final : public Texture, public Tracked {
 public:
  RecTexture(const std::shared_ptr<RecordingScript>& s, unsigned w, unsigned h, unsigned levels, std::uint32_t usage,
             Format format, Pool pool)
      : Tracked(s, pool == PoolDefault),
        store_(*this, ResourceTexture, format, usage, pool, 1, detail::LevelCountFor(levels, w, h), w, h, 1) {}
  std::uint32_t GetLevelCount() override { return store_.levels(); }
  Result GetLevelDesc(std::uint32_t l, SurfaceDesc* d) override { return store_.DescribeSurface(0, l, d); }
  Result GetSurfaceLevel(std::uint32_t l, Surface** s) override { return store_.Surface(0, l, s); }
  Result LockRect(std::uint32_t l, LockedRect* r, const Rect* rect, std::uint32_t f) override {
    return store_.LockSurface(0, l, r, rect, f);
  }
  Result UnlockRect(std::uint32_t l) override { return store_.UnlockSurface(0, l); }

 private:
  LevelStore store_;
};

// Six faces in one LevelStore. The CubeFace values 0 to 5 serve directly as face indices, and a
// larger value is refused by the store's range check.
class RecCubeTexture final : public CubeTexture, public Tracked {
 public:
  RecCubeTexture(const std::shared_ptr<RecordingScript>& s, unsigned edge, unsigned levels, std::uint32_t usage,
                 Format format, Pool pool)
      : Tracked(s, pool == PoolDefault),
        store_(*this, ResourceCubeTexture, format, usage, pool, 6, detail::LevelCountFor(levels, edge, edge), edge,
               edge, 1) {}
  std::uint32_t GetLevelCount() override { return store_.levels(); }
  // Face 0 answers for the whole cube, as the six faces are allocated with the same size and
  // format at each level.
  Result GetLevelDesc(std::uint32_t l, SurfaceDesc* d) override { return store_.DescribeSurface(0, l, d); }
  Result GetCubeMapSurface(CubeFace f, std::uint32_t l, Surface** s) override { return store_.Surface(f, l, s); }
  Result LockRect(CubeFace f, std::uint32_t l, LockedRect* r, const Rect* rect, std::uint32_t fl) override {
    return store_.LockSurface(f, l, r, rect, fl);
  }
  Result UnlockRect(CubeFace f, std::uint32_t l) override { return store_.UnlockSurface(f, l); }

 private:
  LevelStore store_;
};

// Keeps its own copy of usage and pool because its levels are described by a VolumeDesc, which the
// store's DescribeSurface does not fill.
class RecVolumeTexture final : public VolumeTexture, public Tracked {
 public:
  RecVolumeTexture(const std::shared_ptr<RecordingScript>& s, unsigned w, unsigned h, unsigned d, unsigned levels,
                   std::uint32_t usage, Format format, Pool pool)
      : Tracked(s, pool == PoolDefault), usage_(usage), pool_(pool),
        store_(*this, ResourceVolumeTexture, format, usage, pool, 1, detail::LevelCountFor(levels, w, h, d), w, h, d) {}
  std::uint32_t GetLevelCount() override { return store_.levels(); }
  Result GetLevelDesc(std::uint32_t l, VolumeDesc* d) override {
    if (!d || !store_.valid(0, l)) return ResultInvalidCall;
    auto& m = store_.at(0, l);
    d->Format = m.format();
    d->Usage = usage_;
    d->Pool = pool_;
    d->Width = m.width();
    d->Height = m.height();
    d->Depth = m.depth();
    return ResultOk;
  }
  // Goes straight to the level's memory, since the store's LockSurface deals in rectangles. The
  // level must therefore be checked here before at() is used.
  Result LockBox(std::uint32_t l, LockedBox* b, const Box* box, std::uint32_t) override {
    if (!store_.valid(0, l)) return ResultInvalidCall;
    return store_.at(0, l).LockBox(b, box);
  }
  Result UnlockBox(std::uint32_t l) override {
    if (!store_.valid(0, l)) return ResultInvalidCall;
    return store_.at(0, l).Unlock();
  }

 private:
  std::uint32_t usage_;
  Pool pool_;
  LevelStore store_;
};

// One body for vertex and index buffers; Base picks the interface. The bytes start at zero and
// keep their contents between locks, so a test can read through bytes() what the renderer wrote.
template <class Base>
class RecBuffer final : public Base, public Tracked {
 public:
  RecBuffer(const std::shared_ptr<RecordingScript>& s, const BufferDesc& desc)
      : Tracked(s, desc.Pool == PoolDefault), desc_(desc), bytes_(desc.Size) {}
  Result GetDesc(BufferDesc* d) override {
    if (!d) return ResultInvalidCall;
    *d = desc_;
    return ResultOk;
  }
  // Gives a pointer into bytes_, which stays valid because the vector is not resized after
  // construction. One lock may be open at a time. The flags reach the log but change nothing, so a
  // discarding lock still shows the old bytes.
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    std::ostringstream line;
    line << "#" << id() << " " << offset << " " << size << " " << flags;
    Record("Lock", line.str());
    // Offset is tested first so that the subtraction cannot wrap below zero. With Size 100 and
    // offset 40, a size of 60 passes and 61 is refused. A size of 0 passes and gives the pointer
    // at the offset.
    if (!data || locked_ || offset > desc_.Size || size > desc_.Size - offset) return ResultInvalidCall;
    *data = bytes_.data() + offset;
    locked_ = true;
    return ResultOk;
  }
  Result Unlock() override {
    Record("Unlock", "#" + std::to_string(id()));
    if (!locked_) return ResultInvalidCall;
    locked_ = false;
    return ResultOk;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // Writes the same "call arguments" form as the device's Write, so Calls("Lock") finds buffer
  // lines in the common log in their true order among device calls.
  void Record(const std::string& call, const std::string& args) {
    script_->log.push_back(call + " " + args);
    ++script_->counts[call];
  }
  BufferDesc desc_;
  std::vector<std::uint8_t> bytes_;
  bool locked_ = false;
};

// Holds the element list with its end marker included, as CreateVertexDeclaration collected it.
class RecDeclaration final : public VertexDeclaration, public Tracked {
 public:
  RecDeclaration(const std::shared_ptr<RecordingScript>& s, std::vector<VertexElement> e)
      : Tracked(s, false), elements_(std::move(e)) {}
  // With a null out the call just reports the count, so a caller can size its array and ask again.
  // The count includes the end marker, and the array must have room for that many elements; the
  // incoming value of count is not read.
  Result GetDeclaration(VertexElement* out, std::uint32_t* count) override {
    if (!count) return ResultInvalidCall;
    if (out) std::copy(elements_.begin(), elements_.end(), out);
    *count = static_cast<std::uint32_t>(elements_.size());
    return ResultOk;
  }

 private:
  std::vector<VertexElement> elements_;
};

// Shaders carry an id and nothing else. The inherited constructor still takes the default-pool
// flag, and the creating methods pass false so that living shaders do not hinder a Reset.
class RecVertexShader final : public VertexShader, public Tracked {
 public:
  using Tracked::Tracked;
};
class RecPixelShader final : public PixelShader, public Tracked {
 public:
  using Tracked::Tracked;
};

// Counts as a default-pool object, so Reset is refused until the chain is released. Its back
// buffer is made uncounted, because the chain already stands for it.
class RecSwapChain final : public detail::BasicSwapChain, public Tracked {
 public:
  RecSwapChain(const std::shared_ptr<RecordingScript>& s, const PresentParameters& p, Ptr<Surface> back)
      : BasicSwapChain(p, std::move(back)), Tracked(s, true) {}
  // Logged under a name of its own to keep it apart from the device's Present. A script state
  // other than ResultOk comes back as ResultDeviceLost, even when it is ResultDeviceNotReset.
  Result Present() override {
    script_->log.push_back("SwapChain.Present #" + std::to_string(id()));
    ++script_->counts["SwapChain.Present"];
    return script_->cooperative == ResultOk ? ResultOk : ResultDeviceLost;
  }
};

// Finds the id through a cast across to Tracked, which is a sibling base and not reachable by a
// static cast from Object. Objects of neither known kind, and null, give 0.
int IdOf(const Object* o) {
  if (auto* t = dynamic_cast<const Tracked*>(o)) return t->id();
  if (auto* l = dynamic_cast<const detail::LevelSurface*>(o)) {
    // A level surface is named by its texture, level and face: #texture.level.face is enough for logs,
    // but tests compare names, so keep it one number: the texture's id.
    return IdOf(&l->owner().Container());
  }
  return 0;
}

// The prefix is written as text, so uppercase touches the digits alone: 255 gives 0xFF. No zeros
// are padded in front.
std::string Hex(std::uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << v;
  return s.str();
}

}  // namespace

// Returns the log lines of one call in order. The space after the name is part of the comparison,
// so asking for DrawPrimitive finds "DrawPrimitive 4 0 2" but not "DrawPrimitiveUP 4 2 20". The
// equality test catches calls logged without arguments.
std::vector<std::string> RecordingScript::Calls(const std::string& call) const {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line == call || line.compare(0, call.size() + 1, call + " ") == 0) out.push_back(line);
  return out;
}

// The name of an object in log lines. Level surfaces add level and then face: level 1 of face 2 of
// texture 7 is "#7.1.2", and level 1 of a plain texture with that id is "#7.1.0".
std::string RecordingDevice::Name(const Object* o) {
  if (!o) return "null";
  if (auto* l = dynamic_cast<const detail::LevelSurface*>(o))
    return "#" + std::to_string(IdOf(o)) + "." + std::to_string(l->level()) + "." + std::to_string(l->face());
  return "#" + std::to_string(IdOf(o));
}

// --- the Direct3D object ---

RecordingDirect3D::RecordingDirect3D(std::shared_ptr<RecordingScript> script) : script_(std::move(script)) {}

// Accepts a format unless the script refuses it. The answer does not depend on adapter, device
// type or adapter format.
Result RecordingDirect3D::CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                            std::uint32_t usage, ResourceType resourceType, Format format) {
  std::ostringstream line;
  line << "CheckDeviceFormat " << adapter << " " << type << " " << adapterFormat << " " << Hex(usage) << " "
       << resourceType << " " << format;
  script_->log.push_back(line.str());
  ++script_->counts["CheckDeviceFormat"];
  // A zero usage or resource type in an entry matches anything. A nonzero usage needs just one bit
  // in common: an entry with usage 0x1 also refuses a query for 0x401, but not a query for usage
  // 0. The format has no such wildcard.
  for (const auto& [u, r, f] : script_->refusedFormats)
    if (f == format && (u == 0 || (u & usage) != 0) && (r == 0 || r == resourceType)) return ResultNotAvailable;
  return ResultOk;
}

Result RecordingDirect3D::GetDeviceCaps(std::uint32_t, DeviceType, Caps* caps) {
  if (!caps) return ResultInvalidCall;
  *caps = script_->caps;
  return ResultOk;
}

// The new device shares this object's script, so its log continues the same list. The caller owns
// the returned device.
Result RecordingDirect3D::CreateDevice(std::uint32_t adapter, DeviceType type, WindowHandle focusWindow,
                                       std::uint32_t behaviorFlags, PresentParameters* params, Device** device) {
  std::ostringstream line;
  line << "CreateDevice " << adapter << " " << type << " " << Hex(behaviorFlags);
  // The line is logged even for null parameters, then without the back-buffer part.
  if (params)
    line << " " << params->BackBufferWidth << "x" << params->BackBufferHeight << " " << params->BackBufferFormat
         << " " << params->BackBufferCount << " " << params->SwapEffect << " " << params->Windowed << " "
         << params->EnableAutoDepthStencil << " " << params->AutoDepthStencilFormat << " "
         << params->FullScreenRefreshRate << " " << Hex(params->PresentationInterval);
  script_->log.push_back(line.str());
  ++script_->counts["CreateDevice"];
  if (!device || !params) return ResultInvalidCall;
  *device = nullptr;
  // A scripted failure is returned with *device already null, so a caller cannot go on with an old
  // pointer.
  if (Failed(script_->createDeviceResult)) return script_->createDeviceResult;
  auto* d = new RecordingDevice(script_, focusWindow, behaviorFlags, *params);
  *device = d;
  return ResultOk;
}

// --- the device ---

RecordingDevice::RecordingDevice(std::shared_ptr<RecordingScript> script, WindowHandle focus, std::uint32_t flags,
                                 const PresentParameters& params)
    : presentParameters(params), focusWindow(focus), behaviorFlags(flags), script_(std::move(script)) {
  // The buffers must exist before ResetState, which binds them as render target and depth buffer.
  // Neither step logs a line, but the buffers do take ids: the back buffer first, then the depth
  // buffer if there is one.
  MakeOwnBuffers();
  ResetState();
}

RecordingDevice::~RecordingDevice() = default;

// Adds one log line and counts the call. A call without arguments is logged as its bare name, with
// no trailing space, which is the form Calls compares for equality.
void RecordingDevice::Write(std::string_view call, const std::string& args) {
  std::string line;
  line.reserve(call.size() + 1 + args.size());
  line.append(call);
  if (!args.empty()) line.append(1, ' ').append(args);
  script_->log.push_back(std::move(line));
  // Looks the name up as a view, so a string is built just for the first call of each name.
  const auto counted = script_->counts.find(call);
  if (counted != script_->counts.end()) {
    ++counted->second;
  } else {
    script_->counts.emplace(std::string(call), 1);
  }
}

// Makes the back buffer and, if asked for, the depth buffer from presentParameters, which must be
// set before. A size of 0 becomes 1, since there is no window here to take the size from, and an
// unknown format becomes FormatX8R8G8B8.
Result RecordingDevice::MakeOwnBuffers() {
  SurfaceDesc desc;
  desc.Format = presentParameters.BackBufferFormat == FormatUnknown ? FormatX8R8G8B8 : presentParameters.BackBufferFormat;
  desc.Usage = UsageRenderTarget;
  desc.Width = presentParameters.BackBufferWidth ? presentParameters.BackBufferWidth : 1;
  desc.Height = presentParameters.BackBufferHeight ? presentParameters.BackBufferHeight : 1;
  backBuffer_ = Ptr<Surface>::Adopt(new RecSurface(script_, desc, false));
  // Dropped first, so a Reset that no longer asks for a depth buffer leaves none behind.
  autoDepth_.reset();
  if (presentParameters.EnableAutoDepthStencil) {
    // Width and height carry over from the back buffer, so the two match in size.
    desc.Format = presentParameters.AutoDepthStencilFormat;
    desc.Usage = UsageDepthStencil;
    autoDepth_ = Ptr<Surface>::Adopt(new RecSurface(script_, desc, false));
  }
  return ResultOk;
}

// Puts the device into its state after creation or reset. It writes the members directly instead
// of calling the Set methods, so the log holds just what the renderer itself called.
void RecordingDevice::ResetState() {
  const Caps& caps = script_->caps;
  // Numbers the device does not define stay 0; the next loop fills the defined ones.
  for (unsigned i = 0; i < RenderStateCount; ++i) renderStates[i] = 0;
  for (RenderState s : DefinedRenderStates) renderStates[s] = DefaultRenderState(s, caps.MaxPointSize);
  // DefaultRenderState is told nothing about the depth buffer, so the case without one is put
  // right here: depth testing then starts switched off.
  if (!presentParameters.EnableAutoDepthStencil) renderStates[RsZEnable] = ZBufferFalse;
  // An empty map means nothing was set since the last reset. Tests can thus tell a state that was
  // set to its default from one never touched.
  samplerStates.clear();
  stageStates.clear();
  // Assigning fresh slots releases the objects that were bound. The number of slots follows the
  // script's caps, and it is the limit SetTexture and SetStreamSource check against.
  textures_.assign(caps.MaxSimultaneousTextures, nullptr);
  streams_.assign(caps.MaxStreams, Stream{});
  indices_.reset();
  declaration_.reset();
  vertexShader_.reset();
  pixelShader_.reset();
  fvf = 0;
  // Float and integer registers take four values each, so 256 vertex registers make 1024 floats;
  // boolean registers take one value each.
  vsConstF.assign(VertexShaderFloatRegisters * 4, 0.0f);
  psConstF.assign(PixelShaderFloatRegisters * 4, 0.0f);
  vsConstI.assign(ShaderIntRegisters * 4, 0);
  psConstI.assign(ShaderIntRegisters * 4, 0);
  vsConstB.assign(ShaderBoolRegisters, 0);
  psConstB.assign(ShaderBoolRegisters, 0);
  transforms.clear();
  // Binding adds a second reference to each own buffer, which Reset allows for when it counts.
  renderTarget_ = backBuffer_;
  depthStencil_ = autoDepth_;
  viewport = Viewport{0, 0, presentParameters.BackBufferWidth ? presentParameters.BackBufferWidth : 1,
                      presentParameters.BackBufferHeight ? presentParameters.BackBufferHeight : 1, 0.0f, 1.0f};
  inScene = false;
}

// Queued answers come first, one per call, and are then used up; after that the lasting state is
// returned. A queued answer does not change that lasting state, so a test can play a sequence such
// as lost, lost, not reset.
Result RecordingDevice::TestCooperativeLevel() {
  Result r = script_->cooperative;
  if (!script_->cooperativeAnswers.empty()) {
    r = script_->cooperativeAnswers.front();
    script_->cooperativeAnswers.erase(script_->cooperativeAnswers.begin());
  }
  Write("TestCooperativeLevel", Hex(static_cast<std::uint32_t>(r)));
  return r;
}

Result RecordingDevice::GetDeviceCaps(Caps* caps) {
  if (!caps) return ResultInvalidCall;
  *caps = script_->caps;
  return ResultOk;
}

// Checks first, changes after: up to the point where the new parameters are stored, a refused or
// failed reset leaves the buffers, bindings and states as they were.
Result RecordingDevice::Reset(PresentParameters* p) {
  std::ostringstream line;
  if (p)
    line << p->BackBufferWidth << "x" << p->BackBufferHeight << " " << p->BackBufferFormat << " "
         << p->BackBufferCount << " " << p->SwapEffect << " " << p->Windowed << " " << p->EnableAutoDepthStencil
         << " " << p->AutoDepthStencilFormat << " " << p->FullScreenRefreshRate;
  Write("Reset", line.str());
  if (!p) return ResultInvalidCall;
  // The device refuses a reset while default-pool objects, swap chains or references to its own
  // buffers other than its bindings are alive.
  const auto extra = [](const Ptr<Surface>& own, const Ptr<Surface>& bound) {
    // Takes away the device's own reference and, if the buffer is bound, that of the binding. A
    // bound back buffer nobody else holds gives 2 - 1 - 1 = 0; one still held by a caller of
    // GetBackBuffer gives 3 - 1 - 1 = 1 and blocks the reset.
    return own ? own->RefCount() - 1 - (bound.get() == own.get() ? 1 : 0) : 0;
  };
  // Bindings hold references, so a default-pool texture or buffer that is still bound counts as
  // alive even after its maker released it. It has to be unbound before the reset.
  if (script_->liveDefaultPool > 0 || extra(backBuffer_, renderTarget_) > 0 || extra(autoDepth_, depthStencil_) > 0)
    return ResultInvalidCall;
  if (Failed(script_->resetResult)) return script_->resetResult;
  presentParameters = *p;
  // The own buffers are made again; holders of the old ones keep dead surfaces, as on the real device.
  MakeOwnBuffers();
  // Must follow MakeOwnBuffers: binding the new buffers here is also what lets go of the old ones.
  ResetState();
  // A successful reset brings a lost device back, so Present works again without the test changing
  // the script.
  script_->cooperative = ResultOk;
  return ResultOk;
}

Result RecordingDevice::Present() {
  Write("Present");
  return Lost() ? ResultDeviceLost : ResultOk;
}

// There is one back buffer, whatever BackBufferCount says, so index 0 of chain 0 is the sole valid
// request. The caller must release the reference it gets or the next Reset is refused.
Result RecordingDevice::GetBackBuffer(std::uint32_t chain, std::uint32_t index, BackBufferType, Surface** s) {
  Write("GetBackBuffer", std::to_string(chain) + " " + std::to_string(index));
  if (!s || chain != 0 || index != 0) return ResultInvalidCall;
  backBuffer_->AddRef();
  *s = backBuffer_.get();
  return ResultOk;
}

// The window is logged as present or absent, because a pointer value would differ from run to run.
Result RecordingDevice::CreateAdditionalSwapChain(PresentParameters* p, SwapChain** out) {
  std::ostringstream line;
  if (p)
    line << p->BackBufferWidth << "x" << p->BackBufferHeight << " " << p->BackBufferFormat << " "
         << (p->DeviceWindow ? "window" : "none");
  Write("CreateAdditionalSwapChain", line.str());
  if (!p || !out) return ResultInvalidCall;
  *out = nullptr;
  // The chain's own result goes first, so a test can fail swap chains while other creations still
  // succeed.
  if (Failed(script_->createSwapChainResult)) return script_->createSwapChainResult;
  if (Failed(script_->createResult)) return script_->createResult;
  SurfaceDesc desc;
  desc.Format = p->BackBufferFormat == FormatUnknown ? FormatX8R8G8B8 : p->BackBufferFormat;
  desc.Usage = UsageRenderTarget;
  desc.Width = p->BackBufferWidth ? p->BackBufferWidth : 1;
  desc.Height = p->BackBufferHeight ? p->BackBufferHeight : 1;
  // The local pointer gives up its reference on return, which leaves the chain as the holder.
  auto back = Ptr<Surface>::Adopt(new RecSurface(script_, desc, false));
  *out = new RecSwapChain(script_, *p, back);
  return ResultOk;
}

// The pattern of the creating methods: bad arguments give ResultInvalidCall whatever the script
// says and leave *out untouched, a scripted failure leaves it null, and success gives the caller
// an object to release.
Result RecordingDevice::CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                                      Format format, Pool pool, Texture** out) {
  std::ostringstream line;
  line << w << "x" << h << " " << levels << " " << Hex(usage) << " " << format << " " << pool;
  Write("CreateTexture", line.str());
  if (!out || w == 0 || h == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecTexture(script_, w, h, levels, usage, format, pool);
  return ResultOk;
}

// Depth is checked like the other two extents, and the texture's level count is worked out from
// all three.
Result RecordingDevice::CreateVolumeTexture(std::uint32_t w, std::uint32_t h, std::uint32_t d, std::uint32_t levels,
                                            std::uint32_t usage, Format format, Pool pool, VolumeTexture** out) {
  std::ostringstream line;
  line << w << "x" << h << "x" << d << " " << levels << " " << Hex(usage) << " " << format << " " << pool;
  Write("CreateVolumeTexture", line.str());
  if (!out || w == 0 || h == 0 || d == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecVolumeTexture(script_, w, h, d, levels, usage, format, pool);
  return ResultOk;
}

Result RecordingDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                          Format format, Pool pool, CubeTexture** out) {
  std::ostringstream line;
  line << edge << " " << levels << " " << Hex(usage) << " " << format << " " << pool;
  Write("CreateCubeTexture", line.str());
  if (!out || edge == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecCubeTexture(script_, edge, levels, usage, format, pool);
  return ResultOk;
}

// The vertex format code is stored in the description and not checked against the length.
Result RecordingDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvfCode,
                                           Pool pool, VertexBuffer** out) {
  std::ostringstream line;
  line << length << " " << Hex(usage) << " " << Hex(fvfCode) << " " << pool;
  Write("CreateVertexBuffer", line.str());
  if (!out || length == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  BufferDesc d;
  d.Format = FormatVertexData;
  d.Type = ResourceVertexBuffer;
  d.Usage = usage;
  d.Pool = pool;
  d.Size = length;
  d.FVF = fvfCode;
  *out = new RecBuffer<VertexBuffer>(script_, d);
  return ResultOk;
}

// Accepts the two index formats alone. The FVF field of the description keeps its default of 0, as
// it belongs to vertex buffers.
Result RecordingDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                          IndexBuffer** out) {
  std::ostringstream line;
  line << length << " " << Hex(usage) << " " << format << " " << pool;
  Write("CreateIndexBuffer", line.str());
  if (!out || length == 0 || (format != FormatIndex16 && format != FormatIndex32)) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  BufferDesc d;
  d.Format = format;
  d.Type = ResourceIndexBuffer;
  d.Usage = usage;
  d.Pool = pool;
  d.Size = length;
  *out = new RecBuffer<IndexBuffer>(script_, d);
  return ResultOk;
}

// Multisampling and lockable are just logged; the surface can be locked either way, which
// GetRenderTargetData relies on.
Result RecordingDevice::CreateRenderTarget(std::uint32_t w, std::uint32_t h, Format format, MultiSampleType ms,
                                           std::uint32_t, bool lockable, Surface** out) {
  std::ostringstream line;
  line << w << "x" << h << " " << format << " " << ms << " " << lockable;
  Write("CreateRenderTarget", line.str());
  if (!out || w == 0 || h == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  SurfaceDesc d;
  d.Format = format;
  d.Usage = UsageRenderTarget;
  d.Width = w;
  d.Height = h;
  *out = new RecSurface(script_, d, true);
  return ResultOk;
}

// Formats that are not depth formats are refused before the script is asked. The discard flag has
// no effect beyond the log.
Result RecordingDevice::CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, Format format,
                                                  MultiSampleType ms, std::uint32_t, bool discard, Surface** out) {
  std::ostringstream line;
  line << w << "x" << h << " " << format << " " << ms << " " << discard;
  Write("CreateDepthStencilSurface", line.str());
  if (!out || w == 0 || h == 0 || !IsDepthFormat(format)) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  SurfaceDesc d;
  d.Format = format;
  d.Usage = UsageDepthStencil;
  d.Width = w;
  d.Height = h;
  *out = new RecSurface(script_, d, true);
  return ResultOk;
}

// The pool comes from the caller and decides about Reset: a system-memory surface may stay alive
// through it, a default-pool one may not.
Result RecordingDevice::CreateOffscreenPlainSurface(std::uint32_t w, std::uint32_t h, Format format, Pool pool,
                                                    Surface** out) {
  std::ostringstream line;
  line << w << "x" << h << " " << format << " " << pool;
  Write("CreateOffscreenPlainSurface", line.str());
  if (!out || w == 0 || h == 0) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  SurfaceDesc d;
  d.Format = format;
  d.Pool = pool;
  d.Width = w;
  d.Height = h;
  *out = new RecSurface(script_, d, true);
  return ResultOk;
}

// Copies the target's bytes to a surface of the same size and format; nothing is scaled or
// converted. As drawing leaves no pixels, the bytes are those last written through a lock.
Result RecordingDevice::GetRenderTargetData(Surface* rt, Surface* dst) {
  Write("GetRenderTargetData", Name(rt) + " " + Name(dst));
  if (!rt || !dst) return ResultInvalidCall;
  SurfaceDesc a, b;
  rt->GetDesc(&a);
  dst->GetDesc(&b);
  if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format) return ResultInvalidCall;
  LockedRect from, to;
  if (Failed(rt->LockRect(&from, nullptr, LockReadOnly))) return ResultInvalidCall;
  if (Failed(dst->LockRect(&to, nullptr, 0))) {
    // Without this the target would stay locked after the failed call.
    rt->UnlockRect();
    return ResultInvalidCall;
  }
  // Copied row by row because the two pitches need not be equal. For compressed formats the rows
  // are block rows: a 64 x 64 DXT1 surface has 16 of them with 128 bytes each.
  const unsigned rows = RowCount(a.Format, a.Height);
  for (unsigned y = 0; y < rows; ++y)
    std::memcpy(static_cast<std::uint8_t*>(to.Bits) + static_cast<std::size_t>(y) * to.Pitch,
                static_cast<const std::uint8_t*>(from.Bits) + static_cast<std::size_t>(y) * from.Pitch,
                RowPitch(a.Format, a.Width));
  dst->UnlockRect();
  rt->UnlockRect();
  return ResultOk;
}

// Only target 0 exists and it cannot be unbound. The depth buffer stays as it was, and the
// viewport change is made directly, so no SetViewport line appears.
Result RecordingDevice::SetRenderTarget(std::uint32_t index, Surface* s) {
  Write("SetRenderTarget", std::to_string(index) + " " + Name(s));
  if (index != 0 || !s) return ResultInvalidCall;
  renderTarget_ = Ptr<Surface>::Share(s);
  SurfaceDesc d;
  s->GetDesc(&d);
  viewport = Viewport{0, 0, d.Width, d.Height, 0.0f, 1.0f};  // a new target resets the viewport
  return ResultOk;
}

// Adds a reference for the caller. Holding on to the device's own back buffer this way blocks a
// later Reset.
Result RecordingDevice::GetRenderTarget(std::uint32_t index, Surface** s) {
  Write("GetRenderTarget", std::to_string(index));
  if (!s || index != 0) return ResultInvalidCall;
  *s = renderTarget_.get();
  if (!*s) return ResultNotAvailable;
  (*s)->AddRef();
  return ResultOk;
}

// A null surface is accepted here, unlike in SetRenderTarget. While no depth buffer is bound,
// Clear refuses the depth and stencil flags.
Result RecordingDevice::SetDepthStencilSurface(Surface* s) {
  Write("SetDepthStencilSurface", Name(s));
  depthStencil_ = Ptr<Surface>::Share(s);
  return ResultOk;
}

Result RecordingDevice::GetDepthStencilSurface(Surface** s) {
  Write("GetDepthStencilSurface");
  if (!s) return ResultInvalidCall;
  *s = depthStencil_.get();
  if (!*s) return ResultNotAvailable;
  (*s)->AddRef();
  return ResultOk;
}

// The null check comes before the log because the line is made from the fields, so a null call
// leaves no trace.
Result RecordingDevice::SetViewport(const Viewport* v) {
  if (!v) return ResultInvalidCall;
  std::ostringstream line;
  line << v->X << " " << v->Y << " " << v->Width << " " << v->Height << " " << v->MinZ << " " << v->MaxZ;
  Write("SetViewport", line.str());
  viewport = *v;
  return ResultOk;
}

Result RecordingDevice::GetViewport(Viewport* v) {
  if (!v) return ResultInvalidCall;
  *v = viewport;
  return ResultOk;
}

// Scenes do not nest. The flag set here is what the draw calls test, and a successful Reset clears
// it.
Result RecordingDevice::BeginScene() {
  Write("BeginScene");
  if (inScene) return ResultInvalidCall;
  inScene = true;
  return ResultOk;
}

Result RecordingDevice::EndScene() {
  Write("EndScene");
  if (!inScene) return ResultInvalidCall;
  inScene = false;
  return ResultOk;
}

// Checks the flags against the bound depth buffer but changes no bytes. The rectangles are not
// read; just their count is logged.
Result RecordingDevice::Clear(std::uint32_t count, const Rect*, std::uint32_t flags, Color color, float z,
                              std::uint32_t stencil) {
  std::ostringstream line;
  line << count << " " << flags << " " << Hex(color) << " " << z << " " << stencil;
  Write("Clear", line.str());
  if ((flags & ClearZBuffer) && !depthStencil_) return ResultInvalidCall;
  // A depth buffer alone is not enough for stencil: with FormatD24X8 bound, clearing depth passes
  // but adding ClearStencil is refused, while FormatD24S8 takes both.
  if (flags & ClearStencil) {
    SurfaceDesc d;
    if (!depthStencil_ || Failed(depthStencil_->GetDesc(&d)) || !IsStencilFormat(d.Format)) return ResultInvalidCall;
  }
  return ResultOk;
}

// The log names the state by number alone, so a test that needs the values reads the stored
// matrix.
Result RecordingDevice::SetTransform(TransformState state, const Matrix* m) {
  Write("SetTransform", std::to_string(state));
  if (!m) return ResultInvalidCall;
  transforms[state] = *m;
  return ResultOk;
}

// A transform not set since the last reset reads as the identity, which is what a default Matrix
// holds. Like the other plain state getters, this logs nothing.
Result RecordingDevice::GetTransform(TransformState state, Matrix* m) {
  if (!m) return ResultInvalidCall;
  auto it = transforms.find(state);
  *m = it == transforms.end() ? Matrix{} : it->second;
  return ResultOk;
}

Result RecordingDevice::SetMaterial(const Material* m) {
  Write("SetMaterial");
  return m ? ResultOk : ResultInvalidCall;
}

// The light is checked for null and not kept; the log shows the index alone.
Result RecordingDevice::SetLight(std::uint32_t index, const Light* l) {
  Write("SetLight", std::to_string(index));
  return l ? ResultOk : ResultInvalidCall;
}

Result RecordingDevice::LightEnable(std::uint32_t index, bool enable) {
  Write("LightEnable", std::to_string(index) + " " + std::to_string(enable));
  return ResultOk;
}

// Numbers below 256 that the device does not define are stored as well. Float states arrive as
// their bits and are logged as a decimal integer: 1.0 shows as 1065353216.
Result RecordingDevice::SetRenderState(RenderState state, std::uint32_t value) {
  Write("SetRenderState", std::to_string(state) + " " + std::to_string(value));
  if (state >= RenderStateCount) return ResultInvalidCall;
  renderStates[state] = value;
  return ResultOk;
}

Result RecordingDevice::GetRenderState(RenderState state, std::uint32_t* value) {
  if (!value || state >= RenderStateCount) return ResultInvalidCall;
  *value = renderStates[state];
  return ResultOk;
}

// The slot holds a reference until another texture replaces it or the state is reset. The number
// of slots is MaxSimultaneousTextures of the script's caps.
Result RecordingDevice::SetTexture(std::uint32_t sampler, BaseTexture* t) {
  Write("SetTexture", std::to_string(sampler) + " " + Name(t));
  if (sampler >= textures_.size()) return ResultInvalidCall;
  textures_[sampler] = Ptr<BaseTexture>::Share(t);
  return ResultOk;
}

// Stored under the pair of stage and state, without a range check, so an unusual pair shows up in
// the map instead of being refused.
Result RecordingDevice::SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) {
  Write("SetTextureStageState", std::to_string(stage) + " " + std::to_string(type) + " " + std::to_string(value));
  stageStates[{stage, type}] = value;
  return ResultOk;
}

Result RecordingDevice::SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) {
  Write("SetSamplerState", std::to_string(sampler) + " " + std::to_string(type) + " " + std::to_string(value));
  samplerStates[{sampler, type}] = value;
  return ResultOk;
}

// Goes through a stream because that prints 1.5 as "1.5", where to_string would give "1.500000".
Result RecordingDevice::SetNPatchMode(float segments) {
  std::ostringstream line;
  line << segments;
  Write("SetNPatchMode", line.str());
  return ResultOk;
}

// Reads elements up to the end marker and keeps them with it. The elements are not logged;
// GetDeclaration returns them.
Result RecordingDevice::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) {
  Write("CreateVertexDeclaration");
  if (!elements || !out) return ResultInvalidCall;
  *out = nullptr;
  std::vector<VertexElement> list;
  for (const VertexElement* e = elements;; ++e) {
    list.push_back(*e);
    // The end test must come before the type check, as the marker has the type DeclUnused with
    // size 0 and would be refused.
    if (IsDeclEnd(*e)) break;
    if (DeclTypeSize(e->Type) == 0 || e->Usage > DeclUsageSample) return ResultInvalidCall;
    // Bounds the walk when the end marker is missing. 64 elements and the marker pass; a 65th real
    // element makes the size 65 and is refused.
    if (list.size() > 64) return ResultInvalidCall;
  }
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecDeclaration(script_, std::move(list));
  return ResultOk;
}

Result RecordingDevice::SetVertexDeclaration(VertexDeclaration* d) {
  Write("SetVertexDeclaration", Name(d));
  declaration_ = Ptr<VertexDeclaration>::Share(d);
  return ResultOk;
}

// The code is kept beside the declaration; setting one does not clear the other.
Result RecordingDevice::SetFVF(std::uint32_t code) {
  Write("SetFVF", Hex(code));
  fvf = code;
  return ResultOk;
}

// Replaces buffer, offset and stride together, so nothing of the earlier binding stays. Offset and
// stride are not checked against the buffer.
Result RecordingDevice::SetStreamSource(std::uint32_t stream, VertexBuffer* b, std::uint32_t offset,
                                        std::uint32_t stride) {
  Write("SetStreamSource", std::to_string(stream) + " " + Name(b) + " " + std::to_string(offset) + " " +
                               std::to_string(stride));
  if (stream >= streams_.size()) return ResultInvalidCall;
  streams_[stream] = Stream{Ptr<VertexBuffer>::Share(b), offset, stride};
  return ResultOk;
}

Result RecordingDevice::SetIndices(IndexBuffer* b) {
  Write("SetIndices", Name(b));
  indices_ = Ptr<IndexBuffer>::Share(b);
  return ResultOk;
}

// The source is neither compiled nor kept, so any text that is not null gives a shader. Failed
// compilation is played through createResult.
Result RecordingDevice::CreateVertexShader(const char* source, VertexShader** out) {
  Write("CreateVertexShader");
  if (!source || !out) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecVertexShader(script_, false);
  return ResultOk;
}

Result RecordingDevice::SetVertexShader(VertexShader* s) {
  Write("SetVertexShader", Name(s));
  vertexShader_ = Ptr<VertexShader>::Share(s);
  return ResultOk;
}

namespace {
// Common to the six constant setters. Width is the number of values per register: 4 for float and
// integer registers, 1 for booleans, which are also held as 32-bit integers.
template <class T>
Result StoreConstants(std::vector<T>& regs, unsigned width, std::uint32_t start, const T* data, std::uint32_t count) {
  // A range past the end is refused as a whole and writes nothing. For the 256 vertex float
  // registers, start 254 with count 2 ends at 1024 values and fits; count 3 would need 1028.
  if (!data || static_cast<std::size_t>(start + count) * width > regs.size()) return ResultInvalidCall;
  std::copy(data, data + static_cast<std::size_t>(count) * width, regs.begin() + static_cast<std::ptrdiff_t>(start) * width);
  return ResultOk;
}
}  // namespace

Result RecordingDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  Write("SetVertexShaderConstantF", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(vsConstF, 4, start, data, count);
}
Result RecordingDevice::SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  Write("SetVertexShaderConstantI", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(vsConstI, 4, start, data, count);
}
Result RecordingDevice::SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  Write("SetVertexShaderConstantB", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(vsConstB, 1, start, data, count);
}

Result RecordingDevice::CreatePixelShader(const char* source, PixelShader** out) {
  Write("CreatePixelShader");
  if (!source || !out) return ResultInvalidCall;
  *out = nullptr;
  if (Failed(script_->createResult)) return script_->createResult;
  *out = new RecPixelShader(script_, false);
  return ResultOk;
}

// Replaces the reference held on the former shader. A successful Reset also drops the binding,
// though the shader itself survives it.
Result RecordingDevice::SetPixelShader(PixelShader* s) {
  Write("SetPixelShader", Name(s));
  pixelShader_ = Ptr<PixelShader>::Share(s);
  return ResultOk;
}

Result RecordingDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
  Write("SetPixelShaderConstantF", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(psConstF, 4, start, data, count);
}
Result RecordingDevice::SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  Write("SetPixelShaderConstantI", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(psConstI, 4, start, data, count);
}
Result RecordingDevice::SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) {
  Write("SetPixelShaderConstantB", std::to_string(start) + " " + std::to_string(count));
  return StoreConstants(psConstB, 1, start, data, count);
}

// Refused outside BeginScene and EndScene and for a primitive type that VerticesOfPrimitives does
// not know. Refused draws are still in the log and the counts, so a test that counts draws should
// look at the results too.
Result RecordingDevice::DrawPrimitive(PrimitiveType type, std::uint32_t start, std::uint32_t count) {
  Write("DrawPrimitive", std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(count));
  if (!inScene || VerticesOfPrimitives(type, count) == 0) return ResultInvalidCall;
  return ResultOk;
}

// Needs an index buffer bound as well. Its contents are not read, so the index ranges are just
// logged.
Result RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t base, std::uint32_t minIndex,
                                             std::uint32_t numVertices, std::uint32_t startIndex,
                                             std::uint32_t count) {
  Write("DrawIndexedPrimitive", std::to_string(type) + " " + std::to_string(base) + " " + std::to_string(minIndex) + " " +
                                    std::to_string(numVertices) + " " + std::to_string(startIndex) + " " +
                                    std::to_string(count));
  if (!inScene || !indices_ || VerticesOfPrimitives(type, count) == 0) return ResultInvalidCall;
  return ResultOk;
}

Result RecordingDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t count, const void* vertices,
                                        std::uint32_t stride) {
  Write("DrawPrimitiveUP", std::to_string(type) + " " + std::to_string(count) + " " + std::to_string(stride));
  // A draw from user memory takes over stream 0, as on a Direct3D 9 device, so both bindings are
  // dropped even if the call is then refused. The next DrawIndexedPrimitive is refused until
  // SetIndices is called again. The script's caps must provide at least one stream.
  streams_[0] = Stream{};
  indices_.reset();
  if (!inScene || !vertices || VerticesOfPrimitives(type, count) == 0) return ResultInvalidCall;
  return ResultOk;
}

Result RecordingDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t numVertices,
                                               std::uint32_t count, const void* indexData, Format indexFormat,
                                               const void* vertices, std::uint32_t stride) {
  std::ostringstream line;
  line << type << " " << minIndex << " " << numVertices << " " << count << " " << indexFormat << " " << stride;
  Write("DrawIndexedPrimitiveUP", line.str());
  // Drops the same bindings as DrawPrimitiveUP, for the same reason.
  streams_[0] = Stream{};
  indices_.reset();
  if (!inScene || !vertices || !indexData || VerticesOfPrimitives(type, count) == 0) return ResultInvalidCall;
  return ResultOk;
}

Result RecordingDevice::SetCursorProperties(std::uint32_t x, std::uint32_t y, Surface* image) {
  Write("SetCursorProperties", std::to_string(x) + " " + std::to_string(y) + " " + Name(image));
  // A null image is accepted. Otherwise the image must be FormatA8R8G8B8 and at most 32 x 32; it
  // is checked and not kept.
  if (!image) return ResultOk;
  SurfaceDesc d;
  image->GetDesc(&d);
  if (d.Format != FormatA8R8G8B8 || d.Width > 32 || d.Height > 32) return ResultInvalidCall;
  return ResultOk;
}

void RecordingDevice::SetCursorPosition(std::int32_t x, std::int32_t y, std::uint32_t flags) {
  Write("SetCursorPosition", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(flags));
  cursorX = x;
  cursorY = y;
}

bool RecordingDevice::ShowCursor(bool show) {
  Write("ShowCursor", std::to_string(show));
  // Returns the visibility before the call, so a caller can restore it afterwards.
  return std::exchange(cursorShown, show);
}

// Meant for inspection: a slot out of range gives null, just like an empty one. No reference is
// added, so the pointer is good while the binding or another holder lasts.
BaseTexture* RecordingDevice::texture(std::uint32_t sampler) const {
  return sampler < textures_.size() ? textures_[sampler].get() : nullptr;
}
VertexBuffer* RecordingDevice::streamBuffer(std::uint32_t s) const {
  return s < streams_.size() ? streams_[s].buffer.get() : nullptr;
}
// Gives 0 for a slot out of range as well as for an unbound stream, so streamBuffer is the one to
// ask whether something is bound.
std::uint32_t RecordingDevice::streamOffset(std::uint32_t s) const { return s < streams_.size() ? streams_[s].offset : 0; }
std::uint32_t RecordingDevice::streamStride(std::uint32_t s) const { return s < streams_.size() ? streams_[s].stride : 0; }

}  // namespace gfx
