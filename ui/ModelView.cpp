#include "ModelView.h"

#include <meshoptimizer.h>

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPen>
#include <QVector2D>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "LocalNumbers.h"

namespace {

// a model of more triangles than this is drawn from a simplified copy while it moves, of about kMovingTriangles
constexpr std::int64_t kSmoothTriangles = 300'000;
constexpr std::int64_t kMovingTriangles = 75'000;
// how long the camera is still before the full model is drawn again
constexpr int kStillMilliseconds = 250;
constexpr float kFieldOfView = 30.0f;  // degrees, top to bottom
constexpr float kGridStep = 10.0f;     // millimetres
constexpr float kDegreesPerPixel = 0.4f;
constexpr float kOrbitStep = 15.0f;  // degrees, for an arrow key
constexpr float kZoomStep = 0.85f;   // the distance kept for a wheel step or a key
// The view draws a model whose coordinates, and a bed whose sides, are at most this many millimetres: the camera's
// distances, a few times the scene's size, and the picture's sums of coordinates then stay far inside single
// precision. Beyond it the model is not drawn, and the view says why.
constexpr double kLargestDrawn = 1e30;
const QString kTooLargeToDraw = QStringLiteral("Not drawn: the model reaches beyond the 1e+30 mm the 3D view can draw");

const QColor kBackground(0xe9, 0xeb, 0xee);
const QColor kBedColour(0xd2, 0xd6, 0xdb);
const QColor kGridColour(0xa9, 0xb0, 0xb8);
const QColor kOutlineColour(0x5c, 0x64, 0x6e);
const QColor kTooLargeColour(0xd0, 0x30, 0x30);
const QColor kModelColour(0x4a, 0x8a, 0xd4);
const QColor kBackFaceColour(0xe8, 0x7a, 0x2c);
const QColor kTextColour(0x20, 0x24, 0x28);

// The shaders, written once for GLSL 3.30 (OpenGL 3.3 core), GLSL ES 3.00 and
// GLSL ES 1.00 (OpenGL ES 2); each version's header says how in and out are spelt.
constexpr char kVertexShader[] = R"(
IN vec3 position;
uniform mat4 modelView;
uniform mat4 projection;
OUT vec3 viewPosition;
void main() {
  vec4 place = modelView * vec4(position, 1.0);
  viewPosition = place.xyz;
  gl_Position = projection * place;
}
)";

// A triangle's normal is that of the plane its fragments lie in, so every
// triangle is lit flat, as its STL facet normal says; the light comes from
// above and left of the viewer, with a little from the viewer, so that no side
// the viewer sees is black. A triangle seen from its back is drawn in the
// back colour.
constexpr char kFragmentShader[] = R"(
IN vec3 viewPosition;
uniform vec4 colour;
uniform vec4 backColour;
uniform float shaded;
void main() {
  if (shaded < 0.5) {
    FRAGMENT_COLOUR = colour;
    return;
  }
  vec3 normal = normalize(cross(dFdx(viewPosition), dFdy(viewPosition)));
  float light = 0.25 + 0.55 * max(dot(normal, normalize(vec3(-0.35, 0.45, 0.82))), 0.0) + 0.2 * normal.z;
  vec3 base = gl_FrontFacing ? colour.rgb : backColour.rgb;
  FRAGMENT_COLOUR = vec4(base * light, 1.0);
}
)";

// The shading language of the context: GLSL 3.30, or GLSL ES 3.00 or 1.00 for OpenGL ES 3 or 2. An ES context
// asked for as ES 2 takes ES 2's shaders, whatever version it turns out to be, as every ES 3 takes them.
enum class TShading { Glsl330, Es300, Es100 };

TShading Shading(const QOpenGLContext& context, const QSurfaceFormat& asked) {
  if (!context.isOpenGLES()) return TShading::Glsl330;
  return std::min(context.format().majorVersion(), asked.majorVersion()) >= 3 ? TShading::Es300 : TShading::Es100;
}

QByteArray VertexHeader(TShading shading) {
  if (shading == TShading::Glsl330) return "#version 330 core\n#define IN in\n#define OUT out\n";
  if (shading == TShading::Es300) return "#version 300 es\n#define IN in\n#define OUT out\n";
  return "#version 100\n#define IN attribute\n#define OUT varying\n";
}

