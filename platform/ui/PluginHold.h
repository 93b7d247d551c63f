#pragma once
// Qt's plug-ins held back while the first window is made. The first image
// the toolkit reads (the menu bar's own icon, the program's PNG pictures)
// has Qt load every image-format plug-in it finds, each with its libraries,
// although it reads PNG itself: a start spends a good part of its time on
// them. The program's own pictures need none of them; only the user's
// pictures of other formats do.
//
// HoldBackPlugins hides the plug-in folders from Qt (the platform plug-in
// and the style are in place already); ReleasePlugins shows them again, and
// Qt finds the plug-ins afresh on their next use. The release comes right
// after the first paint of any window, and before any reading of a user's
// picture.
namespace ui {

// Once the application is started; a second call while held does nothing.
void HoldBackPlugins();
// Gives back the plug-in folders as they were; does nothing unless held.
void ReleasePlugins();
bool PluginsHeldBack();

}  // namespace ui
