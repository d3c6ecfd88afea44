// The GUI resource files: every class through the writer and back in both archive forms, the files
// of older class versions, damaged files, and the resource manager's reading of a GUI folder.
#include <filesystem>
#include <string>

#include "Engine/render/FontManager.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "ResourceTestSupport.h"

namespace gui_test {
namespace {

using gui::ResourceManager;

// A resource of another class makes the cast throw std::bad_cast, which fails the test. The result
// refers into the resource, so the caller has to keep the owning pointer in a variable.
const gui::DialogResource& AsDialog(const gui::GUIBaseResourcePtr& resource) {
  return dynamic_cast<const gui::DialogResource&>(*resource);
}

// The index is the zero-based position in dialog.controls, so in an unchanged EveryControlDialog
// index 2 has the control id id * 100 + 3. An index past the end or a wrong class throws and fails
// the test.
template <class T>
const T& ControlAt(const gui::DialogResource& dialog, std::size_t index) {
  return dynamic_cast<const T&>(*dialog.controls.at(index));
}

// The path is made absolute and closed with a slash before it becomes the root of the context, so
// the fixtures are found whatever directory the test runs in.
poly::PolyContext FixtureFolder() {
  return poly::PolyContext(poly::PolyContext_Impl_CRT::Create(
      common::NarrowToWide((std::filesystem::absolute(TEST_DATA_DIR).string() + "/").c_str())));
}

// ---- the archive forms

class ResourceFormatTest : public ResourceTest, public testing::WithParamInterface<gui::ResourceFormat> {};

// Saves the sample dialog and reads it back in the form given by the parameter. The expected
// numbers are those set in EveryControlDialog and have to be changed together with it.
TEST_P(ResourceFormatTest, EveryClassReadsBackAsWritten) {
  gui::SaveResourceFile(*EveryControlDialog(3), L"every", Folder(), GetParam());
  // Kept in a variable because dialog and the control references below point into it.
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"every", Folder(), GetParam());
  const gui::DialogResource& dialog = AsDialog(read);
  EXPECT_EQ(dialog.GetResourceType(), gui::ResourceType::Dialog);
  EXPECT_EQ(dialog.id, 3);
  EXPECT_EQ(dialog.rectangle, R(10, 20, 210, 170));
  EXPECT_EQ(dialog.style, TopLevelVisible | gui::WindowStyle::NoResize);
  EXPECT_EQ(dialog.textureName, L"a.dds");
  EXPECT_EQ(dialog.clientOffset, R(1, 2, 3, 4));
  EXPECT_EQ(dialog.fontName, L"Dialog font");
  ASSERT_EQ(dialog.controls.size(), 13u);

