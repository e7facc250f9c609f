// The session on ENet. Channel 0 is reliable and ordered (spawns, state, commands, client
// calls, scene changes); channel 1 is unreliable and carries transforms.
//
// Every message starts with its kind as a packed uint32:
//   Welcome      s->c  connection id (packed uint32), scene name (string)
//   SceneChange  s->c  scene name (string)
//   Ready        c->s  scene name (string): the client has loaded it
//   AddPlayer    c->s  (nothing)
//   Spawn        s->c  net id (packed uint64), asset id (packed uint32; the player prefab is
//                      kPlayerAsset), owned (bool), position (3 floats), rotation (4 floats),
//                      behaviour count (packed uint32), then each behaviour's full state (bytes)
//   Despawn      s->c  net id
//   State        s->c  net id, then per behaviour with a change: index (packed uint32) and its
//                      change update (bytes); the index list ends with kEndOfStates
//   Command      c->s  net id, behaviour index (packed uint32), name (string), arguments (bytes)
//   ClientCall   s->c  the same
//   Transform    both  net id, sender's time in seconds (float), position, rotation
// Anything else, anything truncated, anything longer than kMaxNetMessage and anything with
// bytes left over is malformed: dropped with one log line naming the peer.
#include "platform/net/Network.hpp"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/net/NetBackend.hpp"
#include "platform/net/detail/EnetGlobal.hpp"

namespace kavrel {

namespace {

enum Msg : uint32_t {
    kWelcome = 1,
    kSceneChange,
    kReady,
    kAddPlayer,
    kSpawn,
    kDespawn,
    kState,
    kCommand,
    kClientCall,
    kTransform,
};
constexpr uint32_t kPlayerAsset = 0xFFFF;
constexpr uint32_t kEndOfStates = 0xFFFF;
constexpr uint8_t kReliable = 0, kUnreliable = 1;
constexpr size_t kDatagramLimit = 1200;
constexpr int kMaxEventsPerFrame = 4096;  // bounds one frame's work whatever a peer floods

// A pose from a peer is used only when every number in it is finite and within the world.
bool Finite(const Vector3& p, const Quaternion& q) {
    for (float f : {p.x, p.y, p.z})
        if (!std::isfinite(f) || std::fabs(f) > 1e6f) return false;
    for (float f : {q.x, q.y, q.z, q.w})
        if (!std::isfinite(f) || std::fabs(f) > 2.0f) return false;
    return true;
}

// A transform message after its kind byte; nullptr when it holds one, else what is wrong with it.
struct TransformMessage {
    uint64_t id = 0;
    float t = 0;
    Vector3 pos;
    Quaternion rot;
};
const char* ReadTransform(NetReader& r, TransformMessage& m) {
    m.id = r.ReadUInt64();
    m.t = r.ReadFloat();
    m.pos = r.ReadVector3();
    m.rot = r.ReadQuaternion();
    if (!r.ok() || !r.atEnd() || !std::isfinite(m.t)) return "truncated transform";
    if (!Finite(m.pos, m.rot)) return "transform not finite";
    return nullptr;
}

double RealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Never destroyed: a manager torn down after static destruction (an engine that outlives
// main) still finds the list.
std::vector<NetSession*>& Sessions() {
    static auto* s = new std::vector<NetSession*>;
    return *s;
}
NetworkManager*& LastStarted() {
    static NetworkManager* m = nullptr;
    return m;
}

}  // namespace

// One remote transform sample, stamped with the sender's clock.
struct TransformSample {
    double t;
    Vector3 pos;
    Quaternion rot;
};

struct NetSession {
    struct Peer {
        ENetPeer* peer = nullptr;  // null for the host's own connection 0
        bool ready = false;
        int malformed = 0;
        Ref<NetworkIdentity> player;
        std::string address;
    };
    struct Follow {  // a copy that follows someone else's transform
        std::deque<TransformSample> samples;
        double playTime = -1;  // on the sender's clock
    };

    explicit NetSession(NetworkManager& m) : mgr(m) {}

    NetworkManager& mgr;
    NetMode mode = NetMode::Offline;
    ENetHost* host = nullptr;
    ENetPeer* server = nullptr;  // client side
    bool clientConnected = false;
    int localConnection = -1;  // the client's connection id on the server
    int nextConnection = 1;
    std::map<int, Peer> peers;  // server side
    std::unordered_map<uint64_t, Ref<NetworkIdentity>> spawned;
    std::unordered_map<uint64_t, Follow> follows;
    uint64_t nextNetId = 1;
    std::string sceneName;     // the server's scene
    std::string pendingScene;  // a scene change under way
    bool clientSceneLoading = false;
    double lastStateSend = -1;
    NetStats stats;
    int boundPort = 0;
    std::set<uint64_t> unsendable;  // objects whose transform is not finite, warned about once

    // ---------- settings ----------
    static int SendRate() { return std::clamp(Config::GetInt("net_send_rate", 20), 1, 120); }
    static uint32_t TimeoutMs() {
        return static_cast<uint32_t>(std::max(200, Config::GetInt("net_timeout_ms", 5000)));
    }
    static int MaxMalformed() { return std::max(1, Config::GetInt("net_max_malformed", 20)); }
    static double InterpDelay() { return std::max(0, Config::GetInt("net_interp_delay_ms", 100)) / 1000.0; }

