/*
 * Checks that TStatusLabel shows the same pixels as a plain QLabel given the same font, palette,
 * size and text, while doing less work for it. Three tests put both labels through the same texts
 * and compare images, either grabbed from the widgets or read back from the screen. The other
 * three look at one label alone, through its counters of drawn cells and laid out patterns and
 * through its mask. Texts go to one label in sequence, so what it kept from earlier texts is
 * tested too, and the order of the text lists matters. The counters and the last way of painting
 * mean something only after a grab or repaint.
 */
#include "StatusLabel.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

namespace {

// Shared by both labels of a comparison, since images of different sizes never compare equal. The
// wrapped texts are chosen to overrun this width.
constexpr QSize kStatusSize(281, 45);

// the fonts antialiased in grey, as the status label's own font is
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  return font;
}

// Names no family, so the application's default is used. Besides the size cases, it serves as the
// different font that forces a new layout.
QFont LargeFont() {
  QFont font;
  font.setPixelSize(17);
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  return font;
}

// Takes the font by value, so the caller's stays as it was. PreferDefault replaces the whole
// strategy and so lifts NoSubpixelAntialias.
QFont WithSubpixels(QFont font) {
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

// sets a label up as the window sets up its status label
void SetUpAsStatus(QLabel& label, const QFont& font, bool enabled, const QColor& color, bool filled) {
  // Decides more than the look: with the grey window font, a filled label is expected to paint
  // OnBackdrop and a transparent one FromPattern.
  label.setAutoFillBackground(filled);
  label.setTextFormat(Qt::PlainText);
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setFont(font);
  label.setEnabled(enabled);
  // An invalid colour, as QColor() gives, keeps the label's own palette, so most rows test the
  // default text colour.
  if (color.isValid()) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
  }
  label.resize(kStatusSize);
}

// Neighbouring texts often differ only in digits, as 1000 and 2000 do, while 9000 to 10000 adds a
// digit. The last text returns to the form of the first after others came between, so stale pixels
// from either would show.
const QStringList kProgress = {
    QStringLiteral("Reading Vertex 1000 of 23456"),  QStringLiteral("Reading Vertex 2000 of 23456"),
    QStringLiteral("Reading Vertex 9000 of 23456"),  QStringLiteral("Reading Vertex 10000 of 23456"),
    QStringLiteral("Reading Vertex 17000 of 23456"), QStringLiteral("Reading Facet 0 of 1"),
    QStringLiteral("Reading Facet 8000 of 40000"),   QStringLiteral("Counting Vertices, Lines = 1234567890"),
    QStringLiteral("Counting Vertices, Lines = 6"),  QStringLiteral("Creating Ascii STL File in memory"),
    QStringLiteral("Reading Vertex 3000 of 23456"),
};

