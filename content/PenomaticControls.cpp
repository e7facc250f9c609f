#include "content/PenomaticControls.hpp"

#include <string>

#include "car/PenomaticManager.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Widgets.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

using namespace widgets;

PenomaticManager& BuildSharedCityPenomatic(Scene& scene, GameObject& hud) {
    auto& peno = scene.add("PenomaticController").add<PenomaticManager>();
    peno.Networked = true;
    Button& button = MakeButton(hud, "PenomaticButton", {0.12f, 0.88f}, {0.2f, 0.98f}, "P", 30);
    button.onClick.AddListener([&peno] { peno.StartPeno(); });
    peno.PenomaticButton = button.object();

    GameObject& panel = Panel(hud, "PenomaticPanel", {0.3f, 0.2f}, {0.7f, 0.5f}, kPanel);
    struct Key {
        const char* name;
        void (PenomaticManager::*press)();
        void (PenomaticManager::*release)();
    };
    const Key keys[] = {
        {"FrontDown", &PenomaticManager::FrontDownPress, &PenomaticManager::FrontRelease},
        {"FrontUp", &PenomaticManager::FrontUpPress, &PenomaticManager::FrontRelease},
        {"RearDown", &PenomaticManager::RearDownPress, &PenomaticManager::RearRelease},
        {"RearUp", &PenomaticManager::RearUpPress, &PenomaticManager::RearRelease},
    };
    float x = 0.02f;
    for (const Key& k : keys) {
        MakeButton(panel, k.name, {x, 0.5f}, {x + 0.22f, 0.95f}, k.name, 20)
            .onClick.AddListener([&peno, p = k.press] { (peno.*p)(); });
        MakeButton(panel, std::string(k.name) + "Release", {x, 0.05f}, {x + 0.22f, 0.45f}, "■", 20)
            .onClick.AddListener([&peno, r = k.release] { (peno.*r)(); });
        x += 0.245f;
    }
    auto& charge = UiObject(panel, "FillCharger", {0.02f, 0.96f}, {0.98f, 1}).add<Image>();
    charge.type = Image::Type::Filled;
    charge.fillOrigin = 1;
    charge.color = kGood;
    peno.FillCharger = charge;
    peno.PenomaticPanel = panel;
    panel.SetActive(false);

    const CatalogueData& cat = Catalogue::Get();
    int index = PlayerStore::GetInt(Keys::SelectedCar, 0);
    if (cat.ok && index >= 0 && static_cast<size_t>(index) < cat.Cars.size()) {
        peno.MinHeight = cat.Cars[static_cast<size_t>(index)].minHeight;
        peno.MaxHeight = cat.Cars[static_cast<size_t>(index)].maxHeight;
    }
    return peno;
}

}  // namespace kavrel
