/*
 * Runs database jobs on a thread pool behind an atomic count of waiting jobs, which Post checks to
 * refuse work beyond the limit.
 */
#include "server/DatabaseWorkers.hpp"

#include "server/Limits.hpp"
#include "server/detail/Beast.hpp"

namespace kavrel::server {

class DatabaseWorkers::Impl {
  public:
    Impl(unsigned threads, std::size_t limit) : pool_(threads), limit_(limit) {}
    boost::asio::thread_pool pool_;
    std::size_t limit_;
    std::atomic<std::size_t> queued_{0};
    ThrottledLog fullLog_{"database_queue_full", std::chrono::seconds(10)};
};

DatabaseWorkers::DatabaseWorkers(unsigned threads, std::size_t queueLimit)
    : impl_(std::make_unique<Impl>(threads ? threads : 1, queueLimit)) {}

DatabaseWorkers::~DatabaseWorkers() {
    impl_->pool_.join();
}

bool DatabaseWorkers::Post(std::function<void()> job) {
    // Reserves a place first, then checks: with a limit of 2, previous counts 0 and 1 pass, while
    // 2 is undone and refused.
    if (impl_->queued_.fetch_add(1) >= impl_->limit_) {
        impl_->queued_.fetch_sub(1);
        impl_->fullLog_.Note();
        return false;
    }
    boost::asio::post(impl_->pool_, [impl = impl_.get(), job = std::move(job)] {
        impl->queued_.fetch_sub(1);
        job();
    });
    return true;
}

}  // namespace kavrel::server
