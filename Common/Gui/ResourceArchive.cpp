// Archive forms of the GUI resources and the id map, their export keys and class versions, and the
// resource files. Everything that serializes a resource lives here, so the keys and versions are
// declared once.
#include "Foundation/common/Serialization.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/split_member.hpp>

#include "Engine/render/FontManager.h"
#include "Foundation/math/MathArchive.h"
#include "Gui/GuiArchive.h"
#include "Gui/ResourceFile.h"

// Moves GUI resources between memory and XML or binary Boost archives. A load opens an archive
// file, and ReadResourceItem reads one pointer item whose export key picks the class to build;
// that class's serialize then runs its base's serialize before its own items. The order and names
// of the items are the file format, so a new item goes in under a higher class version. The
// versions declared here have to match the limits passed to CheckClassVersion further down, and a
// resource class not listed has Boost's default version 0.
BOOST_CLASS_VERSION(gui::GUIBaseResource, 2)
BOOST_CLASS_VERSION(gui::ControlResource, 1)
BOOST_CLASS_VERSION(gui::ListBoxResource, 4)
BOOST_CLASS_VERSION(gui::ComboBoxResource, 1)
BOOST_CLASS_VERSION(gui::ProgressBarResource, 1)

BOOST_CLASS_IMPLEMENTATION(gui::detail::ResourceIDMap, boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(gui::detail::ResourceIDMap, boost::serialization::track_never)
BOOST_CLASS_TRACKING(gui::MultiButtonResource::Item, boost::serialization::track_never)
BOOST_CLASS_TRACKING(gui::CheckControlResource::Item, boost::serialization::track_never)

BOOST_CLASS_EXPORT_KEY2(gui::GUIBaseResource, "ResourceBase")
BOOST_CLASS_EXPORT_KEY2(gui::GUIResource, "Resource")
BOOST_CLASS_EXPORT_KEY2(gui::DialogResource, "Dialog")
BOOST_CLASS_EXPORT_KEY2(gui::IconResource, "Icon")
BOOST_CLASS_EXPORT_KEY2(gui::IconListResource, "IconList")
BOOST_CLASS_EXPORT_KEY2(gui::ControlResource, "Control")
BOOST_CLASS_EXPORT_KEY2(gui::PictureResource, "Picture")
BOOST_CLASS_EXPORT_KEY2(gui::LabelResource, "Label")
BOOST_CLASS_EXPORT_KEY2(gui::ButtonResource, "Button")
BOOST_CLASS_EXPORT_KEY2(gui::SliderResource, "Slider")
BOOST_CLASS_EXPORT_KEY2(gui::ScrollListResource, "Scroll")
BOOST_CLASS_EXPORT_KEY2(gui::ScrollBarResource, "ScrollBar")
BOOST_CLASS_EXPORT_KEY2(gui::ListBoxResource, "ListBox")
BOOST_CLASS_EXPORT_KEY2(gui::EditBoxResource, "EditBox")
BOOST_CLASS_EXPORT_KEY2(gui::ComboBoxResource, "ComboBox")
BOOST_CLASS_EXPORT_KEY2(gui::ProgressBarResource, "ProgressBar")
BOOST_CLASS_EXPORT_KEY2(gui::MultiButtonResource, "MultiButton")
BOOST_CLASS_EXPORT_KEY2(gui::CheckControlResource, "CheckControl")
// The item records are written by value, so their keys never reach a file; they name the classes for
// the registry all the same.
BOOST_CLASS_EXPORT_KEY2(gui::MultiButtonResource::Item, "Item")
BOOST_CLASS_EXPORT_KEY2(gui::CheckControlResource::Item, "StateCoords")

namespace gui {

using boost::serialization::make_nvp;

namespace {

// A damaged dialog file the library itself would accept.
[[noreturn]] void RaiseDamagedResource(const char* what) {
  // Raises the library's own exception type, so a refused entry travels the same error path as a
  // failure found by Boost itself.
  throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception, what);
}

}  // namespace

// One body serves both directions: the operator writes on saving and reads on loading. On saving,
// version is the declared class version, so every item is written; on loading it is the one stored
// in the file. The cached descriptor is left out, as it can be made again from the fields.
template <class Archive>
void GUIBaseResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 2, "gui::GUIBaseResource");
  ar& make_nvp("Rectangle", rectangle);
  ar& make_nvp("Style", style);
  ar& make_nvp("Texture", textureName);
  ar& make_nvp("TexCoords", texCoords);
  // A version 0 file ends before this item and a version 1 file after it. For version 1 the offset
  // is read and the font stays the default that the constructor set.
  if (version >= 1) ar& make_nvp("ClientOffset", clientOffset);
  if (version >= 2) {
    ar& make_nvp("Font", fontName);
    // An empty name in a file is replaced on loading only; saving leaves the object as it is.
    if (Archive::is_loading::value && fontName.empty()) fontName = render::FontManager::DefaultFont;
  }
}