    // ---------- transport ----------
    void SendRaw(ENetPeer* p, const NetWriter& w, uint8_t channel) {
        if (!p || w.size() > kMaxNetMessage) return;
        ENetPacket* pkt = enet_packet_create(
            w.data().data(), w.size(),
            channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (enet_peer_send(p, channel, pkt) < 0) enet_packet_destroy(pkt);
        stats.bytesSent += w.size();
        ++stats.messagesSent;
    }
    void ToClient(int conn, const NetWriter& w, uint8_t channel = kReliable) {
        auto it = peers.find(conn);
        if (it != peers.end()) SendRaw(it->second.peer, w, channel);
    }
    void ToReadyClients(const NetWriter& w, uint8_t channel = kReliable, int except = -1) {
        for (auto& [c, p] : peers)
            if (p.ready && p.peer && c != except) SendRaw(p.peer, w, channel);
    }
    void Flush() {
        if (!host) return;
        enet_host_flush(host);
        stats.wireBytesSent = host->totalSentData;
        stats.wireBytesReceived = host->totalReceivedData;
        // ENet keeps no maximum; what it queued this frame tells the largest datagram.
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer& p = host->peers[i];
            if (p.state == ENET_PEER_STATE_CONNECTED)
                stats.largestDatagram = std::max<size_t>(stats.largestDatagram, p.mtu);
        }
    }

    bool OpenHost(const ENetAddress* bind, size_t peerCount) {
        detail::EnsureEnet();
        host = enet_host_create(bind, peerCount, 2, 0, 0);
        if (!host) return false;
        // Datagrams stay under 1,200 bytes so VPNs and small-MTU links carry them; longer
        // reliable messages are fragmented by ENet.
        host->mtu = kDatagramLimit - 28;  // room for the IP and UDP headers
        return true;
    }

