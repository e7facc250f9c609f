#pragma once
// The long-term challenge list: titles, progress counts and rewards kept in the player store.
// The manager outlives scene changes; completing a challenge shows on the trap banner and
// counts towards the challenge of completed challenges.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class SingleManager;

struct ChallangesElement {
    std::string Title;
    int reward = 0;
    bool passed = false;
    bool coinGived = false;
    int nowStep = 0;
    int allStep = 1;
    std::string counts;  // the city event that counts one step ("delivery", "cargo", ...)
};

class ChallangeManager : public Component {
  public:
    std::vector<ChallangesElement> Challange;
    Ref<GameObject> Challange_Window, Challange_Content_UI;
    Ref<SingleManager> SM;  // unset: the city game's instance, for its trap banner

    static constexpr int kCompletedCounter = 11;  // the challenge that counts completed ones
    static constexpr float kBannerTime = 3;
    static inline Ref<ChallangeManager> instance;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ReloadChallanges();
    void StepAdd(int ChallangeNumber, int Step);
    void Active(bool on);
    void DisableTrap();
    // One `event` happened in the city: a step for every challenge counting it.
    static void Count(std::string_view event);
    // A row's progress as shown: steps done of all, "3 / 5", never past the end.
    static std::string ProgressLabel(int now, int all);
    // The row's "GiveCoins" button: pays a passed challenge's reward once.
    void GiveReward(int n);

  private:
    void findUi();
    GameObject* banner() const;
};

}  // namespace kavrel
