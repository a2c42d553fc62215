#pragma once

// How the window shows an error: the application's title, and the error box's
// text and the box itself.

#include <QApplication>
#include <QString>
#include <exception>
#include <string>
#include <vector>

// The application's title: the program file's name without its folder, cut at
// its first ".", every character after the first in lower case
// ("/opt/MeshBridge.Tool.exe" gives "Meshbridge").
QString ApplicationTitle(const QString& programFile);

// The text of the error box: the message, with a period appended when its last
// character's code is above that of "." (so "...EEFFACE" gains one, "...file."
// and "" do not).
QString ErrorBoxText(const QString& message);

// The message of an error for the error box: an Exception's own, "Out of memory"
// for memory exhaustion, any other standard error's text, and an empty message for
// anything else.
QString ErrorMessage(std::exception_ptr error);

// Shows the error box: the application title as caption, the error icon, one OK
// button, and the text ErrorBoxText makes of message; returns when the user has
// closed it.
void ShowError(const QString& message);

// Shows the error box with the message of error.
void ShowException(std::exception_ptr error);

// The text that tells what the STL does not get of an input: the opening line,
// then a paragraph for each warning.
QString WarningsText(const QString& opening, const std::vector<std::string>& warnings);

// Runs an event handler; an error that escapes it is shown in the error box and
// goes no further, so that the window stays usable.
template <class Handler>
void RunHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    ShowException(std::current_exception());
  }
}