    bool StartServer(bool withLocalClient) {
        if (mode != NetMode::Offline) return false;
        ENetAddress addr;
        addr.host = ENET_HOST_ANY;
        int port = mgr.port >= 0 ? mgr.port : Config::GetInt("net_port", 7777);
        addr.port = static_cast<enet_uint16>(std::clamp(port, 0, 65535));
        if (!OpenHost(&addr, static_cast<size_t>(std::max(1, mgr.maxConnections)))) {
            Log::Error("Server could not listen on port " + std::to_string(port));
            return false;
        }
        ENetAddress real;
        boundPort = enet_socket_get_address(host->socket, &real) == 0 ? real.port : port;
        mode = withLocalClient ? NetMode::Host : NetMode::Server;
        nextNetId = 1;
        nextConnection = 1;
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

    bool StartClient() {
        if (mode != NetMode::Offline) return false;
        if (!OpenHost(nullptr, 1)) return false;
        ENetAddress addr;
        if (enet_address_set_host(&addr, mgr.networkAddress.c_str()) != 0) {
            Log::Error("Cannot resolve " + mgr.networkAddress);
            enet_host_destroy(host);
            host = nullptr;
            return false;
        }
        int port = mgr.port >= 0 ? mgr.port : Config::GetInt("net_port", 7777);
        addr.port = static_cast<enet_uint16>(std::clamp(port, 0, 65535));
        server = enet_host_connect(host, &addr, 2, 0);
        if (!server) {
            enet_host_destroy(host);
            host = nullptr;
            return false;
        }
        enet_peer_timeout(server, 0, TimeoutMs(), TimeoutMs());
        LimitMtu(server);
        mode = NetMode::Client;
        clientConnected = false;
        localConnection = -1;
        Log::Info("Connecting to " + mgr.networkAddress + ":" + std::to_string(port));
        return true;
    }

    // Ends the session on this side; safe inside any handler (the event loop checks `host`).
    void Stop() {
        if (mode == NetMode::Offline) return;
        NetMode was = mode;
        if (host) {
            for (size_t i = 0; i < host->peerCount; ++i)
                if (host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                    enet_peer_disconnect(&host->peers[i], 0);
            enet_host_flush(host);
            enet_host_destroy(host);
        }
        host = nullptr;
        server = nullptr;
        mode = NetMode::Offline;
        clientConnected = false;
        peers.clear();
        follows.clear();
        auto objs = spawned;
        spawned.clear();
        for (auto& [id, ref] : objs)
            if (ref) {
                if (ref->isClient)
                    for (auto* b : ref->behaviours) b->OnStopClient();
                Destroy(ref->object());
            }
        if (was != NetMode::Client) mgr.OnStopServer();
        if (was != NetMode::Server) mgr.OnStopClient();
        if (LastStarted() == &mgr) LastStarted() = nullptr;
        if (!mgr.offlineScene.empty() && SceneManager::ActiveSceneName() != mgr.offlineScene)
            SceneManager::LoadScene(mgr.offlineScene);
    }

    void Malformed(int conn, ENetPeer* p, std::string_view what) {
        ++stats.malformedDropped;
        std::string who = conn >= 0 ? "peer " + std::to_string(conn) : "the server";
        if (p) {
            char buf[64] = {};
            enet_address_get_host_ip(&p->address, buf, sizeof buf);
            who += " (" + std::string(buf) + ":" + std::to_string(p->address.port) + ")";
        }
        Log::Warning("Dropped a message from " + who + ": " + std::string(what));
        if (conn >= 0) {
            auto it = peers.find(conn);
            if (it != peers.end() && ++it->second.malformed >= MaxMalformed() && it->second.peer) {
                Log::Warning("Disconnecting peer " + std::to_string(conn) + ": too many malformed messages");
                DropConnection(conn, true);
            }
        }
    }

    // ---------- spawning ----------
    const Prefab* PrefabFor(uint32_t assetId) const {
        return assetId > 0xFFFF ? nullptr : mgr.PrefabForAsset(static_cast<int>(assetId));
    }

    GameObject& Instantiate(const Prefab& prefab, uint32_t assetId, uint64_t id, Vector3 pos, Quaternion rot,
                            bool isServerCopy, bool isClientCopy, int owner, bool ownedHere) {
        Prefab wrap;
        wrap.name = prefab.name;
        NetworkManager* m = &mgr;
        // The identity is filled before the copy wakes, so Awake already knows its side.
        wrap.build = [&](GameObject& root) {
            if (prefab.build) prefab.build(root);
            auto& ni = root.getOrAdd<NetworkIdentity>();
            ni.netId = id;
            ni.manager = m;
            ni.assetId = static_cast<int>(assetId);
            ni.ownerConnection = owner;
            ni.isServer = isServerCopy;
            ni.isClient = isClientCopy;
            ni.isLocalOwner = ownedHere;
            ni.behaviours = root.getAllInChildren<NetworkBehaviour>(true);
        };
        GameObject& obj = Resources::Instantiate(wrap, pos, rot);
        auto* ni = obj.get<NetworkIdentity>();
        if (ni->dontDestroyOnLoad) SceneManager::DontDestroyOnLoad(obj);
        spawned[id] = Ref<NetworkIdentity>(ni);
        return obj;
    }

    void WriteSpawn(NetWriter& w, NetworkIdentity& ni, int forConn) {
        w.WriteUInt32(kSpawn);
        w.WriteUInt64(ni.netId);
        w.WriteUInt32(static_cast<uint32_t>(ni.assetId));
        w.WriteBool(ni.ownerConnection == forConn && forConn >= 0);
        w.WriteVector3(ni.transform().position());
        w.WriteQuaternion(ni.transform().rotation());
        w.WriteUInt32(static_cast<uint32_t>(ni.behaviours.size()));
        NetWriter state;
        for (auto* b : ni.behaviours) {
            state.clear();
            b->OnSerialize(state, true);
            w.WriteBytes(state.data());
        }
    }

    GameObject& ServerSpawn(uint32_t assetId, Vector3 pos, Quaternion rot, int owner) {
        const Prefab* prefab = PrefabFor(assetId);
        static Prefab empty;
        if (!prefab) prefab = &empty;
        uint64_t id = nextNetId++;
        bool host = mode == NetMode::Host;
        GameObject& obj = Instantiate(*prefab, assetId, id, pos, rot, true, host, owner, host && owner == 0);
        auto& ni = *obj.get<NetworkIdentity>();
        for (auto* b : ni.behaviours) b->OnStartServer();
        if (host) {
            for (auto* b : ni.behaviours) b->OnStartClient();
            if (ni.isLocalOwner)
                for (auto* b : ni.behaviours) b->OnStartLocalPlayer();
            mgr.OnClientSpawned(ni);
        }
        for (auto& [c, p] : peers)
            if (p.ready && p.peer) {
                NetWriter w;
                WriteSpawn(w, ni, c);
                SendRaw(p.peer, w, kReliable);
            }
        for (auto* b : ni.behaviours) b->syncVarDirtyBits = 0;
        return obj;
    }

    void ServerDespawn(NetworkIdentity& ni) {
        uint64_t id = ni.netId;
        spawned.erase(id);
        follows.erase(id);
        NetWriter w;
        w.WriteUInt32(kDespawn);
        w.WriteUInt64(id);
        ToReadyClients(w);
        if (ni.isClient) {
            for (auto* b : ni.behaviours) b->OnStopClient();
            mgr.OnClientDespawned(ni);
        }
        for (auto& [c, p] : peers)
            if (p.player.get() == &ni) p.player.reset();
        Destroy(ni.object());
    }

    void DropConnection(int conn, bool kick) {
        auto it = peers.find(conn);
        if (it == peers.end()) return;
        if (kick && it->second.peer) enet_peer_disconnect_later(it->second.peer, 0);
        Log::Info("Player " + std::to_string(conn) + " left (" + it->second.address + ")");
        mgr.OnServerDisconnect(conn);
        peers.erase(conn);
    }

    // Sends the newcomer everything that exists, each with its full state.
    void SendWorldTo(int conn) {
        auto it = peers.find(conn);
        if (it == peers.end() || !it->second.peer) return;
        std::vector<NetworkIdentity*> all;
        for (auto& [id, ref] : spawned)
            if (ref) all.push_back(ref.get());
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->netId < b->netId; });
        for (auto* ni : all) {
            NetWriter w;
            WriteSpawn(w, *ni, conn);
            SendRaw(it->second.peer, w, kReliable);
        }
    }

