#include "car/NewLightSystem.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "car/CarAdditions.hpp"
#include "car/CarGarage.hpp"
#include "car/CarInfo_Offline.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Registries.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

namespace {

// Interned once: every lamp of every car sets these each frame.
const PropertyId& Glow() {
    static const PropertyId id = Shader::PropertyToID("_Glow");
    return id;
}
const PropertyId& ColorProp() {
    static const PropertyId id = Shader::PropertyToID("_Color");
    return id;
}

Color Scaled(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a * f};
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

void SetGlow(const std::vector<MaterialPtr>& mats, float level) {
    for (const auto& m : mats)
        if (m) m->SetFloat(Glow(), level);
}

void SetLit(const std::vector<MaterialPtr>& mats, Color c, float level) {
    for (const auto& m : mats)
        if (m) {
            m->SetColor(ColorProp(), Scaled(c, 8 * level));
            m->SetFloat(Glow(), level);
        }
}

void SetSize(const std::vector<Ref<LensFlareFixedDistance>>& flares, float size) {
    for (const auto& f : flares)
        if (f) f->size = size;
}

void SetSize(const std::vector<Ref<LensFlareFixedDistance>>& flares, float size, Color c) {
    for (const auto& f : flares)
        if (f) {
            f->size = size;
            f->color = c;
        }
}

// The group's flare controller, when a lens flare sits at or under the lamp.
Ref<LensFlareFixedDistance> FlareOf(Renderer& r) {
    auto* lf = r.object().getInChildren<LensFlare>(true);
    if (!lf) return {};
    return lf->object().getOrAdd<LensFlareFixedDistance>();
}

}  // namespace

float LensFlareFixedDistance::Brightness(float size, float distance, float angleDeg) {
    if (!(distance > 0)) return 0;
    return ((300 - 3 * angleDeg) / 300) * (4 / distance * size) / 3;
}

Camera* LensFlareFixedDistance::MainCamera() {
    if (!Engine::Exists()) return nullptr;
    for (Camera* c : Engine::Get().registries().cameras)
        if (c->object().CompareTag("MainCamera")) return c;
    return nullptr;
}

void LensFlareFixedDistance::Update() {
    LensFlare* lf = flare.get();
    if (!lf) return;
    // A dark lamp's flare is dark from anywhere: most lamps of most cars are off, and their
    // poses need not be worked out for it.
    if (size == 0) {
        // Bit for bit: this runs for every dark lamp of every car each frame.
        if (lf->brightness == 0 && SameBits(lf->color, color)) return;
        if (MainCamera()) {
            lf->brightness = 0;
            lf->color = color;
        }
        return;
    }
    Camera* cam = MainCamera();
    if (!cam) return;
    Vector3 toCam = cam->transform().position() - transform().position();
    float d = toCam.magnitude();
    Vector3 fwd = transform().forward();
    float cosA = d > 0 ? Vector3::Dot(fwd, toCam) / (d * fwd.magnitude()) : 1;
    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosA))) * 57.29578f;
    lf->brightness = Brightness(size, d, angle);
    lf->color = color;
}

float NewLightSystem::step() const {
    return Time::deltaTime() * 5;
}

void NewLightSystem::Start() {
    car = object().getInParent<CarController>();
    if (findLights) discover(object());
    if (spoilerLight) {
        GameObject* model = car ? &car->object() : &object().root();
        GameObject* pos = model->findDeep("SpoilerPos");
        GameObject* first = pos ? pos->childAt(0) : nullptr;
        GameObject* emission = first ? first->findDeep("BrakeEmission") : nullptr;
        if (auto* r = emission ? emission->get<Renderer>() : nullptr) brakeObj.emplace_back(*r);
    }
    collectGroups();
    readColours();
    makeProjectors();
    findTickSound(false);
}

void NewLightSystem::discover(GameObject& obj) {
    if (auto* r = obj.get<Renderer>()) {
        const std::string& n = obj.name();
        if (StartsWith(n, "Brake")) brakeObj.emplace_back(*r);
        if (StartsWith(n, "Park")) parkObj.emplace_back(*r);
        if (StartsWith(n, "Reverse")) reverseObj.emplace_back(*r);
        if (StartsWith(n, "Indicator")) indicatorObj.emplace_back(*r);
        if (StartsWith(n, "Head")) headlightObj.emplace_back(*r);
        if (StartsWith(n, "Neon")) neonObj.emplace_back(*r);
        if (StartsWith(n, "FFlusher")) fFlasherObj.emplace_back(*r);
        if (StartsWith(n, "RFlusher")) rFlasherObj.emplace_back(*r);
        if (StartsWith(n, "Day")) dayObj.emplace_back(*r);
    }
    for (size_t i = 0; i < obj.childCount(); ++i) discover(obj.child(i));
}

