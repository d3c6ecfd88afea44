#pragma once
// The GUI's draw buffers. Every window, control and HUD panel draws coloured and textured rectangles,
// triangles and pattern lines through the one pool the window manager owns. Each request becomes
// vertices and 16-bit indices appended to a buffer (Gui/GuiBuffer.h) bound to one effect instance,
// one vertex layout and one primitive kind; requests that share all three land in the same buffer
// until it is full, so a whole GUI frame costs one draw per batch instead of one per quad. After all
// windows have drawn, the window manager flushes the pool: every bound buffer is drawn through the
// renderer and unbound; the buffers live on and serve the next frame.
//
// Lifetime: CreateEffects makes the pool's effect instances once the renderer exists (the application
// does it while building the main menu); buffers are made on demand and kept until Release, which the
// application runs at shut-down before the renderer goes. Requests before CreateEffects (or after
// Release) are dropped: there is nothing to draw them with. Failures of the renderer (mesh creation,
// locking) propagate as its exceptions. No allocation per request once the buffers and the per-texture
// instances exist.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Gui/GuiBuffer.h"
#include "Foundation/math/Vector.h"
#include "Gui/GuiTypes.h"

namespace gui {

class VertexColorEffectInstance;
class TextureEffectInstance;
class PatternLineEffectInstance;

// The buffers of one kind, in creation order, and the one that took the last request.
class BufferSet {
 public:
  BufferSet();
  ~BufferSet();
  BufferSet(const BufferSet&) = delete;
  BufferSet& operator=(const BufferSet&) = delete;

  // The buffer of the layout (Vertex names its format code and stride) for a request of n vertices
  // and m indices with the instance and primitive kind: the current buffer when it is compatible and
  // has room, else the first such buffer in creation order, else a new one. The flag tells that the
  // buffer took the instance by this call (it was free, or is new).
  // The current buffer is tried here, inline: consecutive requests of one kind are the common case.
  template <class Vertex>
  std::pair<Buffer*, bool> GetBuffer(render::EffectInstance& instance, int vertices, int indices, int primitiveType) {
    if (current_ != nullptr && current_->GetInstance() != nullptr && current_->HasRoom(vertices, indices) &&
        current_->IsCompatible(instance, Vertex::Fvf, primitiveType)) {
      return {current_, false};
    }
    return FindBuffer(instance, vertices, indices, primitiveType, Vertex::Fvf, Vertex::Stride);
  }

  // "%d (%d) buffers\n" with the bound and all buffers; detailed, then each bound buffer's line and
  // "\n".
  std::wstring GetStatistics(bool detailed) const;
  // Flushes every buffer in creation order.
  void Flush();
  // Deletes every buffer.
  void Clear();

  const std::vector<std::unique_ptr<Buffer>>& GetBuffers() const { return buffers_; }
  Buffer* GetCurrent() const { return current_; }

 private:
  std::pair<Buffer*, bool> FindBuffer(render::EffectInstance& instance, int vertices, int indices, int primitiveType,
                                      std::uint32_t fvf, int stride);

  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* current_ = nullptr;
};

class BufferPool {
 public:
  // The line-pattern texture the pattern lines draw from.
  static constexpr const wchar_t* LinePatternFile = L"GUI/line_patterns.dds";
  // Where DrawStatistics writes.
  static constexpr int StatisticsX = 10;
  static constexpr int StatisticsY = 50;

  BufferPool();
  // Release.
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // Makes the vertex-colour, the current texture and the pattern-line instances (the last loads
  // LinePatternFile). Run again, it starts over as after Release.
  void CreateEffects();
  // Deletes every buffer, the owned instances and every kept texture instance.
  void Release();
  bool HasEffects() const { return vertexColor_ != nullptr; }  // For tests.