    // ---------- receiving ----------
    void Pump() {
        if (!host) return;
        ENetEvent ev;
        for (int n = 0; n < kMaxEventsPerFrame && host && enet_host_service(host, &ev, 0) > 0; ++n) {
            stats.wireBytesReceived = host->totalReceivedData;
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    OnConnect(ev.peer);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    OnDisconnect(ev.peer);
                    break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    stats.bytesReceived += ev.packet->dataLength;
                    ++stats.messagesReceived;
                    int conn =
                        ev.peer->data ? static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data)) : -1;
                    std::span<const uint8_t> bytes(ev.packet->data, ev.packet->dataLength);
                    if (bytes.size() > kMaxNetMessage)
                        Malformed(mode == NetMode::Client ? -1 : conn, ev.peer, "oversized");
                    else if (mode == NetMode::Client)
                        OnClientMessage(bytes, ev.channelID);
                    else
                        OnServerMessage(conn, ev.peer, bytes, ev.channelID);
                    enet_packet_destroy(ev.packet);
                    break;
                }
                default:
                    break;
            }
        }
        PurgeDead();
        if (host && !pendingScene.empty() && SceneManager::ActiveSceneName() == pendingScene) {
            std::string s = pendingScene;
            pendingScene.clear();
            if (mode == NetMode::Client) {
                OnClientSceneLoaded();
            } else {
                mgr.OnServerSceneChanged(s);
                if (mode == NetMode::Host) OnClientSceneLoaded();
            }
        }
    }

    void PurgeDead() {
        for (auto it = spawned.begin(); it != spawned.end();)
            if (!it->second) {
                follows.erase(it->first);
                it = spawned.erase(it);
            } else {
                ++it;
            }
    }

    // Each side fragments by its own peer's limit, whatever the handshake agreed.
    static void LimitMtu(ENetPeer* p) {
        if (p && p->mtu > kDatagramLimit - 28) p->mtu = kDatagramLimit - 28;
    }

    void OnConnect(ENetPeer* p) {
        enet_peer_timeout(p, 0, TimeoutMs(), TimeoutMs());
        LimitMtu(p);
        if (mode == NetMode::Client) {
            clientConnected = true;
            return;  // the server's welcome follows
        }
        int conn = nextConnection++;
        p->data = reinterpret_cast<void*>(static_cast<intptr_t>(conn));
        Peer peer;
        peer.peer = p;
        char buf[64] = {};
        enet_address_get_host_ip(&p->address, buf, sizeof buf);
        peer.address = std::string(buf) + ":" + std::to_string(p->address.port);
        peers[conn] = peer;
        Log::Info("Player " + std::to_string(conn) + " joined (" + peer.address + ")");
        NetWriter w;
        w.WriteUInt32(kWelcome);
        w.WriteUInt32(static_cast<uint32_t>(conn));
        w.WriteString(sceneName);
        SendRaw(p, w, kReliable);
        mgr.OnServerConnect(conn);
    }

    void OnDisconnect(ENetPeer* p) {
        if (mode == NetMode::Client) {
            Log::Info(clientConnected ? "Disconnected from the server" : "Could not reach the server");
            clientConnected = false;
            server = nullptr;
            mgr.OnClientDisconnect();
            return;
        }
        int conn = p->data ? static_cast<int>(reinterpret_cast<intptr_t>(p->data)) : -1;
        p->data = nullptr;
        DropConnection(conn, false);
    }

    NetworkBehaviour* BehaviourFor(NetReader& r, NetworkIdentity*& ni) {
        uint64_t id = r.ReadUInt64();
        uint32_t index = r.ReadUInt32();
        if (!r.ok()) return nullptr;
        auto it = spawned.find(id);
        if (it == spawned.end() || !it->second) return nullptr;
        ni = it->second.get();
        if (index >= ni->behaviours.size()) return nullptr;
        return ni->behaviours[index];
    }

    void OnServerMessage(int conn, ENetPeer* p, std::span<const uint8_t> bytes, uint8_t channel) {
        NetReader r(bytes);
        uint32_t kind = r.ReadUInt32();
        auto pit = peers.find(conn);
        if (pit == peers.end()) return;
        switch (kind) {
            case kReady: {
                std::string scene = r.ReadString();
                if (!r.ok() || !r.atEnd()) return Malformed(conn, p, "truncated ready");
                if (scene != sceneName) return;  // a ready for a scene the server has left
                if (pit->second.ready) return;
                pit->second.ready = true;
                SendWorldTo(conn);
                mgr.OnServerReady(conn);
                return;
            }
            case kAddPlayer:
                if (!r.atEnd()) return Malformed(conn, p, "truncated add-player");
                if (!pit->second.ready || pit->second.player) return;
                mgr.OnServerAddPlayer(conn);
                return;
            case kCommand: {
                NetworkIdentity* ni = nullptr;
                NetworkBehaviour* b = BehaviourFor(r, ni);
                std::string name = r.ReadString();
                auto args = r.ReadBytes();
                if (!r.ok() || !r.atEnd()) return Malformed(conn, p, "truncated command");
                if (!b) return;  // an object already gone: not the peer's fault
                auto h = b->commands_.find(name);
                if (h == b->commands_.end())
                    return Malformed(conn, p, "unknown command " + Log::OneLine(name));
                if (ni->ownerConnection != conn)
                    return Malformed(conn, p, "command " + name + " for an object it does not own");
                NetReader a(args);
                h->second(a);
                if (!a.ok()) Malformed(conn, p, "bad arguments for " + name);
                return;
            }
            case kTransform: {
                TransformMessage m;
                if (const char* fault = ReadTransform(r, m)) return Malformed(conn, p, fault);
                auto it = spawned.find(m.id);
                if (it == spawned.end() || !it->second) return;
                if (it->second->ownerConnection != conn)
                    return Malformed(conn, p, "transform for an object it does not own");
                AddSample(m.id, m.t, m.pos, m.rot);
                // Relayed as it came, so every client follows the owner's clock.
                NetWriter w;
                w.WriteRaw(bytes);
                ToReadyClients(w, kUnreliable, conn);
                return;
            }
            default:
                return Malformed(conn, p, "unknown message kind " + std::to_string(kind));
        }
        (void)channel;
    }

    void OnClientMessage(std::span<const uint8_t> bytes, uint8_t channel) {
        NetReader r(bytes);
        uint32_t kind = r.ReadUInt32();
        switch (kind) {
            case kWelcome: {
                uint32_t conn = r.ReadUInt32();
                std::string scene = r.ReadString();
                if (!r.ok() || !r.atEnd()) return Malformed(-1, server, "truncated welcome");
                localConnection = static_cast<int>(conn);
                Log::Info("Connected as player " + std::to_string(conn));
                mgr.OnClientConnect();
                ClientChangeScene(scene);
                return;
            }
            case kSceneChange: {
                std::string scene = r.ReadString();
                if (!r.ok() || !r.atEnd()) return Malformed(-1, server, "truncated scene change");
                ClientChangeScene(scene);
                return;
            }
            case kSpawn: {
                uint64_t id = r.ReadUInt64();
                uint32_t asset = r.ReadUInt32();
                bool owned = r.ReadBool();
                Vector3 pos = r.ReadVector3();
                Quaternion rot = r.ReadQuaternion();
                uint32_t count = r.ReadUInt32();
                if (!r.ok()) return Malformed(-1, server, "truncated spawn");
                const Prefab* prefab = PrefabFor(asset);
                if (!prefab) return Malformed(-1, server, "spawn of unknown object " + std::to_string(asset));
                if (spawned.count(id)) return;  // already here
                std::vector<std::span<const uint8_t>> states;
                for (uint32_t i = 0; i < count && r.ok(); ++i) states.push_back(r.ReadBytes());
                if (!r.ok() || !r.atEnd()) return Malformed(-1, server, "truncated spawn");
                GameObject& obj = Instantiate(*prefab, asset, id, pos, rot, false, true, -1, owned);
                auto& ni = *obj.get<NetworkIdentity>();
                for (size_t i = 0; i < ni.behaviours.size() && i < states.size(); ++i) {
                    NetReader s(states[i]);
                    ni.behaviours[i]->OnDeserialize(s, true);
                    if (!s.ok()) Malformed(-1, server, "bad state in spawn of " + std::to_string(id));
                }
                for (auto* b : ni.behaviours) b->OnStartClient();
                if (owned)
                    for (auto* b : ni.behaviours) b->OnStartLocalPlayer();
                mgr.OnClientSpawned(ni);
                return;
            }
            case kDespawn: {
                uint64_t id = r.ReadUInt64();
                if (!r.ok() || !r.atEnd()) return Malformed(-1, server, "truncated despawn");
                auto it = spawned.find(id);
                if (it == spawned.end()) return;
                Ref<NetworkIdentity> ref = it->second;
                spawned.erase(it);
                follows.erase(id);
                if (ref) {
                    for (auto* b : ref->behaviours) b->OnStopClient();
                    mgr.OnClientDespawned(*ref);
                    Destroy(ref->object());
                }
                return;
            }
            case kState: {
                uint64_t id = r.ReadUInt64();
                if (!r.ok()) return Malformed(-1, server, "truncated state");
                auto it = spawned.find(id);
                NetworkIdentity* ni = it != spawned.end() ? it->second.get() : nullptr;
                for (int guard = 0; guard < 64; ++guard) {
                    uint32_t index = r.ReadUInt32();
                    if (!r.ok() || index == kEndOfStates) break;
                    auto part = r.ReadBytes();
                    if (!r.ok()) break;
                    if (!ni || index >= ni->behaviours.size()) continue;
                    NetReader s(part);
                    ni->behaviours[index]->OnDeserialize(s, false);
                    if (!s.ok()) Malformed(-1, server, "bad state update for " + std::to_string(id));
                }
                if (!r.ok() || !r.atEnd()) Malformed(-1, server, "truncated state");
                return;
            }
            case kClientCall: {
                NetworkIdentity* ni = nullptr;
                NetworkBehaviour* b = BehaviourFor(r, ni);
                std::string name = r.ReadString();
                auto args = r.ReadBytes();
                if (!r.ok() || !r.atEnd()) return Malformed(-1, server, "truncated client call");
                if (!b) return;
                auto h = b->clientCalls_.find(name);
                if (h == b->clientCalls_.end())
                    return Malformed(-1, server, "unknown client call " + Log::OneLine(name));
                NetReader a(args);
                h->second(a);
                if (!a.ok()) Malformed(-1, server, "bad arguments for " + name);
                return;
            }
            case kTransform: {
                TransformMessage m;
                if (const char* fault = ReadTransform(r, m)) return Malformed(-1, server, fault);
                auto it = spawned.find(m.id);
                if (it == spawned.end() || !it->second || it->second->isLocalOwner) return;
                AddSample(m.id, m.t, m.pos, m.rot);
                return;
            }
            default:
                return Malformed(-1, server, "unknown message kind " + std::to_string(kind));
        }
        (void)channel;
    }

    void ClientChangeScene(const std::string& scene) {
        if (mode == NetMode::Host) return;
        // Copies that live in the old scene go with it; the server spawns the new ones.
        sceneName = scene;
        // A server without a scene of its own, or one this side is in already: ready at once.
        if (scene.empty() || SceneManager::ActiveSceneName() == scene) {
            pendingScene.clear();
            OnClientSceneLoaded();
            return;
        }
        SceneManager::LoadScene(scene);
        pendingScene = scene;
    }

    void OnClientSceneLoaded() {
        mgr.OnClientSceneChanged();
        if (mode == NetMode::Client) {
            NetWriter w;
            w.WriteUInt32(kReady);
            w.WriteString(sceneName);
            SendRaw(server, w, kReliable);
            bool havePlayer = false;
            for (auto& [id, ref] : spawned)
                if (ref && ref->isLocalOwner && ref->dontDestroyOnLoad == false) havePlayer = true;
            if (mgr.autoCreatePlayer && !havePlayer) {
                NetWriter a;
                a.WriteUInt32(kAddPlayer);
                SendRaw(server, a, kReliable);
            }
        } else if (mode == NetMode::Host) {
            auto it = peers.find(0);
            if (it != peers.end()) {
                it->second.ready = true;
                mgr.OnServerReady(0);
                if (mgr.autoCreatePlayer && !it->second.player) mgr.OnServerAddPlayer(0);
            }
        }
    }

    void ServerChangeScene(const std::string& scene) {
        if (!(mode == NetMode::Server || mode == NetMode::Host)) return;
        sceneName = scene;
        for (auto& [c, p] : peers) p.ready = false;
        NetWriter w;
        w.WriteUInt32(kSceneChange);
        w.WriteString(scene);
        for (auto& [c, p] : peers) SendRaw(p.peer, w, kReliable);
        SceneManager::LoadScene(scene);
        pendingScene = scene;
    }

    // ---------- transforms ----------
    void AddSample(uint64_t id, double t, Vector3 pos, Quaternion rot) {
        auto& f = follows[id];
        if (!f.samples.empty() && t <= f.samples.back().t) return;  // late or repeated: unreliable
        f.samples.push_back({t, pos, rot});
        while (f.samples.size() > 32) f.samples.pop_front();
    }

    void Interpolate(float dt) {
        double delay = InterpDelay();
        for (auto& [id, f] : follows) {
            auto it = spawned.find(id);
            if (it == spawned.end() || !it->second || f.samples.empty()) continue;
            NetworkIdentity& ni = *it->second;
            if (ni.isLocalOwner) continue;
            double target = f.samples.back().t - delay;
            if (f.playTime < 0) f.playTime = target;
            f.playTime += dt;
            // Drift toward the target, so a late or bursty link neither stalls nor snaps.
            f.playTime += (target - f.playTime) * 0.1;
            if (f.playTime < f.samples.front().t) f.playTime = f.samples.front().t;
            const TransformSample* a = &f.samples.front();
            const TransformSample* b = a;
            for (auto& s : f.samples) {
                if (s.t <= f.playTime) a = &s;
                if (s.t >= f.playTime) {
                    b = &s;
                    break;
                }
                b = &s;
            }
            float k = (b->t > a->t) ? static_cast<float>((f.playTime - a->t) / (b->t - a->t)) : 1.0f;
            k = std::clamp(k, 0.0f, 1.0f);
            ni.transform().setPosition(Vector3::Lerp(a->pos, b->pos, k));
            ni.transform().setRotation(Quaternion::Slerp(a->rot, b->rot, k));
            while (f.samples.size() > 2 && f.samples[1].t < f.playTime) f.samples.pop_front();
        }
    }

    // ---------- sending ----------
    void SendFrame() {
        if (!host) return;
        double now = RealNow();
        double period = 1.0 / SendRate();
        bool due = lastStateSend < 0 || now - lastStateSend >= period * 0.999;
        if (due) {
            lastStateSend = now;
            if (mode == NetMode::Server || mode == NetMode::Host) SendStates();
            SendTransforms(static_cast<float>(Time::unscaledTime()));
        }
        Flush();
    }

    void SendStates() {
        NetWriter part;
        for (auto& [id, ref] : spawned) {
            if (!ref) continue;
            NetWriter w;
            bool any = false;
            for (size_t i = 0; i < ref->behaviours.size(); ++i) {
                auto* b = ref->behaviours[i];
                if (!b->syncVarDirtyBits) continue;
                part.clear();
                if (b->OnSerialize(part, false)) {
                    if (!any) {
                        w.WriteUInt32(kState);
                        w.WriteUInt64(id);
                        any = true;
                    }
                    w.WriteUInt32(static_cast<uint32_t>(i));
                    w.WriteBytes(part.data());
                }
                b->syncVarDirtyBits = 0;
            }
            if (!any) continue;
            w.WriteUInt32(kEndOfStates);
            ToReadyClients(w);
        }
    }

    void SendTransforms(float t) {
        for (auto& [id, ref] : spawned) {
            if (!ref || !ref->syncTransform) continue;
            bool mine = mode == NetMode::Client ? ref->isLocalOwner
                                                : (ref->ownerConnection <= 0);  // the server's or the host's
            if (!mine) continue;
            // A broken simulation (a car flung to infinity) is this side's own fault: receivers
            // count such a transform as malformed and would drop this peer, so it stays home and
            // the copies keep the last good one.
            if (!Finite(ref->transform().position(), ref->transform().rotation())) {
                if (unsendable.insert(id).second)
                    Log::Warning("Not sending object " + std::to_string(id) + "'s transform: not finite");
                continue;
            }
            unsendable.erase(id);
            NetWriter w;
            w.WriteUInt32(kTransform);
            w.WriteUInt64(id);
            w.WriteFloat(t);
            w.WriteVector3(ref->transform().position());
            w.WriteQuaternion(ref->transform().rotation());
            if (mode == NetMode::Client)
                SendRaw(server, w, kUnreliable);
            else
                ToReadyClients(w, kUnreliable);
        }
    }

    // ---------- messages from behaviours ----------
    void Command(NetworkBehaviour& b, std::string_view name, const NetWriter& args) {
        auto* ni = b.identity();
        if (!ni || !ni->isClient || mode == NetMode::Offline || mode == NetMode::Server) {
            Log::Error("Command " + std::string(name) + " called on server.");
            return;
        }
        if (!ni->isLocalOwner) {
            Log::Warning("Command " + std::string(name) +
                         " from a player that does not own the object: dropped");
            return;
        }
        if (mode == NetMode::Host) {
            auto h = b.commands_.find(name);
            if (h == b.commands_.end()) return;
            NetReader a(args.data());
            h->second(a);
            return;
        }
        NetWriter w;
        w.WriteUInt32(kCommand);
        w.WriteUInt64(ni->netId);
        w.WriteUInt32(IndexOf(*ni, b));
        w.WriteString(name);
        w.WriteBytes(args.data());
        SendRaw(server, w, kReliable);
    }

    void CallClients(NetworkBehaviour& b, std::string_view name, const NetWriter& args) {
        auto* ni = b.identity();
        if (!ni || !ni->isServer || !(mode == NetMode::Server || mode == NetMode::Host)) {
            Log::Error("Client call " + std::string(name) + " called on client.");
            return;
        }
        NetWriter w;
        w.WriteUInt32(kClientCall);
        w.WriteUInt64(ni->netId);
        w.WriteUInt32(IndexOf(*ni, b));
        w.WriteString(name);
        w.WriteBytes(args.data());
        ToReadyClients(w);
        if (mode == NetMode::Host) {
            auto h = b.clientCalls_.find(name);
            if (h == b.clientCalls_.end()) return;
            NetReader a(args.data());
            h->second(a);
        }
    }

    static uint32_t IndexOf(NetworkIdentity& ni, NetworkBehaviour& b) {
        auto it = std::find(ni.behaviours.begin(), ni.behaviours.end(), &b);
        return static_cast<uint32_t>(it - ni.behaviours.begin());
    }
};