  // The types by position, in the order in which EveryControlDialog adds its controls. They are
  // written as plain numbers, so renumbering the resource types would fail here.
  const std::int32_t types[] = {7, 5, 6, 9, 13, 11, 14, 15, 16, 17, 18, 19, 20};
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(dialog.controls[i]->GetResourceType(), types[i]) << i;
    EXPECT_EQ(dialog.controls[i]->controlId, 301 + static_cast<std::int32_t>(i));
    EXPECT_EQ(dialog.controls[i]->textureName, L"b.dds");
  }
  // The plain control is the one that was given a tool tip and a font of its own.
  EXPECT_EQ(dialog.controls[0]->toolTipId, 77);
  EXPECT_EQ(dialog.controls[0]->fontName, L"Small");
  EXPECT_EQ(ControlAt<gui::LabelResource>(dialog, 2).caption, L"Label");
  // Exact comparison of floats works here because 0.5 and 1.0 have exact binary forms.
  EXPECT_EQ(ControlAt<gui::LabelResource>(dialog, 2).color.g, 0.5f);
  EXPECT_EQ(ControlAt<gui::ButtonResource>(dialog, 3).caption, L"OK");
  // Slot 4 is the one the sample dialog colours red, so this also shows that the array keeps its
  // positions.
  EXPECT_EQ(ControlAt<gui::ButtonResource>(dialog, 3).textColor[4].r, 1.0f);
  EXPECT_EQ(ControlAt<gui::ScrollListResource>(dialog, 4).textColor[2].g, 1.0f);
  const auto& slider = ControlAt<gui::SliderResource>(dialog, 5);
  EXPECT_EQ(slider.line, (gui::Size{30, 2}));
  EXPECT_EQ(slider.thumbTexCoords, R(5, 6, 7, 8));
  EXPECT_EQ(ControlAt<gui::ScrollBarResource>(dialog, 6).texCoordsTrack, R(16, 0, 24, 8));
  const auto& listBox = ControlAt<gui::ListBoxResource>(dialog, 7);
  // The two scroll bars are members of the list box, not entries of dialog.controls, and come back
  // with their own ids 1 and 2.
  EXPECT_EQ(listBox.scroll.controlId, 1);
  EXPECT_EQ(listBox.scroll.texCoordsThumb, R(1, 1, 2, 2));
  EXPECT_EQ(listBox.scrollH.controlId, 2);
  EXPECT_EQ(listBox.maxSize, (gui::Size{120, 80}));
  EXPECT_EQ(listBox.selectTextColor.a, 1.0f);
  EXPECT_EQ(listBox.itemInterval, 5);
  EXPECT_EQ(ControlAt<gui::EditBoxResource>(dialog, 8).selBkColor.b, 1.0f);
  const auto& combo = ControlAt<gui::ComboBoxResource>(dialog, 9);
  EXPECT_EQ(combo.textColor.r, 0.5f);
  // The list box and the button are parts held inside the combo box. Their ids, 6 and 4, differ
  // from the list box's scroll bar ids, so a mix-up of nested parts would show.
  EXPECT_EQ(combo.listBox.controlId, 6);
  EXPECT_EQ(combo.listBox.maxSize, (gui::Size{50, 100}));
  EXPECT_EQ(combo.button.controlId, 4);
  EXPECT_EQ(combo.button.caption, L"v");
  const auto& progress = ControlAt<gui::ProgressBarResource>(dialog, 10);
  // A negative offset checks that the sign survives both forms.
  EXPECT_EQ(progress.offsetY, -2);
  EXPECT_EQ(progress.barCoords, R(0, 0, 30, 4));
  EXPECT_EQ(progress.progressType, 2);
  const auto& multi = ControlAt<gui::MultiButtonResource>(dialog, 11);
  ASSERT_EQ(multi.items.size(), 3u);
  EXPECT_EQ(multi.items[2].id, 9);
  EXPECT_EQ(multi.items[1].coords, R(0, 10, 50, 20));
  // This control comes after the other twelve, so reading a value too many or too few in an
  // earlier one would be likely to show here as well.
  const auto& check = ControlAt<gui::CheckControlResource>(dialog, 12);
  ASSERT_EQ(check.items.size(), 2u);
  EXPECT_EQ(check.items[1].coords, R(10, 0, 20, 10));
  EXPECT_EQ(check.coordsMixed, R(20, 0, 30, 10));
}

// Runs the round trip once for each of the two forms.
INSTANTIATE_TEST_SUITE_P(Forms, ResourceFormatTest,
                         testing::Values(gui::ResourceFormat::Xml, gui::ResourceFormat::Binary));

TEST_F(ResourceTest, TheListBoxWritesBothSizeItemsAndTheComboBoxItsPartsInOrder) {
  gui::SaveResourceFile(*EveryControlDialog(1), L"every.xml", Folder());
  const std::string text = temp.Read("every.xml");
  // The second search starts where the first one matched, so finding MaxSize proves that it is
  // written after MaxHeight. A file of list box version 1 yields the height alone, as
  // ListBoxSizesFollowTheStoredVersion shows.
  const auto maxHeight = text.find("<MaxHeight>");
  ASSERT_NE(maxHeight, std::string::npos);
  EXPECT_NE(text.find("<MaxSize>", maxHeight), std::string::npos);
  // A combo box: the edit-box items, then a whole list box, then a whole button.
  const auto combo = text.find("class_name=\"ComboBox\"");
  ASSERT_NE(combo, std::string::npos);
  // These searches start at the combo box because the dialog has a button, a list box and an edit
  // box of its own before it, and a search from the top would find those.
  const auto edit = text.find("<EditBoxResource", combo);
  const auto list = text.find("<ListBox", combo);
  const auto button = text.find("<Button", combo);
  EXPECT_LT(edit, list);
  EXPECT_LT(list, button);
  // The first Resource element is expected to be the dialog itself, under class id 1.
  EXPECT_EQ(text.find("<Resource class_id=\"1\" class_name=\"Dialog\""), text.find("<Resource "));
}

