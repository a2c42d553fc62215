#include "ConversionWorker.h"

#include <chrono>

#include "Process.h"

std::optional<QString> TConversionWorker::TakeStatus() {
  std::string text;
  {
    const std::lock_guard hold(statusLock_);
    if (!statusChanged_) return std::nullopt;
    text.swap(newStatus_);
    statusChanged_ = false;
  }
  return QString::fromStdString(text);
}

void TConversionWorker::SetStatusText(std::string_view text) {
  const std::lock_guard hold(statusLock_);
  newStatus_.assign(text);
  statusChanged_ = true;
}

void TConversionWorker::SetCursor(meshbridge::TCursor cursor) {
  emit CursorChanged(cursor == meshbridge::TCursor::crHourGlass);
}

meshbridge::TBoxResult TConversionWorker::MessageBox(std::string_view text, std::string_view caption,
                                                     meshbridge::TBoxIcon icon, meshbridge::TBoxButtons buttons) {
  boxShown_ = true;
  meshbridge::TBoxResult answer = meshbridge::TBoxResult::Cancel;
  emit BoxWanted(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                 QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), icon, buttons, &answer);
  return answer;
}

bool TConversionWorker::StopRequested() {
  return stop_.load(std::memory_order_relaxed) || meshbridge::StopSignal() != 0;
}

void TConversionWorker::Run(const TRunRequest& request) {
  request_ = request;
  boxShown_ = false;
  TRunEnd end;
  const auto start = std::chrono::steady_clock::now();
  try {
    auto mesh = request.KeepMesh ? std::make_shared<meshbridge::TWrittenMesh>() : nullptr;
    end.Summary = meshbridge::RunConversion(*this, request.Transform, mesh.get());
    // a copy beyond single precision goes to the view too, which says why it draws none
    if (mesh && (!mesh->Indices.empty() || mesh->BeyondSingleRange)) end.Mesh = std::move(mesh);
  } catch (...) {
    // no memory left for the run's summary: the run has ended all the same, as a failure
    end.Summary.Outcome = meshbridge::TOutcome::ReadFailed;
  }
  end.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  end.BoxShown = boxShown_;
  end.Request = request;
  emit Finished(end);
}
