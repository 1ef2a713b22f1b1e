// The program's one look, for the main window and for everything Qt shows
// on its behalf (menus, boxes, the file dialog): the panels' silver and
// their small sans-serif font, and dialog buttons without icons.
#pragma once

#include <QFont>

namespace ostrovane {

QFont WindowFont();
QFont TitleFont();
// The dump lines up its columns by character count: the font is fixed-pitch.
QFont MemoFont();

// Sets the application's style, palette and font; call once the Qt
// application object exists and before any window is made.
void ApplyClassicLook();

// Qt's file dialog keeps its history and last folder in the user's Qt
// settings file. The program keeps no settings, so Qt's settings are kept
// in memory for the run and neither read from nor written to disk.
void KeepQtSettingsInMemory();

}  // namespace ostrovane
