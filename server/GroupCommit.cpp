#include "server/GroupCommit.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBatch = 256;
constexpr std::size_t kMaxBatchBytes = 32 * 1024 * 1024;

}  // namespace

GroupCommit::GroupCommit(std::vector<std::unique_ptr<StoreBatchBackend>> backends, std::size_t queueLimit,
                         std::chrono::milliseconds timeout, Committed committed)
    : backends_(std::move(backends)),
      queueLimit_(queueLimit),
      timeout_(timeout),
      committed_(std::move(committed)) {
    for (auto& b : backends_) threads_.emplace_back([this, backend = b.get()] { Loop(*backend); });
}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void GroupCommit::Store(const std::string& user, const std::string& file, std::int64_t version,
                        std::string document, TokenBucket* newCopies, SaveStore::StoreDone done) {
    auto pending = std::make_shared<PendingStore>();
    pending->user = user;
    pending->file = file;
    pending->document = std::make_shared<const std::string>(std::move(document));
    pending->version = version;
    pending->newCopies = newCopies;
    pending->done = std::move(done);
    if (timeout_.count() > 0) pending->deadline = Clock::now() + timeout_;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= queueLimit_) throw StoreError("write queue full");
        queue_.push_back(std::move(pending));
    }
    wake_.notify_one();
}

void GroupCommit::Loop(StoreBatchBackend& backend) {
    for (;;) {
        std::deque<std::shared_ptr<PendingStore>> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to write
            std::size_t bytes = 0;
            while (!queue_.empty() && batch.size() < kMaxBatch && bytes < kMaxBatchBytes) {
                bytes += queue_.front()->document->size();
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        RunBatch(backend, batch);
    }
}

std::vector<SaveStore::StoreResult> StoreBatchBackend::ApplyAll(
    const std::vector<const PendingStore*>& batch, std::chrono::steady_clock::time_point deadline) {
    Begin(deadline);
    std::vector<SaveStore::StoreResult> results;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
            results.push_back(Apply(*batch[i]));
        } catch (...) {
            Rollback();
            throw StoreItemFailed{i, std::current_exception()};
        }
    }
    try {
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    return results;
}

void StoreBatchBackend::Answer(std::vector<std::shared_ptr<PendingStore>> batch,
                               std::vector<SaveStore::StoreResult> results) {
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->done(results[i], nullptr);
}

void GroupCommit::RunBatch(StoreBatchBackend& backend, std::deque<std::shared_ptr<PendingStore>>& batch) {
    // Rows are locked in one order, so writers of several servers on one database cannot
    // deadlock; stores of one copy keep their arrival order.
    std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
        return std::tie(a->user, a->file) < std::tie(b->user, b->file);
    });
    // A store that fails on its own is answered with its error and the rest go again without it;
    // a failing transaction (the database stalled or full) fails the whole batch.
    while (!batch.empty()) {
        // Stores that waited out their time-out behind a stalled batch are not tried again:
        // their clients are answered now, not after a wait of their own.
        auto now = Clock::now();
        auto expired = std::stable_partition(batch.begin(), batch.end(),
                                             [now](const auto& p) { return p->deadline > now; });
        for (auto it = expired; it != batch.end(); ++it)
            (*it)->done({}, std::make_exception_ptr(StoreError("time-out waiting for the writer")));
        batch.erase(expired, batch.end());
        if (batch.empty()) return;
        auto deadline = Clock::time_point::max();
        for (const auto& p : batch) deadline = std::min(deadline, p->deadline);

        std::vector<const PendingStore*> stores;
        for (auto& p : batch) stores.push_back(p.get());
        std::vector<SaveStore::StoreResult> results;
        try {
            results = backend.ApplyAll(stores, deadline);
        } catch (const StoreItemFailed& failed) {
            batch[failed.index]->done({}, failed.error);
            batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(failed.index));
            continue;
        } catch (...) {
            for (auto& p : batch) p->done({}, std::current_exception());
            return;
        }
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (committed_ && results[i].stored) committed_(*batch[i]);
        backend.Answer({batch.begin(), batch.end()}, std::move(results));
        batch.clear();
        try {
            backend.AfterCommit();
        } catch (...) {
            // Housekeeping failing leaves the stores committed; the next batch tries again.
        }
    }
}

}  // namespace kavrel::server
