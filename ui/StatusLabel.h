#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <utility>

class QPainter;

// The window's status label: plain text, wrapped at word boundaries, aligned to
// the top left. A conversion run repaints it once per thousand vertices or facets,
// each time with a text that differs from the one before only in its digits
// ("Reading Vertex 12000 of 500000"), and laying such a text out costs more than
// drawing it. So the label lays out the pattern of a text (the text with every
// digit read as 0) once, and draws the later texts of that pattern by putting the
// glyphs of their digits in place of the zeros.
//
// When the label fills its background with one opaque colour, as in the window, and
// the digits' ink touches no other glyph's, the glyphs that are not digits are drawn
// once onto a picture of that background, the backdrop. The label keeps a copy of it
// with the digits of the text drawn in, and a repaint draws only the digits that
// changed into that copy and shows it. Each digit's cell (the pixels any digit in its
// place may ink) is drawn once for each combination of the digits whose ink may reach
// it and kept, so that a counter going up mostly copies cells it has drawn before.
// Text drawn into an image is antialiased in grey, where a screen set up for
// subpixel antialiasing would colour its edges; so the label's font asks for grey
// antialiasing (QFont::NoSubpixelAntialias), and a font that does not is drawn on the
// screen directly.
//
// While a conversion run repaints its progress (RepaintText), the label gives up,
// through its mask, the rows below its text to the window behind it, which has the
// same background: only the text's lines are painted.
//
// It paints exactly what a QLabel paints. The pattern is used only where that is
// certain: when the font gives every digit the same advance and no digit is
// kerned or joined with what stands beside it. Any other text or state (a
// disabled label, a style sheet, an ampersand, a character outside printable
// ASCII) is painted by QLabel itself.
class TStatusLabel : public QLabel {
 public:
  explicit TStatusLabel(QWidget* parent = nullptr);

  // The part of the label no other control covers: the label paints only there (all
  // of it when empty).
  void SetUncovered(const QRegion& uncovered);

  // Repaints the label at once, the way a conversion run shows its progress. Until
  // TakeWholeLabel, the label gives up the rows below the lines of its text to the
  // window behind it, whose background it has: a run repaints a one-line progress
  // text thousands of times, and the rows below it need no painting. A text set in
  // the meantime by setText and painted later is painted only within those rows.
  void RepaintText();
  // Takes back the rows RepaintText gave up.
  void TakeWholeLabel();

  // How many patterns the label has laid out so far, the same pattern again after
  // another counting anew.
  int PatternsLaidOut() const { return patternsLaidOut_; }

  // How many digits' cells the label has drawn so far: those it copies from the ones it
  // keeps are not counted.
  int CellsDrawn() const { return cellsDrawn_; }

  // How the label drew its last paint: as QLabel does, from the pattern's glyphs, or
  // from the backdrop with the digits drawn in.
  enum class TPaint { AsQLabel, FromPattern, OnBackdrop };
  TPaint LastPaint() const { return lastPaint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // where one digit of the text stands among the pattern's glyphs
  struct TDigitPlace {
    qsizetype Run;
    qsizetype Glyph;
    // its place among the digits of its run
    qsizetype Digit;
  };

  // a pattern laid out for one font, width and pixel ratio
  struct TPattern {
    QString Text;
    QFont Font;
    QRect Place;
    qreal PixelRatio = 0;
    bool Usable = false;
    // the bottom of the text's last line, and of the ink of its glyphs, digits in all their values
    qreal LinesBottom = 0;
    qreal InkBottom = 0;
    QList<QGlyphRun> Runs{};
    // the places of the text's digits, in the order of the text
    QList<TDigitPlace> Digits{};
    // for each run, the glyphs of the digits 0 to 9 in that run's font
    QList<std::array<quint32, 10>> DigitGlyphs{};
    // the runs split in two: the glyphs that are not digits, and the digits
    QList<QGlyphRun> Fixed{};
    QList<QGlyphRun> DigitRuns{};
    // whether no digit, whichever it is, inks a pixel near the ink of a glyph that is not a digit
    bool DigitsApart = false;
    // whether the backdrop shows this pattern's glyphs that are not digits, the colours they were drawn with,
    // and the part of the label the text may ink, digits included
    bool BackdropDrawn = false;
    QRgb BackdropText = 0;
    QRgb BackdropBackground = 0;
    QRect Ink{};
    // for each digit of the text, in the text's order: its cell, in the backdrop's pixels, and the digits
    // whose ink may reach that cell, itself among them, in the order a full paint draws them
    QList<QRect> Cells{};
    QList<QList<qsizetype>> Near{};
    // the digits drawn into the frame (none yet: empty), and the cells drawn so far, by digit and the digits
    // near it
    std::u16string FrameDigits{};
    QHash<quint64, QImage> DrawnCells{};
  };

  // whether QLabel would draw a text of printable characters as one plain block this label can draw the same way
  bool DrawsLikeQLabel() const;
  // whether the text can be drawn from its pattern, laying the pattern out if need be
  bool PreparePattern();
  // how many rows from the top the pattern's text may ink
  int PatternRows() const;
  // sets the mask to the uncovered part of the label, all of it or its rows above the given one
  void GiveUpRowsBelow(int rows);
  // whether the text is of the pattern laid out last, reading its digits if so
  bool ReadDigits(QStringView shown);
  // lays out the pattern of text for the current font and size
  void LayOut(const QString& pattern);
  // splits the pattern's runs into the glyphs that are not digits and the digits, and sees whether their
  // ink stays apart
  void SplitOffDigits();
  // finds each digit's cell and the digits near it
  void MapCells();
  // whether the backdrop can stand for the background and the fixed glyphs, drawing it first if need be
  bool PrepareBackdrop(const QBrush& text);
  // whether every pair of different digits stands as far apart as two zeros in the label's font
  bool DigitPairsEven();
  // brings the frame's digits up to date with the text's
  void DrawDigitsInFrame(const QBrush& text);
  // draws runs of the pattern with the text's digits in place, each digit at the place its index gives
  void DrawWithTextDigits(QPainter& painter, QList<QGlyphRun> runs, qsizetype TDigitPlace::*index) const;
  // what a cell drawn for the digit at a place, with the given value and the text's digits near it, is kept
  // under, if it can be kept
  std::optional<quint64> CellKey(qsizetype digit, char16_t value) const;
  // the cell of one digit with the text's digits near it, drawn on the backdrop, and kept drawn for every other
  // value of the digit too
  QImage DrawCells(qsizetype digit, const QBrush& text);

  TPattern pattern_;
  // the part of the label no other control covers (empty: all of it), and the rows of the text last repainted
  // at once, which the label keeps until it takes the whole label back (-1: the whole label)
  QRegion uncovered_;
  int textRows_ = -1;
  // the rows and the size the mask was last worked out for, and the mask (empty: none)
  std::optional<std::pair<int, QSize>> maskedRows_;
  QRegion masked_;
  // during RepaintText, whether its paint draws the text from its pattern, prepared already
  std::optional<bool> fromPattern_;
  // the glyphs that are not digits drawn on the background; the backdrop with the text's digits drawn in, as it
  // is shown; and where cells are drawn
  QImage backdrop_;
  QImage frame_;
  QImage scratch_;
  // the font whose digit pairs were last checked, and whether they stand evenly
  std::optional<QFont> pairsFont_;
  qreal pairsPixelRatio_ = 0;
  bool pairsEven_ = false;
  // the digits of the text being painted, in the text's order
  std::u16string digits_;
  int patternsLaidOut_ = 0;
  int cellsDrawn_ = 0;
  TPaint lastPaint_ = TPaint::AsQLabel;
};
