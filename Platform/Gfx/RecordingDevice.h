#pragma once
// A gfx device that draws nothing and writes down every call, for tests of the code above the device:
// the call log ("SetRenderState 7 1"), counts per call name, and the state the calls left (render
// states, bindings, constants). Tests also steer it: the answers of TestCooperativeLevel (a lost or
// not-reset device), failing creation and reset, refused formats, and the capabilities it reports.
//
// Objects are held in memory, so locks hand out real storage and read back what was written. Objects
// are named "#n" in the log, n counting from 1 in creation order over the Direct3D object and all its
// devices; bound objects are named by that id, none as "null".
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Platform/Gfx/Device.h"

namespace gfx {

class RecordingDevice;

// What a test sets before or while the devices run; shared by the Direct3D object and its devices.
struct RecordingScript {
  Caps caps;
  // Answer of Direct3D::CreateDevice.
  Result createDeviceResult = ResultOk;
  // Answer of the next creating calls of a device (textures, buffers, surfaces, swap chains,
  // declarations, shaders); ResultOk creates.
  Result createResult = ResultOk;
  // Answer of CreateAdditionalSwapChain alone, checked before createResult.
  Result createSwapChainResult = ResultOk;
  // Answers of TestCooperativeLevel, taken from the front one per call; when empty, `cooperative`.
  std::vector<Result> cooperativeAnswers;
  Result cooperative = ResultOk;
  // Answer of Reset; a successful reset also makes `cooperative` ResultOk.
  Result resetResult = ResultOk;
  // Formats CheckDeviceFormat refuses: {usage bits it applies to (0 any), resource type (0 any), format}.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, Format>> refusedFormats;

  // The log of every call of the Direct3D object and its devices, in order.
  std::vector<std::string> log;
  // By call name; looked up by any string without making one.
  std::map<std::string, int, std::less<>> counts;

  void Lose() { cooperative = ResultDeviceLost; }
  void LoseUntilReset() { cooperative = ResultDeviceNotReset; }  // For tests.
  void Refuse(Format format, std::uint32_t usage = 0, std::uint32_t resourceType = 0) {
    refusedFormats.emplace_back(usage, resourceType, format);
  }
  int Count(const std::string& call) const {
    auto it = counts.find(call);
    return it == counts.end() ? 0 : it->second;
  }
  // The log lines that start with the call name followed by a space or the end.
  std::vector<std::string> Calls(const std::string& call) const;
  // For tests and benchmarks.
  void ClearLog() {
    log.clear();
    counts.clear();
  }

  // Objects alive, for the reset rule and for leak checks in tests.
  int liveDefaultPool = 0;   // default-pool resources and additional swap chains
  int liveObjects = 0;       // every object made by the devices
  int nextId = 1;
};

class RecordingDirect3D final : public Direct3D {
 public:
  explicit RecordingDirect3D(std::shared_ptr<RecordingScript> script = std::make_shared<RecordingScript>());

  RecordingScript& script() { return *script_; }
  std::shared_ptr<RecordingScript> sharedScript() { return script_; }

  Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                           ResourceType resourceType, Format format) override;
  Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) override;
  Result CreateDevice(std::uint32_t adapter, DeviceType type, WindowHandle focusWindow, std::uint32_t behaviorFlags,
                      PresentParameters* params, Device** device) override;

 private:
  std::shared_ptr<RecordingScript> script_;
};

class RecordingDevice final : public Device {
 public:
  RecordingDevice(std::shared_ptr<RecordingScript> script, WindowHandle focusWindow, std::uint32_t behaviorFlags,
                  const PresentParameters& params);

  RecordingScript& script() { return *script_; }

  // The state the calls left.
  std::uint32_t renderStates[RenderStateCount] = {};
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> samplerStates;  // (sampler, type)
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> stageStates;    // (stage, type)
  std::vector<float> vsConstF, psConstF;
  std::vector<std::int32_t> vsConstI, psConstI, vsConstB, psConstB;
  std::map<std::uint32_t, Matrix> transforms;
  Viewport viewport;
  std::uint32_t fvf = 0;
  PresentParameters presentParameters;
  WindowHandle focusWindow = nullptr;
  std::uint32_t behaviorFlags = 0;
  bool inScene = false;
  bool cursorShown = false;
  std::int32_t cursorX = 0, cursorY = 0;

  // The id of an object in the log ("#3"), "null" for none.
  static std::string Name(const Object* object);

