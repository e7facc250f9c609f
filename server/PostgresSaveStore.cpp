#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "server/ConnectionPool.hpp"
#include "server/CopyCache.hpp"
#include "server/CopyCoherence.hpp"
#include "server/GroupCommit.hpp"
#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/PgConn.hpp"
#include "server/SaveStore.hpp"
#include "server/VersionRule.hpp"

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cloud_saves ("
    " user_id TEXT NOT NULL,"
    " file_name TEXT NOT NULL,"
    " version BIGINT NOT NULL,"
    " document BYTEA NOT NULL,"
    " updated_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " PRIMARY KEY (user_id, file_name))";
// Budgets several servers draw on together (the first-copy cap), as token buckets.
constexpr const char* kBudgetSchema =
    "CREATE TABLE IF NOT EXISTS kavrel_budgets ("
    " name TEXT PRIMARY KEY,"
    " tokens DOUBLE PRECISION NOT NULL,"
    " refilled_at TIMESTAMPTZ NOT NULL DEFAULT clock_timestamp())";

constexpr const char* kFetch =
    "SELECT version, document FROM cloud_saves WHERE user_id = $1 AND file_name = $2";
// A copy we hold already is not sent again: the version says it is the same.
constexpr const char* kFetchUnlessHeld =
    "SELECT version, CASE WHEN version = $3::bigint THEN NULL ELSE document END"
    " FROM cloud_saves WHERE user_id = $1 AND file_name = $2";
constexpr const char* kVersion = "SELECT version FROM cloud_saves WHERE user_id = $1 AND file_name = $2";

// The version check and the write in one statement. The row's lock makes stores of one copy by
// several servers queue, each judged against the version the one before left.
// `c.version < excluded.version` is IsNewerVersion(sent, held). A first copy is written only when
// $5 allows it (a token of the cap was at hand); a row that turns out to exist is judged all the
// same. No row back: refused, or a first copy without a token; the caller looks which.
const std::string kStoreInto =
    "WITH s AS ("
    " INSERT INTO cloud_saves AS c (user_id, file_name, version, document)"
    " SELECT $1::text, $2::text, $3::bigint, $4::bytea"
    " WHERE $5::boolean OR EXISTS (SELECT 1 FROM cloud_saves WHERE user_id = $1::text AND file_name = "
    "$2::text)"
    " ON CONFLICT (user_id, file_name) DO UPDATE"
    " SET version = excluded.version, document = excluded.document, updated_at = now()"
    " WHERE c.version < excluded.version"
    " RETURNING (c.xmax = 0) AS inserted) ";
const std::string kStore = kStoreInto + "SELECT s.inserted, length($6::text) FROM s";
// The same with the message for the other servers committed with the row, for while our
// listening connection is down.
const std::string kStoreWithMessage =
    kStoreInto + "SELECT s.inserted, pg_notify('kavrel_copies', $6::text) FROM s";

// Takes up to $4 whole tokens from a budget refilling at $2 a second up to $3.
constexpr const char* kLease =
    "WITH b AS (SELECT LEAST($3::float8, tokens + $2::float8 * EXTRACT(EPOCH FROM clock_timestamp() - "
    "refilled_at))"
    " AS have FROM kavrel_budgets WHERE name = $1 FOR UPDATE),"
    " g AS (SELECT have, LEAST(floor(have), $4::float8) AS n FROM b)"
    " UPDATE kavrel_budgets SET tokens = g.have - g.n, refilled_at = clock_timestamp() FROM g"
    " WHERE name = $1 RETURNING g.n";
constexpr const char* kGiveBack =
    "UPDATE kavrel_budgets SET tokens = LEAST($3::float8, tokens + $2::float8) WHERE name = $1";

// The first-copy cap counted in the database: each server leases a few tokens at a time and
// spends them itself, so however many servers there are, the budget is spent once.
class NewCopyBudget {
  public:
    NewCopyBudget(unsigned perHour, std::string scope)
        : name_("new_copies:" + scope),
          rate_(std::to_string(perHour / 3600.0)),
          burst_(std::to_string(perHour)),
          chunk_(std::clamp(perHour / 1000u, 1u, 64u)) {}

