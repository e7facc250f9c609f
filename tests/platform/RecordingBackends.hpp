#pragma once
// Backends for tests: each writes what it was told and asked into one shared log, and the
// physics one plays back a script of touching pairs, one list per step.
#include <deque>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.hpp"
#include "platform/core/Object.hpp"
#include "platform/net/NetBackend.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/render/RenderBackend.hpp"

namespace kavrel::test {

// Returns string literals, so the result never needs freeing. There is no default case, which lets
// compilers warn when a new kind isn't handled; None and unlisted values end up as "None".
inline const char* KindName(RegistryKind k) {
    switch (k) {
        case RegistryKind::Renderer:
            return "Renderer";
        case RegistryKind::Light:
            return "Light";
        case RegistryKind::Camera:
            return "Camera";
        case RegistryKind::Collider:
            return "Collider";
        case RegistryKind::Rigidbody:
            return "Rigidbody";
        case RegistryKind::WheelCollider:
            return "WheelCollider";
        case RegistryKind::AudioSource:
            return "AudioSource";
        case RegistryKind::NetworkIdentity:
            return "NetworkIdentity";
        case RegistryKind::Canvas:
            return "Canvas";
        case RegistryKind::Projector:
            return "Projector";
        case RegistryKind::LensFlare:
            return "LensFlare";
        case RegistryKind::None:
            break;
    }
    return "None";
}

using CallLog = std::vector<std::string>;

// Logs "+Kind Object" and "-Kind Object" as components join and leave, when asked to.
template <class Base>
class Recording : public Base {
  public:
    // Keeps a pointer to the caller's log. Passing false for logRegistry silences the join and
    // leave lines and leaves only the per-frame calls.
    explicit Recording(CallLog& log, bool logRegistry = true) : log_(&log), logRegistry_(logRegistry) {}
    void Registered(Component& c, RegistryKind k) override {
        if (logRegistry_) log_->push_back(std::string("+") + KindName(k) + " " + c.object().name());
    }
    void Unregistered(Component& c, RegistryKind k) override {
        // Reads the object's name during the call, so the component must still be attached to a
        // live object when it leaves.
        if (logRegistry_) log_->push_back(std::string("-") + KindName(k) + " " + c.object().name());
    }

  protected:
    CallLog* log_;
    bool logRegistry_;
};

// The renderer hears of no component: it is handed the frame's draw list, which it keeps.
class RecordingRender : public RenderBackend {
  public:
    explicit RecordingRender(CallLog& log) : log_(&log) {}
    void Draw(const DrawList& f) override {
        log_->push_back("draw");
        last = f;
    }
    DrawList last;

  private:
    CallLog* log_;
};

class ScriptedPhysics : public Recording<PhysicsBackend> {
  public:
    using Recording::Recording;
    std::deque<std::vector<Contact>> script;  // one entry per step; empty script: nothing touches
    RaycastHit answer;                        // what every ray hits when `hits` is set
    bool hits = false;
    // One entry per Raycast call, hit or miss, in the order they were asked.
    std::vector<Vector3> rayDirections;

    void Step(float, const Registries&, std::vector<Contact>& touching) override {
        log_->push_back("step");
        // The step is logged even when the script has run out; touching is then left as the caller
        // passed it. Otherwise the front list replaces its contents and is used up.
        if (script.empty()) return;
        touching = script.front();
        script.pop_front();
    }
    bool Raycast(Vector3, Vector3 direction, float, int, RaycastHit& hit) override {
        // Origin, distance and layer arguments play no part in the answer. On a miss hit is left
        // untouched.
        rayDirections.push_back(direction);
        if (hits) hit = answer;
        return hits;
    }
    void OverlapSphere(Vector3, float, int, std::vector<Collider*>& out) override {
        // Adds to the list without clearing it. A test that sets hits should set answer.collider
        // too, since it is passed on as it is.
        if (hits) out.push_back(answer.collider);
    }
    void OverlapBox(Vector3, Vector3, Quaternion, int, std::vector<Collider*>& out) override {
        if (hits) out.push_back(answer.collider);
    }
};

class RecordingAudio : public Recording<AudioBackend> {
  public:
    using Recording::Recording;
    void Mix(const Registries& w, float) override {
        // The number is how many audio sources are registered at that moment, so "mix 2" means
        // two.
        log_->push_back("mix " + std::to_string(w.audioSources.size()));
    }
};

class RecordingNet : public Recording<NetBackend> {
  public:
    using Recording::Recording;
    // Logged as separate entries, so a test can see what ran between receiving and sending.
    void Receive(const Registries&) override { log_->push_back("receive"); }
    void Send(const Registries&) override { log_->push_back("send"); }
};

}  // namespace kavrel::test
