/*
 * Forwards each window operation to the layer GetWindowLayer returns at the time of the call. Most
 * calls pass the whole record, so the layer can work on its fields, while Show and HasFocus pass
 * only the native handle.
 */
#include "Engine/render/RenderWindow.h"

#include "Engine/render/WindowLayer.h"

namespace render {

RenderWindow::RenderWindow(WindowHandle window, bool keepProcedure) : Window(window), KeepProcedure(keepProcedure) {
  // Comes after both members are set, because the layer receives this record and needs its window
  // and flag. Making a record over a window therefore already calls the window layer.
  SaveWindowState();
}

void RenderWindow::SaveWindowState() { GetWindowLayer().SaveWindowState(*this); }
void RenderWindow::EnterFullScreenStyles() { GetWindowLayer().EnterFullScreenStyles(*this); }
void RenderWindow::RestoreWindowedStyles() { GetWindowLayer().RestoreWindowedStyles(*this); }
void RenderWindow::Place() { GetWindowLayer().PlaceWindow(*this); }
void RenderWindow::Show() { GetWindowLayer().ShowWindow(Window, true); }
void RenderWindow::Hide() { GetWindowLayer().HideWindow(*this); }
bool RenderWindow::HasFocus() const { return GetWindowLayer().HasFocus(Window); }
bool RenderWindow::AcquireDeviceContext(int width, int height) {
  return GetWindowLayer().AcquireDeviceContext(*this, width, height);
}
void RenderWindow::ReleaseDeviceContext() { GetWindowLayer().ReleaseDeviceContext(*this); }
bool RenderWindow::MakeGLContext() { return GetWindowLayer().CreateGLContext(*this); }
bool RenderWindow::MakeGLContextCurrent() { return GetWindowLayer().MakeGLContextCurrent(*this); }
void RenderWindow::DeleteGLContext() { GetWindowLayer().DeleteGLContext(*this); }
bool RenderWindow::Recreate() { return GetWindowLayer().RecreateWindow(*this); }

}  // namespace render