  // Rectangles in screen pixels at the depth z, colours ARGB. uv0 belongs to the left-top corner, uv1
  // to the right-bottom one.
  void AddColorRect(const Rect& rect, float z, std::uint32_t color);
  void AddColorFrame(const Rect& rect, float z, std::uint32_t color);
  void AddTexturedRect(const Rect& rect, float z, const render::TexturePtr& texture, const math::vec2& uv0,
                       const math::vec2& uv1);
  void AddTexturedTriangle(const Point& p0, const Point& p1, const Point& p2, float z,
                           const render::TexturePtr& texture, const math::vec2& uv0, const math::vec2& uv1,
                           const math::vec2& uv2);
  // A rectangle of the instance's texture tinted by the colour, through the caller's own instance (a
  // texture-times-vertex-colour effect); the instance must outlive the frame's flush.
  void AddModulatedRect(const Rect& rect, float z, render::EffectInstance& instance, std::uint32_t color,
                        const math::vec2& uv0, const math::vec2& uv1);
  // One line of pattern row `pattern` from p0 to p1, given as fractions of the rectangle.
  void AddPatternLine(int pattern, const math::vec2& p0, const math::vec2& p1, const Rect& rect, float z,
                      std::uint32_t color);
  // One line in one colour from p0 to p1, in screen pixels.
  void AddColorLine(const math::vec2& p0, const math::vec2& p1, float z, std::uint32_t color);
  // A quad of four given vertices (round the quad) through the caller's own instance, for the screens
  // that draw GUI geometry with an effect of their own; the instance must outlive the frame's flush.
  void AddQuad(render::EffectInstance& instance, const TextureVertex (&vertices)[4]);
  void AddQuad(render::EffectInstance& instance, const PatternVertex (&vertices)[4]);

  // "Color Buffers:" and the colour set's detailed statistics, "Effect buffers:" and the effect set's.
  std::wstring GetStatistics() const;
  // Queues GetStatistics as text at (10, 50) in opaque white.
  void DrawStatistics();
  // The end of the GUI's frame: the statistics when they are shown, then every buffer of the effect
  // set and every buffer of the colour set, each in creation order, drawn and unbound.
  void Flush();

  bool ShowsStatistics() const { return showStatistics_; }
  void ToggleStatistics() { showStatistics_ = !showStatistics_; }
  void SetShowStatistics(bool show) { showStatistics_ = show; }

  // Colour vertices and pattern vertices; texture vertices.
  const BufferSet& GetColorSet() const { return colorSet_; }  // For tests and benchmarks.
  const BufferSet& GetEffectSet() const { return effectSet_; }  // For tests and benchmarks.
  const VertexColorEffectInstance* GetVertexColorInstance() const { return vertexColor_.get(); }  // For tests.
  const TextureEffectInstance* GetCurrentTextureInstance() const { return currentTexture_.get(); }  // For tests.
  const PatternLineEffectInstance* GetPatternLineInstance() const { return patternLine_.get(); }  // For tests.
  // One per texture drawn since CreateEffects, in the order they were first drawn.
  // For tests and benchmarks.
  const std::vector<std::unique_ptr<TextureEffectInstance>>& GetKeptTextureInstances() const { return kept_; }

 private:
  // The buffer of a textured request, with the current instance set to the texture; the instance
  // bound to a buffer that took it by this call is the kept instance of the texture.
  Buffer* TexturedBuffer(const render::TexturePtr& texture, int vertices, int indices);
  Buffer* FindTexturedBuffer(int vertices, int indices);
  void KeepTextureInstance(Buffer& buffer);

  BufferSet colorSet_;
  BufferSet effectSet_;
  std::unique_ptr<VertexColorEffectInstance> vertexColor_;
  std::unique_ptr<TextureEffectInstance> currentTexture_;
  std::unique_ptr<PatternLineEffectInstance> patternLine_;
  std::vector<std::unique_ptr<TextureEffectInstance>> kept_;
  bool showStatistics_ = false;
};

}  // namespace gui
