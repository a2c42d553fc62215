// The 3D view as a user sees it, checked by the pixels of its pictures: a cube
// at a known size seen from known angles, the bed's grid, the size text, and
// the picture after orbiting, zooming and fitting. These tests need OpenGL: CTest
// runs them under Xvfb, on Mesa's software renderer.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <memory>

#include "Application.h"
#include "MeshbridgeForm.h"
#include "ModelView.h"
#include "Process.h"
#include "WrittenMesh.h"

namespace {

using TMesh = std::shared_ptr<const meshbridge::TWrittenMesh>;

// A box of the given size whose lowest corner is at low, its triangles wound
// counter-clockwise seen from outside, as an STL's are; with flipFront its front
// face (the one facing -Y) is wound the other way.
TMesh Box(std::array<float, 3> size, std::array<float, 3> low = {0, 0, 0}, bool flipFront = false) {
  auto box = std::make_shared<meshbridge::TWrittenMesh>();
  for (int corner = 0; corner < 8; ++corner)
    for (int axis = 0; axis < 3; ++axis)
      box->Positions.push_back(low[axis] + ((corner >> axis) & 1 ? size[axis] : 0.0f));
  // corner bits: 1 x, 2 y, 4 z
  const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int face = 0; face < 6; ++face) {
    const auto& q = faces[face];
    const bool flip = flipFront && face == 2;
    for (const std::array<std::uint32_t, 3> triangle :
         {std::array<std::uint32_t, 3>{q[0], q[1], q[2]}, std::array<std::uint32_t, 3>{q[0], q[2], q[3]}}) {
      box->Indices.push_back(triangle[0]);
      box->Indices.push_back(flip ? triangle[2] : triangle[1]);
      box->Indices.push_back(flip ? triangle[1] : triangle[2]);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    box->Low[axis] = low[axis];
    box->High[axis] = low[axis] + size[axis];
  }
  return box;
}

TMesh Cube(float size, std::array<float, 3> low = {0, 0, 0}) { return Box({size, size, size}, low); }

// what a pixel shows, by its colour
// Writes a file of the given text; whether it could.
bool WriteText(const QString& name, const QByteArray& text) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool IsModel(QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; }
bool IsBackFace(QRgb pixel) { return qRed(pixel) > qBlue(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 20; }
bool IsText(QRgb pixel) {
  return qRed(pixel) < 110 && qGreen(pixel) < 110 && qBlue(pixel) < 110 && std::abs(qBlue(pixel) - qRed(pixel)) < 30;
}
bool IsRed(QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110; }
// the bed's plate between its grid lines
bool IsBed(QRgb pixel) {
  return std::abs(qRed(pixel) - 0xd2) <= 4 && std::abs(qGreen(pixel) - 0xd6) <= 4 && std::abs(qBlue(pixel) - 0xdb) <= 4;
}

// the smallest rectangle that holds every pixel for which test holds
template <class Test>
QRect Where(const QImage& image, Test test, int rows = -1) {
  QRect found;
  for (int y = 0; y < (rows < 0 ? image.height() : rows); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test(image.pixel(x, y))) found |= QRect(x, y, 1, 1);
  return found;
}

template <class Test>
int Count(const QImage& image, QRect area, Test test) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  return count;
}

}  // namespace

class TModelViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    view_ = std::make_unique<TModelView>();
    view_->resize(400, 300);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }
  void cleanup() { view_.reset(); }

  void DrawsOnThisSystem() {
    Picture();
    QCOMPARE(view_->FailureReason(), QString());
    const QSurfaceFormat format = view_->context()->format();
    qInfo("%s %d.%d, %s", view_->context()->isOpenGLES() ? "OpenGL ES" : "OpenGL", format.majorVersion(),
          format.minorVersion(), qPrintable(view_->ShadingLanguage()));
    const int es = qEnvironmentVariableIntValue("MESHBRIDGE_TEST_GLES");
    QCOMPARE(view_->ShadingLanguage(), es == 2   ? QStringLiteral("GLSL ES 1.00")
                                       : es == 3 ? QStringLiteral("GLSL ES 3.00")
                                                 : QStringLiteral("GLSL 3.30"));
    QCOMPARE(view_->accessibleName(), QStringLiteral("3D view"));
  }

  // From the top and from the front, a cube is a square in the middle of the
  // picture; wherever the file put it, it stands on the bed, centred.
  void CubeIsSeenWhereAndAsLargeAsItIs() {
    view_->ShowMesh(Cube(20, {100, 50, -7}));
    QTest::keyClick(view_.get(), Qt::Key_T);
    const QRect top = Where(Picture(), IsModel);
    QVERIFY2(std::abs(top.width() - top.height()) <= 2, qPrintable(Describe(top)));
    QVERIFY2((top.center() - QPoint(200, 150)).manhattanLength() <= 3, qPrintable(Describe(top)));
    // fitted: the cube fills a good part of the picture's height, and is whole
    QVERIFY2(top.height() > 100 && top.height() < 290, qPrintable(Describe(top)));

    QTest::keyClick(view_.get(), Qt::Key_F);
    const QRect front = Where(Picture(), IsModel);
    QVERIFY2(std::abs(front.width() - front.height()) <= 2, qPrintable(Describe(front)));

    // the same cube elsewhere in the file is the same picture
    const QImage here = Picture();
    view_->ShowMesh(Cube(20, {-300, 4, 80}));
    QTest::keyClick(view_.get(), Qt::Key_F);
    QCOMPARE(Picture(), here);
  }

  // From the top, the grid's lines lie 10 mm apart: a 40 mm plate spans four of
  // their spaces. The plate stands in the middle of the bed's outline.
  void BedGridIsTenMillimetresAndTheModelIsCentredOnIt() {
    view_->ShowMesh(Box({40, 40, 0.5f}));
    QTest::keyClick(view_.get(), Qt::Key_T);
    const QImage picture = Picture();
    const QRect plate = Where(picture, IsModel);
    // the grid's lines along the top row, above the plate
    QList<int> lines;
    const int row = plate.top() / 2;
    for (int x = 1; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, row);
      if (qGray(pixel) < 195 && qGray(picture.pixel(x - 1, row)) >= 195) lines << x;
    }
    QVERIFY2(lines.size() >= 5, qPrintable(QString::number(lines.size())));
    for (int i = 1; i < lines.size(); ++i)
      QVERIFY2(
          std::abs((lines[i] - lines[i - 1]) * 4 - plate.width()) <= 6,
          qPrintable(QStringLiteral("lines %1 and %2, plate %3").arg(lines[i - 1]).arg(lines[i]).arg(plate.width())));

    // zoomed out, the whole bed: its outline's middle is the plate's
    for (int step = 0; step < 16; ++step) Wheel(QPoint(200, 150), -120);
    const QImage whole = Picture();
    // above the size text
    const QRect outline = Where(
        whole, [](QRgb pixel) { return qGray(pixel) < 120 && !IsModel(pixel); }, 240);
    const QRect small = Where(whole, IsModel);
    QVERIFY2((outline.center() - small.center()).manhattanLength() <= 3,
             qPrintable(Describe(outline) + QStringLiteral(" / ") + Describe(small)));
  }

  // The size is written in the lower left, in millimetres, and said to a screen
  // reader; a model larger than the bed is said to be, with the outline in red.
  void SizeIsWrittenAndAModelLargerThanTheBedIsShownSo() {
    const QRect corner(0, 240, 200, 60);
    QCOMPARE(Count(Picture(), corner, IsText), 0);
    view_->ShowMesh(Box({20, 12.5f, 8}));
    QCOMPARE(view_->SizeText(), QStringLiteral("20 x 12.5 x 8 mm"));
    QVERIFY(Count(Picture(), corner, IsText) > 30);
    QVERIFY(view_->accessibleDescription().contains(QStringLiteral("20 x 12.5 x 8 mm")));
    QVERIFY(!view_->LargerThanBed());
    QCOMPARE(Count(Picture(), view_->rect(), IsRed), 0);

    // a 1-unit cube made in metres
    view_->ShowMesh(Cube(1000));
    QCOMPARE(view_->SizeText(), QStringLiteral("1000 x 1000 x 1000 mm"));
    QVERIFY(view_->LargerThanBed());
    QVERIFY(view_->accessibleDescription().contains(QStringLiteral("does not fit")));
    QVERIFY(Count(Picture(), view_->rect(), IsRed) > 100);
    // the cube stands over the whole bed, whose red outline shows through it, above the text
    const QImage over = Picture();
    QVERIFY(Count(over, Where(over, IsModel, 240), IsRed) > 100);
    view_->SetBedSize({1200, 1200});
    QVERIFY(!view_->LargerThanBed());
    QCOMPARE(Count(Picture(), view_->rect(), IsRed), 0);
  }

  // Under a locale whose decimal separator is the comma, the sizes of the model and the bed have the comma, and
  // no trailing zeros, in the picture and for a screen reader.
  void SizesHaveTheUsersDecimalSeparator() {
    struct TLocaleKept {
      QLocale Default;
      ~TLocaleKept() { QLocale::setDefault(Default); }
    } kept;
    QLocale::setDefault(QLocale(QLocale::German));
    view_->ShowMesh(Box({1.5f, 1.25f, 0.5f}));
    QCOMPARE(view_->SizeText(), QStringLiteral("1,5 x 1,25 x 0,5 mm"));
    QCOMPARE(view_->accessibleDescription(), QStringLiteral("The model, 1,5 x 1,25 x 0,5 mm, on the 256 x 256 mm bed"));
    view_->SetBedSize({220.5, 180});
    QVERIFY2(view_->accessibleDescription().endsWith(QStringLiteral("on the 220,5 x 180 mm bed")),
             qPrintable(view_->accessibleDescription()));
  }

  // A model the view cannot draw leaves the bed drawn, with no older model, and says why, in the picture and to a
  // screen reader: one wider than single precision, one beyond the 1e30 mm the view draws, and a copy without the
  // corners that lie beyond single precision.
  void ModelTooLargeToDrawLeavesTheBedAndSaysWhy_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("wider than single precision") << "wide";
    QTest::newRow("beyond what the view draws") << "far";
    QTest::newRow("corners beyond single precision") << "beyond";
  }

  void ModelTooLargeToDrawLeavesTheBedAndSaysWhy() {
    QFETCH(QString, kind);
    auto mesh = std::make_shared<meshbridge::TWrittenMesh>();
    if (kind == QStringLiteral("wide")) {
      mesh->Positions = {-3e38f, 0, 0, 3e38f, 0, 0, 0, 10, 0};
      mesh->Indices = {0, 1, 2};
      mesh->Low = {-3e38f, 0, 0};
      mesh->High = {3e38f, 10, 0};
    } else if (kind == QStringLiteral("far")) {
      *mesh = *Cube(10, {1e35f, 0, 0});
    } else {
      mesh->BeyondSingleRange = true;
    }
    view_->ShowMesh(Cube(20));
    QCOMPARE((Picture(), view_->DrawnTriangles()), std::int64_t{12});
    view_->ShowMesh(mesh);
    const QImage picture = Picture();
    QCOMPARE(view_->DrawnTriangles(), std::int64_t{0});
    QCOMPARE(view_->SizeText(), QString());
    QCOMPARE(
        view_->accessibleDescription(),
        QStringLiteral("The 256 x 256 mm bed; Not drawn: the model reaches beyond the 1e+30 mm the 3D view can draw"));
    QVERIFY(Count(picture, picture.rect(), IsBed) > 5000);
    QCOMPARE(Count(picture, picture.rect(), IsModel), 0);
    QVERIFY(Count(picture, QRect(0, 240, 400, 60), IsText) > 30);
  }

  // A drag turns the cube: seen corner-on it is wider. The wheel zooms toward the
  // pointer, whose point stays under it; Home and a double-click fit the cube again.
  void OrbitZoomAndFitChangeThePictureAsTheyShould() {
    view_->ShowMesh(Cube(20));
    QTest::keyClick(view_.get(), Qt::Key_F);
    const QRect front = Where(Picture(), IsModel);
    // 45 degrees to the side, at 0.4 degrees a pixel
    Drag(QPoint(100, 150), QPoint(100 + 112, 150), Qt::NoModifier);
    const QImage turned = Picture();
    const QRect corner = Where(turned, IsModel);
    // the diagonal of a side, at the middle's depth, against a side at the front's
    QVERIFY2(corner.width() > front.width() * 11 / 10,
             qPrintable(Describe(front) + QStringLiteral(" / ") + Describe(corner)));

    // toward the cube's left edge: that edge stays, the rest grows
    const QPoint edge(corner.left() + 2, corner.center().y());
    Wheel(edge, 240);
    const QRect nearer = Where(Picture(), IsModel);
    QVERIFY(nearer.width() > corner.width() * 12 / 10);
    QVERIFY2(std::abs(nearer.left() - corner.left()) <= 3,
             qPrintable(Describe(corner) + QStringLiteral(" / ") + Describe(nearer)));

    QTest::keyClick(view_.get(), Qt::Key_Home);
    QCOMPARE(Picture(), turned);
    Wheel(QPoint(50, 50), -600);
    QVERIFY(Where(Picture(), IsModel).width() < corner.width() / 2);
    QTest::mouseDClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QCOMPARE(Picture(), turned);

    // Shift and a drag pan: the cube moves with the pointer, and keeps its size
    Drag(QPoint(200, 150), QPoint(260, 150), Qt::ShiftModifier);
    const QRect panned = Where(Picture(), IsModel);
    // the plane through the cube's middle moves as far as the pointer; its edges, nearer, a little further
    QVERIFY2(panned.left() - corner.left() >= 58 && panned.left() - corner.left() <= 75,
             qPrintable(Describe(corner) + QStringLiteral(" / ") + Describe(panned)));
    QCOMPARE(panned.width(), corner.width());
  }

  // A facet wound the wrong way shows in its own colour, where a slicer would
  // see a hole.
  void FlippedFacetsShow() {
    view_->ShowMesh(Box({20, 20, 20}, {0, 0, 0}, false));
    QTest::keyClick(view_.get(), Qt::Key_F);
    QCOMPARE(Count(Picture(), view_->rect(), IsBackFace), 0);
    view_->ShowMesh(Box({20, 20, 20}, {0, 0, 0}, true));
    QTest::keyClick(view_.get(), Qt::Key_F);
    const QImage flipped = Picture();
    QVERIFY(Count(flipped, Where(flipped, IsBackFace), IsBackFace) > 1000);
  }

  // A model of many triangles gets a simplified copy, drawn first and while the
  // model moves; still, the model is drawn whole.
  void LargeModelGetsASimplifiedCopyForMoving() {
    // a wavy sheet of 2 x 400 x 400 triangles
    auto sheet = std::make_shared<meshbridge::TWrittenMesh>();
    constexpr int kSide = 401;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        sheet->Positions.insert(sheet->Positions.end(),
                                {x * 0.25f, y * 0.25f, 2 + std::sin(x * 0.05f) * std::cos(y * 0.07f)});
    for (std::uint32_t y = 0; y + 1 < kSide; ++y)
      for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
        const std::uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        sheet->Indices.insert(sheet->Indices.end(), {a, b, d, a, d, c});
      }
    sheet->Low = {0, 0, 1};
    sheet->High = {100, 100, 3};
    QList<qint64> drawn;
    connect(view_.get(), &TModelView::Drawn, this, [&drawn](qint64 triangles) { drawn << triangles; });
    view_->ShowMesh(sheet);
    // the copy comes first, once it is made, the whole sheet next
    QTRY_VERIFY_WITH_TIMEOUT(drawn.contains(320'000), 20000);
    drawn.removeAll(0);
    const std::int64_t copy = view_->MovingTriangles();
    QVERIFY2(copy > 10'000 && copy <= 85'000, qPrintable(QString::number(copy)));
    QCOMPARE(drawn.first(), copy);
    QCOMPARE(drawn.last(), 320'000);

    // during a drag, the copy, however long the pointer rests; let go, the whole sheet
    const QImage whole = Picture();
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPoint(130, 100), view_->mapToGlobal(QPoint(130, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.get(), &move);
    QTest::qWait(400);
    const QImage moving = Picture();
    QCOMPARE(view_->DrawnTriangles(), copy);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 100));
    QTRY_COMPARE_WITH_TIMEOUT((Picture(), view_->DrawnTriangles()), std::int64_t{320'000}, 5000);
    // the copy keeps the sheet's outline: turned back, the copy's picture is the whole sheet's, but for its
    // shading
    QMouseEvent back(QEvent::MouseMove, QPoint(100, 100), view_->mapToGlobal(QPoint(100, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 100));
    QCoreApplication::sendEvent(view_.get(), &back);
    const QRect copyOutline = Where(Picture(), IsModel), wholeOutline = Where(whole, IsModel);
    QCOMPARE(view_->DrawnTriangles(), copy);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QVERIFY2((copyOutline.topLeft() - wholeOutline.topLeft()).manhattanLength() <= 4 &&
                 (copyOutline.bottomRight() - wholeOutline.bottomRight()).manhattanLength() <= 4,
             qPrintable(Describe(copyOutline) + QStringLiteral(" / ") + Describe(wholeOutline)));
    QVERIFY(moving != whole);
  }

  // In the window, the view shows what each run wrote: a cube of 1 unit made in
  // metres is 1000 mm, beyond the bed; with the view hidden, the run keeps no
  // triangles, and the view shown again has none and says why.
  void WindowShowsWhatTheRunWrote() {
    QSettings().clear();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("cube.obj"));
    QVERIFY(WriteText(input,
                      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                      "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"));
    TConvertorForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TModelView* view = form.ModelView();
    QVERIFY(view);
    QCOMPARE(form.View, view);
    form.SetInputName(input);
    form.Units->setCurrentIndex(2);
    QCOMPARE(form.Units->currentText(), QStringLiteral("m (metres)"));
    QTest::mouseClick(form.ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.Edit1->isEnabled(), 20000);
    QCOMPARE(view->SizeText(), QStringLiteral("1000 x 1000 x 1000 mm"));
    QVERIFY(view->LargerThanBed());
    view->grabFramebuffer();
    QCOMPARE(view->DrawnTriangles(), 12);

    form.ShowView->setChecked(false);
    QTest::qWait(600);
    QTest::mouseClick(form.ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.Edit1->isEnabled(), 20000);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("cube.stl"))));
    QCOMPARE(view->SizeText(), QString());
    form.ShowView->setChecked(true);
    QImage shown = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(view->DrawnTriangles(), 0);
    QVERIFY(view->accessibleDescription().contains(QStringLiteral("view was hidden")));
    const QRect lowerLeft(0, shown.height() * 4 / 5, shown.width() / 2, shown.height() / 5);
    QVERIFY(Count(shown, lowerLeft, IsText) > 30);
  }

  // In the window, a model written in ASCII STL with a corner beyond single precision (3e38 cm) gets its size in
  // the summary, and in the view the bed and why the model is not drawn.
  void WindowSaysWhyAModelBeyondSinglePrecisionIsNotDrawn() {
    QSettings().clear();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("far.obj"));
    QVERIFY(WriteText(input, "v 0 0 0\nv 3e38 0 0\nv 0 1 0\nf 1 2 3\n"));
    TConvertorForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TModelView* view = form.ModelView();
    QVERIFY(view);
    form.SetInputName(input);
    form.Binary->setChecked(false);
    form.Units->setCurrentIndex(1);
    QCOMPARE(form.Units->currentText(), QStringLiteral("cm (centimetres)"));
    QTest::mouseClick(form.ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.Edit1->isEnabled(), 20000);
    QVERIFY2(form.Summary->toPlainText().contains(QStringLiteral("Size: 3e+39 x 10 x 0 mm")),
             qPrintable(form.Summary->toPlainText()));
    const QImage shown = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(view->DrawnTriangles(), 0);
    QCOMPARE(view->SizeText(), QString());
    QVERIFY2(view->accessibleDescription().contains(QStringLiteral("Not drawn: the model reaches beyond")),
             qPrintable(view->accessibleDescription()));
    QVERIFY(Count(shown, shown.rect(), IsBed) > 5000);
  }

 private:
  QImage Picture() {
    QImage picture = view_->grabFramebuffer();
    return picture.convertToFormat(QImage::Format_RGB32);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(view_.get(), Qt::LeftButton, modifiers, from);
    QMouseEvent move(QEvent::MouseMove, to, view_->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view_.get(), &move);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, modifiers, to);
  }
  void Wheel(QPoint at, int delta) {
    QWheelEvent wheel(at, view_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view_.get(), &wheel);
  }
  static QString Describe(QRect r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }

  std::unique_ptr<TModelView> view_;
};

int main(int argc, char** argv) {
  meshbridge::PrepareProcess();
  // MESHBRIDGE_TEST_GLES=2 or 3: the pictures drawn with OpenGL ES of that version, as ANGLE gives on Windows
  if (const int es = qEnvironmentVariableIntValue("MESHBRIDGE_TEST_GLES"); es > 0) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(es, 0);
    QSurfaceFormat::setDefaultFormat(format);
  }
  TMeshbridgeApplication application(argc, argv);
  // the window's remembered choices go to a folder of the tests' own, not the user's
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QCoreApplication::setOrganizationName(QStringLiteral("Larchmere tests"));
  TModelViewTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "ModelView_test.moc"