void NewLightSystem::collectGroups() {
    auto take = [](std::vector<Ref<Renderer>>& lamps, std::vector<Ref<LensFlareFixedDistance>>* flares,
                   std::vector<MaterialPtr>& mats) {
        for (auto& r : lamps) {
            if (!r) continue;
            if (flares)
                if (auto f = FlareOf(*r)) flares->push_back(f);
            if (auto m = r->material()) mats.push_back(m);
        }
    };
    take(brakeObj, &brakeFlare, brakeMat);
    take(parkObj, &parkFlare, parkMat);
    take(reverseObj, &reverseFlare, reverseMat);
    take(headlightObj, &headFlare, headlightMat);
    take(neonObj, &neonFlare, neonMat);
    take(fFlasherObj, &flusherFlare, fFlasherMat);
    take(rFlasherObj, &rFlusherFlare, rFlasherMat);
    take(dayObj, nullptr, dayMat);
    for (auto& r : indicatorObj) {
        if (!r) continue;
        const Transform& t = r->transform();
        bool right = t.localPosition().x > 0 || std::fabs(t.localScale().x + 1) <= 0.1f;
        if (auto f = FlareOf(*r)) (right ? rIndicatorFLare : lIndicatorFlare).push_back(f);
        if (auto m = r->material()) (right ? indicatorRightMat : indicatorLeftMat).push_back(m);
    }
}

void NewLightSystem::makeProjectors() {
    auto make = [&](std::vector<Ref<Renderer>>& lamps, bool fog, std::vector<Ref<Projector>>& out) {
        for (auto& r : lamps) {
            if (!r) continue;
            GameObject* o = nullptr;
            Projector* p = nullptr;
            if (projectorTemplate) {
                o = &Resources::Instantiate(*projectorTemplate, &object());
                p = o->getInChildren<Projector>(true);
            }
            if (!p) {
                // Named clear of the lamp prefixes, so no later search takes it for a lamp.
                o = &object().add(fog ? "ProjectorFog" : "ProjectorBeam");
                p = &o->add<Projector>();
            }
            o->transform().setPosition(r->bounds().center);
            o->transform().setLocalEulerAngles(fog ? Vector3{30, 0, 0} : Vector3{0, 0, 0});
            o->setParent(&r->object(), true);
            // Its own material, so each lamp's colour is its own.
            p->material =
                p->material ? std::make_shared<Material>(*p->material) : std::make_shared<Material>();
            p->material->SetColor(ColorProp(), fog ? flusherLightColor : headLightColor);
            p->setEnabled(false);
            out.emplace_back(*p);
        }
    };
    make(fFlasherObj, true, fFlusherProjectors);
    make(headlightObj, false, projectors);
}

void NewLightSystem::findTickSound(bool make) {
    if (!car || indicatorSound) return;
    if (GameObject* o = car->object().find("All Audio Sources/Indicator Sound AudioSource"))
        if (auto* s = o->get<AudioSource>()) {
            indicatorSound = *s;
            return;
        }
    // Made when an indicator first blinks: most traffic cars never use one.
    if (!make) return;
    GameObject& o = car->object().add("Indicator Sound AudioSource");
    auto& s = o.add<AudioSource>();
    s.playOnAwake = false;
    s.loop = false;
    s.minDistance = 1;
    s.maxDistance = 3;
    s.spatialBlend = 1;
    s.setVolume(car->maxEngineSoundVolume);
    s.clip = indicatorClip;
    indicatorSound = s;
}

void NewLightSystem::readColours() {
    GameObject& root = car ? car->object() : object().root();
    CarInfo_Offline* info = colourSource_.get();
    if (!info || info->destroyed() || &info->object() != &root) {
        info = root.get<CarInfo_Offline>();
        colourSource_ = info;
    }
    if (info) {
        headLightColor = info->frontColor;
        flusherLightColor = info->flusherColor;
    } else if (GameObject* first = root.childAt(0); first && first->get<CarGarage>()) {
        auto* g = first->get<CarGarage>();
        headLightColor = g->frontLightColor;
        flusherLightColor = g->flusherLightColor;
    } else if (auto* g = root.get<CarGarage>()) {
        headLightColor = g->frontLightColor;
        flusherLightColor = g->flusherLightColor;
    } else {
        headLightColor = flusherLightColor = Color::white();
    }
}

