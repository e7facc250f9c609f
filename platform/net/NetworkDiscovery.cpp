#include "platform/net/NetworkDiscovery.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/NetWire.hpp"
#include "platform/net/detail/EnetGlobal.hpp"

namespace kavrel {

namespace {

constexpr uint8_t kVersion = 2;
constexpr size_t kMaxDirectTargets = 64;
constexpr int kMaxDatagramsPerFrame = 64;

int DiscoveryPort() {
    // Clamped so the later casts to 16 bits lose nothing: 70000 becomes 65535 and 0 becomes 1. The
    // host binds this port and the searcher sends to it, so both need the same setting.
    return std::clamp(Config::GetInt("net_discovery_port", 47777), 1, 65535);
}

void Close(int& s) {
    if (s >= 0) enet_socket_destroy(static_cast<ENetSocket>(s));
    // Resetting the handle makes a second close harmless, as when the destructor runs after
    // OnDestroy.
    s = -1;
}

bool HasMagic(NetReader& r, uint8_t kind) {
    const char magic[] = {'K', 'V', 'R', 'L'};
    for (char m : magic) {
        if (r.remaining() < 1) return false;
        // Read byte by byte through the boolean-free path: a packed uint32 of one byte.
        uint32_t b = r.ReadUInt32();
        if (!r.ok() || b != static_cast<uint8_t>(m)) return false;
    }
    // Leaves the reader just past the header, ready for the payload; kind is read before version,
    // the order PutMagic wrote them in.
    return r.ReadUInt32() == kind && r.ReadUInt32() == kVersion && r.ok();
}

void PutMagic(NetWriter& w, uint8_t kind) {
    for (char m : {'K', 'V', 'R', 'L'}) w.WriteUInt32(static_cast<uint8_t>(m));
    w.WriteUInt32(kind);
    w.WriteUInt32(kVersion);
}

}  // namespace

double NetworkDiscovery::RealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NetworkDiscovery::SetDirectTargets(std::vector<std::string> addresses) {
    if (addresses.size() > kMaxDirectTargets) addresses.resize(kMaxDirectTargets);
    direct_ = std::move(addresses);
}

NetworkDiscovery::~NetworkDiscovery() {
    StopDiscovery();
}

std::vector<std::string> NetworkDiscovery::BroadcastTargets() {
    std::vector<std::string> out;
    std::string configured = Config::Get("net_discovery_broadcast");
    if (!configured.empty()) {
        std::stringstream ss(configured);
        std::string a;
        while (std::getline(ss, a, ','))
            if (!a.empty()) out.push_back(a);
        return out;
    }
    out.push_back("255.255.255.255");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // ifa_broadaddr is a broadcast address only when IFF_BROADCAST is set; on a
            // point-to-point link the same storage may hold the peer's address.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                !i->ifa_broadaddr)
                continue;
            char buf[INET_ADDRSTRLEN] = {};
            auto* sin = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
            // Interfaces on one subnet share a broadcast address, which is asked only once.
            if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf) &&
                std::find(out.begin(), out.end(), buf) == out.end())
                out.push_back(buf);
        }
        freeifaddrs(list);
    }
    return out;
}

