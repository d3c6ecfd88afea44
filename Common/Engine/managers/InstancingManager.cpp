/*
 * Collects effect instances into a tree of effect entries, groups and mesh batches, and draws it
 * through the global renderer. AddInstance finds or creates the node at each of the three levels,
 * writes the instance's data into a stream and records the offset. Render passes each batch with
 * its group's proxy to DrawMesh, and InstanceMesh::Draw then issues a draw per usable record.
 * AddInstance and Render both call FollowRenderer first, which empties the tree when the renderer
 * has changed. Records keep bare pointers to instances and stream references, so both must stay in
 * place until Clear.
 */
#include "Engine/managers/InstancingManager.h"

#include <utility>

#include "Engine/render/InstanceStream.h"
#include "Engine/render/Renderer.h"

namespace managers {

// ---- stream references

InstanceStreamRef::InstanceStreamRef(render::Renderer* renderer, int size)
    : renderer_(renderer),
      serial_(renderer != nullptr ? renderer->GetSerial() : 0),
      stream_(renderer != nullptr ? renderer->CreateInstanceStream(size) : nullptr) {}

InstanceStreamRef::~InstanceStreamRef() {
  const render::Renderer* current = render::GetRenderer();
  // The pointer alone would not tell apart a new renderer created at the old address, so the
  // serial must match too.
  if (stream_ != nullptr && current != nullptr && current == renderer_ && current->GetSerial() == serial_)
    renderer_->GetInstanceStream(stream_);
}

// ---- the proxy effect

InstancingEffectProxy::InstancingEffectProxy(render::BasicEffectPtr wrapped)
    : render::BasicEffect(render::EffectImplPtr()), wrapped_(std::move(wrapped)) {}

int InstancingEffectProxy::Begin() { return wrapped_->BeginInstanced(); }
void InstancingEffectProxy::BeginPass(int pass) { wrapped_->BeginPass(pass); }
void InstancingEffectProxy::EndPass() { wrapped_->EndPass(); }
void InstancingEffectProxy::End() { wrapped_->End(); }
int InstancingEffectProxy::GetPriority() const { return wrapped_->GetInstancedPriority(); }
// Comparing by the wrapped effect lets AddInstance match an existing entry against an instance's
// plain effect.
bool InstancingEffectProxy::IsSameEffect(const render::BasicEffect* other) const {
  return wrapped_->IsSameEffect(other);
}
std::wstring InstancingEffectProxy::GetResourceName() const { return wrapped_->GetResourceName(); }

// ---- mesh batches

InstanceMesh::InstanceMesh(render::RenderMeshPtr mesh, const geometry::DrawRange& range)
    : mesh_(std::move(mesh)), range_(range) {}

void InstanceMesh::Bind(const geometry::DrawRange&) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetMeshStream(mesh_, 0);
}

void InstanceMesh::Draw(const geometry::DrawRange&) {
  render::Renderer* renderer = render::GetRenderer();
  int skipped = 0;
  for (const Record& record : records_) {
    // The flags are read from the instance at each draw, so switching one takes effect without
    // adding the record again.
    if (renderer == nullptr || !record.Instance->InstancingEnabled || !record.Instance->InstancingReady) {
      ++skipped;
      continue;
    }
    renderer->SetInstanceStream(record.Stream->Get(), 1, record.Offset);
    renderer->DrawSubset(mesh_, range_);
  }
  // With 4 records and 1 skipped this gives 0.25; without a renderer every record is skipped,
  // giving 1.
  skipped_ = records_.empty() ? 0.0f : static_cast<float>(skipped) / static_cast<float>(records_.size());
}

int InstanceMesh::GetIndexCount() const {
  // For 10 primitives: 11 indices as a line strip, 20 as a line list, 30 as a triangle list.
  switch (range_.type) {
    case geometry::LineStrip:
      return range_.primitiveCount + 1;
    case geometry::LineList:
      return range_.primitiveCount * 2;
    case geometry::TriangleList:
      return range_.primitiveCount * 3;
    default:
      return range_.primitiveCount;
  }
}

// ---- the manager

InstancingManager::InstancingManager() = default;

// Members are destroyed in reverse order, which would take streams_ before entries_; Clear drops
// the batches first.
InstancingManager::~InstancingManager() { Clear(); }

