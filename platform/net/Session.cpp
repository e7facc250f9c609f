// The session's frame and connections: the transport's events in, each message to its layer,
// the frame's state and transforms out.
#include "platform/net/detail/Session.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

namespace {

constexpr int kMaxEventsPerFrame = 4096;  // bounds one frame's work whatever a peer floods
// Connection slots beyond the room's places, so joiners that are refused, and handshakes on
// their way, never take a player's place.
constexpr int kSpareSlots = 16;

struct TransformMessage {
    uint64_t id = 0;
    float t = 0;
    Vector3 pos;
    Quaternion rot;
};
// A transform message after its kind; nullptr when it holds one, else what is wrong with it.
const char* ReadTransform(NetReader& r, TransformMessage& m) {
    m.id = r.ReadUInt64();
    m.t = r.ReadFloat();
    m.pos = r.ReadVector3();
    m.rot = r.ReadQuaternion();
    if (!r.ok() || !r.atEnd() || !std::isfinite(m.t)) return "truncated transform";
    if (!FinitePose(m.pos, m.rot)) return "transform not finite";
    return nullptr;
}

}  // namespace

bool FinitePose(const Vector3& p, const Quaternion& q) {
    for (float f : {p.x, p.y, p.z})
        if (!std::isfinite(f) || std::fabs(f) > 1e6f) return false;
    for (float f : {q.x, q.y, q.z, q.w})
        if (!std::isfinite(f) || std::fabs(f) > 2.0f) return false;
    return true;
}

std::unique_ptr<Transport> MakeTransport(uint32_t timeoutMs, uint32_t handshakeMs) {
    if (Config::Get("net_transport", "enet") == "memory") return MakeMemoryTransport();
    return MakeEnetTransport(timeoutMs, handshakeMs);
}

// ---------- settings ----------

int NetSession::SendRate() {
    return std::clamp(Config::GetInt("net_send_rate", 20), 1, 120);
}
uint32_t NetSession::TimeoutMs() {
    return static_cast<uint32_t>(std::max(200, Config::GetInt("net_timeout_ms", 5000)));
}
int NetSession::MaxMalformed() {
    return std::max(1, Config::GetInt("net_max_malformed", 20));
}
double NetSession::InterpDelay() {
    return std::max(0, Config::GetInt("net_interp_delay_ms", 100)) / 1000.0;
}
uint32_t NetSession::HandshakeMs() {
    return static_cast<uint32_t>(std::clamp(Config::GetInt("net_handshake_timeout_ms", 2000), 200, 60000));
}
double NetSession::JoinTimeout() {
    return std::clamp(Config::GetInt("net_join_timeout_ms", 10000), 500, 600000) / 1000.0;
}
double NetSession::MessageRate() {
    return std::clamp(Config::GetInt("net_max_message_rate", 200), 10, 100000);
}

// ---------- starting and stopping ----------

bool NetSession::StartServer(bool withLocalClient) {
    if (mode != NetMode::Offline) return false;
    int port = mgr.port >= 0 ? mgr.port : Config::GetInt("net_port", 7777);
    transport = MakeTransport(TimeoutMs(), HandshakeMs());
    if (!transport->Listen(port, std::max(1, mgr.maxConnections) + kSpareSlots)) {
        Log::Error("Server could not listen on port " + std::to_string(port));
        transport.reset();
        return false;
    }
    boundPort = transport->boundPort();
    mode = withLocalClient ? NetMode::Host : NetMode::Server;
    replication.Reset();
    Log::Info("Server listening on port " + std::to_string(boundPort));
    if (withLocalClient) {
        Peer local;
        local.ready = true;
        local.address = "local";
        peers[0] = local;
        localConnection = 0;
        clientConnected = true;
    }
    return true;
}

bool NetSession::StartClient() {
    if (mode != NetMode::Offline) return false;
    int port = mgr.port >= 0 ? mgr.port : Config::GetInt("net_port", 7777);
    transport = MakeTransport(TimeoutMs(), HandshakeMs());
    leaveReason = NetLeaveReason::None;
    reachedServer = false;
    if (!transport->Connect(mgr.networkAddress, port)) {
        transport.reset();
        return false;
    }
    mode = NetMode::Client;
    clientConnected = false;
    localConnection = -1;
    Log::Info("Connecting to " + mgr.networkAddress + ":" + std::to_string(port));
    return true;
}

void NetSession::Stop() {
    if (mode == NetMode::Offline) return;
    NetMode was = mode;
    // Closed but kept: a handler that stopped the session may still be reading its message.
    if (transport) transport->Close();
    mode = NetMode::Offline;
    clientConnected = false;
    peers.clear();
    followers.Clear();
    flow.Reset();
    replication.DestroyAll();
    if (was != NetMode::Client) mgr.OnStopServer();
    if (was != NetMode::Server) mgr.OnStopClient();
    if (!mgr.offlineScene.empty() && SceneManager::ActiveSceneName() != mgr.offlineScene)
        SceneManager::LoadScene(mgr.offlineScene);
}