// one number counting in place, each digit changing on its own and with its neighbours, and texts shown before
// shown again
const QStringList kCounting = [] {
  QStringList texts;
  // Each number has seven digits, so the digits keep their places in the text. 1234000 to 1235000
  // changes one digit, 2345000 to 1234000 changes four at once, and 2345000 twice in a row changes
  // none.
  for (const char* number : {"1234000", "1235000", "1245000", "1345000", "2345000", "2345000", "1234000",
                             "9999000", "1000000", "1000001", "1000010", "1000100", "1001000", "1010000",
                             "1100000", "1111111", "1234567", "7654321", "8765432", "1234567", "1000000"})
    texts.push_back(QStringLiteral("Reading Facet %1 of 1000000").arg(QLatin1String(number)));
  return texts;
}();

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class TStatusLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void PaintsWhatAQLabelPaints_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QStringList>("texts");
    // These overrun the label or put digits in awkward places: at a line break, in one long run
    // without spaces, between outer blanks, or directly against letters and punctuation.
    const QStringList wrapped = {
        QStringLiteral("Reading Facet 1000 of 2000000 in a text long enough to be wrapped onto a second line 42"),
        QStringLiteral("Reading Facet 2000 of 2000000 in a text long enough to be wrapped onto a second line 43"),
        QStringLiteral("1 22 333 4444 55555 666666 7777777 88888888 999999999 1 22 333 4444 55555 666666 7777777 "
                       "88888888 999999999 1 22 333 4444 55555 666666 7777777 88888888 999999999 0"),
        QStringLiteral("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        QStringLiteral("   Reading Vertex 5000 of 6000   "),
        QStringLiteral("digits against letters: x1y22z333 (4444) 5555/6666 T7 V8 W9 f0"),
    };
    // An ampersand marks a mnemonic in a QLabel, and the others bring in letters beyond ASCII, a
    // tab and no text at all. Only the pixels are compared here, not the way of painting.
    const QStringList leftToQLabel = {
        QStringLiteral("Tom & Jerry 12"),
        QStringLiteral("Gr\u00f6\u00dfe 12 of 13"),
        QStringLiteral("tab\t12"),
        QString(),
    };
    // Two fonts with eight rows each give sixteen runs. Each run has new labels, so nothing kept
    // for one row can help or spoil another.
    for (const auto& [name, font] : {std::pair{"window font", WindowFont()}, std::pair{"large font", LargeFont()}}) {
      QTest::addRow("%s: progress texts", name) << font << true << QColor() << true << kProgress;
      QTest::addRow("%s: progress texts, transparent", name) << font << true << QColor() << false << kProgress;
      QTest::addRow("%s: counting in place", name) << font << true << QColor() << true << kCounting;
      QTest::addRow("%s: wrapped and clipped texts", name) << font << true << QColor() << true << wrapped;
      QTest::addRow("%s: wrapped and clipped texts, transparent", name) << font << true << QColor() << false << wrapped;
      QTest::addRow("%s: texts left to QLabel", name) << font << true << QColor() << true << leftToQLabel;
      QTest::addRow("%s: coloured", name) << font << true << QColor(200, 30, 40) << true << kProgress;
      QTest::addRow("%s: disabled", name) << font << false << QColor() << true << kProgress;
    }
  }

  void PaintsWhatAQLabelPaints() {
    QFETCH(QFont, font);
    QFETCH(bool, enabled);
    QFETCH(QColor, color);
    QFETCH(bool, filled);
    QFETCH(QStringList, texts);
    TStatusLabel status;
    QLabel expected;
    SetUpAsStatus(status, font, enabled, color, filled);
    SetUpAsStatus(expected, font, enabled, color, filled);
    // Both labels live through the whole list, so each comparison also covers what the status
    // label carried over from the texts before it.
    for (const QString& text : texts) {
      status.setText(text);
      expected.setText(text);
      QCOMPARE(status.grab().toImage(), expected.grab().toImage());
    }
    // a new colour is drawn in
    QPalette palette = status.palette();
    // Without a colour group, setColor changes the active, inactive and disabled groups alike, so
    // the disabled rows get the new colour as well.
    palette.setColor(QPalette::WindowText, QColor(20, 160, 60));
    status.setPalette(palette);
    expected.setPalette(palette);
    QCOMPARE(status.grab().toImage(), expected.grab().toImage());
  }

  void PaintsTheCheapestWayThatIsExact_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<TStatusLabel::TPaint>("paint");
    const QString progress = QStringLiteral("Reading Vertex 1000 of 23456");
    // The base case: the rows below mostly change one condition of it, so a wrong result points to
    // that condition. With digits or without, a filled label is expected to use its backdrop.
    QTest::newRow("progress on a filled background")
        << progress << true << true << QString() << TStatusLabel::TPaint::OnBackdrop;
    QTest::newRow("no digits") << "Creating Ascii STL File in memory" << true << true << QString()
                               << TStatusLabel::TPaint::OnBackdrop;
    QTest::newRow("a transparent background")
        << progress << true << false << QString() << TStatusLabel::TPaint::FromPattern;
    // Here each digit touches a letter, and a filled background alone is no longer enough for
    // OnBackdrop.
    QTest::newRow("digits against letters") << "x1y2" << true << true << QString() << TStatusLabel::TPaint::FromPattern;
    QTest::newRow("an ampersand") << "Tom & Jerry 12" << true << true << QString() << TStatusLabel::TPaint::AsQLabel;
    QTest::newRow("disabled") << progress << false << true << QString() << TStatusLabel::TPaint::AsQLabel;
    // The colour comes from the style sheet and not from the palette, and the painting is then
    // expected to be QLabel's own.
    QTest::newRow("a style sheet's colour")
        << progress << true << true << "QLabel { color: rgb(10, 120, 200); }" << TStatusLabel::TPaint::AsQLabel;
  }

  void PaintsTheCheapestWayThatIsExact() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, filled);
    QFETCH(QString, styleSheet);
    QFETCH(TStatusLabel::TPaint, paint);
    TStatusLabel status;
    QLabel expected;
    // The cast gives both list entries the type QLabel*; with two different pointer types the
    // loop's list could not be deduced.
    for (QLabel* label : {static_cast<QLabel*>(&status), &expected}) {
      SetUpAsStatus(*label, WindowFont(), enabled, QColor(), filled);
      label->setStyleSheet(styleSheet);
      label->setText(text);
    }
    // The grab has to come first, because LastPaint tells of a paint that has already happened.
    // The image is kept so that the comparison needs no second paint of the status label.
    const QImage painted = status.grab().toImage();
    QCOMPARE(status.LastPaint(), paint);
    QCOMPARE(painted, expected.grab().toImage());
  }

  void DrawsOnlyTheDigitsThatChanged() {
    TStatusLabel status;
    SetUpAsStatus(status, WindowFont(), true, QColor(), true);
    // Returns the cells drawn for this text alone, as the difference of a running count. Any other
    // way of painting gives -1, which no expected value matches, so a fallback cannot pass as zero
    // cells drawn.
    auto show = [&](const QString& text) {
      const int before = status.CellsDrawn();
      status.setText(text);
      (void)status.grab();
      return status.LastPaint() == TStatusLabel::TPaint::OnBackdrop ? status.CellsDrawn() - before : -1;
    };
    // the first text of a pattern is drawn whole; later, a changed digit's cell is drawn for its ten values,
    // the digits near it as they are, and copied while they stay so
    QCOMPARE(show(QStringLiteral("Reading Facet 21000 of 23456")), 0);
    // The second digit goes from 1 to 2 between 2 and 0, and its cell is drawn for 0 to 9. The
    // next two texts put 3 and 9 between the same neighbours and so draw nothing.
    QCOMPARE(show(QStringLiteral("Reading Facet 22000 of 23456")), 10);
    QCOMPARE(show(QStringLiteral("Reading Facet 23000 of 23456")), 0);
    QCOMPARE(show(QStringLiteral("Reading Facet 29000 of 23456")), 0);
    QCOMPARE(show(QStringLiteral("Reading Facet 21000 of 23456")), 0);
    // Now the first digit changes, beside a 1, which costs ten cells. Going back to 21000 needs
    // its 2 beside the same 1, which is among those ten.
    QCOMPARE(show(QStringLiteral("Reading Facet 31000 of 23456")), 10);
    QCOMPARE(show(QStringLiteral("Reading Facet 21000 of 23456")), 0);
    // Both digits change and each gets a new neighbour: the first now stands beside a 3 instead of
    // a 1, the second after a 3 instead of a 2. Neither set exists yet, so 2 times 10 cells are
    // drawn.
    QCOMPARE(show(QStringLiteral("Reading Facet 33000 of 23456")), 20);
    QCOMPARE(show(QStringLiteral("Reading Facet 33000 of 23456")), 0);
    // a new colour draws the text whole again, and no cell of the old colour is copied
    QPalette palette = status.palette();
    palette.setColor(QPalette::WindowText, QColor(20, 160, 60));
    status.setPalette(palette);
    QCOMPARE(show(QStringLiteral("Reading Facet 33000 of 23456")), 0);
    // The second digit after a 3 was already drawn in the old colour, for 33000. Reusing those
    // cells would give 0 here, so 10 shows that they were dropped.
    QCOMPARE(show(QStringLiteral("Reading Facet 32000 of 23456")), 10);
  }

  // the tests run with fonts set up for subpixel antialiasing, which only the screen shows
  void LooksOnTheScreenAsAQLabel_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<TStatusLabel::TPaint>("paint");
    QTest::newRow("antialiased in grey") << WindowFont() << TStatusLabel::TPaint::OnBackdrop;
    // Same font and filled background as the row above, so allowing subpixels is all that moves
    // the expected way from OnBackdrop to FromPattern.
    QTest::newRow("subpixels allowed") << WithSubpixels(WindowFont()) << TStatusLabel::TPaint::FromPattern;
    QTest::newRow("large, subpixels allowed") << WithSubpixels(LargeFont()) << TStatusLabel::TPaint::FromPattern;
  }

  void LooksOnTheScreenAsAQLabel() {
    QFETCH(QFont, font);
    QFETCH(TStatusLabel::TPaint, paint);
    QWidget window;
    // Room for the two labels one above the other without overlap, so that a single screen image
    // holds both.
    window.resize(kStatusSize.width(), 2 * kStatusSize.height());
    TStatusLabel status(&window);
    QLabel expected(&window);
    SetUpAsStatus(status, font, true, QColor(), true);
    SetUpAsStatus(expected, font, true, QColor(), true);
    expected.move(0, kStatusSize.height());
    window.show();
    // The screen is read back below, which needs the window to be really showing first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // repainted as a run repaints its progress, the label giving up the rows below its text
    const QStringList texts =
        kProgress + kCounting +
        QStringList{QStringLiteral("Reading Facet 1000 of 2000000 in a text long enough to be wrapped onto a second "
                                   "line, and onto a third and a fourth, beyond the label's last row 42"),
                    QStringLiteral("Reading Facet 2000 of 2000000 in a text long enough to be wrapped onto a second "
                                   "line 43"),
                    QStringLiteral("Tom & Jerry 12"), QStringLiteral("Reading Facet 3000 of 2000000")};
    // Short texts follow tall ones and the reverse, so the rows given up must grow and shrink with
    // the text. In those rows the window shows through, and it has to look like the background the
    // QLabel fills in itself.
    for (const QString& text : texts) {
      status.setText(text);
      expected.setText(text);
      // Both repaints must be finished when the call returns, because the screen is read without
      // going back to the event loop.
      status.RepaintText();
      expected.repaint();
      const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
      QVERIFY(!screen.isNull());
      // the offscreen screen is read back whole only at one pixel per point
      if (screen.size() != window.size() * window.devicePixelRatio()) QSKIP("the screen is read back in part");
      const qreal ratio = window.devicePixelRatio();
      // Geometry is in points but the image is in pixels. At a ratio of 2, the lower label at (0,
      // 45) sized 281 by 45 is found at (0, 90) sized 562 by 90.
      auto pixels = [ratio](QRect place) { return QRect(place.topLeft() * ratio, place.size() * ratio); };
      QCOMPARE(screen.copy(pixels(status.geometry())), screen.copy(pixels(expected.geometry())));
    }
    // Concerns the last text only, which follows one with an ampersand, so the label must have
    // come back from QLabel's painting to its own.
    QCOMPARE(status.LastPaint(), paint);
    status.TakeWholeLabel();
    // In Qt an empty mask means that the widget is not clipped, so the label covers its full area
    // again.
    QVERIFY(status.mask().isEmpty());
  }

  void GivesUpOnlyRowsOfTheWindowsBackground() {
    QWidget window;
    window.resize(kStatusSize);
    TStatusLabel status(&window);
    SetUpAsStatus(status, WindowFont(), true, QColor(), true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    status.setText(QStringLiteral("Reading Vertex 1000 of 23456"));
    status.RepaintText();
    // An unset mask has a bounding height of 0, so the first condition shows that a mask exists
    // and the second that it leaves out some rows.
    QVERIFY(status.mask().boundingRect().height() > 0 && status.mask().boundingRect().height() < kStatusSize.height());
    // a background of the label's own stays whole
    QPalette palette = status.palette();
    // The label's fill now differs from the window's, and rows given up would show the window's
    // colour in place of the label's.
    palette.setColor(QPalette::Window, QColor(250, 240, 200));
    status.setPalette(palette);
    status.RepaintText();
    QVERIFY(status.mask().isEmpty());
  }

  void LaysOutEachPatternOnce() {
    TStatusLabel status;
    SetUpAsStatus(status, WindowFont(), true, QColor(), true);
    // The count runs on over the label's life, so an unchanged number means that the text was
    // painted from a layout already made.
    auto show = [&](const QString& text) {
      status.setText(text);
      (void)status.grab();
      return status.PatternsLaidOut();
    };
    QCOMPARE(show(QStringLiteral("Reading Vertex 1000 of 23456")), 1);
    // All of these keep four digits, so only digit values change and the first layout serves for
    // each.
    for (int vertex = 2000; vertex <= 9000; vertex += 1000)
      QCOMPARE(show(QStringLiteral("Reading Vertex %1 of 23456").arg(vertex)), 1);
    // A fifth digit makes it a different pattern, though the words around it are the same.
    QCOMPARE(show(QStringLiteral("Reading Vertex 10000 of 23456")), 2);
    QCOMPARE(show(QStringLiteral("Reading Vertex 11000 of 23456")), 2);
    // a text that QLabel paints leaves the pattern as it is
    QCOMPARE(show(QStringLiteral("Tom & Jerry")), 2);
    QCOMPARE(show(QStringLiteral("Reading Vertex 12000 of 23456")), 2);
    // the same pattern in another font or size is laid out anew
    status.setFont(LargeFont());
    // Still five digits, as in 12000, so the new layout can only come from the font. The resize
    // below isolates the size in the same way, with a width of 181 instead of 281.
    QCOMPARE(show(QStringLiteral("Reading Vertex 13000 of 23456")), 3);
    status.resize(kStatusSize - QSize(100, 0));
    QCOMPARE(show(QStringLiteral("Reading Vertex 14000 of 23456")), 4);
  }
};

int main(int argc, char** argv) {
  // Both variables must be set before QApplication is constructed, since it picks the platform
  // plugin then and fonts are set up after. Values already in the environment win, so the tests
  // can also be run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) qputenv("FONTCONFIG_FILE", MESHBRIDGE_SUBPIXEL_FONTS);
  QApplication application(argc, argv);
  TStatusLabelTest test;
  // Returns the number of failed tests, so the process exits with zero only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "StatusLabel_test.moc"
