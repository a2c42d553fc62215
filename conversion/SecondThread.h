#pragma once

// The engine's one way to start a second thread, and to do without one where
// the system gives none.

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace meshbridge {

// Runs work on a second thread where the system gives one, so that it goes on
// beside the caller's own work; otherwise work runs on the caller's thread when
// its result is asked for (get or wait), and not at all when it never is. Its
// result, or its error, comes out of the future's get. The future of a thread
// waits for it when destroyed, so work may use what the caller holds.
template <class Work>
std::future<std::invoke_result_t<Work&>> OnSecondThread(Work work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

}  // namespace meshbridge
