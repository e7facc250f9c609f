#include "car/CarIfo.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

namespace {

using VarPtr = std::variant<int*, float*, bool*, std::string*, Color*>;

// The record's members behind each synchronised variable: the record names the variable each
// of its fields travels as; the car id and the fitted parts' paints are the record's extras.
std::array<VarPtr, 23> Vars(CarLook& look) {
    // Slots start as a null int*, and WriteVar, ReadVar and SetLook dereference or dispatch on
    // them without a check. A name added to kVariables therefore needs a synced field in the
    // record or a `put` below.
    std::array<VarPtr, 23> out{};
    auto put = [&](std::string_view name, VarPtr p) {
        int k = CarIfo::IndexOf(name);
        if (k >= 0) out[static_cast<size_t>(k)] = p;
    };
    // The order in which the record visits its fields does not matter: IndexOf puts each pointer
    // in its wire slot, so BodyColor lands in slot 8 wherever the field stands.
    auto visitor = [&](const auto& field, auto& member) {
        using M = std::remove_reference_t<decltype(member)>;
        // A field that is not synchronised has a null name, which must not reach the string_view
        // parameter of `put`.
        if (!field.synced) return;
        if constexpr (std::is_same_v<M, int> || std::is_same_v<M, float> || std::is_same_v<M, bool> ||
                      std::is_same_v<M, std::string> || std::is_same_v<M, Color>)
            put(field.synced, &member);
    };
    look.visit(visitor);
    put("Car_Id", &look.Car_Id);
    put("Rim_Color", &look.Rim_Color);
    put("Spoiler_Color", &look.Spoiler_Color);
    put("PoostehColor", &look.PoostehColor);
    return out;
}

}  // namespace

// The starting stance for a car whose height keys are missing: ReadFromStore leaves these two
// values alone then, and they are what gets sent and placed.
CarIfo::CarIfo() {
    look.FrontHeight = -0.25f;
    look.RearHeight = -0.25f;
}

// A linear search over the 23 names; "Height_Front" gives 3. The typed setters and VarText accept
// the -1 of an unknown name, but WriteVar and ReadVar index straight into the array and do not.
int CarIfo::IndexOf(std::string_view variable) {
    for (size_t k = 0; k < kVariables.size(); ++k)
        if (kVariables[k] == variable) return static_cast<int>(k);
    return -1;
}

namespace {
// The member behind variable k when it has type T; null for another type or an unknown k.
template <class T>
T* Member(CarLook& look, int k) {
    // Must come before the cast below, which would turn -1 into a huge index.
    if (k < 0 || k >= 23) return nullptr;
    auto vars = Vars(look);  // pointers into `look`, which outlives the array
    // get_if yields null when the slot holds another type, so calling SetInt with the index of a
    // colour changes nothing.
    auto* p = std::get_if<T*>(&vars[static_cast<size_t>(k)]);
    return p ? *p : nullptr;
}
}  // namespace

void CarIfo::SetInt(int k, int v) {
    if (int* p = Member<int>(look, k); p && *p != v) *p = v, Changed(k);
}
void CarIfo::SetFloat(int k, float v) {
    if (float* p = Member<float>(look, k); p && *p != v) *p = v, Changed(k);
}
void CarIfo::SetBool(int k, bool v) {
    if (bool* p = Member<bool>(look, k); p && *p != v) *p = v, Changed(k);
}
void CarIfo::SetString(int k, std::string v) {
    if (std::string* p = Member<std::string>(look, k); p && *p != v) *p = std::move(v), Changed(k);
}
void CarIfo::SetColor(int k, Color v) {
    Color* p = Member<Color>(look, k);
    if (!p) return;
    Color& c = *p;
    if (c.r != v.r || c.g != v.g || c.b != v.b || c.a != v.a) c = v, Changed(k);
}

void CarIfo::Changed(int k) {
    syncVarDirtyBits |= 1ull << k;
    unsent_ |= 1ull << k;
    ++changes_;
}

void CarIfo::SetKnown() {
    if (known) return;
    known = true;
    SetSyncVarDirtyBit(1ull << kKnownBit);
    ++changes_;
}

void CarIfo::SetLook(const CarLook& from) {
    CarLook source = from;
    auto vars = Vars(source);
    for (int k = 0; k < 23; ++k)
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<T, int>)
                    SetInt(k, *p);
                else if constexpr (std::is_same_v<T, float>)
                    SetFloat(k, *p);
                else if constexpr (std::is_same_v<T, bool>)
                    SetBool(k, *p);
                else if constexpr (std::is_same_v<T, std::string>)
                    SetString(k, *p);
                else
                    SetColor(k, *p);
            },
            vars[static_cast<size_t>(k)]);
    SetKnown();
}