template <class Archive>
void GUIResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::GUIResource");
  // base_object runs the base's serialize with the base's own class version, so base and derived
  // layouts can change independently. It also registers the relation between the two classes,
  // which Boost needs to load a derived object through a base pointer.
  ar& make_nvp("GUIBaseResource", boost::serialization::base_object<GUIBaseResource>(*this));
  ar& make_nvp("ID", id);
}

// The version is ignored because saving writes just the newest layout; load has to read the items
// in this same order.
template <class Archive>
void DialogResource::save(Archive& ar, unsigned) const {
  ar& make_nvp("GUIResource", boost::serialization::base_object<GUIResource>(*this));
  // Written as the library writes a vector of pointers: each item carries its class's key.
  const boost::serialization::collection_size_type count(controls.size());
  ar << make_nvp("count", count);
  const boost::serialization::item_version_type itemVersion(0);
  ar << make_nvp("item_version", itemVersion);
  for (const ControlResourcePtr& control : controls) {
    // Saving through a pointer makes Boost record the key of the object's real class, so a button
    // comes back as a ButtonResource. The local variable is needed because make_nvp takes a
    // reference and get() returns a temporary.
    ControlResource* raw = control.get();
    ar << make_nvp("item", raw);
  }
}

template <class Archive>
void DialogResource::load(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::DialogResource");
  ar& make_nvp("GUIResource", boost::serialization::base_object<GUIResource>(*this));
  boost::serialization::collection_size_type count;
  ar >> make_nvp("count", count);
  // Archives of library version 3 or lower have no item version after the count; from version 4 on
  // it is there. The value is not used, but it has to be read to bring the archive to the first
  // item.
  if (boost::serialization::library_version_type(3) < ar.get_library_version()) {
    boost::serialization::item_version_type itemVersion(0);
    ar >> make_nvp("item_version", itemVersion);
  }
  // Grows as the items arrive: a damaged count allocates nothing.
  controls.clear();
  // If the count says 1000 and the file holds three items, three controls are appended and the
  // fourth read fails.
  for (std::size_t i = 0; i < count; ++i) {
    ControlResourcePtr control;
    common::LoadPointer(ar, "item", control, common::PointerOwnership::Owned);
    // A null pointer is valid content to Boost, so it takes this check to keep the promise that
    // controls holds no null.
    if (!control) RaiseDamagedResource("a null entry in Controls");
    controls.push_back(std::move(control));
  }
}

template <class Archive>
void DialogResource::serialize(Archive& ar, unsigned version) {
  // Calls save or load depending on the archive's direction. Both are needed here because the
  // pointers are read through LoadPointer and checked, while writing goes straight to the archive.
  boost::serialization::split_member(ar, *this, version);
}

template <class Archive>
void IconResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::IconResource");
  // An icon adds no items, yet it has a level and version of its own in the file; dropping this
  // level would change the layout.
  ar& make_nvp("GUIResource", boost::serialization::base_object<GUIResource>(*this));
}

template <class Archive>
void IconListResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::IconListResource");
  ar& make_nvp("GUIResource", boost::serialization::base_object<GUIResource>(*this));
  // The icons are held by value, so they are written without a class key, unlike the controls of a
  // dialog.
  ar& make_nvp("Icons", icons);
}

template <class Archive>
void ControlResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "gui::ControlResource");
  ar& make_nvp("GUIBaseResource", boost::serialization::base_object<GUIBaseResource>(*this));
  ar& make_nvp("ControlId", controlId);
  // Controls from version 0 files keep tool tip id 0.
  if (version >= 1) ar& make_nvp("ToolTipId", toolTipId);
}

template <class Archive>
void PictureResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::PictureResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
}

template <class Archive>
void LabelResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::LabelResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Caption", caption);
  ar& make_nvp("Color", color);
}

template <class Archive>
void ButtonResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::ButtonResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Caption", caption);
  // Boost writes a built-in array as a count followed by its elements. On reading, a count above
  // five raises an error, and a smaller one leaves the remaining colours as they were.
  ar& make_nvp("TextColor", textColor);
}

template <class Archive>
void ScrollListResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::ScrollListResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("TextColor", textColor);
}

template <class Archive>
void SliderResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::SliderResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Line", line);
  ar& make_nvp("Thumb", thumb);
  // The item name differs from the field name. XML archives compare names on reading, so the
  // spelling in the file has to stay even if the field is renamed.
  ar& make_nvp("LineTextCoords", lineTexCoords);
  ar& make_nvp("ThumbTextCoords", thumbTexCoords);
}

