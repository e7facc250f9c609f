#pragma once
// The garage's photo mode and the hub's three small panels (settings, about, exit).
//
// A picture is the screen with the game's logo shown and the menus hidden. It is written into
// the persistent data folder first, then moved into the pictures folder under "Kavrel/"
// (Device::picturesPath()), made when a picture is taken: opening the garage leaves the
// player's folders as they are. A second picture in the same second gets a numbered name instead
// of overwriting the first. The player is told on screen whether it worked.
//
// Sits on the garage controller object; the scene builder binds every reference below.
#include <ctime>
#include <functional>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class GarageManager;
class CameraManager;
class CenterGarage;

class GarageCapture : public Component {
  public:
    Ref<Button> CameraButton, SettingButton, AboutMeButton, ExitButton;
    Ref<GameObject> CameraPanel;  // the photo mode's own controls
    Ref<GameObject> SettingPanel, AboutMePanel, ExitPanel;
    Ref<GameObject> Logo;  // shown only in the picture
    Ref<GarageManager> garageManager;
    Ref<CameraManager> cameraManager;
    Ref<GameObject> CubeDetail;    // the car detail box; closed in photo mode
    Ref<CenterGarage> Center;      // the orbit pivot
    Ref<GameObject> CustomCenter;  // where the pivot goes: the shown car's centre

    // The on-screen notice after a capture, shown for toastSeconds.
    Ref<GameObject> Toast;
    Ref<Text> ToastText;
    float toastSeconds = 2.5f;

    // The clock the file name is built from; the local time unless a test sets it.
    std::function<std::tm()> localTime;

    void CameraBut();  // enter photo mode
    void Capture();    // take the picture (runs over about a second)
    void SettingBut();
    void AboutmeBut();
    void ExitBut();
    // The exit panel's yes: the store is committed and the game quits.
    void ExitGame();

    bool capturing() const { return IsRunning(capture_); }
    // Where the last picture went, "" before the first or after a failure.
    const std::string& lastPicture() const { return lastPicture_; }

    // "KavrelScreen" + hour, minute and second in two digits each + ".png".
    static std::string FileName(const std::tm& t);
    // The pictures folder with "Kavrel" under it.
    static std::string PictureFolder();
    // `name` in `folder` when no file has it, else "<stem>-2.png", "<stem>-3.png", ...
    static std::string FreeName(const std::string& folder, const std::string& name);
    // Renames, or copies and deletes where the folders are on different file systems. False,
    // with the reason, when the picture could not be moved; the source then stays.
    static bool MovePicture(const std::string& from, const std::string& to, std::string& why);

  private:
    Routine CaptureRoutine();
    Routine ShowToast(std::string text);
    void fail(const std::string& why);

    RoutineHandle capture_, toast_;
    std::string lastPicture_;
};

}  // namespace kavrel