QByteArray FragmentHeader(TShading shading) {
  if (shading == TShading::Glsl330)
    return "#version 330 core\n#define IN in\nout vec4 fragmentColour;\n#define FRAGMENT_COLOUR fragmentColour\n";
  if (shading == TShading::Es300)
    return "#version 300 es\nprecision highp float;\n#define IN in\nout vec4 fragmentColour;\n"
           "#define FRAGMENT_COLOUR fragmentColour\n";
  return "#version 100\n#extension GL_OES_standard_derivatives : enable\n"
         "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
         "#define IN varying\n#define FRAGMENT_COLOUR gl_FragColor\n";
}

// whether the view can draw mesh: its copy holds every corner, and none lies beyond kLargestDrawn
bool Drawable(const meshbridge::TWrittenMesh& mesh) {
  if (mesh.BeyondSingleRange) return false;
  for (std::size_t axis = 0; axis < 3; ++axis)
    if (!(std::fabs(mesh.Low[axis]) <= kLargestDrawn && std::fabs(mesh.High[axis]) <= kLargestDrawn)) return false;
  return true;
}

// OpenGL 3.3 core where OpenGL is the desktop's; OpenGL ES 3 where it is ES (ANGLE on Windows); where the
// application's default format asks for ES, the ES version it asks for
QSurfaceFormat ViewFormat() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setDepthBufferSize(24);
  if (format.renderableType() == QSurfaceFormat::OpenGLES) return format;
  if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGLES) {
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(3, 0);
  } else {
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
  }
  return format;
}

// why the view cannot be had here, or nothing
QString OpenGLUnavailable() {
  QOpenGLContext context;
  context.setFormat(ViewFormat());
  if (!context.create()) return QStringLiteral("No 3D view: this system gives no OpenGL 3.3 or OpenGL ES 2.");
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) return QStringLiteral("No 3D view: OpenGL could not be started on this display.");
  const QSurfaceFormat format = context.format();
  const bool enough =
      context.isOpenGLES() || format.majorVersion() > 3 || (format.majorVersion() == 3 && format.minorVersion() >= 3);
  context.doneCurrent();
  if (!enough)
    return QStringLiteral("No 3D view: it needs OpenGL 3.3, and this system gives OpenGL %1.%2.")
        .arg(format.majorVersion())
        .arg(format.minorVersion());
  return {};
}

}  // namespace

TModelView::TModelView(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(ViewFormat());
  setObjectName(QStringLiteral("View"));
  setAccessibleName(QStringLiteral("3D view"));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  still_.setSingleShot(true);
  still_.setInterval(kStillMilliseconds);
  connect(&still_, &QTimer::timeout, this, [this] {
    // a drag held still is still a drag: the next move would wait for the whole model's picture
    if (dragging_) return;
    moving_ = false;
    // the full model replaces the simplified copy
    if (movingIndexCount_ > 0) update();
  });
  connect(this, &TModelView::MovingCopyReady, this, [this] { update(); });
  Describe();
  Fit();
}

TModelView::~TModelView() {
  if (simplifier_.joinable()) simplifier_.join();
  if (!glReady_) return;
  // the buffers go with the context they were made in
  makeCurrent();
  positions_.destroy();
  movingPositions_.destroy();
  indices_.destroy();
  movingIndices_.destroy();
  bed_.destroy();
  vertexArray_.destroy();
  program_.removeAllShaders();
  doneCurrent();
}

void TModelView::ShowMesh(std::shared_ptr<const meshbridge::TWrittenMesh> mesh, const QString& whyNone) {
  if (simplifier_.joinable()) simplifier_.join();
  {
    const std::lock_guard<std::mutex> hold(simplifiedLock_);
    simplified_.clear();
    simplifiedPositions_.clear();
    simplifiedReady_ = false;
  }
  mesh_ = std::move(mesh);
  // a model too large to draw leaves the bed, and the reason
  const bool tooLarge = mesh_ && !Drawable(*mesh_);
  if (mesh_ && (tooLarge || mesh_->Indices.empty())) mesh_.reset();
  whyNone_ = mesh_ ? QString() : tooLarge ? kTooLargeToDraw : whyNone;
  positionsUploaded_ = false;
  indexCount_ = 0;
  movingIndexCount_ = 0;
  copyTaken_ = false;
  copyShown_ = false;
  if (Large()) StartMovingCopy();
  if (mesh_) {
    const auto size = [this](std::size_t axis) {
      return UserSizeText(static_cast<double>(mesh_->High[axis]) - mesh_->Low[axis]);
    };
    sizeText_ = size(0) + QStringLiteral(" x ") + size(1) + QStringLiteral(" x ") + size(2) + QStringLiteral(" mm");
  } else {
    sizeText_.clear();
  }
  Describe();
  Fit();
}

