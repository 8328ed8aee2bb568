#pragma once
// The application's main window: the first ordinary top-level window shown,
// until it is destroyed (the next one shown then takes its place). Dialogs
// and pop-ups never count. The application object keeps it up to date; the
// standard error box is a dialog of it, so the window manager keeps the box
// over it, centres it on it and minimises and restores the two together.
// Call only on the interface thread.

class QWidget;

// The main window, or null while none has been shown.
QWidget* MainForm();

// Makes `window` the main window if there is none yet and it is an ordinary
// top-level window.
void NoteWindowShown(QWidget* window);
