// The transport between processes: ENet over UDP, channel 0 reliable and ordered, channel 1
// unsequenced.
#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/net/NetWire.hpp"
#include "platform/net/Transport.hpp"
#include "platform/net/detail/EnetGlobal.hpp"

namespace kavrel {

namespace {

// Datagrams stay under 1,200 bytes so VPNs and small-MTU links carry them; longer reliable
// messages are fragmented by ENet. 28 bytes are the IP and UDP headers.
constexpr size_t kDatagramLimit = 1200;
constexpr enet_uint32 kMtu = kDatagramLimit - 28;
// What a peer may have sent in pieces that are not whole messages yet.
constexpr size_t kMaxWaitingData = 256 * 1024;
// How much longer than the silence time-out ENet's own one is (see Prepare).
constexpr enet_uint32 kBackstopFactor = 4;
// ENet also drops a peer once one message was sent six times unanswered and the time-out passed:
// under a few per cent loss that came once in a ten-minute game of eight. Only time counts here.
constexpr enet_uint32 kNoRetryLimit = 1u << 30;

class EnetTransport final : public Transport {
  public:
    EnetTransport(uint32_t timeoutMs, uint32_t handshakeMs)
        : timeoutMs_(timeoutMs), handshakeMs_(handshakeMs) {}
    ~EnetTransport() override { Close(); }

    bool Listen(int port, int maxPeers) override {
        if (host_) return false;
        ENetAddress addr;
        addr.host = ENET_HOST_ANY;
        addr.port = static_cast<enet_uint16>(std::clamp(port, 0, 65535));
        if (!Open(&addr, static_cast<size_t>(std::max(1, maxPeers)))) return false;
        ENetAddress real;
        boundPort_ = enet_socket_get_address(host_->socket, &real) == 0 ? real.port : port;
        nextPeer_ = 1;
        return true;
    }

    bool Connect(const std::string& hostName, int port) override {
        if (host_ || !Open(nullptr, 1)) return false;
        ENetAddress addr;
        if (enet_address_set_host(&addr, hostName.c_str()) != 0) {
            Log::Error("Cannot resolve " + hostName);
            Close();
            return false;
        }
        addr.port = static_cast<enet_uint16>(std::clamp(port, 0, 65535));
        server_ = enet_host_connect(host_, &addr, 2, 0);
        if (!server_) {
            Close();
            return false;
        }
        server_->data = IdData(kServerPeer);
        Prepare(server_);
        return true;
    }

    int boundPort() const override { return boundPort_; }

    bool Poll(TransportEvent& out) override {
        Release();
        if (!host_) return false;
        SweepHandshakes();
        if (SweepSilent(out)) return true;
        ENetEvent ev;
        while (host_ && enet_host_service(host_, &ev, 0) > 0) {
            stats_.wireBytesReceived = host_->totalReceivedData;
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    if (ev.peer != server_) {
                        ev.peer->data = IdData(nextPeer_++);
                        Prepare(ev.peer);
                    }
                    NeverThrottle(ev.peer);
                    Heard(ev.peer);
                    out = {TransportEvent::Kind::Connected, IdOf(ev.peer), NetChannel::Reliable, {}};
                    return true;
                case ENET_EVENT_TYPE_DISCONNECT:
                    out = {TransportEvent::Kind::Disconnected,
                           IdOf(ev.peer),
                           NetChannel::Reliable,
                           {},
                           ev.data <= static_cast<enet_uint32>(NetLeaveReason::Malformed)
                               ? static_cast<NetLeaveReason>(ev.data)
                               : NetLeaveReason::None};
                    if (ev.peer == server_) server_ = nullptr;
                    ev.peer->data = nullptr;
                    return true;
                case ENET_EVENT_TYPE_RECEIVE:
                    Heard(ev.peer);
                    held_ = ev.packet;
                    out = {TransportEvent::Kind::Received, IdOf(ev.peer),
                           ev.channelID == 0 ? NetChannel::Reliable : NetChannel::Unreliable,
                           std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength)};
                    return true;
                default:
                    break;
            }
        }
        return false;
    }

    void Send(int peer, std::span<const uint8_t> bytes, NetChannel channel) override {
        ENetPeer* p = Find(peer);
        if (!p) return;
        bool reliable = channel == NetChannel::Reliable;
        ENetPacket* pkt = enet_packet_create(
            bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (enet_peer_send(p, reliable ? 0 : 1, pkt) < 0) enet_packet_destroy(pkt);
    }

    void Flush() override {
        if (!host_) return;
        enet_host_flush(host_);
        stats_.wireBytesSent = host_->totalSentData;
        stats_.wireBytesReceived = host_->totalReceivedData;
        // ENet keeps no maximum; the connections' limits tell the largest datagram.
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer& p = host_->peers[i];
            if (p.state == ENET_PEER_STATE_CONNECTED)
                stats_.largestDatagram = std::max<size_t>(stats_.largestDatagram, p.mtu);
        }
    }

    void Disconnect(int peer, NetLeaveReason reason) override {
        if (ENetPeer* p = Find(peer)) enet_peer_disconnect_later(p, static_cast<enet_uint32>(reason));
    }

    void Close() override {
        Release();
        if (!host_) return;
        for (size_t i = 0; i < host_->peerCount; ++i)
            if (host_->peers[i].state == ENET_PEER_STATE_CONNECTED)
                enet_peer_disconnect(&host_->peers[i], static_cast<enet_uint32>(NetLeaveReason::Closed));
        enet_host_flush(host_);
        enet_host_destroy(host_);
        host_ = nullptr;
        server_ = nullptr;
    }

    std::string PeerAddress(int peer) const override {
        ENetPeer* p = Find(peer);
        if (!p) return {};
        char buf[64] = {};
        enet_address_get_host_ip(&p->address, buf, sizeof buf);
        return std::string(buf) + ":" + std::to_string(p->address.port);
    }

