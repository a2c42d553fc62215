#include "Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace meshbridge {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
// the handler writes a byte to the pipe's second end; an event loop watches the first
int stopPipe[2] = {-1, -1};

void OnStopSignal(int number) {
  const int savedErrno = errno;
  int none = 0;
  stopSignal.compare_exchange_strong(none, number);
  if (stopPipe[1] >= 0) (void)!::write(stopPipe[1], "", 1);
  errno = savedErrno;
}

}  // namespace

void PrepareProcess() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // the lowest free descriptor is the closed one
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }

  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    // a signal ignored when the program started (a job run with nohup) stays ignored
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &stop, nullptr);
  }
}

int StopSignal() { return stopSignal.load(); }

int StopSignalDescriptor() { return stopPipe[0]; }

}  // namespace meshbridge