namespace {

// The engine's net backend: every running session, pumped at the start of the frame and
// flushed after LateUpdate.
class SessionBackend final : public NetBackend {
  public:
    void Receive(const Registries&) override {
        auto list = Sessions();
        for (auto* s : list)
            if (std::find(Sessions().begin(), Sessions().end(), s) != Sessions().end()) {
                s->Pump();
                s->Interpolate(Time::unscaledDeltaTime());
            }
    }
    void Send(const Registries&) override {
        auto list = Sessions();
        for (auto* s : list)
            if (std::find(Sessions().begin(), Sessions().end(), s) != Sessions().end()) s->SendFrame();
    }
};

void EnsureBackend() {
    if (!Engine::Exists()) return;
    Engine& e = Engine::Get();
    if (!dynamic_cast<SessionBackend*>(&e.netBackend())) e.SetNetBackend(std::make_unique<SessionBackend>());
}

}  // namespace

// ---------- NetworkBehaviour ----------

uint64_t NetworkBehaviour::netId() const {
    auto* ni = identity();
    return ni ? ni->netId : 0;
}
bool NetworkBehaviour::isServer() const {
    auto* ni = identity();
    return ni && ni->isServer;
}
bool NetworkBehaviour::isClient() const {
    auto* ni = identity();
    return ni && ni->isClient;
}
bool NetworkBehaviour::isOwned() const {
    auto* ni = identity();
    return ni && ni->isLocalOwner && ni->isClient;
}
int NetworkBehaviour::connectionToClient() const {
    auto* ni = identity();
    return ni ? ni->ownerConnection : -1;
}
NetworkManager* NetworkBehaviour::manager() const {
    auto* ni = identity();
    return ni ? ni->manager : nullptr;
}
void NetworkBehaviour::RegisterCommand(std::string name, Handler h) {
    commands_[std::move(name)] = std::move(h);
}
void NetworkBehaviour::RegisterClientCall(std::string name, Handler h) {
    clientCalls_[std::move(name)] = std::move(h);
}
void NetworkBehaviour::SendCommand(std::string_view name, const NetWriter& args) {
    auto* m = manager();
    if (!m || !m->session_) {
        Log::Error("Command " + std::string(name) + " called on client.");
        return;
    }
    m->session_->Command(*this, name, args);
}
void NetworkBehaviour::CallClients(std::string_view name, const NetWriter& args) {
    auto* m = manager();
    if (!m || !m->session_) {
        Log::Error("Client call " + std::string(name) + " called on client.");
        return;
    }
    m->session_->CallClients(*this, name, args);
}

