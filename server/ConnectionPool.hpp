#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kavrel::server {

// A fixed set of database connections shared by the worker threads; a thread borrows one for
// the length of a request and waits when all are out.
template <class Conn>
class ConnectionPool {
  public:
    void Add(std::unique_ptr<Conn> conn) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(conn));
    }

    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.Return(std::move(conn_)); }
        Conn& operator*() { return *conn_; }
        Conn* operator->() { return conn_.get(); }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Conn> conn_;
    };

    Lease Borrow() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !free_.empty(); });
        auto conn = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(conn));
    }

  private:
    void Return(std::unique_ptr<Conn> conn) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(conn));
        }
        available_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace kavrel::server
