// The transport between sessions of one process: what one side flushes is in the other's queue
// at once, whole, in order and never lost. Listening sides are found by their port in a table
// of the process; a connection that finds none fails at once, as a server that never answers.
#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "platform/core/Time.hpp"
#include "platform/net/Transport.hpp"

namespace kavrel {

namespace {

class MemoryTransport;

std::map<int, MemoryTransport*>& Listeners() {
    static auto* m = new std::map<int, MemoryTransport*>;
    return *m;
}

class MemoryTransport final : public Transport {
  public:
    ~MemoryTransport() override { Close(); }

    bool Listen(int port, int maxPeers) override {
        if (open_) return false;
        auto& table = Listeners();
        if (port <= 0) {
            port = kFirstFreePort;
            while (table.count(port)) ++port;
        } else if (table.count(port)) {
            return false;
        }
        table[port] = this;
        boundPort_ = port;
        maxPeers_ = std::max(1, maxPeers);
        nextPeer_ = 1;
        open_ = true;
        return true;
    }

    bool Connect(const std::string&, int port) override {
        if (open_) return false;
        open_ = true;
        auto it = Listeners().find(port);
        MemoryTransport* server = it == Listeners().end() ? nullptr : it->second;
        if (!server || static_cast<int>(server->links_.size()) >= server->maxPeers_) {
            inbox_.push_back({TransportEvent::Kind::Disconnected, kServerPeer, NetChannel::Reliable, {}});
            return true;
        }
        int id = server->nextPeer_++;
        server->links_[id] = {this, kServerPeer};
        links_[kServerPeer] = {server, id};
        server->inbox_.push_back({TransportEvent::Kind::Connected, id, NetChannel::Reliable, {}});
        inbox_.push_back({TransportEvent::Kind::Connected, kServerPeer, NetChannel::Reliable, {}});
        return true;
    }

    int boundPort() const override { return boundPort_; }

    bool Poll(TransportEvent& out) override {
        if (inbox_.empty()) return false;
        current_ = std::move(inbox_.front());
        inbox_.pop_front();
        out = {current_.kind, current_.peer, current_.channel, current_.bytes, current_.reason};
        return true;
    }

    void Send(int peer, std::span<const uint8_t> bytes, NetChannel channel) override {
        if (!links_.count(peer)) return;
        outbox_.push_back({peer, channel, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        stats_.wireBytesSent += bytes.size();
    }

    void Flush() override {
        auto out = std::move(outbox_);
        outbox_.clear();
        for (auto& m : out) {
            auto it = links_.find(m.peer);
            if (it == links_.end()) continue;
            Link& l = it->second;
            l.other->stats_.wireBytesReceived += m.bytes.size();
            l.other->inbox_.push_back(
                {TransportEvent::Kind::Received, l.idThere, m.channel, std::move(m.bytes)});
        }
        auto leaving = std::move(leaving_);
        leaving_.clear();
        for (auto [peer, reason] : leaving) Cut(peer, reason);
    }

    void Disconnect(int peer, NetLeaveReason reason) override {
        if (links_.count(peer)) leaving_.push_back({peer, reason});
    }

    void Close() override {
        if (!open_) return;
        Flush();
        std::vector<int> peers;
        for (auto& [id, l] : links_) peers.push_back(id);
        for (int id : peers) Cut(id, NetLeaveReason::Closed);
        auto it = Listeners().find(boundPort_);
        if (it != Listeners().end() && it->second == this) Listeners().erase(it);
        inbox_.clear();
        boundPort_ = 0;
        open_ = false;
    }

    std::string PeerAddress(int peer) const override {
        return links_.count(peer) ? "memory:" + std::to_string(peer) : std::string();
    }
    TransportStats stats() const override { return stats_; }
    double Now() const override { return Time::unscaledTime(); }

  private:
    static constexpr int kFirstFreePort = 40000;
    struct Link {
        MemoryTransport* other = nullptr;
        int idThere = 0;  // this side's number on the other side
    };
    struct Pending {
        TransportEvent::Kind kind;
        int peer;
        NetChannel channel;
        std::vector<uint8_t> bytes;
        NetLeaveReason reason = NetLeaveReason::None;
    };
    struct Outgoing {
        int peer;
        NetChannel channel;
        std::vector<uint8_t> bytes;
    };

    // Ends the connection to `peer` on both sides; the other side hears of it.
    void Cut(int peer, NetLeaveReason reason) {
        auto it = links_.find(peer);
        if (it == links_.end()) return;
        Link l = it->second;
        links_.erase(it);
        l.other->links_.erase(l.idThere);
        l.other->inbox_.push_back(
            {TransportEvent::Kind::Disconnected, l.idThere, NetChannel::Reliable, {}, reason});
    }

    bool open_ = false;
    int boundPort_ = 0;
    int maxPeers_ = 1;
    int nextPeer_ = 1;
    std::map<int, Link> links_;
    std::deque<Pending> inbox_;
    std::vector<Outgoing> outbox_;
    std::vector<std::pair<int, NetLeaveReason>> leaving_;
    Pending current_{};
    TransportStats stats_;
};

}  // namespace

std::unique_ptr<Transport> MakeMemoryTransport() {
    return std::make_unique<MemoryTransport>();
}

}  // namespace kavrel