// ---------- sending ----------

void NetSession::Send(int peer, const NetWriter& w, NetChannel channel) {
    if (!transport || w.size() > kMaxNetMessage) return;
    transport->Send(peer, w.data(), channel);
    stats.bytesSent += w.size();
    ++stats.messagesSent;
}
void NetSession::ToServer(const NetWriter& w, NetChannel channel) {
    if (mode == NetMode::Client) Send(Transport::kServerPeer, w, channel);
}
void NetSession::ToClient(int conn, const NetWriter& w, NetChannel channel) {
    auto it = peers.find(conn);
    if (it != peers.end() && it->second.remote) Send(conn, w, channel);
}
void NetSession::ToReadyClients(const NetWriter& w, NetChannel channel, int except) {
    for (auto& [c, p] : peers)
        if (p.ready && p.remote && c != except) Send(c, w, channel);
}
void NetSession::ToAllClients(const NetWriter& w) {
    for (auto& [c, p] : peers)
        if (p.remote) Send(c, w, NetChannel::Reliable);
}

void NetSession::Malformed(int conn, std::string_view what) {
    ++stats.malformedDropped;
    std::string who = conn >= 0 ? "peer " + std::to_string(conn) : "the server";
    std::string address = transport ? transport->PeerAddress(conn >= 0 ? conn : Transport::kServerPeer) : "";
    if (!address.empty()) who += " (" + address + ")";
    Log::Warning("Dropped a message from " + who + ": " + std::string(what));
    if (conn < 0) return;
    auto it = peers.find(conn);
    if (it != peers.end() && ++it->second.malformed >= MaxMalformed() && it->second.remote) {
        Log::Warning("Disconnecting peer " + std::to_string(conn) + ": too many malformed messages");
        DropConnection(conn, true, NetLeaveReason::Malformed);
    }
}

int NetSession::PlacesTaken() const {
    return static_cast<int>(peers.size());
}

bool NetSession::WithinRate(int conn) {
    auto it = peers.find(conn);
    if (it == peers.end() || !it->second.remote) return true;
    Peer& p = it->second;
    // A burst of two seconds' worth: a car's whole look arrives at once when it is dressed.
    double rate = MessageRate(), burst = rate * 2, now = transport->Now();
    p.tokens = std::min(burst, p.tokens + (now - p.tokensAt) * rate);
    p.tokensAt = now;
    if (p.tokens >= 1) {
        p.tokens -= 1;
        return true;
    }
    Log::Warning("Disconnecting peer " + std::to_string(conn) + " (" + p.address + "): too many messages");
    DropConnection(conn, true, NetLeaveReason::Flooding);
    return false;
}

// Connections that never load the server's scene would hold their places for ever.
void NetSession::DropLatecomers() {
    if (!isServer() || !transport) return;
    double now = transport->Now(), limit = JoinTimeout();
    std::vector<int> late;
    for (auto& [c, p] : peers)
        if (p.remote && !p.joined && now - p.connectedAt > limit) late.push_back(c);
    for (int c : late) {
        Log::Warning("Disconnecting peer " + std::to_string(c) + " (" + peers[c].address +
                     "): it never joined the room");
        DropConnection(c, true, NetLeaveReason::TooSlow);
    }
}

void NetSession::DropConnection(int conn, bool kick, NetLeaveReason reason) {
    auto it = peers.find(conn);
    if (it == peers.end()) return;
    if (kick && it->second.remote && transport) transport->Disconnect(conn, reason);
    Log::Info("Player " + std::to_string(conn) + " left (" + it->second.address + ")");
    mgr.OnServerDisconnect(conn);
    peers.erase(conn);
}

// ---------- receiving ----------

void NetSession::Pump() {
    // A scene that finished loading counts before what arrived: a client's ready for it must
    // find the server's side of the scene (its start positions) set up.
    flow.Update();
    TransportEvent ev;
    for (int n = 0; n < kMaxEventsPerFrame && mode != NetMode::Offline && transport && transport->Poll(ev);
         ++n) {
        stats.wireBytesReceived = transport->stats().wireBytesReceived;
        switch (ev.kind) {
            case TransportEvent::Kind::Connected:
                OnConnected(ev.peer);
                break;
            case TransportEvent::Kind::Disconnected:
                OnDisconnected(ev.peer, ev.reason);
                break;
            case TransportEvent::Kind::Received:
                stats.bytesReceived += ev.bytes.size();
                ++stats.messagesReceived;
                if (mode != NetMode::Client && !WithinRate(ev.peer)) break;
                HandleMessage(mode == NetMode::Client ? -1 : ev.peer, ev.bytes, ev.channel);
                break;
        }
    }
    if (mode == NetMode::Offline) return;
    DropLatecomers();
    for (auto it = replication.spawned.begin(); it != replication.spawned.end();)
        if (!it->second) {
            followers.Forget(it->first);
            it = replication.spawned.erase(it);
        } else {
            ++it;
        }
    flow.Update();
}

