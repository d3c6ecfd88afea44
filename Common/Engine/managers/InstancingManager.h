#pragma once
// Instanced drawing of objects that share a rigid mesh and an effect and differ only in a small
// per-object record (a world matrix and a few values). During the scene each object hands the manager
// its effect instance and mesh range; the manager writes the instance's record into a lent instance
// stream and sorts it by effect, by mergeable instance and by mesh range. Render then hands one draw
// per mesh batch to the renderer, which binds the mesh once and draws each record with the stream
// bound as a second vertex stream at the record's offset.
//
// Batches persist until Clear: a view fills them when its set of standing objects changes and
// draws them every frame. Instances are referred to, not held: they must outlive the batches (until
// Clear). Streams come from the renderer's pool and go back to it on Clear. A back end that lends no
// streams (the null renderer) gets no records: AddInstance then writes nothing and says so.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/managers/EffectInstanceProxy.h"
#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"
#include "Foundation/geometry/Mesh.h"

namespace managers {

// A stream of the renderer's pool, obtained for a size and given back when the reference goes. A
// reference whose renderer has gone gives nothing back.
class InstanceStreamRef {
 public:
  InstanceStreamRef(render::Renderer* renderer, int size);
  ~InstanceStreamRef();
  InstanceStreamRef(const InstanceStreamRef&) = delete;
  InstanceStreamRef& operator=(const InstanceStreamRef&) = delete;

  // None when the back end lends no streams.
  render::InstanceStreamImpl* Get() const { return stream_; }
  // The stream is no longer the renderer's to take back (the renderer went away).
  void Forget() { stream_ = nullptr; }

 private:
  render::Renderer* renderer_;
  std::uint32_t serial_;
  render::InstanceStreamImpl* stream_;
};

// The effect of an instanced group: begins the wrapped effect in its instanced form and reports its
// instanced priority, so the batch queue draws instanced groups apart from individual draws of the
// same effect. It has no implementation of its own.
class InstancingEffectProxy : public render::BasicEffect {
 public:
  explicit InstancingEffectProxy(render::BasicEffectPtr wrapped);

  int Begin() override;
  void BeginPass(int pass) override;
  void EndPass() override;
  void End() override;
  int GetPriority() const override;
  bool IsSameEffect(const render::BasicEffect* other) const override;
  std::wstring GetResourceName() const override;

  render::BasicEffect& Wrapped() const { return *wrapped_; }

 private:
  render::BasicEffectPtr wrapped_;
};

// One mesh range of a group and the records drawn with it.
class InstanceMesh : public render::MeshInterface {
 public:
  struct Record {
    render::EffectInstance* Instance;  // not held
    InstanceStreamRef* Stream;         // the manager's
    int Offset;                        // bytes into the stream
  };

  InstanceMesh(render::RenderMeshPtr mesh, const geometry::DrawRange& range);

  // Binds the mesh's vertices as stream 0.
  void Bind(const geometry::DrawRange& range) override;
  // One draw of the range per record whose instance has both instancing flags set, with the record's
  // stream bound as stream 1 at its offset; the others are counted as skipped.
  void Draw(const geometry::DrawRange& range) override;
  int GetVertexCount() const override { return range_.vertexCount; }
  int GetIndexCount() const override;
  int GetPrimitiveType() const override { return range_.type; }
  geometry::DrawRange GetDrawRange() const override { return range_; }

  const render::RenderMeshPtr& GetMesh() const { return mesh_; }
  const std::vector<Record>& GetRecords() const { return records_; }
  // Skipped records / all records of the last draw; 0 without records.
  float GetSkippedFraction() const { return skipped_; }  // For tests.
  void AddRecord(const Record& record) { records_.push_back(record); }

 private:
  render::RenderMeshPtr mesh_;
  geometry::DrawRange range_;
  std::vector<Record> records_;
  float skipped_ = 0.0f;
};

class InstancingManager {
 public:
  // Bytes of each instance stream the manager obtains.
  static constexpr int StreamSize = 10000;

  InstancingManager();
  ~InstancingManager();
  InstancingManager(const InstancingManager&) = delete;
  InstancingManager& operator=(const InstancingManager&) = delete;

  // Enters the instance's record for the mesh range. False, with nothing written, without a global
  // renderer, a mesh, an effect, a record size, or when the back end lends no stream. The instance
  // must stay alive until Clear.
  bool AddInstance(const render::RenderMeshPtr& mesh, const geometry::DrawRange& range,
                   render::EffectInstance& instance);
  // Hands every batch to the global renderer's DrawMesh, in creation order.
  void Render();
  // Gives every stream back and drops every batch, group and effect entry.
  void Clear();

  struct Group {
    std::unique_ptr<EffectInstanceProxy> Proxy;
    std::vector<boost::intrusive_ptr<InstanceMesh>> Batches;
  };
  struct EffectEntry {
    boost::intrusive_ptr<InstancingEffectProxy> Effect;
    std::vector<std::unique_ptr<Group>> Groups;
  };
  const std::vector<std::unique_ptr<EffectEntry>>& GetEntries() const { return entries_; }  // For tests.
  std::size_t GetStreamCount() const { return streams_.size(); }  // For tests.
  bool IsEmpty() const { return entries_.empty(); }

 private:
  // The stream a record of the size goes into: the current one or a later one with room, else a new
  // one made current; none when the back end lends none.
  InstanceStreamRef* StreamFor(render::Renderer& renderer, int size);
  // A renderer other than the one the streams came from drops them without giving them back.
  void FollowRenderer(render::Renderer* renderer);

  std::vector<std::unique_ptr<EffectEntry>> entries_;
  std::vector<std::unique_ptr<InstanceStreamRef>> streams_;
  std::size_t current_ = 0;
  render::Renderer* renderer_ = nullptr;
  std::uint32_t serial_ = 0;  // of renderer_
};

}  // namespace managers
