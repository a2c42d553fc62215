#pragma once

// The 3D view: the triangles a run wrote, at their size in millimetres, standing
// on a print bed as a slicer would place them, drawn with OpenGL through Qt's
// QOpenGLWidget. ModelViewOrReason makes the view, or a label that says why
// there is none when the system gives no OpenGL.

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QSizeF>
#include <QTimer>
#include <QVector3D>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "WrittenMesh.h"

// The model and the bed, seen from a camera that orbits a point.
//
// The model is drawn shaded by each triangle's own normal, as the STL's facet
// normal gives it, so that folds show; a triangle seen from its back, which a
// closed model shows only where a facet is flipped or missing, is drawn in
// orange. The bed is a grid of 10 mm squares within its outline, red when the
// model is larger than the bed and then drawn through the model too, which may
// stand over all of it; the model's size is written in the lower left.
//
// Dragging with the left button orbits; with the middle button, or with Shift,
// it pans. The wheel zooms toward the point under the pointer. Double-click or
// Home fits the model in the view; F, T and S (or 1, 7 and 3) show it from the
// front, the top and the right side; the arrow keys orbit and + and - zoom.
//
// The view draws only when something changed. A model of more triangles than
// can be drawn smoothly on a software renderer is drawn, while it moves, from a
// simplified copy (meshoptimizer's), made on a thread of its own as soon as the
// model is shown, and in full once still (a quarter second after the last move,
// and the drag let go); its first picture is the copy's.
class TModelView : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

 public:
  enum class TStandardView { Front, Top, Side };

  explicit TModelView(QWidget* parent = nullptr);
  ~TModelView() override;

  // Shows mesh, or the bed alone when it is null, and fits it in the view.
  // whyNone, for no mesh, is written in the lower left and said to a screen
  // reader: why there is no model to show. A mesh too large to draw (a corner
  // beyond 1e30 mm, or beyond single precision, which its copy then lacks) is
  // not drawn, and the view says so in the same place.
  void ShowMesh(std::shared_ptr<const meshbridge::TWrittenMesh> mesh, const QString& whyNone = {});
  // The bed's width (along X) and depth (along Y) in millimetres; a size that is
  // empty or too large to draw is passed over.
  void SetBedSize(QSizeF millimetres);
  QSizeF BedSize() const { return bedSize_; }

  // The camera: the model fitted in the view from where it is seen; a standard view, fitted.
  void Fit();
  void ShowStandardView(TStandardView view);
  // Turns the camera around the point it looks at by yaw degrees about the
  // vertical and pitch degrees up, as a drag does.
  void Orbit(float yaw, float pitch);

  // "20 x 12.5 x 8 mm", the size of the model, with the user's decimal separator; empty without one.
  QString SizeText() const { return sizeText_; }
  // Whether the model does not fit on the bed.
  bool LargerThanBed() const;
  // The triangles of the simplified copy drawn while moving; 0 while there is none.
  std::int64_t MovingTriangles() const;
  // The triangles of the model in the last picture: the copy's, the whole model's, or none.
  std::int64_t DrawnTriangles() const { return drawnTriangles_; }
  // Why the view cannot draw, once OpenGL has been tried; empty when it can.
  QString FailureReason() const { return failure_; }
  // The shaders' language, once OpenGL has been tried: "GLSL 3.30", "GLSL ES 3.00" or "GLSL ES 1.00".
  QString ShadingLanguage() const { return shadingLanguage_; }

 signals:
  // A simplified copy is ready to be drawn while moving.
  void MovingCopyReady();
  // A picture was drawn, with triangles of the model (DrawnTriangles).
  void Drawn(qint64 triangles);

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // the camera: it looks at Target from Distance, turned Yaw degrees about the
  // vertical from the front and raised Pitch degrees above the bed
  struct TCamera {
    QVector3D Target;
    float Distance = 400.0f;
    float Yaw = -30.0f;
    float Pitch = 25.0f;
  };

  QMatrix4x4 Projection() const;
  QMatrix4x4 ViewMatrix() const;
  // the camera's rotation alone, world to view
  QMatrix4x4 Rotation() const;
  // the model's box on the bed, in millimetres: its lowest point on the bed, centred
  QVector3D PlacedLow() const;
  QVector3D PlacedHigh() const;
  // the camera is moving: the simplified copy is drawn until it has been still a moment
  void Moved();
  void BuildBed();
  // whether the model is drawn from a simplified copy while it moves
  bool Large() const;
  // whether the model's tables fit OpenGL buffers; one that does not is drawn from its copy alone
  bool FitsBuffers() const;
  // puts into the GL buffers what the picture needs of the mesh that they do not hold yet
  void TakeUpMesh();
  void StartMovingCopy();
  void Describe();

  std::shared_ptr<const meshbridge::TWrittenMesh> mesh_;
  QString whyNone_;
  QString sizeText_;
  QSizeF bedSize_ = {256, 256};
  TCamera camera_;

  // what the GL buffers hold, and what they should
  bool glReady_ = false;
  QString failure_;
  QString shadingLanguage_;
  bool positionsUploaded_ = false;
  bool copyTaken_ = false;  // the simplified copy is in movingIndices_, or was none
  bool copyShown_ = false;  // and has been drawn
  std::int64_t drawnTriangles_ = 0;
  bool bedBuilt_ = false;
  QOpenGLShaderProgram program_;
  QOpenGLVertexArrayObject vertexArray_;
  QOpenGLBuffer positions_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
  QOpenGLBuffer movingIndices_{QOpenGLBuffer::IndexBuffer};
  QOpenGLBuffer movingPositions_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer bed_{QOpenGLBuffer::VertexBuffer};
  int bedGridFirst_ = 0, bedGridCount_ = 0, bedOutlineFirst_ = 0, bedOutlineCount_ = 0;
  std::int64_t indexCount_ = 0;
  std::int64_t movingIndexCount_ = 0;

  // the simplified copy, made on simplifier_ and taken up by the next picture
  std::thread simplifier_;
  mutable std::mutex simplifiedLock_;
  std::vector<std::uint32_t> simplified_;
  std::vector<float> simplifiedPositions_;
  bool simplifiedReady_ = false;

  // the pointer's last place in a drag, and whether the drag pans
  QPointF dragFrom_;
  bool dragging_ = false;
  bool panning_ = false;
  bool moving_ = false;
  QTimer still_;
  // the camera has not moved since the model was fitted in the view
  bool fitted_ = false;
};

// The 3D view, named "3D view" for screen readers; or, where the system gives no
// OpenGL, a label of the same name that says so.
QWidget* ModelViewOrReason(QWidget* parent);
