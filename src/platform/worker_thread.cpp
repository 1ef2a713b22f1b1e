#include "platform/worker_thread.h"

#include <utility>

namespace ostrovane {

TWorkerThread::TWorkerThread(std::function<void()> job)
    : Thread([this, job = std::move(job)] {
        job();
        {
          const std::lock_guard<std::mutex> lock(Lock);
          Finished = true;
        }
        Ended.notify_all();
      }) {}

TWorkerThread::~TWorkerThread() {
  if (Thread.joinable()) Thread.join();
}

bool TWorkerThread::Done() { return WaitFor(std::chrono::milliseconds(0)); }

bool TWorkerThread::WaitFor(std::chrono::milliseconds time) {
  {
    std::unique_lock<std::mutex> lock(Lock);
    if (!Ended.wait_for(lock, time, [this] { return Finished; })) return false;
  }
  // The job has ended; the thread does no more than return.
  if (Thread.joinable()) Thread.join();
  return true;
}

}  // namespace ostrovane
