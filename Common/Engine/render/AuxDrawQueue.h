#pragma once
// The auxiliary draw queue: flat-coloured debug and overlay geometry (lines, triangles, points) queued
// during a frame and drawn once at its end. Primitives with the same drawing parameters share a batch,
// and within a batch one sub-batch per primitive type, so a frame's debug drawing costs one draw per
// sub-batch. The queue is emptied at the end of every scene, together with the draw state.
#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include "Engine/render/RenderTypes.h"
#include "Foundation/geometry/Mesh.h"
#include "Foundation/math/Matrix.h"

namespace render {

// What the next auxiliary primitive takes besides its matrix and colour.
struct AuxDrawState {
  int Mode = 3;
  bool SwitchA = true;
  bool SwitchB = true;
  bool Blend = false;
};

// The key of a batch.
struct AuxDrawParams {
  math::mat4x4 World;
  ColorValue Color;
  AuxDrawState State;

  // Matrices within the math epsilon, everything else exactly.
  bool Matches(const AuxDrawParams& other) const;
};

// Vertices of one primitive type, position only, never more than VertexLimit.
class AuxSubBatch {
 public:
  static constexpr int VertexLimit = 65000;
  static constexpr int InitialRoom = 256;

  explicit AuxSubBatch(int primitiveType);

  // Appends up to count points, as many as the limit leaves; returns how many were taken.
  int Append(const math::vec3* points, int count);
  int Free() const { return VertexLimit - VertexCount(); }
  int VertexCount() const { return mesh_.vertices.Count(); }
  int PrimitiveType() const { return mesh_.type; }
  // The vertices, with the draw range over all of them.
  const geometry::Mesh& Mesh() const { return mesh_; }

 private:
  geometry::Mesh mesh_;
};

class AuxBatch {
 public:
  explicit AuxBatch(const AuxDrawParams& params) : Params(params) {}

  // The sub-batch of the type, made on first use.
  AuxSubBatch& SubBatch(int primitiveType);

  AuxDrawParams Params;
  std::vector<std::unique_ptr<AuxSubBatch>> SubBatches;  // in creation order
};

class AuxDrawQueue {
 public:
  // The state the next primitive takes; game code may change it around its own drawing.
  AuxDrawState& State() { return state_; }

  // The sub-batch for a primitive of the type with the matrix, the colour and the current state: of
  // the first batch whose parameters match, or of a new batch.
  AuxSubBatch& Find(const math::mat4x4& world, const ColorValue& color, int primitiveType);

  // Drops every batch and returns the state to its defaults.
  void Clear();
  bool Empty() const { return batches_.empty(); }
  std::size_t BatchCount() const { return batches_.size(); }  // For tests.
  const std::list<AuxBatch>& Batches() const { return batches_; }

 private:
  std::list<AuxBatch> batches_;
  AuxDrawState state_;
};

}  // namespace render