NewLightSystem::Reading NewLightSystem::read() const {
    const CarController& c = *car;
    const float brake = c.controls().brake;
    return {c.engineRunning,
            c.neonLightOn,
            c.lowBeamHeadLightsOn,
            c.highBeamHeadLightsOn,
            brake > 0.1f,
            brake + (c.neonLightOn ? 1.0f : 0.0f) >= 0.1f,
            parkLerp != 0 ? brake : 0.0f,
            c.indicatorTimer,
            c.direction(),
            c.flusherIndex,
            c.indicatorsOn,
            headLightColor,
            flusherLightColor};
}

void NewLightSystem::LateUpdate() {
    if (!car) return;
    const float k = step();
    readColours();
    if (resting_ && k <= restStep_ && read() == restReading_) return;
    const float levels[] = {dayLerp,       brakeLerp,     parkLerp,   reverseLerp,
                            headlightLerp, neonLightLerp, flaherLerp, flaherLerp2};
    auto approach = [k](float& level, float target, size_t times) {
        for (size_t i = 0; i < times; ++i) level = Lerp(level, target, k);
    };
    const CarController& lights = *car;
    const bool neon = car->neonLightOn;
    const float brake = car->controls().brake;

    approach(dayLerp, car->engineRunning ? 1.0f : 0.0f, dayMat.size());
    SetGlow(dayMat, dayLerp);

    approach(brakeLerp, brake > 0.1f ? 1.0f : 0.0f, brakeMat.size());
    SetGlow(brakeMat, brakeLerp);
    SetSize(brakeFlare, brakeLerp * 0.5f);

    float p = brake + (neon ? 1.0f : 0.0f);
    approach(parkLerp, p >= 0.1f ? 1.0f : 0.0f, parkMat.size());
    SetGlow(parkMat, parkLerp);
    SetSize(parkFlare, p * parkLerp * 0.5f);

    approach(reverseLerp, car->direction() == -1 ? 1.0f : 0.0f, reverseMat.size());
    SetGlow(reverseMat, reverseLerp);
    SetSize(reverseFlare, reverseLerp * 0.5f);

    if (lights.highBeamHeadLightsOn) {
        approach(headlightLerp, 1, 1);
    } else if (lights.lowBeamHeadLightsOn) {
        approach(headlightLerp, 0.6f, 1);
    } else if (neon && !neonMat.empty()) {
        approach(neonLightLerp, 1, 1);
        approach(headlightLerp, 0, 1);
        SetLit(neonMat, headLightColor, neonLightLerp);
    } else if (neon) {
        approach(headlightLerp, 0.4f, 1);
    } else {
        approach(neonLightLerp, 0, 1);
        approach(headlightLerp, 0, 1);
        SetLit(neonMat, headLightColor, neonLightLerp);
    }
    SetLit(headlightMat, headLightColor, headlightLerp);

    Flushers();
    Indicator();
    Projectors();

    const float after[] = {dayLerp,       brakeLerp,     parkLerp,   reverseLerp,
                           headlightLerp, neonLightLerp, flaherLerp, flaherLerp2};
    // A blinking indicator is never at rest.
    resting_ = std::equal(std::begin(levels), std::end(levels), std::begin(after)) &&
               car->indicatorsOn == CarController::IndicatorOff;
    restStep_ = k;
    restReading_ = read();
}

