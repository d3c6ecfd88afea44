#include "Engine/render/FontManager.h"

namespace render {

TextDrawImpl::~TextDrawImpl() = default;
void TextDrawImpl::Begin(Font&) {}
void TextDrawImpl::End() {}
void TextDrawImpl::DrawText(const std::wstring&, const math::vec3&, std::uint32_t) {}
void TextDrawImpl::DrawTextClipped(const std::wstring&, const math::vec3&, const TextClipRect&, std::uint32_t) {}

void FontManager::LoadDefault() {
  fonts_.clear();
  fonts_[DefaultFont];
}

Font& FontManager::GetFont(const std::wstring& name) { return fonts_[name]; }

bool FontManager::DrawText(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                           std::uint32_t color) {
  if (!text.empty()) GetDrawFont(font).Queue.push_back(TextItem{text, position, color, TextClipRect(), true});
  return true;
}

void FontManager::DrawTextClipped(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                                  const TextClipRect& clip, std::uint32_t color) {
  if (!text.empty()) GetDrawFont(font).Queue.push_back(TextItem{text, position, color, clip, false});
}

void FontManager::GetTextExtent(const std::wstring&, const std::wstring&, int& width, int& height) {
  width = 0;
  height = 0;
}

int FontManager::WrapText(std::wstring& out, const std::wstring& text, const std::wstring&, int, wchar_t) {
  out = text;
  return 0;
}

void FontManager::Flush(TextDrawImpl* drawer) {
  if (drawer == nullptr) return;
  for (auto& entry : fonts_) {
    Font& font = entry.second;
    if (font.Queue.empty()) continue;
    drawer->Begin(font);
    for (const TextItem& item : font.Queue) {
      if (item.Unclipped) {
        drawer->DrawText(item.Text, item.Position, item.Color);
      } else {
        drawer->DrawTextClipped(item.Text, item.Position, item.Clip, item.Color);
      }
    }
    drawer->End();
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
