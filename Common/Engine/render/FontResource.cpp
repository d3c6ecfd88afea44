/*
 * Looks up glyph rectangles by character and reads and writes fonts through Boost archives. One
 * serialize handles both directions, so the order of its fields is the file format, and loading
 * differs only where counts must be checked or old files lack data. LoadFontResource and
 * SaveFontResource wrap it with the file name and folder.
 */
#include "Engine/render/FontResource.h"

#include <boost/serialization/collection_size_type.hpp>

#include "Engine/render/RenderArchive.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureError.h"
#include "Foundation/math/MathArchive.h"

// Boost stores this number when saving and hands the stored one to serialize when loading.
BOOST_CLASS_VERSION(render::FontResource, render::FontResource::ClassVersion)

namespace render {

namespace {

// A 256-entry table is its count and its entries; a shorter count leaves the rest 0.
template <class Archive>
void SerializeFontTable(Archive& ar, const char* name, FontResource::Table& table) {
  // This is 256 when saving; when loading, the next line overwrites it with the file's count.
  std::uint32_t count = static_cast<std::uint32_t>(table.size());
  ar& boost::serialization::make_nvp(name, count);
  if constexpr (Archive::is_loading::value) {
    // Must come before the loop, which would otherwise write past the fixed array.
    if (count > table.size()) {
      throw boost::archive::archive_exception(boost::archive::archive_exception::array_size_too_short);
    }
    table.fill(0);
  }
  for (std::uint32_t i = 0; i < count; ++i) ar& boost::serialization::make_nvp("item", table[i]);
}

}  // namespace

FontResource::FontResource() = default;
FontResource::~FontResource() = default;
FontResource::FontResource(const FontResource&) = default;
FontResource& FontResource::operator=(const FontResource&) = default;

// The high byte picks a table and the low byte an entry in it: for 0x0416, MainTable[0x04] gives
// the table number and Tables[number][0x16] the glyph index.
const math::vec4& FontResource::Glyph(std::uint32_t character) const {
  // Static, so the returned reference stays valid for a font without glyphs.
  static const math::vec4 none(0.0f, 0.0f, 0.0f, 0.0f);
  if (Glyphs.empty()) return none;
  // A larger code shifted right by 8 would index past MainTable's 256 entries.
  if (character > 0xFFFF) return Glyphs[0];
  const std::size_t table = MainTable[character >> 8];
  if (table >= Tables.size()) return Glyphs[0];
  const std::size_t glyph = Tables[table][character & 0xFF];
  return glyph < Glyphs.size() ? Glyphs[glyph] : Glyphs[0];
}

template <class Archive>
void FontResource::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, ClassVersion, "render::FontResource");
  ar& boost::serialization::make_nvp("Texture", Texture);
  ar& boost::serialization::make_nvp("SizeFactor", SizeFactor);
  ar& boost::serialization::make_nvp("Glyphs", Glyphs);
  SerializeFontTable(ar, "MainTable", MainTable);
  boost::serialization::collection_size_type tables(Tables.size());
  ar& boost::serialization::make_nvp("count", tables);
  if constexpr (Archive::is_loading::value) {
    // Each table takes at least its count in the file: a count past the bytes fails at the end of the
    // file instead of reserving memory first.
    Tables.clear();
    for (std::size_t i = 0; i < tables; ++i) {
      Tables.emplace_back();
      SerializeFontTable(ar, "Table", Tables.back());
    }
  } else {
    for (Table& table : Tables) SerializeFontTable(ar, "Table", table);
  }
  // Saving passes the current class version, so it takes this branch; version 0 files end before
  // these fields and get the defaults below.
  if (version >= 1) {
    ar& boost::serialization::make_nvp("TTF", TTF);
    ar& boost::serialization::make_nvp("TTFSize", TTFSize);
    ar& boost::serialization::make_nvp("TTFStyle", TTFStyle);
  } else {
    TTF = L"Unknown";
    TTFSize = 0;
    TTFStyle = 0;
  }
  if constexpr (Archive::is_loading::value) {
    if (Glyphs.empty()) {
      throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception, "font without glyphs");
    }
  }
}

RENDER_INSTANTIATE_SERIALIZE(FontResource)

void LoadFontResource(FontResource& font, const std::wstring& name, const poly::PolyContext& folder) {
  // Read into a local and assigned at the end, so a failed load leaves the caller's font
  // unchanged.
  FontResource read;
  const std::wstring fileName = name + L".fnt";
  try {
    common::LoadArchive<common::BinaryIArchiveFile>(read, "FontResource", fileName, folder);
  } catch (const TextureError& e) {
    // The texture's own check knows no file.
    throw common::archive_error(fileName, boost::archive::archive_exception::input_stream_error, e.what());
  }
  font = std::move(read);
}

void SaveFontResource(const FontResource& font, const std::wstring& name, const poly::PolyContext& folder) {
  // The item name and extension must match those in LoadFontResource, or saved fonts cannot be
  // read back.
  common::SaveArchive<common::BinaryOArchiveFile>(font, "FontResource", name + L".fnt", folder);
}

}  // namespace render