template <class Archive>
void ScrollBarResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::ScrollBarResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("TextCoordsButton", texCoordsButton);
  ar& make_nvp("TextCoordsThumb", texCoordsThumb);
  ar& make_nvp("TextCoordsTrack", texCoordsTrack);
}

// Writes the version 4 layout, including the older size item that load still expects at this
// place.
template <class Archive>
void ListBoxResource::save(Archive& ar, unsigned) const {
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Scroll", scroll);
  ar& make_nvp("ScrollH", scrollH);
  ar& make_nvp("Coords", coords);
  // Both size items, so that readers of the older layouts still find theirs.
  ar& make_nvp("MaxHeight", maxSize);
  ar& make_nvp("MaxSize", maxSize);
  ar& make_nvp("TextColor", textColor);
  ar& make_nvp("SelectionColor", selectionColor);
  ar& make_nvp("FocusColor", focusColor);
  ar& make_nvp("SelectTextColor", selectTextColor);
  ar& make_nvp("ItemInterval", itemInterval);
}

template <class Archive>
void ListBoxResource::load(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 4, "gui::ListBoxResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Scroll", scroll);
  ar& make_nvp("ScrollH", scrollH);
  ar& make_nvp("Coords", coords);
  // Version 1 stored the height alone, as one integer: 120 becomes a size of width 0 and height
  // 120. Version 0 has no size item at all, so maxSize keeps its value.
  if (version == 1) {
    std::int32_t height = 0;
    ar& make_nvp("MaxHeight", height);
    maxSize = Size{0, height};
  } else if (version >= 2) {
    // From version 2 on, the item of the same name holds a whole Size instead of an integer.
    ar& make_nvp("MaxHeight", maxSize);
  }
  if (version >= 3) {
    // The size comes a second time from version 3 on, and this later value is the one kept. The
    // earlier item still has to be read to reach it.
    ar& make_nvp("MaxSize", maxSize);
    ar& make_nvp("TextColor", textColor);
    ar& make_nvp("SelectionColor", selectionColor);
    ar& make_nvp("FocusColor", focusColor);
    ar& make_nvp("SelectTextColor", selectTextColor);
  }
  // Set before the optional read, so a file older than version 4 gives 2 even when it is loaded
  // into an object that held another interval.
  itemInterval = 2;
  if (version >= 4) ar& make_nvp("ItemInterval", itemInterval);
}

template <class Archive>
void ListBoxResource::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

template <class Archive>
void EditBoxResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::EditBoxResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("SelTextColor", selTextColor);
  ar& make_nvp("TextColor", textColor);
  ar& make_nvp("SelBkColor", selBkColor);
}

template <class Archive>
void ComboBoxResource::serialize(Archive& ar, unsigned version) {
  // Versions 0 and 1 are both accepted and read the same items.
  common::CheckClassVersion(version, 1, "gui::ComboBoxResource");
  ar& make_nvp("EditBoxResource", boost::serialization::base_object<EditBoxResource>(*this));
  // The list and the button are embedded objects with class versions of their own, so the version
  // of ListBoxResource, not that of the combo box, decides which list items are read.
  ar& make_nvp("ListBox", listBox);
  ar& make_nvp("Button", button);
}

template <class Archive>
void ProgressBarResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 1, "gui::ProgressBarResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("OffsetX", offsetX);
  ar& make_nvp("OffsetY", offsetY);
  ar& make_nvp("BarCoords", barCoords);
  ar& make_nvp("Coords", coords);
  // A version 0 file leaves progressType at 1, the colour bar.
  if (version >= 1) ar& make_nvp("ProgressType", progressType);
}

template <class Archive>
void MultiButtonResource::Item::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::MultiButtonResource::Item");
  ar& make_nvp("Id", id);
  ar& make_nvp("Coords", coords);
}

template <class Archive>
void MultiButtonResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::MultiButtonResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  ar& make_nvp("Items", items);
}

template <class Archive>
void CheckControlResource::Item::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::CheckControlResource::Item");
  ar& make_nvp("Coords", coords);
}

template <class Archive>
void CheckControlResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::CheckControlResource");
  ar& make_nvp("ControlResource", boost::serialization::base_object<ControlResource>(*this));
  // The whole list goes under the singular name, unlike the "Items" of MultiButtonResource;
  // existing XML files depend on it.
  ar& make_nvp("Item", items);
  ar& make_nvp("CoordsMixed", coordsMixed);
}

