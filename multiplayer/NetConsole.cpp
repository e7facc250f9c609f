#include "multiplayer/NetConsole.hpp"

#include <charconv>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "car/CarDressing.hpp"
#include "car/CarIfo.hpp"
#include "car/CarRig.hpp"
#include "city/PlayerControls.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "multiplayer/NetNotice.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "multiplayer/RoomList.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"

namespace kavrel {

namespace {

// These names are part of the command language: until-net compares its target with them as text,
// so renaming one breaks the scripts that wait for it.
const char* ModeName(NetMode m) {
    switch (m) {
        case NetMode::Server:
            return "server";
        case NetMode::Client:
            return "client";
        case NetMode::Host:
            return "host";
        default:
            return "offline";
    }
}

NetworkRoomManagerExt* Room() {
    if (auto* r = NetworkRoomManagerExt::Get()) return r;
    return FindObjectOfType<NetworkRoomManagerExt>(true);
}

// Collected anew from the spawned objects, skipping those without a CarIfo. Cars can come and go
// while the engine steps, so use the pointers only until the next step.
std::vector<CarIfo*> Cars() {
    std::vector<CarIfo*> out;
    if (auto* r = Room())
        for (auto* ni : r->spawned())
            if (auto* c = ni->object().get<CarIfo>()) out.push_back(c);
    return out;
}

std::string Hex(const Color& c) {
    Color32 b = Color32::From(c);
    // Eight hex digits and the terminating zero. Opaque red, 255 0 0 255, comes out as FF0000FF.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b.r, b.g, b.b, b.a);
    return buf;
}

// Stream formatting drops trailing zeros, so 0.5 prints as 0.5, where std::to_string would give
// 0.500000.
std::string Num(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

bool ParseDouble(std::string_view s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text has to be a number from 0 to 600: "5s" leaves a rest and fails, as does an
    // empty text. The two comparisons also refuse NaN, which from_chars can produce.
    return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= 600;
}

// What `until-net` counts.
long Measure(const std::string& what) {
    auto* r = Room();
    if (what == "connections") return r ? static_cast<long>(r->connectionCount()) : 0;
    if (what == "slots") return r ? static_cast<long>(r->roomSlots().size()) : 0;
    if (what == "ready") {
        long n = 0;
        if (r)
            for (auto* s : r->roomSlots()) n += s->readyToBegin ? 1 : 0;
        return n;
    }
    if (what == "cars") return static_cast<long>(Cars().size());
    if (what == "dressed") {
        long n = 0;
        for (auto* c : Cars()) n += c->dressed ? 1 : 0;
        return n;
    }
    // Marks an unknown name. Real counts are never negative, so until-net can check the name with
    // one call before it starts to wait.
    return -1;
}

// Steps frames until `done` or `seconds` of real time, one frame per frame time, so the game's
// clock keeps pace with the wall clock the peers' time-outs, send rates and interpolation run on.
bool StepReal(Engine& e, double seconds, const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    // Measured on the steady clock, so a change of the system time neither shortens nor lengthens
    // the wait.
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(e.config().frameTime));
    auto next = Clock::now();
    while (true) {
        // The condition is tested before the limit, so a limit of 0 still succeeds when it already
        // holds, and a state reached in the last frame counts. Without a condition the function
        // can only return false.
        if (done && done()) return true;
        if (Clock::now() >= end || e.quitRequested()) return false;
        e.Step();
        // Counts on from the previous deadline and not from the end of the step, so the sleep
        // takes up what the step left over: with a frame time of 20 ms and a step of 5 ms it
        // sleeps about 15 ms.
        next += frame;
        // A late frame does not make the next ones rush to catch up.
        if (next < Clock::now()) next = Clock::now();
        std::this_thread::sleep_until(next);
    }
}

// The session's traffic so far: payload bytes, wire bytes (ENet's headers included), messages.
std::string NetStatsLine() {
    auto* r = Room();
    if (!r) return "error: no session";
    const NetStats& s = r->stats();
    return "sent=" + std::to_string(s.bytesSent) + " received=" + std::to_string(s.bytesReceived) +
           " wire_sent=" + std::to_string(s.wireBytesSent) +
           " wire_received=" + std::to_string(s.wireBytesReceived) +
           " messages_sent=" + std::to_string(s.messagesSent) +
           " messages_received=" + std::to_string(s.messagesReceived) +
           " malformed=" + std::to_string(s.malformedDropped);
}

// How smoothly each car moved over a window of real time, frame by frame: the largest
// single-frame jump and the mean speed. A remote car that snaps shows a jump far above what its
// speed explains; a frozen one shows no speed.
std::string Smoothness(Engine& e, double seconds) {
    struct Track {
        int car = 0;
        bool owned = false;
        Vector3 last{};
        double path = 0, maxJump = 0;
        long frames = 0;
    };
    // Keyed by network id and not by Car_Id, since two players may drive the same model. A car
    // that disappears during the window keeps its track and is still reported.
    std::map<uint64_t, Track> tracks;
    // StepReal calls this as its condition before each step. It returns false so that the wait
    // runs its full time, and the measuring is done on the side.
    auto sample = [&] {
        for (auto* c : Cars()) {
            uint64_t id = c->netId();
            Vector3 at = c->transform().position();
            auto [it, fresh] = tracks.try_emplace(id);
            Track& t = it->second;
            t.car = c->look.Car_Id;
            t.owned = c->isOwned();
            // The first sight of a car only records where it is. Counting it would measure a jump
            // from the zero vector to the car's place.
            if (!fresh) {
                // Steps of 1, 1 and 4 units within half a second add up to a path of 6, reported
                // as maxjump=4 and speed=12.
                double step = (at - t.last).magnitude();
                t.path += step;
                t.maxJump = std::max(t.maxJump, step);
                ++t.frames;
            }
            t.last = at;
        }
        return false;
    };
    auto start = std::chrono::steady_clock::now();
    StepReal(e, seconds, sample);
    sample();
    // The speed is divided by the time that really passed and not by the seconds asked for,
    // because the last frame can run past the limit.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string out;
    for (auto& [id, t] : tracks) {
        if (!out.empty()) out += " | ";
        out += "car=" + std::to_string(t.car) + " owned=" + (t.owned ? "1" : "0") +
               " frames=" + std::to_string(t.frames) + " maxjump=" + Num(static_cast<float>(t.maxJump)) +
               " speed=" + Num(static_cast<float>(elapsed > 0 ? t.path / elapsed : 0));
    }
    return out.empty() ? std::string("none") : out;
}

// The lobby's room list as it stands: one entry per row, in row order.
std::string RoomsLine() {
    RoomList* list = FindObjectOfType<RoomList>(true);
    if (!list) return "error: no room list here";
    if (!list->open()) return "closed";
    std::string out;
    double now = NetworkDiscovery::RealNow();
    for (const ListedRoom& r : list->rooms()) {
        if (!out.empty()) out += " | ";
        char age[32];
        std::snprintf(age, sizeof age, "%.1f", now - r.heardAt);
        out += Log::OneLine(r.name) + " " + r.address + ":" + std::to_string(r.port) + " " +
               std::to_string(r.players) + "/" + std::to_string(r.places) + " " +
               (r.publicRoom ? "public" : "lan") + " age=" + age + " rtt=" + std::to_string(r.roundTripMs);
    }
    return out.empty() ? std::string("none") : out;
}

// The notice on screen, or "none".
std::string NoticeLine() {
    for (auto* n : FindObjectsOfType<NetNotice>(true))
        if (n->panel && n->panel->activeInHierarchy() && n->message) return Log::OneLine(n->message->text);
    return "none";
}

void RegisterNetMeasureCommands() {
    Automation::AddCommand("rooms", [](Engine&, std::string_view) { return RoomsLine(); });
    Automation::AddCommand("notice", [](Engine&, std::string_view) { return NoticeLine(); });
    Automation::AddCommand("net-stats", [](Engine&, std::string_view) { return NetStatsLine(); });
    Automation::AddCommand("smooth", [](Engine& e, std::string_view rest) {
        double s = 0;
        if (!ParseDouble(rest, s) || s <= 0) return std::string("error: smooth wants seconds (0-600)");
        return Smoothness(e, s);
    });
}

}  // namespace

void RegisterNetCommands() {
    RegisterNetMeasureCommands();
    Automation::AddCommand("net", [](Engine&, std::string_view) {
        auto* r = Room();
        if (!r) return std::string("offline connections=0 spawned=0");
        return std::string(ModeName(r->mode())) + " connections=" + std::to_string(r->connectionCount()) +
               " spawned=" + std::to_string(r->spawned().size());
    });
    // The garage's multiplayer button, without the garage.
    Automation::AddCommand("lobby", [](Engine&, std::string_view) {
        SceneManager::LoadScene("Lobby");
        return std::string("ok");
    });
    // This player's ready flag, as its slot's ready button sets it.
    Automation::AddCommand("ready", [](Engine&, std::string_view rest) {
        auto* r = Room();
        if (rest != "on" && rest != "off") return std::string("error: ready on|off");
        if (r)
            for (auto* s : r->roomSlots())
                if (s->isOwned()) {
                    s->CmdChangeReadyState(rest == "on");
                    return std::string("ok");
                }
        return std::string("error: no slot of this player");
    });
    Automation::AddCommand("net-wait", [](Engine& e, std::string_view rest) {
        double s = 0;
        if (!ParseDouble(rest, s)) return std::string("error: net-wait wants seconds (0-600)");
        StepReal(e, s, nullptr);
        return std::string("ok");
    });
    Automation::AddCommand("until-net", [](Engine& e, std::string_view rest) {
        std::istringstream in{std::string(rest)};
        std::string what, target, max;
        in >> what >> target >> max;
        double limit = 20;
        if (what.empty() || target.empty() || (!max.empty() && !ParseDouble(max, limit)))
            return std::string("error: until-net WHAT N [MAX_SECONDS]");
        std::function<bool()> done;
        if (what == "mode") {
            done = [target] {
                auto* r = Room();
                return std::string(r ? ModeName(r->mode()) : "offline") == target;
            };
        } else {
            long n = 0;
            auto [end, ec] = std::from_chars(target.data(), target.data() + target.size(), n);
            if (ec != std::errc() || end != target.data() + target.size() || Measure(what) < 0)
                return std::string("error: until-net WHAT N [MAX_SECONDS]");
            done = [what, n] { return Measure(what) == n; };
        }
        if (StepReal(e, limit, done)) return std::string("ok");
        return "error: timed out waiting for " + what + " " + target;
    });
    Automation::AddCommand("slots", [](Engine&, std::string_view) {
        auto* r = Room();
        std::string out;
        if (r)
            for (auto* s : r->roomSlots()) {
                auto* p = dynamic_cast<NetworkRoomPlayerExt*>(s);
                if (!out.empty()) out += " | ";
                out += std::to_string(s->index) + ":" + Log::OneLine(p ? p->namePlayer : "") + ":" +
                       (s->readyToBegin ? "ready" : "not-ready") + ":" + std::to_string(p ? p->carId : 0);
            }
        return out.empty() ? std::string("none") : out;
    });
    Automation::AddCommand("cars", [](Engine&, std::string_view) {
        std::string out;
        for (auto* c : Cars()) {
            const CarLook& l = c->look;
            if (!out.empty()) out += " | ";
            out += "car=" + std::to_string(l.Car_Id) + " owned=" + (c->isOwned() ? "1" : "0") +
                   " dressed=" + (c->dressed ? "1" : "0") + " rim=" + std::to_string(l.RimSelected) +
                   " spoiler=" + std::to_string(l.SpoilerSelected) +
                   " wrap=" + std::to_string(l.DecalSelected) + " body=" + Hex(l.BodyColor) +
                   " rimcolor=" + Hex(l.Rim_Color) + " glass=" + Hex(l.GlassColor) +
                   " plate=" + Log::OneLine(l.IranianPelak) + " stickers=" + Log::OneLine(l.Stickers) +
                   " emojis=" + Log::OneLine(l.Emojies) + " custom=" + Log::OneLine(l.CustomData) +
                   " front=" + Num(l.FrontHeight) + " rear=" + Num(l.RearHeight) +
                   " smoker=" + (c->Smoker ? "1" : "0") + " nos=" + (c->Nos ? "1" : "0");
            // Who moves it here: the car controller on the owner's copy, received transforms elsewhere.
            const auto* driver = c->object().get<CarController>();
            const auto* body = c->object().get<Rigidbody>();
            out += std::string(" driven=") + (driver && driver->canControl ? "1" : "0") +
                   " kinematic=" + (body && body->isKinematic ? "1" : "0") +
                   " active=" + (driver && CarSceneManager::activePlayerVehicle() == driver ? "1" : "0");
            const Vector3 at = c->transform().position();
            out += " pos=" + Num(at.x) + "," + Num(at.y) + "," + Num(at.z);
            // What is drawn and where the wheels stand, which the record alone does not prove.
            const CarRig* rig = c->object().get<CarRig>();
            out += " paint=" +
                   (rig && rig->body ? Hex(rig->body->GetColor(dressing::kBaseColor)) : std::string("none"));
            out += " wheels=";
            for (size_t w = 0; w < 4; ++w) {
                const WheelCollider* wc = driver ? driver->wheelColliders[w].get() : nullptr;
                out += (w ? "," : "") + (wc ? Num(wc->transform().localPosition().y) : std::string("none"));
            }
        }
        return out.empty() ? std::string("none") : out;
    });
    // The chase camera's distance and height, so one picture can hold every car of the room.
    Automation::AddCommand("camera", [](Engine&, std::string_view rest) {
        std::istringstream in{std::string(rest)};
        float distance = 0, height = 0;
        if (!(in >> distance >> height) || distance < 0 || distance > 200 || height < -50 || height > 200)
            return std::string("error: camera DISTANCE HEIGHT");
        auto* cam = FindObjectOfType<ChaseCamera>();
        if (!cam) return std::string("error: no chase camera");
        cam->distance = distance;
        cam->height = height;
        cam->Snap();
        return std::string("ok");
    });
    // Every synchronised variable of every car, by name: what a late joiner must have received.
    Automation::AddCommand("looks", [](Engine&, std::string_view) {
        std::string out;
        for (auto* c : Cars()) {
            if (!out.empty()) out += " | ";
            out += "car=" + std::to_string(c->look.Car_Id);
            for (int k = 0; k < static_cast<int>(CarIfo::kVariables.size()); ++k)
                out += " " + std::string(CarIfo::kVariables[static_cast<size_t>(k)]) + "=" + c->VarText(k);
        }
        return out.empty() ? std::string("none") : out;
    });
    Automation::AddCommand("setting", [](Engine&, std::string_view rest) {
        std::istringstream in{std::string(rest)};
        std::string type, key, value;
        in >> type >> key;
        std::getline(in, value);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key.empty()) return std::string("error: setting int|string KEY VALUE");
        if (type == "string") {
            SettingsStore::SetString(key, value);
            return "ok " + Log::OneLine(value);
        }
        if (type == "int") {
            int v = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty())
                return std::string("error: not an integer");
            SettingsStore::SetInt(key, v);
            return "ok " + std::to_string(v);
        }
        return std::string("error: setting int|string KEY VALUE");
    });
}

}  // namespace kavrel
