#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kavrel::server {

// The latest copies held in memory, so a fetch can be answered on the network thread without the
// database. The writer offers every committed copy before answering, and a copy never replaces a
// newer one, so what is held is never older than what this server acknowledged. When other
// servers write the same database, their stores arrive as invalidations: the entry becomes a
// marker of the newer version, which keeps a slower read of the older copy from being offered
// after it. Bounded in bytes, least recently used out.
class CopyCache {
  public:
    // The bytes of a copy in an anonymous in-memory file, so plain HTTP can hand them to the
    // socket with sendfile instead of copying them through the process.
    struct File {
        int fd = -1;
        std::size_t size = 0;
        ~File();
    };
    struct Copy {
        std::int64_t version = 0;
        std::shared_ptr<const std::string> document;  // empty for a marker
        std::shared_ptr<const File> file;             // for large copies while descriptors last; else empty
    };

    // At most `maxBytes` of copies, and `maxFiles` descriptors for their in-memory files.
    CopyCache(std::size_t maxBytes, std::size_t maxFiles);

    // The held copy; never a marker.
    std::optional<Copy> Find(const std::string& user, const std::string& file);
    // `generation`, when given, is what Generation() said before the copy was read; a Clear()
    // since then drops the offer, since the copy may predate an invalidation that was missed.
    void Offer(const std::string& user, const std::string& file, std::int64_t version,
               std::shared_ptr<const std::string> document, std::optional<std::uint64_t> generation = {});
    // Another server stored `version`: anything older goes, and a marker stays in its place.
    void Invalidate(const std::string& user, const std::string& file, std::int64_t version);
    // Forgets everything (invalidations may have been missed) and starts a new generation.
    void Clear();
    std::uint64_t Generation() const { return generation_.load(); }

  private:
    static constexpr std::size_t kShards = 16;
    struct Shard {
        std::mutex mutex;
        std::list<std::string> order;  // most recently used first
        struct Entry {
            Copy copy;
            std::list<std::string>::iterator place;
        };
        std::unordered_map<std::string, Entry> entries;
        std::size_t bytes = 0;
        std::size_t files = 0;
    };
    static std::string Key(const std::string& user, const std::string& file);
    Shard& ShardOf(const std::string& key);
    static std::size_t Cost(const std::string& key, const Copy& copy);
    void Put(Shard& shard, std::string key, Copy copy);

    std::size_t shardBytes_, shardFiles_;
    std::atomic<std::uint64_t> generation_{0};
    Shard shards_[kShards];
};

}  // namespace kavrel::server
