#pragma once
// The process-wide owner of everything particle-related that is shared: the particle-system templates
// (one per file name under "Particles/", loaded on first request and kept until Clear), the list of
// every live emitter, and the particle buffers the emitters are drawn from. Objects ask it for a new
// system by template name and get their own copy (see ParticleSystem); the copy's emitters are on the
// list from its construction to its destruction.
//
// Once a frame the game screen updates every listed emitter (UpdateAll) and the game window's drawing
// has them fill the buffers (RenderAll) and then draws and trims the buffers (DrawBuffers): one draw
// per buffer, so one per texture and technique in use. A mission starts with 15 ready buffers (Reset);
// those made beyond them go again after 1000 frames without particles.
//
// Templates are read through the mounted file system confined to the mounts, so a name from data
// cannot leave them (ParticleFile.h); a name whose file does not open or does not read fails with
// that error, and nothing is stored. Main thread only.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "Particles/PartBuffer.h"
#include "Particles/ParticleSystem.h"

namespace partsys {

class ParticleSystemPool {
 public:
  static constexpr int ReadyBuffers = 15;
  static constexpr int IdleFramesToRelease = 1000;

  // Made on first use, destroyed at exit; a use after destruction raises std::logic_error
  // "Dead Reference Detected".
  static ParticleSystemPool& Instance();
  // Whether the pool exists now: systems destroyed at exit after it need not leave its list.
  static bool Exists();

  // A new copy of the named template, loading the template first when it is not known. Raises the
  // file system's error (common::file_open_error, common::path_not_found_error,
  // common::access_violation_error) or common::archive_error when the template cannot be loaded.
  // Logs "Create PartSys(name)" while the script event "log.particles.Create" exists.
  ParticleSystemPtr Create(const std::wstring& name);
  // Loads the template "Particles/" + name and stores it under the name (replacing one stored
  // before); a failing load stores nothing.
  ParticleSystemPtr LoadTemplate(const std::wstring& name);

  // The emitter list, in registration order; an emitter not listed is not unregistered.
  void RegisterEmitter(Emitter* emitter);
  void UnregisterEmitter(Emitter* emitter);
  const std::vector<Emitter*>& GetEmitters() const { return emitters_; }

  // Every listed emitter's update, in list order.
  void UpdateAll();
  // Every listed emitter hands its particles to the buffers; nothing without a renderer.
  void RenderAll();
  // Draws every buffer holding particles, then releases the buffers beyond the first 15 that have
  // been empty for 1000 frames.
  void DrawBuffers();
  // The first buffer that takes the texture and technique and has room for n more particles, or a
  // new one for them. An empty buffer tried takes the texture and technique even when n does not fit.
  PartBufferPtr GetBuffer(const render::TexturePtr& texture, int technique, int n);
  // GetBuffer, locked for writing.
  PartBufferPtr BeginBatch(const render::TexturePtr& texture, int technique, int n);
  const std::vector<PartBufferPtr>& GetBuffers() const { return buffers_; }

  // The texture of emitters whose own gave none: over the renderer's default data, one for all so
  // that they share buffers. Made on first use, released by Clear.
  const render::TexturePtr& GetDefaultTexture();

  // Releases every buffer and makes 15 empty ones (none without a renderer): the start of a mission.
  void Reset();
  // Forgets every template, buffer and the default texture; systems handed out live on with their holders and stay
  // listed. The end of a mission and the tests' reset.
  void Clear();

  std::size_t GetTemplateCount() const { return templates_.size(); }

 private:
  friend struct Loki::CreateUsingNew<ParticleSystemPool>;
  ParticleSystemPool();
  ~ParticleSystemPool();
  ParticleSystemPool(const ParticleSystemPool&) = delete;
  ParticleSystemPool& operator=(const ParticleSystemPool&) = delete;

  // By name, in ordinary string order.
  std::map<std::wstring, ParticleSystemPtr> templates_;
  std::vector<PartBufferPtr> buffers_;
  std::vector<Emitter*> emitters_;
  render::TexturePtr defaultTexture_;
};

}  // namespace partsys
