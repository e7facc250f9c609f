#include "garage/GarageMusic.hpp"

#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

void GarageMusic::Start() {
    refreshSound();
    if (Garage_Music) Garage_Music->Play();
}

void GarageMusic::refreshSound() {
    // Without a stored volume both sources play at full level.
    UiMaxSound = PlayerStore::HasKey(Keys::UiSound) ? PlayerStore::GetFloat(Keys::UiSound) : 1.0f;
    if (Garage_Music) Garage_Music->setVolume(UiMaxSound);
    if (Garage_ui) Garage_ui->setVolume(UiMaxSound);
}

void GarageMusic::StartMusic() {
    if (Garage_Music) {
        Garage_Music->setVolume(UiMaxSound);
        Garage_Music->Play();
    }
    if (Garage_ui) Garage_ui->setVolume(UiMaxSound);
}

void GarageMusic::StopMusic() {
    if (Garage_Music) Garage_Music->Stop();
}

void GarageMusic::soundPlay(std::string_view s) {
    std::shared_ptr<AudioClip> clip;
    if (s == "Spoiler")
        clip = Spoiler;
    else if (s == "Rim")
        clip = Rim;
    else if (s == "Spray")
        clip = Spray;
    else if (s == "Purchase")
        clip = Purchase;
    else if (s == "FailPurchase")
        clip = FailPurchase;
    else if (s == "Click")
        clip = Click;
    else if (s == "StartGame") {
        // The music stops even when no StartGame clip is bound.
        StopMusic();
        clip = StartGame;
    } else {
        return;
    }
    // An unbound clip is skipped silently. Playing it as a one-shot lets interface sounds overlap
    // instead of cutting each other off.
    if (Garage_ui && clip) Garage_ui->PlayOneShot(clip);
}

}  // namespace kavrel