void TModelView::SetBedSize(QSizeF millimetres) {
  if (millimetres == bedSize_ || millimetres.isEmpty() ||
      !(millimetres.width() <= kLargestDrawn && millimetres.height() <= kLargestDrawn))
    return;
  bedSize_ = millimetres;
  bedBuilt_ = false;
  Describe();
  update();
}

bool TModelView::LargerThanBed() const {
  if (!mesh_) return false;
  const QVector3D size = PlacedHigh() - PlacedLow();
  return size.x() > bedSize_.width() || size.y() > bedSize_.height();
}

std::int64_t TModelView::MovingTriangles() const { return movingIndexCount_ / 3; }

void TModelView::Describe() {
  const QString bed =
      QStringLiteral("%1 x %2 mm bed").arg(UserSizeText(bedSize_.width()), UserSizeText(bedSize_.height()));
  QString description = mesh_                ? QStringLiteral("The model, %1, on the %2").arg(sizeText_, bed)
                        : whyNone_.isEmpty() ? QStringLiteral("The %1; the model is shown after a conversion").arg(bed)
                                             : QStringLiteral("The %1; %2").arg(bed, whyNone_);
  if (LargerThanBed()) description += QStringLiteral(", which it does not fit");
  if (!FitsBuffers()) description += QStringLiteral("; simplified, as it is too large to draw whole");
  if (!failure_.isEmpty()) description = failure_;
  setAccessibleDescription(description);
}

QVector3D TModelView::PlacedLow() const {
  if (!mesh_) return {};
  const auto& low = mesh_->Low;
  const auto& high = mesh_->High;
  return QVector3D(-(high[0] - low[0]) / 2, -(high[1] - low[1]) / 2, 0);
}

QVector3D TModelView::PlacedHigh() const {
  return mesh_ ? -PlacedLow() + QVector3D(0, 0, mesh_->High[2] - mesh_->Low[2]) : QVector3D();
}

QMatrix4x4 TModelView::Rotation() const {
  QMatrix4x4 rotation;
  // pitch 0 looks along +Y at the model's front, with Z up; pitch 90 looks down on the bed
  rotation.rotate(camera_.Pitch - 90.0f, 1, 0, 0);
  rotation.rotate(camera_.Yaw, 0, 0, 1);
  return rotation;
}

QMatrix4x4 TModelView::ViewMatrix() const {
  QMatrix4x4 view;
  view.translate(0, 0, -camera_.Distance);
  view *= Rotation();
  view.translate(-camera_.Target);
  return view;
}

QMatrix4x4 TModelView::Projection() const {
  // the near and far planes hold the bed and the model wherever the camera is
  const QVector3D low = PlacedLow(), high = PlacedHigh();
  const float scene =
      std::max({QVector2D(static_cast<float>(bedSize_.width()), static_cast<float>(bedSize_.height())).length() / 2,
                (high - low).length() / 2 + ((high + low) / 2).length(), 1.0f}) +
      camera_.Target.length();
  const float farPlane = camera_.Distance + 2 * scene;
  const float nearPlane = std::max(camera_.Distance - 2 * scene, farPlane / 10000.0f);
  QMatrix4x4 projection;
  projection.perspective(kFieldOfView, static_cast<float>(width()) / static_cast<float>(std::max(height(), 1)),
                         nearPlane, farPlane);
  return projection;
}

