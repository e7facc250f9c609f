#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kavrel::server {

class PgResult {
  public:
    explicit PgResult(PGresult* r = nullptr) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(PgResult&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    PgResult& operator=(PgResult&& o) noexcept {
        if (this != &o) {
            PQclear(r_);
            r_ = std::exchange(o.r_, nullptr);
        }
        return *this;
    }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return r_; }
    PGresult* release() { return std::exchange(r_, nullptr); }
    explicit operator bool() const { return r_ != nullptr; }

  private:
    PGresult* r_;
};

// One PostgreSQL connection whose every wait is bounded: the database ends a statement or a lock
// wait past the time-out, and a database that does not answer at all is caught by our own deadline.
// Failures throw StoreError with the database's message, never a parameter.
class PgConn {
  public:
    using Clock = std::chrono::steady_clock;
    // `role` names the connection in pg_stat_activity ("kavrel-server NAME ROLE").
    PgConn(const std::string& url, unsigned timeoutMs, std::string role = "");
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // A connection the database dropped, or one we gave up waiting on, is opened afresh before
    // it is used again.
    void EnsureOpen();
    // The statements of a batch end by its stores' deadline; max: no cap.
    void Cap(Clock::time_point cap) { cap_ = cap; }
    bool Healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK && !broken_; }

    void Exec(const char* sql);
    // Every value is a parameter; `binaryMask` marks parameters sent as raw bytes. Results are
    // binary unless `textResult`.
    PgResult Query(const char* sql, std::initializer_list<const std::string*> params, unsigned binaryMask = 0,
                   bool textResult = false);

    // Text parameters and text results, as many as the statement takes; rows or none.
    PgResult Statement(const char* sql, const std::vector<std::string>& params);
    // Prepares `sql` as `name` once per connection (again after a reconnect): a statement sent
    // many times is then parsed and planned once, which is most of the database's own work for
    // a small one.
    void Prepare(const std::string& name, const std::string& sql);
    // For callers that drive libpq themselves (pipelines, notifications).
    PGconn* raw() { return conn_; }
    // Half a second over the database's own time-out, so its clear error usually comes first.
    Clock::time_point Deadline() const {
        return std::min(Clock::now() + timeout_, cap_) + std::chrono::milliseconds(500);
    }
    // Flushes what was sent, waiting at most until `deadline`.
    void Flush(Clock::time_point deadline);
    // The next result, waiting at most until `deadline`; empty at the end of a query's results.
    PgResult Next(Clock::time_point deadline);
    void Wait(short events, Clock::time_point deadline);
    [[noreturn]] void Broken(const char* what);
    std::chrono::milliseconds timeout() const { return timeout_; }

  private:
    void Connect();
    PgResult Send(const char* sql, int n, const char* const* values, const int* lengths, const int* formats,
                  bool binaryResult);
    PgResult Run(const char* sql, std::initializer_list<const std::string*> params, unsigned binaryMask,
                 bool binaryResult);
    void Check(const PgResult& r, ExecStatusType want, const char* what);

    std::string url_, role_;
    std::chrono::milliseconds timeout_;
    PGconn* conn_ = nullptr;
    bool broken_ = false;
    std::set<std::string> prepared_;
    Clock::time_point cap_ = Clock::time_point::max();
};

// Network byte order, as binary results carry it.
std::int64_t ReadInt8(const PgResult& r, int row, int col);

}  // namespace kavrel::server
