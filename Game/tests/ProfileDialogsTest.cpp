// The new-profile screen and the settings screen over a profiles folder of their own: names taken and
// refused, profiles made, chosen and deleted, the settings stored in the profile, the volumes applied
// at once, and what Cancel and OK leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Session/Game.h"
#include "Game/Application/GameApplication.h"
#include "Game/Screens/NewProfileDialog.h"
#include "Game/Screens/SettingsDialog.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/MessageBoxDialog.h"
#include "Gui/Resource.h"
#include "Gui/ResourceFile.h"
#include "Gui/ResourceIdMap.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Input/KeyCodes.h"

// Named, so that no other test file of a unity batch meets these helpers.
namespace profile_screens_test {

using S = SettingsDialog;
using N = NewProfileDialog;
using Box = gui::MessageBoxDialog;

// Fills in a freshly made control and hands the same pointer back, so it can be nested in a list.
// Width and height become the far corner: left 80, top 10, width 60, height 20 gives the rectangle
// 80, 10, 140, 30. Nothing owns the control yet; DialogOf takes it.
gui::ControlResource* Placed(gui::ControlResource* control, std::int32_t id, int left, int top, int width, int height) {
  control->controlId = id;
  control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  control->rectangle = gui::Rect{left, top, left + width, top + height};
  return control;
}

// Takes ownership of the raw controls by wrapping each in a ControlResourcePtr. A control may
// therefore be passed to one dialog only and once only, and the caller must not delete it.
gui::DialogResourcePtr DialogOf(std::int32_t id, const std::vector<gui::ControlResource*>& controls) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = id;
  dialog->style = gui::WindowStyle::Popup | gui::WindowStyle::Visible;
  dialog->rectangle = gui::Rect{0, 0, 400, 300};
  for (gui::ControlResource* control : controls) dialog->controls.push_back(gui::ControlResourcePtr(control));
  return dialog;
}

// Two blank items are enough: the tests address them by index, 0 and 1, with -1 for none checked.
// The result is unowned until DialogOf wraps it.
gui::CheckControlResource* TwoItems() {
  auto* choice = new gui::CheckControlResource();
  choice->items.resize(2);
  return choice;
}

// Dialogs 11 and 13 with their controls, written as the game reads them.
void WriteResources(const poly::PolyContext& folder) {
  // These pointers stay raw until DialogOf takes the list further down, after the sliders have
  // been added to it.
  std::vector<gui::ControlResource*> settings = {
      Placed(new gui::ButtonResource(), S::NewProfileId, 10, 10, 60, 20),
      Placed(new gui::ButtonResource(), S::DeleteProfileId, 80, 10, 60, 20),
      Placed(new gui::ButtonResource(), S::OkId, 10, 260, 60, 20),
      Placed(new gui::ButtonResource(), S::CancelId, 80, 260, 60, 20),
      Placed(new gui::ComboBoxResource(), S::ProfileListId, 150, 10, 200, 20),
      Placed(TwoItems(), S::ResolutionId, 10, 40, 100, 20),
      Placed(TwoItems(), S::ShortcutsId, 10, 70, 100, 20),
  };
  // The sliders are stacked 30 apart from top 100, so their tops are 100, 130, 160 and 190, and
  // the last ends at 210, clear of the buttons at 260.
  const std::int32_t sliders[] = {S::GammaId, S::GameSpeedId, S::MusicId, S::EffectsId};
  for (int i = 0; i < 4; ++i) {
    settings.push_back(Placed(new gui::SliderResource(), sliders[i], 10, 100 + 30 * i, 200, 20));
  }
  const gui::DialogResourcePtr newProfile =
      DialogOf(N::ResourceId, {Placed(new gui::ButtonResource(), N::OkId, 10, 60, 60, 20),
                               Placed(new gui::ButtonResource(), N::CancelId, 80, 60, 60, 20),
                               Placed(new gui::EditBoxResource(), N::NameId, 10, 10, 200, 20)});
  // The map ties each dialog id to a name without extension; the files saved below carry the same
  // names with ".xml". A dialog added here needs both entries.
  gui::detail::ResourceIDMap map;
  map.Add(S::ResourceId, L"settings");
  map.Add(N::ResourceId, L"newprofile");
  gui::SaveIdMapFile(map, L"IDmap.xml", folder);
  gui::SaveResourceFile(*DialogOf(S::ResourceId, settings), L"settings.xml", folder);
  gui::SaveResourceFile(*newProfile, L"newprofile.xml", folder);
}