void TModelView::Fit() {
  QVector3D low = PlacedLow(), high = PlacedHigh();
  if (!mesh_) {
    low = QVector3D(static_cast<float>(-bedSize_.width() / 2), static_cast<float>(-bedSize_.height() / 2), 0);
    high = -low;
  }
  camera_.Target = (low + high) / 2;
  const float radius = std::max((high - low).length() / 2, 0.5f);
  const float halfHeight = qDegreesToRadians(kFieldOfView / 2);
  const float aspect = static_cast<float>(width()) / static_cast<float>(std::max(height(), 1));
  const float halfWidth = std::atan(std::tan(halfHeight) * aspect);
  camera_.Distance = radius / std::sin(std::min(halfHeight, halfWidth)) * 1.05f;
  fitted_ = true;
  update();
}

void TModelView::ShowStandardView(TStandardView view) {
  switch (view) {
    case TStandardView::Front:
      camera_.Yaw = 0;
      camera_.Pitch = 0;
      break;
    case TStandardView::Top:
      camera_.Yaw = 0;
      camera_.Pitch = 90;
      break;
    case TStandardView::Side:
      camera_.Yaw = -90;
      camera_.Pitch = 0;
      break;
  }
  Fit();
}

void TModelView::Orbit(float yaw, float pitch) {
  camera_.Yaw = std::remainder(camera_.Yaw + yaw, 360.0f);
  camera_.Pitch = std::clamp(camera_.Pitch + pitch, -90.0f, 90.0f);
  Moved();
}

void TModelView::Moved() {
  fitted_ = false;
  moving_ = true;
  still_.start();
  update();
}

void TModelView::initializeGL() {
  initializeOpenGLFunctions();
  const TShading shading = Shading(*QOpenGLContext::currentContext(), ViewFormat());
  shadingLanguage_ = shading == TShading::Glsl330 ? QStringLiteral("GLSL 3.30")
                     : shading == TShading::Es300 ? QStringLiteral("GLSL ES 3.00")
                                                  : QStringLiteral("GLSL ES 1.00");
  const bool built =
      program_.addShaderFromSourceCode(QOpenGLShader::Vertex, VertexHeader(shading) + kVertexShader) &&
      program_.addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentHeader(shading) + kFragmentShader);
  program_.bindAttributeLocation("position", 0);
  if (!built || !program_.link()) {
    failure_ = QStringLiteral("No 3D view: its shaders did not build on this system's OpenGL: ") + program_.log();
    Describe();
    return;
  }
  // a core context draws nothing without a vertex array object; ES 2 may have none, and needs none
  vertexArray_.create();
  positions_.create();
  movingPositions_.create();
  indices_.create();
  movingIndices_.create();
  bed_.create();
  glReady_ = true;
  bedBuilt_ = false;
  positionsUploaded_ = false;
  indexCount_ = 0;
  movingIndexCount_ = 0;
}

void TModelView::resizeGL(int, int) {
  // a view fitted to the model stays fitted as the window changes its shape
  if (fitted_) Fit();
}

void TModelView::BuildBed() {
  const float halfWidth = static_cast<float>(bedSize_.width() / 2),
              halfDepth = static_cast<float>(bedSize_.height() / 2);
  std::vector<QVector3D> points = {{-halfWidth, -halfDepth, 0}, {halfWidth, -halfDepth, 0}, {halfWidth, halfDepth, 0},
                                   {-halfWidth, -halfDepth, 0}, {halfWidth, halfDepth, 0},  {-halfWidth, halfDepth, 0}};
  bedGridFirst_ = static_cast<int>(points.size());
  // lines every 10 mm from the bed's front left corner, as a printer counts its coordinates
  for (float x = kGridStep; x < 2 * halfWidth; x += kGridStep) {
    points.emplace_back(-halfWidth + x, -halfDepth, 0);
    points.emplace_back(-halfWidth + x, halfDepth, 0);
  }
  for (float y = kGridStep; y < 2 * halfDepth; y += kGridStep) {
    points.emplace_back(-halfWidth, -halfDepth + y, 0);
    points.emplace_back(halfWidth, -halfDepth + y, 0);
  }
  bedGridCount_ = static_cast<int>(points.size()) - bedGridFirst_;
  bedOutlineFirst_ = static_cast<int>(points.size());
  const QVector3D corners[] = {
      {-halfWidth, -halfDepth, 0}, {halfWidth, -halfDepth, 0}, {halfWidth, halfDepth, 0}, {-halfWidth, halfDepth, 0}};
  for (int i = 0; i < 4; ++i) {
    points.push_back(corners[i]);
    points.push_back(corners[(i + 1) % 4]);
  }
  bedOutlineCount_ = static_cast<int>(points.size()) - bedOutlineFirst_;
  bed_.bind();
  bed_.allocate(points.data(), static_cast<int>(points.size() * sizeof(QVector3D)));
  bed_.release();
  bedBuilt_ = true;
}