    TransportStats stats() const override { return stats_; }

    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

  private:
    bool Open(const ENetAddress* bind, size_t peers) {
        detail::EnsureEnet();
        host_ = enet_host_create(bind, peers, 2, 0, 0);
        if (!host_) return false;
        host_->mtu = kMtu;
        // Refused before reassembly, not after: a peer cannot make this side hold megabytes.
        host_->maximumPacketSize = kMaxNetMessage;
        host_->maximumWaitingData = kMaxWaitingData;
        handshakeSince_.assign(peers, -1);
        heardAt_.assign(peers, 0);
        return true;
    }

    // A handshake that does not finish in time gives its slot back at once. ENet itself would
    // keep it until its own retries run out, half a minute.
    void SweepHandshakes() {
        if (server_ || handshakeSince_.size() != host_->peerCount) return;
        double now = Now();
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer& p = host_->peers[i];
            bool shaking =
                p.state != ENET_PEER_STATE_DISCONNECTED && p.state != ENET_PEER_STATE_CONNECTED &&
                p.state != ENET_PEER_STATE_DISCONNECT_LATER && p.state != ENET_PEER_STATE_DISCONNECTING &&
                p.state != ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT && p.state != ENET_PEER_STATE_ZOMBIE;
            if (!shaking) {
                handshakeSince_[i] = -1;
                continue;
            }
            if (handshakeSince_[i] < 0) {
                handshakeSince_[i] = now;
            } else if ((now - handshakeSince_[i]) * 1000 > handshakeMs_) {
                char ip[64] = {};
                enet_address_get_host_ip(&p.address, ip, sizeof ip);
                Log::Warning("Dropped an unfinished handshake from " + std::string(ip) + ":" +
                             std::to_string(p.address.port));
                handshakeSince_[i] = -1;
                enet_peer_reset(&p);
            }
        }
    }
    // A peer is lost when nothing at all came from it for the time-out (SweepSilent). ENet's own
    // limit is on one reliable message going unanswered, and its retries back off: with a few per
    // cent lost, one message's retries now and then all went missing while everything else came
    // through, and a playing peer was dropped after five seconds. ENet's limit is kept only as a
    // far back-stop.
    void Prepare(ENetPeer* p) const {
        enet_peer_timeout(p, kNoRetryLimit, timeoutMs_, kBackstopFactor * timeoutMs_);
        if (p->mtu > kMtu) p->mtu = kMtu;
    }
    // A live peer sends its state many times a second, and answers ENet's pings besides (those
    // stop while one of our reliable messages is being sent again), so nothing from it for the
    // whole time-out means it is gone; it is dropped as ENet would drop it.
    bool SweepSilent(TransportEvent& out) {
        enet_uint32 now = enet_time_get();
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer& p = host_->peers[i];
            if (p.state != ENET_PEER_STATE_CONNECTED || !p.data || i >= heardAt_.size()) continue;
            if (ENET_TIME_DIFFERENCE(now, heardAt_[i]) <= timeoutMs_) continue;
            if (p.lastReceiveTime != 0 && ENET_TIME_DIFFERENCE(now, p.lastReceiveTime) <= timeoutMs_)
                continue;
            out = {
                TransportEvent::Kind::Disconnected, IdOf(&p), NetChannel::Reliable, {}, NetLeaveReason::None};
            if (&p == server_) server_ = nullptr;
            p.data = nullptr;
            enet_peer_reset(&p);
            return true;
        }
        return false;
    }
    // ENet's throttle drops unreliable packets in a fixed pattern once the round trip wavers
    // (jitter, a busy machine): the same cars' transforms went missing for seconds and their
    // copies stood still. Transforms are small and each supersedes the last, so they always go.
    // Set on each side once connected: the handshake refuses values changed while it runs.
    static void NeverThrottle(ENetPeer* p) {
        p->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
        p->packetThrottleAcceleration = ENET_PEER_PACKET_THROTTLE_SCALE;
        p->packetThrottleDeceleration = 0;
    }
    static void* IdData(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id + 1)); }
    static int IdOf(const ENetPeer* p) {
        return p->data ? static_cast<int>(reinterpret_cast<intptr_t>(p->data)) - 1 : -1;
    }
    ENetPeer* Find(int peer) const {
        if (!host_ || peer < 0) return nullptr;
        if (server_) return peer == kServerPeer ? server_ : nullptr;
        for (size_t i = 0; i < host_->peerCount; ++i)
            if (host_->peers[i].data && IdOf(&host_->peers[i]) == peer) return &host_->peers[i];
        return nullptr;
    }
    void Heard(const ENetPeer* p) {
        size_t i = static_cast<size_t>(p - host_->peers);
        if (i < heardAt_.size()) heardAt_[i] = enet_time_get();
    }
    void Release() {
        if (held_) enet_packet_destroy(held_);
        held_ = nullptr;
    }

    uint32_t timeoutMs_, handshakeMs_;
    std::vector<double> handshakeSince_;  // per peer slot: when its unfinished handshake began, -1 none
    std::vector<enet_uint32> heardAt_;    // per peer slot: when it last connected or sent us a message
    ENetHost* host_ = nullptr;
    ENetPeer* server_ = nullptr;  // the connecting side's
    ENetPacket* held_ = nullptr;  // the last received packet, until the next Poll
    int boundPort_ = 0;
    int nextPeer_ = 1;
    TransportStats stats_;
};

}  // namespace

std::unique_ptr<Transport> MakeEnetTransport(uint32_t timeoutMs, uint32_t handshakeMs) {
    return std::make_unique<EnetTransport>(timeoutMs, handshakeMs);
}

}  // namespace kavrel