// Runs once a frame while a modal dialog holds the test's own code up. A click that opens such a
// dialog does not return until the dialog is answered, so the answer has to be set in onFrame
// beforehand.
class ScriptedFrame : public gui::FrameUpdateFunctor {
 public:
  // The count runs through the whole test and is not restarted for a second modal run. Frames 1 to
  // 50 reach onFrame; from the 51st on, each frame fails the test and tries to end the active
  // dialog.
  void operator()() override {
    ++frames;
    if (frames > 50) {
      // A run nobody answers: end it rather than hang the test.
      ADD_FAILURE() << "modal run not answered";
      // The cast gives null when the active window is missing or is no dialog, and then there is
      // no result to set.
      if (auto* dialog = dynamic_cast<gui::Dialog*>(gui::WindowManager::Instance().GetActiveWindow())) {
        dialog->SetResult(0xDEADu);
      }
      return;
    }
    // Calling an empty std::function throws, and tests without a modal run leave onFrame unset.
    if (onFrame) onFrame();
  }
  std::function<void()> onFrame;
  int frames = 0;
};

// The settings screen with its sounds and message boxes recorded; boxes answer with the set result.
class ProbeSettings : public SettingsDialog {
 public:
  using SettingsDialog::SettingsDialog;
  void PlayInterfaceSound(const std::wstring& name) override { sounds.push_back(name); }
  // Answers at once and opens no box, so a question needs no frame script; only the new-profile
  // screen does. The text and buttons are kept for the test to check.
  std::uint32_t ShowMessage(const std::wstring& text, std::uint32_t buttons) override {
    messages.push_back(text);
    lastButtons = buttons;
    return answer;
  }
  std::vector<std::wstring> sounds;
  std::vector<std::wstring> messages;
  std::uint32_t lastButtons = 0;
  // Yes by default: a press of the delete button goes through unless the test sets another answer
  // first.
  std::uint32_t answer = Box::ResultYes;
};

// Keeps the refusal texts and shows no box, so a refused name does not start a modal run inside
// the test. It serves the tests that make the screen directly; the settings screen makes its own,
// which AnswerNewProfile finds as the active window.
class ProbeNewProfile : public NewProfileDialog {
 public:
  using NewProfileDialog::NewProfileDialog;
  void ShowRefusal(const std::wstring& text) override { refusals.push_back(text); }
  std::vector<std::wstring> refusals;
};

// GoogleTest makes a new fixture for each test, but the window manager, the application, the game
// and the sound manager are shared by the whole process. They are reset before and after each
// test, so that neither an earlier test nor a later one meets this one's state.
class ProfileDialogsTest : public ::testing::Test {
 protected:
  ProfileDialogsTest() {
    gui::WindowManager::Instance().Reset();
    GameApplication::Instance().Reset();
    Game::Instance().Reset();
    sound::SoundManager::Instance().Reset();
    folder.MakeFolder("Players");
    folder.MakeFolder("GUI");
    folder.MakeFolder("Games");
    auto root = poly::CreateRootContext();
    // Profiles are read and written under "Players/" of the root context, which leads into the
    // temporary folder here. The player's real profiles stay out of reach.
    root->Mount(L"Players/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Players/"));
    root->Mount(L"Games/", poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Games/"));
    const poly::PolyContext gui(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"GUI/"));
    // The files have to be there before the resource manager is initialised from IDmap.xml on the
    // next line.
    WriteResources(gui);
    gui::ResourceManager::Instance().Initialize(L"IDmap.xml", gui);
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow surface;
    render::GetRenderer()->InitRenderer(surface, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    // The window manager is given the address of a member of this fixture, which is why the
    // destructor takes it back first.
    gui::WindowManager::Instance().SetFrameUpdate(&frame);
  }
  // The members outlive this body, so a settings screen left open by the test still exists while
  // the managers are reset, and the temporary folder is removed last.
  ~ProfileDialogsTest() override {
    gui::WindowManager::Instance().SetFrameUpdate(nullptr);
    gui::WindowManager::Instance().Reset();
    gui::ResourceManager::Instance().Reset();
    render::DestroyRenderer();
    Game::Instance().Reset();
    GameApplication::Instance().Reset();
    sound::SoundManager::Instance().Reset();
    // A new root context takes the place of the one whose mounts lead into the temporary folder
    // about to go.
    poly::CreateRootContext();
  }

  // The application's live profile, the same object the settings screen works on: what a control
  // changes is seen here at once, before anything is saved.
  static GameProfile& Profile() { return GameApplication::Instance().GetProfile(); }

