#pragma once
// Rooms: players gather in the room scene, each shown by a room player with a slot index
// (0 for the host's own) and a ready flag; when every player is ready the server may change to
// the gameplay scene, where each room player's connection gets its game player.
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Network.hpp"

namespace kavrel {

class NetworkRoomPlayer : public NetworkBehaviour {
  public:
    // Synchronised, server to clients: bit 0 and bit 1. A derived player's variables take the
    // bits from kRoomPlayerBits up and travel after these.
    bool readyToBegin = false;
    int index = 0;
    static constexpr int kRoomPlayerBits = 2;

    // The package's command that changes the ready state, sent by the owner's client.
    void CmdChangeReadyState(bool ready);

    virtual void OnClientEnterRoom() {}
    virtual void OnClientExitRoom() {}

    void Awake() override;
    void OnStartClient() override;
    bool OnSerialize(NetWriter& w, bool initialState) final;
    void OnDeserialize(NetReader& r, bool initialState) final;

  protected:
    // The derived variables: all of them when `initial`, else those of `mask` in bit order.
    virtual void SerializeExtra(NetWriter& w, bool initial, uint64_t mask) {}
    virtual void DeserializeExtra(NetReader& r, bool initial, uint64_t mask) {}
    void SetIndex(int i);
    void SetReady(bool r);

  private:
    friend class NetworkRoomManager;
};

class NetworkRoomManager : public NetworkManager {
  public:
    std::string roomScene;
    std::string gameplayScene;
    std::shared_ptr<Prefab> roomPlayerPrefab;  // room players outlive the room scene
    int minPlayers = 1;

    // The server's slots in index order; on a client, the room players it sees, by index.
    std::vector<NetworkRoomPlayer*> roomSlots() const;
    bool allPlayersReady = false;

    // Checks the ready flags and calls the hooks below (server). Slots without a connection
    // count like any other, but the room is never all ready without one that has a connection.
    void ReadyStatusChanged();

    // A slot of the server's own with no connection behind it (a computer player), spawned on
    // every side like a player's room player; null when the room has no room player prefab.
    NetworkRoomPlayer* AddSlotWithoutConnection();
    // Takes a slot without a connection out of the room (a player's slot leaves by its
    // connection dropping).
    void RemoveSlotWithoutConnection(NetworkRoomPlayer& slot);

    // --- hooks ---
    // All ready on the server: by default the server changes to the gameplay scene.
    virtual void OnRoomServerPlayersReady() { ServerChangeScene(gameplayScene); }
    virtual void OnRoomServerPlayersNotReady() {}
    // The gameplay scene has loaded for a player: false keeps the default game player away.
    virtual bool OnRoomServerSceneLoadedForPlayer(int conn, NetworkRoomPlayer& roomPlayer,
                                                  GameObject* gamePlayer) {
        return true;
    }
    virtual void OnRoomClientSceneChanged() {}
    virtual void OnRoomServerDisconnect(int conn) {}
    virtual void OnRoomStopClient() {}
    virtual void OnRoomStopServer() {}
    // The slots changed on this side (a player came, went or moved to another index).
    virtual void OnRoomSlotsChanged() {}

    static constexpr int kRoomPlayerAsset = 0xFFFE;
    const Prefab* PrefabForAsset(int assetId) const override;

    void OnServerAddPlayer(int conn) override;
    void OnServerReady(int conn) override;
    void OnServerDisconnect(int conn) override;
    void OnClientSpawned(NetworkIdentity& id) override;
    void OnClientDespawned(NetworkIdentity& id) override;
    void OnClientSceneChanged() override { OnRoomClientSceneChanged(); }
    void OnStopClient() override { OnRoomStopClient(); }
    void OnStopServer() override { OnRoomStopServer(); }

    NetworkRoomPlayer* roomPlayerFor(int conn) const;

  private:
    void RecalculateIndices();
    std::vector<Ref<NetworkRoomPlayer>> slots_;  // server side
};

}  // namespace kavrel
