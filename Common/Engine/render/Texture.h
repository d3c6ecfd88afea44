#pragma once
// The handle through which everything uses a texture: its back-end-neutral data and the back end's
// implementation, made by the global renderer when the texture is realised. A texture whose
// realising fails keeps its data and has no implementation; it stays usable and draws as no texture.
#include <string>

#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Counted.h"

namespace render {

struct TextureDesc;

class Texture : public common::basic_counted {
 public:
  // The shared default data, no implementation: what an archive reader starts from.
  Texture();
  // An empty name shares the default data and asks nothing of the renderer; any other name is
  // loaded (Load). With skip set nothing is loaded.
  explicit Texture(const std::wstring& name, bool skip = false);
  // As above, the file read through the given context (LoadEx).
  Texture(const std::wstring& name, const poly::PolyContext& context, bool skip = false);
  // CreateFromDesc.
  explicit Texture(const TextureDesc& description);
  ~Texture() override;

  // Static data of the name, realised with force; a TextureError leaves no implementation.
  void Load(const std::wstring& name, bool skip = false);
  void LoadEx(const std::wstring& name, const poly::PolyContext& context, bool skip = false);
  // By Usage: 0 static data of the description, 1 dynamic data, 2 and 4 render-target data, then
  // realised with force. Any other Usage leaves the texture without data; a TextureError leaves it
  // without implementation.
  void CreateFromDesc(const TextureDesc& description);

  // Makes the implementation through the global renderer (none without a renderer) unless one exists
  // and force is false, and returns it. Raises what the renderer raises.
  TextureImplPtr Realize(bool force);
  // As Realize; a named static texture reads its file through the context.
  TextureImplPtr RealizeEx(const poly::PolyContext& context, bool force);
  // Realize without force.
  void EnsureRealized();

  const TextureDataPtr& GetData() const { return data_; }
  const TextureImplPtr& GetImpl() const { return impl_; }

  // Archive form: "Data", the data through its class. Loading realises the texture; a TextureError
  // from realising leaves it without implementation.
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

 private:
  TextureImplPtr RealizeWith(const poly::PolyContext* context, bool force);

  TextureDataPtr data_;
  TextureImplPtr impl_;
};

// Whether two texture handles name the same resource: the same handle (both empty included), or two
// handles realised on one implementation.
bool SameResource(const TexturePtr& a, const TexturePtr& b);

}  // namespace render