  Result TestCooperativeLevel() override;
  Result GetDeviceCaps(Caps* caps) override;
  Result Reset(PresentParameters* params) override;
  Result Present() override;
  Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type, Surface** surface) override;
  Result CreateAdditionalSwapChain(PresentParameters* params, SwapChain** swapChain) override;
  Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                       Format format, Pool pool, Texture** texture) override;
  Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
                             std::uint32_t usage, Format format, Pool pool, VolumeTexture** texture) override;
  Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                           CubeTexture** texture) override;
  Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                            VertexBuffer** buffer) override;
  Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                           IndexBuffer** buffer) override;
  Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, MultiSampleType multiSample,
                            std::uint32_t quality, bool lockable, Surface** surface) override;
  Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                   MultiSampleType multiSample, std::uint32_t quality, bool discard,
                                   Surface** surface) override;
  Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                     Surface** surface) override;
  Result GetRenderTargetData(Surface* renderTarget, Surface* destination) override;
  Result SetRenderTarget(std::uint32_t index, Surface* surface) override;
  Result GetRenderTarget(std::uint32_t index, Surface** surface) override;
  Result SetDepthStencilSurface(Surface* surface) override;
  Result GetDepthStencilSurface(Surface** surface) override;
  Result SetViewport(const Viewport* viewport) override;
  Result GetViewport(Viewport* viewport) override;
  Result BeginScene() override;
  Result EndScene() override;
  Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
               std::uint32_t stencil) override;
  Result SetTransform(TransformState state, const Matrix* matrix) override;
  Result GetTransform(TransformState state, Matrix* matrix) override;
  Result SetMaterial(const Material* material) override;
  Result SetLight(std::uint32_t index, const Light* light) override;
  Result LightEnable(std::uint32_t index, bool enable) override;
  Result SetRenderState(RenderState state, std::uint32_t value) override;
  Result GetRenderState(RenderState state, std::uint32_t* value) override;
  Result SetTexture(std::uint32_t sampler, BaseTexture* texture) override;
  Result SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) override;
  Result SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) override;
  Result SetNPatchMode(float segments) override;
  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) override;
  Result SetVertexDeclaration(VertexDeclaration* declaration) override;
  Result SetFVF(std::uint32_t fvf) override;
  Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                         std::uint32_t stride) override;
  Result SetIndices(IndexBuffer* buffer) override;
  Result CreateVertexShader(const char* source, VertexShader** shader) override;
  Result SetVertexShader(VertexShader* shader) override;
  Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result CreatePixelShader(const char* source, PixelShader** shader) override;
  Result SetPixelShader(PixelShader* shader) override;
  Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
  Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t count) override;
  Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t numVertices, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                         std::uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t numVertices,
                                std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                const void* vertices, std::uint32_t stride) override;
  Result SetCursorProperties(std::uint32_t hotSpotX, std::uint32_t hotSpotY, Surface* image) override;
  void SetCursorPosition(std::int32_t x, std::int32_t y, std::uint32_t flags) override;
  bool ShowCursor(bool show) override;

  // Bindings, as the device holds them.
  Surface* renderTarget() const { return renderTarget_.get(); }
  Surface* depthStencil() const { return depthStencil_.get(); }
  BaseTexture* texture(std::uint32_t sampler) const;
  VertexBuffer* streamBuffer(std::uint32_t stream) const;
  std::uint32_t streamOffset(std::uint32_t stream) const;
  std::uint32_t streamStride(std::uint32_t stream) const;
  IndexBuffer* indices() const { return indices_.get(); }
  VertexDeclaration* declaration() const { return declaration_.get(); }
  VertexShader* vertexShader() const { return vertexShader_.get(); }
  PixelShader* pixelShader() const { return pixelShader_.get(); }

 private:
  ~RecordingDevice() override;
  void Write(std::string_view call, const std::string& args = std::string());
  bool Lost() const { return script_->cooperative != ResultOk; }  // For tests.
  Result MakeOwnBuffers();
  void ResetState();

  std::shared_ptr<RecordingScript> script_;
  Ptr<Surface> backBuffer_, autoDepth_, renderTarget_, depthStencil_;
  std::vector<Ptr<BaseTexture>> textures_;
  struct Stream {
    Ptr<VertexBuffer> buffer;
    std::uint32_t offset = 0, stride = 0;
  };
  std::vector<Stream> streams_;
  Ptr<IndexBuffer> indices_;
  Ptr<VertexDeclaration> declaration_;
  Ptr<VertexShader> vertexShader_;
  Ptr<PixelShader> pixelShader_;
};

}  // namespace gfx