TEST_F(ResourceTest, ImageSizesAreTheTextureRectangleAndAFifthOfItForStrips) {
  gui::LabelResource label;
  // Label: 110 - 10 = 100 wide and 40 - 20 = 20 high, the whole rectangle.
  label.texCoords = R(10, 20, 110, 40);
  EXPECT_EQ(label.GetImageSize(), (gui::Size{100, 20}));
  gui::ButtonResource button;
  // A button's rectangle is a strip of five images side by side: 120 / 5 = 24 wide, with the full
  // height of 16. The icon below follows the same rule, 50 / 5 = 10.
  button.texCoords = R(0, 0, 120, 16);
  EXPECT_EQ(button.GetImageSize(), (gui::Size{24, 16}));
  gui::IconResource icon;
  icon.texCoords = R(0, 0, 50, 10);
  EXPECT_EQ(icon.GetImageSize(), (gui::Size{10, 10}));
  EXPECT_EQ(icon.GetResourceType(), 8);
  EXPECT_EQ(gui::GUIBaseResource().GetResourceType(), 0);
}

// The list is saved as the root of its own file, without a dialog around it. Its icons are
// elements of the vector rather than pointers, so their fields are checked directly.
TEST_F(ResourceTest, AnIconListKeepsItsIconsByValue) {
  gui::IconListResource list;
  list.id = 4;
  list.icons.resize(2);
  list.icons[1].texCoords = R(0, 0, 50, 10);
  list.icons[1].id = 9;
  gui::SaveResourceFile(list, L"icons.xml", Folder());
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"icons.xml", Folder());
  const auto& icons = dynamic_cast<const gui::IconListResource&>(*read);
  ASSERT_EQ(icons.icons.size(), 2u);
  EXPECT_EQ(icons.icons[1].id, 9);
  EXPECT_EQ(icons.icons[1].texCoords, R(0, 0, 50, 10));
}

// ---- files of older class versions

TEST_F(ResourceTest, BaseVersionZeroHasNoInsetsTheDefaultFontAndControlsNoToolTip) {
  // Version 0 yields neither insets, font nor tool tips. Those members must come back as zeros and
  // the default font, while the rectangle and the captions still read as usual.
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"dialog-base-v0.xml", FixtureFolder());
  const gui::DialogResource& dialog = AsDialog(read);
  EXPECT_EQ(dialog.clientOffset, R(0, 0, 0, 0));
  EXPECT_EQ(dialog.fontName, render::FontManager::DefaultFont);
  EXPECT_EQ(dialog.rectangle, R(10, 20, 210, 170));
  ASSERT_EQ(dialog.controls.size(), 13u);
  EXPECT_EQ(dialog.controls[0]->toolTipId, 0);
  // The sample label has the insets (0, 8, 0, 8); read from version 0 it has none, so the rule
  // holds for controls as well as for the dialog.
  EXPECT_EQ(dialog.controls[2]->clientOffset, R(0, 0, 0, 0));
  EXPECT_EQ(ControlAt<gui::LabelResource>(dialog, 2).caption, L"Label");
}

// One version later the insets and the tool tip are read from the file, and the font is still
// filled in.
TEST_F(ResourceTest, BaseVersionOneHasInsetsAndTheDefaultFont) {
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"dialog-base-v1.xml", FixtureFolder());
  const gui::DialogResource& dialog = AsDialog(read);
  EXPECT_EQ(dialog.clientOffset, R(1, 2, 3, 4));
  EXPECT_EQ(dialog.fontName, render::FontManager::DefaultFont);
  EXPECT_EQ(dialog.controls[0]->toolTipId, 77);
}

TEST_F(ResourceTest, AnEmptyFontReadsAsTheDefaultFont) {
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"dialog-font-empty.xml", FixtureFolder());
  // A font that is stored but empty is treated like a font that is not stored at all.
  EXPECT_EQ(AsDialog(read).fontName, render::FontManager::DefaultFont);
}

