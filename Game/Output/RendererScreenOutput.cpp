/*
 * Each method looks up the renderer anew for its one call and keeps no pointer to it, so the
 * renderer may change or be absent between two calls. What arrives while there is none is dropped:
 * a position set through SetupScreenLog then is not kept for a renderer that comes later.
 */
#include "Game/Output/RendererScreenOutput.h"

#include "Engine/render/Renderer.h"

void RendererScreenOutput::ScreenLog(const std::wstring& text) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->ScreenLog(text);
}

void RendererScreenOutput::ScreenWarning(const std::wstring& text) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->ScreenWarning(text);
}

void RendererScreenOutput::ScreenError(const std::wstring& text) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->ScreenError(text);
}

void RendererScreenOutput::ScreenLogUser(const std::wstring& text, int colorIndex) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->ScreenLogUser(text, colorIndex);
}

void RendererScreenOutput::EnableScreenLog(bool enable) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->EnableScreenLog(enable);
}

void RendererScreenOutput::SetupScreenLog(int x, int y, float seconds) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetupScreenLog(x, y, seconds);
}
