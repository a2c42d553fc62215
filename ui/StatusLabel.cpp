#include "StatusLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// every pair of digits, each once: a font that kerns none of them gives these glyphs one even step
constexpr QStringView kDigitPairs =
    u"00102030405060708091121314151617181922324252627282933435363738394454647484955657585966768697787988990";

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// the pixels a glyph may ink, with a pixel to spare on every side for hinting and antialiasing
QRectF InkBox(const QRawFont& font, quint32 glyph, QPointF position) {
  const QRectF box = font.boundingRect(glyph);
  return box.isEmpty() ? QRectF() : box.translated(position).adjusted(-1, -1, 1, 1);
}

// Lays text out as QPainter::drawText does for a block wrapped at word boundaries:
// lines on whole pixels, with the font's leading between them.
void LayOutBlock(QTextLayout& layout, qreal width) {
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WordWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const qreal leading = QFontMetricsF(layout.font()).leading();
  qreal bottom = -leading;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    bottom = std::ceil(bottom + leading);
    line.setPosition(QPointF(0, bottom));
    bottom += line.height();
  }
  layout.endLayout();
}

}  // namespace

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool TStatusLabel::DrawsLikeQLabel() const {
  // a style sheet may give the text another colour than the palette's
  if (!isEnabled() || textFormat() != Qt::PlainText || !wordWrap() || alignment() != (Qt::AlignLeft | Qt::AlignTop) ||
      margin() != 0 || indent() > 0 || frameWidth() != 0 || layoutDirection() != Qt::LeftToRight ||
      testAttribute(Qt::WA_StyleSheet))
    return false;
  const QString shown = text();
  // an ampersand may be a mnemonic; other characters may be shaped in context or right to left
  return !shown.isEmpty() &&
         std::all_of(shown.cbegin(), shown.cend(), [](QChar c) { return c >= u' ' && c <= u'~' && c != u'&'; });
}

void TStatusLabel::LayOut(const QString& pattern) {
  pattern_ = TPattern{.Text = pattern, .Font = font(), .Place = contentsRect(), .PixelRatio = devicePixelRatioF()};
  ++patternsLaidOut_;
  QTextLayout zeros(pattern, font(), this);
  LayOutBlock(zeros, pattern_.Place.width());
  pattern_.Runs = zeros.glyphRuns();
  const qsizetype digitCount = pattern.count(u'0');
  if (digitCount == 0) {
    pattern_.Usable = true;
    SplitOffDigits();
    return;
  }

  // the same text with all its digits 1, then 2, ... 9 must keep every glyph in place and differ only in the
  // digits' glyphs: each digit has the advance of 0 and is kerned or joined with none of its neighbours
  QList<TDigitPlace> places;
  pattern_.DigitGlyphs.resize(pattern_.Runs.size());
  for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
    QTextLayout same(QString(pattern).replace(u'0', QChar(digit)), font(), this);
    LayOutBlock(same, pattern_.Place.width());
    const QList<QGlyphRun> runs = same.glyphRuns();
    if (runs.size() != pattern_.Runs.size()) return;
    QList<TDigitPlace> differing;
    for (qsizetype run = 0; run < runs.size(); ++run) {
      const QGlyphRun& zero = pattern_.Runs[run];
      const QList<quint32> zeroGlyphs = zero.glyphIndexes();
      const QList<quint32> glyphs = runs[run].glyphIndexes();
      if (glyphs.size() != zeroGlyphs.size() || runs[run].positions() != zero.positions() ||
          runs[run].rawFont() != zero.rawFont())
        return;
      for (qsizetype glyph = 0; glyph < glyphs.size(); ++glyph) {
        if (glyphs[glyph] == zeroGlyphs[glyph]) continue;
        std::array<quint32, 10>& digitGlyphs = pattern_.DigitGlyphs[run];
        if (differing.isEmpty() || differing.constLast().Run != run) {
          digitGlyphs[0] = zeroGlyphs[glyph];
          digitGlyphs[digit - u'0'] = glyphs[glyph];
        } else if (digitGlyphs[0] != zeroGlyphs[glyph] || digitGlyphs[digit - u'0'] != glyphs[glyph]) {
          return;
        }
        differing.push_back({run, glyph, 0});
      }
    }
    if (differing.size() != digitCount) return;
    if (digit == u'1')
      places = differing;
    else if (!std::equal(places.cbegin(), places.cend(), differing.cbegin(), differing.cend(),
                         [](TDigitPlace a, TDigitPlace b) { return a.Run == b.Run && a.Glyph == b.Glyph; }))
      return;
  }

  // and two different digits side by side must be no closer or farther apart than two zeros
  QTextLayout pairs(kDigitPairs.toString(), font(), this);
  LayOutBlock(pairs, 1e6);
  const QList<QGlyphRun> pairRuns = pairs.glyphRuns();
  if (pairRuns.size() != 1 || pairRuns[0].positions().size() != kDigitPairs.size()) return;
  const QList<QPointF> steps = pairRuns[0].positions();
  for (qsizetype glyph = 2; glyph < steps.size(); ++glyph)
    if (steps[glyph].x() - steps[glyph - 1].x() != steps[1].x() - steps[0].x()) return;

  // in a text running left to right, top to bottom, the digits' order is the order of their places
  std::sort(places.begin(), places.end(), [this](TDigitPlace a, TDigitPlace b) {
    const QPointF first = pattern_.Runs[a.Run].positions()[a.Glyph];
    const QPointF second = pattern_.Runs[b.Run].positions()[b.Glyph];
    return first.y() != second.y() ? first.y() < second.y() : first.x() < second.x();
  });
  pattern_.Digits = places;
  pattern_.Usable = true;
  SplitOffDigits();
}

