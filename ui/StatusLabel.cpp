#include "StatusLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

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
// lines on whole pixels, with the font's leading between them. Returns the bottom of the last line.
qreal LayOutBlock(QTextLayout& layout, qreal width) {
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
  return bottom;
}

// copies the pixels of area in a 32-bit image to the 32-bit pixels at to, lines bytesPerLine apart, the area's
// top left going to at
void CopyPixels(const QImage& from, QRect area, uchar* to, qsizetype bytesPerLine, QPoint at) {
  const qsizetype bytes = qsizetype(area.width()) * 4;
  for (int row = 0; row < area.height(); ++row)
    std::memcpy(to + (at.y() + row) * bytesPerLine + qsizetype(at.x()) * 4,
                from.constScanLine(area.y() + row) + qsizetype(area.x()) * 4, bytes);
}

void CopyPixels(const QImage& from, QRect area, QImage& to, QPoint at) {
  CopyPixels(from, area, to.bits(), to.bytesPerLine(), at);
}

}  // namespace

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont grey;
  grey.setStyleStrategy(QFont::NoSubpixelAntialias);
  setFont(grey);
}

bool TStatusLabel::DrawsLikeQLabel() const {
  // a style sheet may give the text another colour than the palette's
  return isEnabled() && textFormat() == Qt::PlainText && wordWrap() && alignment() == (Qt::AlignLeft | Qt::AlignTop) &&
         margin() == 0 && indent() <= 0 && frameWidth() == 0 && layoutDirection() == Qt::LeftToRight &&
         !testAttribute(Qt::WA_StyleSheet);
}

bool TStatusLabel::ReadDigits(QStringView shown) {
  const QString& pattern = pattern_.Text;
  if (shown.size() != pattern.size()) return false;
  digits_.clear();
  for (qsizetype at = 0; at < shown.size(); ++at) {
    if (IsDigit(shown[at])) {
      if (pattern[at] != u'0') return false;
      digits_.push_back(shown[at].unicode());
    } else if (shown[at] != pattern[at]) {
      return false;
    }
  }
  return true;
}

