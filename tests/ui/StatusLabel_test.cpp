#include "StatusLabel.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

constexpr QSize kStatusSize(281, 45);

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
  font.setPixelSize(11);
  return font;
}

QFont LargeFont() {
  QFont font;
  font.setPixelSize(17);
  return font;
}

// sets a label up as the window sets up its status label
void SetUpAsStatus(QLabel& label, const QFont& font, bool enabled, const QColor& color) {
  label.setTextFormat(Qt::PlainText);
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setFont(font);
  label.setEnabled(enabled);
  if (color.isValid()) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
  }
  label.resize(kStatusSize);
}

const QStringList kProgress = {
    QStringLiteral("Reading Vertex 1000 of 23456"),  QStringLiteral("Reading Vertex 2000 of 23456"),
    QStringLiteral("Reading Vertex 9000 of 23456"),  QStringLiteral("Reading Vertex 10000 of 23456"),
    QStringLiteral("Reading Vertex 17000 of 23456"), QStringLiteral("Reading Facet 0 of 1"),
    QStringLiteral("Reading Facet 8000 of 40000"),   QStringLiteral("Counting Vertices, Lines = 1234567890"),
    QStringLiteral("Counting Vertices, Lines = 6"),  QStringLiteral("Creating Ascii STL File in memory"),
    QStringLiteral("Reading Vertex 3000 of 23456"),
};

}  // namespace

class TStatusLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void PaintsWhatAQLabelPaints_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QStringList>("texts");
    const QStringList wrapped = {
        QStringLiteral("Reading Facet 1000 of 2000000 in a text long enough to be wrapped onto a second line 42"),
        QStringLiteral("Reading Facet 2000 of 2000000 in a text long enough to be wrapped onto a second line 43"),
        QStringLiteral("1 22 333 4444 55555 666666 7777777 88888888 999999999 1 22 333 4444 55555 666666 7777777 "
                       "88888888 999999999 1 22 333 4444 55555 666666 7777777 88888888 999999999 0"),
        QStringLiteral("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        QStringLiteral("   Reading Vertex 5000 of 6000   "),
    };
    const QStringList leftToQLabel = {
        QStringLiteral("Tom & Jerry 12"),
        QStringLiteral("Gr\u00f6\u00dfe 12 of 13"),
        QStringLiteral("tab\t12"),
        QString(),
    };
    for (const auto& [name, font] : {std::pair{"window font", WindowFont()}, std::pair{"large font", LargeFont()}}) {
      QTest::addRow("%s: progress texts", name) << font << true << QColor() << kProgress;
      QTest::addRow("%s: wrapped and clipped texts", name) << font << true << QColor() << wrapped;
      QTest::addRow("%s: texts left to QLabel", name) << font << true << QColor() << leftToQLabel;
      QTest::addRow("%s: coloured", name) << font << true << QColor(200, 30, 40) << kProgress;
      QTest::addRow("%s: disabled", name) << font << false << QColor() << kProgress;
    }
  }

  void PaintsWhatAQLabelPaints() {
    QFETCH(QFont, font);
    QFETCH(bool, enabled);
    QFETCH(QColor, color);
    QFETCH(QStringList, texts);
    TStatusLabel status;
    QLabel expected;
    SetUpAsStatus(status, font, enabled, color);
    SetUpAsStatus(expected, font, enabled, color);
    for (const QString& text : texts) {
      status.setText(text);
      expected.setText(text);
      QCOMPARE(status.grab().toImage(), expected.grab().toImage());
    }
  }

  void LaysOutEachPatternOnce() {
    TStatusLabel status;
    SetUpAsStatus(status, WindowFont(), true, QColor());
    auto show = [&](const QString& text) {
      status.setText(text);
      (void)status.grab();
      return status.PatternsLaidOut();
    };
    QCOMPARE(show(QStringLiteral("Reading Vertex 1000 of 23456")), 1);
    for (int vertex = 2000; vertex <= 9000; vertex += 1000)
      QCOMPARE(show(QStringLiteral("Reading Vertex %1 of 23456").arg(vertex)), 1);
    QCOMPARE(show(QStringLiteral("Reading Vertex 10000 of 23456")), 2);
    QCOMPARE(show(QStringLiteral("Reading Vertex 11000 of 23456")), 2);
    // a text that QLabel paints leaves the pattern as it is
    QCOMPARE(show(QStringLiteral("Tom & Jerry")), 2);
    QCOMPARE(show(QStringLiteral("Reading Vertex 12000 of 23456")), 2);
    // the same pattern in another font or size is laid out anew
    status.setFont(LargeFont());
    QCOMPARE(show(QStringLiteral("Reading Vertex 13000 of 23456")), 3);
    status.resize(kStatusSize - QSize(100, 0));
    QCOMPARE(show(QStringLiteral("Reading Vertex 14000 of 23456")), 4);
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TStatusLabelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "StatusLabel_test.moc"