  // A saved profile of the name with settings of its own.
  static GameProfile Stored(const std::wstring& name, float music = 0.3f) {
    // Reset comes first because it puts the defaults in; the values after it are picked to differ
    // from them, such as 0.3 against a default music volume of 1. The saved profile does not
    // become the application's own: a test loads it through Profile() for that.
    GameProfile profile;
    profile.Reset(name);
    profile.MusicVolume = music;
    profile.SoundVolume = 0.6f;
    profile.GameSpeed = 0.5f;
    profile.Gamma = 0.8f;
    profile.KeyboardSheme = 1;
    profile.Resolution = {1280, 1024};
    profile.Save();
    return profile;
  }

  // The settings screen made and initialised over the application's profile, as a modal run starts it.
  ProbeSettings& Open() {
    // A second call destroys the earlier screen once the new one is made, so references from the
    // first call must not be used afterwards. Outside a modal run nobody else calls OnInitDialog,
    // so it is called by hand below.
    settings = std::make_unique<ProbeSettings>(GameApplication::Instance());
    EXPECT_TRUE(settings->Create(S::ResourceId));
    settings->OnInitDialog();
    return *settings;
  }

  // Gives the names in the list's own order, which need not be alphabetical; tests that compare
  // several names sort them first. Open must have been called.
  std::vector<std::wstring> Listed() {
    std::vector<std::wstring> names;
    gui::ListBox& list = settings->GetProfileList().GetList();
    for (std::int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItemText(i));
    return names;
  }

  // Asks the disk directly and not the mounted context, so the answer does not rest on the file
  // layer the screens themselves use.
  bool HasFolder(const std::string& name) const { return std::filesystem::is_directory(folder / ("Players/" + name)); }

  // The new-profile screen running now, answered by typing the name and pressing OK.
  static void AnswerNewProfile(const std::wstring& name, bool* cancelAllowed = nullptr) {
    // Called from a frame of the modal run, when the new-profile screen is the active window. A
    // failed assertion leaves only this helper; the run then goes on until the frame limit ends
    // it.
    auto* dialog = dynamic_cast<NewProfileDialog*>(gui::WindowManager::Instance().GetActiveWindow());
    ASSERT_NE(dialog, nullptr);
    // Read before OK is pressed, because the screen is gone once the run has ended.
    if (cancelAllowed != nullptr) *cancelAllowed = dialog->GetCancelButton().IsEnabled();
    dialog->GetNameBox().SetText(name, false);
    // The change is announced by hand, since the screen enables OK when it hears of new text.
    dialog->GetNameBox().NotifyParent(gui::EditBox::NotifyChanged);
    dialog->GetOkButton().NotifyParent(gui::ButtonNotify::Clicked);
  }

  // The GUI folder of the sample data tree, the menu of the given size, as the game reads it.
  static void UseSampleResources(const std::wstring& menu) {
    // The path starts at the working directory, so the tests using it have to be run from a folder
    // beside SampleData.
    const std::wstring gui = std::filesystem::absolute("../SampleData/Media/GUI").wstring() + L'/';
    // Both places are needed: the mount offers the whole GUI folder, while the id map is read from
    // the menu's own subfolder. Call this before Open, so that the screen is made from these
    // resources.
    poly::GetRootContext()->Mount(L"GUI/", poly::PolyContext_Impl_CRT::Create(gui));
    gui::ResourceManager::Instance().Initialize(L"IDmap.xml",
                                                poly::PolyContext(poly::PolyContext_Impl_CRT::Create(gui + menu)));
  }

  // The player's pick of the named profile in the dropped list: the list's own release over the item.
  void Pick(const std::wstring& name) {
    gui::ComboListBox& list = settings->GetProfileList().GetList();
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
      if (list.GetItemText(i) == name) list.SetCurSel(i);
    }
    // Stops here when no item has the name; the release below would otherwise choose whatever item
    // was selected before.
    ASSERT_EQ(list.GetCurSelText(), name);
    list.SendMessage(gui::Message{gui::MsgLButtonUp, 0, 0, nullptr});
  }

  // Plays a whole drag: press, new position, change. Positions run from 0 to 100 while the profile
  // holds fractions, so 40 on the gamma slider is stored as 0.4.
  static void Move(gui::Slider& slider, float position) {
    slider.NotifyParent(gui::Slider::NotifyPressed);
    slider.SetPos(position);
    slider.NotifyParent(gui::Slider::NotifyChanged);
  }
  // An item of -1 leaves none checked. The notification is sent by hand, as the screen stores the
  // choice when it hears it.
  static void Check(gui::CheckControl& choice, std::int32_t item) {
    choice.SetCheckedItem(item);
    choice.NotifyParent(gui::ButtonNotify::Changed);
  }

  // Declared before the other members and so destroyed after them.
  TempFolder folder;
  ScriptedFrame frame;
  // Empty until Open is called; Listed and Pick use it without a check.
  std::unique_ptr<ProbeSettings> settings;
};