// Writes the bare value, with no name or type in front, so the reader must know k and read the
// same type; ReadVar mirrors these branches and has to change together with them. The const_cast
// is there because Vars returns writable pointers, which are only read here.
void CarIfo::WriteVar(NetWriter& w, int k) const {
    auto vars = Vars(const_cast<CarLook&>(look));
    std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, int>)
                w.WriteInt32(*p);
            else if constexpr (std::is_same_v<T, float>)
                w.WriteFloat(*p);
            else if constexpr (std::is_same_v<T, bool>)
                w.WriteBool(*p);
            else if constexpr (std::is_same_v<T, std::string>)
                w.WriteString(*p);
            else
                w.WriteColor(*p);
        },
        vars[static_cast<size_t>(k)]);
}

std::string CarIfo::VarText(int k) const {
    if (k < 0 || k >= static_cast<int>(kVariables.size())) return "";
    auto vars = Vars(const_cast<CarLook&>(look));
    return std::visit(
        [](auto* p) -> std::string {
            using T = std::remove_pointer_t<decltype(p)>;
            char buf[40];
            if constexpr (std::is_same_v<T, int>) {
                return std::to_string(*p);
            } else if constexpr (std::is_same_v<T, float>) {
                // Nine significant digits are enough to tell any two floats apart, so a logged
                // value can be compared exactly.
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(*p));
                return buf;
            } else if constexpr (std::is_same_v<T, bool>) {
                return *p ? "1" : "0";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return Log::OneLine(*p);
            } else {
                // Clamping comes first, since converting a negative float to unsigned is
                // undefined. Adding a half rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128,
                // printed as 80.
                auto byte = [](float v) {
                    return static_cast<unsigned>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
                };
                std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", byte(p->r), byte(p->g), byte(p->b),
                              byte(p->a));
                return buf;
            }
        },
        vars[static_cast<size_t>(k)]);
}

// The slot supplies only the type to read; the value goes through the setter. On the server this
// marks the bit of a variable changed by a command, so the next state update carries it as well.
// The caller checks the reader afterwards.
void CarIfo::ReadVar(NetReader& r, int k) {
    auto vars = Vars(look);
    std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, int>)
                SetInt(k, r.ReadInt32());
            else if constexpr (std::is_same_v<T, float>)
                SetFloat(k, r.ReadFloat());
            else if constexpr (std::is_same_v<T, bool>)
                SetBool(k, r.ReadBool());
            else if constexpr (std::is_same_v<T, std::string>)
                SetString(k, r.ReadString());
            else
                SetColor(k, r.ReadColor());
        },
        vars[static_cast<size_t>(k)]);
}

bool CarIfo::OnSerialize(NetWriter& w, bool initialState) {
    if (initialState) {
        w.WriteBool(known);
        for (int k = 0; k < 23; ++k) WriteVar(w, k);
        return true;
    }
    const uint64_t mask = syncVarDirtyBits & ((2ull << kKnownBit) - 1);
    w.WriteUInt64(mask);
    for (int k = 0; k < 23; ++k)
        if (mask & (1ull << k)) WriteVar(w, k);
    return mask != 0;
}

void CarIfo::OnDeserialize(NetReader& r, bool initialState) {
    const uint64_t pending = unsent_;  // what arrives is the server's, not this side's to send
    uint64_t mask = (1ull << 23) - 1;
    if (initialState) {
        if (r.ReadBool()) mask |= 1ull << kKnownBit;
    } else {
        mask = r.ReadUInt64();
    }
    if (mask >> (kKnownBit + 1)) return r.Fail();  // bits this record does not have
    for (int k = 0; k < 23 && r.ok(); ++k)
        if (mask & (1ull << k)) ReadVar(r, k);
    if (r.ok() && (mask & (1ull << kKnownBit))) SetKnown();
    syncVarDirtyBits = 0;
    unsent_ = pending;
}

void CarIfo::Awake() {
    // What changed in the owner's record: the change mask and the changed fields, as a state
    // update carries them. The state updates take it on to every client.
    RegisterCommand("CmdLook", [this](NetReader& a) {
        uint64_t mask = a.ReadUInt64();
        if (!a.ok() || (mask >> kKnownBit)) return a.Fail();
        for (int k = 0; k < 23 && a.ok(); ++k)
            if (mask & (1ull << k)) ReadVar(a, k);
        if (!a.ok()) return;
        if (lookRule) {
            CarLook mended = look;
            std::vector<std::string> faults = lookRule(mended);
            if (!faults.empty()) {
                std::string names;
                for (auto& f : faults) names += (names.empty() ? "" : ", ") + f;
                Log::Warning("Car " + std::to_string(netId()) +
                             ": mended values outside their ranges: " + names);
                SetLook(mended);
            }
        }
        SetKnown();
    });
    auto four = [this](const char* call, bool forward) {
        return [this, call, forward](NetReader& a) {
            std::array<float, 4> h;
            for (float& x : h) x = a.ReadFloat();
            if (!a.ok()) return;
            if (forward && wheelRule && wheelRule(look.Car_Id, h))
                Log::Warning("Car " + std::to_string(netId()) + ": mended wheel heights outside their range");
            PlaceWheels(h);
            if (!forward) return;
            NetWriter w;
            for (float x : h) w.WriteFloat(x);
            CallClients(call, w);
        };
    };
    RegisterCommand("CmdPenomaticSync", four("RpcPenomaticSync", true));
    RegisterClientCall("RpcPenomaticSync", four("RpcPenomaticSync", false));
    struct Switch {
        const char* command;
        const char* call;
        bool CarIfo::*flag;
    };
    for (Switch s :
         {Switch{"CmdSmoker", "RpcSmoker", &CarIfo::Smoker}, Switch{"CmdNos", "RpcNos", &CarIfo::Nos},
          Switch{"CmdRemaped", "RpcRemaped", &CarIfo::Remaped}}) {
        auto set = [this, s](bool on) {
            this->*s.flag = on;
            if (s.flag == &CarIfo::Nos && car) car->useNOS = on;
        };
        std::string call = s.call;
        RegisterCommand(s.command, [set, call, this](NetReader& a) {
            bool on = a.ReadBool();
            if (!a.ok()) return;
            set(on);
            NetWriter w;
            w.WriteBool(on);
            CallClients(call, w);
        });
        RegisterClientCall(s.call, [set](NetReader& a) {
            bool on = a.ReadBool();
            if (a.ok()) set(on);
        });
    }
}

