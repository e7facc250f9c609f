#pragma once
// The multiplayer package: a session that runs as a server, a client, or both (a host, whose own
// player is connection 0). It spawns networked objects from a list of prefabs on every side,
// with their full state for players that arrive later, keeps their synchronised variables in
// step with change masks at a set rate, carries commands (owner's client to the server) and
// client calls (server to every client) by their registered number on one reliable ordered
// channel, and car transforms on an unreliable one that receivers interpolate.
//
// It is built in layers (platform/net/detail/Session.hpp): a transport (platform/net/Transport.hpp:
// ENet, or in memory for tests), the room flow (welcome, scene changes, ready), replication
// (spawns, state, calls) and the followers of remote transforms.
//
// Settings (platform/core/Config.hpp): net_port (7777), net_send_rate (state updates a second, 20),
// net_timeout_ms (a silent peer is dropped after this, 5000), net_max_malformed (bad messages
// before a peer is dropped, 20), net_interp_delay_ms (how far behind the newest transform
// receivers show a remote object, 100), net_transport ("enet", or "memory" within one process),
// net_handshake_timeout_ms (an unfinished handshake gives its slot back after this, 2000),
// net_join_timeout_ms (a connection that has not loaded the server's scene by then is dropped,
// 10000), net_max_message_rate (messages a second a peer may send, with two seconds' worth at
// once; past it the peer is dropped, 200).
//
// A server takes maxConnections players, its own included; one more is refused with
// NetLeaveReason::RoomFull, on connection slots of its own.
//
// All callbacks run on the main thread: what arrived is handled at the start of the frame and
// what the frame changed goes out after LateUpdate.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"
#include "platform/net/NetWire.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/net/Transport.hpp"

namespace kavrel {

class NetworkManager;

// A component whose state and messages travel with its networked object.
class NetworkBehaviour : public Component {
  public:
    NetworkIdentity* identity() const { return getComponent<NetworkIdentity>(); }
    uint64_t netId() const;
    bool isServer() const;
    bool isClient() const;
    bool isOwned() const;            // this process's player owns the object (its local player)
    int connectionToClient() const;  // on the server: the owner's connection, -1 for none
    NetworkManager* manager() const;

    // --- synchronised variables: bit k of the mask belongs to variable k ---
    uint64_t syncVarDirtyBits = 0;
    void SetSyncVarDirtyBit(uint64_t bits) { syncVarDirtyBits |= bits; }
    // Full state when `initialState`, else the change mask and the changed values. True when
    // something was written.
    virtual bool OnSerialize(NetWriter& w, bool initialState) { return false; }
    virtual void OnDeserialize(NetReader& r, bool initialState) {}

    // --- messages: commands (owner's client to the server) and client calls (server to every
    // client that sees the object) ---
    // Calls are numbered in the order they are registered, commands and client calls in one
    // list; every copy of a prefab registers the same calls in the same order, so the number is
    // what travels and the name is for logs and callers. Registering a name again replaces its
    // handler and keeps its number.
    using Handler = std::function<void(NetReader& args)>;
    struct Call {
        std::string name;
        bool command = false;
        Handler handler;
    };
    int RegisterCommand(std::string name, Handler h);     // runs on the server
    int RegisterClientCall(std::string name, Handler h);  // runs on every client
    int CallIndex(std::string_view name) const;           // -1 for none
    const std::vector<Call>& calls() const { return calls_; }
    // From the owner's client; anywhere else it is dropped with an error naming it.
    void SendCommand(int call, const NetWriter& args = {});
    void SendCommand(std::string_view name, const NetWriter& args = {});
    // From the server to every client that sees the object.
    void CallClients(int call, const NetWriter& args = {});
    void CallClients(std::string_view name, const NetWriter& args = {});

    // --- life on the network ---
    virtual void OnStartServer() {}
    virtual void OnStartClient() {}
    virtual void OnStartLocalPlayer() {}  // on the owner's client
    virtual void OnStopClient() {}

  private:
    int Register(std::string name, bool command, Handler h);
    std::vector<Call> calls_;
};

enum class NetMode { Offline, Server, Client, Host };

// What the session has carried, for tools, tests and benchmarks.
struct NetStats {
    uint64_t bytesSent = 0, bytesReceived = 0;
    uint64_t messagesSent = 0, messagesReceived = 0;
    uint64_t malformedDropped = 0;
    uint64_t wireBytesSent = 0, wireBytesReceived = 0;  // UDP payloads, ENet's headers included
    size_t largestDatagram = 0;                         // the datagram size limit of this side's connections
};

// A remote car's position is shown this far behind the newest one received, so there are
// always two to blend between.
struct NetSession;

class NetworkManager : public Component {
  public:
    NetworkManager();
    ~NetworkManager() override;