bool TModelView::Large() const { return mesh_ && mesh_->TriangleCount() > kSmoothTriangles; }

bool TModelView::FitsBuffers() const {
  // an OpenGL buffer's size is an int in Qt's API: a model whose tables are larger is drawn from its copy alone
  constexpr std::size_t kLargestBuffer = std::numeric_limits<int>::max();
  return !mesh_ || (mesh_->Positions.size() * sizeof(float) <= kLargestBuffer &&
                    mesh_->Indices.size() * sizeof(std::uint32_t) <= kLargestBuffer);
}

void TModelView::TakeUpMesh() {
  if (!mesh_) return;
  const bool fits = FitsBuffers();
  if (!positionsUploaded_ && fits) {
    positions_.bind();
    positions_.allocate(mesh_->Positions.data(), static_cast<int>(mesh_->Positions.size() * sizeof(float)));
    positions_.release();
    positionsUploaded_ = true;
  }
  {
    const std::lock_guard<std::mutex> hold(simplifiedLock_);
    if (simplifiedReady_) {
      vertexArray_.bind();
      movingIndices_.bind();
      movingIndices_.allocate(simplified_.data(), static_cast<int>(simplified_.size() * sizeof(std::uint32_t)));
      vertexArray_.release();
      movingPositions_.bind();
      movingPositions_.allocate(simplifiedPositions_.data(),
                                static_cast<int>(simplifiedPositions_.size() * sizeof(float)));
      movingPositions_.release();
      movingIndexCount_ = static_cast<std::int64_t>(simplified_.size());
      simplified_ = {};
      simplifiedPositions_ = {};
      simplifiedReady_ = false;
      copyTaken_ = true;
    }
  }
  // A large model is drawn first from its copy, which is ready well before the
  // whole model's first picture could be (on a software renderer that picture
  // takes seconds for millions of triangles); the whole model follows in the
  // next picture.
  if (indexCount_ == 0 && fits && (!Large() || (copyTaken_ && (copyShown_ || movingIndexCount_ == 0)))) {
    vertexArray_.bind();
    indices_.bind();
    indices_.allocate(mesh_->Indices.data(), static_cast<int>(mesh_->Indices.size() * sizeof(std::uint32_t)));
    vertexArray_.release();
    indexCount_ = static_cast<std::int64_t>(mesh_->Indices.size());
  }
}

void TModelView::StartMovingCopy() {
  simplifier_ = std::thread([this, mesh = mesh_] {
    // the sloppy simplifier keeps the shape's outline at a given count of triangles, fast: a copy for moving
    std::vector<std::uint32_t> copy(mesh->Indices.size());
    const auto vertices = static_cast<std::size_t>(mesh->VertexCount());
    copy.resize(meshopt_simplifySloppy(copy.data(), mesh->Indices.data(), mesh->Indices.size(), mesh->Positions.data(),
                                       vertices, 3 * sizeof(float), kMovingTriangles * 3, 1.0f, nullptr));
    copy.shrink_to_fit();
    // with vertices of its own, in the order its triangles use them: the renderer reads only those
    std::vector<float> positions(vertices * 3);
    positions.resize(3 * meshopt_optimizeVertexFetch(positions.data(), copy.data(), copy.size(), mesh->Positions.data(),
                                                     vertices, 3 * sizeof(float)));
    positions.shrink_to_fit();
    {
      const std::lock_guard<std::mutex> hold(simplifiedLock_);
      simplified_ = std::move(copy);
      simplifiedPositions_ = std::move(positions);
      simplifiedReady_ = true;
    }
    emit MovingCopyReady();
  });
}

