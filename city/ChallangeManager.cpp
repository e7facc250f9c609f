#include "city/ChallangeManager.hpp"

#include <algorithm>

#include "city/SingleManager.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

constexpr Color kPassed{0.2f, 0.75f, 0.3f, 1}, kOpen{0.8f, 0.2f, 0.2f, 1};

}  // namespace

void ChallangeManager::Awake() {
    // One list for the whole run of the game: a second manager (the next city visit) gives way.
    if (instance && instance.get() != this) {
        Destroy(object());
        return;
    }
    instance = *this;
    // Only a root object is kept across scene loads; a child lives as long as its parent.
    if (!object().parent()) SceneManager::DontDestroyOnLoad(object());
}

void ChallangeManager::Start() {
    findUi();
    if (Challange_Window) Challange_Window->SetActive(false);
    ReloadChallanges();
}

void ChallangeManager::findUi() {
    if (!Challange_Window) Challange_Window = FindObject("Challange_Window", true);
    if (!Challange_Content_UI) Challange_Content_UI = FindObject("Challange_Content_UI", true);
}

// An entry with an empty counts never matches an event and advances only through direct StepAdd
// calls. Without a manager the event is dropped.
void ChallangeManager::Count(std::string_view event) {
    ChallangeManager* m = instance.get();
    if (!m) return;
    for (size_t i = 0; i < m->Challange.size(); ++i)
        if (!m->Challange[i].counts.empty() && m->Challange[i].counts == event)
            m->StepAdd(static_cast<int>(i), 1);
}

void ChallangeManager::GiveReward(int n) {
    if (n < 0 || static_cast<size_t>(n) >= Challange.size()) return;
    ChallangesElement& c = Challange[static_cast<size_t>(n)];
    // Both flags are needed: an open challenge pays nothing, and a paid one is not paid again on a
    // second press.
    if (!c.passed || c.coinGived) return;
    c.coinGived = true;
    PlayerStore::SetBool(Keys::NewChallangeGetReward(n), true);
    Coin::AddCoin(c.reward);
    ReloadChallanges();
}

void ChallangeManager::OnDestroy() {
    // A duplicate that Awake destroyed also ends up here and must leave the surviving instance in
    // place.
    if (instance.get() == this) instance.reset();
}

void ChallangeManager::ReloadChallanges() {
    for (size_t i = 0; i < Challange.size(); ++i) {
        ChallangesElement& c = Challange[i];
        const int n = static_cast<int>(i);
        if (PlayerStore::HasKey(Keys::NewChallangeStep(n)))
            c.nowStep = PlayerStore::GetInt(Keys::NewChallangeStep(n));
        if (c.nowStep >= c.allStep) {
            c.passed = true;
            PlayerStore::SetBool(Keys::NewChallange(n), true);
        }
        if (PlayerStore::HasKey(Keys::NewChallange(n)))
            c.passed = PlayerStore::GetBool(Keys::NewChallange(n));
        if (PlayerStore::HasKey(Keys::NewChallangeGetReward(n)))
            c.coinGived = PlayerStore::GetBool(Keys::NewChallangeGetReward(n));
        if (!Challange_Content_UI || i >= Challange_Content_UI->childCount()) continue;
        GameObject& row = Challange_Content_UI->child(i);
        if (GameObject* t = row.findChild("Title"))
            if (auto* text = t->get<Text>()) text->text = c.Title;
        // How far along it is: "3 / 5" and a bar.
        if (GameObject* p = row.findChild("Progress"))
            if (auto* text = p->get<Text>()) text->text = ProgressLabel(c.nowStep, c.allStep);
        if (GameObject* bar = row.findDeep("ProgressFill"))
            if (auto* img = bar->get<Image>())
                img->setFillAmount(
                    c.allStep > 0 ? static_cast<float>(c.nowStep) / static_cast<float>(c.allStep) : 0);
        GameObject* give = row.findChild("GiveCoins");
        if (!give) continue;
        if (auto* img = give->get<Image>()) img->color = c.passed ? kPassed : kOpen;
        if (auto* b = give->get<Button>()) b->interactable = c.passed && !c.coinGived;
        if (auto* label = give->getInChildren<Text>(true))
            label->text = c.passed && c.coinGived ? "دریافت شد" : std::to_string(c.reward);
    }
}

std::string ChallangeManager::ProgressLabel(int now, int all) {
    all = std::max(all, 1);
    return std::to_string(std::clamp(now, 0, all)) + " / " + std::to_string(all);
}

GameObject* ChallangeManager::banner() const {
    SingleManager* sm = SM ? SM.get() : SingleManager::instance.get();
    return sm ? sm->TrapAnimator.get() : nullptr;
}

void ChallangeManager::StepAdd(int n, int step) {
    if (n < 0 || static_cast<size_t>(n) >= Challange.size()) return;
    ChallangesElement& c = Challange[static_cast<size_t>(n)];
    if (c.passed) return;
    c.nowStep += step;
    PlayerStore::SetInt(Keys::NewChallangeStep(n), c.nowStep);
    // With allStep at 3, single steps to 1 and 2 return here and the third goes on to complete the
    // challenge.
    if (c.nowStep != c.allStep) return;
    // The counter challenge must not count its own completion, or it would call itself again.
    if (n != kCompletedCounter) StepAdd(kCompletedCounter, 1);
    c.passed = true;
    if (GameObject* b = banner()) {
        b->SetActive(true);
        if (auto* a = b->get<Animator>()) a->Play("TrapOpen");
        if (b->childCount() > 0)
            if (auto* t = static_cast<const GameObject*>(b)->child(size_t{0}).get<Text>()) t->text.clear();
        if (b->childCount() > 1)
            if (auto* img = b->child(size_t{1}).get<Image>()) img->setEnabled(false);
        if (b->childCount() > 2)
            if (auto* t = b->child(size_t{2}).getInChildren<Text>(true)) t->text = "چالش کامل شد";
        // Drops the closing timer of an earlier banner, which would otherwise hide this one too
        // soon. That happens when one step also completes the counter challenge.
        CancelInvoke();
        Invoke([this] { DisableTrap(); }, kBannerTime);
    }
}

void ChallangeManager::Active(bool on) {
    // The window belongs to the city's screen, which a scene change replaces.
    findUi();
    if (Challange_Window) Challange_Window->SetActive(on);
    if (on) ReloadChallanges();
}

void ChallangeManager::DisableTrap() {
    if (GameObject* b = banner()) {
        if (auto* a = b->get<Animator>()) a->Play("TrapClose");
        b->SetActive(false);
    }
}

}  // namespace kavrel
