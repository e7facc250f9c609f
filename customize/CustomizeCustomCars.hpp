#pragma once
// Body kits: on cars that carry them, five part groups (front bumper, rear bumper, side
// skirts, hood, wing) whose variants the panel steps through; the choice is free and stored
// as "CustomData"<car>, five indices joined by ":". Every car reload re-fits the stored kit.
#include <array>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class CameraManager;
class CustomizeManager;

class CustomizeCustomCars : public Component {
  public:
    static Ref<CustomizeCustomCars> instance;

    Ref<GameObject> customizePanel;  // buttons "Next", "Back" and "Select"
    Ref<Button> nextButton, backButton;
    std::string customDataCar;
    Ref<GameObject> fBumpers, rBumpers, skirt, hood, wing;
    int currentFBumper = 0, currentRBumper = 0, currentSkirt = 0, currentHood = 0, currentWing = 0;
    Ref<CameraManager> cameraManager;

    void Awake() override;
    void OnDestroy() override;

    // Re-fit the stored kit on the shown car.
    void StartCode();
    // Open the panel for part id: 0 front bumper, 1 rear bumper, 2 skirt, 3 hood, 4 wing.
    void CustomizeVoid(int id);
    void NextFBumper();
    void BackFBumper();
    void NextRBumper();
    void BackRBumper();
    void NextSkirt();
    void BackSkirt();
    void NextHood();
    void BackHood();
    void NextWing();
    void BackWing();
    void SelectBtn();
    // Backs out of the panel: the stored kit again, nothing stored.
    void CancelBtn();
    // The panel's "Next" and "Back": step the part that was opened.
    void NextPart();
    void BackPart();

    // The part the panel's "Next" and "Back" step now (-1 before any part was opened).
    int openPart() const { return part_; }

  private:
    bool findParts();
    Ref<GameObject>& holder(int part);
    int& current(int part);
    void step(int part, int by);
    void leavePanel();
    int part_ = -1;
};

}  // namespace kavrel
