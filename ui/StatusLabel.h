#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <array>

// The window's status label: plain text, wrapped at word boundaries, aligned to
// the top left. A conversion run repaints it once per thousand vertices or facets,
// each time with a text that differs from the one before only in its digits
// ("Reading Vertex 12000 of 500000"), and laying such a text out costs more than
// drawing it. So the label lays out the pattern of a text (the text with every
// digit read as 0) once, and draws the later texts of that pattern by putting the
// glyphs of their digits in place of the zeros.
//
// It paints exactly what a QLabel paints. The pattern is used only where that is
// certain: when the font gives every digit the same advance and no digit is
// kerned or joined with what stands beside it. Any other text or state (a
// disabled label, an ampersand, a character outside printable ASCII) is painted by
// QLabel itself.
class TStatusLabel : public QLabel {
 public:
  explicit TStatusLabel(QWidget* parent = nullptr);

  // How many patterns the label has laid out so far, the same pattern again after
  // another counting anew.
  int PatternsLaidOut() const { return patternsLaidOut_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // where one digit of the text stands among the pattern's glyphs
  struct TDigitPlace {
    qsizetype Run;
    qsizetype Glyph;
  };

  // a pattern laid out for one font, width and pixel ratio
  struct TPattern {
    QString Text;
    QFont Font;
    QRect Place;
    qreal PixelRatio = 0;
    bool Usable = false;
    QList<QGlyphRun> Runs{};
    // the places of the text's digits, in the order of the text
    QList<TDigitPlace> Digits{};
    // for each run, the glyphs of the digits 0 to 9 in that run's font
    QList<std::array<quint32, 10>> DigitGlyphs{};
  };

  // whether QLabel would draw the current text as one plain block this label can draw the same way
  bool DrawsLikeQLabel() const;
  // lays out the pattern of text for the current font and size
  void LayOut(const QString& pattern);

  TPattern pattern_;
  int patternsLaidOut_ = 0;
};
