#pragma once
// Names of the renderer's classes and handles, for headers that only pass them along. Renderer
// resources (textures, texture data and implementations, render meshes, effects, effect
// implementations) are counted and handed over as intrusive pointers; an empty handle means none,
// and every drawing operation ignores it.
#include <boost/intrusive_ptr.hpp>

namespace geometry {
struct MeshSubset;
using DrawRange = MeshSubset;
class Mesh;
}  // namespace geometry

namespace poly {
class PolyBuf;
class PolyContext;
}  // namespace poly

namespace render {

class Renderer;
class Texture;
class _TextureData;
class _TextureImpl;
class MeshInterface;
class RenderMesh;
class MeshOwnerProxy;
class EffectImpl;
class BasicEffect;
class EffectInstance;
class Camera;
class Light;
class FontManager;
class ScreenLog;
class SystemCursors;
class AuxDrawQueue;
class AuxSubBatch;
class DrawBatchQueue;
class TextDrawImpl;
class InstanceStreamImpl;
class VertexDeclaration;
class RenderWindow;
class RestoreResourceHandler;
struct VertexDeclarationDesc;
struct TextureDesc;
struct SurfaceData;
struct CursorDesc;
struct FogParameters;
struct TextClipRect;

using TexturePtr = boost::intrusive_ptr<Texture>;
using TextureDataPtr = boost::intrusive_ptr<_TextureData>;
using TextureImplPtr = boost::intrusive_ptr<_TextureImpl>;
using MeshInterfacePtr = boost::intrusive_ptr<MeshInterface>;
using RenderMeshPtr = boost::intrusive_ptr<RenderMesh>;
using EffectImplPtr = boost::intrusive_ptr<EffectImpl>;
using BasicEffectPtr = boost::intrusive_ptr<BasicEffect>;

}  // namespace render
