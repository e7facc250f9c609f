// Network messages as a peer could send them, handed to a server (as from a connected player)
// and to a client (as from its server): nothing may crash, hang or leak, whatever arrives.
//
// Input: a sequence of [side][length][bytes]: side bit 0 picks the server (0) or the client (1),
// length is one byte. A room player and a car exist on both sides beforehand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "car/CarIfo.hpp"
#include "fuzz/ScratchDir.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetworkRoom.hpp"

using namespace kavrel;

namespace {

constexpr int kPeer = 1000;  // far from the connections ENet hands out
std::filesystem::path g_dir;
std::unique_ptr<Engine> g_engine;
NetworkRoomManager* g_server = nullptr;
NetworkRoomManager* g_client = nullptr;

void Shutdown() {
    g_engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

NetworkRoomManager& Manager(const char* name, std::shared_ptr<Prefab> car,
                            std::shared_ptr<Prefab> roomPlayer) {
    auto& m = SceneManager::GetActiveScene()->add(name).add<NetworkRoomManager>();
    m.spawnPrefabs = {car};
    m.roomPlayerPrefab = roomPlayer;
    m.roomScene = "PacketFixture";
    m.gameplayScene = "PacketFixture";
    m.autoCreatePlayer = false;
    m.port = 0;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetEcho(false);
    g_dir = ScratchDir("packet");
    EngineConfig config;
    config.dataDir = g_dir.string();
    g_engine = std::make_unique<Engine>(config);
    std::atexit(Shutdown);
    // A peer that misbehaves is dropped in the game; here it never is, so every input reaches
    // the decoder.
    Config::Set("net_max_malformed", "1000000000");
    SceneManager::Register("PacketFixture", [](Scene& s) { s.add("World"); });
    SceneManager::LoadScene("PacketFixture");
    g_engine->Step();
    auto car = Resources::RegisterPrefab("PacketFuzz/Car", [](GameObject& g) {
        g.add<NetworkIdentity>().syncTransform = true;
        g.add<CarIfo>();
    });
    auto roomPlayer = Resources::RegisterPrefab("PacketFuzz/RoomPlayer", [](GameObject& g) {
        g.add<NetworkIdentity>();
        g.add<NetworkRoomPlayer>();
    });
    g_server = &Manager("Server", car, roomPlayer);
    if (!g_server->StartServer()) std::abort();
    g_client = &Manager("Client", car, roomPlayer);
    g_client->port = g_server->boundPort();  // loopback only
    if (!g_client->StartClient()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What the server owns for the fuzzing peer.
    if (g_server->spawned().empty()) {
        g_server->InjectMessage(kPeer, std::span<const uint8_t>{});
        g_server->Spawn(0, {}, Quaternion::identity(), kPeer);
    }
    size_t i = 0;
    for (int n = 0; n < 16 && i + 2 <= size; ++n) {
        bool toClient = data[i] & 1;
        size_t len = data[i + 1];
        i += 2;
        if (len > size - i) len = size - i;
        std::span<const uint8_t> msg(data + i, len);
        i += len;
        if (toClient)
            g_client->InjectMessage(0, msg);
        else
            g_server->InjectMessage(kPeer, msg);
    }
    // Destroys and scene changes take effect at the end of a frame.
    g_engine->Step();
    if (g_client->spawned().size() > 64)
        for (auto* ni : g_client->spawned()) Destroy(ni->object());
    return 0;
}
