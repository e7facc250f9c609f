#include "kits/vehicle/CarPhysicsData.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"

namespace kavrel {

namespace {

// Reads one entry's fields over a starting tuning, collecting what was wrong with them.
class EntryReader {
  public:
    EntryReader(const std::string& where, std::vector<std::string>& messages, bool& failed)
        : where_(where), messages_(messages), failed_(failed) {}

    void Number(const Json& e, const char* key, float& v, float lo, float hi) {
        if (!e.contains(key)) return;
        const Json& j = e[key];
        if (j.is_null()) {
            Warn(key, "is not a number; keeping " + Text(v));
            return;
        }
        if (!j.is_number()) return Fail(std::string("field '") + key + "' must be a number");
        float x = j.get<float>();
        if (!std::isfinite(x)) {
            Warn(key, "is not finite; keeping " + Text(v));
            return;
        }
        if (x < lo || x > hi) {
            float c = std::clamp(x, lo, hi);
            Warn(key, Text(x) + " is out of range " + Text(lo) + " to " + Text(hi) + "; using " + Text(c));
            x = c;
        }
        v = x;
    }

    void Vector(const Json& e, const char* key, Vector3& v, float limit) {
        if (!e.contains(key)) return;
        const Json& j = e[key];
        if (!j.is_array() || j.size() != 3)
            return Fail(std::string("field '") + key + "' must be a list of 3 numbers");
        float* p[3] = {&v.x, &v.y, &v.z};
        for (int i = 0; i < 3; ++i) {
            Json one = {{key, j[i]}};
            Number(one, key, *p[i], -limit, limit);
        }
    }

    void Curve(const Json& e, const char* key, WheelFrictionCurve& c) {
        if (!e.contains(key)) return;
        const Json& j = e[key];
        if (!j.is_object()) return Fail(std::string("field '") + key + "' must be an object");
        Number(j, "extremumSlip", c.extremumSlip, 0.01f, 2);
        Number(j, "extremumValue", c.extremumValue, 0.01f, 5);
        Number(j, "asymptoteSlip", c.asymptoteSlip, 0.02f, 4);
        Number(j, "asymptoteValue", c.asymptoteValue, 0.01f, 5);
        Number(j, "stiffness", c.stiffness, 0, 5);
        // The curve must fall after its peak, not before it.
        c.asymptoteSlip = std::max(c.asymptoteSlip, c.extremumSlip + 0.01f);
    }

    void Torque(const Json& e, std::array<float, 5>& curve) {
        if (!e.contains("torqueCurve")) return;
        const Json& j = e["torqueCurve"];
        if (!j.is_array() || j.size() != curve.size())
            return Fail("field 'torqueCurve' must be a list of 5 numbers");
        for (size_t i = 0; i < curve.size(); ++i) {
            Json one = {{"torqueCurve", j[i]}};
            Number(one, "torqueCurve", curve[i], 0, 2);
        }
    }

    void Fail(const std::string& what) {
        messages_.push_back(where_ + ": " + what);
        Log::Error(messages_.back());
        failed_ = true;
        entryFailed_ = true;
    }
    bool entryFailed() const { return entryFailed_; }

  private:
    static std::string Text(float v) {
        Json j = v;
        return j.dump();
    }
    void Warn(const char* key, const std::string& what) {
        messages_.push_back(where_ + ": field '" + key + "' " + what);
        Log::Warning(messages_.back());
    }
    std::string where_;
    std::vector<std::string>& messages_;
    bool& failed_;
    bool entryFailed_ = false;
};

void ReadTuning(const Json& e, CarPhysicsTuning& t, EntryReader& r) {
    r.Number(e, "mass", t.mass, 100, 20000);
    r.Vector(e, "centerOfMass", t.centerOfMass, 3);
    r.Number(e, "antiRoll", t.antiRoll, 0, 100000);
    r.Number(e, "downforce", t.downforce, 0, 20);
    r.Number(e, "dragCoefficient", t.dragCoefficient, 0, 5);
    r.Number(e, "rollingResistance", t.rollingResistance, 0, 500);
    r.Number(e, "suspensionSpring", t.suspensionSpring, 1000, 500000);
    r.Number(e, "suspensionDamper", t.suspensionDamper, 0, 100000);
    r.Curve(e, "forwardFriction", t.forwardFriction);
    r.Curve(e, "sidewaysFriction", t.sidewaysFriction);
    r.Torque(e, t.torqueCurve);
}

}  // namespace

const CarPhysicsTuning& CarPhysicsTable::For(int carId) const {
    auto it = cars.find(carId);
    return it == cars.end() ? defaults : it->second;
}

bool LoadCarPhysics(const std::string& path, CarPhysicsTable& out, std::vector<std::string>& messages) {
    bool failed = false;
    auto fail = [&](const std::string& what) {
        messages.push_back(path + ": " + what);
        Log::Error(messages.back());
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read");
    Json doc = Json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("is not a JSON object");

    out = {};
    if (doc.contains("defaults")) {
        if (!doc["defaults"].is_object()) {
            fail("entry 'defaults': must be an object");
            failed = true;
        } else {
            EntryReader r(path + ": entry 'defaults'", messages, failed);
            ReadTuning(doc["defaults"], out.defaults, r);
        }
    }
    // A file without cars tunes nothing: most likely the wrong file, or one cut short.
    if (!doc.contains("cars")) return fail("has no 'cars' list");
    if (!doc["cars"].is_array()) {
        fail("field 'cars' must be a list");
        return false;
    }
    if (doc["cars"].empty()) return fail("lists no car in 'cars'");
    const Json& cars = doc["cars"];
    for (size_t i = 0; i < cars.size(); ++i) {
        std::string where = path + ": entry " + std::to_string(i);
        const Json& e = cars[i];
        EntryReader r(where, messages, failed);
        if (!e.is_object() || !e.contains("carId") || !e["carId"].is_number_integer()) {
            r.Fail("needs a whole-number 'carId'");
            continue;
        }
        // Read wide: as an int, 4294967301 would wrap to 5 and take that car's place.
        const Json& idJson = e["carId"];
        if (idJson.is_number_unsigned() ? idJson.get<std::uint64_t>() > std::numeric_limits<int>::max()
                                        : idJson.get<std::int64_t>() < 0 ||
                                              idJson.get<std::int64_t>() > std::numeric_limits<int>::max()) {
            r.Fail("carId " + idJson.dump() + " is not a car id (0 to " +
                   std::to_string(std::numeric_limits<int>::max()) + ")");
            continue;
        }
        int id = idJson.get<int>();
        if (out.cars.count(id)) {
            r.Fail("carId " + std::to_string(id) + " is listed twice; the first stands");
            continue;
        }
        CarPhysicsTuning t = out.defaults;
        ReadTuning(e, t, r);
        if (!r.entryFailed()) out.cars[id] = t;  // a broken entry leaves the car on the defaults
    }
    return !failed;
}

}  // namespace kavrel
