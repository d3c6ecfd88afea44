#pragma once
// Reading and writing the GUI resource files: the id map under the root item "ResourceManager" and
// one dialog file per dialog under the root item "Resource" (a resource through its base pointer).
// Files are read through the folder's confined handle: a name with ".." or one that reaches the
// whole machine is refused with an error naming it. A file that does not open raises the folder's
// error; a damaged one, or one naming a class that does not exist, common::archive_error with the
// file's path.
#include <iosfwd>
#include <string>

#include "Foundation/poly/PolyContext.h"
#include "Gui/Resource.h"
#include "Gui/ResourceIdMap.h"

namespace gui {

enum class ResourceFormat {
  Xml,     // wide XML: what the game reads
  Binary,  // the library's binary form, for tools
};

GUIBaseResourcePtr LoadResourceFile(const std::wstring& path, const poly::PolyContext& folder,
                                    ResourceFormat format = ResourceFormat::Xml);
// Writes at the current class versions.
void SaveResourceFile(const GUIBaseResource& resource, const std::wstring& path, const poly::PolyContext& folder,
                      ResourceFormat format = ResourceFormat::Xml);

// The same from bytes (wide XML); `name` names them in errors.
GUIBaseResourcePtr ReadResource(std::streambuf& bytes, const std::wstring& name);
void ReadIdMap(detail::ResourceIDMap& map, std::streambuf& bytes, const std::wstring& name);

void LoadIdMapFile(detail::ResourceIDMap& map, const std::wstring& path, const poly::PolyContext& folder);
void SaveIdMapFile(const detail::ResourceIDMap& map, const std::wstring& path, const poly::PolyContext& folder);

}  // namespace gui
