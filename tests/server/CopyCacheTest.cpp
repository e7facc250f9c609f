// The copy cache's guards against handing out a copy older than one another server stored.

#include <gtest/gtest.h>

#include "server/CopyCache.hpp"
#include "server/Limits.hpp"

namespace kavrel::server {
namespace {

std::shared_ptr<const std::string> Doc(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

TEST(CopyCache, AnInvalidationKeepsOlderCopiesOutUntilTheNewOneIsRead) {
    CopyCache cache(1 << 20, 0);
    cache.Offer("u", "f", 3, Doc("three"));
    ASSERT_EQ(cache.Find("u", "f")->version, 3);

    // Another server stored 5: the held 3 is no answer any more, nor is a read of 4 that was
    // under way, nor one of a copy never held here; the read of 5 itself is.
    cache.Invalidate("u", "f", 5);
    EXPECT_FALSE(cache.Find("u", "f"));
    cache.Offer("u", "f", 4, Doc("four"));
    EXPECT_FALSE(cache.Find("u", "f"));
    cache.Invalidate("other", "f", 2);
    cache.Offer("other", "f", 1, Doc("one"));
    EXPECT_FALSE(cache.Find("other", "f"));
    cache.Offer("u", "f", 5, Doc("five"));
    EXPECT_EQ(*cache.Find("u", "f")->document, "five");
    // An invalidation of what is held already, or older, changes nothing.
    cache.Invalidate("u", "f", 5);
    cache.Invalidate("u", "f", 2);
    EXPECT_EQ(*cache.Find("u", "f")->document, "five");
}

TEST(CopyCache, AReadFromBeforeAClearIsNotKept) {
    CopyCache cache(1 << 20, 0);
    cache.Offer("u", "f", 1, Doc("one"));
    const auto before = cache.Generation();
    cache.Clear();
    EXPECT_FALSE(cache.Find("u", "f"));
    // Read while notifications may have been missed: dropped. Read since: kept.
    cache.Offer("u", "f", 2, Doc("two"), before);
    EXPECT_FALSE(cache.Find("u", "f"));
    cache.Offer("u", "f", 2, Doc("two"), cache.Generation());
    EXPECT_EQ(*cache.Find("u", "f")->document, "two");
}

TEST(CopyCache, MarkersCountAgainstTheBoundAndGoLeastRecentlyUsedFirst) {
    // 16 shards of 1 KB each: markers of many copies push out what was held.
    CopyCache cache(16 * 1024, 0);
    cache.Offer("u", "f", 1, Doc(std::string(512, 'x')));
    for (int i = 0; i < 2000; ++i) cache.Invalidate("user-" + std::to_string(i), "f", 1);
    EXPECT_FALSE(cache.Find("u", "f"));
}

TEST(ClientRateLimiter, WhatOtherServersSpentIsChargedHere) {
    using Clock = ClientRateLimiter::Clock;
    auto now = Clock::now();
    ClientRateLimiter here(1, 4), there(1, 4);
    here.ShareUsage();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(here.Allow("198.51.100.7", now));
    auto spent = here.TakeUsage();
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0], std::make_pair(std::string("198.51.100.7"), 3u));
    EXPECT_TRUE(here.TakeUsage().empty());
    for (auto& [client, n] : spent) there.Charge(client, n, now);
    EXPECT_TRUE(there.Allow("198.51.100.7", now));
    EXPECT_FALSE(there.Allow("198.51.100.7", now));
    EXPECT_TRUE(there.Allow("203.0.113.9", now));
}

}  // namespace
}  // namespace kavrel::server
