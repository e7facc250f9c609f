#include "server/CopyCache.hpp"

#include <functional>

#include "server/VersionRule.hpp"

namespace kavrel::server {

CopyCache::CopyCache(std::size_t maxBytes) : shardBytes_(maxBytes / kShards) {}

std::string CopyCache::Key(const std::string& user, const std::string& file) {
    // Neither part can hold a NUL (users are printable, file names plain).
    std::string key = user;
    key.push_back('\0');
    key += file;
    return key;
}

CopyCache::Shard& CopyCache::ShardOf(const std::string& key) {
    return shards_[std::hash<std::string>{}(key) % kShards];
}

std::optional<CopyCache::Copy> CopyCache::Find(const std::string& user, const std::string& file) {
    std::string key = Key(user, file);
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end()) return std::nullopt;
    shard.order.splice(shard.order.begin(), shard.order, it->second.place);
    return it->second.copy;
}

void CopyCache::Offer(const std::string& user, const std::string& file, std::int64_t version,
                      std::shared_ptr<const std::string> document) {
    if (!document || document->size() > shardBytes_) return;
    std::string key = Key(user, file);
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) {
        if (!IsNewerVersion(version, it->second.copy.version)) return;
        shard.bytes -= it->second.copy.document->size();
        it->second.copy = {version, std::move(document)};
        shard.bytes += it->second.copy.document->size();
        shard.order.splice(shard.order.begin(), shard.order, it->second.place);
    } else {
        shard.order.push_front(key);
        shard.bytes += document->size();
        shard.entries.emplace(std::move(key),
                              Shard::Entry{{version, std::move(document)}, shard.order.begin()});
    }
    while (shard.bytes > shardBytes_ && !shard.order.empty()) {
        auto last = shard.entries.find(shard.order.back());
        shard.bytes -= last->second.copy.document->size();
        shard.entries.erase(last);
        shard.order.pop_back();
    }
}

}  // namespace kavrel::server
