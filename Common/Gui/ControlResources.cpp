// The typed controls that control resources make, with the resource items each one takes.
#include "Engine/render/Texture.h"
#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/Label.h"
#include "Gui/ProgressBar.h"
#include "Gui/Resource.h"
#include "Gui/ScrollBar.h"

namespace gui {

Window* PictureResource::CreateControl(Dialog* parent) const {
  Window* picture = MakeControl(new Picture(), parent);
  picture->SetTexCoordsFromPixels(texCoords);
  return picture;
}

Window* LabelResource::CreateControl(Dialog* parent) const {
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
  button->SetImageStrip(texCoords);
  return button;
}

Window* MultiButtonResource::CreateControl(Dialog* parent) const {
  auto* button = static_cast<MultiButton*>(MakeControl(new MultiButton(), parent));
  for (const Item& item : items) {
    button->AddItem(item.id, StateImage(LoadResourceTexture(textureName), item.coords));
  }
  return button;
}

Window* CheckControlResource::CreateControl(Dialog* parent) const {
  auto* check = static_cast<CheckControl*>(MakeControl(new CheckControl(), parent));
  check->SetItemCount(static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) check->SetItemCoords(static_cast<std::int32_t>(i), items[i].coords);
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
  bar->Layout();
  return bar;
}

Window* ProgressBarResource::CreateControl(Dialog* parent) const {
  BaseProgressBar* bar = nullptr;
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

}  // namespace gui
