// The console's view of the simulation: `state NAME` reads an object's motion (and a car's
// gauges), `axis NAME VALUE` holds an input axis the way a held key or stick would.
#include <cmath>
#include <cstdio>
#include <string>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Object.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

std::string Num(float v, int decimals = 2) {
    if (!std::isfinite(v)) return "nan";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    return buf;
}

std::string Vec(Vector3 v) {
    return Num(v.x) + "," + Num(v.y) + "," + Num(v.z);
}

// Euler angles in -180 .. 180, which read better than 0 .. 360 for small turns.
Vector3 Signed(Vector3 e) {
    auto s = [](float a) { return a > 180 ? a - 360 : a; };
    return {s(e.x), s(e.y), s(e.z)};
}

std::string State(Engine&, std::string_view rest) {
    std::string name(rest);
    if (name.empty()) return "error: state needs an object name";
    GameObject* o = Automation::Find(name);
    if (!o) return "error: no object '" + name + "'";
    const Transform& t = o->transform();
    Rigidbody* rb = o->getInParent<Rigidbody>();
    std::string out = "position=" + Vec(t.position()) + " rotation=" + Vec(Signed(t.eulerAngles())) +
                      " velocity=" + Vec(rb ? rb->velocity : Vector3{});
    CarController* car = o->get<CarController>();
    if (!car && rb) car = rb->getComponent<CarController>();
    if (car)
        out += " speed=" + Num(car->speed, 1) + " rpm=" + Num(car->engineRPM, 0) +
               " gear=" + std::to_string(car->currentGear) + " fuel=" + Num(car->fuelTank, 2) +
               " drifting=" + (car->drifting ? "true" : "false");
    return out;
}

// The console's short names for the car's axes; any other name is held as given.
std::string AxisName(const std::string& n) {
    if (n == "steering" || n == "steer") return "Horizontal";
    if (n == "throttle" || n == "gas") return "Throttle";
    if (n == "brake") return "Brake";
    if (n == "handbrake") return "Handbrake";
    if (n == "nitro") return "Nitro";
    return n;
}

std::string Axis(Engine&, std::string_view rest) {
    auto [name, value] = Automation::SplitLine(rest);
    if (name.empty() || value.empty()) return "error: axis needs a name and a value";
    float v = 0;
    try {
        size_t used = 0;
        v = std::stof(value, &used);
        if (used != value.size()) throw std::invalid_argument(value);
    } catch (const std::exception&) {
        return "error: axis value '" + value + "' is not a number";
    }
    if (!std::isfinite(v)) return "error: axis value must be finite";
    v = v < -1 ? -1 : v > 1 ? 1 : v;
    Input::SetAxis(AxisName(name), v);
    return "ok";
}

}  // namespace

void AddPlaceCommand();  // PlaceConsole.cpp

void AddVehicleCommands() {
    Automation::AddCommand("state", State);
    Automation::AddCommand("axis", Axis);
    AddPlaceCommand();
}

}  // namespace kavrel
