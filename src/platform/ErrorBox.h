#pragma once
// The standard error box: what the interface thread shows for an exception
// that escapes a handler. Text = the message, with a period added when its
// last byte sorts after "."; caption = the application title; error icon, OK.
// A failure without a message gets a fixed text instead of an empty box.
//
// The message often comes from outside (a server's status line), so the box
// shows it as plain text, never as markup, and keeps its own size within the
// screen: long lines wrap, and a message too long for the screen is cut at
// its end with an ellipsis, its start kept.
//
// The box is a dialog of the main window (MainForm.h): it comes up centred
// over it and cannot be minimised on its own. Whatever its message, it is at
// least as wide as its title bar needs for the whole caption, the window's
// icon and the frame's buttons (ErrorBoxTitleWidth), so that a short message
// ("JPEG エラー #51.") does not leave the caption cut to a few letters.
//
// One box is open at a time: a box asked for while one is open (say from a
// call run inside the open box's loop) waits and opens once the open one is
// answered, in the order asked.
//
// The presenter is injectable so tests record the box instead of blocking on
// a modal dialog. Call only on the interface thread.

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QDialog;
class QFont;
class QString;
class QWidget;

using TErrorPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// The message as the box shows it.
std::string ErrorBoxText(const std::string& message);

// The text laid out for the box: broken into lines of at most `width` pixels
// in `font` (between words where it can, anywhere in a word too long for a
// line), at most `maxLines` of them; what does not fit is left out and the
// last line ends in "…".
QString WrapErrorBoxText(const QString& text, const QFont& font, int width, int maxLines);

// The least width of a box with this caption: the caption in a bold title
// font, with room for the window's icon and the frame's buttons.
int ErrorBoxTitleWidth(const QString& caption);

// The box as the modal presenter shows it, laid out and placed over `owner`
// (may be null), not yet shown: for tests of its layout.
std::unique_ptr<QDialog> MakeErrorBox(QWidget* owner, const QString& caption, const QString& text);

// Replaces the presenter; an empty one restores the modal message box.
void SetErrorPresenter(TErrorPresenter presenter);

// Shows the box for this message, with the current application title.
void ShowErrorBox(const std::string& message);

// Shows the box for a caught exception: the message of an Exception or of any
// std::exception; anything else gets a fixed text.
void ShowException(std::exception_ptr error);
