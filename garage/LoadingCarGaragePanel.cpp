#include "garage/LoadingCarGaragePanel.hpp"

#include <algorithm>

#include "platform/core/Time.hpp"

namespace kavrel {

void LoadingCarGaragePanel::Awake() {
    if (!canvasGroup) canvasGroup = getComponent<CanvasGroup>();
    if (!background) background = getComponent<Image>();
}

void LoadingCarGaragePanel::LateUpdate() {
    if (canvasGroup) {
        float target = activeNow ? 1.0f : 0.0f;
        // Each frame covers a share of the remaining distance: at 0.02 seconds that is 0.2, so
        // alpha goes 0, 0.2, 0.36. The clamp stops frames longer than 0.1 seconds from
        // overshooting.
        float t = std::clamp(Time::deltaTime() * 10.0f, 0.0f, 1.0f);
        canvasGroup->alpha += (target - canvasGroup->alpha) * t;
    }
    // Follows the flag at once, so touches pass again while the panel is still fading out.
    if (background) background->raycastTarget = activeNow;
}

void LoadingCarGaragePanel::fill(const std::shared_ptr<Sprite>& logo, const std::string& carName,
                                 const std::string& maker) {
    GameObject& o = object();
    if (auto* c = o.childAt(0))
        if (auto* img = c->get<Image>()) img->sprite = logo;
    if (auto* c = o.childAt(1))
        if (auto* t = c->get<Text>()) t->text = carName;
    if (auto* c = o.childAt(2))
        if (auto* t = c->get<Text>()) t->text = maker;
}

void LoadingCarGaragePanel::ShowCar(const std::shared_ptr<Sprite>& logo, const std::string& carName,
                                    const std::string& maker, bool special) {
    activeNow = true;
    fill(logo, carName, maker);
    if (auto* badge = object().childAt(3)) badge->SetActive(special);
}

void LoadingCarGaragePanel::ShowEmpty(const std::shared_ptr<Sprite>& placeholder) {
    // Keeps the details that ShowCar has already filled in.
    if (activeNow) return;
    activeNow = true;
    fill(placeholder, "", "");
}

void LoadingCarGaragePanel::Clear(const std::shared_ptr<Sprite>& placeholder) {
    activeNow = false;
    fill(placeholder, "", "");
}

}  // namespace kavrel
