#pragma once
// Camera-facing textured quads (labels such as the circles that mark an order's target) collected
// during a frame and drawn in batches, one batch per texture name so that every label of a texture
// costs one draw. Batches live from frame to frame and only their arrays are emptied at the start of a
// frame, so a steady scene does not allocate. The label mode is set by the application at start-up
// and by the game window per label mode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/math/Vector.h"

namespace managers {

class LabelBatchMesh;
class LabelEffectInstance;

class LabelRender {
 public:
  static constexpr int DefaultLabelMode = 4;

  // One quad corner: the world point, the corner's offset along the camera's right and up vectors,
  // the texture coordinates.
  struct Vertex {
    math::vec3 Position;
    math::vec2 Offset;
    math::vec2 TexCoord;
  };
  struct Batch {
    Batch(const render::TexturePtr& texture, const std::wstring& name);
    ~Batch();
    Batch(Batch&&) noexcept;
    Batch& operator=(Batch&&) noexcept;

    render::TexturePtr Texture;
    std::wstring Name;  // the texture's name in lower case
    std::vector<Vertex> Vertices;
    std::vector<std::uint16_t> Indices;
    // Made at the batch's first draw, when a renderer is there to make them.
    std::unique_ptr<LabelEffectInstance> Instance;
    std::unique_ptr<LabelBatchMesh> Mesh;
  };
  // A batch holds at most this many quads (16-bit indices).
  static constexpr std::size_t MaxQuads = 65536 / 4;

  static LabelRender& Instance();

  // Back to the state of a new renderer. For tests.
  void Reset();

  // Empties every batch's arrays, keeping the batches.
  void BeginFrame();
  // One quad at the point: the batch of the texture's name (letter case aside), made when missing.
  void AddLabel(const render::TexturePtr& texture, const math::vec3& point, float size, const math::vec2& uvMin,
                const math::vec2& uvMax);
  // Each batch holding a quad, through the label effect; nothing without a renderer.
  void Render();
  // Frees every batch, at the end of a mission.
  void Clear();
  const std::vector<Batch>& GetBatches() const { return batches_; }

  int GetLabelMode() const { return labelMode_; }
  void SetLabelMode(int mode) { labelMode_ = mode; }

 private:
  friend struct Loki::CreateUsingNew<LabelRender>;
  LabelRender() = default;
  ~LabelRender();
  LabelRender(const LabelRender&) = delete;
  LabelRender& operator=(const LabelRender&) = delete;

  int labelMode_ = DefaultLabelMode;
  std::vector<Batch> batches_;
};

}  // namespace managers
