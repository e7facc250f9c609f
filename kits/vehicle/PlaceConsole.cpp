// The console's `place NAME X Y Z [YAW]` and `place NAME at OTHER [X Y Z [YAW]]`: puts an object (a car
// with its body) somewhere and stops it there, so a script starts a manoeuvre from a known spot
// instead of driving the whole way to it.
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/automation/Automation.hpp"
#include "platform/core/Object.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

namespace {

std::vector<std::string> Words(std::string_view rest) {
    std::vector<std::string> out;
    std::string line(rest);
    for (auto [word, more] = Automation::SplitLine(line); !word.empty();
         std::tie(word, more) = Automation::SplitLine(more))
        out.push_back(word);
    return out;
}

bool Number(const std::string& s, float& out) {
    try {
        size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (const std::exception&) {
        return false;
    }
}

std::string Place(Engine&, std::string_view rest) {
    const std::string usage = "error: place NAME X Y Z [YAW] or place NAME at OTHER [X Y Z [YAW]]";
    std::vector<std::string> w = Words(rest);
    if (w.size() < 3) return usage;
    GameObject* o = Automation::Find(w[0]);
    if (!o) return "error: no object '" + w[0] + "'";
    // The body that carries the object moves with it, or the simulation would pull it back.
    Rigidbody* rb = o->getInParent<Rigidbody>();
    GameObject& moved = rb ? rb->gameObject() : *o;
    Vector3 pos;
    Quaternion rot = moved.transform().rotation();
    if (w[1] == "at") {
        // OTHER's frame: the offset and yaw are its own, so a script names a spot by what is there.
        if (w.size() != 3 && w.size() != 6 && w.size() != 7) return usage;
        GameObject* other = Automation::Find(w[2]);
        if (!other) return "error: no object '" + w[2] + "'";
        float v[4] = {0, 0.5f, 0, 0};  // by default dropped onto the spot rather than into its floor
        for (size_t i = 3; i < w.size(); ++i)
            if (!Number(w[i], v[i - 3])) return "error: '" + w[i] + "' is not a number";
        const Transform& t = other->transform();
        pos = t.position() + t.rotation() * Vector3{v[0], v[1], v[2]};  // metres, whatever its scale
        rot = t.rotation() * Quaternion::Euler(0, v[3], 0);
    } else {
        if (w.size() > 5) return usage;
        float v[4] = {0, 0, 0, 0};
        for (size_t i = 1; i < w.size(); ++i)
            if (!Number(w[i], v[i - 1])) return "error: '" + w[i] + "' is not a number";
        if (w.size() < 4) return usage;
        pos = {v[0], v[1], v[2]};
        if (w.size() == 5) rot = Quaternion::Euler(0, v[3], 0);
    }
    moved.transform().setPosition(pos);
    moved.transform().setRotation(rot);
    if (rb) {
        rb->velocity = {};
        rb->angularVelocity = {};
    }
    return "ok";
}

}  // namespace

void AddPlaceCommand() {
    Automation::AddCommand("place", Place);
}

}  // namespace kavrel
