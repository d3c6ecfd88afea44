// A drawing frame of the main renderer on the OpenGL device, headless: 2,000 mesh draws under ten
// effects (the sample data's colouring effect compiled ten times, ten colours each) through DrawMesh,
// the batch queue, the effects and the state cache, plus 5,000 auxiliary lines flushed with the
// colouring effect; against the same draws issued as OpenGL calls by hand (target: within 2x).
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/tests/FontTestSupport.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Gfx/GLDevice.h"

namespace {

constexpr int kFrameWidth = 1024, kFrameHeight = 768;
// The mesh draws fall into 100 groups of one effect and one colour, with 20 draws each. A group
// also uses a single mesh, because its values of i are 100 apart and 100 is a multiple of kMeshes.
constexpr int kEffects = 10, kColours = 10, kMeshes = 20, kMeshDraws = 2000, kLines = 5000, kLineColours = 5;

// A box of 24 vertices and 36 indices around the origin.
void BoxGeometry(std::vector<math::vec3>& vertices, std::vector<std::uint16_t>& indices, float size) {
  vertices.clear();
  indices.clear();
  for (int face = 0; face < 6; ++face) {
    // Faces come in pairs per axis, negative side first: face 3 is the side at y = +size. Its four
    // vertices start at 12, giving the indices 12, 13, 14, 12, 14, 15.
    const int axis = face / 2;
    const float sign = face % 2 ? 1.0f : -1.0f;
    const auto base = static_cast<std::uint16_t>(vertices.size());
    for (int k = 0; k < 4; ++k) {
      float c[3];
      c[axis] = sign * size;
      // The corners go round the face as (-,-), (+,-), (+,+), (-,+), so corners 0 and 2 are
      // opposite and the two triangles below split the face between them.
      c[(axis + 1) % 3] = (k == 1 || k == 2) ? size : -size;
      c[(axis + 2) % 3] = k >= 2 ? size : -size;
      vertices.emplace_back(c[0], c[1], c[2]);
    }
    for (const int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
  }
}

// Places draw i on a grid of 40 columns and 50 rows: i = 85 is column 5, row 2, at x = -0.75, y =
// -0.92. The translation sits in the last row, as for row vectors; the other elements keep their
// defaults, which this code takes to be the identity.
math::mat4x4 DrawWorld(int i) {
  math::mat4x4 world;
  world.m[3][0] = static_cast<float>(i % 40) / 20.0f - 1.0f;
  world.m[3][1] = static_cast<float>(i / 40) / 25.0f - 1.0f;
  world.m[3][2] = 0.5f;
  return world;
}

render::ColorValue DrawColour(int c) {
  return render::ColorValue(static_cast<float>(c) / kColours, 1.0f - static_cast<float>(c) / kColours, 0.5f, 1.0f);
}

// The colouring effect of the sample data tree the build writes beside the benchmark's folder.
std::string ColoringSource() {
  std::error_code error;
  // With the error argument a failure leaves the path empty instead of throwing. A file that can't
  // be opened yields an empty string, which DrawScene takes as a reason not to start.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  std::ifstream in(exe.parent_path() / "../../../SampleData/Media/Effects/Coloring.fx", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A colouring effect of its own priority, so that ten of them make ten groups of the queue.
class RankedColoring final : public render::ColoringEffect {
 public:
  RankedColoring(render::EffectImplPtr impl, int priority) : ColoringEffect(std::move(impl)), priority_(priority) {}
  int GetPriority() const override { return priority_; }

 private:
  int priority_;
};

// What the colouring instance does, on a chosen effect.
class RankedInstance final : public render::EffectInstance {
 public:
  RankedInstance(boost::intrusive_ptr<RankedColoring> effect, const render::ColorValue& colour,
                 const math::mat4x4& world)
      : EffectInstance(effect), effect_(effect.get()), colour_(colour.r, colour.g, colour.b, colour.a), world_(world) {}
  void Apply() override {
    PreparePass(0);
    PreparePass(1);
  }
  bool IsCompatible(int level, const EffectInstance& other) override {
    const auto* ranked = dynamic_cast<const RankedInstance*>(&other);
    // Mirrors PreparePass: instances of equal colour can share what level 0 sets, while the world
    // matrix of level 1 belongs to one draw. The effect isn't compared, so both instances are
    // presumed to use the same one.
    return level == 0 && ranked != nullptr && ranked->colour_ == colour_;
  }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  // Level 0 may set only constants or values that IsCompatible compares; otherwise a draw sharing
  // that level would be drawn with another instance's values.
  int PreparePass(int level) override {
    if (level == 0) {
      effect_->Impl().SetVector(effect_->ColorParameter(), colour_);
      effect_->Impl().SetVector(effect_->ParamsParameter(), math::vec4(3, 1, 1, 0));
    } else if (level == 1) {
      effect_->Impl().SetMatrix(effect_->WorldParameter(), world_);
    }
    return 0;
  }

 private:
  // Borrowed from the smart pointer handed to the base class. The effects vector in DrawScene's
  // constructor is local, so this pointer is good only as long as the base keeps its reference.
  RankedColoring* effect_;
  math::vec4 colour_;
  math::mat4x4 world_;
};

// Built once, then drawn repeatedly by Frame. The constructor reports failure through ok, which
// stays false unless its end is reached. Frame may be called only when ok is true, since renderer
// can be null otherwise.
struct DrawScene {
  render::Renderer* renderer = nullptr;
  testing_support::TempFolder folder;
  render::RenderWindow window;
  render::Camera camera;
  std::vector<std::unique_ptr<render::Mesh>> meshes;
  std::vector<std::unique_ptr<RankedInstance>> instances;
  std::vector<std::pair<math::vec3, math::vec3>> lines;
  bool ok = false;

  DrawScene() {
    const std::string coloring = ColoringSource();
    if (coloring.empty()) return;
    folder.Write("Coloring.fx", coloring);
    // The same text under ten names, Coloring0.fx to Coloring9.fx, so that each effect loaded
    // below has a file of its own.
    for (int e = 0; e < kEffects; ++e) folder.Write("Coloring" + std::to_string(e) + ".fx", coloring);
    // The root context has to be created before anything is mounted. Effects/ and Capture/ both
    // lead to the same temporary folder.
    poly::CreateRootContext()->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
    // Captured frames are written as the game's capture state writes them, through the file system.
    poly::GetRootContext()->Mount(L"Capture/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
    // The renderer loads the default font when it starts.
    render_test::MountTestFonts();
    renderer = render::CreateRenderer(render::Renderer::Direct3DKind);
    try {
      // Only InitRendererError counts as having no device and makes the benchmark skip; other
      // exceptions pass through.
      renderer->InitRenderer(window, render::ViewParams(kFrameWidth, kFrameHeight, 1, render::FormatA8R8G8B8, 0, 1,
                                                        render::FormatD24S8, 0));
    } catch (const render::InitRendererError&) {
      return;
    }
    // Clip space is world space: the draws are placed across the view directly.
    camera.view = camera.projection = camera.viewProjection = math::mat4x4();
    renderer->SetCamera(&camera);
    std::vector<math::vec3> vertices;
    std::vector<std::uint16_t> indices;
    for (int m = 0; m < kMeshes; ++m) {
      // Half sizes run from 0.003 to 0.0068, so the boxes are about 3 to 7 pixels wide and lie
      // apart on the grid. With so few pixels to fill, the weight of the measurement stays on
      // issuing draws.
      BoxGeometry(vertices, indices, 0.003f + 0.0002f * static_cast<float>(m));
      auto mesh = std::make_unique<render::Mesh>(0x002, geometry::TriangleList, static_cast<int>(vertices.size()),
                                                 static_cast<int>(indices.size()));
      for (std::size_t v = 0; v < vertices.size(); ++v)
        mesh->vertices.Element<math::vec3>(static_cast<int>(v), geometry::SlotPosition) = vertices[v];
      mesh->indices.indices = indices;
      mesh->UpdateDrawRange();
      mesh->RecreateRenderMesh();
      meshes.push_back(std::move(mesh));
    }
    std::vector<boost::intrusive_ptr<RankedColoring>> effects;
    for (int e = 0; e < kEffects; ++e) {
      render::EffectImplPtr impl;
      renderer->LoadEffectImpl(impl, L"Effects/Coloring" + std::to_wstring(e));
      effects.push_back(new RankedColoring(impl, e));
    }
    // Draw 137 gets effect 7, colour 3 and, in Frame, mesh 17. RawDrawScene::Open uses the same
    // formulas, and the two must stay alike for the comparison to hold.
    for (int i = 0; i < kMeshDraws; ++i)
      instances.push_back(std::make_unique<RankedInstance>(effects[static_cast<std::size_t>(i % kEffects)],
                                                           DrawColour((i / kEffects) % kColours), DrawWorld(i)));
    for (int l = 0; l < kLines; ++l) {
      const float x = static_cast<float>(l % 100) / 50.0f - 1.0f, y = static_cast<float>(l / 100) / 25.0f - 1.0f;
      lines.emplace_back(math::vec3(x, y, 0.4f), math::vec3(x + 0.02f, y + 0.03f, 0.4f));
    }
    ok = true;
  }
  ~DrawScene() {
    // Instances refer to effects and meshes to render data, so both go before the renderer. The
    // temporary folder is a member and outlasts this body.
    instances.clear();
    meshes.clear();
    render::DestroyRenderer();
  }

  void Frame() {
    renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
    renderer->BeginScene();
    // Handed over in the order of i, so the effect changes with each draw. Any sorting into
    // batches falls within the measured time, while RawDrawScene sorts beforehand in Open.
    for (int i = 0; i < kMeshDraws; ++i)
      renderer->DrawMeshInstance(meshes[static_cast<std::size_t>(i % kMeshes)]->GetRenderMesh(),
                                 *instances[static_cast<std::size_t>(i)]);
    const math::mat4x4 identity;
    for (int l = 0; l < kLines; ++l)
      renderer->DrawLine(lines[static_cast<std::size_t>(l)].first, lines[static_cast<std::size_t>(l)].second,
                         DrawColour(l % kLineColours), identity);
    renderer->EndScene();
    // No drawing may be left pending: the captured benchmark takes a time stamp right after this
    // and would otherwise count drawing as capture.
    glFinish();
  }
};

// The frame's mesh draws, and the frame's time shared out over them.
void ReportDraws(benchmark::State& state) {
  state.counters["draws"] = kMeshDraws;
  // Seconds per draw, taken from the whole frame including the clear and the lines: 4 ms gives 2
  // microseconds. This kind of counter multiplies by the iterations itself, so the count for one
  // frame is passed.
  state.counters["time_per_mesh_draw"] = benchmark::Counter(
      static_cast<double>(kMeshDraws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RendererDrawFrame(benchmark::State& state) {
  DrawScene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device or no sample colouring effect");
    return;
  }
  for (auto _ : state) scene.Frame();
  ReportDraws(state);
}
BENCHMARK(BM_RendererDrawFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame captured, as the game's capture state does it after every frame: the back buffer
// read back and written as a BMP file (target: at most 1.2 times the frame without capture). The
// counter capture_ms is the capture's own share, captured_over_drawn the whole frame's time over the
// time of its drawing alone.
void BM_RendererDrawFrameCaptured(benchmark::State& state) {
  DrawScene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device or no sample colouring effect");
    return;
  }
  double drawing = 0.0;
  double capture = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.Frame();
    const auto drawn = std::chrono::steady_clock::now();
    scene.renderer->SaveScreenShot(false, L"Capture/frame.bmp", 0, render::TexturePtr());
    const auto captured = std::chrono::steady_clock::now();
    drawing += std::chrono::duration<double>(drawn - start).count();
    capture += std::chrono::duration<double>(captured - drawn).count();
  }
  ReportDraws(state);
  const double frames = static_cast<double>(state.iterations());
  state.counters["draw_ms"] = frames > 0 ? drawing * 1000.0 / frames : 0.0;
  state.counters["capture_ms"] = frames > 0 ? capture * 1000.0 / frames : 0.0;
  // With 0.40 s of drawing and 0.06 s of capture the ratio is 1.15. In this benchmark the time per
  // mesh draw from ReportDraws includes the capture.
  state.counters["captured_over_drawn"] = drawing > 0.0 ? (drawing + capture) / drawing : 0.0;
}
BENCHMARK(BM_RendererDrawFrameCaptured)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame as a hand-written OpenGL renderer would issue it: ten programs, the draws sorted by
// program and colour, one world matrix uniform per draw, one vertex array per mesh, and the lines
// streamed into one buffer and drawn once per colour.
struct RawDrawScene {
  std::unique_ptr<gfx::GLHost> host = gfx::CreateEglHost();
  GLuint programs[kEffects] = {};
  // Uniform locations and values belong to a program, so they are kept for each one although all
  // ten share the same source.
  GLint worldAt[kEffects] = {}, viewProjAt[kEffects] = {}, colourAt[kEffects] = {};
  GLuint vaos[kMeshes] = {}, buffers[kMeshes * 2] = {};
  GLuint lineVao = 0, lineBuffer = 0, fbo = 0, colour = 0, depth = 0;
  std::vector<float> lineVertices[kLineColours];
  struct Draw {
    int effect, colour, mesh;
    math::mat4x4 world;
  };
  std::vector<Draw> draws;

  bool Open() {
    if (!host) return false;
    const char* vs =
        "#version 330 core\nlayout(location = 0) in vec3 position;\nuniform mat4 world;\nuniform mat4 viewProj;\n"
        "void main() { gl_Position = viewProj * world * vec4(position, 1.0); }\n";
    const char* fs = "#version 330 core\nuniform vec4 colour;\nout vec4 result;\nvoid main() { result = colour; }\n";
    auto compile = [](GLenum kind, const char* text) {
      GLuint s = glCreateShader(kind);
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      return s;
    };
    for (int e = 0; e < kEffects; ++e) {
      programs[e] = glCreateProgram();
      glAttachShader(programs[e], compile(GL_VERTEX_SHADER, vs));
      glAttachShader(programs[e], compile(GL_FRAGMENT_SHADER, fs));
      glLinkProgram(programs[e]);
      worldAt[e] = glGetUniformLocation(programs[e], "world");
      viewProjAt[e] = glGetUniformLocation(programs[e], "viewProj");
      colourAt[e] = glGetUniformLocation(programs[e], "colour");
    }
    glGenVertexArrays(kMeshes, vaos);
    glGenBuffers(kMeshes * 2, buffers);
    std::vector<math::vec3> vertices;
    std::vector<std::uint16_t> indices;
    for (int m = 0; m < kMeshes; ++m) {
      BoxGeometry(vertices, indices, 0.003f + 0.0002f * static_cast<float>(m));
      // Bound before the buffers, because the vertex array records the index buffer binding and,
      // through the attribute pointer, the vertex buffer. Frame then needs to bind only the array.
      glBindVertexArray(vaos[m]);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[m * 2]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(math::vec3)), vertices.data(),
                   GL_STATIC_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[m * 2 + 1]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                   GL_STATIC_DRAW);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(math::vec3), nullptr);
      glEnableVertexAttribArray(0);
    }
    glGenVertexArrays(1, &lineVao);
    glBindVertexArray(lineVao);
    glGenBuffers(1, &lineBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
    // The buffer has no storage yet. The pointer records the buffer's name and the layout, so the
    // data Frame uploads later is found through it.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(math::vec3), nullptr);
    glEnableVertexAttribArray(0);
    for (int l = 0; l < kLines; ++l) {
      const float x = static_cast<float>(l % 100) / 50.0f - 1.0f, y = static_cast<float>(l / 100) / 25.0f - 1.0f;
      lineVertices[l % kLineColours].insert(lineVertices[l % kLineColours].end(),
                                            {x, y, 0.4f, x + 0.02f, y + 0.03f, 0.4f});
    }
    for (int i = 0; i < kMeshDraws; ++i) draws.push_back(Draw{i % kEffects, (i / kEffects) % kColours, i % kMeshes, DrawWorld(i)});
    // Once sorted, the boxes of a frame need 10 program switches and 100 colour changes for 2,000
    // draws. Equal draws keep their order.
    std::stable_sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) {
      return a.effect != b.effect ? a.effect < b.effect : a.colour < b.colour;
    });
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameWidth, kFrameHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenTextures(1, &depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kFrameWidth, kFrameHeight, 0, GL_DEPTH_STENCIL,
                 GL_UNSIGNED_INT_24_8, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    // Depth runs from 0 to 1 as in Direct3D, so the lines are stored at 0.4 and the boxes around
    // 0.5.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  }
  ~RawDrawScene() {
    if (!host) return;
    for (GLuint p : programs) glDeleteProgram(p);
    glDeleteVertexArrays(kMeshes, vaos);
    glDeleteBuffers(kMeshes * 2, buffers);
    glDeleteVertexArrays(1, &lineVao);
    glDeleteBuffers(1, &lineBuffer);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    glDeleteTextures(1, &depth);
  }

  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const math::mat4x4 identity;
    int program = -1, shade = -1;
    for (const Draw& d : draws) {
      if (d.effect != program) {
        glUseProgram(programs[program = d.effect]);
        glUniformMatrix4fv(viewProjAt[program], 1, GL_FALSE, &identity.m[0][0]);
        // A colour set on the previous program doesn't carry over, so it has to be set here even
        // if the next draw has the same colour number.
        shade = -1;
      }
      if (d.colour != shade) {
        const render::ColorValue c = DrawColour(shade = d.colour);
        glUniform4f(colourAt[program], c.r, c.g, c.b, c.a);
      }
      // Sent untransposed: the translation in the last row in memory becomes the last column,
      // which the shader's column vectors need.
      glUniformMatrix4fv(worldAt[program], 1, GL_FALSE, &d.world.m[0][0]);
      glBindVertexArray(vaos[d.mesh]);
      // 36 is the index count of BoxGeometry and must change with it. The null pointer means
      // offset 0 in the index buffer recorded by the vertex array.
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    // The lines use the first program, whose world matrix is still that of its last box, so it is
    // set back to identity.
    glUseProgram(programs[0]);
    glUniformMatrix4fv(viewProjAt[0], 1, GL_FALSE, &identity.m[0][0]);
    glUniformMatrix4fv(worldAt[0], 1, GL_FALSE, &identity.m[0][0]);
    glBindVertexArray(lineVao);
    // Binding a vertex array doesn't restore the GL_ARRAY_BUFFER binding, which glBufferData below
    // writes through.
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
    for (int c = 0; c < kLineColours; ++c) {
      const render::ColorValue shadeOf = DrawColour(c);
      glUniform4f(colourAt[0], shadeOf.r, shadeOf.g, shadeOf.b, shadeOf.a);
      // Specifying the storage anew lets the driver keep the old contents for draws still pending
      // instead of waiting for them.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVertices[c].size() * sizeof(float)),
                   lineVertices[c].data(), GL_STREAM_DRAW);
      // Three floats per vertex and two vertices per line: 6,000 floats give 2,000 vertices, or
      // 1,000 lines of one colour.
      glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lineVertices[c].size() / 3));
    }
    glFinish();
  }
};

void BM_RawGLDrawFrame(benchmark::State& state) {
  RawDrawScene scene;
  if (!scene.Open()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) scene.Frame();
  ReportDraws(state);
}
BENCHMARK(BM_RawGLDrawFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
