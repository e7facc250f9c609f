#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kavrel::server {

// Counters for operators, rendered in the Prometheus text format. Labels are route paths and
// statuses only: never device ids, keys or save contents.
class Metrics {
  public:
    enum class StoreOutcome { Accepted, RefusedOlder, RefusedNewCopyCap, Failed };

    // The endpoints a request can be counted under; anything else is "other", so a scan of
    // random paths cannot grow the table.
    explicit Metrics(std::vector<std::string> endpoints);

    void CountRequest(const std::string& endpoint, int status, double seconds);
    void CountStore(StoreOutcome outcome) { stores_[static_cast<std::size_t>(outcome)]++; }
    void CountDatabaseError() { databaseErrors_++; }
    void CountFetch(bool fromMemory) { (fromMemory ? fetchesFromMemory_ : fetchesFromDatabase_)++; }
    void CountRefusedConnection() { refusedConnections_++; }
    void CountRateLimited() { rateLimited_++; }
    void CountMapBytes(std::uint64_t n) { mapBytes_ += n; }
    void ConnectionOpened() { openConnections_++; }
    void ConnectionClosed() { openConnections_--; }
    std::int64_t OpenConnections() const { return openConnections_.load(); }

    // Which server this is, as the info metric's label; set before serving.
    void SetReplica(std::string name, std::string storage) {
        replica_ = std::move(name);
        storage_ = std::move(storage);
    }

    std::string Render() const;
    // More counters, rendered after these (an endpoint's own, such as the gift codes'). Added
    // before the server starts.
    void AddSection(std::function<std::string()> render) { sections_.push_back(std::move(render)); }

  private:
    static constexpr std::array<double, 13> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,    1,     2.5,  5,     10};
    struct Endpoint {
        std::map<int, std::uint64_t> byStatus;
        std::array<std::uint64_t, kBuckets.size()> buckets{};  // not cumulative; summed when rendered
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::string replica_, storage_;
    std::map<std::string, Endpoint> endpoints_;
    std::array<std::atomic<std::uint64_t>, 4> stores_{};
    std::atomic<std::uint64_t> databaseErrors_{0}, refusedConnections_{0}, rateLimited_{0}, mapBytes_{0};
    std::atomic<std::uint64_t> fetchesFromMemory_{0}, fetchesFromDatabase_{0};
    std::atomic<std::int64_t> openConnections_{0};
    std::vector<std::function<std::string()>> sections_;
};

}  // namespace kavrel::server
