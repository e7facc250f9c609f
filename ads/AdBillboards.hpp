#pragma once
// The city's three roadside billboards show native ads: the ad's picture on the board, and its
// headline and action on a panel while the player's car is near. A billboard whose ad failed
// keeps the default picture and never opens its panel.
#include <array>
#include <memory>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Collider;
class Material;
class Texture;

class AdBillboards : public Component {
  public:
    std::shared_ptr<Texture> defaultTexture;
    std::shared_ptr<NativeAd> ad1, ad2, ad3;
    std::shared_ptr<Material> ad1Material, ad2Material, ad3Material;
    // Child 0 the headline, child 1 the action button with its label as child 0.
    Ref<GameObject> ad1Object, ad2Object, ad3Object;
    bool activeBill1 = false, activeBill2 = false, activeBill3 = false;
    // The billboards in the map; the picture goes on the "Board" below each, which the map
    // builds when it goes live.
    std::array<Ref<GameObject>, 3> billboardObjects;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // 1 to 3; false for any other.
    bool loaded(int billId) const;
    Ref<GameObject> infoPanel(int billId) const;

  private:
    void load(int k);
    bool bindBoards();
    bool bound_ = false;
};

class BillboardTrigger : public Component {
  public:
    Ref<AdBillboards> billboards;
    int billId = 1;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace kavrel