// The controller is looked up before the routine starts, because RefreshData and the store read
// both use it.
void CarIfo::Start() {
    car = getComponent<CarController>();
    Log::Info("StartRefreshData");
    StartRoutine(RefreshData());
}

void CarIfo::Update() {
    // Once a frame at most, however many fields changed in it.
    if (!known || changes_ == dressedAt_) return;
    dressedAt_ = changes_;
    Dress();
}

// Searches the model for its plates on each call, so it needs no earlier setup and can run before
// Dress, as it does for the owner and on an arriving CmdPelak.
void CarIfo::ApplyPlates() {
    auto plates = dressing::Plates(object());
    dressing::ApplyPlates(plates, look.IranianPelak, look.WithoutPelak);
}

void CarIfo::PlaceWheels(float front, float rear) {
    // A height of 0 is a stance never set: those wheels stay where the model has them.
    std::array<float, 4> heights{front, front, rear, rear};
    for (size_t w = 0; w < 4; ++w)
        if (heights[w] == 0) {
            auto* c = car ? car->wheelColliders[w].get() : nullptr;
            heights[w] = c ? c->transform().localPosition().y : wheelHeights[w];
        }
    PlaceWheels(heights);
}

// The heights are remembered even without a controller, since SyncPenomatic falls back on them.
// Only y changes; x and z keep the collider's place on the car, and a missing collider is skipped.
void CarIfo::PlaceWheels(const std::array<float, 4>& heights) {
    wheelHeights = heights;
    if (!car) return;
    for (int w = 0; w < 4; ++w)
        if (auto* c = car->wheelColliders[static_cast<size_t>(w)].get()) {
            Vector3 p = c->transform().localPosition();
            p.y = heights[static_cast<size_t>(w)];
            c->transform().setLocalPosition(p);
        }
}

// Sends where the colliders are now rather than the record's heights. Four floats are always
// written, with the last remembered height for a missing collider, because the receiver reads
// exactly four.
void CarIfo::SyncPenomatic() {
    NetWriter w;
    for (int i = 0; i < 4; ++i) {
        auto* c = car ? car->wheelColliders[static_cast<size_t>(i)].get() : nullptr;
        w.WriteFloat(c ? c->transform().localPosition().y : wheelHeights[static_cast<size_t>(i)]);
    }
    SendCommand("CmdPenomaticSync", w);
}

void CarIfo::ReadFromStore() {
    // The owner's record, read as every dresser reads it; the variables follow through their
    // setters, so the changes travel.
    CarLook stored = LoadCarLook(look.Car_Id);
    SetLook(stored);
    Remaped = stored.UseRemap;
    Smoker = stored.UseSmoker;
    Nos = stored.UseNitro;
    if (car) car->useNOS = Nos;
}

void CarIfo::SendLook() {
    if (!unsent_) return;
    NetWriter w;
    w.WriteUInt64(unsent_);
    for (int k = 0; k < 23; ++k)
        if (unsent_ & (1ull << k)) WriteVar(w, k);
    unsent_ = 0;
    SendCommand("CmdLook", w);
}

void CarIfo::ChangeLook(const CarLook& to) {
    SetLook(to);
    SendLook();
}

Routine CarIfo::RefreshData() {
    if (car) car->useFuelConsumption = false;
    co_await NextFrame{};
    if (!isOwned()) co_return;
    ReadFromStore();
    SetKnown();
    // The whole record the first time, whatever the server's copy started from.
    unsent_ = (1ull << 23) - 1;
    SendLook();
    auto sendBool = [this](const char* command, bool on) {
        NetWriter w;
        w.WriteBool(on);
        SendCommand(command, w);
    };
    sendBool("CmdSmoker", Smoker);
    sendBool("CmdNos", Nos);
    sendBool("CmdRemaped", Remaped);
}

void CarIfo::Dress() {
    if (CarRig* rig = getComponent<CarRig>()) kavrel::Dress(*rig, look);
    dressed = true;
}

}  // namespace kavrel
