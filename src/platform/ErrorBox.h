#pragma once
// The standard error box: what the interface thread shows for an exception
// that escapes a handler. Text = the message, with a period added when its
// last byte sorts after "."; caption = the application title; error icon, OK.
//
// The presenter is injectable so tests record the box instead of blocking on
// a modal dialog. Call only on the interface thread.

#include <exception>
#include <functional>
#include <string>

using TErrorPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// The message as the box shows it.
std::string ErrorBoxText(const std::string& message);

// Replaces the presenter; an empty one restores the modal message box.
void SetErrorPresenter(TErrorPresenter presenter);

// Shows the box for this message, with the current application title.
void ShowErrorBox(const std::string& message);

// Shows the box for a caught exception: the message of an Exception or of any
// std::exception; anything else gets a fixed text.
void ShowException(std::exception_ptr error);
