#pragma once

// The window's conversion runs, each on the worker's thread with the worker as
// the engine's host: the window asks for a run by a signal, and hears of its
// status texts, progress, boxes and end by the worker's signals, as Qt's
// worker-object examples do.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ConversionHost.h"
#include "ConversionRun.h"

// What a run is to convert, as the window showed it when the run was asked for.
struct TRunRequest {
  std::string Input;  // UTF-8, as the engine takes names
  std::string Output;
  bool Binary = true;
  meshbridge::TModelTransform Transform;
  // whether to keep the triangles written, for the 3D view
  bool KeepMesh = false;
};

// How a run ended, for the window.
struct TRunEnd {
  meshbridge::TConversionSummary Summary;
  // whether the run put up a box of its own (the binary writer's), which told of its failure
  bool BoxShown = false;
  // the run's time, in seconds
  double Seconds = 0;
  // what the run was asked for
  TRunRequest Request;
  // the triangles written, when the request asked to keep them and the run wrote its file; a copy without
  // triangles when a corner lies beyond single precision (TWrittenMesh::BeyondSingleRange)
  std::shared_ptr<const meshbridge::TWrittenMesh> Mesh;
};

Q_DECLARE_METATYPE(TRunRequest)
Q_DECLARE_METATYPE(TRunEnd)
Q_DECLARE_METATYPE(meshbridge::TBoxIcon)
Q_DECLARE_METATYPE(meshbridge::TBoxButtons)
Q_DECLARE_METATYPE(meshbridge::TBoxResult*)

class TConversionWorker : public QObject, public meshbridge::TConversionHost {
  Q_OBJECT

 public:
  // Asks the run going on, or the one asked for next, to stop; safe from any thread.
  void Stop() { stop_ = true; }
  // Forgets a stop asked for before: the window calls it before it asks for a run.
  void ClearStop() { stop_ = false; }
  // The newest status text handed over since the last call, if any; safe from any thread.
  std::optional<QString> TakeStatus();

  // The host's operations, on the worker's thread. The names and the choice are
  // those of the request. A status text is kept for TakeStatus; Repaint leaves the
  // window's pace alone.
  std::string InputName() override { return request_.Input; }
  std::string OutputName() override { return request_.Output; }
  bool BinaryChecked() override { return request_.Binary; }
  void SetStatusText(std::string_view text) override;
  void Repaint() override {}
  void SetCursor(meshbridge::TCursor cursor) override;
  // emits BoxWanted, which the window answers before the run goes on; Cancel when
  // the window drops the question unanswered (it is going away)
  meshbridge::TBoxResult MessageBox(std::string_view text, std::string_view caption, meshbridge::TBoxIcon icon,
                                    meshbridge::TBoxButtons buttons) override;
  // Stop was called, or a stop signal came.
  bool StopRequested() override;
  void ShowProgress(double fraction) override { emit ProgressChanged(fraction); }

 public slots:
  // Converts as request says, then emits Finished.
  void Run(const TRunRequest& request);

 signals:
  void CursorChanged(bool busy);
  void ProgressChanged(double fraction);
  // The run needs the user's answer: the slot connected (blocking) puts it in *answer.
  void BoxWanted(const QString& text, const QString& caption, meshbridge::TBoxIcon icon,
                 meshbridge::TBoxButtons buttons, meshbridge::TBoxResult* answer);
  void Finished(const TRunEnd& end);

 private:
  TRunRequest request_;
  std::atomic<bool> stop_{false};
  bool boxShown_ = false;

  std::mutex statusLock_;
  std::string newStatus_;
  bool statusChanged_ = false;
};
