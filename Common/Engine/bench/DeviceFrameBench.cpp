// One frame of 2,000 draws with state and texture changes, through the GL device and the renderer's
// state cache, against the same OpenGL calls written directly. The target: the device frame within
// 1.5 times the direct one.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Platform/Gfx/GLDevice.h"
#include "Platform/Gfx/GLShaders.h"

namespace {

constexpr int kDraws = 2000;
constexpr int kTextures = 8;
constexpr unsigned kSize = 256;

// Tightly packed in 24 bytes: position at 0, colour at 12, texture coordinates at 16. kFvf and the
// attribute pointers in RawFrame::Open describe the same layout, so a change to a field must be
// made in all three.
struct Vertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};
constexpr std::uint32_t kFvf = gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1;

// Sixteen quads of six vertices, 96 in all, so quad q starts at vertex q * 6, which both Frame
// methods rely on. They are 0.1 wide and 0.125 apart and never overlap. With y up, both triangles
// of a quad wind clockwise, which matters once culling is on.
std::vector<Vertex> Quads() {
  std::vector<Vertex> v;
  for (int i = 0; i < 16; ++i) {
    const float x = -1.0f + 0.125f * static_cast<float>(i);
    v.push_back({x, -0.5f, 0.5f, 0xFFFFFFFFu, 0, 1});
    v.push_back({x, 0.5f, 0.5f, 0xFFFFFFFFu, 0, 0});
    v.push_back({x + 0.1f, -0.5f, 0.5f, 0xFFFFFFFFu, 1, 1});
    v.push_back({x + 0.1f, 0.5f, 0.5f, 0xFFFFFFFFu, 1, 0});
    v.push_back({x + 0.1f, -0.5f, 0.5f, 0xFFFFFFFFu, 1, 1});
    v.push_back({x, 0.5f, 0.5f, 0xFFFFFFFFu, 0, 0});
  }
  return v;
}

// Members are destroyed from last to first, so the state manager and the resources go before the
// device, and the device before d3d. Open must have returned true before Frame is called.
struct DeviceFrame {
  gfx::Ptr<gfx::Direct3D> d3d = gfx::Ptr<gfx::Direct3D>::Adopt(gfx::CreateGLDirect3D());
  gfx::Ptr<gfx::Device> device;
  gfx::Ptr<gfx::VertexBuffer> vertices;
  gfx::Ptr<gfx::Texture> textures[kTextures];
  render::d3dRender::d3dStateManager states;

  bool Open() {
    gfx::PresentParameters p;
    p.BackBufferWidth = p.BackBufferHeight = kSize;
    p.BackBufferFormat = gfx::FormatA8R8G8B8;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = gfx::FormatD24S8;
    if (gfx::Failed(d3d->CreateDevice(0, gfx::DeviceTypeHal, nullptr, 0x42, &p, device.out()))) return false;
    const auto quads = Quads();
    device->CreateVertexBuffer(static_cast<std::uint32_t>(quads.size() * sizeof(Vertex)), gfx::UsageWriteOnly, kFvf,
                               gfx::PoolManaged, vertices.out());
    void* data = nullptr;
    vertices->Lock(0, 0, &data, 0);
    std::memcpy(data, quads.data(), quads.size() * sizeof(Vertex));
    vertices->Unlock();
    for (int t = 0; t < kTextures; ++t) {
      device->CreateTexture(16, 16, 1, 0, gfx::FormatA8R8G8B8, gfx::PoolManaged, textures[t].out());
      gfx::LockedRect r;
      textures[t]->LockRect(0, &r, nullptr, 0);
      // One run of 1,024 bytes, which presumes rows packed 64 bytes apart. All four channels get
      // the same value, so alpha grows with t: texture 4 holds 0x80 throughout, about half opaque
      // when blended.
      std::memset(r.Bits, 0x20 * t, 16 * 16 * 4);
      textures[t]->UnlockRect(0);
    }
    states.SetDevice(device.get());
    // These stay in force for every frame, since the only render states Frame sets are the blend
    // switch and the depth function.
    states.SetRenderState(gfx::RsLighting, 0);
    states.SetRenderState(gfx::RsSrcBlend, gfx::BlendSrcAlpha);
    states.SetRenderState(gfx::RsDestBlend, gfx::BlendInvSrcAlpha);
    return true;
  }

  void Frame() {
    device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    states.SetFVF(kFvf);
    states.SetStreamSource(0, vertices.get(), 0, sizeof(Vertex));
    // The pattern repeats after 16 draws. Draw 13 takes texture 5, blending on, the strict depth
    // test and the quad starting at vertex 78. The texture changes with each draw, blending after
    // 4 and the depth function after 8, so only the last two give a cache repeated settings to
    // leave out.
    for (int i = 0; i < kDraws; ++i) {
      states.SetTexture(0, textures[i % kTextures].get());
      states.SetRenderState(gfx::RsAlphaBlendEnable, (i / 4) % 2);
      states.SetRenderState(gfx::RsZFunc, (i / 8) % 2 ? gfx::CmpLess : gfx::CmpLessEqual);
      states.CommitEffectChanges();
      device->DrawPrimitive(gfx::PrimitiveTriangleList, static_cast<std::uint32_t>((i % 16) * 6), 2);
    }
    device->EndScene();
    // Waits until the GPU is done, so that the measured time covers the rendering and not just the
    // queuing of commands.
    glFinish();
  }
};

