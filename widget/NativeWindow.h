#pragma once

class QWindow;

// What the window system offers beyond Qt, where it offers it; elsewhere
// these do nothing, or answer as Qt knows it.
namespace NativeWindow {

// Asks the window manager to show `window` on every workspace (its "sticky"
// state). Called before the window is mapped, when the manager reads it.
void ShowOnAllWorkspaces(QWindow* window);

// Whether the left mouse button is down right now. While the window manager
// moves a window it holds the pointer, and Qt sees no release.
bool LeftButtonHeld();

} // namespace NativeWindow
