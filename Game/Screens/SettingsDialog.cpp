/*
 * Edits the shell's current profile in place: Profile() is a reference, so a change counts at
 * once, while a file is written only by OK or when a new profile is made. FillFromProfile carries
 * the profile into the controls, with filling_ muting the slider handlers, and the change handlers
 * carry edits back. Cancel drops edits by reloading the profile named in openingName_, or by
 * copying opening_ when that fails; deleting a profile moves both to the one then current.
 */
#include "Game/Screens/SettingsDialog.h"

#include <exception>

#include "Engine/sound/SoundManager.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Base/GameProfile.h"
#include "Game/Base/Shell.h"
#include "Game/Screens/NewProfileDialog.h"
#include "Game/Session/Game.h"
#include "Gui/MessageBoxDialog.h"

// Named, so that no other file of a unity batch meets these helpers.
namespace settings_ui {

using Box = gui::MessageBoxDialog;

// Played when any of the four sliders is pressed, not gamma's alone.
constexpr const wchar_t* GammaSound = L"settings_gamma";
constexpr const wchar_t* ResolutionSound = L"settings_resolution";
constexpr const wchar_t* ShortcutsSound = L"settings_shortcuts";

// Slider positions are percentages.
constexpr float SliderScale = 100.0f;
constexpr float SliderUnit = 0.01f;

// The two resolutions the choice offers, by item.
constexpr gui::Size Resolutions[] = {{1024, 768}, {1280, 1024}};

// Exact, case-sensitive match, used to tell a real entry from other text the combo box may give
// back.
bool IsListed(gui::ComboBox& list, const std::wstring& name) {
  gui::ListBox& items = list.GetList();
  for (std::int32_t i = 0; i < items.GetCount(); ++i) {
    if (items.GetItemText(i) == name) return true;
  }
  return false;
}

// The range is set first so that the position is placed against it. A value of 0.75 becomes 75,
// and the handlers multiply by SliderUnit to get 0.75 back.
void SetSlider(gui::Slider& slider, float value) {
  slider.SetRange(0.0f, SliderScale);
  slider.SetPos(value * SliderScale);
}

}  // namespace settings_ui

GUI_BEGIN_MESSAGE_MAP(SettingsDialog, gui::Dialog)
  // The initialiser is read in the class's scope: the control ids need no qualification.
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, NewProfileId, SettingsDialog, OnNewProfile)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, DeleteProfileId, SettingsDialog, OnDeleteProfile)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, OkId, SettingsDialog, OnOKButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, CancelId, SettingsDialog, OnCancelButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, ResolutionId, SettingsDialog, OnResolutionChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, ShortcutsId, SettingsDialog, OnShortcutsChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyPressed, GameSpeedId, SettingsDialog, OnSliderPressed)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyChanged, GameSpeedId, SettingsDialog, OnGameSpeedChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyPressed, GammaId, SettingsDialog, OnSliderPressed)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyChanged, GammaId, SettingsDialog, OnGammaChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyPressed, MusicId, SettingsDialog, OnSliderPressed)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyChanged, MusicId, SettingsDialog, OnMusicChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyPressed, EffectsId, SettingsDialog, OnSliderPressed)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::Slider::NotifyChanged, EffectsId, SettingsDialog, OnEffectsChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::EditBox::NotifyChanged, ProfileListId, SettingsDialog, OnProfileSelected)
GUI_END_MESSAGE_MAP()

SettingsDialog::SettingsDialog(Shell& shell, gui::Window* parent) : gui::Dialog(ResourceId, parent), shell_(shell) {}

GameProfile& SettingsDialog::Profile() { return shell_.GetProfile(); }

SettingsDialog::~SettingsDialog() {
  newProfileDialog_.reset();
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}


void SettingsDialog::ApplyVolumes() {
  sound::SoundManager& sound = sound::SoundManager::Instance();
  sound.SetVolume(MusicChannel, Profile().MusicVolume);
  sound.SetVolume(EffectsChannel, Profile().SoundVolume);
}

void SettingsDialog::PlayInterfaceSound(const std::wstring& name) {
  sound::SoundManager::Instance().PlayInterfaceSound(name);
}

std::uint32_t SettingsDialog::ShowMessage(const std::wstring& text, std::uint32_t buttons) {
  return settings_ui::Box::Show(this, text, buttons);
}

void SettingsDialog::AttachControls() {
  AttachControl(NewProfileId, &newProfile_);
  AttachControl(DeleteProfileId, &deleteProfile_);
  AttachControl(OkId, &ok_);
  AttachControl(CancelId, &cancel_);
  AttachControl(ProfileListId, &profiles_);
  AttachControl(ResolutionId, &resolution_);
  AttachControl(ShortcutsId, &shortcuts_);
  AttachControl(GammaId, &gamma_);
  AttachControl(GameSpeedId, &gameSpeed_);
  AttachControl(MusicId, &music_);
  AttachControl(EffectsId, &effects_);
}

