#pragma once

// The engine's one way to use two cores: a job in two parts, the second on a
// second thread beside the first, where the job is large enough to gain by it;
// the first error in order is the one told.

#include <atomic>
#include <cstdint>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

#include "Tuning.h"

namespace meshbridge {

// Whether a job over this many bytes of text is worth a second thread: below
// kSmallestSplit starting one costs more than it saves.
inline bool WorthTwoThreads(std::int64_t bytes) { return bytes >= kSmallestSplit; }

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

// Runs first on this thread and second beside it on a second thread (where the
// system gives none, after first on this one), and returns when both are done.
// The error thrown is the first in order: first's, else second's. When first
// fails, abandoned is set, so that second may stop early; second's own error is
// then not told, and second is not begun at all when it was to run after first.
template <class First, class Second>
void InTwoParts(const First& first, const Second& second, std::atomic<bool>& abandoned) {
  auto secondPart = OnSecondThread([&second] { second(); });
  try {
    first();
  } catch (...) {
    abandoned = true;
    // the future of a thread waits for it here; one that was to run on this thread never runs
    throw;
  }
  secondPart.get();
}

template <class First, class Second>
void InTwoParts(const First& first, const Second& second) {
  std::atomic<bool> abandoned = false;
  InTwoParts(first, second, abandoned);
}

}  // namespace meshbridge
