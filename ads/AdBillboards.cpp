#include "ads/AdBillboards.hpp"

#include <string>

#include "ads/AdSettings.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {
// A controllable car under a root tagged "Player".
bool IsPlayerCar(Collider& other) {
    GameObject& root = other.gameObject().root();
    return root.CompareTag("Player") && root.get<CarController>() != nullptr;
}
}  // namespace

void AdBillboards::Start() {
    for (int k = 1; k <= 3; ++k) {
        if (Ref<GameObject> panel = infoPanel(k)) panel->SetActive(false);
        load(k);
    }
    bound_ = bindBoards();
}

void AdBillboards::Update() {
    if (!bound_) bound_ = bindBoards();
}

bool AdBillboards::bindBoards() {
    bool all = true;
    for (int k = 1; k <= 3; ++k) {
        const Ref<GameObject>& board = billboardObjects[static_cast<size_t>(k - 1)];
        if (!board) continue;
        GameObject* face = board->findDeep("Board");
        MeshRenderer* r = face ? face->get<MeshRenderer>() : nullptr;
        if (!r) {
            all = false;
            continue;
        }
        r->sharedMaterials = {k == 1 ? ad1Material : k == 2 ? ad2Material : ad3Material};
    }
    return all;
}

void AdBillboards::OnDestroy() {
    for (auto* ad : {&ad1, &ad2, &ad3})
        if (*ad) (*ad)->onLoaded = nullptr, (*ad)->onError = nullptr;
}

bool AdBillboards::loaded(int billId) const {
    return billId == 1 ? activeBill1 : billId == 2 ? activeBill2 : billId == 3 ? activeBill3 : false;
}

Ref<GameObject> AdBillboards::infoPanel(int billId) const {
    return billId == 1 ? ad1Object : billId == 2 ? ad2Object : billId == 3 ? ad3Object : nullptr;
}

void AdBillboards::load(int k) {
    std::shared_ptr<NativeAd>& ad = k == 1 ? ad1 : k == 2 ? ad2 : ad3;
    std::shared_ptr<Material> material = k == 1 ? ad1Material : k == 2 ? ad2Material : ad3Material;
    bool& active = k == 1 ? activeBill1 : k == 2 ? activeBill2 : activeBill3;
    active = false;
    if (material && defaultTexture) material->setMainTexture(defaultTexture);
    if (!ads::Enabled()) return;
    ad = std::make_shared<NativeAd>(ads::Placement("billboard" + std::to_string(k)));
    Ref<AdBillboards> self(this);
    std::weak_ptr<NativeAd> weak = ad;
    ad->onLoaded = [self, k, weak, material] {
        auto a = weak.lock();
        if (!self || !a) return;
        if (material && a->image) material->setMainTexture(a->image);
        if (Ref<GameObject> panel = self->infoPanel(k)) {
            if (GameObject* headline = panel->childAt(0))
                if (auto* t = headline->get<Text>()) t->text = a->headline;
            if (GameObject* action = panel->childAt(1)) {
                if (GameObject* label = action->childAt(0))
                    if (auto* t = label->get<Text>()) t->text = a->callToAction;
                if (auto* b = action->get<Button>()) {
                    b->onClick.RemoveAllListeners();
                    b->onClick.AddListener([weak] {
                        if (auto clicked = weak.lock()) AdNetwork::Get().RecordClick(*clicked);
                    });
                }
            }
        }
        (k == 1 ? self->activeBill1 : k == 2 ? self->activeBill2 : self->activeBill3) = true;
    };
    ad->onError = [self, k, material, placement = ad->placement](const std::string& reason) {
        Log::Info(reason + " in " + placement);
        if (self && material && self->defaultTexture) material->setMainTexture(self->defaultTexture);
    };
    AdNetwork::Get().LoadNative(ad);
}

void BillboardTrigger::OnTriggerEnter(Collider& other) {
    if (!billboards || !IsPlayerCar(other) || !billboards->loaded(billId)) return;
    if (Ref<GameObject> panel = billboards->infoPanel(billId)) panel->SetActive(true);
}

void BillboardTrigger::OnTriggerExit(Collider& other) {
    if (!billboards || !IsPlayerCar(other)) return;
    if (Ref<GameObject> panel = billboards->infoPanel(billId)) panel->SetActive(false);
}

}  // namespace kavrel
