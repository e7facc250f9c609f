#pragma once
// What a session sends and receives through: connections to peers and whole messages on two
// channels. ENet carries them between processes; the in-memory transport carries them between
// sessions of one process, at once and without loss, for tests that need no real network.
//
// A listening side numbers its peers from 1 in the order they connect and never reuses a
// number; a connecting side knows its server as peer kServerPeer. Nothing is delivered before
// Flush; what arrived is taken with Poll, one event at a time.
//
// The setting net_transport picks the one a session opens: "enet" (the default) or "memory".
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kavrel {

enum class NetChannel : uint8_t {
    Reliable = 0,    // every message, in order
    Unreliable = 1,  // the newest matters: may be lost or arrive out of order
};

// Why a side let a connection go, told to the other side with the disconnection.
enum class NetLeaveReason : uint32_t {
    None = 0,       // nothing said: a time-out or a side that vanished
    RoomFull = 1,   // every place of the room is taken
    Closed = 2,     // the host ended the room
    Kicked = 3,     // the host took the player out
    TooSlow = 4,    // it never joined the room in time
    Flooding = 5,   // too many messages
    Malformed = 6,  // too many broken messages
};

struct TransportEvent {
    enum class Kind { Connected, Disconnected, Received };
    Kind kind = Kind::Received;
    int peer = -1;
    NetChannel channel = NetChannel::Reliable;
    std::span<const uint8_t> bytes;                // valid until the next Poll
    NetLeaveReason reason = NetLeaveReason::None;  // Disconnected: what the other side said
};

// What went over the wire, the transport's own framing included.
struct TransportStats {
    uint64_t wireBytesSent = 0, wireBytesReceived = 0;
    size_t largestDatagram = 0;  // the datagram size limit of the connections so far
};

class Transport {
  public:
    static constexpr int kServerPeer = 0;

    virtual ~Transport() = default;
    // Opens a listening side on `port` (0: any free one) for up to `maxPeers` peers.
    virtual bool Listen(int port, int maxPeers) = 0;
    // Starts connecting to a server; Connected or Disconnected follows through Poll.
    virtual bool Connect(const std::string& host, int port) = 0;
    virtual int boundPort() const = 0;
    virtual bool Poll(TransportEvent& out) = 0;
    virtual void Send(int peer, std::span<const uint8_t> bytes, NetChannel channel) = 0;
    virtual void Flush() = 0;
    // Lets the peer go once what was sent to it has left, telling it why.
    virtual void Disconnect(int peer, NetLeaveReason reason = NetLeaveReason::None) = 0;
    // Lets every peer go (telling them the room closed) and closes; the transport may be opened
    // again.
    virtual void Close() = 0;
    virtual std::string PeerAddress(int peer) const = 0;
    virtual TransportStats stats() const = 0;
    // The clock the session's send rate runs on, in seconds.
    virtual double Now() const = 0;
};

// Between processes, over UDP; a silent peer is dropped after `timeoutMs`, and a listening
// side lets a handshake that has not finished after `handshakeMs` go, so connections that
// never finish it hold no slot for long. Messages longer than kMaxNetMessage are refused
// before they are put together.
std::unique_ptr<Transport> MakeEnetTransport(uint32_t timeoutMs, uint32_t handshakeMs = 2000);
// Between sessions of this process; its clock is the frame clock.
std::unique_ptr<Transport> MakeMemoryTransport();
// The one the net_transport setting names.
std::unique_ptr<Transport> MakeTransport(uint32_t timeoutMs, uint32_t handshakeMs = 2000);

}  // namespace kavrel