void NewLightSystem::Flushers() {
    if (!car) return;
    const float k = step();
    switch (car->flusherIndex) {
        case 0:
            flaherLerp = Lerp(flaherLerp, 0, k);
            flaherLerp2 = Lerp(flaherLerp2, 0, k);
            SetGlow(fFlasherMat, flaherLerp);
            SetSize(flusherFlare, flaherLerp);
            SetSize(rFlusherFlare, flaherLerp2);
            SetGlow(rFlasherMat, flaherLerp2);
            for (auto& pr : fFlusherProjectors)
                if (pr) pr->setEnabled(false);
            break;
        case 1:
            flaherLerp = Lerp(flaherLerp, 1, k);
            flaherLerp2 = Lerp(flaherLerp2, 0, k);
            SetLit(fFlasherMat, flusherLightColor, flaherLerp);
            SetSize(flusherFlare, flaherLerp, flusherLightColor);
            SetGlow(rFlasherMat, flaherLerp2);
            for (auto& pr : fFlusherProjectors)
                if (pr) {
                    pr->setEnabled(true);
                    pr->farClipPlane = 3;
                    pr->fieldOfView = 120;
                    pr->aspectRatio = 2;
                    if (pr->material) pr->material->SetColor(ColorProp(), flusherLightColor);
                }
            break;
        case 2:
            flaherLerp2 = Lerp(flaherLerp2, 1, k);
            SetGlow(rFlasherMat, flaherLerp2);
            // The rear flares follow the front level, as they always have.
            SetSize(rFlusherFlare, flaherLerp);
            break;
        default:
            break;
    }
}

void NewLightSystem::Indicator() {
    if (!car) return;
    CarController& lights = *car;
    auto side = [](const std::vector<MaterialPtr>& mats,
                   const std::vector<Ref<LensFlareFixedDistance>>& flares, bool lit) {
        SetGlow(mats, lit ? 1.0f : 0.0f);
        SetSize(flares, lit ? 0.8f : 0.0f);
    };
    auto dark = [&] {
        side(indicatorLeftMat, lIndicatorFlare, false);
        side(indicatorRightMat, rIndicatorFLare, false);
    };
    auto tick = [&] {
        findTickSound(true);
        if (indicatorSound && !indicatorSound->isPlaying() && lights.indicatorTimer <= 0.05f)
            indicatorSound->Play();
    };
    auto stopTick = [&] {
        if (indicatorSound && indicatorSound->isPlaying()) indicatorSound->Stop();
    };
    const float t = lights.indicatorTimer;
    switch (lights.indicatorsOn) {
        case 0:
            dark();
            lights.indicatorTimer = 0;
            return;
        case 1:
        case 2:
            dark();
            if (t < 0.5f) {
                if (lights.indicatorsOn == 1)
                    side(indicatorRightMat, rIndicatorFLare, true);
                else
                    side(indicatorLeftMat, lIndicatorFlare, true);
                tick();
            } else {
                stopTick();
            }
            break;
        case 3:
            if (t < 0.5f) {
                dark();
                tick();
            } else {
                side(indicatorLeftMat, lIndicatorFlare, true);
                side(indicatorRightMat, rIndicatorFLare, true);
                stopTick();
            }
            break;
        default:
            return;
    }
    if (lights.indicatorTimer >= 1) lights.indicatorTimer = 0;
}

void NewLightSystem::Projectors() {
    if (!car) return;
    const CarController& lights = *car;
    const bool neon = car->neonLightOn;
    const Color c = headLightColor;
    for (auto& pr : projectors) {
        if (!pr) continue;
        if (pr->material) pr->material->SetColor(ColorProp(), c);
        auto neonBlock = [&] {
            pr->setEnabled(false);
            if (!neonFlare.empty()) {
                SetSize(neonFlare, 1, c);
                SetSize(headFlare, 0, c);
            } else {
                SetSize(headFlare, 0.5f, c);
            }
        };
        auto lowBlock = [&] {
            pr->setEnabled(true);
            pr->farClipPlane = 10;
            pr->fieldOfView = 100;
            pr->aspectRatio = 0.5f;
            SetSize(headFlare, 0.8f, c);
        };
        if (neon) neonBlock();
        if (lights.lowBeamHeadLightsOn) {
            lowBlock();
        } else if (neon) {
            neonBlock();
        } else {
            pr->setEnabled(false);
            SetSize(headFlare, 0, c);
        }
        if (lights.highBeamHeadLightsOn) {
            pr->setEnabled(true);
            pr->farClipPlane = 60;
            pr->fieldOfView = 80;
            SetSize(headFlare, 1, c);
        } else if (lights.lowBeamHeadLightsOn) {
            lowBlock();
        } else if (neon) {
            neonBlock();
        }
        if (!lights.lowBeamHeadLightsOn && !lights.highBeamHeadLightsOn && !neon) {
            pr->setEnabled(false);
            SetSize(neonFlare, 0, c);
            SetSize(headFlare, 0, c);
        }
    }
}

}  // namespace kavrel