    // Takes up to `want` tokens for one writer, leasing more when the pool runs short.
    std::size_t Take(PgConn& conn, std::size_t want) {
        std::lock_guard lock(mutex_);
        if (pool_ < want) {
            std::string n = std::to_string(std::max<std::size_t>(want - pool_, chunk_));
            PgResult r = conn.Query(kLease, {&name_, &rate_, &burst_, &n}, 0, true);
            if (PQntuples(r.get()) == 1)
                pool_ += static_cast<std::size_t>(std::atof(PQgetvalue(r.get(), 0, 0)));
        }
        std::size_t taken = std::min(pool_, want);
        pool_ -= taken;
        return taken;
    }
    void Return() {
        std::lock_guard lock(mutex_);
        ++pool_;
    }
    // What is left goes back for the other servers.
    void GiveBack(PgConn& conn) {
        std::lock_guard lock(mutex_);
        if (pool_ == 0) return;
        std::string n = std::to_string(pool_);
        try {
            conn.EnsureOpen();
            conn.Query((std::string(kGiveBack) + " RETURNING 1").c_str(), {&name_, &n, &burst_}, 0, true);
            pool_ = 0;
        } catch (const StoreError&) {
            // The tokens are lost to everyone until the budget refills; stricter, never looser.
        }
    }
    const std::string& name() const { return name_; }
    const std::string& burst() const { return burst_; }

  private:
    std::mutex mutex_;
    std::string name_, rate_, burst_;
    std::size_t chunk_;
    std::size_t pool_ = 0;
};

// Stores that waited in the queue have less than a whole time-out left; while it lasts the
// connection's statements and lock waits end by their deadline.
class DeadlineScope {
  public:
    DeadlineScope(PgConn& conn, Clock::time_point deadline) : conn_(conn) {
        conn_.Cap(deadline);
        if (deadline == Clock::time_point::max()) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Worth two more round trips only when a good part of the time-out is gone.
        if (left > conn_.timeout() * 3 / 4) return;
        Set(std::max<long long>(1, left.count()));
        cut_ = true;
    }
    ~DeadlineScope() {
        conn_.Cap(Clock::time_point::max());
        if (!cut_) return;
        try {
            if (conn_.Healthy()) Set(conn_.timeout().count());
        } catch (const StoreError&) {
            // A broken connection is opened afresh, with the whole time-out, before its next use.
        }
    }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

  private:
    void Set(long long ms) {
        conn_.Exec(("SET statement_timeout = " + std::to_string(ms)).c_str());
        conn_.Exec(("SET lock_timeout = " + std::to_string(ms)).c_str());
    }
    PgConn& conn_;
    bool cut_ = false;
};

class PgWriter final : public StoreBatchBackend {
  public:
    PgWriter(const std::string& url, unsigned timeoutMs, const std::string& role, CopyCache* cache,
             CopyCoherence* coherence, NewCopyBudget* budget)
        : conn_(url, timeoutMs, role + " write"), cache_(cache), coherence_(coherence), budget_(budget) {}
    ~PgWriter() override {
        if (budget_) budget_->GiveBack(conn_);
    }

    // Not used: ApplyAll sends the whole batch at once.
    void Begin(Clock::time_point) override {}
    SaveStore::StoreResult Apply(const PendingStore&) override { return {}; }
    void Commit() override {}
    void Rollback() noexcept override {}