TEST_F(ResourceTest, ListBoxSizesFollowTheStoredVersion) {
  // One file per list box version. The combo box holds a list box of its own, which has to follow
  // the same version rules, hence the second size.
  struct Case {
    const wchar_t* file;
    gui::Size listSize;
    gui::Size comboListSize;
    float textAlpha;
  };
  // Version 0 yields no size, version 1 the height alone, so the width stays 0, and version 2
  // both. From version 3 the text colour is read too; before that its alpha is 0.
  const Case cases[] = {
      {L"dialog-listbox-v0.xml", {0, 0}, {0, 0}, 0.0f},
      {L"dialog-listbox-v1.xml", {0, 80}, {0, 100}, 0.0f},
      {L"dialog-listbox-v2.xml", {120, 80}, {50, 100}, 0.0f},
      {L"dialog-listbox-v3.xml", {120, 80}, {50, 100}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file, c.file + std::wcslen(c.file)));
    const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(c.file, FixtureFolder());
    const gui::DialogResource& dialog = AsDialog(read);
    const auto& list = ControlAt<gui::ListBoxResource>(dialog, 7);
    EXPECT_EQ(list.maxSize, c.listSize);
    // The interval reads 2 in these four files, not the 5 that EveryControlDialog sets.
    EXPECT_EQ(list.itemInterval, 2);
    EXPECT_EQ(list.textColor.a, c.textAlpha);
    EXPECT_EQ(list.scroll.texCoordsThumb, R(1, 1, 2, 2));
    const auto& combo = ControlAt<gui::ComboBoxResource>(dialog, 9);
    EXPECT_EQ(combo.listBox.maxSize, c.comboListSize);
    EXPECT_EQ(combo.button.caption, L"v");
    // What follows the list boxes still reads.
    EXPECT_EQ(ControlAt<gui::CheckControlResource>(dialog, 12).coordsMixed, R(20, 0, 30, 10));
  }
}

TEST_F(ResourceTest, ProgressBarVersionZeroIsAColourBar) {
  const gui::GUIBaseResourcePtr read = gui::LoadResourceFile(L"dialog-progress-v0.xml", FixtureFolder());
  // Version 0 yields progress type 1, where the sample dialog has 2. The offset is still taken
  // from the file.
  const auto& progress = ControlAt<gui::ProgressBarResource>(AsDialog(read), 10);
  EXPECT_EQ(progress.progressType, 1);
  EXPECT_EQ(progress.offsetX, 3);
}

// ---- damaged files

// dialog-class-twice.xml: a control repeats the class name of another under a new class id, which
// crashed the archive library.
TEST_F(ResourceTest, DamagedDialogFilesRaiseAnArchiveErrorNamingTheFile) {
  // The three files must end in the same exception type. Any other exception is not caught here
  // and fails the test, and ADD_FAILURE is reached only when the load returns normally.
  for (const wchar_t* file : {L"dialog-unknown-key.xml", L"dialog-null-control.xml", L"dialog-class-twice.xml"}) {
    try {
      gui::LoadResourceFile(file, FixtureFolder());
      ADD_FAILURE() << "no error";
    } catch (const common::archive_error& error) {
      // Searched for rather than compared, since the path may carry the folder in front of the
      // file name.
      EXPECT_NE(error.path().find(file), std::wstring::npos);
    }
  }
  // Ends in the middle of the root tag, so the archive cannot even be opened.
  temp.Write("cut.xml", "<?xml version=\"1.0\"?>\n<boost_serialization");
  EXPECT_THROW(gui::LoadResourceFile(L"cut.xml", Folder()), common::archive_error);
}

TEST_F(ResourceTest, APathLeavingTheFolderIsRefusedNamingIt) {
  try {
    // The test writes no such file: the error has to be about the path leaving the folder, not
    // about a missing file. The message must repeat the path as it was given.
    gui::LoadResourceFile(L"../secret.xml", Folder());
    ADD_FAILURE() << "no error";
  } catch (const common::access_violation_error& error) {
    EXPECT_NE(error.message().find(L"../secret.xml"), std::wstring::npos);
  }
}

// ---- the resource manager