void NetSession::HandleMessage(int conn, std::span<const uint8_t> bytes, NetChannel) {
    if (bytes.size() > kMaxNetMessage) return Malformed(conn, "oversized");
    if (mode == NetMode::Client)
        OnClientMessage(bytes);
    else if (isServer())
        OnServerMessage(conn, bytes);
}

void NetSession::OnConnected(int peer) {
    if (mode == NetMode::Client) {
        clientConnected = true;
        reachedServer = true;
        return;  // the server's welcome follows
    }
    std::string address = transport->PeerAddress(peer);
    if (PlacesTaken() >= std::max(1, mgr.maxConnections)) {
        Log::Warning("Refused player " + std::to_string(peer) + " (" + address + "): the room is full");
        transport->Disconnect(peer, NetLeaveReason::RoomFull);
        return;
    }
    Peer p;
    p.remote = true;
    p.address = address;
    p.connectedAt = p.tokensAt = transport->Now();
    p.tokens = MessageRate() * 2;
    peers[peer] = p;
    Log::Info("Player " + std::to_string(peer) + " joined (" + p.address + ")");
    flow.Welcome(peer);
    mgr.OnServerConnect(peer);
}

void NetSession::OnDisconnected(int peer, NetLeaveReason reason) {
    if (mode == NetMode::Client) {
        Log::Info(clientConnected ? "Disconnected from the server" : "Could not reach the server");
        leaveReason = reason;
        clientConnected = false;
        mgr.OnClientDisconnect();
        return;
    }
    DropConnection(peer, false);
}

void NetSession::OnServerMessage(int conn, std::span<const uint8_t> bytes) {
    if (!peers.count(conn)) return;
    NetReader r(bytes);
    uint32_t kind = r.ReadUInt32();
    if (flow.OnServerMessage(kind, conn, r) || replication.OnServerMessage(kind, conn, r)) return;
    if (kind != kTransform) return Malformed(conn, "unknown message kind " + std::to_string(kind));
    TransformMessage m;
    if (const char* fault = ReadTransform(r, m)) return Malformed(conn, fault);
    NetworkIdentity* ni = replication.Find(m.id);
    if (!ni) return;
    if (ni->ownerConnection != conn) return Malformed(conn, "transform for an object it does not own");
    followers.Add(m.id, m.t, m.pos, m.rot);
    // Relayed as it came, so every client follows the owner's clock.
    NetWriter w;
    w.WriteRaw(bytes);
    ToReadyClients(w, NetChannel::Unreliable, conn);
}

void NetSession::OnClientMessage(std::span<const uint8_t> bytes) {
    NetReader r(bytes);
    uint32_t kind = r.ReadUInt32();
    if (flow.OnClientMessage(kind, r) || replication.OnClientMessage(kind, r)) return;
    if (kind != kTransform) return Malformed(-1, "unknown message kind " + std::to_string(kind));
    TransformMessage m;
    if (const char* fault = ReadTransform(r, m)) return Malformed(-1, fault);
    NetworkIdentity* ni = replication.Find(m.id);
    if (!ni || ni->isLocalOwner) return;
    followers.Add(m.id, m.t, m.pos, m.rot);
}

// ---------- the frame's sending ----------

void NetSession::SendFrame(const std::vector<NetworkIdentity*>& mine) {
    if (mode == NetMode::Offline || !transport) return;
    double now = transport->Now();
    double period = 1.0 / SendRate();
    bool tick = lastStateSend < 0 || now - lastStateSend >= period * 0.999;
    if (tick) lastStateSend = now;
    if ((tick || statesDue) && isServer()) replication.SendStates();
    statesDue = false;
    if (tick) {
        float t = static_cast<float>(Time::unscaledTime());
        for (auto* ni : mine) SendTransform(*ni, t);
    }
    transport->Flush();
    TransportStats ts = transport->stats();
    stats.wireBytesSent = ts.wireBytesSent;
    stats.wireBytesReceived = ts.wireBytesReceived;
    stats.largestDatagram = std::max(stats.largestDatagram, ts.largestDatagram);
}

void NetSession::SendTransform(NetworkIdentity& ni, float t) {
    // A broken simulation (a car flung to infinity) is this side's own fault: receivers count
    // such a transform as malformed and would drop this peer, so it stays home and the copies
    // keep the last good one.
    if (!FinitePose(ni.transform().position(), ni.transform().rotation())) {
        if (unsendable.insert(ni.netId).second)
            Log::Warning("Not sending object " + std::to_string(ni.netId) + "'s transform: not finite");
        return;
    }
    unsendable.erase(ni.netId);
    NetWriter w;
    w.WriteUInt32(kTransform);
    w.WriteUInt64(ni.netId);
    w.WriteFloat(t);
    w.WriteVector3(ni.transform().position());
    w.WriteQuaternion(ni.transform().rotation());
    if (mode == NetMode::Client)
        ToServer(w, NetChannel::Unreliable);
    else
        ToReadyClients(w, NetChannel::Unreliable);
}

}  // namespace kavrel