    std::vector<SaveStore::StoreResult> ApplyAll(const std::vector<const PendingStore*>& batch,
                                                 Clock::time_point deadline) override {
        conn_.EnsureOpen();
        // The batch's statements end by its stores' deadline: the database's own time-outs are
        // cut to what is left for the round trip, and our wait on it is capped there too.
        DeadlineScope scope(conn_, deadline);
        std::vector<SaveStore::StoreResult> results(batch.size());
        std::vector<char> allowNew(batch.size(), 1);
        if (budget_) {
            std::size_t tokens = budget_->Take(conn_, batch.size());
            for (auto& a : allowNew) a = tokens > 0 ? (--tokens, 1) : 0;
        }
        auto giveUnused = [&] {
            if (!budget_) return;
            for (auto& a : allowNew)
                if (a) budget_->Return(), a = 0;
        };
        std::vector<std::size_t> todo(batch.size());
        std::iota(todo.begin(), todo.end(), 0);
        auto changesOf = [&](const std::vector<std::size_t>& which) {
            std::vector<CopyCoherence::Change> out;
            for (std::size_t i : which) out.push_back({batch[i]->user, batch[i]->file, batch[i]->version});
            return out;
        };
        // The first round decides how the messages travel (see CopyCoherence); a later one only
        // follows when another server made a row between our look and our write.
        CopyCoherence::Ticket first, last;
        bool storedAny = false, oneEpoch = true;
        std::vector<CopyCoherence::Change> stored;
        Clock::time_point committed;
        try {
            for (int round = 0; !todo.empty(); ++round) {
                if (round == 3) throw StoreError("PostgreSQL: a copy kept changing under its store");
                CopyCoherence::Ticket ticket = coherence_->Announce(changesOf(todo));
                if (round == 0) first = ticket;
                if (first.inTransaction)
                    ticket = {ticket.before, 0, true, ticket.announced};
                else
                    ticket.inTransaction = false;
                std::vector<std::optional<bool>> rows;
                try {
                    rows = RunStores(batch, todo, allowNew, ticket.inTransaction ? ticket.before : 0);
                } catch (const StoreItemFailed& failed) {
                    // Part of the batch is committed already; going again would judge those
                    // stores against themselves.
                    if (round > 0) std::rethrow_exception(failed.error);
                    throw;
                }
                committed = Clock::now();
                std::vector<std::size_t> unanswered;
                for (std::size_t k = 0; k < todo.size(); ++k) {
                    std::size_t i = todo[k];
                    if (!rows[k]) {
                        unanswered.push_back(i);
                        continue;
                    }
                    if (storedAny && ticket.epoch != last.epoch) oneEpoch = false;
                    storedAny = true;
                    last = ticket;
                    results[i].stored = true;
                    results[i].currentVersion = batch[i]->version;
                    stored.push_back({batch[i]->user, batch[i]->file, batch[i]->version});
                    // A token taken for what turned out to be an existing copy goes back.
                    if (allowNew[i] && budget_ && !*rows[k]) budget_->Return();
                    allowNew[i] = 0;
                    // Before anyone is answered, as with one server: a fetch here right after the
                    // store gets this copy.
                    cache_->Offer(batch[i]->user, batch[i]->file, batch[i]->version, batch[i]->document);
                }
                todo.clear();
                for (std::size_t i : unanswered) {
                    PgResult held = conn_.Query(kVersion, {&batch[i]->user, &batch[i]->file});
                    if (PQntuples(held.get()) == 1) {
                        std::int64_t version = ReadInt8(held, 0, 0);
                        if (!IsNewerVersion(batch[i]->version, version)) {
                            results[i].currentVersion = version;
                            // Should the held one's message not have come (its server lost on
                            // the way), this server at least stops answering an older copy.
                            cache_->Invalidate(batch[i]->user, batch[i]->file, version);
                            continue;
                        }
                    } else if (!allowNew[i]) {
                        // The tokens went to stores of copies that turned out to exist; one more
                        // try with a token of its own, when there is one.
                        if (!budget_ || budget_->Take(conn_, 1) == 0) {
                            results[i].newCopyRefused = true;
                            continue;
                        }
                        allowNew[i] = 1;
                    }
                    todo.push_back(i);
                }
            }
        } catch (...) {
            giveUnused();
            throw;
        }
        giveUnused();
        waiting_ = storedAny;
        if (storedAny) {
            ticket_ = last;
            if (!oneEpoch) ticket_.before = 0;
            changes_ = std::move(stored);
            committed_ = committed;
        }
        return results;
    }

