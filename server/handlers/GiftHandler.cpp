#include "server/handlers/GiftHandler.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "server/ApiKey.hpp"
#include "server/Limits.hpp"
#include "server/UrlForm.hpp"

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Wrong codes per client address: `burst` of them at once, then `rate` a second. Only a wrong
// code takes a token, so a player who types a right one is never held up by someone else's
// guessing on another address.
class WrongCodeLimiter {
  public:
    WrongCodeLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

    bool Blocked(const std::string& client) {
        std::lock_guard lock(mutex_);
        auto it = buckets_.find(client);
        return it != buckets_.end() && Refill(it->second, Clock::now()) < 1;
    }

    void Failed(const std::string& client) {
        auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (buckets_.size() > 65536) {
            for (auto it = buckets_.begin(); it != buckets_.end();)
                it = Refill(it->second, now) >= burst_ ? buckets_.erase(it) : std::next(it);
        }
        auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
        Bucket& b = it->second;
        Refill(b, now);
        b.tokens = std::max(0.0, b.tokens - 1);
    }

  private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    double Refill(Bucket& b, Clock::time_point now) const {
        double elapsed = std::chrono::duration<double>(now - b.last).count();
        if (elapsed > 0) {
            b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
            b.last = now;
        }
        return b.tokens;
    }

    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Counters for /metrics, answered without the database: the counts of codes are refreshed on a
// database worker at most every few seconds while gift requests come.
struct GiftCounters {
    std::atomic<std::uint64_t> paid{0}, used{0}, unknown{0}, throttled{0};
    std::atomic<std::uint64_t> marked{0}, markRefused{0};
    std::atomic<std::int64_t> activeCodes{0}, uses{0};
    std::atomic<Clock::rep> lastCount{0};
    std::atomic<bool> counting{false};

    std::string Render() const {
        auto line = [](const char* name, const char* outcome, std::uint64_t v) {
            return std::string(name) + "{outcome=\"" + outcome + "\"} " + std::to_string(v) + "\n";
        };
        std::string out =
            "# HELP kavrel_gift_reads_total Gift code reads by outcome.\n"
            "# TYPE kavrel_gift_reads_total counter\n";
        out += line("kavrel_gift_reads_total", "paid", paid.load());
        out += line("kavrel_gift_reads_total", "used", used.load());
        out += line("kavrel_gift_reads_total", "unknown", unknown.load());
        out += line("kavrel_gift_reads_total", "throttled", throttled.load());
        out +=
            "# HELP kavrel_gift_marks_total Gift code marks by outcome.\n"
            "# TYPE kavrel_gift_marks_total counter\n";
        out += line("kavrel_gift_marks_total", "ok", marked.load());
        out += line("kavrel_gift_marks_total", "refused", markRefused.load());
        out +=
            "# HELP kavrel_gift_codes Gift codes that can still pay.\n"
            "# TYPE kavrel_gift_codes gauge\n"
            "kavrel_gift_codes " +
            std::to_string(activeCodes.load()) +
            "\n"
            "# HELP kavrel_gift_uses Gift code uses recorded in the database.\n"
            "# TYPE kavrel_gift_uses gauge\n"
            "kavrel_gift_uses " +
            std::to_string(uses.load()) + "\n";
        return out;
    }
};

Response Text(int status, std::string body) {
    return Response::Text(status, std::move(body));
}

Response Busy() {
    Response r = Text(503, "busy, try again\n");
    r.headers["Retry-After"] = "1";
    return r;
}

}  // namespace

