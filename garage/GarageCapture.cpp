#include "garage/GarageCapture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/GarageManager.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"

namespace kavrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaved = "تصویر در گالری ذخیره شد.";
constexpr const char* kNotSaved = "ذخیره تصویر انجام نشد.";
constexpr float kPhotoDistance = 5;

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void ShowOrHide(const Ref<GameObject>& o) {
    if (o) o->SetActive(!o->activeSelf());
}

void SetPressable(const Ref<Button>& b, bool on) {
    if (b) b->interactable = on;
}

std::tm Now() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm out{};
    if (const std::tm* local = std::localtime(&t)) out = *local;
    return out;
}

// The folder, made when missing; false with the reason when it cannot be.
bool MakeFolder(const std::string& folder, std::string& why) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder)) return true;
    why = "cannot make " + folder + (ec ? ": " + ec.message() : "");
    return false;
}

}  // namespace

std::string GarageCapture::FileName(const std::tm& t) {
    // Two digits each, so the pictures of a day sort by name in the order they were taken.
    char hms[16];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", std::clamp(t.tm_hour, 0, 99), std::clamp(t.tm_min, 0, 99),
                  std::clamp(t.tm_sec, 0, 99));
    return std::string("KavrelScreen") + hms + ".png";
}

std::string GarageCapture::PictureFolder() {
    return (fs::path(Device::picturesPath()) / "Kavrel").string();
}

std::string GarageCapture::FreeName(const std::string& folder, const std::string& name) {
    fs::path p = fs::path(folder) / name;
    std::error_code ec;
    if (!fs::exists(p, ec)) return p.string();
    std::string stem = p.stem().string(), ext = p.extension().string();
    // Bounded, so a folder full of pictures cannot keep us here.
    for (int n = 2; n < 10000; ++n) {
        fs::path q = fs::path(folder) / (stem + "-" + std::to_string(n) + ext);
        if (!fs::exists(q, ec)) return q.string();
    }
    return {};
}

bool GarageCapture::MovePicture(const std::string& from, const std::string& to, std::string& why) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) {
        why = "cannot move " + from + " to " + to + ": " + ec.message();
        return false;
    }
    // Another file system: copy beside the target, then rename into place, so no half picture
    // ever carries the final name.
    std::string part = to + ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        why = "cannot copy " + from + " to " + to + ": " + ec.message();
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    fs::remove(from, ec);
    if (ec) Log::Warning("Screen capture left behind in " + from + ": " + ec.message());
    return true;
}

void GarageCapture::CameraBut() {
    // The hub's menus make way for the photo mode's controls; the way back is the back button.
    if (garageManager) {
        Show(garageManager->Top_Panel, false);
        Show(garageManager->Under_Panel, false);
        Show(garageManager->SidePanel, false);
        Show(garageManager->backButton, true);
        if (garageManager->backButton)
            if (GameObject* first = garageManager->backButton->childAt(0))
                if (auto* b = first->get<Button>()) b->interactable = true;
        SetPressable(garageManager->CustomizeButton, false);
    }
    Show(CameraPanel, true);

    // A fixed orbit round the car: the player turns the camera, not the distance.
    CameraRotates* orbit = cameraManager ? cameraManager->cameraRotate.get() : nullptr;
    if (orbit) {
        orbit->maxDistance = orbit->averageDistance = orbit->minDistance = kPhotoDistance;
        orbit->x = 0;
        orbit->y = 0;
        orbit->isIntriorSetted = false;
    }
    if (CubeDetail)
        if (auto* a = CubeDetail->get<Animator>()) a->SetBool("Open", false);
    if (Center && CustomCenter) Center->CenterPos = CustomCenter->transform().position();
    if (cameraManager && Center)
        cameraManager->SetCameraPosition("CustomizeDefault", Center->transform().position(), false);
}

void GarageCapture::Capture() {
    if (capturing()) return;  // one picture at a time
    capture_ = StartRoutine(CaptureRoutine());
}

Routine GarageCapture::CaptureRoutine() {
    // The picture's name and folder; the frame shows the logo and none of the menus.
    std::string name = FileName(localTime ? localTime() : Now());
    std::string folder = PictureFolder(), why;
    bool folderReady = MakeFolder(folder, why);
    Show(Logo, true);
    Show(CameraPanel, false);
    if (garageManager) {
        Show(garageManager->Top_Panel, false);
        Show(garageManager->backButton, false);
    }
    co_await EndOfFrame{};

    // The engine writes the frame into the data folder; the renderer takes its time.
    std::string shot = (fs::path(Application::persistentDataPath()) / name).string();
    std::error_code ec;
    fs::remove(shot, ec);  // an old one would pass for a capture that never came
    bool asked = ScreenCapture::CaptureScreenshot(shot);
    co_await WaitRealSeconds{1};

    Show(Logo, false);
    Show(CameraPanel, false);
    if (garageManager) Show(garageManager->backButton, true);

    // Into the pictures folder, under a name no earlier picture has.
    lastPicture_.clear();
    if (!asked || !fs::is_regular_file(shot, ec)) {
        fail("the screen could not be captured to " + shot);
        co_return;
    }
    if (!folderReady) {
        fail(why);
        co_return;
    }
    std::string target = FreeName(folder, name);
    if (target.empty()) {
        fail("no free picture name in " + folder);
        co_return;
    }
    if (!MovePicture(shot, target, why)) {
        fail(why);
        co_return;
    }
    lastPicture_ = target;
    Log::Info("Picture saved: " + target);
    SystemServices::ScanMedia(target);
    StopRoutine(toast_);
    toast_ = StartRoutine(ShowToast(kSaved));
}

void GarageCapture::fail(const std::string& why) {
    Log::Warning("Screen capture failed: " + why);
    StopRoutine(toast_);
    toast_ = StartRoutine(ShowToast(kNotSaved));
}

Routine GarageCapture::ShowToast(std::string text) {
    SystemServices::ShowToast(text);
    if (ToastText) ToastText->text = text;
    Show(Toast, true);
    co_await WaitRealSeconds{toastSeconds};
    Show(Toast, false);
}

void GarageCapture::SettingBut() {
    ShowOrHide(SettingPanel);
}

void GarageCapture::AboutmeBut() {
    ShowOrHide(AboutMePanel);
}

void GarageCapture::ExitBut() {
    ShowOrHide(ExitPanel);
    if (garageManager) SetPressable(garageManager->CustomizeButton, true);
}

void GarageCapture::ExitGame() {
    // Everything written so far reaches the disk before the engine winds down.
    PlayerStore::Commit();
    SettingsStore::Commit();
    Log::Info("Exit Game");
    Application::Quit();
}

}  // namespace kavrel