    // Answered once the other servers have taken the batch in; the writer goes on meanwhile.
    void Answer(std::vector<std::shared_ptr<PendingStore>> batch,
                std::vector<SaveStore::StoreResult> results) override {
        if (!waiting_) return StoreBatchBackend::Answer(std::move(batch), std::move(results));
        waiting_ = false;
        coherence_->WhenSeen(
            ticket_, std::move(changes_), committed_, conn_.Deadline(),
            [batch = std::move(batch), results = std::move(results)](bool seen) {
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    if (seen) {
                        batch[i]->done(results[i], nullptr);
                    } else {
                        batch[i]->done(
                            {}, std::make_exception_ptr(StoreError(
                                    "PostgreSQL: the other servers did not confirm the store in time")));
                    }
                }
            });
    }

  private:
    // One round trip: every store of the batch in a pipeline, then one sync, which commits them
    // together (the database's commit flush, once).
    std::vector<std::optional<bool>> RunStores(const std::vector<const PendingStore*>& batch,
                                               const std::vector<std::size_t>& todo,
                                               const std::vector<char>& allowNew, std::uint64_t messages) {
        const char* statement = messages ? "store_with_message" : "store";
        conn_.Prepare(statement, messages ? kStoreWithMessage : kStore);
        PGconn* c = conn_.raw();
        if (!PQenterPipelineMode(c)) conn_.Broken("pipeline");
        auto deadline = conn_.Deadline();
        for (std::size_t i : todo) {
            const PendingStore& s = *batch[i];
            std::string version = std::to_string(s.version);
            std::string message =
                messages ? coherence_->Message(messages, {s.user, s.file, s.version}) : std::string();
            const char* values[] = {s.user.c_str(),     s.file.c_str(),          version.c_str(),
                                    s.document->data(), allowNew[i] ? "t" : "f", message.c_str()};
            int lengths[] = {0, 0, 0, static_cast<int>(s.document->size()), 0, 0};
            int formats[] = {0, 0, 0, 1, 0, 0};
            if (!PQsendQueryPrepared(c, statement, 6, values, lengths, formats, 0)) conn_.Broken("send");
        }
        if (!PQpipelineSync(c)) conn_.Broken("send");
        conn_.Flush(deadline);

        std::vector<std::optional<bool>> rows(todo.size());
        std::optional<std::size_t> failedAt;
        std::string failure;
        for (std::size_t k = 0; k < todo.size(); ++k) {
            PgResult r = conn_.Next(deadline);
            ExecStatusType status = PQresultStatus(r.get());
            if (status == PGRES_TUPLES_OK) {
                if (PQntuples(r.get()) == 1) rows[k] = PQgetvalue(r.get(), 0, 0)[0] == 't';
            } else if (status != PGRES_PIPELINE_ABORTED && !failedAt) {
                failedAt = k;
                failure = PQresultErrorMessage(r.get());
            }
            while (conn_.Next(deadline)) {
            }
        }
        // The commit's own failure, if any, comes before the sync.
        for (;;) {
            PgResult r = conn_.Next(deadline);
            if (!r) continue;
            ExecStatusType status = PQresultStatus(r.get());
            if (status == PGRES_PIPELINE_SYNC) break;
            if (status == PGRES_FATAL_ERROR && failure.empty()) failure = PQresultErrorMessage(r.get());
        }
        if (!PQexitPipelineMode(c)) conn_.Broken("pipeline");
        if (failedAt)
            throw StoreItemFailed{todo[*failedAt],
                                  std::make_exception_ptr(StoreError("PostgreSQL store: " + failure))};
        if (!failure.empty()) throw StoreError("PostgreSQL commit: " + failure);
        return rows;
    }

    PgConn conn_;
    CopyCache* cache_;
    CopyCoherence* coherence_;
    NewCopyBudget* budget_;
    // What ApplyAll just committed, for Answer.
    bool waiting_ = false;
    CopyCoherence::Ticket ticket_;
    std::vector<CopyCoherence::Change> changes_;
    Clock::time_point committed_;
};

// A batch's statements keep one database process busy (the documents' compression and their
// out-of-line storage); several writers let several do that side by side, and the database
// flushes their commits together. Each answers a batch once the other servers have seen it and
// goes on with the next meanwhile.
constexpr unsigned kWriters = 8;

class PostgresSaveStore final : public SaveStore {
  public:
    PostgresSaveStore(const std::string& url, const StoreOptions& options) {
        const std::string role =
            "kavrel-server" + (options.replicaName.empty() ? std::string() : " " + options.replicaName);
        auto first = std::make_unique<PgConn>(url, options.timeoutMs, role + " read");
        // Several servers may start on one database at once; the lock keeps their CREATEs apart.
        first->Exec("BEGIN");
        first->Query("SELECT pg_advisory_xact_lock(7302117)", {});
        first->Exec(kSchema);
        first->Exec(kBudgetSchema);
        // lz4 compresses a snapshot several times faster than the default, and the database does
        // that for every store. Changed only when it is not set yet: it locks the whole table.
        PgResult compression = first->Query(
            "SELECT attcompression = 'l' FROM pg_attribute WHERE attrelid = 'cloud_saves'::regclass"
            " AND attname = 'document'",
            {}, 0, true);
        if (PQntuples(compression.get()) == 1 && PQgetvalue(compression.get(), 0, 0)[0] != 't')
            first->Exec("ALTER TABLE cloud_saves ALTER COLUMN document SET COMPRESSION lz4");
        if (options.newCopiesPerHour > 0) {
            budget_ = std::make_unique<NewCopyBudget>(options.newCopiesPerHour, options.newCopiesScope);
            first->Query(
                "INSERT INTO kavrel_budgets (name, tokens) VALUES ($1, $2::float8) ON CONFLICT (name) DO "
                "NOTHING"
                " RETURNING 1",
                {&budget_->name(), &budget_->burst()}, 0, true);
        }
        first->Exec("COMMIT");
        readers_.Add(std::move(first));
        for (unsigned i = 1; i < options.readers; ++i)
            readers_.Add(std::make_unique<PgConn>(url, options.timeoutMs, role + " read"));
        probe_ = std::make_unique<PgConn>(url, options.timeoutMs, role + " probe");
        // Without a cache of its own (cache_bytes 0) a server still takes part, so that the others'
        // stores are not answered before it has seen them, and its own not before theirs have.
        cache_ = std::make_unique<CopyCache>(options.cacheBytes, options.cacheFiles);
        coherence_ = std::make_unique<CopyCoherence>(url, options.timeoutMs, role, *cache_);
        std::vector<std::unique_ptr<StoreBatchBackend>> writers;
        for (unsigned i = 0; i < kWriters; ++i)
            writers.push_back(std::make_unique<PgWriter>(url, options.timeoutMs, role, cache_.get(),
                                                         coherence_.get(), budget_.get()));
        writes_ = std::make_unique<GroupCommit>(std::move(writers), options.writeQueueLimit,
                                                std::chrono::milliseconds(options.timeoutMs));
    }

