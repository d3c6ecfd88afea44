/*
 * Hands out copies of cached templates and drives the emitters of those copies through each frame.
 * UpdateAll moves the particles on, RenderAll lets each emitter fill buffers obtained from the
 * pool, and DrawBuffers then draws and empties them, so it has to come after RenderAll. Emitters
 * with the same texture and technique can share a buffer and thus a draw call. The emitter list
 * holds plain pointers that the systems themselves add and remove.
 */
#include "Particles/ParticleSystemPool.h"

#include <algorithm>

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Particles/ParticleFile.h"
#include "Scripts/EventTable.h"

namespace partsys {

namespace {

// Kept outside the pool so that it can still be read after the pool is destroyed.
bool poolExists = false;

}  // namespace

ParticleSystemPool::ParticleSystemPool() { poolExists = true; }

ParticleSystemPool::~ParticleSystemPool() {
  // Cleared first: dropping the templates below can run system destructors, which check this flag
  // before they touch the pool.
  poolExists = false;
  emitters_.clear();
  buffers_.clear();
  templates_.clear();
  defaultTexture_.reset();
}

ParticleSystemPool& ParticleSystemPool::Instance() { return common::Singleton<ParticleSystemPool>::Instance(); }

bool ParticleSystemPool::Exists() { return poolExists; }

ParticleSystemPtr ParticleSystemPool::Create(const std::wstring& name) {
  if (scripts::EventTable::Instance().IsPresent(L"log.particles.Create")) {
    debug::LogFormat(common::format(L"Create PartSys(%s)") % name);
  }
  const auto found = templates_.find(name);
  const ParticleSystemPtr from = found != templates_.end() ? found->second : LoadTemplate(name);
  return ParticleSystemPtr(new ParticleSystem(*from));
}

ParticleSystemPtr ParticleSystemPool::LoadTemplate(const std::wstring& name) {
  ParticleSystemPtr system(new ParticleSystem);
  LoadParticleSystem(*system, name);
  // Stored only after a successful read, so a failed load leaves no empty template behind and the
  // next Create tries the file again.
  templates_[name] = system;
  return system;
}

void ParticleSystemPool::RegisterEmitter(Emitter* emitter) { emitters_.push_back(emitter); }

void ParticleSystemPool::UnregisterEmitter(Emitter* emitter) {
  const auto found = std::find(emitters_.begin(), emitters_.end(), emitter);
  if (found != emitters_.end()) emitters_.erase(found);
}

void ParticleSystemPool::UpdateAll() {
  // By index: an update makes and ends no system.
  for (std::size_t i = 0; i < emitters_.size(); ++i) emitters_[i]->Update();
}

void ParticleSystemPool::RenderAll() {
  if (render::GetRenderer() == nullptr) return;
  for (std::size_t i = 0; i < emitters_.size(); ++i) emitters_[i]->FillBuffer(*this);
}

void ParticleSystemPool::DrawBuffers() {
  for (const PartBufferPtr& buffer : buffers_) buffer->Flush();
  // Also keeps begin() + ReadyBuffers below from passing the end. The first ReadyBuffers stay
  // however long they are idle.
  if (buffers_.size() <= static_cast<std::size_t>(ReadyBuffers)) return;
  buffers_.erase(std::remove_if(buffers_.begin() + ReadyBuffers, buffers_.end(),
                                [](const PartBufferPtr& buffer) { return buffer->GetIdleFrames() >= IdleFramesToRelease; }),
                 buffers_.end());
}

PartBufferPtr ParticleSystemPool::GetBuffer(const render::TexturePtr& texture, int technique, int n) {
  for (const PartBufferPtr& buffer : buffers_) {
    // Room for all n: a full emitter of MaxParticles 1024 (the default) fits an empty buffer, and
    // does not make a new one every frame.
    if (buffer->Accepts(texture, technique) && buffer->GetParticleCount() + n <= PartBuffer::MaxParticles) return buffer;
  }
  buffers_.push_back(new PartBuffer(texture, technique));
  return buffers_.back();
}

PartBufferPtr ParticleSystemPool::BeginBatch(const render::TexturePtr& texture, int technique, int n) {
  PartBufferPtr buffer = GetBuffer(texture, technique, n);
  // Lock comes after the choice and leaves a buffer that is already locked as it is, so the new
  // batch follows the particles already there.
  buffer->Lock();
  return buffer;
}

void ParticleSystemPool::Reset() {
  buffers_.clear();
  if (render::GetRenderer() == nullptr) return;
  for (int i = 0; i < ReadyBuffers; ++i) buffers_.push_back(new PartBuffer());
}

const render::TexturePtr& ParticleSystemPool::GetDefaultTexture() {
  if (!defaultTexture_) {
    // Stored before it is realized, so a failure is not tried again on every call. Callers get a
    // reference to the pool's own pointer, which Clear empties.
    defaultTexture_ = new render::Texture();
    try {
      defaultTexture_->EnsureRealized();
    } catch (const std::exception&) {
      // Still the default data: the drawing binds whatever the renderer has for it.
    }
  }
  return defaultTexture_;
}

void ParticleSystemPool::Clear() {
  // Systems already handed out have their own emitters and stay on the list; the next Create of a
  // name reads its file again.
  templates_.clear();
  buffers_.clear();
  defaultTexture_.reset();
}

}  // namespace partsys
