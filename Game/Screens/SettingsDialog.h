#pragma once
// The settings screen, run modally from the main menu. It edits the application's player profile in
// place: the volumes take effect at once, game speed, gamma, keyboard scheme and resolution are stored
// in the profile for their owners (a resolution change after a restart, which OK announces). OK saves
// the profile; Cancel (or ESCAPE) puts back what was saved. Without a mission loaded it also switches,
// creates and deletes profiles; deleting the last one asks for a new one at once.
#include <cstdint>
#include <memory>
#include <string>

#include "Game/Base/GameProfile.h"
#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/EditBox.h"
#include "Gui/GuiTypes.h"
#include "Gui/ScrollBar.h"

class NewProfileDialog;
class Shell;

class SettingsDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 11;
  static constexpr std::int32_t NewProfileId = 1078;
  static constexpr std::int32_t DeleteProfileId = 1079;
  static constexpr std::int32_t OkId = 1055;
  static constexpr std::int32_t CancelId = 1056;
  static constexpr std::int32_t ProfileListId = 1059;
  static constexpr std::int32_t ResolutionId = 1057;
  static constexpr std::int32_t ShortcutsId = 1058;
  static constexpr std::int32_t GammaId = 1060;
  static constexpr std::int32_t GameSpeedId = 1061;
  static constexpr std::int32_t MusicId = 1062;
  static constexpr std::int32_t EffectsId = 1063;
  // The sound channels of the volumes.
  static constexpr int EffectsChannel = 0;
  static constexpr int MusicChannel = 1;
  // The profile that is never deleted, and the texts the screen shows.
  static constexpr const wchar_t* DefaultProfile = L"Default";
  static constexpr const wchar_t* DeleteQuestion =
      L"Deleting this profile will delete its SAVED GAMES as well.\nAre you sure?";
  static constexpr const wchar_t* RestartNotice = L"Video setting will be applied after restart game!";

  // The shell gives the profile the screen edits.
  explicit SettingsDialog(Shell& shell, gui::Window* parent = nullptr);
  ~SettingsDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // Controls filled from the profile, the profile list from the folders of "Players/"; the profile
  // controls disabled while a mission is loaded.
  void OnInitDialog() override;
  void AttachControls() override;
  // ENTER and ESCAPE take the roads of the OK and Cancel buttons.
  void OnOK() override;
  void OnCancel() override;

  virtual void OnNewProfile(const gui::Message& message);
  virtual void OnDeleteProfile(const gui::Message& message);
  virtual void OnProfileSelected(const gui::Message& message);
  // Saves the profile, announces a changed resolution, ends the run with OK.
  virtual void OnOKButton(const gui::Message& message);
  // Puts back the profile as saved (or the defaults when it had no name) and its volumes; ends the run
  // with Cancel.
  virtual void OnCancelButton(const gui::Message& message);
  virtual void OnResolutionChanged(const gui::Message& message);
  virtual void OnShortcutsChanged(const gui::Message& message);
  virtual void OnSliderPressed(const gui::Message& message);
  virtual void OnGammaChanged(const gui::Message& message);
  virtual void OnGameSpeedChanged(const gui::Message& message);
  virtual void OnMusicChanged(const gui::Message& message);
  virtual void OnEffectsChanged(const gui::Message& message);

  // The controls from the application's profile, and its volumes applied.
  void FillFromProfile();

  gui::Button& GetNewProfileButton() { return newProfile_; }
  gui::Button& GetDeleteProfileButton() { return deleteProfile_; }  // For tests.
  gui::Button& GetOkButton() { return ok_; }
  gui::Button& GetCancelButton() { return cancel_; }
  gui::ComboBox& GetProfileList() { return profiles_; }  // For tests.
  gui::CheckControl& GetResolution() { return resolution_; }  // For tests.
  gui::CheckControl& GetShortcuts() { return shortcuts_; }  // For tests.
  gui::Slider& GetGamma() { return gamma_; }  // For tests.
  gui::Slider& GetGameSpeed() { return gameSpeed_; }  // For tests.
  gui::Slider& GetMusic() { return music_; }
  gui::Slider& GetEffects() { return effects_; }  // For tests.
  const std::wstring& GetOpeningName() const { return openingName_; }  // For tests.
  const gui::Size& GetOpeningResolution() const { return openingResolution_; }
  // The new-profile screen while one runs.
  NewProfileDialog* GetNewProfileDialog() const { return newProfileDialog_.get(); }  // For tests.

 protected:
  // The interface sound of the name; through the sound manager, replaced by tests.
  virtual void PlayInterfaceSound(const std::wstring& name);
  // A modal message box; its result.
  virtual std::uint32_t ShowMessage(const std::wstring& text, std::uint32_t buttons);

 private:
  GameProfile& Profile();
  Shell& shell_;
  void ApplyVolumes();
  // Runs the new-profile screen; on OK the entered name becomes the profile, with the defaults, saved
  // and listed. Whether a profile was made.
  bool RunNewProfile(bool cancelAllowed);
  // Loads the profile of the name into the application; a profile that does not load is reported and
  // the one before stays. Whether it loaded.
  bool LoadProfile(const std::wstring& name);
  // Saves the profile; a failure is reported. Whether it was saved.
  bool SaveProfile(const GameProfile& profile);

  gui::Button newProfile_;
  gui::Button deleteProfile_;
  gui::Button ok_;
  gui::Button cancel_;
  gui::ComboBox profiles_;
  gui::CheckControl resolution_;
  gui::CheckControl shortcuts_;
  gui::Slider gamma_;
  gui::Slider gameSpeed_;
  gui::Slider music_;
  gui::Slider effects_;
  std::wstring openingName_;
  // The profile as it was when the screen opened, for a Cancel that finds its file gone.
  GameProfile opening_;
  gui::Size openingResolution_;
  std::unique_ptr<NewProfileDialog> newProfileDialog_;
  // While the controls are being filled from the profile.
  bool filling_ = false;
};