void TStatusLabel::LayOut(const QString& pattern) {
  pattern_ = TPattern{.Text = pattern, .Font = font(), .Place = contentsRect(), .PixelRatio = devicePixelRatioF()};
  ++patternsLaidOut_;
  QTextLayout zeros(pattern, font(), this);
  pattern_.LinesBottom = pattern_.Place.top() + LayOutBlock(zeros, pattern_.Place.width());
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

  if (!DigitPairsEven()) return;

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

bool TStatusLabel::DigitPairsEven() {
  // two different digits side by side must be no closer or farther apart than two zeros; the font decides
  if (pairsFont_ && *pairsFont_ == font() && pairsPixelRatio_ == devicePixelRatioF()) return pairsEven_;
  pairsFont_ = font();
  pairsPixelRatio_ = devicePixelRatioF();
  pairsEven_ = false;
  QTextLayout pairs(kDigitPairs.toString(), font(), this);
  LayOutBlock(pairs, 1e6);
  const QList<QGlyphRun> pairRuns = pairs.glyphRuns();
  if (pairRuns.size() != 1 || pairRuns[0].positions().size() != kDigitPairs.size()) return false;
  const QList<QPointF> steps = pairRuns[0].positions();
  for (qsizetype glyph = 2; glyph < steps.size(); ++glyph)
    if (steps[glyph].x() - steps[glyph - 1].x() != steps[1].x() - steps[0].x()) return false;
  pairsEven_ = true;
  return true;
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
  for (const QList<QRectF>* boxes : {&fixedInk, &digitInk})
    for (const QRectF& box : *boxes)
      if (!box.isEmpty()) pattern_.InkBottom = std::max(pattern_.InkBottom, pattern_.Place.top() + box.bottom());
  pattern_.DigitsApart = true;
  for (const QRectF& fixed : fixedInk) {
    if (fixed.isEmpty()) continue;
    pattern_.Ink |= fixed.toAlignedRect();
    for (const QRectF& digit : digitInk)
      if (fixed.intersects(digit)) pattern_.DigitsApart = false;
  }
  pattern_.Ink = pattern_.Ink.translated(pattern_.Place.topLeft()) & rect();
  if (pattern_.DigitsApart) MapCells();
}

void TStatusLabel::MapCells() {
  const qreal ratio = pattern_.PixelRatio;
  const QRect pixels(QPoint(0, 0), (QSizeF(size()) * ratio).toSize());
  for (const TDigitPlace& place : pattern_.Digits) {
    const QGlyphRun& run = pattern_.Runs[place.Run];
    const QPointF position = run.positions()[place.Glyph];
    QRectF cell;
    for (quint32 digit : pattern_.DigitGlyphs[place.Run]) cell |= InkBox(run.rawFont(), digit, position);
    cell.translate(pattern_.Place.topLeft());
    pattern_.Ink |= cell.toAlignedRect() & rect();
    pattern_.Cells.push_back(QRectF(cell.topLeft() * ratio, cell.size() * ratio).toAlignedRect() & pixels);
  }
  for (const QRect& cell : pattern_.Cells) {
    QList<qsizetype> near;
    for (qsizetype other = 0; other < pattern_.Cells.size(); ++other)
      if (pattern_.Cells[other].intersects(cell)) near.push_back(other);
    // a full paint draws the digits run by run, each run's in its own order
    std::sort(near.begin(), near.end(), [this](qsizetype a, qsizetype b) {
      const TDigitPlace first = pattern_.Digits[a];
      const TDigitPlace second = pattern_.Digits[b];
      return first.Run != second.Run ? first.Run < second.Run : first.Digit < second.Digit;
    });
    pattern_.Near.push_back(near);
  }
}

bool TStatusLabel::PrepareBackdrop(const QBrush& text) {
  // text drawn into an image is antialiased in grey, as on the screen only when the font asks for it
  const QBrush background = palette().brush(backgroundRole());
  if (!pattern_.DigitsApart || !autoFillBackground() || background.style() != Qt::SolidPattern ||
      !background.isOpaque() || text.style() != Qt::SolidPattern ||
      !(font().styleStrategy() & QFont::NoSubpixelAntialias))
    return false;
  if (pattern_.BackdropDrawn && pattern_.BackdropText == text.color().rgba() &&
      pattern_.BackdropBackground == background.color().rgba())
    return true;
  // the images of the pattern before are used again when they have the size of this one
  const qreal ratio = pattern_.PixelRatio;
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  for (QImage* image : {&backdrop_, &frame_, &scratch_}) {
    if (image->size() == pixels && image->devicePixelRatio() == ratio) continue;
    *image = QImage(pixels, QImage::Format_RGB32);
    image->setDevicePixelRatio(ratio);
  }
  backdrop_.fill(background.color());
  QPainter painter(&backdrop_);
  painter.setPen(QPen(text, 1));
  for (const QGlyphRun& run : pattern_.Fixed) painter.drawGlyphRun(pattern_.Place.topLeft(), run);
  painter.end();
  CopyPixels(backdrop_, backdrop_.rect(), frame_, QPoint(0, 0));
  pattern_.BackdropDrawn = true;
  pattern_.BackdropText = text.color().rgba();
  pattern_.BackdropBackground = background.color().rgba();
  pattern_.FrameDigits.clear();
  pattern_.DrawnCells.clear();
  return true;
}

std::optional<quint64> TStatusLabel::CellKey(qsizetype digit, char16_t value) const {
  // the digit's place and the digits near it, four bits each
  const QList<qsizetype>& near = pattern_.Near[digit];
  if (near.size() > 12 || digit > 0xFFFF) return std::nullopt;
  quint64 key = quint64(digit) << 48;
  for (qsizetype place = 0; place < near.size(); ++place)
    key |= quint64((near[place] == digit ? value : digits_[near[place]]) - u'0') << (4 * place);
  return key;
}

QImage TStatusLabel::DrawCells(qsizetype digit, const QBrush& text) {
  // The cell holds no ink but the background's and that of the digits near it, which are drawn in the order of
  // a full paint; ink of theirs that falls outside the cell is not kept. A digit that changed is most often
  // the one counting up, so the cell is drawn and kept for each value of the digit, its neighbours as they are.
  constexpr qsizetype kMostCellsKept = 4096;
  const QRect cell = pattern_.Cells[digit];
  const TDigitPlace counting = pattern_.Digits[digit];
  QList<QList<quint32>> glyphs(pattern_.DigitRuns.size());
  QList<QList<QPointF>> positions(pattern_.DigitRuns.size());
  qsizetype countingAt = 0;
  for (qsizetype near : pattern_.Near[digit]) {
    const TDigitPlace place = pattern_.Digits[near];
    if (near == digit) countingAt = glyphs[place.Run].size();
    glyphs[place.Run].push_back(pattern_.DigitGlyphs[place.Run][digits_[near] - u'0']);
    positions[place.Run].push_back(pattern_.DigitRuns[place.Run].positions()[place.Digit]);
  }
  const bool keep = CellKey(digit, digits_[digit]).has_value();
  if (keep && pattern_.DrawnCells.size() + 10 > kMostCellsKept) pattern_.DrawnCells.clear();
  // the backdrop is put back under the cell before each drawing, straight into the pixels
  uchar* const scratch = scratch_.bits();
  const qsizetype scratchLine = scratch_.bytesPerLine();
  QPainter painter(&scratch_);
  painter.setPen(QPen(text, 1));
  QImage shown;
  for (char16_t value = u'0'; value <= u'9'; ++value) {
    if (!keep && value != digits_[digit]) continue;
    CopyPixels(backdrop_, cell, scratch, scratchLine, cell.topLeft());
    glyphs[counting.Run][countingAt] = pattern_.DigitGlyphs[counting.Run][value - u'0'];
    for (qsizetype run = 0; run < glyphs.size(); ++run) {
      if (glyphs[run].isEmpty()) continue;
      QGlyphRun some = pattern_.DigitRuns[run];
      some.setGlyphIndexes(glyphs[run]);
      some.setPositions(positions[run]);
      painter.drawGlyphRun(pattern_.Place.topLeft(), some);
    }
    ++cellsDrawn_;
    const QImage drawn = scratch_.copy(cell);
    if (keep) pattern_.DrawnCells.insert(*CellKey(digit, value), drawn);
    if (value == digits_[digit]) shown = drawn;
  }
  return shown;
}

void TStatusLabel::DrawDigitsInFrame(const QBrush& text) {
  if (pattern_.FrameDigits.empty() && !digits_.empty()) {
    // a new frame: all the digits at once
    QPainter painter(&frame_);
    painter.setPen(QPen(text, 1));
    DrawWithTextDigits(painter, pattern_.DigitRuns, &TDigitPlace::Digit);
    pattern_.FrameDigits = digits_;
    return;
  }
  // A digit's ink stays in its cell, so the pixels outside the cells of the digits that changed stay as they
  // were, and drawing those cells whole, their neighbours' ink included, brings the frame up to date.
  for (qsizetype digit = 0; digit < qsizetype(digits_.size()); ++digit) {
    // a digit beyond the label's edges has no cell
    if (pattern_.FrameDigits[digit] == digits_[digit] || pattern_.Cells[digit].isEmpty()) continue;
    const std::optional<quint64> key = CellKey(digit, digits_[digit]);
    const auto kept = key ? pattern_.DrawnCells.constFind(*key) : pattern_.DrawnCells.cend();
    const QImage drawn = kept != pattern_.DrawnCells.cend() ? *kept : DrawCells(digit, text);
    CopyPixels(drawn, drawn.rect(), frame_, pattern_.Cells[digit].topLeft());
  }
  pattern_.FrameDigits = digits_;
}

bool TStatusLabel::PreparePattern() {
  if (!DrawsLikeQLabel()) return false;
  const QString shown = text();
  if (!ReadDigits(shown) || font() != pattern_.Font || contentsRect() != pattern_.Place ||
      devicePixelRatioF() != pattern_.PixelRatio) {
    // an ampersand may be a mnemonic; other characters may be shaped in context or right to left
    if (shown.isEmpty() ||
        !std::all_of(shown.cbegin(), shown.cend(), [](QChar c) { return c >= u' ' && c <= u'~' && c != u'&'; }))
      return false;
    QString pattern = shown;
    for (QChar& c : pattern)
      if (IsDigit(c)) c = u'0';
    LayOut(pattern);
    ReadDigits(shown);
  }
  return pattern_.Usable;
}

int TStatusLabel::PatternRows() const {
  return std::clamp(int(std::ceil(std::max(pattern_.LinesBottom, pattern_.InkBottom))), 0, height());
}

void TStatusLabel::SetUncovered(const QRegion& uncovered) {
  uncovered_ = uncovered;
  maskedRows_.reset();
  GiveUpRowsBelow(textRows_);
}

void TStatusLabel::RepaintText() {
  // the paint comes at once, with the text as found here
  const bool fromPattern = PreparePattern();
  // the rows given up show the window's background
  const QWidget* window = parentWidget();
  const bool sameBackground =
      !autoFillBackground() ||
      (window && palette().brush(backgroundRole()) == window->palette().brush(window->backgroundRole()));
  textRows_ = fromPattern && sameBackground ? PatternRows() : -1;
  GiveUpRowsBelow(textRows_);
  fromPattern_ = fromPattern;
  repaint();
  fromPattern_.reset();
}

void TStatusLabel::TakeWholeLabel() {
  textRows_ = -1;
  GiveUpRowsBelow(textRows_);
}

void TStatusLabel::GiveUpRowsBelow(int rows) {
  // the mask is worked out again only when the rows or the size change, or someone else set it
  if (maskedRows_ && maskedRows_->first == rows && maskedRows_->second == size() && mask() == masked_) return;
  maskedRows_ = std::pair(rows, size());
  const QRegion whole = uncovered_.isEmpty() ? QRegion(rect()) : uncovered_;
  const QRegion kept = rows < 0 || rows >= height() ? whole : whole & QRect(0, 0, width(), rows);
  masked_ = kept == QRegion(rect()) ? QRegion() : kept;
  // the window behind is to paint what the label gives up, which the next repaint does with the label's
  if (mask() == masked_) return;
  if (masked_.isEmpty())
    clearMask();
  else
    setMask(masked_);
}

void TStatusLabel::paintEvent(QPaintEvent* event) {
  lastPaint_ = TPaint::AsQLabel;
  const bool fromPattern = fromPattern_ ? *fromPattern_ : PreparePattern();
  fromPattern_.reset();
  if (!fromPattern) {
    QLabel::paintEvent(event);
    return;
  }

  // what reaches beyond the label is clipped by the label's own edges, as QLabel's drawing is
  QPainter painter(this);
  const QBrush textBrush = palette().brush(foregroundRole());
  if (PrepareBackdrop(textBrush)) {
    lastPaint_ = TPaint::OnBackdrop;
    DrawDigitsInFrame(textBrush);
    const qreal ratio = pattern_.PixelRatio;
    const QRectF ink = pattern_.Ink;
    painter.drawImage(ink, frame_, QRectF(ink.topLeft() * ratio, ink.size() * ratio));
    return;
  }

  lastPaint_ = TPaint::FromPattern;
  painter.setPen(QPen(textBrush, painter.pen().widthF()));
  DrawWithTextDigits(painter, pattern_.Runs, &TDigitPlace::Glyph);
}

void TStatusLabel::DrawWithTextDigits(QPainter& painter, QList<QGlyphRun> runs, qsizetype TDigitPlace::*index) const {
  QList<QList<quint32>> glyphs(runs.size());
  for (qsizetype run = 0; run < runs.size(); ++run) glyphs[run] = runs[run].glyphIndexes();
  for (qsizetype digit = 0; digit < qsizetype(digits_.size()); ++digit) {
    const TDigitPlace place = pattern_.Digits[digit];
    glyphs[place.Run][place.*index] = pattern_.DigitGlyphs[place.Run][digits_[digit] - u'0'];
  }
  for (qsizetype run = 0; run < runs.size(); ++run) {
    if (glyphs[run].isEmpty()) continue;
    runs[run].setGlyphIndexes(glyphs[run]);
    painter.drawGlyphRun(pattern_.Place.topLeft(), runs[run]);
  }
}