void TModelView::paintGL() {
  QPainter painter(this);
  painter.beginNativePainting();
  glClearColor(kBackground.redF(), kBackground.greenF(), kBackground.blueF(), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (glReady_) {
    if (!bedBuilt_) BuildBed();
    TakeUpMesh();
    program_.bind();
    vertexArray_.bind();
    program_.setUniformValue("projection", Projection());
    const QMatrix4x4 view = ViewMatrix();
    program_.setUniformValue("modelView", view);
    program_.setUniformValue("shaded", 0.0f);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // the bed is under everything: it is drawn first, and hides nothing drawn after it
    glDisable(GL_DEPTH_TEST);
    bed_.bind();
    program_.enableAttributeArray(0);
    program_.setAttributeBuffer(0, GL_FLOAT, 0, 3);
    program_.setUniformValue("colour", kBedColour);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    program_.setUniformValue("colour", kGridColour);
    glDrawArrays(GL_LINES, bedGridFirst_, bedGridCount_);
    program_.setUniformValue("colour", LargerThanBed() ? kTooLargeColour : kOutlineColour);
    glDrawArrays(GL_LINES, bedOutlineFirst_, bedOutlineCount_);
    bed_.release();

    // the copy while moving, or while the whole model is not yet drawn
    const bool copy = movingIndexCount_ > 0 && (moving_ || indexCount_ == 0);
    const std::int64_t drawn = copy ? movingIndexCount_ : indexCount_;
    drawnTriangles_ = drawn / 3;
    if (drawn > 0) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      QMatrix4x4 placed = view;
      placed.translate(PlacedLow() - QVector3D(mesh_->Low[0], mesh_->Low[1], mesh_->Low[2]));
      program_.setUniformValue("modelView", placed);
      program_.setUniformValue("shaded", 1.0f);
      program_.setUniformValue("colour", kModelColour);
      program_.setUniformValue("backColour", kBackFaceColour);
      QOpenGLBuffer& positions = copy ? movingPositions_ : positions_;
      positions.bind();
      program_.setAttributeBuffer(0, GL_FLOAT, 0, 3);
      (copy ? movingIndices_ : indices_).bind();
      const auto count = static_cast<GLsizei>(drawn);
      // the faces turned to the viewer, then those turned away, pushed back a little: where the two meet at the
      // model's outline, at the same depth, the face turned to the viewer is the one seen
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
      glCullFace(GL_FRONT);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.0f, 1.0f);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_CULL_FACE);
      positions.release();
      glDisable(GL_DEPTH_TEST);
      if (LargerThanBed()) {
        // a model larger than the bed may stand over all of it: its outline is drawn again through the model
        bed_.bind();
        program_.setUniformValue("modelView", view);
        program_.setUniformValue("shaded", 0.0f);
        program_.setAttributeBuffer(0, GL_FLOAT, 0, 3);
        program_.setUniformValue("colour", kTooLargeColour);
        glDrawArrays(GL_LINES, bedOutlineFirst_, bedOutlineCount_);
        bed_.release();
      }
      if (copy && !copyShown_) {
        copyShown_ = true;
        // the whole model, next
        if (indexCount_ == 0) QTimer::singleShot(0, this, [this] { update(); });
      }
    }
    program_.disableAttributeArray(0);
    vertexArray_.release();
    program_.release();
  }
  painter.endNativePainting();
  emit Drawn(drawnTriangles_);

  painter.setRenderHint(QPainter::TextAntialiasing);
  // grey edges, as a picture that may be scaled or read back wants, not the colour fringes of a display's subpixels
  QFont font = painter.font();
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  painter.setFont(font);
  const int margin = fontMetrics().height() / 2;
  const QRect text = rect().adjusted(margin, margin, -margin, -margin);
  if (!failure_.isEmpty()) {
    painter.setPen(kTextColour);
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, failure_);
    return;
  }
  // a keyboard user sees where the keys go
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  }
  if (mesh_) {
    QString line = QStringLiteral("Size: ") + sizeText_;
    if (!FitsBuffers()) line += QStringLiteral(", simplified: too large to draw whole");
    if (LargerThanBed())
      line += QStringLiteral(", larger than the %1 x %2 mm bed")
                  .arg(UserSizeText(bedSize_.width()), UserSizeText(bedSize_.height()));
    painter.setPen(LargerThanBed() ? kTooLargeColour : kTextColour);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, line);
  } else if (!whyNone_.isEmpty()) {
    painter.setPen(kTextColour);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, whyNone_);
  }
}

void TModelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
    QOpenGLWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  panning_ = event->button() == Qt::MiddleButton || (event->modifiers() & Qt::ShiftModifier);
  dragFrom_ = event->position();
  setFocus(Qt::MouseFocusReason);
}

void TModelView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF moved = event->position() - dragFrom_;
  dragFrom_ = event->position();
  if (panning_) {
    const float perPixel = 2 * camera_.Distance * std::tan(qDegreesToRadians(kFieldOfView / 2)) /
                           static_cast<float>(std::max(height(), 1));
    const QMatrix4x4 toWorld = Rotation().transposed();
    camera_.Target -=
        toWorld.mapVector(QVector3D(static_cast<float>(moved.x()), static_cast<float>(-moved.y()), 0)) * perPixel;
    Moved();
  } else {
    Orbit(static_cast<float>(moved.x()) * kDegreesPerPixel, static_cast<float>(moved.y()) * kDegreesPerPixel);
  }
}

void TModelView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) return;
  dragging_ = false;
  if (moving_) still_.start();
}

void TModelView::mouseDoubleClickEvent(QMouseEvent*) { Fit(); }

void TModelView::focusInEvent(QFocusEvent* event) {
  QOpenGLWidget::focusInEvent(event);
  update();
}

void TModelView::focusOutEvent(QFocusEvent* event) {
  QOpenGLWidget::focusOutEvent(event);
  update();
}

void TModelView::wheelEvent(QWheelEvent* event) {
  const float steps = static_cast<float>(event->angleDelta().y()) / 120.0f;
  if (steps == 0) return;
  const float factor = std::pow(kZoomStep, steps);
  // the point under the pointer, in the plane through the target that faces the camera, stays under it
  const float halfHeight = camera_.Distance * std::tan(qDegreesToRadians(kFieldOfView / 2));
  const float aspect = static_cast<float>(width()) / static_cast<float>(std::max(height(), 1));
  const QPointF at = event->position();
  const QVector3D offset(static_cast<float>(2 * at.x() / std::max(width(), 1) - 1) * halfHeight * aspect,
                         static_cast<float>(1 - 2 * at.y() / std::max(height(), 1)) * halfHeight, 0);
  camera_.Target += Rotation().transposed().mapVector(offset) * (1 - factor);
  camera_.Distance = std::clamp(camera_.Distance * factor, 0.01f, 1.0e7f);
  Moved();
  event->accept();
}

void TModelView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      Fit();
      break;
    case Qt::Key_F:
    case Qt::Key_1:
      ShowStandardView(TStandardView::Front);
      break;
    case Qt::Key_T:
    case Qt::Key_7:
      ShowStandardView(TStandardView::Top);
      break;
    case Qt::Key_S:
    case Qt::Key_3:
      ShowStandardView(TStandardView::Side);
      break;
    case Qt::Key_Left:
      Orbit(-kOrbitStep, 0);
      break;
    case Qt::Key_Right:
      Orbit(kOrbitStep, 0);
      break;
    case Qt::Key_Up:
      Orbit(0, kOrbitStep);
      break;
    case Qt::Key_Down:
      Orbit(0, -kOrbitStep);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      camera_.Distance *= kZoomStep;
      Moved();
      break;
    case Qt::Key_Minus:
      camera_.Distance /= kZoomStep;
      Moved();
      break;
    default:
      QOpenGLWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

QWidget* ModelViewOrReason(QWidget* parent) {
  const QString reason = OpenGLUnavailable();
  if (reason.isEmpty()) return new TModelView(parent);
  auto* label = new QLabel(reason, parent);
  label->setObjectName(QStringLiteral("View"));
  label->setAccessibleName(QStringLiteral("3D view"));
  label->setAccessibleDescription(reason);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFrameShape(QFrame::StyledPanel);
  label->setFocusPolicy(Qt::StrongFocus);
  label->setMinimumSize(200, 150);
  return label;
}