// ---------- NetworkManager ----------

NetworkManager::NetworkManager() : session_(std::make_unique<NetSession>(*this)) {}
NetworkManager::~NetworkManager() {
    auto& list = Sessions();
    list.erase(std::remove(list.begin(), list.end(), session_.get()), list.end());
    if (session_->host) enet_host_destroy(session_->host);
    session_->host = nullptr;
    if (LastStarted() == this) LastStarted() = nullptr;
}

void NetworkManager::Awake() {
    EnsureBackend();
}
void NetworkManager::OnDestroy() {
    session_->Stop();
    auto& list = Sessions();
    list.erase(std::remove(list.begin(), list.end(), session_.get()), list.end());
}

namespace {
void Join(NetworkManager& m, NetSession* s) {
    EnsureBackend();
    auto& list = Sessions();
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    LastStarted() = &m;
    if (m.dontDestroyOnLoad && !m.object().parent()) SceneManager::DontDestroyOnLoad(m.object());
}
}  // namespace

bool NetworkManager::StartServer() {
    if (!session_->StartServer(false)) return false;
    Join(*this, session_.get());
    OnStartServer();
    if (!onlineScene.empty()) ServerChangeScene(onlineScene);
    return true;
}
bool NetworkManager::StartHost() {
    if (!session_->StartServer(true)) return false;
    Join(*this, session_.get());
    OnStartServer();
    OnStartClient();
    if (!onlineScene.empty())
        ServerChangeScene(onlineScene);
    else
        session_->OnClientSceneLoaded();
    return true;
}
bool NetworkManager::StartClient() {
    if (!session_->StartClient()) return false;
    Join(*this, session_.get());
    OnStartClient();
    return true;
}
void NetworkManager::StopHost() {
    session_->Stop();
}
void NetworkManager::StopServer() {
    session_->Stop();
}
void NetworkManager::StopClient() {
    session_->Stop();
}
NetMode NetworkManager::mode() const {
    return session_->mode;
}
bool NetworkManager::isClientConnected() const {
    return session_->mode == NetMode::Host ||
           (session_->mode == NetMode::Client && session_->localConnection >= 0);
}
int NetworkManager::boundPort() const {
    return session_->boundPort;
}