    ~PostgresSaveStore() override {
        // The writers finish (and give back their tokens) before the cache and its listener go.
        writes_.reset();
        coherence_.reset();
    }

    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        // Taken before the read: a copy read across a lost notification is not kept.
        const std::uint64_t generation = cache_ ? cache_->Generation() : 0;
        const auto started = Clock::now();
        std::optional<CopyCache::Copy> held = cache_ ? cache_->Find(user, file) : std::nullopt;
        auto c = readers_.Borrow();
        c->EnsureOpen();
        std::string heldVersion = held ? std::to_string(held->version) : "";
        PgResult r = held ? c->Query(kFetchUnlessHeld, {&user, &file, &heldVersion})
                          : c->Query(kFetch, {&user, &file});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        std::int64_t stored = ReadInt8(r, 0, 0);
        Saved out{stored, nullptr};
        if (PQgetisnull(r.get(), 0, 1)) {
            out = Saved{held->version, held->document, held->file, held->file ? held->file->fd : -1};
        } else {
            out.document = std::make_shared<const std::string>(
                PQgetvalue(r.get(), 0, 1), static_cast<std::size_t>(PQgetlength(r.get(), 0, 1)));
            if (coherence_->MayKeep(started)) cache_->Offer(user, file, stored, out.document, generation);
        }
        if (!IsNewerVersion(stored, version)) return std::nullopt;
        return out;
    }

    bool FetchNewerFromMemory(const std::string& user, const std::string& file, std::int64_t version,
                              std::optional<Saved>& out) override {
        if (!coherence_ || !coherence_->Usable()) return false;
        auto copy = cache_->Find(user, file);
        if (!copy) return false;
        out.reset();
        if (IsNewerVersion(copy->version, version))
            out = Saved{copy->version, copy->document, copy->file, copy->file ? copy->file->fd : -1};
        return true;
    }

    void StoreIfNewerAsync(const std::string& user, const std::string& file, std::int64_t version,
                           std::string document, TokenBucket*, StoreDone done) override {
        writes_->Store(user, file, version, std::move(document), nullptr, std::move(done));
    }

    void ShareRateLimits(ClientRateLimiter& limiter) override {
        if (coherence_) coherence_->ShareRateLimits(limiter);
    }

    bool Ping() override {
        std::lock_guard lock(probeMutex_);
        try {
            probe_->EnsureOpen();
            probe_->Query("SELECT 1", {});
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    const char* Kind() const override { return "postgresql"; }

  private:
    ConnectionPool<PgConn> readers_;
    std::mutex probeMutex_;
    std::unique_ptr<PgConn> probe_;
    std::unique_ptr<NewCopyBudget> budget_;
    std::unique_ptr<CopyCache> cache_;
    std::unique_ptr<CopyCoherence> coherence_;
    std::unique_ptr<GroupCommit> writes_;
};

}  // namespace

std::unique_ptr<SaveStore> OpenPostgresSaveStore(const std::string& url, const StoreOptions& options) {
    StoreOptions o = options;
    if (o.readers == 0) o.readers = 1;
    return std::make_unique<PostgresSaveStore>(url, o);
}

}  // namespace kavrel::server
