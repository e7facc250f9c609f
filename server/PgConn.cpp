#include "server/PgConn.hpp"

#include <poll.h>

#include <algorithm>

#include "server/Log.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {

PgConn::PgConn(const std::string& url, unsigned timeoutMs, std::string role)
    : url_(url), role_(std::move(role)), timeout_(timeoutMs) {
    Connect();
}

PgConn::~PgConn() {
    PQfinish(conn_);
}

void PgConn::EnsureOpen() {
    if (Healthy()) return;
    PQfinish(conn_);
    conn_ = nullptr;
    broken_ = false;
    Connect();
}

void PgConn::Connect() {
    // The URL's own connect_timeout and application_name win over ours.
    std::string seconds = std::to_string(std::max<long long>(2, (timeout_.count() + 999) / 1000));
    std::string name = role_.empty() ? "kavrel-server" : role_;
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), name.c_str(), url_.c_str(), nullptr};
    prepared_.clear();
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("cannot connect to PostgreSQL: " + msg);
    }
    // libpq prints notices to stderr by default; our stderr is the JSON log.
    PQsetNoticeProcessor(
        conn_,
        [](void*, const char* message) {
            LogLine({{"event", "postgresql_notice"}, {"message", message}});
        },
        nullptr);
    std::string ms = std::to_string(timeout_.count());
    Exec("SET client_min_messages = warning");
    Exec(("SET statement_timeout = " + ms).c_str());
    Exec(("SET lock_timeout = " + ms).c_str());
    Exec(("SET idle_in_transaction_session_timeout = " + std::to_string(4 * timeout_.count())).c_str());
}

void PgConn::Exec(const char* sql) {
    PgResult r = Run(sql, {}, 0, false);
    Check(r, PGRES_COMMAND_OK, "exec");
}

PgResult PgConn::Query(const char* sql, std::initializer_list<const std::string*> params, unsigned binaryMask,
                       bool textResult) {
    PgResult r = Run(sql, params, binaryMask, !textResult);
    Check(r, PGRES_TUPLES_OK, "query");
    return r;
}

PgResult PgConn::Run(const char* sql, std::initializer_list<const std::string*> params, unsigned binaryMask,
                     bool binaryResult) {
    if (!conn_) throw StoreError("PostgreSQL: not connected");
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    unsigned bit = 1;
    for (const std::string* p : params) {
        values.push_back(p->data());
        lengths.push_back(static_cast<int>(p->size()));
        formats.push_back((binaryMask & bit) ? 1 : 0);
        bit <<= 1;
    }
    return Send(sql, static_cast<int>(values.size()), values.data(), lengths.data(), formats.data(),
                binaryResult);
}

void PgConn::Prepare(const std::string& name, const std::string& sql) {
    if (!conn_) throw StoreError("PostgreSQL: not connected");
    if (prepared_.count(name)) return;
    if (!PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)) Broken("prepare");
    auto deadline = Deadline();
    Flush(deadline);
    PgResult r = Next(deadline);
    while (PgResult more = Next(deadline)) {
    }
    Check(r, PGRES_COMMAND_OK, "prepare");
    prepared_.insert(name);
}

PgResult PgConn::Statement(const char* sql, const std::vector<std::string>& params) {
    if (!conn_) throw StoreError("PostgreSQL: not connected");
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& p : params) {
        values.push_back(p.data());
        lengths.push_back(static_cast<int>(p.size()));
    }
    PgResult r = Send(sql, static_cast<int>(values.size()), values.data(), lengths.data(), nullptr, false);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) Check(r, PGRES_COMMAND_OK, "statement");
    return r;
}

PgResult PgConn::Send(const char* sql, int n, const char* const* values, const int* lengths,
                      const int* formats, bool binaryResult) {
    if (!PQsendQueryParams(conn_, sql, n, nullptr, values, lengths, formats, binaryResult ? 1 : 0))
        Broken("send");
    auto deadline = Deadline();
    Flush(deadline);
    PgResult first = Next(deadline);
    // One statement, one result; the rest are drained so the connection is ready again.
    while (PgResult more = Next(deadline)) {
    }
    return first;
}

void PgConn::Flush(Clock::time_point deadline) {
    int flushed;
    while ((flushed = PQflush(conn_)) == 1) Wait(POLLOUT | POLLIN, deadline);
    if (flushed < 0) Broken("send");
}

PgResult PgConn::Next(Clock::time_point deadline) {
    while (PQisBusy(conn_)) {
        Wait(POLLIN, deadline);
        if (!PQconsumeInput(conn_)) Broken("read");
    }
    return PgResult(PQgetResult(conn_));
}

void PgConn::Wait(short events, Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{PQsocket(conn_), events, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
        // Do not wait on an answer that may never come; the connection is opened afresh.
        broken_ = true;
        throw StoreError("PostgreSQL: no answer within the time-out");
    }
}

void PgConn::Broken(const char* what) {
    broken_ = true;
    throw StoreError(std::string("PostgreSQL ") + what + ": " +
                     (conn_ ? PQerrorMessage(conn_) : "not connected"));
}

void PgConn::Check(const PgResult& r, ExecStatusType want, const char* what) {
    if (PQresultStatus(r.get()) != want) {
        if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
        throw StoreError(std::string("PostgreSQL ") + what + ": " + PQerrorMessage(conn_));
    }
}

std::int64_t ReadInt8(const PgResult& r, int row, int col) {
    if (PQgetlength(r.get(), row, col) != 8) throw StoreError("PostgreSQL: unexpected integer width");
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, col));
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

}  // namespace kavrel::server