bool IsAcceptableGiftText(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string GiftReplyJson(const GiftStore::ReadResult& read) {
    const GiftCode& c = read.code;
    bool paid = read.outcome == GiftStore::ReadOutcome::Paid;
    // An unlimited code past its use limit is reported as a used single-use one: the game pays
    // an unlimited code whatever "used" says.
    bool unlimited = c.unlimited && (paid || c.maxUses == 0);
    nlohmann::ordered_json j;
    j["giftName"] = c.giftName;
    j["coins"] = c.coins;
    j["diamonds"] = c.diamonds;
    j["unlimited"] = unlimited ? 1 : 0;
    j["used"] = paid ? 0 : 1;
    // Which device used a code is the operators' business only.
    j["usedBy"] = "";
    j["carId"] = c.carIds;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

AsyncHandler MakeGiftHandler(ServiceContext& context) {
    auto key = std::make_shared<ApiKeyCheck>(context.config.apiKey);
    auto limiter =
        std::make_shared<WrongCodeLimiter>(context.config.giftWrongRate, context.config.giftWrongBurst);
    auto counters = std::make_shared<GiftCounters>();
    auto failedLog = std::make_shared<ThrottledLog>("gift_storage_error", std::chrono::seconds(1));
    context.metrics.AddSection([counters] { return counters->Render(); });

    auto failed = [&context, failedLog](const StoreError& e) {
        context.metrics.CountDatabaseError();
        failedLog->Note(e.what());
        Response r = Text(503, "storage unavailable\n");
        r.headers["Retry-After"] = "5";
        return r;
    };
    auto refreshCounts = [&context, counters] {
        auto now = Clock::now().time_since_epoch();
        if (now.count() - counters->lastCount.load() <
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(5)).count())
            return;
        if (counters->counting.exchange(true)) return;
        counters->lastCount = now.count();
        bool queued = context.workers.Post([&context, counters] {
            try {
                auto counts = context.gifts->Count(UnixNow());
                counters->activeCodes = counts.activeCodes;
                counters->uses = counts.uses;
            } catch (const StoreError&) {
                // Counted again on a later request.
            }
            counters->counting = false;
        });
        if (!queued) counters->counting = false;
    };
    refreshCounts();

    return [&context, key, limiter, counters, failed, refreshCounts](const Request& request, Reply reply) {
        std::string error;
        auto form = RequestForm(request, error);
        if (!form) return reply(Text(400, error + "\n"));
        const std::string* apiKey = form->Find("apiKey");
        if (!apiKey || !key->Matches(*apiKey)) return reply(Text(401, "invalid API key\n"));

        const std::string* readGift = form->Find("readGift");
        const std::string* setGift = form->Find("setGift");
        if ((readGift != nullptr) == (setGift != nullptr))
            return reply(Text(400, "expected one of readGift or setGift\n"));
        if (limiter->Blocked(request.client)) {
            counters->throttled++;
            Response r = Text(429, "too many wrong codes, try again later\n");
            r.headers["Retry-After"] = "10";
            return reply(std::move(r));
        }
        refreshCounts();

        if (readGift) {
            std::string code = *readGift;
            if (!IsAcceptableGiftText(code)) {
                limiter->Failed(request.client);
                counters->unknown++;
                return reply(Text(200, "0"));
            }
            bool queued = context.workers.Post(
                [&context, limiter, counters, failed, reply, code, client = request.client] {
                    GiftStore::ReadResult read;
                    try {
                        read = context.gifts->ClaimForRead(code, UnixNow());
                    } catch (const StoreError& e) {
                        return reply(failed(e));
                    }
                    if (read.outcome == GiftStore::ReadOutcome::Unknown) {
                        limiter->Failed(client);
                        counters->unknown++;
                        return reply(Text(200, "0"));
                    }
                    (read.outcome == GiftStore::ReadOutcome::Paid ? counters->paid : counters->used)++;
                    Response r = Text(200, GiftReplyJson(read));
                    r.contentType = "application/json";
                    reply(std::move(r));
                });
            if (!queued) reply(Busy());
            return;
        }

        const std::string* device = form->Find("setDevice");
        if (!device) return reply(Text(400, "missing field setDevice\n"));
        if (!IsAcceptableGiftText(*device)) return reply(Text(400, "bad setDevice\n"));
        std::string code = *setGift;
        if (!IsAcceptableGiftText(code)) {
            limiter->Failed(request.client);
            counters->markRefused++;
            return reply(Text(200, "unknown code"));
        }
        bool queued = context.workers.Post(
            [&context, limiter, counters, failed, reply, code, device = *device, client = request.client] {
                GiftStore::MarkOutcome outcome;
                try {
                    outcome = context.gifts->Mark(code, device, UnixNow());
                } catch (const StoreError& e) {
                    return reply(failed(e));
                }
                switch (outcome) {
                    case GiftStore::MarkOutcome::Marked:
                        counters->marked++;
                        return reply(Text(200, "OK"));
                    case GiftStore::MarkOutcome::Unknown:
                        limiter->Failed(client);
                        counters->markRefused++;
                        return reply(Text(200, "unknown code"));
                    case GiftStore::MarkOutcome::TakenByOther:
                        counters->markRefused++;
                        return reply(Text(200, "used by another device"));
                }
            });
        if (!queued) reply(Busy());
    };
}

}  // namespace kavrel::server
