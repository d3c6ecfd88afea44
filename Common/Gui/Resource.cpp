#include "Gui/Resource.h"

#include "Engine/render/FontManager.h"
#include "Foundation/common/FieldDescriptor.h"
#include "Engine/render/Texture.h"
#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContext.h"
#include "Gui/Dialog.h"
#include "Gui/ResourceIdMap.h"
#include "Gui/Window.h"

namespace gui {

GUIBaseResource::GUIBaseResource() : fontName(render::FontManager::DefaultFont) {}

GUIBaseResource::GUIBaseResource(const GUIBaseResource& other)
    : common::basic_counted(other),
      textureName(other.textureName),
      style(other.style),
      rectangle(other.rectangle),
      texCoords(other.texCoords),
      clientOffset(other.clientOffset),
      fontName(other.fontName) {}

GUIBaseResource& GUIBaseResource::operator=(const GUIBaseResource& other) {
  if (this == &other) return *this;
  descriptor.reset();
  textureName = other.textureName;
  style = other.style;
  rectangle = other.rectangle;
  texCoords = other.texCoords;
  clientOffset = other.clientOffset;
  fontName = other.fontName;
  return *this;
}

GUIBaseResource::~GUIBaseResource() = default;

Size GUIBaseResource::GetImageSize() const { return Size{texCoords.Width(), texCoords.Height()}; }
Size IconResource::GetImageSize() const { return Size{texCoords.Width() / 5, texCoords.Height()}; }
Size ButtonResource::GetImageSize() const { return Size{texCoords.Width() / 5, texCoords.Height()}; }

render::TexturePtr LoadResourceTexture(const std::wstring& name) {
  if (name.empty()) return render::TexturePtr(new render::Texture());
  // Texture names come from data files. The renderer turns any failure to read a texture into a
  // texture without implementation, so the name is put to the confined root first: a name with ".."
  // or one that reaches the whole machine raises there, naming it.
  const poly::PolyContext confined = poly::PolyContext().Confined();
  try {
    confined->IsFile(poly::PolyPath(name));
  } catch (const common::access_violation_error&) {
    throw;
  } catch (const std::exception&) {
    // Not there or not readable: the texture loads without implementation.
  }
  return render::TexturePtr(new render::Texture(name, confined));
}

Window* ControlResource::CreateControl(Dialog* parent) const { return MakeControl(new Window(), parent); }

Window* ControlResource::MakeControl(Window* control, Dialog* parent) const {
  try {
    InitControl(control, parent, true);
  } catch (...) {
    if (control->GetHandle() != 0) {
      control->Destroy();  // auto-delete: the object goes too
    } else {
      delete control;
    }
    throw;
  }
  return control;
}

void ControlResource::InitControl(Window* control, Window* parent, bool autoDelete) const {
  Rect rect = rectangle;
  // A vertically resizable control starts as high as its two caps.
  if ((style & WindowStyle::VerticalResize) != 0) rect.bottom = rect.top + clientOffset.top + clientOffset.bottom;
  // The texture first: a name refused raises before any window exists.
  const render::TexturePtr texture = LoadResourceTexture(textureName);
  control->Create(style, rect, parent, controlId);
  control->SetTexture(texture);
  control->SetAutoDelete(autoDelete);
  control->SetToolTipId(toolTipId);
  control->SetClientOffset(clientOffset);
  control->SetFontName(fontName);
}

namespace detail {

ResourceIDMap::ResourceIDMap() : ranges_{{1, 999}, {1000, 1999}, {32000, 32999}} {}

void ResourceIDMap::Add(std::uint32_t id, const std::wstring& name, std::uint32_t owner) {
  ids_[id] = name;
  names_[name] = id;
  Usage& usage = usage_[id];
  usage.inUse = true;
  usage.owners.insert(owner);
}

std::wstring ResourceIDMap::FindName(std::uint32_t id) const {
  const auto it = ids_.find(id);
  return it != ids_.end() ? it->second : std::wstring();
}

std::uint32_t ResourceIDMap::FindId(const std::wstring& name) const {
  const auto it = names_.find(name);
  return it != names_.end() ? it->second : 0;
}

}  // namespace detail
}  // namespace gui
