#pragma once
// The field records of the GUI resources: what an editing front end shows of a resource and changes
// field by field. The GUI kinds add rectangles, sizes, colours and tool tips shown as text, and views
// of the style word: one bit as a boolean, or a group of bits chosen from a table of named values.
// Style views own no data: each reads and writes the resource's style word itself, so views over
// overlapping bits change one another's values.
#include <cstdint>
#include <string>

#include "Engine/render/RenderTypes.h"
#include "Foundation/common/FieldDescriptor.h"
#include "Gui/GuiTypes.h"
#include "Gui/Resource.h"

namespace gui {

// Type codes beyond the common ones.
struct GuiFieldType {
  enum : int {
    Rect = 1000,
    RectFull = 1001,
    Color = 1002,
    ToolTip = 1003,
    Size = 1004,
  };
};

// A rectangle as "left, top, width, height".
class GUIRectFieldDescriptor : public common::StaticFieldDescriptor {
 public:
  GUIRectFieldDescriptor(Rect* rect, const std::wstring& name);
  std::wstring GetText() const override;
};

// A rectangle as "left, top, right, bottom".
class GUIRectFullFieldDescriptor : public common::StaticFieldDescriptor {
 public:
  GUIRectFullFieldDescriptor(Rect* rect, const std::wstring& name);
  std::wstring GetText() const override;
};

// A colour as "R, G, B, A", each 0 to 255.
class GUIColorFieldDescriptor : public common::StaticFieldDescriptor {
 public:
  GUIColorFieldDescriptor(render::ColorValue* color, const std::wstring& name);
  std::wstring GetText() const override;
};

// A tool-tip string id shown as its localised text.
class GUIToolTipFieldDescriptor : public common::StaticFieldDescriptor {
 public:
  GUIToolTipFieldDescriptor(std::int32_t* id, const std::wstring& name);
  std::wstring GetText() const override;
};

// A size as "cx, cy".
class GUISizeFieldDescriptor : public common::StaticFieldDescriptor {
 public:
  GUISizeFieldDescriptor(Size* size, const std::wstring& name);
  std::wstring GetText() const override;
};

// Style bits as a boolean: 1 when every bit of the mask is set; writing 1 sets them, 0 clears them.
class StyleFieldDescriptor : public common::EnumFieldDescriptor {
 public:
  StyleFieldDescriptor(std::uint32_t* style, const std::wstring& name, std::uint32_t mask);
  int* GetValue() override;
  void SetValue(const int& value) override;

  std::uint32_t mask;
  int working = 0;

 private:
  std::uint32_t& Style() const { return *static_cast<std::uint32_t*>(data); }
};

// A group of style bits chosen from a table; the mask is the union of the table's values. Reading
// gives style and mask; writing v makes the style (style without the mask) or v.
class StyleEnumFieldDescriptor : public common::EnumFieldDescriptor {
 public:
  StyleEnumFieldDescriptor(std::uint32_t* style, const std::wstring& name, const Entry* tableBegin,
                           const Entry* tableEnd);
  int* GetValue() override;
  void SetValue(const int& value) override;

  std::uint32_t mask = 0;
  int working = 0;

 private:
  std::uint32_t& Style() const { return *static_cast<std::uint32_t*>(data); }
};

// The named value tables of the style groups and the progress type.
struct StyleTables {
  using Entry = common::EnumFieldDescriptor::Entry;
  static const Entry WindowKind[3];
  static const Entry Resize[4];
  static const Entry Placement[4];
  static const Entry AlignHorizontal[3];
  static const Entry AlignVertical[3];
  static const Entry ComboBoxStyle[2];
  static const Entry ProgressType[3];
};

// The filter resource files are browsed with.
constexpr const wchar_t* ResourceFileFilter = L"Resource files (*.xml)|*.xml||";

}  // namespace gui