std::vector<int> NetworkManager::connections() const {
    std::vector<int> out;
    for (auto& [c, p] : session_->peers) out.push_back(c);
    return out;
}
std::string NetworkManager::connectionAddress(int conn) const {
    auto it = session_->peers.find(conn);
    return it == session_->peers.end() ? std::string() : it->second.address;
}
void NetworkManager::Disconnect(int conn) {
    auto it = session_->peers.find(conn);
    if (it == session_->peers.end() || !it->second.peer) return;
    session_->DropConnection(conn, true);
}
void NetworkManager::ServerChangeScene(const std::string& sceneName) {
    session_->ServerChangeScene(sceneName);
}
const std::string& NetworkManager::networkSceneName() const {
    return session_->sceneName;
}

GameObject& NetworkManager::Spawn(int assetId, Vector3 position, Quaternion rotation, int ownerConnection) {
    return session_->ServerSpawn(static_cast<uint32_t>(assetId), position, rotation, ownerConnection);
}
void NetworkManager::Despawn(GameObject& obj) {
    if (auto* ni = obj.get<NetworkIdentity>(); ni && ni->isServer) session_->ServerDespawn(*ni);
}
void NetworkManager::ReplacePlayerForConnection(int conn, GameObject& player) {
    auto it = session_->peers.find(conn);
    if (it == session_->peers.end()) return;
    it->second.player = Ref<NetworkIdentity>(player.get<NetworkIdentity>());
}
GameObject* NetworkManager::playerFor(int conn) const {
    auto it = session_->peers.find(conn);
    return it != session_->peers.end() && it->second.player ? &it->second.player->object() : nullptr;
}
void NetworkManager::GetStartPosition(Vector3& pos, Quaternion& rot) {
    pos = {};
    rot = Quaternion::identity();
    std::vector<GameObject*> live;
    for (auto& r : startPositions)
        if (r) live.push_back(r.get());
    if (live.empty()) return;
    GameObject* g = live[static_cast<size_t>(startPositionIndex++) % live.size()];
    pos = g->transform().position();
    rot = g->transform().rotation();
}