// The same work with the OpenGL calls a hand-written renderer would make.
struct RawFrame {
  // Holds the context that the GL calls below need. The destructor body runs before members are
  // destroyed, so the context still exists while the GL objects are deleted.
  std::unique_ptr<gfx::GLHost> host = gfx::CreateEglHost();
  GLuint program = 0, vao = 0, buffer = 0, fbo = 0, color = 0, depth = 0, ubo = 0;
  GLuint textures[kTextures] = {};

  bool Open() {
    if (!host) return false;
    // The device's own fixed-function shaders, so that both frames give the rasteriser the same work.
    const std::string vs = gfx::gl::WrapVertexShader(gfx::gl::FixedVertexBody);
    const std::string fs = gfx::gl::WrapPixelShader(gfx::gl::FixedPixelBody);
    auto compile = [](GLenum kind, const std::string& text) {
      GLuint s = glCreateShader(kind);
      const char* src = text.c_str();
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    glUseProgram(program);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "gfx_State"), 0);
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    gfx::gl::StateBlock block = {};
    block.posFix[0] = block.posFix[1] = 1.0f / kSize;
    block.viewport[2] = block.viewport[3] = static_cast<float>(kSize);
    // Indices 0, 5, 10 and 15 are the diagonal of an identity matrix, because the quads are
    // already in clip space.
    for (int i = 0; i < 4; ++i) block.worldViewProj[i * 5] = 1.0f;
    block.flags[1] = 1;
    // Colour is the texture times the current colour, alpha the texture's alone. DeviceFrame sets
    // no stage states, so it runs on the device's defaults, which these values have to match.
    const std::int32_t colorStage[4] = {gfx::TopModulate, gfx::TaTexture, gfx::TaCurrent, 1};
    const std::int32_t alphaStage[4] = {gfx::TopSelectArg1, gfx::TaTexture, gfx::TaCurrent, 0};
    std::memcpy(block.stageColor, colorStage, sizeof colorStage);
    std::memcpy(block.stageAlpha, alphaStage, sizeof alphaStage);
    glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    const auto quads = Quads();
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(Vertex)), quads.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // GL_BGRA reads the little-endian 0xAARRGGBB colour in the right channel order, and GL accepts
    // it only with normalised values.
    glVertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(4);
    glEnableVertexAttribArray(6);
    glGenTextures(kTextures, textures);
    std::vector<std::uint8_t> texels(16 * 16 * 4);
    for (int t = 0; t < kTextures; ++t) {
      std::memset(texels.data(), 0x20 * t, texels.size());
      glBindTexture(GL_TEXTURE_2D, textures[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
      // GL's default minifying filter expects a mipmap chain. Nearest filtering and a maximum
      // level of 0 keep these one-level textures complete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenTextures(1, &depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kSize, kSize, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    glViewport(0, 0, kSize, kSize);
    // Direct3D's depth range: z = 0.5 is stored as 0.5, where GL's default range would give 0.75.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    return true;
  }
  ~RawFrame() {
    if (!host) return;
    glDeleteTextures(kTextures, textures);
    glDeleteTextures(1, &color);
    glDeleteTextures(1, &depth);
    glDeleteFramebuffers(1, &fbo);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &ubo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
  }

  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // No draw yields -1 and glGenTextures never returns 0, so the first draw of a frame sets all
    // three states. The texture needs this most: Open leaves the depth attachment bound, which
    // must not be sampled while it is being drawn to.
    int blend = -1, less = -1;
    GLuint bound = 0;
    for (int i = 0; i < kDraws; ++i) {
      const GLuint t = textures[i % kTextures];
      if (t != bound) glBindTexture(GL_TEXTURE_2D, bound = t);
      const int b = (i / 4) % 2, l = (i / 8) % 2;
      if (b != blend) (blend = b) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      // Quads 8 to 15 always get GL_LESS at one constant depth, so after their first draw in a
      // frame they fail the test, while quads 0 to 7 can pass each time under GL_LEQUAL.
      if (l != less) glDepthFunc((less = l) ? GL_LESS : GL_LEQUAL);
      glDrawArrays(GL_TRIANGLES, (i % 16) * 6, 6);
    }
    glFinish();
  }
};

void BM_DeviceFrame(benchmark::State& state) {
  DeviceFrame frame;
  if (!frame.Open()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) frame.Frame();
  // The inverted rate is the elapsed time per draw in seconds: a frame of 2 ms gives 0.000001, or
  // 1,000 ns.
  state.counters["ns_per_draw"] =
      benchmark::Counter(static_cast<double>(kDraws) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time, because a thread waiting in glFinish may use little CPU time.
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGLFrame(benchmark::State& state) {
  RawFrame frame;
  if (!frame.Open()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  // Frame binds textures without choosing a unit, so unit 0 must be the active one.
  glActiveTexture(GL_TEXTURE0);
  for (auto _ : state) frame.Frame();
  state.counters["ns_per_draw"] =
      benchmark::Counter(static_cast<double>(kDraws) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Runs the benchmarks registered by all sources linked into the program, which can have only one
// such main.
BENCHMARK_MAIN();