void InstancingManager::FollowRenderer(render::Renderer* renderer) {
  const std::uint32_t serial = renderer != nullptr ? renderer->GetSerial() : 0;
  if (renderer == renderer_ && serial == serial_) return;
  // The streams belonged to a renderer that is gone: nothing to give back, nothing left to draw.
  for (auto& stream : streams_) stream->Forget();
  Clear();
  renderer_ = renderer;
  serial_ = serial;
}

InstanceStreamRef* InstancingManager::StreamFor(render::Renderer& renderer, int size) {
  // The search starts at current_ and moves only forward, so a stream passed over for lack of room
  // is not tried again until Clear.
  for (; current_ < streams_.size(); ++current_) {
    render::InstanceStreamImpl* stream = streams_[current_]->Get();
    if (stream != nullptr && stream->HasRoom(size)) return streams_[current_].get();
  }
  auto made = std::make_unique<InstanceStreamRef>(&renderer, StreamSize);
  // A back end without streams lends none: keep no reference to nothing.
  if (made->Get() == nullptr || !made->Get()->HasRoom(size)) return nullptr;
  // Records point at the InstanceStreamRef itself; held by unique_ptr, it keeps its address when
  // the vector grows.
  streams_.push_back(std::move(made));
  current_ = streams_.size() - 1;
  return streams_.back().get();
}

bool InstancingManager::AddInstance(const render::RenderMeshPtr& mesh, const geometry::DrawRange& range,
                                    render::EffectInstance& instance) {
  render::Renderer* renderer = render::GetRenderer();
  FollowRenderer(renderer);
  const render::BasicEffectPtr effect = instance.GetEffect();
  const int size = instance.GetInstanceDataSize();
  if (renderer == nullptr || !mesh || !effect || size <= 0) return false;
  // The stream is found before the tree is touched, so a failure here leaves no empty entry or
  // group behind.
  InstanceStreamRef* stream = StreamFor(*renderer, size);
  if (stream == nullptr) return false;

  EffectEntry* entry = nullptr;
  for (auto& candidate : entries_) {
    if (candidate->Effect->IsSameEffect(effect.get())) {
      entry = candidate.get();
      break;
    }
  }
  if (entry == nullptr) {
    entries_.push_back(std::make_unique<EffectEntry>());
    entry = entries_.back().get();
    entry->Effect = new InstancingEffectProxy(effect);
  }

  Group* group = nullptr;
  for (auto& candidate : entry->Groups) {
    if (candidate->Proxy->GetTarget().Merge(instance)) {
      group = candidate.get();
      break;
    }
  }
  if (group == nullptr) {
    entry->Groups.push_back(std::make_unique<Group>());
    group = entry->Groups.back().get();
    // The group's first instance becomes the target that later instances are merged against, under
    // the entry's instancing effect instead of its own.
    group->Proxy = std::make_unique<EffectInstanceProxy>(instance, entry->Effect);
  }

  InstanceMesh* batch = nullptr;
  for (auto& candidate : group->Batches) {
    if (candidate->GetMesh() == mesh && candidate->GetDrawRange() == range) {
      batch = candidate.get();
      break;
    }
  }
  if (batch == nullptr) {
    group->Batches.emplace_back(new InstanceMesh(mesh, range));
    batch = group->Batches.back().get();
  }

  const int offset = instance.WriteInstanceData(*stream->Get());
  batch->AddRecord(InstanceMesh::Record{&instance, stream, offset});
  return true;
}

void InstancingManager::Render() {
  render::Renderer* renderer = render::GetRenderer();
  FollowRenderer(renderer);
  if (renderer == nullptr) return;
  for (auto& entry : entries_) {
    for (auto& group : entry->Groups) {
      for (auto& batch : group->Batches) {
        const geometry::DrawRange range = batch->GetDrawRange();
        // The group's proxy carries the InstancingEffectProxy, so the draw begins the effect in
        // its instanced form.
        renderer->DrawMesh(batch, range, *group->Proxy);
      }
    }
  }
}

void InstancingManager::Clear() {
  // Batches first: a queued draw may still hold one, but none may reach a stream given back.
  entries_.clear();
  streams_.clear();
  current_ = 0;
}

}  // namespace managers
