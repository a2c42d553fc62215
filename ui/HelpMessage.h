#pragma once

#include <QString>

class QWidget;

inline constexpr char kHelpCaption[] = "Larchmere Meshbridge";

// The usage text that the Help button shows.
QString HelpText();

// Shows the help text in a modal box over parent (caption kHelpCaption, the
// information icon, one OK button) and returns when the user has closed it. The
// box fits within the screen's available area; a text taller than that scrolls.
// Its text is the QLabel named "HelpText".
void ShowHelpMessage(QWidget* parent);
