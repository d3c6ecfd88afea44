/*
 * Sorts flat-coloured primitives into batches by matrix, colour and draw state, then by primitive
 * type. Find builds the key from its arguments and the queue's current state, so State() must be
 * changed before Find; the sub-batch it returns then takes points through Append.
 */
#include "Engine/render/AuxDrawQueue.h"

#include <algorithm>

namespace render {

namespace {

constexpr std::uint32_t PositionOnly = 0x002;

}  // namespace

bool AuxDrawParams::Matches(const AuxDrawParams& other) const {
  return World.Equals(other.World) && Color == other.Color && State.Mode == other.State.Mode &&
         State.SwitchA == other.State.SwitchA && State.SwitchB == other.State.SwitchB &&
         State.Blend == other.State.Blend;
}

AuxSubBatch::AuxSubBatch(int primitiveType) : mesh_(PositionOnly, primitiveType, 0, 0) {
  mesh_.vertices.Data().reserve(static_cast<std::size_t>(InitialRoom) * mesh_.vertices.Stride());
}

int AuxSubBatch::Append(const math::vec3* points, int count) {
  // Clamps to the room left: with 64990 vertices stored and 30 offered, 10 are taken and returned.
  // A negative count takes none.
  const int taken = std::max(0, std::min(count, Free()));
  if (taken == 0) return 0;
  const int first = VertexCount();
  auto& bytes = mesh_.vertices.Data();
  bytes.resize(bytes.size() + static_cast<std::size_t>(taken) * mesh_.vertices.Stride());
  for (int i = 0; i < taken; ++i) mesh_.vertices.Element<math::vec3>(first + i, geometry::SlotPosition) = points[i];
  mesh_.vertices.dirty = true;
  mesh_.UpdateDrawRange();
  return taken;
}

AuxSubBatch& AuxBatch::SubBatch(int primitiveType) {
  for (auto& sub : SubBatches) {
    if (sub->PrimitiveType() == primitiveType) return *sub;
  }
  SubBatches.push_back(std::make_unique<AuxSubBatch>(primitiveType));
  return *SubBatches.back();
}

AuxSubBatch& AuxDrawQueue::Find(const math::mat4x4& world, const ColorValue& color, int primitiveType) {
  const AuxDrawParams params{world, color, state_};
  for (AuxBatch& batch : batches_) {
    if (batch.Params.Matches(params)) return batch.SubBatch(primitiveType);
  }
  // References from earlier Find calls survive this: list nodes stay put, and sub-batches are held
  // by pointer. Only Clear ends them.
  batches_.emplace_back(params);
  return batches_.back().SubBatch(primitiveType);
}

void AuxDrawQueue::Clear() {
  batches_.clear();
  state_ = AuxDrawState();
}

}  // namespace render