// ---- the new-profile screen

TEST_F(ProfileDialogsTest, OkWaitsForANameAndTakesOnlyFolderNames) {
  ProbeNewProfile dialog(true);
  ASSERT_TRUE(dialog.Create(N::ResourceId));
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.GetOkButton().IsEnabled());
  EXPECT_TRUE(dialog.GetCancelButton().IsEnabled());

  // ENTER with nothing typed accepts nothing.
  dialog.OnOK();
  // A result of 0 means that the screen has not been ended.
  EXPECT_EQ(dialog.GetResult(), 0u);

  struct Case {
    std::wstring name;
    bool taken;
  };
  // The name becomes a folder under "Players/". Spaces, digits and letters beyond ASCII are taken;
  // "..", "." and names with separators could lead to another folder, and control characters or
  // signs such as ? and * cannot stand in a Windows file name.
  const Case cases[] = {
      {L"Anna", true},        {L"Anna Maria 2", true}, {L"J\u00f6rg", true},   {L"..", false},
      {L".", false},          {L"../Anna", false},     {L"a/b", false},        {L"a\\b", false},
      {L"C:", false},         {L"tab\there", false},   {L"bell\a", false},     {L"what?", false},
      {L"<x>", false},        {L"a|b", false},         {L"star*", false},      {L"quote\"", false},
  };
  for (const Case& c : cases) {
    // One screen serves all the cases, so the result and the refusals of the case before are
    // cleared; an old ResultOk would hide a refusal.
    dialog.SetResult(0);
    dialog.refusals.clear();
    dialog.GetNameBox().Reset(L"");
    dialog.GetNameBox().SetText(c.name, false);
    dialog.GetNameBox().NotifyParent(gui::EditBox::NotifyChanged);
    // OK depends only on whether the box holds text. A name such as ".." enables it too, and is
    // refused when OK is pressed.
    EXPECT_EQ(dialog.GetOkButton().IsEnabled(), !dialog.GetName().empty());
    dialog.GetOkButton().NotifyParent(gui::ButtonNotify::Clicked);
    EXPECT_EQ(dialog.GetResult(), c.taken ? gui::ResultOk : 0u) << dialog.GetName().size();
    // Counted before the ENTER below, which may add a refusal of its own.
    EXPECT_EQ(dialog.refusals.size(), c.taken ? 0u : 1u);
    // ENTER takes the same road.
    dialog.SetResult(0);
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), c.taken ? gui::ResultOk : 0u);
  }

  // Clearing the text disables OK again.
  dialog.GetNameBox().Reset(L"");
  dialog.GetNameBox().NotifyParent(gui::EditBox::NotifyChanged);
  EXPECT_FALSE(dialog.GetOkButton().IsEnabled());
  dialog.GetCancelButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_EQ(dialog.GetResult(), gui::ResultCancel);
}

TEST_F(ProfileDialogsTest, WithoutCancelNeitherTheButtonNorEscapeEndsTheRun) {
  ProbeNewProfile dialog(false);
  ASSERT_TRUE(dialog.Create(N::ResourceId));
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.GetCancelButton().IsEnabled());
  // The notification is sent although the button is disabled, so the screen itself has to ignore
  // it. OnCancel is the road of the Escape key.
  dialog.GetCancelButton().NotifyParent(gui::ButtonNotify::Clicked);
  dialog.OnCancel();
  EXPECT_EQ(dialog.GetResult(), 0u);
}

// ---- making, choosing and deleting profiles

TEST_F(ProfileDialogsTest, TheListHoldsTheProfileFoldersWithTheCurrentOneChosen) {
  Stored(L"Anna");
  Stored(L"Default");
  // A plain file beside the profile folders, which must not be listed as a profile.
  folder.Write("Players/notes.txt", "not a profile");
  Profile().Load(L"Anna");
  Open();
  std::vector<std::wstring> names = Listed();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Default"}));
  EXPECT_EQ(settings->GetProfileList().GetText(), L"Anna");
  EXPECT_TRUE(settings->GetProfileList().IsEnabled());
  // The opening name is the profile that Cancel goes back to.
  EXPECT_EQ(settings->GetOpeningName(), L"Anna");
}

