// The room flow: the server welcomes each connection with its number and its scene, tells every
// connection when it changes scene, and counts a connection in once it says it has loaded the
// scene; only then does it get the world and, when it asks, its player.
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/detail/Session.hpp"

namespace kavrel {

void RoomFlow::Welcome(int conn) {
    NetWriter w;
    w.WriteUInt32(kWelcome);
    w.WriteUInt32(static_cast<uint32_t>(conn));
    w.WriteString(sceneName);
    s_.ToClient(conn, w);
}

void RoomFlow::ServerChangeScene(const std::string& scene) {
    if (!s_.isServer()) return;
    sceneName = scene;
    for (auto& [c, p] : s_.peers) p.ready = false;
    NetWriter w;
    w.WriteUInt32(kSceneChange);
    w.WriteString(scene);
    s_.ToAllClients(w);
    SceneManager::LoadScene(scene);
    pendingScene_ = scene;
}

bool RoomFlow::OnServerMessage(uint32_t kind, int conn, NetReader& r) {
    auto pit = s_.peers.find(conn);
    if (pit == s_.peers.end()) return kind == kReady || kind == kAddPlayer;
    NetSession::Peer& peer = pit->second;
    switch (kind) {
        case kReady: {
            std::string scene = r.ReadString();
            if (!r.ok() || !r.atEnd()) return s_.Malformed(conn, "truncated ready"), true;
            if (scene != sceneName || peer.ready) return true;  // a scene the server has left, or again
            peer.ready = true;
            peer.joined = true;
            s_.replication.SendWorldTo(conn);
            s_.mgr.OnServerReady(conn);
            return true;
        }
        case kAddPlayer:
            if (!r.atEnd()) return s_.Malformed(conn, "truncated add-player"), true;
            if (peer.ready && !peer.player) s_.mgr.OnServerAddPlayer(conn);
            return true;
        default:
            return false;
    }
}

bool RoomFlow::OnClientMessage(uint32_t kind, NetReader& r) {
    switch (kind) {
        case kWelcome: {
            uint32_t conn = r.ReadUInt32();
            std::string scene = r.ReadString();
            if (!r.ok() || !r.atEnd()) return s_.Malformed(-1, "truncated welcome"), true;
            s_.localConnection = static_cast<int>(conn);
            Log::Info("Connected as player " + std::to_string(conn));
            s_.mgr.OnClientConnect();
            ClientChangeScene(scene);
            return true;
        }
        case kSceneChange: {
            std::string scene = r.ReadString();
            if (!r.ok() || !r.atEnd()) return s_.Malformed(-1, "truncated scene change"), true;
            ClientChangeScene(scene);
            return true;
        }
        default:
            return false;
    }
}

void RoomFlow::ClientChangeScene(const std::string& scene) {
    if (s_.mode == NetMode::Host) return;
    // Copies that live in the old scene go with it; the server spawns the new ones.
    sceneName = scene;
    // A server without a scene of its own, or one this side is in already: ready at once.
    if (scene.empty() || SceneManager::ActiveSceneName() == scene) {
        pendingScene_.clear();
        SceneLoaded();
        return;
    }
    SceneManager::LoadScene(scene);
    pendingScene_ = scene;
}

void RoomFlow::SceneLoaded() {
    s_.mgr.OnClientSceneChanged();
    if (s_.mode == NetMode::Client) {
        NetWriter w;
        w.WriteUInt32(kReady);
        w.WriteString(sceneName);
        s_.ToServer(w);
        bool havePlayer = false;
        for (auto& [id, ref] : s_.replication.spawned)
            if (ref && ref->isLocalOwner && !ref->dontDestroyOnLoad) havePlayer = true;
        if (s_.mgr.autoCreatePlayer && !havePlayer) {
            NetWriter a;
            a.WriteUInt32(kAddPlayer);
            s_.ToServer(a);
        }
    } else if (s_.mode == NetMode::Host) {
        auto it = s_.peers.find(0);
        if (it != s_.peers.end()) {
            it->second.ready = true;
            s_.mgr.OnServerReady(0);
            if (s_.mgr.autoCreatePlayer && !it->second.player) s_.mgr.OnServerAddPlayer(0);
        }
    }
}

void RoomFlow::Update() {
    if (pendingScene_.empty() || SceneManager::ActiveSceneName() != pendingScene_) return;
    std::string scene = pendingScene_;
    pendingScene_.clear();
    if (s_.mode == NetMode::Client) {
        SceneLoaded();
    } else {
        s_.mgr.OnServerSceneChanged(scene);
        if (s_.mode == NetMode::Host) SceneLoaded();
    }
}

void RoomFlow::Reset() {
    pendingScene_.clear();
}

}  // namespace kavrel