    // --- settings, set before starting ---
    std::string networkAddress = "127.0.0.1";  // where a client connects
    int port = -1;                             // -1: the net_port setting; 0: any free port
    int maxConnections = 8;
    std::string offlineScene;  // every side returns here when the session ends
    std::string onlineScene;   // the server changes to it on start
    std::shared_ptr<Prefab> playerPrefab;
    std::vector<std::shared_ptr<Prefab>> spawnPrefabs;  // the index is the wire's asset id
    bool autoCreatePlayer = true;
    bool dontDestroyOnLoad = true;  // the manager survives scene changes while it runs
    std::vector<Ref<GameObject>> startPositions;
    int startPositionIndex = 0;

    // --- modes ---
    bool StartServer();
    bool StartHost();
    bool StartClient();  // to networkAddress:port
    void StopHost();
    void StopServer();
    void StopClient();
    NetMode mode() const;
    bool isServer() const { return mode() == NetMode::Server || mode() == NetMode::Host; }
    bool isClientActive() const { return mode() == NetMode::Client || mode() == NetMode::Host; }
    bool isClientConnected() const;
    // On a client whose session ended: whether it ever reached the server, and what the server
    // said when it let it go (None for a time-out).
    bool reachedServer() const;
    NetLeaveReason leaveReason() const;
    int boundPort() const;        // the server's real port (useful with port 0)
    bool headlessServer = false;  // a server without graphics: a dedicated host

    // --- server side ---
    std::vector<int> connections() const;  // connected players, 0 first in host mode
    size_t connectionCount() const { return connections().size(); }
    std::string connectionAddress(int conn) const;
    void Disconnect(int conn);
    void ServerChangeScene(const std::string& sceneName);
    const std::string& networkSceneName() const;
    static constexpr int kPlayerPrefabAsset = 0xFFFF;  // Spawn's asset id for playerPrefab
    // The prefab behind an asset id on every side: the spawnables, the player prefab, and
    // whatever a derived manager adds.
    virtual const Prefab* PrefabForAsset(int assetId) const;
    // Makes a copy of spawnPrefabs[assetId] (or of playerPrefab) networked everywhere.
    GameObject& Spawn(int assetId, Vector3 position, Quaternion rotation, int ownerConnection = -1);
    void Despawn(GameObject& obj);  // destroyed on every side
    void ReplacePlayerForConnection(int conn, GameObject& player);
    GameObject* playerFor(int conn) const;
    // The next start position (round robin), or the origin when there is none.
    void GetStartPosition(Vector3& pos, Quaternion& rot);

    // --- client side ---
    GameObject* localPlayer() const;
    std::vector<NetworkIdentity*> spawned() const;  // every networked object this side sees
    NetworkIdentity* FindSpawned(uint64_t netId) const;

    const NetStats& stats() const;
    // Tools, tests and the fuzzer: handle `bytes` as if they had arrived (on a server, from
    // connection `fromConnection`; on a client, from the server), or send them to the server
    // as they stand.
    void InjectMessage(int fromConnection, std::span<const uint8_t> bytes);
    void SendRawMessage(std::span<const uint8_t> bytes);
    static NetworkManager* singleton();  // the last one started, null when none runs

    // --- hooks for a derived manager ---
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnServerConnect(int conn) {}
    virtual void OnServerDisconnect(int conn);  // default: despawn the connection's objects
    virtual void OnServerReady(int conn) {}     // the client has loaded the server's scene
    virtual void OnServerAddPlayer(int conn);   // default: spawn playerPrefab at a start position
    virtual void OnServerSceneChanged(const std::string& sceneName) {}
    virtual void OnClientConnect() {}
    virtual void OnClientDisconnect();  // default: stop the client
    virtual void OnClientSceneChanged() {}
    // After the session has spawned a copy on a client (the server's own copies too).
    virtual void OnClientSpawned(NetworkIdentity& id) {}
    virtual void OnClientDespawned(NetworkIdentity& id) {}

    void Awake() override;
    void OnDestroy() override;

  private:
    friend struct NetSession;
    friend class NetworkBehaviour;
    std::unique_ptr<NetSession> session_;
};

}  // namespace kavrel