void SettingsDialog::FillFromProfile() {
  // The sliders announce their new positions; filling them is no edit (a game speed above the
  // slider's end would come back cut short).
  filling_ = true;
  const GameProfile& profile = Profile();
  settings_ui::SetSlider(music_, profile.MusicVolume);
  settings_ui::SetSlider(effects_, profile.SoundVolume);
  // The muted slider handlers send no volume, so the sound manager is told here.
  ApplyVolumes();
  settings_ui::SetSlider(gameSpeed_, profile.GameSpeed);
  settings_ui::SetSlider(gamma_, profile.Gamma);
  // A value neither item stands for checks none, rather than leaving the last profile's choice shown.
  shortcuts_.SetCheckedItem(profile.KeyboardSheme == 0 ? 1 : profile.KeyboardSheme == 1 ? 0 : -1);
  profiles_.SelectString(profile.Name);
  // Cleared first, so a width that matches neither item leaves none checked. Only the width is
  // compared: 1280 checks item 1.
  resolution_.SetCheckedItem(-1);
  for (int item = 0; item < 2; ++item) {
    if (profile.Resolution.cx == settings_ui::Resolutions[item].cx) resolution_.SetCheckedItem(item);
  }
  filling_ = false;
}

void SettingsDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  FillFromProfile();
  openingName_ = Profile().Name;
  opening_ = Profile();
  for (const std::wstring& name : GameProfile::ListNames()) profiles_.AddString(name);
  // The selection in FillFromProfile came before these names were added, so it is made again.
  profiles_.SelectString(Profile().Name);
  // While the game holds a name, the profile cannot be switched, made or deleted here; the other
  // settings stay open to change.
  if (Game::Instance().HasName()) {
    profiles_.Enable(false);
    newProfile_.Enable(false);
    deleteProfile_.Enable(false);
  }
  // Not renewed when a profile is deleted, so OK still compares with the resolution at opening.
  openingResolution_ = Profile().Resolution;
}

bool SettingsDialog::LoadProfile(const std::wstring& name) {
  try {
    // Loaded into a local first, so a read that throws leaves the current profile as it was.
    GameProfile loaded;
    loaded.Load(name);
    Profile() = loaded;
    return true;
  } catch (const std::exception& error) {
    ShowMessage(L"The profile cannot be read:\n" + ErrorMessage(error), settings_ui::Box::ButtonOk);
    return false;
  }
}

bool SettingsDialog::SaveProfile(const GameProfile& profile) {
  try {
    profile.Save();
    return true;
  } catch (const std::exception& error) {
    ShowMessage(L"The profile cannot be saved:\n" + ErrorMessage(error), settings_ui::Box::ButtonOk);
    return false;
  }
}

// Returns true only when the new profile is saved and current. openingName_ is left to the caller:
// after OnNewProfile, Cancel goes back to the earlier profile while the new one stays saved.
bool SettingsDialog::RunNewProfile(bool cancelAllowed) {
  newProfileDialog_ = std::make_unique<NewProfileDialog>(cancelAllowed, this);
  const std::uint32_t result = newProfileDialog_->DoModal();
  // Read before the reset, since the text lives in the dialog's own edit box.
  const std::wstring name = newProfileDialog_->GetName();
  newProfileDialog_.reset();
  if (result != gui::ResultOk || !GameProfile::IsValidName(name)) return false;
  // A name already taken starts that profile afresh with the defaults.
  GameProfile made;
  made.Reset(name);
  // Saved before it becomes current: a failed write leaves the current profile and the list
  // unchanged.
  if (!SaveProfile(made)) return false;
  Profile() = made;
  if (!settings_ui::IsListed(profiles_, name)) profiles_.AddString(name);
  profiles_.SelectString(name);
  FillFromProfile();
  return true;
}

void SettingsDialog::OnNewProfile(const gui::Message&) { RunNewProfile(true); }

