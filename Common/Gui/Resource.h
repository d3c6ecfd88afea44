#pragma once
// The GUI resources: what a dialog file holds. A dialog resource carries the dialog's own window
// (rectangle, style, texture) and owns the resources of its controls; each control resource carries
// what a control of its class is made from. They are read once from the GUI folder at start-up
// (ResourceManager) and dialogs copy what they need from them, so a dialog can be built any number
// of times.
//
// Dialog files are written and read through base pointers, each object under its class's export key
// and with its class version, which gates the items added later; items a file's older version does
// not hold keep their defaults. The objects are counted because everything our checked readers build
// through a pointer is: a damaged file can then never hand one object to two owners.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/common/Counted.h"
#include "Gui/GuiTypes.h"

namespace gui {

class ListBox;

class Dialog;
class Window;

}  // namespace gui

namespace common {
class StructFieldDescriptor;
}  // namespace common

namespace gui {

// Type codes GetResourceType gives.
struct ResourceType {
  enum : std::int32_t {
    Base = 0,
    Picture = 5,
    Label = 6,
    Control = 7,
    Plain = 8,  // GUIResource, IconResource, IconListResource
    Dialog = 3,
    Button = 9,
    Slider = 11,
    ScrollList = 13,
    ScrollBar = 14,
    ListBox = 15,
    EditBox = 16,
    ComboBox = 17,
    ProgressBar = 18,
    MultiButton = 19,
    CheckControl = 20,
  };
};

// One colour per button state.
using ColorSet = render::ColorValue[5];

class GUIBaseResource : public common::basic_counted {
 public:
  GUIBaseResource();
  // A copy starts without a cached field tree: the cached one points into the original.
  GUIBaseResource(const GUIBaseResource& other);
  GUIBaseResource& operator=(const GUIBaseResource& other);
  ~GUIBaseResource() override;

  // The resource's field tree, made on first use (CreateFieldDescriptor, named "BaseResource") and
  // kept with the resource.
  common::StructFieldDescriptor* GetDescriptor();
  virtual std::int32_t GetResourceType() const { return ResourceType::Base; }
  // Width and height of the texture rectangle.
  virtual Size GetImageSize() const;
  // A new field tree of this resource under the name; the caller owns it.
  virtual common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::unique_ptr<common::StructFieldDescriptor> descriptor;
  std::wstring textureName;
  std::uint32_t style = 0;
  Rect rectangle;
  Rect texCoords;
  Rect clientOffset;
  std::wstring fontName;
};

using GUIBaseResourcePtr = boost::intrusive_ptr<GUIBaseResource>;

class GUIResource : public GUIBaseResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Plain; }
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::int32_t id = 0;
};

class ControlResource : public GUIBaseResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Control; }
  // Makes the control of this resource inside the parent, owned by it (auto-delete): a plain window
  // here, the typed control of its class in the resource classes that have one.
  virtual Window* CreateControl(Dialog* parent) const;
  // The common part: the window made with the resource's style, rectangle (a VerticalResize control
  // starts as high as its two caps) and control id, its texture, client offset, font and tool tip.
  void InitControl(Window* control, Window* parent, bool autoDelete) const;
  // InitControl with auto-delete on a new control, which is destroyed again when that fails.
  Window* MakeControl(Window* control, Dialog* parent) const;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::int32_t controlId = 0;
  std::int32_t toolTipId = 0;
};

using ControlResourcePtr = boost::intrusive_ptr<ControlResource>;

class DialogResource : public GUIResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Dialog; }
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  // Never null: a file with a null entry is refused.
  std::vector<ControlResourcePtr> controls;
};

using DialogResourcePtr = boost::intrusive_ptr<DialogResource>;

class IconResource : public GUIResource {
 public:
  // One fifth of the texture rectangle's width: the strip holds five state images.
  Size GetImageSize() const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class IconListResource : public GUIResource {
 public:
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<IconResource> icons;
};

class PictureResource : public ControlResource {
 public:
  std::int32_t GetResourceType() const override { return ResourceType::Picture; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

class LabelResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Label; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::wstring caption;
  render::ColorValue color;
};

class ButtonResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Button; }
  // One fifth of the texture rectangle's width: the strip holds five state images.
  Size GetImageSize() const override;
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::wstring caption;
  ColorSet textColor;
};

class ScrollListResource : public ControlResource {
 public:
  std::int32_t GetResourceType() const override { return ResourceType::ScrollList; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  ColorSet textColor;
};

class SliderResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::Slider; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  Size line;
  Size thumb;
  Rect lineTexCoords;
  Rect thumbTexCoords;
};

class ScrollBarResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::ScrollBar; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  Rect texCoordsButton;
  Rect texCoordsThumb;
  Rect texCoordsTrack;
};

class ListBoxResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::ListBox; }
  Window* CreateControl(Dialog* parent) const override;
  // The list's own look, its colours and its two embedded bars, on a list made elsewhere too (the combo
  // box's); the item interval only for a list box of its own.
  void SetUpList(ListBox& list, bool withInterval) const;
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  ScrollBarResource scroll;   // the vertical bar
  ScrollBarResource scrollH;  // the horizontal bar
  Rect coords;
  Size maxSize;
  render::ColorValue textColor;
  render::ColorValue selectionColor;
  render::ColorValue focusColor;
  render::ColorValue selectTextColor;
  std::int32_t itemInterval = 2;  // pixels between items
};

class EditBoxResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::EditBox; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  render::ColorValue selTextColor;
  render::ColorValue textColor;
  render::ColorValue selBkColor;
};

class ComboBoxResource : public EditBoxResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::ComboBox; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  ListBoxResource listBox;  // the drop-down list
  ButtonResource button;    // the drop-down button
};

class ProgressBarResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  std::int32_t GetResourceType() const override { return ResourceType::ProgressBar; }
  // The kind by ProgressType; a type without a kind of its own makes a colour bar.
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  Rect barCoords;
  Rect coords;
  std::int32_t progressType = 1;  // 0 texture, 1 colour, 2 masked
};

class MultiButtonResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  struct Item {
    std::int32_t id = 0;  // the command the item stands for
    Rect coords;          // the item's image
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  std::int32_t GetResourceType() const override { return ResourceType::MultiButton; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<Item> items;
};

class CheckControlResource : public ControlResource {
 public:
  common::StructFieldDescriptor* CreateFieldDescriptor(const std::wstring& name) override;
  struct Item {
    Rect coords;
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
  };

  std::int32_t GetResourceType() const override { return ResourceType::CheckControl; }
  Window* CreateControl(Dialog* parent) const override;
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  std::vector<Item> items;
  Rect coordsMixed;  // the image of the mixed state
};

// The texture of a resource's "Texture" name, read through the confined root (the name comes from a
// data file): a name with ".." or one reaching the whole machine raises an error naming it. An empty
// name gives a texture without a file; one that does not load, a texture without implementation.
render::TexturePtr LoadResourceTexture(const std::wstring& name);

}  // namespace gui
