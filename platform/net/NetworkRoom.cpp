#include "platform/net/NetworkRoom.hpp"

#include <algorithm>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

// ---------- NetworkRoomPlayer ----------

void NetworkRoomPlayer::Awake() {
    RegisterCommand("CmdChangeReadyState", [this](NetReader& a) {
        bool ready = a.ReadBool();
        if (!a.ok()) return;
        SetReady(ready);
        if (auto* room = dynamic_cast<NetworkRoomManager*>(manager())) room->ReadyStatusChanged();
    });
}

void NetworkRoomPlayer::OnStartClient() {
    auto* room = dynamic_cast<NetworkRoomManager*>(manager());
    if (room && SceneManager::ActiveSceneName() == room->roomScene) OnClientEnterRoom();
}

void NetworkRoomPlayer::CmdChangeReadyState(bool ready) {
    NetWriter w;
    w.WriteBool(ready);
    SendCommand("CmdChangeReadyState", w);
}

void NetworkRoomPlayer::SetIndex(int i) {
    // The argument is a mask, not a bit number: 2 marks index and 1 marks readyToBegin, matching
    // the tests in OnSerialize. An unchanged value marks nothing.
    if (i != index) index = i, SetSyncVarDirtyBit(2);
}
void NetworkRoomPlayer::SetReady(bool r) {
    if (r != readyToBegin) readyToBegin = r, SetSyncVarDirtyBit(1);
}

bool NetworkRoomPlayer::OnSerialize(NetWriter& w, bool initial) {
    if (initial) {
        w.WriteBool(readyToBegin);
        w.WriteInt32(index);
        SerializeExtra(w, true, ~uint64_t{0});
        return true;
    }
    // A delta starts with its mask so the reader knows which fields follow: with only index
    // changed, that is 2 and then the index. A mask of 0 is still written.
    uint64_t mask = syncVarDirtyBits;
    w.WriteUInt64(mask);
    if (mask & 1) w.WriteBool(readyToBegin);
    if (mask & 2) w.WriteInt32(index);
    SerializeExtra(w, false, mask);
    return mask != 0;
}

void NetworkRoomPlayer::OnDeserialize(NetReader& r, bool initial) {
    // Initial data carries no mask, so every bit is taken as set; the reads must stay in
    // OnSerialize's order.
    uint64_t mask = initial ? ~uint64_t{0} : r.ReadUInt64();
    int oldIndex = index;
    if (mask & 1) readyToBegin = r.ReadBool();
    if (mask & 2) index = r.ReadInt32();
    DeserializeExtra(r, initial, mask);
    // The hook waits until the derived variables are read too. Initial data skips it, since
    // OnClientSpawned announces a new room player.
    if (!initial && index != oldIndex)
        if (auto* room = dynamic_cast<NetworkRoomManager*>(manager())) room->OnRoomSlotsChanged();
}

// ---------- NetworkRoomManager ----------

std::vector<NetworkRoomPlayer*> NetworkRoomManager::roomSlots() const {
    std::vector<NetworkRoomPlayer*> out;
    if (isServer()) {
        for (auto& s : slots_)
            if (s) out.push_back(s.get());
        return out;
    }
    for (auto* ni : spawned())
        if (auto* rp = ni->object().get<NetworkRoomPlayer>()) out.push_back(rp);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->index < b->index; });
    return out;
}

const Prefab* NetworkRoomManager::PrefabForAsset(int assetId) const {
    if (assetId == kRoomPlayerAsset) return roomPlayerPrefab.get();
    return NetworkManager::PrefabForAsset(assetId);
}

NetworkRoomPlayer* NetworkRoomManager::roomPlayerFor(int conn) const {
    for (auto& s : slots_)
        if (s && s->connectionToClient() == conn) return s.get();
    return nullptr;
}

void NetworkRoomManager::RecalculateIndices() {
    // A despawned player's object goes at the end of the frame; its slot goes now.
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                                [](auto& r) { return !r || r->destroyed() || r->object().destroyed(); }),
                 slots_.end());
    // The index follows the position: when slot 1 of 0, 1, 2 goes, slot 2 becomes 1 and is the
    // only one SetIndex marks dirty.
    for (size_t i = 0; i < slots_.size(); ++i) slots_[i]->SetIndex(static_cast<int>(i));
}

