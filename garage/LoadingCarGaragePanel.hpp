#pragma once
// The panel that covers the garage while a car model loads: it fades in with the coming car's
// maker logo, name and maker, and blocks touches until the car is ready.
// Children in order: 0 maker logo image, 1 car name text, 2 maker name text, 3 special badge.
#include <memory>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class LoadingCarGaragePanel : public Component {
  public:
    bool activeNow = false;  // a car is loading
    Ref<CanvasGroup> canvasGroup;
    Ref<Image> background;

    void Awake() override;
    void LateUpdate() override;

    // Shown for a car the player browsed to.
    void ShowCar(const std::shared_ptr<Sprite>& logo, const std::string& carName, const std::string& maker,
                 bool special);
    // Shown with the placeholder logo and no texts; nothing happens when it is already shown.
    void ShowEmpty(const std::shared_ptr<Sprite>& placeholder);
    // The car is ready: hidden, logo back to the placeholder, texts cleared.
    void Clear(const std::shared_ptr<Sprite>& placeholder);

  private:
    void fill(const std::shared_ptr<Sprite>& logo, const std::string& carName, const std::string& maker);
};

}  // namespace kavrel