TEST_F(ProfileDialogsTest, ANewProfileStartsWithTheDefaultsSavedAndChosen) {
  Stored(L"Anna");
  Profile().Load(L"Anna");
  Open();
  bool cancelAllowed = false;
  // Set before the click, because the click runs the new-profile screen and returns only when that
  // run is over.
  frame.onFrame = [&] { AnswerNewProfile(L"Bert", &cancelAllowed); };
  settings->GetNewProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_TRUE(cancelAllowed);
  EXPECT_EQ(settings->GetNewProfileDialog(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Bert/settings.gpr"));
  EXPECT_EQ(Profile().Name, L"Bert");
  // The new profile takes the default of 1 and not the 0.3 of Anna, which was current when it was
  // made. The slider shows it as 100 and the music channel already plays at it.
  EXPECT_EQ(Profile().MusicVolume, 1.0f);
  EXPECT_EQ(settings->GetProfileList().GetText(), L"Bert");
  EXPECT_EQ(settings->GetMusic().GetPos(), 100.0f);
  // Item 1 stands for the default keyboard scheme, 0: the items are numbered the other way round
  // from the schemes.
  EXPECT_EQ(settings->GetShortcuts().GetCheckedItem(), 1);
  EXPECT_EQ(sound::SoundManager::Instance().GetVolume(S::MusicChannel), 1.0f);

  // The name of an existing profile starts that profile afresh, listed once.
  frame.onFrame = [&] { AnswerNewProfile(L"Anna"); };
  settings->GetNewProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  // Loaded into an object of its own, so the check sees what is on disk: 1 where Stored had
  // written 0.3, and 1024 x 768 where it had written 1280 x 1024.
  GameProfile anna;
  anna.Load(L"Anna");
  EXPECT_EQ(anna.MusicVolume, 1.0f);
  EXPECT_EQ(anna.Resolution, (gui::Size{1024, 768}));
  std::vector<std::wstring> names = Listed();
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Anna"), 1);

  // Cancelled: nothing changes.
  frame.onFrame = [] {
    auto* dialog = dynamic_cast<NewProfileDialog*>(gui::WindowManager::Instance().GetActiveWindow());
    ASSERT_NE(dialog, nullptr);
    dialog->GetCancelButton().NotifyParent(gui::ButtonNotify::Clicked);
  };
  settings->GetNewProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  // Anna and Bert, as before the cancelled run.
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(Profile().Name, L"Anna");
}

TEST_F(ProfileDialogsTest, ChoosingAProfileLoadsItAndADamagedOneIsReportedAndSkipped) {
  Stored(L"Anna", 0.3f);
  Stored(L"Bert", 0.7f);
  // The folder makes it a profile for the list, but its settings cannot be loaded.
  folder.Write("Players/Broken/settings.gpr", "<not an archive");
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();
  dialog.GetProfileList().SelectString(L"Bert");
  // Selecting the text does not count as the player's choice by itself here; the notification
  // stands for it.
  dialog.GetProfileList().NotifyParent(gui::EditBox::NotifyChanged);
  EXPECT_EQ(Profile().Name, L"Bert");
  EXPECT_FLOAT_EQ(dialog.GetMusic().GetPos(), 70.0f);
  EXPECT_FLOAT_EQ(sound::SoundManager::Instance().GetVolume(S::MusicChannel), 0.7f);

  dialog.GetProfileList().SelectString(L"Broken");
  dialog.GetProfileList().NotifyParent(gui::EditBox::NotifyChanged);
  ASSERT_EQ(dialog.messages.size(), 1u);
  EXPECT_NE(dialog.messages[0].find(L"settings.gpr"), std::wstring::npos) << dialog.messages[0];
  // A failed load leaves the application on the profile it had, and the box goes back to that name
  // so that the two agree.
  EXPECT_EQ(Profile().Name, L"Bert");
  EXPECT_EQ(dialog.GetProfileList().GetText(), L"Bert");
}

TEST_F(ProfileDialogsTest, DeletingRemovesOnlyThatProfilesFolderAfterAYes) {
  Stored(L"Anna");
  Stored(L"Default", 0.4f);
  // Begins with the name being deleted, so a deletion by prefix would be caught.
  Stored(L"Annabel");
  // A folder within the profile's folder: the deletion has to take everything below it as well.
  folder.Write("Players/Anna/Saves/one.sav", "saved game");
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();

  // No, or a box closed any other way, deletes nothing.
  for (std::uint32_t answer : {Box::ResultNo, gui::ResultCancel, 0xFFFFFFFFu}) {
    dialog.answer = answer;
    dialog.GetDeleteProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
    EXPECT_TRUE(HasFolder("Anna"));
  }
  EXPECT_EQ(dialog.messages.back(), S::DeleteQuestion);
  EXPECT_EQ(dialog.lastButtons, Box::ButtonYes | Box::ButtonNo);

  dialog.answer = Box::ResultYes;
  dialog.GetDeleteProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_FALSE(HasFolder("Anna"));
  EXPECT_TRUE(HasFolder("Annabel"));
  EXPECT_TRUE(HasFolder("Default"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Annabel/settings.gpr"));
  std::vector<std::wstring> names = Listed();
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Anna"), 0);
  // The default profile takes over, and is what Cancel now restores.
  EXPECT_EQ(Profile().Name, L"Default");
  EXPECT_FLOAT_EQ(Profile().MusicVolume, 0.4f);
  // Anna can no longer be restored, so the opening name moves on with the profile.
  EXPECT_EQ(dialog.GetOpeningName(), L"Default");

  // "Default" is never deleted.
  dialog.GetDeleteProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_TRUE(HasFolder("Default"));
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(ProfileDialogsTest, ANameLongerThanTheBoxShowsIsChosenAndDeletedAsItself) {
  // The played game's settings screen, and a name the box shows only the first 20 characters of: those
  // 20 are another profile's whole name.
  UseSampleResources(L"mainMenu/");
  // Exactly 20 characters; the long name adds 6 to them, and the box cuts it down to this one.
  const std::wstring shortName = L"Abcdefghijklmnopqrst";
  const std::wstring longName = shortName + L"Uvwxyz";
  Stored(shortName, 0.3f);
  Stored(longName, 0.7f);
  Stored(L"Default", 0.4f);
  folder.Write("Players/Abcdefghijklmnopqrst/Saves/one.sav", "saved game");
  Profile().Load(L"Default");
  ProbeSettings& dialog = Open();

  Pick(longName);
  // The text of the box names the wrong profile here. The screen has to go by the chosen list
  // item, or the deletion below would take the short-named profile and its saved game.
  EXPECT_EQ(dialog.GetProfileList().GetText(), shortName);
  EXPECT_EQ(Profile().Name, longName);
  EXPECT_FLOAT_EQ(Profile().MusicVolume, 0.7f);
  dialog.GetDeleteProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_FALSE(HasFolder("AbcdefghijklmnopqrstUvwxyz"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Abcdefghijklmnopqrst/Saves/one.sav"));
  std::vector<std::wstring> names = Listed();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{shortName, L"Default"}));

  // The short name, chosen in its turn, is its own profile.
  Pick(shortName);
  EXPECT_EQ(Profile().Name, shortName);
  EXPECT_FLOAT_EQ(Profile().MusicVolume, 0.3f);
}

TEST_F(ProfileDialogsTest, DeletingTheLastProfileAsksForANewOneThatCannotBeCancelled) {
  Stored(L"Anna");
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();
  // Starts as true, so that false afterwards can only come from the screen having been asked.
  bool cancelAllowed = true;
  frame.onFrame = [&] { AnswerNewProfile(L"Carl", &cancelAllowed); };
  // Two steps in one click: the question is answered Yes at once by the probe, then the
  // new-profile screen runs and is answered by the frame script.
  dialog.GetDeleteProfileButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_FALSE(cancelAllowed);
  EXPECT_FALSE(HasFolder("Anna"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Players/Carl/settings.gpr"));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Carl"}));
  EXPECT_EQ(Profile().Name, L"Carl");
  EXPECT_EQ(dialog.GetOpeningName(), L"Carl");
}

TEST_F(ProfileDialogsTest, WithAMissionLoadedTheProfileControlsAreDisabledButSettingsChange) {
  Stored(L"Anna");
  Profile().Load(L"Anna");
  // Done before the screen is opened, so that it starts with the mission already loaded.
  Game::Instance().SetGameFolder(L"Sample", true);
  ProbeSettings& dialog = Open();
  EXPECT_FALSE(dialog.GetProfileList().IsEnabled());
  EXPECT_FALSE(dialog.GetNewProfileButton().IsEnabled());
  EXPECT_FALSE(dialog.GetDeleteProfileButton().IsEnabled());
  Move(dialog.GetGamma(), 40.0f);
  EXPECT_FLOAT_EQ(Profile().Gamma, 0.4f);
}

// ---- the settings

TEST_F(ProfileDialogsTest, VolumesApplyAtOnceAndCancelPutsBackTheSavedOnes) {
  Stored(L"Anna", 0.3f);
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();
  sound::SoundManager& sound = sound::SoundManager::Instance();
  EXPECT_FLOAT_EQ(sound.GetVolume(S::MusicChannel), 0.3f);
  EXPECT_FLOAT_EQ(sound.GetVolume(S::EffectsChannel), 0.6f);

  Move(dialog.GetMusic(), 90.0f);
  EXPECT_FLOAT_EQ(sound.GetVolume(S::MusicChannel), 0.9f);
  Move(dialog.GetEffects(), 20.0f);
  EXPECT_FLOAT_EQ(sound.GetVolume(S::EffectsChannel), 0.2f);
  // One sound for each drag, although a drag notifies both the press and the change; both volume
  // sliders use the gamma slider's sound.
  EXPECT_EQ(dialog.sounds, (std::vector<std::wstring>{L"settings_gamma", L"settings_gamma"}));

  dialog.GetCancelButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_EQ(dialog.GetResult(), gui::ResultCancel);
  EXPECT_FLOAT_EQ(sound.GetVolume(S::MusicChannel), 0.3f);
  EXPECT_FLOAT_EQ(sound.GetVolume(S::EffectsChannel), 0.6f);
  EXPECT_FLOAT_EQ(Profile().MusicVolume, 0.3f);
  // Read back from disk: the volumes tried out were never left in the saved file.
  GameProfile saved;
  saved.Load(L"Anna");
  EXPECT_FLOAT_EQ(saved.MusicVolume, 0.3f);
}

TEST_F(ProfileDialogsTest, TheOtherSettingsAreStoredInTheProfileAndReadBack) {
  Stored(L"Anna");
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();
  // Item 1 is 1280 x 1024 and item 0 is 1024 x 768. For the shortcuts the order is reversed: the
  // stored scheme 1 shows as item 0, and checking item 1 below stores scheme 0.
  EXPECT_EQ(dialog.GetResolution().GetCheckedItem(), 1);
  EXPECT_EQ(dialog.GetShortcuts().GetCheckedItem(), 0);
  EXPECT_FLOAT_EQ(dialog.GetGameSpeed().GetPos(), 50.0f);
  Move(dialog.GetGameSpeed(), 75.0f);
  Move(dialog.GetGamma(), 25.0f);
  Check(dialog.GetShortcuts(), 1);
  EXPECT_EQ(Profile().KeyboardSheme, 0);
  Check(dialog.GetResolution(), 0);
  EXPECT_EQ(Profile().Resolution, (gui::Size{1024, 768}));
  EXPECT_EQ(dialog.sounds, (std::vector<std::wstring>{L"settings_gamma", L"settings_gamma", L"settings_shortcuts",
                                                       L"settings_resolution"}));
  // No scheme checked counts as scheme 1.
  Check(dialog.GetShortcuts(), -1);
  EXPECT_EQ(Profile().KeyboardSheme, 1);

  dialog.GetOkButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_EQ(dialog.GetResult(), gui::ResultOk);
  // The notice appears because the resolution on OK, 1024 x 768, differs from the 1280 x 1024 the
  // screen opened with. It offers OK alone, as there is nothing to decide.
  EXPECT_EQ(dialog.messages, (std::vector<std::wstring>{S::RestartNotice}));
  EXPECT_EQ(dialog.lastButtons, Box::ButtonOk);
  GameProfile saved;
  saved.Load(L"Anna");
  EXPECT_FLOAT_EQ(saved.GameSpeed, 0.75f);
  EXPECT_FLOAT_EQ(saved.Gamma, 0.25f);
  EXPECT_EQ(saved.KeyboardSheme, 1);
  EXPECT_EQ(saved.Resolution, (gui::Size{1024, 768}));
}

TEST_F(ProfileDialogsTest, ValuesTheControlsCannotShowAreKeptAndOnlyAChangedResolutionIsAnnounced) {
  // Saved twice: Stored writes ordinary settings, then the odd ones replace them in the same file.
  GameProfile odd = Stored(L"Anna");
  odd.Resolution = {800, 600};
  odd.GameSpeed = 1.5f;
  odd.KeyboardSheme = 7;
  odd.Save();
  Profile().Load(L"Anna");
  ProbeSettings& dialog = Open();
  // Neither item stands for 800 x 600 or scheme 7, nor the slider for 1.5; OK keeps them and says
  // nothing.
  EXPECT_EQ(dialog.GetResolution().GetCheckedItem(), -1);
  EXPECT_EQ(dialog.GetShortcuts().GetCheckedItem(), -1);
  // 1.5 would be position 150, and the slider stops at 100. The stored value must therefore not be
  // read back from an untouched control, or OK would turn 1.5 into 1.
  EXPECT_EQ(dialog.GetGameSpeed().GetPos(), 100.0f);
  dialog.GetOkButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_TRUE(dialog.messages.empty());
  GameProfile saved;
  saved.Load(L"Anna");
  EXPECT_EQ(saved.Resolution, (gui::Size{800, 600}));
  EXPECT_EQ(saved.GameSpeed, 1.5f);
  EXPECT_EQ(saved.KeyboardSheme, 7);

  // Choosing 1280 x 1024 and back again is no change either.
  ProbeSettings& again = Open();
  Check(again.GetResolution(), 1);
  Check(again.GetResolution(), 0);
  // Item 0 has just put 1024 x 768 into the profile, and no item stands for 800 x 600, so the
  // opening value is put back by hand. What counts is the resolution on OK against the one on
  // opening, not whether a control was used on the way.
  Profile().Resolution = {800, 600};
  again.GetOkButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_TRUE(again.messages.empty());
}

TEST_F(ProfileDialogsTest, EscapeInAModalRunLeavesTheProfileAsSaved) {
  Stored(L"Anna", 0.3f);
  Profile().Load(L"Anna");
  const std::string before = folder.Read("Players/Anna/settings.gpr");
  // Not made by Open, because DoModal creates and initialises the screen itself.
  ProbeSettings dialog(GameApplication::Instance());
  // Everything happens within one frame: the changes first, then the Escape key that ends the run,
  // so the screen has unsaved changes to undo.
  frame.onFrame = [&] {
    Move(dialog.GetMusic(), 100.0f);
    Move(dialog.GetGamma(), 10.0f);
    Check(dialog.GetResolution(), 0);
    const gui::MsgDataPtr key(new gui::DefKeyData(0, 0, input::KeyEscape, 0));
    dialog.SendMessage(gui::Message{gui::MsgKeyDown, 0, 0, key});
  };
  EXPECT_EQ(dialog.DoModal(), gui::ResultCancel);
  EXPECT_FLOAT_EQ(Profile().MusicVolume, 0.3f);
  EXPECT_FLOAT_EQ(Profile().Gamma, 0.8f);
  EXPECT_EQ(Profile().Resolution, (gui::Size{1280, 1024}));
  EXPECT_FLOAT_EQ(sound::SoundManager::Instance().GetVolume(S::MusicChannel), 0.3f);
  // The whole file is compared, so a save followed by a restoring save with any difference would
  // show too.
  EXPECT_EQ(folder.Read("Players/Anna/settings.gpr"), before);
}

TEST_F(ProfileDialogsTest, CancelWithoutAProfileNameGoesBackToTheNamelessDefaults) {
  Profile().Reset(L"");
  // Differs from the default of 1, so the check at the end tells a reset from a profile merely
  // left as it was on opening. Without a name there is no saved profile to load again.
  Profile().MusicVolume = 0.5f;
  ProbeSettings& dialog = Open();
  Move(dialog.GetGamma(), 10.0f);
  dialog.GetCancelButton().NotifyParent(gui::ButtonNotify::Clicked);
  EXPECT_EQ(Profile().Name, L"");
  EXPECT_EQ(Profile().Gamma, 1.0f);
  EXPECT_EQ(Profile().MusicVolume, 1.0f);
}

// ---- the played game's resources

TEST_F(ProfileDialogsTest, TheSampleResourcesMakeTheSettingsScreenWithEveryControl) {
  for (const wchar_t* menu : {L"mainMenu/", L"mainMenu_1280/"}) {
    UseSampleResources(menu);
    ProbeSettings& dialog = Open();
    for (gui::Window* control : std::initializer_list<gui::Window*>{
             &dialog.GetNewProfileButton(), &dialog.GetDeleteProfileButton(), &dialog.GetOkButton(),
             &dialog.GetCancelButton(), &dialog.GetProfileList(), &dialog.GetResolution(), &dialog.GetShortcuts(),
             &dialog.GetGamma(), &dialog.GetGameSpeed(), &dialog.GetMusic(), &dialog.GetEffects()}) {
      // A handle of 0 would mean that the resources hold no such control and no window was made
      // for it; the control's id is printed to tell which one.
      EXPECT_NE(control->GetHandle(), 0u) << control->GetControlId();
    }
    EXPECT_EQ(dialog.GetResolution().GetItemCount(), 2);
    // The profile list hears its list's picks and its drop button.
    EXPECT_EQ(dialog.GetProfileList().GetList().GetControlId(), gui::ComboBox::ListId);
    EXPECT_EQ(dialog.GetProfileList().GetButton().GetControlId(), gui::ComboBox::ButtonId);
    // The screen goes before the next round initialises the resource manager with the other menu's
    // resources.
    settings.reset();

    // The probe never opens a real message box, so its resource is looked up here on its own.
    EXPECT_NE(gui::ResourceManager::Instance().Find(Box::ResourceId), nullptr);
  }
}

}  // namespace profile_screens_test
