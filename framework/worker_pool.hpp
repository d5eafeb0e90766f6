#pragma once
// The asynchronous runtime of the long commands: a fixed set of worker threads taking
// tasks in order. A task holds its worker until it returns.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Lets queued and running tasks finish, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task and returns at once. An exception leaving a task is swallowed:
  // tasks answer their own callers.
  void submit(std::function<void()> task);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  void work();
};

}  // namespace fw
