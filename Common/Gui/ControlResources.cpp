// The typed controls that control resources make, with the resource items each one takes.
#include "Engine/render/Texture.h"
#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/EditBox.h"
#include "Gui/ListBox.h"
#include "Gui/Label.h"
#include "Gui/ProgressBar.h"
#include "Gui/Resource.h"
#include "Gui/ScrollBar.h"

namespace gui {

namespace {

// A sub-control a control embeds (a list's bars, a combo box's list and button) lives and dies with its
// owner, so it is always made as the owner's child, whatever style its resource gives.
void InitEmbedded(const ControlResource& resource, Window* control, Window* owner) {
  if ((resource.style & WindowStyle::Child) != 0) {
    resource.InitControl(control, owner, false);
    return;
  }
  // The resource is const and may serve again, so the style bit is set on a copy. The copy holds
  // only the ControlResource part; whatever a derived resource adds is applied by the caller
  // afterwards.
  boost::intrusive_ptr<ControlResource> child(new ControlResource(resource));
  child->style |= WindowStyle::Child;
  child->InitControl(control, owner, false);
}

}  // namespace

Window* PictureResource::CreateControl(Dialog* parent) const {
  // MakeControl comes first in these methods, so that the settings after it act on a control that
  // is already set up.
  Window* picture = MakeControl(new Picture(), parent);
  picture->SetTexCoordsFromPixels(texCoords);
  return picture;
}

Window* LabelResource::CreateControl(Dialog* parent) const {
  // The cast needs MakeControl to hand back the very object it was given.
  auto* label = static_cast<Label*>(MakeControl(new Label(), parent));
  label->SetCaption(caption);
  label->SetTexCoords(texCoords);
  label->SetColor(color);
  return label;
}

Window* ButtonResource::CreateControl(Dialog* parent) const {
  auto* button = static_cast<Button*>(MakeControl(new Button(), parent));
  // "TextColor" stays unused: screens that want a coloured caption set the state colours themselves.
  button->SetCaption(caption);
  // SetImageStrip divides by the size of the texture the window has at this moment, so it cannot
  // come before MakeControl.
  button->SetImageStrip(texCoords);
  return button;
}

Window* MultiButtonResource::CreateControl(Dialog* parent) const {
  auto* button = static_cast<MultiButton*>(MakeControl(new MultiButton(), parent));
  // Each AddItem also appends an image, so item i uses image i. The control starts out showing the
  // first item.
  for (const Item& item : items) {
    button->AddItem(item.id, StateImage(LoadResourceTexture(textureName), item.coords));
  }
  return button;
}

Window* CheckControlResource::CreateControl(Dialog* parent) const {
  auto* check = static_cast<CheckControl*>(MakeControl(new CheckControl(), parent));
  // The count has to be set first, because SetItemCoords ignores an index past the items.
  check->SetItemCount(static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) check->SetItemCoords(static_cast<std::int32_t>(i), items[i].coords);
  // Index -1 fills the mixed record. It is not what the control shows at first, as the selection
  // starts at item 0.
  check->SetItemCoords(-1, coordsMixed);
  return check;
}

Window* ScrollListResource::CreateControl(Dialog* parent) const {
  auto* list = static_cast<ScrollList*>(MakeControl(new ScrollList(), parent));
  for (int i = 0; i < 5; ++i) list->textColors[i] = textColor[i];
  return list;
}

Window* SliderResource::CreateControl(Dialog* parent) const {
  auto* slider = static_cast<Slider*>(MakeControl(new Slider(), parent));
  slider->Setup(line, thumb, lineTexCoords, thumbTexCoords);
  return slider;
}

Window* ScrollBarResource::CreateControl(Dialog* parent) const {
  auto* bar = static_cast<ScrollBar*>(MakeControl(new ScrollBar(), parent));
  bar->Setup(texCoordsButton, texCoordsThumb, texCoordsTrack);
  // The layout follows Setup, so it works with the parts just given; SetUpList keeps the same
  // order for embedded bars.
  bar->Layout();
  return bar;
}

Window* ProgressBarResource::CreateControl(Dialog* parent) const {
  BaseProgressBar* bar = nullptr;
  // Type 0 makes the textured bar and 2 the masked one; any other value, 1 included, falls back to
  // the coloured bar. The settings below go through the base class, so they are the same for all
  // three.
  switch (progressType) {
    case 0:
      bar = new TextureProgressBar();
      break;
    case 2:
      bar = new MaskedProgressBar();
      break;
    default:
      bar = new ColorProgressBar();
      break;
  }
  MakeControl(bar, parent);
  bar->SetBarCoords(barCoords, coords);
  bar->SetOffsets(offsetX, offsetY);
  return bar;
}

// Shared by the list box and the combo box's list. The list must already be initialised, since its
// scroll bars are made as its children here. Without withInterval the list keeps the item interval
// it has.
void ListBoxResource::SetUpList(ListBox& list, bool withInterval) const {
  list.SetTexCoords(coords);
  list.SetMaxSize(maxSize);
  list.SetColors(textColor, selectionColor, focusColor, selectTextColor);
  if (withInterval) list.SetItemInterval(itemInterval);
  // Pairs each bar with its resource, so the vertical and the horizontal one go through the same
  // steps.
  const std::pair<const ScrollBarResource*, ScrollBar*> bars[] = {{&scroll, &list.GetVScroll()},
                                                                  {&scrollH, &list.GetHScroll()}};
  for (const auto& [resource, bar] : bars) {
    InitEmbedded(*resource, bar, &list);
    bar->Setup(resource->texCoordsButton, resource->texCoordsThumb, resource->texCoordsTrack);
    bar->Layout();
  }
  // Placed only once both bars have been initialised and laid out.
  list.PlaceScrollBars();
}

Window* ListBoxResource::CreateControl(Dialog* parent) const {
  auto* list = static_cast<ListBox*>(MakeControl(new ListBox(), parent));
  SetUpList(*list, true);
  return list;
}

Window* EditBoxResource::CreateControl(Dialog* parent) const {
  auto* box = static_cast<EditBox*>(MakeControl(new EditBox(), parent));
  box->SetColors(textColor, selTextColor, selBkColor);
  box->SetTexCoords(texCoords);
  return box;
}

Window* ComboBoxResource::CreateControl(Dialog* parent) const {
  auto* combo = static_cast<ComboBox*>(MakeControl(new ComboBox(), parent));
  combo->SetColors(textColor, selTextColor, selBkColor);
  combo->SetTexCoords(texCoords);
  // The list becomes the combo box's child before SetUpList hangs the scroll bars on it; owners
  // come before what they embed.
  InitEmbedded(listBox, &combo->GetList(), combo);
  listBox.SetUpList(combo->GetList(), false);
  InitEmbedded(button, &combo->GetButton(), combo);
  combo->GetButton().SetCaption(button.caption);
  combo->GetButton().SetImageStrip(button.texCoords);
  // The list just below the box, the button at its right, centred down.
  const Rect& offset = combo->GetClientOffset();
  const std::int32_t w = combo->GetRect().Width();
  const std::int32_t h = combo->GetRect().Height();
  combo->GetList().SetPosition(0, 0, h, WindowPos::KeepSize);
  const Rect& buttonRect = combo->GetButton().GetRect();
  // Reads the button's own size, so its resource must have been applied above. With a box of 120
  // by 20, a button of 16 by 16 and offsets of 2, x is 120 - 16 - 2 = 102 and y is 10 - 8 - 2 = 0.
  combo->GetButton().SetPosition(0, w - buttonRect.Width() - offset.left, h / 2 - buttonRect.Height() / 2 - offset.top,
                                 WindowPos::KeepSize);
  return combo;
}

}  // namespace gui