TEST_F(ResourceTest, TheManagerKeepsDialogsAndTheirControlsByIdFirstComeFirstServed) {
  // The dialogs start with the control ids 101 to 113 and 201 to 213. Two controls of the second
  // are then given ids that the first dialog has already taken.
  gui::DialogResourcePtr first = EveryControlDialog(1);
  gui::DialogResourcePtr second = EveryControlDialog(2);
  second->controls[0]->controlId = 101;  // taken by dialog 1's first control
  second->controls[1]->controlId = 1;    // taken by dialog 1
  gui::GUIBaseResourcePtr icon(new gui::IconResource());
  // The names 0, 1000 and 5000 have no file, yet Initialize succeeds, so these entries are not
  // opened as dialogs. For an entry such as 2 a missing file is an error, as
  // AFailedInitializeKeepsWhatTheManagerHeld shows.
  WriteFolder({{0, L"zero"}, {1, L"first"}, {2, L"second"}, {3, L"icon"}, {1000, L"control"}, {5000, L"far"}},
              {{L"first.xml", first}, {L"second.xml", second}, {L"icon.xml", icon}});
  ResourceManager& manager = ResourceManager::Instance();
  // The result is 1 although two dialogs are read, so it is a success value and not a count.
  EXPECT_EQ(manager.Initialize(L"IDmap.xml", Folder()), 1);

  EXPECT_EQ(manager.Find(1)->GetResourceType(), gui::ResourceType::Dialog);
  EXPECT_EQ(dynamic_cast<gui::DialogResource*>(manager.Find(1))->id, 1);
  EXPECT_EQ(dynamic_cast<gui::DialogResource*>(manager.Find(2))->id, 2);
  EXPECT_EQ(manager.Find(3), nullptr);  // not a dialog: not kept
  // The same object, not a copy: a control found by id is the one its dialog holds.
  EXPECT_EQ(manager.Find(101), dynamic_cast<gui::DialogResource*>(manager.Find(1))->controls[0].get());
  EXPECT_EQ(manager.Find(202), nullptr);  // dialog 2's picture went under the taken id 1
  ASSERT_NE(manager.Find(203), nullptr);
  EXPECT_EQ(manager.Find(203)->GetResourceType(), gui::ResourceType::Label);
  ASSERT_NE(manager.Find(213), nullptr);
  EXPECT_EQ(manager.Find(213)->GetResourceType(), gui::ResourceType::CheckControl);
  EXPECT_EQ(manager.Find(0), nullptr);
  // Two dialogs, the 13 controls of the first and 13 - 2 = 11 of the second, whose other two lost
  // their ids. The parts nested in list boxes and combo boxes are not counted.
  EXPECT_EQ(manager.GetResources().size(), 2u + 13u + 11u);
  EXPECT_EQ(manager.GetIdMap().FindName(5000), L"far");
  EXPECT_EQ(manager.GetIdMap().FindId(L"second"), 2u);
  // After loading, the manager's context and its folder share one implementation object.
  EXPECT_EQ(manager.GetContext().GetPointer(), manager.GetFolder().GetPointer());
}

TEST_F(ResourceTest, ADialogWhoseIdIsTakenStillOwnsTheControlsStoredFromIt) {
  gui::DialogResourcePtr first = EveryControlDialog(1);
  // Dialog 1 is stored before dialog 3, so id 3 already belongs to this control when dialog 3
  // arrives.
  first->controls[0]->controlId = 3;  // takes dialog 3's id
  WriteFolder({{1, L"first"}, {3, L"third"}}, {{L"first.xml", first}, {L"third.xml", EveryControlDialog(3)}});
  ResourceManager& manager = ResourceManager::Instance();
  EXPECT_EQ(manager.Initialize(L"IDmap.xml", Folder()), 1);
  ASSERT_NE(manager.Find(3), nullptr);
  EXPECT_EQ(manager.Find(3)->GetResourceType(), gui::ResourceType::Control);
  // Dialog 3 is not found, but lives on with its controls.
  ASSERT_NE(manager.Find(303), nullptr);
  // 303 is the third control of dialog 3, its label. Reading the caption uses the object itself,
  // which must therefore still be alive.
  EXPECT_EQ(dynamic_cast<gui::LabelResource&>(*manager.Find(303)).caption, L"Label");
}