GameObject* NetworkManager::localPlayer() const {
    for (auto& [id, ref] : session_->spawned)
        if (ref && ref->isLocalOwner && ref->isClient && !ref->dontDestroyOnLoad) return &ref->object();
    return nullptr;
}
std::vector<NetworkIdentity*> NetworkManager::spawned() const {
    std::vector<NetworkIdentity*> out;
    for (auto& [id, ref] : session_->spawned)
        if (ref) out.push_back(ref.get());
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->netId < b->netId; });
    return out;
}
NetworkIdentity* NetworkManager::FindSpawned(uint64_t netId) const {
    auto it = session_->spawned.find(netId);
    return it == session_->spawned.end() ? nullptr : it->second.get();
}
void NetworkManager::InjectMessage(int fromConnection, std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxNetMessage) return session_->Malformed(fromConnection, nullptr, "oversized");
    if (session_->mode == NetMode::Client) return session_->OnClientMessage(bytes, kReliable);
    if (session_->mode == NetMode::Offline) return;
    if (!session_->peers.count(fromConnection)) session_->peers[fromConnection].address = "injected";
    session_->OnServerMessage(fromConnection, nullptr, bytes, kReliable);
}
void NetworkManager::SendRawMessage(std::span<const uint8_t> bytes) {
    NetWriter w;
    w.WriteRaw(bytes);
    if (session_->mode == NetMode::Client) session_->SendRaw(session_->server, w, kReliable);
}

const Prefab* NetworkManager::PrefabForAsset(int assetId) const {
    if (assetId == kPlayerPrefabAsset) return playerPrefab.get();
    if (assetId >= 0 && static_cast<size_t>(assetId) < spawnPrefabs.size())
        return spawnPrefabs[static_cast<size_t>(assetId)].get();
    return nullptr;
}

const NetStats& NetworkManager::stats() const {
    return session_->stats;
}
NetworkManager* NetworkManager::singleton() {
    return LastStarted();
}

void NetworkManager::OnServerDisconnect(int conn) {
    std::vector<NetworkIdentity*> owned;
    for (auto& [id, ref] : session_->spawned)
        if (ref && ref->ownerConnection == conn) owned.push_back(ref.get());
    for (auto* ni : owned) session_->ServerDespawn(*ni);
}

void NetworkManager::OnServerAddPlayer(int conn) {
    if (!playerPrefab) return;
    Vector3 pos;
    Quaternion rot;
    GetStartPosition(pos, rot);
    GameObject& p = session_->ServerSpawn(kPlayerAsset, pos, rot, conn);
    ReplacePlayerForConnection(conn, p);
}

void NetworkManager::OnClientDisconnect() {
    StopClient();
}

}  // namespace kavrel
