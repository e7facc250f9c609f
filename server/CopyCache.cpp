#include "server/CopyCache.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "server/VersionRule.hpp"

namespace kavrel::server {
namespace {

// Below this a copy through the process costs less than the extra system calls.
constexpr std::size_t kFileMinBytes = 16 * 1024;

std::shared_ptr<const CopyCache::File> MakeFile(const std::string& bytes) {
    int fd = ::memfd_create("kavrel-copy", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_shared<CopyCache::File>();
    // Handing the descriptor over at once lets the destructor close it on every early return
    // below. A null result is no error: Offer then keeps the copy without a file.
    file->fd = fd;
    file->size = bytes.size();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop resumes at `done`.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        done += static_cast<std::size_t>(n);
    }
    return file;
}

}  // namespace

// Runs when the last holder lets go, so a reader keeps the descriptor open even after eviction.
CopyCache::File::~File() {
    if (fd >= 0) ::close(fd);
}

// The limits are split evenly and rounded down: 64 MiB gives each shard 4 MiB, and fewer than 16
// files gives none.
CopyCache::CopyCache(std::size_t maxBytes, std::size_t maxFiles)
    : shardBytes_(maxBytes / kShards), shardFiles_(maxFiles / kShards) {}

std::string CopyCache::Key(const std::string& user, const std::string& file) {
    // Neither part can hold a NUL (users are printable, file names plain).
    std::string key = user;
    // Without a separator, "ab" with "c" and "a" with "bc" would share a key.
    key.push_back('\0');
    key += file;
    return key;
}

CopyCache::Shard& CopyCache::ShardOf(const std::string& key) {
    return shards_[std::hash<std::string>{}(key) % kShards];
}

// A marker costs its key and the bookkeeping around it.
std::size_t CopyCache::Cost(const std::string& key, const Copy& copy) {
    return copy.document ? copy.document->size() : key.size() + 64;
}

std::optional<CopyCache::Copy> CopyCache::Find(const std::string& user, const std::string& file) {
    std::string key = Key(user, file);
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end() || !it->second.copy.document) return std::nullopt;
    shard.order.splice(shard.order.begin(), shard.order, it->second.place);
    return it->second.copy;
}

// Called with the shard locked; `copy` is newer than what the entry holds, if anything.
void CopyCache::Put(Shard& shard, std::string key, Copy copy) {
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) {
        shard.bytes -= Cost(key, it->second.copy);
        shard.files -= it->second.copy.file ? 1 : 0;
        it->second.copy = std::move(copy);
        shard.bytes += Cost(key, it->second.copy);
        shard.files += it->second.copy.file ? 1 : 0;
        shard.order.splice(shard.order.begin(), shard.order, it->second.place);
    } else {
        shard.order.push_front(key);
        shard.bytes += Cost(key, copy);
        shard.files += copy.file ? 1 : 0;
        shard.entries.emplace(std::move(key), Shard::Entry{std::move(copy), shard.order.begin()});
    }
    while ((shard.bytes > shardBytes_ || shard.files > shardFiles_) && !shard.order.empty()) {
        auto last = shard.entries.find(shard.order.back());
        shard.bytes -= Cost(last->first, last->second.copy);
        shard.files -= last->second.copy.file ? 1 : 0;
        shard.entries.erase(last);
        shard.order.pop_back();
    }
}

void CopyCache::Offer(const std::string& user, const std::string& file, std::int64_t version,
                      std::shared_ptr<const std::string> document, std::optional<std::uint64_t> generation) {
    if (!document || document->size() > shardBytes_) return;
    std::string key = Key(user, file);
    Shard& shard = ShardOf(key);
    // Made outside the lock; dropped again if the copy turns out not to be newer.
    bool wantFile = false;
    {
        std::lock_guard lock(shard.mutex);
        wantFile = document->size() >= kFileMinBytes && shard.files < shardFiles_;
    }
    std::shared_ptr<const File> bytesFile = wantFile ? MakeFile(*document) : nullptr;

    std::lock_guard lock(shard.mutex);
    // Clear() moves the generation on before it empties the shards, so a stale offer either
    // sees the new generation here or lands before its shard is emptied.
    if (generation && *generation != generation_.load()) return;
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) {
        const Copy& held = it->second.copy;
        // A marker gives way to the copy it announced; a copy only to a newer one.
        bool newer =
            held.document ? IsNewerVersion(version, held.version) : !IsNewerVersion(held.version, version);
        if (!newer) return;
    }
    Put(shard, std::move(key), Copy{version, std::move(document), std::move(bytesFile)});
}

void CopyCache::Invalidate(const std::string& user, const std::string& file, std::int64_t version) {
    std::string key = Key(user, file);
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end() && !IsNewerVersion(version, it->second.copy.version)) return;
    Put(shard, std::move(key), Copy{version, nullptr, nullptr});
}

void CopyCache::Clear() {
    generation_.fetch_add(1);
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        shard.entries.clear();
        shard.order.clear();
        shard.bytes = 0;
        shard.files = 0;
    }
}

}  // namespace kavrel::server
