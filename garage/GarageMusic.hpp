#pragma once
// The garage's music and interface sounds, at the player's interface volume.
#include <memory>
#include <string_view>

#include "platform/audio/Audio.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class GarageMusic : public Component {
  public:
    Ref<AudioSource> Garage_Music;  // music
    Ref<AudioSource> Garage_ui;     // interface sounds
    std::shared_ptr<AudioClip> Spoiler, Rim, Spray, Purchase, FailPurchase, Click, StartGame;
    float UiMaxSound = 1;  // the volume in use

    void Start() override;

    // Plays one interface clip by name; "StartGame" stops the music first. Unknown names play nothing.
    void soundPlay(std::string_view s);
    void StartMusic();
    void StopMusic();
    // The volume again from the store, without starting the music (the settings panel changed it).
    void refreshSound();
};

}  // namespace kavrel
