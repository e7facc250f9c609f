#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kavrel::server {

// The latest copies held in memory, so a fetch can be answered on the network thread without the
// database. Only a store that is the one writer of its database may use it: the writer offers
// every committed copy before answering, and a copy never replaces a newer one, so what is held
// is never older than what the database acknowledged. Bounded in bytes, least recently used out.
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
        std::shared_ptr<const std::string> document;
        std::shared_ptr<const File> file;  // for large copies while descriptors last; else empty
    };

    // At most `maxBytes` of copies, and `maxFiles` descriptors for their in-memory files.
    CopyCache(std::size_t maxBytes, std::size_t maxFiles);

    std::optional<Copy> Find(const std::string& user, const std::string& file);
    void Offer(const std::string& user, const std::string& file, std::int64_t version,
               std::shared_ptr<const std::string> document);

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

    std::size_t shardBytes_, shardFiles_;
    Shard shards_[kShards];
};

}  // namespace kavrel::server
