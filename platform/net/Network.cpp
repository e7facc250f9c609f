// The public face of the session: networked behaviours, the manager, and the engine's net
// backend, which pumps every running session at the start of the frame and sends after
// LateUpdate, serving the transforms from the engine's network-identity registry.
#include "platform/net/Network.hpp"

#include <algorithm>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/net/NetBackend.hpp"
#include "platform/net/detail/Session.hpp"

namespace kavrel {

namespace {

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
bool Running(NetSession* s) {
    auto& list = Sessions();
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Moves whenever which identity belongs to which running session may have changed: a session
// started or stopped, an object spawned or despawned, an identity enabled or disabled.
uint64_t& Topology() {
    static uint64_t version = 1;
    return version;
}

// The running session an identity belongs to, or null; never reads through a manager that is gone.
NetSession* SessionOf(const NetworkIdentity& ni) {
    for (auto* s : Sessions())
        if (&s->mgr == ni.manager) return s->replication.Find(ni.netId) == &ni ? s : nullptr;
    return nullptr;
}

class SessionBackend final : public NetBackend {
  public:
    void Registered(Component&, RegistryKind kind) override {
        if (kind == RegistryKind::NetworkIdentity) ++Topology();
    }
    void Unregistered(Component&, RegistryKind kind) override {
        if (kind == RegistryKind::NetworkIdentity) ++Topology();
    }
    void Receive(const Registries& world) override {
        auto list = Sessions();
        for (auto* s : list)
            if (Running(s)) s->Pump();
        // Every copy that follows someone else's transform.
        Refresh(world);
        const float dt = Time::unscaledDeltaTime();
        const double delay = NetSession::InterpDelay();
        for (auto& g : groups_)
            for (NetworkIdentity* ni : g.follow) g.session->followers.Play(*ni, dt, delay);
    }
    void Send(const Registries& world) override {
        Refresh(world);
        for (auto& g : groups_)
            if (Running(g.session)) g.session->SendFrame(g.stream);
    }

  private:
    // Each running session's identities, sorted out of the registry only when it changed
    // rather than every frame.
    struct Group {
        NetSession* session;
        std::vector<NetworkIdentity*> follow;  // copies that follow someone else's transform
        // The transforms this side streams: the owner's client's own, and on a server those of
        // the server's and the host's objects; in net id order (the registry's is not meaningful).
        std::vector<NetworkIdentity*> stream;
    };
    void Refresh(const Registries& world) {
        if (builtAt_ == Topology()) return;
        builtAt_ = Topology();
        groups_.clear();
        for (auto* s : Sessions()) groups_.push_back({s, {}, {}});
        for (NetworkIdentity* ni : world.networkIdentities) {
            if (!ni->syncTransform) continue;
            NetSession* s = SessionOf(*ni);
            if (!s) continue;
            Group& g = *std::find_if(groups_.begin(), groups_.end(), [&](auto& x) { return x.session == s; });
            if (!ni->isLocalOwner) g.follow.push_back(ni);
            if (s->mode == NetMode::Client ? ni->isLocalOwner : ni->ownerConnection <= 0)
                g.stream.push_back(ni);
        }
        for (auto& g : groups_)
            std::sort(g.stream.begin(), g.stream.end(), [](auto* a, auto* b) { return a->netId < b->netId; });
    }
    std::vector<Group> groups_;
    uint64_t builtAt_ = 0;
};

void Stop(NetworkManager& m, NetSession& s) {
    s.Stop();
    ++Topology();
    if (LastStarted() == &m) LastStarted() = nullptr;
}

void EnsureBackend() {
    if (!Engine::Exists()) return;
    Engine& e = Engine::Get();
    // The cast tells whether the session backend is already installed, so repeated calls from
    // Awake and Join do not replace it.
    if (!dynamic_cast<SessionBackend*>(&e.netBackend())) e.SetNetBackend(std::make_unique<SessionBackend>());
}

}  // namespace

void NetSession::TopologyChanged() {
    ++Topology();
}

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
int NetworkBehaviour::Register(std::string name, bool command, Handler h) {
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].name == name && calls_[i].command == command) {
            calls_[i].handler = std::move(h);
            return static_cast<int>(i);
        }
    calls_.push_back({std::move(name), command, std::move(h)});
    return static_cast<int>(calls_.size() - 1);
}
int NetworkBehaviour::RegisterCommand(std::string name, Handler h) {
    return Register(std::move(name), true, std::move(h));
}
int NetworkBehaviour::RegisterClientCall(std::string name, Handler h) {
    return Register(std::move(name), false, std::move(h));
}
int NetworkBehaviour::CallIndex(std::string_view name) const {
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {
bool IsCall(const std::vector<NetworkBehaviour::Call>& calls, int call, bool command) {
    return call >= 0 && static_cast<size_t>(call) < calls.size() &&
           calls[static_cast<size_t>(call)].command == command;
}
}  // namespace

void NetworkBehaviour::SendCommand(int call, const NetWriter& args) {
    auto* m = manager();
    if (!IsCall(calls_, call, true)) {
        Log::Error("Command " + std::to_string(call) + " is not registered.");
        return;
    }
    if (!m || !m->session_) {
        Log::Error("Command " + calls_[static_cast<size_t>(call)].name + " called on client.");
        return;
    }
    m->session_->replication.Command(*this, call, args);
}
void NetworkBehaviour::SendCommand(std::string_view name, const NetWriter& args) {
    int call = CallIndex(name);
    if (!IsCall(calls_, call, true)) {
        Log::Error("Command " + std::string(name) + " is not registered.");
        return;
    }
    SendCommand(call, args);
}
void NetworkBehaviour::CallClients(int call, const NetWriter& args) {
    auto* m = manager();
    if (!IsCall(calls_, call, false)) {
        Log::Error("Client call " + std::to_string(call) + " is not registered.");
        return;
    }
    if (!m || !m->session_) {
        Log::Error("Client call " + calls_[static_cast<size_t>(call)].name + " called on client.");
        return;
    }
    m->session_->replication.CallClients(*this, call, args);
}
void NetworkBehaviour::CallClients(std::string_view name, const NetWriter& args) {
    int call = -1;
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].name == name && !calls_[i].command) call = static_cast<int>(i);
    if (call < 0) {
        Log::Error("Client call " + std::string(name) + " is not registered.");
        return;
    }
    CallClients(call, args);
}

