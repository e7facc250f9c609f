#include "server/Metrics.hpp"

#include <algorithm>
#include <cstdio>

namespace kavrel::server {
namespace {

// Seventeen significant digits let a double be read back exactly, so a bound such as 0.1 prints as
// 0.10000000000000001.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Label values are route paths we registered ourselves; escaping keeps the format valid anyway.
std::string Label(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

Metrics::Metrics(std::vector<std::string> endpoints) {
    // CountRequest dereferences the "other" entry without a check, so it must exist before the
    // first request. Indexing creates a zeroed entry, and a repeated name lands on the same one.
    endpoints.push_back("other");
    for (auto& e : endpoints) endpoints_[e];
}

void Metrics::CountRequest(const std::string& endpoint, int status, double seconds) {
    // Finds the first bound not below the time, as `le` is inclusive: 0.003 and 0.005 both give
    // index 2. Twelve seconds gives 13, past the last bucket, and shows up only in the +Inf line,
    // through count.
    std::size_t bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin();
    std::lock_guard lock(mutex_);
    auto it = endpoints_.find(endpoint);
    if (it == endpoints_.end()) it = endpoints_.find("other");
    Endpoint& e = it->second;
    e.byStatus[status]++;
    if (bucket < kBuckets.size()) e.buckets[bucket]++;
    e.count++;
    e.sum += seconds;
}

std::string Metrics::Render() const {
    std::string out;
    if (!replica_.empty())
        out +=
            "# HELP kavrel_replica_info The server that answered, by its replica name.\n"
            "# TYPE kavrel_replica_info gauge\n"
            "kavrel_replica_info{replica=\"" +
            Label(replica_) + "\",storage=\"" + Label(storage_) + "\"} 1\n";
    out +=
        "# HELP kavrel_http_requests_total Requests answered, by endpoint and status.\n"
        "# TYPE kavrel_http_requests_total counter\n";
    std::string histogram =
        "# HELP kavrel_http_request_duration_seconds Time from the request header to the answer sent.\n"
        "# TYPE kavrel_http_request_duration_seconds histogram\n";
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, e] : endpoints_) {
            std::string label = "endpoint=\"" + Label(name) + "\"";
            for (const auto& [status, n] : e.byStatus)
                out += "kavrel_http_requests_total{" + label + ",status=\"" + std::to_string(status) +
                       "\"} " + std::to_string(n) + "\n";
            std::uint64_t cumulative = 0;
            for (std::size_t i = 0; i < kBuckets.size(); ++i) {
                cumulative += e.buckets[i];
                histogram += "kavrel_http_request_duration_seconds_bucket{" + label + ",le=\"" +
                             Number(kBuckets[i]) + "\"} " + std::to_string(cumulative) + "\n";
            }
            histogram += "kavrel_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
                         std::to_string(e.count) + "\n";
            histogram += "kavrel_http_request_duration_seconds_sum{" + label + "} " + Number(e.sum) + "\n";
            histogram +=
                "kavrel_http_request_duration_seconds_count{" + label + "} " + std::to_string(e.count) + "\n";
        }
    }
    out += histogram;
    out +=
        "# HELP kavrel_cloud_stores_total Cloud save stores by outcome.\n"
        "# TYPE kavrel_cloud_stores_total counter\n";
    const char* outcomes[] = {"accepted", "refused_older", "refused_new_copy_cap", "failed"};
    for (std::size_t i = 0; i < stores_.size(); ++i)
        out += std::string("kavrel_cloud_stores_total{outcome=\"") + outcomes[i] + "\"} " +
               std::to_string(stores_[i].load()) + "\n";
    out +=
        "# HELP kavrel_cloud_fetches_total Cloud save fetches by where the answer came from.\n"
        "# TYPE kavrel_cloud_fetches_total counter\n"
        "kavrel_cloud_fetches_total{source=\"memory\"} " +
        std::to_string(fetchesFromMemory_.load()) +
        "\n"
        "kavrel_cloud_fetches_total{source=\"database\"} " +
        std::to_string(fetchesFromDatabase_.load()) + "\n";
    out +=
        "# HELP kavrel_database_errors_total Database calls that failed or timed out.\n"
        "# TYPE kavrel_database_errors_total counter\n"
        "kavrel_database_errors_total " +
        std::to_string(databaseErrors_.load()) +
        "\n"
        "# HELP kavrel_open_connections Client connections open now.\n"
        "# TYPE kavrel_open_connections gauge\n"
        "kavrel_open_connections " +
        std::to_string(openConnections_.load()) +
        "\n"
        "# HELP kavrel_refused_connections_total Connections closed at once for being over the limit.\n"
        "# TYPE kavrel_refused_connections_total counter\n"
        "kavrel_refused_connections_total " +
        std::to_string(refusedConnections_.load()) +
        "\n"
        "# HELP kavrel_rate_limited_total Requests answered 429 for a client over its rate.\n"
        "# TYPE kavrel_rate_limited_total counter\n"
        "kavrel_rate_limited_total " +
        std::to_string(rateLimited_.load()) +
        "\n"
        "# HELP kavrel_map_bytes_total Map bundle bytes sent (requests: the maps endpoint above).\n"
        "# TYPE kavrel_map_bytes_total counter\n"
        "kavrel_map_bytes_total " +
        std::to_string(mapBytes_.load()) + "\n";
    for (const auto& section : sections_) out += section();
    return out;
}

}  // namespace kavrel::server