void NetworkRoomManager::OnServerAddPlayer(int conn) {
    // A connection holds at most one slot, so a repeated request changes nothing.
    if (roomPlayerFor(conn)) return;
    if (!roomPlayerPrefab) return NetworkManager::OnServerAddPlayer(conn);
    // The room player is the connection's player until the game gives it its own.
    Vector3 pos;
    Quaternion rot;
    GetStartPosition(pos, rot);
    GameObject& p = Spawn(kRoomPlayerAsset, pos, rot, conn);
    ReplacePlayerForConnection(conn, p);
    auto* rp = p.get<NetworkRoomPlayer>();
    if (!rp) return;
    slots_.push_back(Ref<NetworkRoomPlayer>(rp));
    RecalculateIndices();
    // Cleared so that a newcomer who is already ready counts as a fresh change and the all-ready
    // hook can fire again.
    allPlayersReady = false;
    ReadyStatusChanged();
    OnRoomSlotsChanged();
}

NetworkRoomPlayer* NetworkRoomManager::AddSlotWithoutConnection() {
    if (!isServer() || !roomPlayerPrefab) return nullptr;
    GameObject& p = Spawn(kRoomPlayerAsset, {}, Quaternion::identity(), -1);
    auto* rp = p.get<NetworkRoomPlayer>();
    if (!rp) {
        Despawn(p);
        return nullptr;
    }
    slots_.push_back(Ref<NetworkRoomPlayer>(rp));
    RecalculateIndices();
    ReadyStatusChanged();
    OnRoomSlotsChanged();
    return rp;
}

void NetworkRoomManager::RemoveSlotWithoutConnection(NetworkRoomPlayer& slot) {
    if (!isServer() || slot.connectionToClient() >= 0) return;
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](auto& r) { return r.get() == &slot; });
    if (it == slots_.end()) return;
    slots_.erase(it);
    Despawn(slot.object());
    RecalculateIndices();
    ReadyStatusChanged();
    OnRoomSlotsChanged();
}

void NetworkRoomManager::ReadyStatusChanged() {
    int ready = 0, total = 0, connected = 0;
    for (auto* s : roomSlots()) {
        ++total;
        if (s->readyToBegin) ++ready;
        if (s->connectionToClient() >= 0) ++connected;
    }
    // With minPlayers 2, one ready player and one ready computer slot pass (total 2, ready 2,
    // connected 1); two computer slots alone fail on connected.
    if (total >= minPlayers && connected > 0 && ready == total) {
        bool was = allPlayersReady;
        allPlayersReady = true;
        // This hook fires only on the change to all ready, and only in the room scene; the
        // not-ready hook below fires on every failing check.
        if (!was && SceneManager::ActiveSceneName() == roomScene) OnRoomServerPlayersReady();
    } else {
        allPlayersReady = false;
        OnRoomServerPlayersNotReady();
    }
}

void NetworkRoomManager::OnServerReady(int conn) {
    if (SceneManager::ActiveSceneName() != gameplayScene) return;
    auto* rp = roomPlayerFor(conn);
    if (!rp) return;
    GameObject* gamePlayer = nullptr;
    if (playerPrefab) {
        Vector3 pos;
        Quaternion rot;
        GetStartPosition(pos, rot);
        gamePlayer = &Spawn(kPlayerPrefabAsset, pos, rot, conn);
    }
    // The hook sees the game player already spawned but not yet handed to the connection, or null
    // without a playerPrefab. It may destroy it, hence the check below.
    if (!OnRoomServerSceneLoadedForPlayer(conn, *rp, gamePlayer)) return;
    if (gamePlayer && !gamePlayer->destroyed()) ReplacePlayerForConnection(conn, *gamePlayer);
}

void NetworkRoomManager::OnServerDisconnect(int conn) {
    NetworkManager::OnServerDisconnect(conn);
    // The base class runs first, so whatever it despawns loses its slot here. Readiness is checked
    // after the disconnect hook, so slots the hook adds are counted.
    RecalculateIndices();
    OnRoomServerDisconnect(conn);
    ReadyStatusChanged();
    OnRoomSlotsChanged();
}

void NetworkRoomManager::OnClientSpawned(NetworkIdentity& id) {
    if (id.object().get<NetworkRoomPlayer>()) OnRoomSlotsChanged();
}
void NetworkRoomManager::OnClientDespawned(NetworkIdentity& id) {
    if (auto* rp = id.object().get<NetworkRoomPlayer>()) {
        rp->OnClientExitRoom();
        OnRoomSlotsChanged();
    }
}

}  // namespace kavrel