// ---------- NetworkManager ----------

NetworkManager::NetworkManager() : session_(std::make_unique<NetSession>(*this)) {}
NetworkManager::~NetworkManager() {
    auto& list = Sessions();
    list.erase(std::remove(list.begin(), list.end(), session_.get()), list.end());
    ++Topology();
    if (session_->transport) session_->transport->Close();
    if (LastStarted() == this) LastStarted() = nullptr;
}

void NetworkManager::Awake() {
    EnsureBackend();
}
void NetworkManager::OnDestroy() {
    Stop(*this, *session_);
    auto& list = Sessions();
    list.erase(std::remove(list.begin(), list.end(), session_.get()), list.end());
    ++Topology();
}

namespace {
void Join(NetworkManager& m, NetSession* s) {
    EnsureBackend();
    auto& list = Sessions();
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    ++Topology();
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
        session_->flow.SceneLoaded();
    return true;
}
bool NetworkManager::StartClient() {
    if (!session_->StartClient()) return false;
    Join(*this, session_.get());
    OnStartClient();
    return true;
}
void NetworkManager::StopHost() {
    Stop(*this, *session_);
}
void NetworkManager::StopServer() {
    Stop(*this, *session_);
}
void NetworkManager::StopClient() {
    Stop(*this, *session_);
}
NetMode NetworkManager::mode() const {
    return session_->mode;
}
bool NetworkManager::reachedServer() const {
    return session_->reachedServer;
}
NetLeaveReason NetworkManager::leaveReason() const {
    return session_->leaveReason;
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
    if (it == session_->peers.end() || !it->second.remote) return;
    session_->DropConnection(conn, true);
}
void NetworkManager::ServerChangeScene(const std::string& sceneName) {
    session_->flow.ServerChangeScene(sceneName);
}
const std::string& NetworkManager::networkSceneName() const {
    return session_->flow.sceneName;
}

GameObject& NetworkManager::Spawn(int assetId, Vector3 position, Quaternion rotation, int ownerConnection) {
    return session_->replication.ServerSpawn(static_cast<uint32_t>(assetId), position, rotation,
                                             ownerConnection);
}
void NetworkManager::Despawn(GameObject& obj) {
    if (auto* ni = obj.get<NetworkIdentity>(); ni && ni->isServer) session_->replication.ServerDespawn(*ni);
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
    for (auto& [id, ref] : session_->replication.spawned)
        if (ref && ref->isLocalOwner && ref->isClient && !ref->dontDestroyOnLoad) return &ref->object();
    return nullptr;
}
std::vector<NetworkIdentity*> NetworkManager::spawned() const {
    std::vector<NetworkIdentity*> out;
    for (auto& [id, ref] : session_->replication.spawned)
        if (ref) out.push_back(ref.get());
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->netId < b->netId; });
    return out;
}
NetworkIdentity* NetworkManager::FindSpawned(uint64_t netId) const {
    auto it = session_->replication.spawned.find(netId);
    return it == session_->replication.spawned.end() ? nullptr : it->second.get();
}
void NetworkManager::InjectMessage(int fromConnection, std::span<const uint8_t> bytes) {
    if (session_->mode == NetMode::Offline) return;
    if (session_->isServer() && !session_->peers.count(fromConnection))
        session_->peers[fromConnection].address = "injected";
    session_->HandleMessage(session_->mode == NetMode::Client ? -1 : fromConnection, bytes,
                            NetChannel::Reliable);
}
void NetworkManager::SendRawMessage(std::span<const uint8_t> bytes) {
    NetWriter w;
    w.WriteRaw(bytes);
    session_->ToServer(w);
}

const Prefab* NetworkManager::PrefabForAsset(int assetId) const {
    // The player prefab has an id of its own outside the list; other ids are indices into
    // spawnPrefabs, so its order must match on server and client.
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
    for (auto& [id, ref] : session_->replication.spawned)
        if (ref && ref->ownerConnection == conn) owned.push_back(ref.get());
    for (auto* ni : owned) session_->replication.ServerDespawn(*ni);
}

void NetworkManager::OnServerAddPlayer(int conn) {
    if (!playerPrefab) return;
    Vector3 pos;
    Quaternion rot;
    GetStartPosition(pos, rot);
    GameObject& p = session_->replication.ServerSpawn(kPlayerPrefabAsset, pos, rot, conn);
    ReplacePlayerForConnection(conn, p);
}

void NetworkManager::OnClientDisconnect() {
    StopClient();
}

}  // namespace kavrel