void TStatusLabel::SplitOffDigits() {
  QList<QRectF> fixedInk;
  QList<QRectF> digitInk;
  for (qsizetype run = 0; run < pattern_.Runs.size(); ++run) {
    const QGlyphRun& whole = pattern_.Runs[run];
    const QList<quint32> glyphs = whole.glyphIndexes();
    const QList<QPointF> positions = whole.positions();
    QList<bool> isDigit(glyphs.size(), false);
    for (const TDigitPlace& place : pattern_.Digits)
      if (place.Run == run) isDigit[place.Glyph] = true;
    QList<quint32> fixedGlyphs, digitGlyphs;
    QList<QPointF> fixedPositions, digitPositions;
    QList<qsizetype> digitOf(glyphs.size(), -1);
    for (qsizetype glyph = 0; glyph < glyphs.size(); ++glyph) {
      if (isDigit[glyph]) {
        digitOf[glyph] = digitGlyphs.size();
        digitGlyphs.push_back(glyphs[glyph]);
        digitPositions.push_back(positions[glyph]);
        for (quint32 digit : pattern_.DigitGlyphs[run])
          digitInk.push_back(InkBox(whole.rawFont(), digit, positions[glyph]));
      } else {
        fixedGlyphs.push_back(glyphs[glyph]);
        fixedPositions.push_back(positions[glyph]);
        fixedInk.push_back(InkBox(whole.rawFont(), glyphs[glyph], positions[glyph]));
      }
    }
    for (TDigitPlace& place : pattern_.Digits)
      if (place.Run == run) place.Digit = digitOf[place.Glyph];
    QGlyphRun fixed = whole;
    fixed.setGlyphIndexes(fixedGlyphs);
    fixed.setPositions(fixedPositions);
    pattern_.Fixed.push_back(fixed);
    QGlyphRun digits = whole;
    digits.setGlyphIndexes(digitGlyphs);
    digits.setPositions(digitPositions);
    pattern_.DigitRuns.push_back(digits);
  }
  pattern_.DigitsApart = true;
  for (const QRectF& fixed : fixedInk) {
    if (fixed.isEmpty()) continue;
    pattern_.FixedInk |= fixed.toAlignedRect();
    for (const QRectF& digit : digitInk)
      if (fixed.intersects(digit)) pattern_.DigitsApart = false;
  }
  pattern_.FixedInk = pattern_.FixedInk.translated(pattern_.Place.topLeft()) & rect();
}

