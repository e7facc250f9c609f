// Replication: the server spawns every networked object on every ready client with its full
// state, sends each behaviour's changes at the send rate, and carries commands and client calls
// by their registered number.
#include <algorithm>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/detail/Session.hpp"

namespace kavrel {

namespace {
constexpr uint32_t kEndOfStates = 0xFFFF;

uint32_t IndexOf(NetworkIdentity& ni, NetworkBehaviour& b) {
    auto it = std::find(ni.behaviours.begin(), ni.behaviours.end(), &b);
    return static_cast<uint32_t>(it - ni.behaviours.begin());
}

// A call's name for a log line, or its number when this side has none by it.
std::string CallName(const NetworkBehaviour& b, int call) {
    const auto& calls = b.calls();
    return call >= 0 && static_cast<size_t>(call) < calls.size() ? calls[static_cast<size_t>(call)].name
                                                                 : "call " + std::to_string(call);
}
}  // namespace

const Prefab* Replication::PrefabFor(uint32_t assetId) const {
    return assetId > 0xFFFF ? nullptr : s_.mgr.PrefabForAsset(static_cast<int>(assetId));
}

NetworkIdentity* Replication::Find(uint64_t id) const {
    auto it = spawned.find(id);
    return it == spawned.end() ? nullptr : it->second.get();
}

GameObject& Replication::Instantiate(const Prefab& prefab, uint32_t assetId, uint64_t id, Vector3 pos,
                                     Quaternion rot, bool isServerCopy, bool isClientCopy, int owner,
                                     bool ownedHere) {
    Prefab wrap;
    wrap.name = prefab.name;
    NetworkManager* m = &s_.mgr;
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
    NetSession::TopologyChanged();
    return obj;
}

void Replication::WriteSpawn(NetWriter& w, NetworkIdentity& ni, int forConn) {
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

GameObject& Replication::ServerSpawn(uint32_t assetId, Vector3 pos, Quaternion rot, int owner) {
    const Prefab* prefab = PrefabFor(assetId);
    static Prefab empty;
    if (!prefab) prefab = &empty;
    uint64_t id = nextNetId_++;
    bool host = s_.mode == NetMode::Host;
    GameObject& obj = Instantiate(*prefab, assetId, id, pos, rot, true, host, owner, host && owner == 0);
    auto& ni = *obj.get<NetworkIdentity>();
    for (auto* b : ni.behaviours) b->OnStartServer();
    if (host) {
        for (auto* b : ni.behaviours) b->OnStartClient();
        if (ni.isLocalOwner)
            for (auto* b : ni.behaviours) b->OnStartLocalPlayer();
        s_.mgr.OnClientSpawned(ni);
    }
    for (auto& [c, p] : s_.peers)
        if (p.ready && p.remote) {
            NetWriter w;
            WriteSpawn(w, ni, c);
            s_.ToClient(c, w);
        }
    for (auto* b : ni.behaviours) b->syncVarDirtyBits = 0;
    return obj;
}

void Replication::ServerDespawn(NetworkIdentity& ni) {
    uint64_t id = ni.netId;
    spawned.erase(id);
    NetSession::TopologyChanged();
    s_.followers.Forget(id);
    NetWriter w;
    w.WriteUInt32(kDespawn);
    w.WriteUInt64(id);
    s_.ToReadyClients(w);
    if (ni.isClient) {
        for (auto* b : ni.behaviours) b->OnStopClient();
        s_.mgr.OnClientDespawned(ni);
    }
    for (auto& [c, p] : s_.peers)
        if (p.player.get() == &ni) p.player.reset();
    Destroy(ni.object());
}

void Replication::SendWorldTo(int conn) {
    std::vector<NetworkIdentity*> all;
    for (auto& [id, ref] : spawned)
        if (ref) all.push_back(ref.get());
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->netId < b->netId; });
    for (auto* ni : all) {
        NetWriter w;
        WriteSpawn(w, *ni, conn);
        s_.ToClient(conn, w);
    }
}

void Replication::SendStates() {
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
        s_.ToReadyClients(w);
    }
}

void Replication::Command(NetworkBehaviour& b, int call, const NetWriter& args) {
    auto* ni = b.identity();
    if (!ni || !ni->isClient || s_.mode == NetMode::Offline || s_.mode == NetMode::Server) {
        Log::Error("Command " + CallName(b, call) + " called on server.");
        return;
    }
    if (!ni->isLocalOwner) {
        Log::Warning("Command " + CallName(b, call) + " from a player that does not own the object: dropped");
        return;
    }
    if (s_.mode == NetMode::Host) {
        NetReader a(args.data());
        b.calls()[static_cast<size_t>(call)].handler(a);
        s_.statesDue = true;
        return;
    }
    NetWriter w;
    w.WriteUInt32(kCommand);
    w.WriteUInt64(ni->netId);
    w.WriteUInt32(IndexOf(*ni, b));
    w.WriteUInt32(static_cast<uint32_t>(call));
    w.WriteBytes(args.data());
    s_.ToServer(w);
}

void Replication::CallClients(NetworkBehaviour& b, int call, const NetWriter& args) {
    auto* ni = b.identity();
    if (!ni || !ni->isServer || !s_.isServer()) {
        Log::Error("Client call " + CallName(b, call) + " called on client.");
        return;
    }
    NetWriter w;
    w.WriteUInt32(kClientCall);
    w.WriteUInt64(ni->netId);
    w.WriteUInt32(IndexOf(*ni, b));
    w.WriteUInt32(static_cast<uint32_t>(call));
    w.WriteBytes(args.data());
    s_.ToReadyClients(w);
    if (s_.mode == NetMode::Host) {
        NetReader a(args.data());
        b.calls()[static_cast<size_t>(call)].handler(a);
    }
}

