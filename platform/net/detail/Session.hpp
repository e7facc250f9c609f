#pragma once
// The session's layers. NetSession owns the transport and the connections and hands each
// message to the layer of its kind: the room flow (who is connected, which scene each side is
// in, who is ready), replication (spawned objects, their state and their calls) and the
// followers (remote transforms played back smoothly).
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
//   Command      c->s  net id, behaviour index (packed uint32), call number (packed uint32),
//                      arguments (bytes)
//   ClientCall   s->c  the same
//   Transform    both  net id, sender's time in seconds (float), position, rotation
// Anything else, anything truncated, anything longer than kMaxNetMessage and anything with
// bytes left over is malformed: dropped with one log line naming the peer.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/Network.hpp"
#include "platform/net/Transport.hpp"

namespace kavrel {

enum NetMsg : uint32_t {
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

struct NetSession;

// Welcome, scene changes and ready: which scene the server is in, and whether each connection
// has loaded it. A connection gets the world only once it is ready.
class RoomFlow {
  public:
    explicit RoomFlow(NetSession& s) : s_(s) {}

    // Server side.
    void Welcome(int conn);
    void ServerChangeScene(const std::string& scene);
    // A room-flow message from a connection; false when `kind` is not one of its own.
    bool OnServerMessage(uint32_t kind, int conn, NetReader& r);

    // Client side.
    bool OnClientMessage(uint32_t kind, NetReader& r);
    // This side has loaded the server's scene (a host calls it for its own player too).
    void SceneLoaded();

    // Once a frame after the messages: a scene change under way that has finished.
    void Update();
    void Reset();

    std::string sceneName;  // the server's scene

  private:
    void ClientChangeScene(const std::string& scene);
    NetSession& s_;
    std::string pendingScene_;  // a scene change under way
};

// Networked objects: spawning them on every side, their state updates and their calls.
class Replication {
  public:
    explicit Replication(NetSession& s) : s_(s) {}

    GameObject& ServerSpawn(uint32_t assetId, Vector3 pos, Quaternion rot, int owner);
    void ServerDespawn(NetworkIdentity& ni);
    // Sends a newcomer everything that exists, each with its full state.
    void SendWorldTo(int conn);
    void SendStates();
    void Command(NetworkBehaviour& b, int call, const NetWriter& args);
    void CallClients(NetworkBehaviour& b, int call, const NetWriter& args);

    bool OnServerMessage(uint32_t kind, int conn, NetReader& r);
    bool OnClientMessage(uint32_t kind, NetReader& r);

    NetworkIdentity* Find(uint64_t id) const;
    // Destroys every copy this side holds (the session ends).
    void DestroyAll();
    void Reset() { nextNetId_ = 1; }

    std::unordered_map<uint64_t, Ref<NetworkIdentity>> spawned;

  private:
    const Prefab* PrefabFor(uint32_t assetId) const;
    GameObject& Instantiate(const Prefab& prefab, uint32_t assetId, uint64_t id, Vector3 pos, Quaternion rot,
                            bool isServerCopy, bool isClientCopy, int owner, bool ownedHere);
    void WriteSpawn(NetWriter& w, NetworkIdentity& ni, int forConn);
    NetworkBehaviour* BehaviourFor(NetReader& r, NetworkIdentity*& ni);
    NetSession& s_;
    uint64_t nextNetId_ = 1;
};

// The copies that follow someone else's transform: samples stamped with the sender's clock,
// played back a little behind the newest so there are always two to blend between.
class Followers {
  public:
    void Add(uint64_t id, double t, Vector3 pos, Quaternion rot);
    void Forget(uint64_t id) { follows_.erase(id); }
    void Clear() { follows_.clear(); }
    void Play(NetworkIdentity& ni, float dt, double delay);

  private:
    struct Sample {
        double t;
        Vector3 pos;
        Quaternion rot;
    };
    struct Follow {
        std::deque<Sample> samples;
        double playTime = -1;  // on the sender's clock
    };
    std::unordered_map<uint64_t, Follow> follows_;
};

struct NetSession {
    struct Peer {
        bool remote = false;  // reached through the transport (not the host's own player)
        bool ready = false;
        bool joined = false;  // has been ready once: loaded the server's scene
        double connectedAt = 0;
        double tokens = 0, tokensAt = 0;  // the message rate limit's bucket
        int malformed = 0;
        Ref<NetworkIdentity> player;
        std::string address;
    };

    explicit NetSession(NetworkManager& m) : mgr(m), flow(*this), replication(*this) {}

    NetworkManager& mgr;
    NetMode mode = NetMode::Offline;
    std::unique_ptr<Transport> transport;
    bool clientConnected = false;
    int localConnection = -1;   // the client's connection id on the server
    std::map<int, Peer> peers;  // server side
    RoomFlow flow;
    Replication replication;
    Followers followers;
    double lastStateSend = -1;
    // A command changed state this frame: it goes out now, as a client call would, rather
    // than at the next tick.
    bool statesDue = false;
    NetStats stats;
    int boundPort = 0;
    NetLeaveReason leaveReason = NetLeaveReason::None;  // client: why the server let it go
    bool reachedServer = false;                         // client: the connection was made
    std::set<uint64_t> unsendable;  // objects whose transform is not finite, warned about once

    // An object joined or left a session's spawned objects: the backend sorts its lists again.
    static void TopologyChanged();
    static int SendRate();
    static uint32_t TimeoutMs();
    static int MaxMalformed();
    static double InterpDelay();
    static uint32_t HandshakeMs();
    static double JoinTimeout();
    static double MessageRate();

    bool isServer() const { return mode == NetMode::Server || mode == NetMode::Host; }

    bool StartServer(bool withLocalClient);
    bool StartClient();
    // Ends the session on this side; safe inside any handler.
    void Stop();

    void ToServer(const NetWriter& w, NetChannel channel = NetChannel::Reliable);
    void ToClient(int conn, const NetWriter& w, NetChannel channel = NetChannel::Reliable);
    void ToReadyClients(const NetWriter& w, NetChannel channel = NetChannel::Reliable, int except = -1);
    void ToAllClients(const NetWriter& w);  // ready or not: scene changes
    void Malformed(int conn, std::string_view what);
    void DropConnection(int conn, bool kick, NetLeaveReason reason = NetLeaveReason::Kicked);
    // The room's places: remote players plus the host's own.
    int PlacesTaken() const;

    // The frame: what arrived, then (after LateUpdate) what changed.
    void Pump();
    void HandleMessage(int conn, std::span<const uint8_t> bytes, NetChannel channel);
    void SendFrame(const std::vector<NetworkIdentity*>& mine);
    void SendTransform(NetworkIdentity& ni, float t);

  private:
    void OnConnected(int peer);
    void OnDisconnected(int peer, NetLeaveReason reason);
    // False when the peer sent more than its share and was dropped.
    bool WithinRate(int conn);
    void DropLatecomers();
    void OnServerMessage(int conn, std::span<const uint8_t> bytes);
    void OnClientMessage(std::span<const uint8_t> bytes);
    void Send(int peer, const NetWriter& w, NetChannel channel);
};

// A pose from a peer is used only when every number in it is finite and within the world.
bool FinitePose(const Vector3& p, const Quaternion& q);

}  // namespace kavrel