TEST_F(ResourceTest, TheMessageBoxIdsResolveWhateverTheIdMapHolds) {
  // Two conflicts are set up: id 10003 has a foreign name, and the name ID_MSGBOX_OK sits on id
  // 1500. After Initialize both directions must give the message box pair instead.
  WriteFolder({{10003, L"SOMETHING_ELSE"}, {1500, L"ID_MSGBOX_OK"}}, {});
  ResourceManager& manager = ResourceManager::Instance();
  // No dialog was there to load, and the result is 0, not an exception.
  EXPECT_EQ(manager.Initialize(L"IDmap.xml", Folder()), 0);
  const wchar_t* names[] = {L"ID_MSGBOX_TEXT", L"ID_MSGBOX_SCROLL", L"ID_MSGBOX_OK",   L"ID_MSGBOX_CANCEL",
                            L"ID_MSGBOX_YES",  L"ID_MSGBOX_NO",     L"ID_MSGBOX_PREV", L"ID_MSGBOX_NEXT"};
  // The names are in id order: i = 2 is ID_MSGBOX_OK and gives 10001 + 2 = 10003, the id that had
  // the foreign name.
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(manager.GetIdMap().FindId(names[i]), 10001 + i);
    EXPECT_EQ(manager.GetIdMap().FindName(10001 + i), names[i]);
  }
  EXPECT_EQ(manager.GetIdMap().GetUsage().at(10003).owners.count(0), 1u);
  EXPECT_EQ(manager.GetIdMap().GetRanges()[2].first, 32000u);
}

TEST_F(ResourceTest, AFailedInitializeKeepsWhatTheManagerHeld) {
  WriteFolder({{1, L"first"}}, {{L"first.xml", EveryControlDialog(1)}});
  ResourceManager& manager = ResourceManager::Instance();
  manager.Initialize(L"IDmap.xml", Folder());
  // The raw pointer is compared again after the failed loads, so it must still refer to the dialog
  // held by the manager.
  gui::GUIBaseResource* kept = manager.Find(1);
  const poly::PolyContext keptFolder = manager.GetFolder();

  testing_support::TempFolder other;
  const poly::PolyContext otherFolder(poly::PolyContext_Impl_CRT::Create(other.Root()));
  // The second folder has one dialog that can be read and one name without a file. The load must
  // fail as a whole and leave nothing of the good dialog behind.
  gui::detail::ResourceIDMap map;
  map.Add(1, L"good");
  map.Add(2, L"missing");
  gui::SaveIdMapFile(map, L"IDmap.xml", otherFolder);
  gui::SaveResourceFile(*EveryControlDialog(5), L"good.xml", otherFolder);
  try {
    manager.Initialize(L"IDmap.xml", otherFolder);
    ADD_FAILURE() << "no error";
  } catch (const common::exception& error) {
    EXPECT_NE(error.message().find(L"missing.xml"), std::wstring::npos);
  }
  // Here the id map itself is missing, so the load fails at its first file.
  EXPECT_THROW(manager.Initialize(L"none.xml", otherFolder), common::exception);
  // The same pointer as before means that the old dialog was neither dropped nor read again. 501
  // would be the first control of dialog 5 from the other folder.
  EXPECT_EQ(manager.Find(1), kept);
  EXPECT_EQ(manager.Find(501), nullptr);
  EXPECT_EQ(manager.GetIdMap().FindId(L"first"), 1u);
  EXPECT_EQ(manager.GetFolder().GetPointer(), keptFolder.GetPointer());
}

TEST_F(ResourceTest, ADamagedIdMapNamesItsFile) {
  // Cut off inside the root tag. The error has to name the id map, since a load opens several
  // files.
  temp.Write("IDmap.xml", "<?xml version=\"1.0\"?><boost_serialization signature=\"serialization::archive\"");
  try {
    ResourceManager::Instance().Initialize(L"IDmap.xml", Folder());
    ADD_FAILURE() << "no error";
  } catch (const common::archive_error& error) {
    EXPECT_NE(error.path().find(L"IDmap.xml"), std::wstring::npos);
  }
}

TEST_F(ResourceTest, ADialogNameLeavingTheFolderIsRefused) {
  // A name in the id map becomes a file name, so it has to pass the same folder check as a path
  // given to LoadResourceFile.
  WriteFolder({{1, L"../outside"}}, {});
  EXPECT_THROW(ResourceManager::Instance().Initialize(L"IDmap.xml", Folder()), common::access_violation_error);
}

}  // namespace
}  // namespace gui_test
