#pragma once

// The window's help: its text, and the box that shows it.

#include <QString>

class QWidget;

// The usage text that the Help button shows.
QString HelpText();

// Shows the help text in a modal box over parent (the application title as
// caption, as every box of the program has it: ApplicationTitle; the
// information icon, one OK button) and returns when the user has closed it. The
// box fits within the screen's available area; a text taller than that scrolls.
// Its text is the QLabel named "HelpText".
void ShowHelpMessage(QWidget* parent);
