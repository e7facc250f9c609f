#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kavrel::server {

// The threads that may wait on the database, apart from the network threads. A bounded number of
// jobs wait for them; past that a request is answered 503 at once instead of queueing without end.
class DatabaseWorkers {
  public:
    DatabaseWorkers(unsigned threads, std::size_t queueLimit);
    ~DatabaseWorkers();  // finishes the queued jobs
    DatabaseWorkers(const DatabaseWorkers&) = delete;
    DatabaseWorkers& operator=(const DatabaseWorkers&) = delete;

    // False (and `job` dropped) when the queue is full.
    bool Post(std::function<void()> job);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavrel::server
