/*
 * Resolves font names to loaded fonts, measures and wraps text by their glyph widths, and holds
 * texts until a drawer takes them. DrawText and DrawTextClipped go through GetFont, which loads a
 * font on its first use, and append to the queue inside that font; Flush draws and empties the
 * queues, DiscardQueued just empties them. Because a queue lives in its Font, clearing the map or
 * loading a name again also drops the texts waiting there. The default font should be entered
 * first, since GetFont falls back to it and throws when it is absent.
 */
#include "Engine/render/FontManager.h"

#include <algorithm>
#include <cwctype>

#include <boost/format.hpp>

#include "Foundation/common/DataError.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Platform/Text/QuotedText.h"

namespace render {

TextDrawImpl::~TextDrawImpl() = default;
void TextDrawImpl::Begin(Font&) {}
void TextDrawImpl::End() {}
void TextDrawImpl::DrawText(const std::wstring&, const math::vec3&, std::uint32_t) {}
void TextDrawImpl::DrawTextClipped(const std::wstring&, const math::vec3&, const TextClipRect&, std::uint32_t) {}

namespace {

// The colon keeps out drive prefixes. Two dots are refused anywhere, so a name like "a..b" fails
// too.
bool IsPlainFontName(const std::wstring& name) {
  return !name.empty() && name.find(L"..") == std::wstring::npos && name.find_first_of(L"/\\:") == std::wstring::npos;
}

// Measuring and wrapping both take widths from here, so they agree. A tab is four spaces wide
// wherever it stands; it does not align to columns.
float CharacterAdvance(const FontResource& font, wchar_t c) {
  if (c == L'\t') return 4.0f * font.SpaceWidth();
  return font.GlyphWidth(static_cast<std::uint32_t>(c));
}

}  // namespace

bool FontManager::Load(const std::wstring& name) {
  try {
    // Thrown inside the try, so a refused name ends like an unreadable file: reason kept in
    // loadError_, one log line, false returned.
    if (!IsPlainFontName(name)) throw common::failure(COMMON_HERE, L"Font name %s leaves the font folder") % name;
    FontResource resource;
    LoadFontResource(resource, name, poly::PolyContext().Confined().GetSubContext(L"Fonts/"));
    // Reached only after a complete read, so a failed load leaves the map as it was. An existing
    // entry is replaced by one with an empty queue.
    fonts_.insert_or_assign(name, Font(resource));
    return true;
  } catch (const common::exception& error) {
    loadError_ = error.message();
  } catch (const std::exception& error) {
    loadError_ = common::NarrowToWide(error.what());
  } catch (...) {
    loadError_ = L"unknown error";
  }
  debug::LogLine((boost::wformat(L"Error loading font %s, used default") % name).str());
  return false;
}

void FontManager::LoadDefault() {
  Clear();
  if (Load(DefaultFont)) return;
  // Nothing draws text without it: the line says which file and why.
  debug::LogLine((boost::wformat(L"Default font Fonts/%s.fnt not loaded: %s") % DefaultFont % loadError_).str());
  throw common::data_error(COMMON_HERE,
                           L"Can't load default font Fonts/%s.fnt: %s. The game's data tree is incomplete: start the "
                           L"program in a whole copy of the sample tree (build/SampleData).") %
      DefaultFont % platform::QuoteText(loadError_, 2 * platform::BoxQuoteLength);
}

void FontManager::LoadDefaultOrEmpty() {
  Clear();
  // The empty entry keeps GetFont's fallback from throwing for names that do not load.
  if (!Load(DefaultFont)) fonts_.emplace(DefaultFont, Font());
}

// The reference survives later loads of other fonts, because map nodes do not move, but not Clear
// or either LoadDefault call.
Font& FontManager::GetFont(const std::wstring& name) {
  auto found = fonts_.find(name);
  if (found != fonts_.end()) return found->second;
  if (failed_.count(name) == 0) {
    if (Load(name)) return fonts_.at(name);
    failed_.insert(name);
  }
  found = fonts_.find(DefaultFont);
  if (found == fonts_.end()) throw common::failure(COMMON_HERE, L"Default font not found");
  return found->second;
}

bool FontManager::DrawText(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                           std::uint32_t color) {
  if (!text.empty()) GetDrawFont(font).Queue.push_back(TextItem{text, position, color, TextClipRect(), true});
  return true;
}

void FontManager::DrawTextClipped(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                                  const TextClipRect& clip, std::uint32_t color) {
  if (!text.empty()) GetDrawFont(font).Queue.push_back(TextItem{text, position, color, clip, false});
}

// Height starts at one line, even for empty text, and a newline adds another only when something
// follows it. With a line height of 16, "a\nb" is 32 high and "a\n" is 16.
void FontManager::MeasureText(const FontResource& font, const std::wstring& text, float& width, float& height) {
  const float line = font.LineHeight();
  width = 0.0f;
  height = line;
  float lineWidth = 0.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n') {
      width = std::max(width, lineWidth);
      lineWidth = 0.0f;
      if (i + 1 < text.size()) height += line;
    } else {
      lineWidth += CharacterAdvance(font, text[i]);
    }
  }
  // The last line has no newline to fold it into the maximum, so it is done here.
  width = std::max(width, lineWidth);
}