void SettingsDialog::OnDeleteProfile(const gui::Message&) {
  using Box = gui::MessageBoxDialog;
  if (ShowMessage(DeleteQuestion, Box::ButtonYes | Box::ButtonNo) != Box::ResultYes) return;
  const std::wstring name = profiles_.GetChosenText();
  // The default profile, and text matching no entry, are left alone even after a Yes.
  if (name == DefaultProfile || !settings_ui::IsListed(profiles_, name)) return;
  try {
    // Comes before the list entry is dropped, so a failed removal leaves the name listed.
    GameProfile::Remove(name);
  } catch (const std::exception& error) {
    ShowMessage(L"The profile cannot be deleted:\n" + ErrorMessage(error), settings_ui::Box::ButtonOk);
    return;
  }
  profiles_.DeleteString(name);
  if (profiles_.GetList().IsEmpty()) {
    // Nobody plays without a profile; should none be made after all, the defaults stand in, nameless.
    if (!RunNewProfile(false)) {
      Profile().Reset(std::wstring());
      FillFromProfile();
    }
  } else {
    // The list's choice, else the default profile, else the first one listed.
    std::wstring next = profiles_.GetChosenText();
    if (!settings_ui::IsListed(profiles_, next)) {
      next = settings_ui::IsListed(profiles_, DefaultProfile) ? DefaultProfile : profiles_.GetList().GetItemText(0);
    }
    profiles_.SelectString(next);
    // A profile that fails to load gives way to nameless defaults; the empty name then tells
    // Cancel to reset instead of loading.
    if (!LoadProfile(next)) Profile().Reset(std::wstring());
    FillFromProfile();
  }
  // Cancel must not look for a profile just deleted. If A was open, is deleted and B takes over,
  // Cancel now reloads B; the deletion itself is not undone.
  openingName_ = Profile().Name;
  opening_ = Profile();
}

void SettingsDialog::OnProfileSelected(const gui::Message&) {
  const std::wstring name = profiles_.GetChosenText();
  // Loading replaces the current profile, so unsaved edits to the previous one are dropped. On an
  // unlisted name or a failed load the box goes back to the current profile's name.
  if (settings_ui::IsListed(profiles_, name) && LoadProfile(name)) {
    FillFromProfile();
  } else {
    profiles_.SelectString(Profile().Name);
  }
}

void SettingsDialog::OnOKButton(const gui::Message&) {
  // A failed save has already shown its message, and the screen stays open with the edits kept.
  if (!SaveProfile(Profile())) return;
  const gui::Size& now = Profile().Resolution;
  if (now.cx != openingResolution_.cx || now.cy != openingResolution_.cy) {
    ShowMessage(RestartNotice, settings_ui::Box::ButtonOk);
  }
  SetResult(gui::ResultOk);
}

void SettingsDialog::OnCancelButton(const gui::Message&) {
  if (openingName_.empty()) {
    Profile().Reset(std::wstring());
  } else {
    // The file as saved; should it no longer read, the profile as it was when the screen opened.
    try {
      GameProfile saved;
      saved.Load(openingName_);
      Profile() = saved;
    } catch (const std::exception&) {
      Profile() = opening_;
    }
  }
  // Slider moves reached the sound manager at once, so the restored volumes have to be sent again.
  ApplyVolumes();
  SetResult(gui::ResultCancel);
}

void SettingsDialog::OnOK() { OnOKButton(gui::Message()); }
void SettingsDialog::OnCancel() { OnCancelButton(gui::Message()); }

void SettingsDialog::OnResolutionChanged(const gui::Message&) {
  PlayInterfaceSound(settings_ui::ResolutionSound);
  const std::int32_t item = resolution_.GetCheckedItem();
  if (item == 0 || item == 1) {
    const std::int32_t width = settings_ui::Resolutions[item].cx;
    // Both offered heights are the width less 256: 1024 gives 768 and 1280 gives 1024. An entry
    // added to Resolutions without that difference would need another rule here.
    Profile().Resolution = gui::Size{width, width - 256};
  }
}

void SettingsDialog::OnShortcutsChanged(const gui::Message&) {
  PlayInterfaceSound(settings_ui::ShortcutsSound);
  // Mirrors FillFromProfile: item 1 stands for 0 and item 0 for 1. With no item checked, 1 is
  // stored.
  Profile().KeyboardSheme = shortcuts_.GetCheckedItem() == 1 ? 0 : 1;
}

void SettingsDialog::OnSliderPressed(const gui::Message&) { PlayInterfaceSound(settings_ui::GammaSound); }

void SettingsDialog::OnGammaChanged(const gui::Message&) {
  // Positions 0 to 100 become 0 to 1, so 62 is stored as 0.62.
  if (!filling_) Profile().Gamma = gamma_.GetPos() * settings_ui::SliderUnit;
}

void SettingsDialog::OnGameSpeedChanged(const gui::Message&) {
  if (!filling_) Profile().GameSpeed = gameSpeed_.GetPos() * settings_ui::SliderUnit;
}

void SettingsDialog::OnMusicChanged(const gui::Message&) {
  if (filling_) return;
  Profile().MusicVolume = music_.GetPos() * settings_ui::SliderUnit;
  sound::SoundManager::Instance().SetVolume(MusicChannel, Profile().MusicVolume);
}

void SettingsDialog::OnEffectsChanged(const gui::Message&) {
  if (filling_) return;
  // Stored before it is sent, so the profile and the sound manager hold the same volume, heard
  // without waiting for OK.
  Profile().SoundVolume = effects_.GetPos() * settings_ui::SliderUnit;
  sound::SoundManager::Instance().SetVolume(EffectsChannel, Profile().SoundVolume);
}