namespace detail {

template <class Archive>
void ResourceIDMap::save(Archive& ar, unsigned) const {
  // Only the id-to-name table is stored. The reverse table is derived from it on loading, and the
  // usage records made by Add are not part of the file.
  ar& make_nvp("IDs", ids_);
}

template <class Archive>
void ResourceIDMap::load(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "gui::detail::ResourceIDMap");
  ar& make_nvp("IDs", ids_);
  names_.clear();
  // If two ids carry the same name, the one visited last wins: FindId returns that id, while
  // FindName still answers for both.
  for (const auto& [id, name] : ids_) names_[name] = id;
}

template <class Archive>
void ResourceIDMap::serialize(Archive& ar, unsigned version) {
  boost::serialization::split_member(ar, *this, version);
}

}  // namespace detail

// ---- files

namespace {

// Shared by the binary and XML readers, which need only offer the same members. The resource is
// returned once the item has been read, found not null and the file closed, so a half-read object
// never reaches the caller.
template <class File>
GUIBaseResourcePtr ReadResourceItem(File& file) {
  GUIBaseResourcePtr resource;
  try {
    file.ExpectItem("Resource");
    common::LoadPointer(file.archive, "Resource", resource, common::PointerOwnership::Owned);
    // Raised inside the try block so that this error, too, is handled together with the path.
    if (!resource) RaiseDamagedResource("no resource");
  } catch (...) {
    // Has to be called from within the handler, where the caught exception is still the current
    // one.
    common::RethrowArchiveError(file.Path());
  }
  // Reached only after a good read; an error raised by closing goes to the caller without passing
  // through the handler above.
  file.Close();
  return resource;
}

}  // namespace

GUIBaseResourcePtr LoadResourceFile(const std::wstring& path, const poly::PolyContext& folder,
                                    ResourceFormat format) {
  // The path is resolved against the confined form of the folder for both formats.
  const poly::PolyContext confined = folder.Confined();
  if (format == ResourceFormat::Binary) {
    common::BinaryIArchiveFile file(path, confined);
    return ReadResourceItem(file);
  }
  common::XmlIArchiveFile file(path, confined);
  return ReadResourceItem(file);
}

// Reads XML only, from a stream buffer instead of a folder; the name is given where the other
// reader gives a path.
GUIBaseResourcePtr ReadResource(std::streambuf& bytes, const std::wstring& name) {
  common::XmlIArchiveFile file(bytes, name);
  return ReadResourceItem(file);
}

void ReadIdMap(detail::ResourceIDMap& map, std::streambuf& bytes, const std::wstring& name) {
  common::XmlIArchiveFile file(bytes, name);
  // The map is read in place as a plain object, not through a pointer, so no class key is
  // involved. The item name has to equal the one SaveIdMapFile writes.
  common::LoadItem(file, "ResourceManager", map);
  file.Close();
}

void SaveResourceFile(const GUIBaseResource& resource, const std::wstring& path, const poly::PolyContext& folder,
                      ResourceFormat format) {
  // Saving through a base pointer writes the key of the real class, which ReadResourceItem needs
  // to build the same class again. Saving the reference itself would write a plain object that the
  // pointer read could not take.
  const GUIBaseResource* const raw = &resource;
  if (format == ResourceFormat::Binary) {
    common::SaveArchive<common::BinaryOArchiveFile>(raw, "Resource", path, folder);
  } else {
    common::SaveArchive<common::XmlOArchiveFile>(raw, "Resource", path, folder);
  }
}

void LoadIdMapFile(detail::ResourceIDMap& map, const std::wstring& path, const poly::PolyContext& folder) {
  common::LoadArchive<common::XmlIArchiveFile>(map, "ResourceManager", path, folder.Confined());
}

void SaveIdMapFile(const detail::ResourceIDMap& map, const std::wstring& path, const poly::PolyContext& folder) {
  common::SaveArchive<common::XmlOArchiveFile>(map, "ResourceManager", path, folder);
}

}  // namespace gui

// These lines register each class and instantiate its serialize for the archive types included
// above, so they stand after the template bodies and outside any namespace. A new resource class
// needs both its key near the top and a line here; without registration, saving or loading it
// through a base pointer raises an error.
BOOST_CLASS_EXPORT_IMPLEMENT(gui::GUIBaseResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::GUIResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::DialogResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::IconResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::IconListResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ControlResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::PictureResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::LabelResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ButtonResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::SliderResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ScrollListResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ScrollBarResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ListBoxResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::EditBoxResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ComboBoxResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::ProgressBarResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::MultiButtonResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::CheckControlResource)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::MultiButtonResource::Item)
BOOST_CLASS_EXPORT_IMPLEMENT(gui::CheckControlResource::Item)