bool TStatusLabel::PrepareBackdrop(const QBrush& text) {
  const QBrush background = palette().brush(backgroundRole());
  if (!pattern_.DigitsApart || !autoFillBackground() || background.style() != Qt::SolidPattern ||
      !background.isOpaque() || text.style() != Qt::SolidPattern)
    return false;
  if (!pattern_.Backdrop.isNull() && pattern_.BackdropText == text.color().rgba() &&
      pattern_.BackdropBackground == background.color().rgba())
    return true;
  const qreal ratio = pattern_.PixelRatio;
  QImage backdrop((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
  backdrop.setDevicePixelRatio(ratio);
  backdrop.fill(background.color());
  QPainter painter(&backdrop);
  painter.setPen(QPen(text, 1));
  for (const QGlyphRun& run : pattern_.Fixed) painter.drawGlyphRun(pattern_.Place.topLeft(), run);
  painter.end();
  pattern_.Backdrop = backdrop;
  pattern_.BackdropText = text.color().rgba();
  pattern_.BackdropBackground = background.color().rgba();
  return true;
}

void TStatusLabel::paintEvent(QPaintEvent* event) {
  lastPaint_ = TPaint::AsQLabel;
  if (!DrawsLikeQLabel()) {
    QLabel::paintEvent(event);
    return;
  }
  const QString shown = text();
  QString pattern = shown;
  for (QChar& c : pattern)
    if (IsDigit(c)) c = u'0';
  if (pattern != pattern_.Text || font() != pattern_.Font || contentsRect() != pattern_.Place ||
      devicePixelRatioF() != pattern_.PixelRatio)
    LayOut(pattern);
  if (!pattern_.Usable) {
    QLabel::paintEvent(event);
    return;
  }

  // what reaches beyond the label is clipped by the label's own edges, as QLabel's drawing is
  QPainter painter(this);
  const QBrush textBrush = palette().brush(foregroundRole());
  painter.setPen(QPen(textBrush, painter.pen().widthF()));
  const bool onBackdrop = PrepareBackdrop(textBrush);
  lastPaint_ = onBackdrop ? TPaint::OnBackdrop : TPaint::FromPattern;
  if (onBackdrop) {
    const qreal ratio = pattern_.PixelRatio;
    const QRectF ink = pattern_.FixedInk;
    painter.drawImage(ink, pattern_.Backdrop, QRectF(ink.topLeft() * ratio, ink.size() * ratio));
  }

  QList<QGlyphRun> runs = onBackdrop ? pattern_.DigitRuns : pattern_.Runs;
  QList<QList<quint32>> glyphs(runs.size());
  qsizetype next = 0;
  for (QChar c : shown) {
    if (!IsDigit(c)) continue;
    const TDigitPlace place = pattern_.Digits[next++];
    QList<quint32>& runGlyphs = glyphs[place.Run];
    if (runGlyphs.isEmpty()) runGlyphs = runs[place.Run].glyphIndexes();
    runGlyphs[onBackdrop ? place.Digit : place.Glyph] = pattern_.DigitGlyphs[place.Run][c.unicode() - u'0'];
  }
  for (qsizetype run = 0; run < runs.size(); ++run) {
    if (!glyphs[run].isEmpty()) runs[run].setGlyphIndexes(glyphs[run]);
    if (!runs[run].glyphIndexes().isEmpty()) painter.drawGlyphRun(pattern_.Place.topLeft(), runs[run]);
  }
}