void FontManager::GetTextExtent(const std::wstring& text, const std::wstring& font, int& width, int& height) {
  float w = 0.0f;
  float h = 0.0f;
  MeasureText(GetFont(font), text, w, h);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

// A line must stay strictly below the width. With 10-wide characters, width 50 and newline as the
// break, "ab cdefg" reaches 50 at "d" and is broken before "c"; then "cdefg" reaches 50 at "g"
// with no earlier place to break and is split before "g". The result is "ab \ncdef\ng", three
// lines high.
float FontManager::WrapText(const FontResource& font, std::wstring& out, const std::wstring& text, float width,
                            wchar_t breakCharacter) {
  const float line = font.LineHeight();
  float height = line;
  float lineWidth = 0.0f;
  std::size_t lineStart = 0;
  out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const wchar_t c = out[i];
    if (c == L'\n' || c == breakCharacter) {
      lineWidth = 0.0f;
      height += line;
      lineStart = i + 1;
      continue;
    }
    lineWidth += CharacterAdvance(font, c);
    // The first character of a line always stays on it: wrapping ends for any width.
    if (lineWidth < width || i == lineStart) continue;
    // Searches backwards for the last character that is not a letter or digit. It starts just past
    // i, so a space that reaches the width stays at the end of its line and the break follows it.
    std::size_t at = i + 1;
    while (at > 0 && std::iswalnum(out[at - 1])) --at;
    std::size_t insert = i;
    if (at > 0) {
      const std::size_t s = at - 1;
      // A break character, or anything before the current line, is no place to break; insert then
      // stays at i and the word itself is cut.
      if (out[s] != L'\n' && out[s] != breakCharacter && s >= lineStart) insert = s + 1;
    }
    out.insert(insert, 1, breakCharacter);
    // Steps back onto the inserted break, so the loop goes on right after it and measures the
    // moved part of the word again from zero.
    i = insert;
    lineWidth = 0.0f;
    height += line;
    lineStart = i + 1;
  }
  return height;
}

int FontManager::WrapText(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
                          wchar_t breakCharacter) {
  return static_cast<int>(WrapText(GetFont(font), out, text, static_cast<float>(width), breakCharacter));
}

void FontManager::LoadFontFolder(std::vector<std::wstring>& names) const {
  const poly::PolyContext folder = poly::PolyContext().Confined().GetSubContext(L"Fonts/");
  for (const auto& entry : folder) {
    // The length check keeps size() - 4 from wrapping around below.
    if (entry.isDirectory || entry.name.size() < 4) continue;
    std::wstring extension = entry.name.substr(entry.name.size() - 4);
    // Only the copied extension is lowered: "Arial.FNT" is listed as "Arial".
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    if (extension == L".fnt") names.push_back(entry.name.substr(0, entry.name.size() - 4));
  }
}

void FontManager::Flush(TextDrawImpl* drawer) {
  if (drawer == nullptr) return;
  for (auto& entry : fonts_) {
    Font& font = entry.second;
    if (font.Queue.empty()) continue;
    // Begin and End enclose all texts of one font, so a drawer can set up the font once; fonts
    // with nothing queued are skipped.
    drawer->Begin(font);
    for (const TextItem& item : font.Queue) {
      if (item.Unclipped) {
        drawer->DrawText(item.Text, item.Position, item.Color);
      } else {
        drawer->DrawTextClipped(item.Text, item.Position, item.Clip, item.Color);
      }
    }
    drawer->End();
    // Cleared after End: if the drawer throws, this font's texts are still queued.
    font.Queue.clear();
  }
}

void FontManager::DiscardQueued() {
  for (auto& entry : fonts_) entry.second.Queue.clear();
}

std::size_t FontManager::QueuedCount() const {
  std::size_t count = 0;
  for (const auto& entry : fonts_) count += entry.second.Queue.size();
  return count;
}

}  // namespace render
