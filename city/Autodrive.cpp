// The console's `autodrive on|off`: the player's car goes to a computer driver that follows a
// route, so scripts can drive missions and races without holding the keys.
#include <cmath>
#include <string>
#include <vector>

#include "car/Drive.hpp"
#include "city/PlayerControls.hpp"
#include "platform/Automation.hpp"
#include "platform/Scene.hpp"
#include "platform/Vehicle.hpp"

namespace kavrel {

namespace {

// Steers towards each point of the route in turn at a steady speed.
class RouteDriver : public Component {
  public:
    std::vector<Vector3> route;
    size_t next = 0;
    float cruise = 40;  // km/h

    void Update() override {
        auto* car = getComponent<CarController>();
        if (!car || route.empty()) return;
        Vector3 pos = transform().position();
        Vector3 to = route[next] - pos;
        to.y = 0;
        if (to.magnitude() < 6) {
            next = (next + 1) % route.size();
            to = route[next] - pos;
            to.y = 0;
        }
        Vector3 local = transform().InverseTransformPoint(route[next]);
        float steer = std::atan2(local.x, std::fmax(0.1f, local.z));
        drive::Inputs in;
        in.steer = std::fmax(-1.0f, std::fmin(1.0f, steer * 1.5f));
        in.throttle = car->speed < cruise ? 1.0f : 0.0f;
        in.brake = car->speed > cruise + 10 ? 0.5f : 0.0f;
        drive::SetInputs(*car, in);
    }
};

// The route: the map's "AutodriveRoute" points when it has them, else a loop around the car.
std::vector<Vector3> RouteFor(const CarController& car) {
    std::vector<Vector3> route;
    if (GameObject* r = FindObject("AutodriveRoute", true))
        for (size_t i = 0; i < r->childCount(); ++i) route.push_back(r->child(i).transform().position());
    if (!route.empty()) return route;
    Vector3 c = car.transform().position();
    Vector3 f = car.transform().forward(), s = car.transform().right();
    for (Vector3 p : {f * 60, f * 60 + s * 60, s * 60, Vector3{}}) route.push_back(c + p);
    return route;
}

std::string Autodrive(Engine&, std::string_view rest) {
    CarController* car = drive::PlayerCar();
    if (rest != "on" && rest != "off") return "error: autodrive on|off";
    if (!car) return "error: no player car";
    auto* driver = car->object().get<RouteDriver>();
    if (rest == "on") {
        if (!driver) driver = &car->object().add<RouteDriver>();
        driver->route = RouteFor(*car);
        driver->next = 0;
        driver->setEnabled(true);
        car->externalController = true;
        return "ok on";
    }
    if (driver) Destroy(*driver);
    car->externalController = false;
    drive::SetInputs(*car, {});
    return "ok off";
}

}  // namespace

void RegisterAutodriveCommand() {
    Automation::AddCommand("autodrive", Autodrive);
}

}  // namespace kavrel
