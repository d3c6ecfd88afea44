/*
 * Collects interface shapes into shared vertex and index buffers, so that shapes with the same
 * effect, vertex format and primitive type can go out together. Each adder asks one of two buffer
 * sets for a buffer with room, appends indices that start at the current vertex count, and then
 * writes the vertices. Plain colours and pattern lines use the colour set; textures and callers'
 * own instances use the effect set. CreateEffects has to run before the adders that use the pool's
 * own instances, which otherwise return without drawing. Flush passes on the effect set first,
 * then the colour set.
 */
#include "Gui/BufferPool.h"

#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/common/Format.h"
#include "Gui/GuiBuffer.h"
#include "Gui/GuiEffects.h"
#include "Gui/TextureMath.h"

namespace gui {

// ---- BufferSet

BufferSet::BufferSet() = default;
BufferSet::~BufferSet() = default;

// Tries the buffer used last, then the others in order of creation, and makes a new one if none
// fits. The flag in the result is true when the buffer has just been bound to the given instance,
// either as a new buffer or as one that had no instance. Buffers keep the instance by address, so
// it has to outlive that binding.
std::pair<Buffer*, bool> BufferSet::FindBuffer(render::EffectInstance& instance, int vertices, int indices,
                                               int primitiveType, std::uint32_t fvf, int stride) {
  Buffer* chosen = nullptr;
  // Room first: it is the cheaper question, and full buffers are the ones a scan walks past most.
  if (current_ != nullptr && current_->HasRoom(vertices, indices) &&
      current_->IsCompatible(instance, fvf, primitiveType)) {
    chosen = current_;
  } else {
    for (const std::unique_ptr<Buffer>& buffer : buffers_) {
      if (buffer->HasRoom(vertices, indices) && buffer->IsCompatible(instance, fvf, primitiveType)) {
        chosen = buffer.get();
        break;
      }
    }
    if (chosen == nullptr) {
      buffers_.push_back(std::make_unique<Buffer>(&instance, fvf, stride, primitiveType));
      // The raw pointer stays valid when the vector grows, because the vector moves the owning
      // pointers and not the buffers.
      current_ = buffers_.back().get();
      return {current_, true};
    }
    current_ = chosen;
  }
  if (chosen->GetInstance() != nullptr) return {chosen, false};
  chosen->Bind(&instance);
  return {chosen, true};
}

std::wstring BufferSet::GetStatistics(bool detailed) const {
  int bound = 0;
  for (const std::unique_ptr<Buffer>& buffer : buffers_) {
    if (buffer->GetInstance() != nullptr) ++bound;
  }
  // The percent signs feed the format from left to right and take no remainder: two bound buffers
  // out of three give "2 (3) buffers".
  std::wstring text = (common::format(L"%d (%d) buffers\n") % bound % buffers_.size()).str();
  if (detailed) {
    for (const std::unique_ptr<Buffer>& buffer : buffers_) {
      if (buffer->GetInstance() != nullptr) text += buffer->GetStatistics() + L"\n";
    }
  }
  return text;
}

void BufferSet::Flush() {
  for (const std::unique_ptr<Buffer>& buffer : buffers_) buffer->Flush();
}

void BufferSet::Clear() {
  // current_ points into buffers_, so the two have to be cleared together; otherwise the next
  // request would look at a destroyed buffer.
  current_ = nullptr;
  buffers_.clear();
}

// ---- BufferPool

namespace {

// The four corners of a rectangle in drawing order: left-top, right-top, right-bottom, left-bottom.
struct Corners {
  float left, top, right, bottom;
  explicit Corners(const Rect& rect)
      : left(static_cast<float>(rect.left)),
        top(static_cast<float>(rect.top)),
        right(static_cast<float>(rect.right)),
        bottom(static_cast<float>(rect.bottom)) {}
};

// The four corners of a rectangle in one colour, in drawing order.
inline void WriteColorCorners(Buffer& buffer, const Rect& rect, float z, std::uint32_t color) {
  const Corners c(rect);
  std::uint8_t* out = buffer.AllocVertices<ColorVertex>(4);
  WriteVertex(out, 0, ColorVertex{c.left, c.top, z, color});
  WriteVertex(out, 1, ColorVertex{c.right, c.top, z, color});
  WriteVertex(out, 2, ColorVertex{c.right, c.bottom, z, color});
  WriteVertex(out, 3, ColorVertex{c.left, c.bottom, z, color});
}

}  // namespace

BufferPool::BufferPool() = default;

BufferPool::~BufferPool() { Release(); }

void BufferPool::CreateEffects() {
  // Makes a second call safe to repeat: no buffer goes on naming an instance that is replaced
  // below.
  Release();
  vertexColor_ = std::make_unique<VertexColorEffectInstance>();
  currentTexture_ = std::make_unique<TextureEffectInstance>();
  patternLine_ = std::make_unique<PatternLineEffectInstance>(LinePatternFile);
}

void BufferPool::Release() {
  // The buffers first: they name the instances.
  colorSet_.Clear();
  effectSet_.Clear();
  vertexColor_.reset();
  currentTexture_.reset();
  patternLine_.reset();
  kept_.clear();
}

void BufferPool::AddColorRect(const Rect& rect, float z, std::uint32_t color) {
  if (!vertexColor_) return;
  Buffer& buffer = *colorSet_.GetBuffer<ColorVertex>(*vertexColor_, 4, 6, geometry::TriangleList).first;
  // Read the vertex count before the corners are allocated: it is the index of the first new
  // corner. Indices are 16 bits wide, so a buffer can address at most 65536 vertices.
  buffer.AddQuadIndices(static_cast<std::uint16_t>(buffer.GetVertexCount()));
  WriteColorCorners(buffer, rect, z, color);
}

// Draws the outline as four separate lines, hence eight indices for four corners. The line list
// keeps frames out of the triangle buffers of AddColorRect, although both use the same instance.
void BufferPool::AddColorFrame(const Rect& rect, float z, std::uint32_t color) {
  if (!vertexColor_) return;
  Buffer& buffer = *colorSet_.GetBuffer<ColorVertex>(*vertexColor_, 4, 8, geometry::LineList).first;
  const auto base = static_cast<std::uint16_t>(buffer.GetVertexCount());
  std::uint16_t* lines = buffer.AllocIndices(8);
  for (int i = 0; i < 4; ++i) {
    lines[2 * i] = static_cast<std::uint16_t>(base + i);
    // The remainder is taken before the sum and closes the outline: with base 8 the pairs are 8-9,
    // 9-10, 10-11 and 11-8.
    lines[2 * i + 1] = static_cast<std::uint16_t>(base + (i + 1) % 4);
  }
  WriteColorCorners(buffer, rect, z, color);
}

// The common case, a request that continues a run of one texture handle, stays in the adder.
inline Buffer* BufferPool::TexturedBuffer(const render::TexturePtr& texture, int vertices, int indices) {
  // currentTexture_ is a scratch key that every request overwrites, so no buffer may stay bound to
  // it once the request is over.
  currentTexture_->SetTexture(texture);
  // The answer of the current-buffer step for such a request: every instance bound in the effect set
  // is one of ours, so the texture says it all.
  // The effect is compared as well: a caller's own instance on the same texture (a tinted or a
  // shaded draw, of another vertex layout maybe) must not take plain texture requests.
  Buffer* current = effectSet_.GetCurrent();
  // The order of the tests matters: both pointers are checked before they are used, and the effect
  // is compared before the cast that reads the texture.
  if (current != nullptr && current->GetInstance() != nullptr && current->HasRoom(vertices, indices) &&
      &current->GetInstance()->Effect() == &currentTexture_->Effect() &&
      static_cast<const TexturedEffectInstance*>(current->GetInstance())->GetTexture() == texture) {
    return current;
  }
  return FindTexturedBuffer(vertices, indices);
}

Buffer* BufferPool::FindTexturedBuffer(int vertices, int indices) {
  const std::pair<Buffer*, bool> choice =
      effectSet_.GetBuffer<TextureVertex>(*currentTexture_, vertices, indices, geometry::TriangleList);
  // Kept right away rather than after the vertices are written: the same buffer, the same binding.
  if (choice.second) KeepTextureInstance(*choice.first);
  return choice.first;
}

// Gives a newly bound buffer an instance that will not change. If an equal one is already kept,
// the buffer is bound to that and the scratch instance stays free for reuse. Otherwise the scratch
// instance itself is kept and a new one takes its place. The kept list thus grows with the number
// of different effects, not of requests, until Release.
void BufferPool::KeepTextureInstance(Buffer& buffer) {
  for (const std::unique_ptr<TextureEffectInstance>& kept : kept_) {
    if (kept->HasSameEffect(*currentTexture_)) {
      buffer.Bind(kept.get());
      return;
    }
  }
  // Moving the owning pointer leaves the instance at its address, so the buffer's binding needs no
  // change.
  kept_.push_back(std::move(currentTexture_));
  currentTexture_ = std::make_unique<TextureEffectInstance>();
}

// uv0 belongs to the left-top corner and uv1 to the right-bottom one; the other two corners mix
// them. Passing a larger x in uv0 than in uv1 mirrors the image.
void BufferPool::AddTexturedRect(const Rect& rect, float z, const render::TexturePtr& texture, const math::vec2& uv0,
                                 const math::vec2& uv1) {
  if (!currentTexture_) return;
  Buffer& buffer = *TexturedBuffer(texture, 4, 6);
  buffer.AddQuadIndices(static_cast<std::uint16_t>(buffer.GetVertexCount()));
  const Corners c(rect);
  std::uint8_t* out = buffer.AllocVertices<TextureVertex>(4);
  WriteVertex(out, 0, TextureVertex{c.left, c.top, z, uv0.x, uv0.y});
  WriteVertex(out, 1, TextureVertex{c.right, c.top, z, uv1.x, uv0.y});
  WriteVertex(out, 2, TextureVertex{c.right, c.bottom, z, uv1.x, uv1.y});
  WriteVertex(out, 3, TextureVertex{c.left, c.bottom, z, uv0.x, uv1.y});
}

void BufferPool::AddTexturedTriangle(const Point& p0, const Point& p1, const Point& p2, float z,
                                     const render::TexturePtr& texture, const math::vec2& uv0, const math::vec2& uv1,
                                     const math::vec2& uv2) {
  if (!currentTexture_) return;
  Buffer& buffer = *TexturedBuffer(texture, 3, 3);
  const auto base = static_cast<std::uint16_t>(buffer.GetVertexCount());
  std::uint16_t* triangle = buffer.AllocIndices(3);
  triangle[0] = base;
  triangle[1] = static_cast<std::uint16_t>(base + 1);
  triangle[2] = static_cast<std::uint16_t>(base + 2);
  std::uint8_t* out = buffer.AllocVertices<TextureVertex>(3);
  WriteVertex(out, 0, TextureVertex{static_cast<float>(p0.x), static_cast<float>(p0.y), z, uv0.x, uv0.y});
  WriteVertex(out, 1, TextureVertex{static_cast<float>(p1.x), static_cast<float>(p1.y), z, uv1.x, uv1.y});
  WriteVertex(out, 2, TextureVertex{static_cast<float>(p2.x), static_cast<float>(p2.y), z, uv2.x, uv2.y});
}

// The instance stays the caller's: unlike plain textures it is not taken into the kept list, so it
// has to live as long as a buffer is bound to it.
void BufferPool::AddModulatedRect(const Rect& rect, float z, render::EffectInstance& instance, std::uint32_t color,
                                  const math::vec2& uv0, const math::vec2& uv1) {
  Buffer& buffer = *effectSet_.GetBuffer<PatternVertex>(instance, 4, 6, geometry::TriangleList).first;
  buffer.AddQuadIndices(static_cast<std::uint16_t>(buffer.GetVertexCount()));
  const Corners c(rect);
  std::uint8_t* out = buffer.AllocVertices<PatternVertex>(4);
  WriteVertex(out, 0, PatternVertex{c.left, c.top, z, color, uv0.x, uv0.y});
  WriteVertex(out, 1, PatternVertex{c.right, c.top, z, color, uv1.x, uv0.y});
  WriteVertex(out, 2, PatternVertex{c.right, c.bottom, z, color, uv1.x, uv1.y});
  WriteVertex(out, 3, PatternVertex{c.left, c.bottom, z, color, uv0.x, uv1.y});
}

// The end points are used as they are, whereas AddPatternLine scales its points to a rectangle.
void BufferPool::AddColorLine(const math::vec2& p0, const math::vec2& p1, float z, std::uint32_t color) {
  if (!vertexColor_) return;
  Buffer& buffer = *colorSet_.GetBuffer<ColorVertex>(*vertexColor_, 2, 2, geometry::LineList).first;
  const auto base = static_cast<std::uint16_t>(buffer.GetVertexCount());
  std::uint16_t* line = buffer.AllocIndices(2);
  line[0] = base;
  line[1] = static_cast<std::uint16_t>(base + 1);
  std::uint8_t* out = buffer.AllocVertices<ColorVertex>(2);
  WriteVertex(out, 0, ColorVertex{p0.x, p0.y, z, color});
  WriteVertex(out, 1, ColorVertex{p1.x, p1.y, z, color});
}

namespace {

// The vertex type is deduced from the array and selects the buffer format; the array reference
// admits exactly four vertices, in the corner order that AddQuadIndices is used with elsewhere
// here.
template <class Vertex>
void AddInstanceQuad(BufferSet& set, render::EffectInstance& instance, const Vertex (&vertices)[4]) {
  Buffer& buffer = *set.GetBuffer<Vertex>(instance, 4, 6, geometry::TriangleList).first;
  buffer.AddQuadIndices(static_cast<std::uint16_t>(buffer.GetVertexCount()));
  std::uint8_t* out = buffer.AllocVertices<Vertex>(4);
  for (int i = 0; i < 4; ++i) WriteVertex(out, i, vertices[i]);
}

}  // namespace

void BufferPool::AddQuad(render::EffectInstance& instance, const TextureVertex (&vertices)[4]) {
  // vertexColor_ is not used for the drawing; it only tells whether CreateEffects has run.
  if (vertexColor_) AddInstanceQuad(effectSet_, instance, vertices);
}

void BufferPool::AddQuad(render::EffectInstance& instance, const PatternVertex (&vertices)[4]) {
  if (vertexColor_) AddInstanceQuad(effectSet_, instance, vertices);
}

// The points are fractions of the rectangle. With a rectangle from (10, 20) to (70, 100), the
// point (0.5, 0.5) lands on (40, 60). From (0, 0) to there the line spans 30 by 40 pixels, so its
// length is 50 and u runs from 0 to 50 times the u scale.
void BufferPool::AddPatternLine(int pattern, const math::vec2& p0, const math::vec2& p1, const Rect& rect, float z,
                                std::uint32_t color) {
  if (!patternLine_) return;
  Buffer& buffer = *colorSet_.GetBuffer<PatternVertex>(*patternLine_, 2, 2, geometry::LineList).first;
  const auto base = static_cast<std::uint16_t>(buffer.GetVertexCount());
  std::uint16_t* line = buffer.AllocIndices(2);
  line[0] = base;
  line[1] = static_cast<std::uint16_t>(base + 1);

  const float w = static_cast<float>(rect.right - rect.left);
  const float h = static_cast<float>(rect.bottom - rect.top);
  const float left = static_cast<float>(rect.left);
  const float top = static_cast<float>(rect.top);
  // The length in whole pixels along each axis, as the pattern is laid along the line.
  const std::int32_t dx = TruncateToInt((p1.x - p0.x) * w);
  const std::int32_t dy = TruncateToInt((p1.y - p0.y) * h);
  // The squares are formed in double, as 32-bit integers would overflow from about 46341 pixels
  // on.
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  // The added half puts v in the middle of the pattern's row: pattern 2 with a v scale of 0.125
  // gives 0.3125.
  const float v = (static_cast<float>(pattern) + 0.5f) * patternLine_->GetVScale();
  std::uint8_t* out = buffer.AllocVertices<PatternVertex>(2);
  WriteVertex(out, 0, PatternVertex{left + p0.x * w, top + p0.y * h, z, color, 0.0f, v});
  WriteVertex(out, 1,
              PatternVertex{left + p1.x * w, top + p1.y * h, z, color,
                            static_cast<float>(length) * patternLine_->GetUScale(), v});
}

std::wstring BufferPool::GetStatistics() const {
  return L"Color Buffers:" + colorSet_.GetStatistics(true) + L"Effect buffers:" + effectSet_.GetStatistics(true);
}

void BufferPool::DrawStatistics() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr) renderer->DrawText(GetStatistics(), StatisticsX, StatisticsY, 0xFFFFFFFFu);
}

void BufferPool::Flush() {
  // The statistics are gathered before either set is flushed, so they describe the buffers as the
  // adders filled them.
  if (showStatistics_) DrawStatistics();
  // Shapes go out by set and buffer, not in the order of the Add calls: a colour rectangle added
  // first is still flushed after the textured ones.
  effectSet_.Flush();
  colorSet_.Flush();
}

}  // namespace gui
