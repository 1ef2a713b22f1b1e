// One job on a thread of its own, whose end can be awaited for a while or
// asked after without waiting; the thread is joined before the object goes.
// The job's start and its end are handed over by the language's own means
// (the thread's start, a mutex, the thread's join), so that what the job
// leaves may be read once it is done, and tools that check threads see it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrovane {

class TWorkerThread {
 public:
  // Starts the job, which must not raise.
  explicit TWorkerThread(std::function<void()> job);
  // Waits for the job to end.
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Whether the job has ended; once it has, what it left may be read.
  bool Done();
  // Waits until the job ends or the time is up; whether it ended.
  bool WaitFor(std::chrono::milliseconds time);

 private:
  std::mutex Lock;
  std::condition_variable Ended;
  bool Finished = false;
  std::thread Thread;  // last: started once the rest is made
};

}  // namespace ostrovane
