// meshbridge-view-frames: the 3D view's speed on a model. Usage: meshbridge-view-frames INPUT.obj [--frames N]
// Converts INPUT.obj to a binary STL in the system's temporary folder, keeping the triangles written as the
// window does, then shows them in an 800 x 600 view and prints, in milliseconds:
// - the run with the copy for the view and without it (the copy's cost);
// - the first picture: from handing the mesh to the view until a picture of the model is on the display,
//   and until one of the whole model is (a large model is first drawn from its simplified copy);
// - frames while orbiting (one degree a frame) and still, full mesh: median frame times over N frames
//   (default 60), and the orbit's frames per second.
// Needs a display with OpenGL: run it under xvfb-run with Mesa, as the tests do.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "ModelView.h"
#include "QuietHost.h"

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::time_point from, TClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// waits until the view has put a new picture on the display
bool WaitForFrame(TModelView& view) {
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
  timeout.start(60'000);
  return loop.exec() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "Usage: meshbridge-view-frames INPUT.obj [--frames N]\n");
    return 2;
  }
  int frames = 60;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  const std::string output = QDir::temp().filePath(QStringLiteral("meshbridge-view-frames.stl")).toStdString();

  TQuietHost host(argv[1], output);
  auto started = TClock::now();
  meshbridge::RunConversion(host);
  const double runAlone = Milliseconds(started, TClock::now());
  auto mesh = std::make_shared<meshbridge::TWrittenMesh>();
  started = TClock::now();
  const meshbridge::TConversionSummary summary = meshbridge::RunConversion(host, {}, mesh.get());
  const double runWithCopy = Milliseconds(started, TClock::now());
  std::remove(output.c_str());
  if (!meshbridge::Succeeded(summary.Outcome) || mesh->Indices.empty()) {
    std::fprintf(stderr, "meshbridge-view-frames: %s: %s\n", argv[1], summary.FailureReason.c_str());
    return 1;
  }
  std::printf("triangles %lld, vertices %lld, copy %.1f MB (binary STL %.1f MB)\n",
              static_cast<long long>(mesh->TriangleCount()), static_cast<long long>(mesh->VertexCount()),
              static_cast<double>(mesh->Positions.size() * 4 + mesh->Indices.size() * 4) / 1e6,
              static_cast<double>(84 + 50 * mesh->TriangleCount()) / 1e6);
  std::printf("run without the copy %.0f ms, with it %.0f ms\n", runAlone, runWithCopy);

  TModelView view;
  view.resize(800, 600);
  view.show();
  if (!WaitForFrame(view) || !view.FailureReason().isEmpty()) {
    std::fprintf(stderr, "meshbridge-view-frames: no picture: %s\n", qPrintable(view.FailureReason()));
    return 1;
  }
  const std::int64_t triangles = mesh->TriangleCount();
  started = TClock::now();
  view.ShowMesh(mesh);
  mesh.reset();
  // the first picture that shows the model, then the first that shows all of it
  bool first = true;
  while (WaitForFrame(view)) {
    if (view.DrawnTriangles() > 0 && first) {
      std::printf("first picture %.0f ms (%lld triangles)\n", Milliseconds(started, TClock::now()),
                  static_cast<long long>(view.DrawnTriangles()));
      first = false;
    }
    if (view.DrawnTriangles() == triangles) {
      std::printf("whole model %.0f ms\n", Milliseconds(started, TClock::now()));
      break;
    }
  }

  std::vector<double> moving, still;
  for (int frame = 0; frame < frames; ++frame) {
    started = TClock::now();
    view.Orbit(1.0f, 0.0f);
    WaitForFrame(view);
    moving.push_back(Milliseconds(started, TClock::now()));
  }
  std::printf("orbiting: %lld triangles a frame, median %.1f ms a frame, %.1f frames a second\n",
              static_cast<long long>(view.DrawnTriangles()), Median(moving), 1000.0 / Median(moving));
  // still: the full mesh, once the view has stopped moving
  QTest::qWait(400);
  for (int frame = 0; frame < std::max(3, frames / 6); ++frame) {
    started = TClock::now();
    view.update();
    WaitForFrame(view);
    still.push_back(Milliseconds(started, TClock::now()));
  }
  std::printf("still, full mesh: median %.1f ms a frame\n", Median(still));
  return 0;
}
