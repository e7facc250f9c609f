#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/SaveStore.hpp"

namespace kavrel::server {

// One store as the writer sees it; owns its data, since a caller that gave up waiting must not
// leave the writer holding references.
struct PendingStore {
    std::string user, file;
    std::shared_ptr<const std::string> document;
    std::int64_t version = 0;
    TokenBucket* newCopies = nullptr;
    SaveStore::StoreDone done;
    // The store's whole time-out, its wait in the queue included, ends here.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Thrown by StoreBatchBackend::ApplyAll when one store fails on its own; the others go again.
struct StoreItemFailed {
    std::size_t index;
    std::exception_ptr error;
};

// What a database offers the writer: one writing connection and its transactions.
class StoreBatchBackend {
  public:
    virtual ~StoreBatchBackend() = default;
    // Judges, applies and commits the whole batch (in its order), one result per store, by
    // `deadline` (the earliest of its stores'); returns once it is on stable storage. Throws
    // StoreItemFailed for a store that fails on its own, anything else when the batch as a whole
    // failed. By default Begin, Apply each, Commit.
    virtual std::vector<SaveStore::StoreResult> ApplyAll(const std::vector<const PendingStore*>& batch,
                                                         std::chrono::steady_clock::time_point deadline);
    // Opens a transaction whose lock waits and statements, the commit included, end by
    // `deadline` (the earliest of its stores'), failing with StoreError past it.
    virtual void Begin(std::chrono::steady_clock::time_point deadline) = 0;
    // Judges and applies one store inside the open transaction.
    virtual SaveStore::StoreResult Apply(const PendingStore& store) = 0;
    // Returns once the transaction is on stable storage.
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // Housekeeping between batches (the SQLite log's checkpoint).
    virtual void AfterCommit() {}
    // Answers a committed batch; by default at once. A backend may answer later, from another
    // thread, so that its writer goes on with the next batch meanwhile.
    virtual void Answer(std::vector<std::shared_ptr<PendingStore>> batch,
                        std::vector<SaveStore::StoreResult> results);
};

// Group commit: stores queue for one writer thread, which applies everything waiting in one
// transaction and answers them all after one sync. Nobody waits on a lock: the writer answers
// each store through its callback.
class GroupCommit {
  public:
    // One writer thread per backend; several let a networked database work on batches side by
    // side while each batch still costs one sync.
    // `committed` sees every stored copy once it is durable, before its store is answered.
    // Each store is answered within `timeout` of its queueing (zero: no bound).
    using Committed = std::function<void(const PendingStore&)>;
    GroupCommit(std::vector<std::unique_ptr<StoreBatchBackend>> backends, std::size_t queueLimit,
                std::chrono::milliseconds timeout, Committed committed = {});
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Queues a store; `done` runs on the writer thread once it is committed or has failed.
    // Throws StoreError at once when the queue is full.
    void Store(const std::string& user, const std::string& file, std::int64_t version, std::string document,
               TokenBucket* newCopies, SaveStore::StoreDone done);

  private:
    void Loop(StoreBatchBackend& backend);
    void RunBatch(StoreBatchBackend& backend, std::deque<std::shared_ptr<PendingStore>>& batch);

    std::vector<std::unique_ptr<StoreBatchBackend>> backends_;
    std::size_t queueLimit_;
    std::chrono::milliseconds timeout_;
    Committed committed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PendingStore>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kavrel::server
