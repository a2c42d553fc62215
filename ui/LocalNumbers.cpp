/*
 * Localises numbers after they are formatted: UserSizeText takes the finished size text and
 * WithUserDecimals swaps its decimal points, copying everything else.
 */
#include "LocalNumbers.h"

#include <QLocale>

#include "SummaryText.h"

QString WithUserDecimals(const QString& text) {
  const QString separator = QLocale().decimalPoint();
  if (separator == QStringLiteral(".")) return text;
  QString shown;
  shown.reserve(text.size());
  for (qsizetype at = 0; at < text.size(); ++at) {
    // The bounds tests come before the neighbours are read; in "1.5 mm." the last point has none
    // after it and stays.
    const bool betweenDigits = text[at] == QLatin1Char('.') && at > 0 && at + 1 < text.size() &&
                               text[at - 1].isDigit() && text[at + 1].isDigit();
    if (betweenDigits)
      shown += separator;
    else
      shown += text[at];
  }
  return shown;
}

QString UserSizeText(double millimetres) {
  return WithUserDecimals(QString::fromStdString(meshbridge::SizeText(millimetres)));
}