NetworkBehaviour* Replication::BehaviourFor(NetReader& r, NetworkIdentity*& ni) {
    uint64_t id = r.ReadUInt64();
    uint32_t index = r.ReadUInt32();
    if (!r.ok()) return nullptr;
    ni = Find(id);
    if (!ni || index >= ni->behaviours.size()) return nullptr;
    return ni->behaviours[index];
}

bool Replication::OnServerMessage(uint32_t kind, int conn, NetReader& r) {
    if (kind != kCommand) return false;
    NetworkIdentity* ni = nullptr;
    NetworkBehaviour* b = BehaviourFor(r, ni);
    uint32_t call = r.ReadUInt32();
    auto args = r.ReadBytes();
    if (!r.ok() || !r.atEnd()) return s_.Malformed(conn, "truncated command"), true;
    if (!b) return true;  // an object already gone: not the peer's fault
    const auto& calls = b->calls();
    if (call >= calls.size() || !calls[call].command)
        return s_.Malformed(conn, "unknown command " + std::to_string(call)), true;
    const std::string& name = calls[call].name;
    if (ni->ownerConnection != conn)
        return s_.Malformed(conn, "command " + name + " for an object it does not own"), true;
    NetReader a(args);
    calls[call].handler(a);
    s_.statesDue = true;
    if (!a.ok()) s_.Malformed(conn, "bad arguments for " + name);
    return true;
}

bool Replication::OnClientMessage(uint32_t kind, NetReader& r) {
    switch (kind) {
        case kSpawn: {
            uint64_t id = r.ReadUInt64();
            uint32_t asset = r.ReadUInt32();
            bool owned = r.ReadBool();
            Vector3 pos = r.ReadVector3();
            Quaternion rot = r.ReadQuaternion();
            uint32_t count = r.ReadUInt32();
            if (!r.ok()) return s_.Malformed(-1, "truncated spawn"), true;
            const Prefab* prefab = PrefabFor(asset);
            if (!prefab) return s_.Malformed(-1, "spawn of unknown object " + std::to_string(asset)), true;
            if (spawned.count(id)) return true;  // already here
            std::vector<std::span<const uint8_t>> states;
            for (uint32_t i = 0; i < count && r.ok(); ++i) states.push_back(r.ReadBytes());
            if (!r.ok() || !r.atEnd()) return s_.Malformed(-1, "truncated spawn"), true;
            GameObject& obj = Instantiate(*prefab, asset, id, pos, rot, false, true, -1, owned);
            auto& ni = *obj.get<NetworkIdentity>();
            for (size_t i = 0; i < ni.behaviours.size() && i < states.size(); ++i) {
                NetReader st(states[i]);
                ni.behaviours[i]->OnDeserialize(st, true);
                if (!st.ok()) s_.Malformed(-1, "bad state in spawn of " + std::to_string(id));
            }
            for (auto* b : ni.behaviours) b->OnStartClient();
            if (owned)
                for (auto* b : ni.behaviours) b->OnStartLocalPlayer();
            s_.mgr.OnClientSpawned(ni);
            return true;
        }
        case kDespawn: {
            uint64_t id = r.ReadUInt64();
            if (!r.ok() || !r.atEnd()) return s_.Malformed(-1, "truncated despawn"), true;
            auto it = spawned.find(id);
            if (it == spawned.end()) return true;
            Ref<NetworkIdentity> ref = it->second;
            spawned.erase(it);
            NetSession::TopologyChanged();
            s_.followers.Forget(id);
            if (ref) {
                for (auto* b : ref->behaviours) b->OnStopClient();
                s_.mgr.OnClientDespawned(*ref);
                Destroy(ref->object());
            }
            return true;
        }
        case kState: {
            uint64_t id = r.ReadUInt64();
            if (!r.ok()) return s_.Malformed(-1, "truncated state"), true;
            NetworkIdentity* ni = Find(id);
            for (int guard = 0; guard < 64; ++guard) {
                uint32_t index = r.ReadUInt32();
                if (!r.ok() || index == kEndOfStates) break;
                auto part = r.ReadBytes();
                if (!r.ok()) break;
                if (!ni || index >= ni->behaviours.size()) continue;
                NetReader st(part);
                ni->behaviours[index]->OnDeserialize(st, false);
                if (!st.ok()) s_.Malformed(-1, "bad state update for " + std::to_string(id));
            }
            if (!r.ok() || !r.atEnd()) s_.Malformed(-1, "truncated state");
            return true;
        }
        case kClientCall: {
            NetworkIdentity* ni = nullptr;
            NetworkBehaviour* b = BehaviourFor(r, ni);
            uint32_t call = r.ReadUInt32();
            auto args = r.ReadBytes();
            if (!r.ok() || !r.atEnd()) return s_.Malformed(-1, "truncated client call"), true;
            if (!b) return true;
            const auto& calls = b->calls();
            if (call >= calls.size() || calls[call].command)
                return s_.Malformed(-1, "unknown client call " + std::to_string(call)), true;
            NetReader a(args);
            calls[call].handler(a);
            if (!a.ok()) s_.Malformed(-1, "bad arguments for " + calls[call].name);
            return true;
        }
        default:
            return false;
    }
}

void Replication::DestroyAll() {
    auto objs = std::move(spawned);
    spawned.clear();
    NetSession::TopologyChanged();
    for (auto& [id, ref] : objs)
        if (ref) {
            if (ref->isClient)
                for (auto* b : ref->behaviours) b->OnStopClient();
            Destroy(ref->object());
        }
}

}  // namespace kavrel
