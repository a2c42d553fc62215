#pragma once

// The numbers the window shows, as the user reads numbers elsewhere: with the
// decimal separator of the user's locale (QLocale's default).

#include <QString>

// text with each point that stands between two digits replaced by the user's
// decimal separator: "1.5 x 1.25 x 0" reads "1,5 x 1,25 x 0" in German. The
// engine writes its numbers with the point under every locale, trailing zeros
// dropped; the window shows them so.
QString WithUserDecimals(const QString& text);

// A size in millimetres as SizeText writes it, with the user's decimal separator.
QString UserSizeText(double millimetres);