bool NetworkDiscovery::AdvertiseServer(std::string roomName, int gamePort) {
    detail::EnsureEnet();
    // The old socket is closed before the new bind, so advertising again does not compete with
    // itself for the port; if a later step fails, nothing is advertised.
    Close(advertise_);
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return false;
    enet_socket_set_option(s, ENET_SOCKOPT_REUSEADDR, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    a.port = static_cast<enet_uint16>(DiscoveryPort());
    if (enet_socket_bind(s, &a) != 0) {
        Log::Error("Cannot advertise the room on port " + std::to_string(a.port));
        enet_socket_destroy(s);
        return false;
    }
    advertise_ = static_cast<int>(s);
    roomName_ = std::move(roomName);
    gamePort_ = gamePort;
    Log::Info("Advertising room " + Log::OneLine(roomName_) + " on port " + std::to_string(a.port));
    return true;
}

bool NetworkDiscovery::StartDiscovery() {
    detail::EnsureEnet();
    Close(search_);
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return false;
    enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress any;
    any.host = ENET_HOST_ANY;
    // Port 0 lets the system pick a free one. Hosts reply to the port a request came from, so a
    // searcher and a host can share a machine.
    any.port = 0;
    if (enet_socket_bind(s, &any) != 0) {
        enet_socket_destroy(s);
        return false;
    }
    search_ = static_cast<int>(s);
    nextAsk_ = 0;
    Ask();
    return true;
}

void NetworkDiscovery::StopDiscovery() {
    Close(advertise_);
    Close(search_);
}

void NetworkDiscovery::Ask() {
    if (search_ < 0) return;
    NetWriter w;
    PutMagic(w, 'Q');
    ENetBuffer buf;
    buf.data = const_cast<uint8_t*>(w.data().data());
    buf.dataLength = w.size();
    std::vector<std::string> targets = BroadcastTargets();
    for (auto& d : direct_)
        if (std::find(targets.begin(), targets.end(), d) == targets.end()) targets.push_back(d);
    for (auto& target : targets) {
        // "address" on the discovery port, or "address:port".
        std::string host = target;
        int port = DiscoveryPort();
        if (size_t colon = target.find(':'); colon != std::string::npos) {
            host = target.substr(0, colon);
            auto [end, ec] = std::from_chars(target.data() + colon + 1, target.data() + target.size(), port);
            if (ec != std::errc() || end != target.data() + target.size() || port <= 0 || port > 65535)
                continue;
        }
        ENetAddress a;
        if (enet_address_set_host_ip(&a, host.c_str()) != 0) continue;
        a.port = static_cast<enet_uint16>(port);
        enet_socket_send(static_cast<ENetSocket>(search_), &a, &buf, 1);
    }
    askedAt_ = RealNow();
    nextAsk_ = askedAt_ + 1.0;
}

void NetworkDiscovery::Update() {
    uint8_t data[1500];
    ENetBuffer buf;
    buf.data = data;
    buf.dataLength = sizeof data;
    ENetAddress from;
    for (int n = 0; n < kMaxDatagramsPerFrame && advertise_ >= 0; ++n) {
        int got = enet_socket_receive(static_cast<ENetSocket>(advertise_), &from, &buf, 1);
        if (got <= 0) break;
        NetReader r(std::span<const uint8_t>(data, static_cast<size_t>(got)));
        if (!HasMagic(r, 'Q') || !r.atEnd()) continue;
        NetWriter w;
        PutMagic(w, 'A');
        w.WriteUInt32(static_cast<uint32_t>(gamePort_));
        w.WriteString(roomName_);
        w.WriteUInt32(static_cast<uint32_t>(std::max(0, players_)));
        w.WriteUInt32(static_cast<uint32_t>(std::max(0, places_)));
        ENetBuffer out;
        out.data = const_cast<uint8_t*>(w.data().data());
        out.dataLength = w.size();
        enet_socket_send(static_cast<ENetSocket>(advertise_), &from, &out, 1);
    }
    for (int n = 0; n < kMaxDatagramsPerFrame && search_ >= 0; ++n) {
        int got = enet_socket_receive(static_cast<ENetSocket>(search_), &from, &buf, 1);
        if (got <= 0) break;
        NetReader r(std::span<const uint8_t>(data, static_cast<size_t>(got)));
        if (!HasMagic(r, 'A')) continue;
        DiscoveredRoom room;
        uint32_t port = r.ReadUInt32();
        room.roomName = r.ReadString();
        uint32_t players = r.ReadUInt32(), places = r.ReadUInt32();
        if (!r.ok() || !r.atEnd() || port == 0 || port > 65535 || players > 1024 || places > 1024) continue;
        room.port = static_cast<int>(port);
        room.players = static_cast<int>(players);
        room.places = static_cast<int>(places);
        room.heardAt = RealNow();
        // Answers come within a second of the question they answer.
        room.roundTripMs = static_cast<int>(std::lround((room.heardAt - askedAt_) * 1000));
        char ip[64] = {};
        enet_address_get_host_ip(&from, ip, sizeof ip);
        room.address = ip;
        auto same = [&](const DiscoveredRoom& d) { return d.address == room.address && d.port == room.port; };
        auto it = std::find_if(discoveredServers.begin(), discoveredServers.end(), same);
        if (it == discoveredServers.end())
            discoveredServers.push_back(room);
        else
            *it = room;
        if (OnServerFound) OnServerFound(room);
        if (search_ < 0) break;  // the handler joined and stopped the search
    }
    if (search_ >= 0 && RealNow() >= nextAsk_) Ask();
}

}  // namespace kavrel
