#pragma once
// The in-car music player for the player's own files: switched on, it reads the ".mp3" and ".wav"
// files of its folders (never more than ten over the whole run) and plays them through the
// player car's music source, with play, pause, stop, next, previous, a volume and the track name.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class Button;
class Image;
class RtlText;

class MusicsPlayer : public Component {
  public:
    std::vector<std::string> locations;
    std::vector<std::string> validExtensions = {".mp3", ".wav"};
    int maxLoad = 10;
    int lastLoad = 0;
    std::vector<std::string> soundFiles;  // the full paths of the last folder read
    std::vector<std::shared_ptr<AudioClip>> clips;
    int currentIndex = 0;
    Ref<AudioSource> source;
    bool PowerOn = false, Playing = false;
    Ref<RtlText> TrackNameText;
    Ref<Button> Play_Button, Pause_Button, Stop_Button, Forward_Button, Backward_Button, TurnButton;
    Ref<Image> TurnOn_Image;
    Ref<GameObject> MusicPlayerWindow;
    Ref<GameObject> MusicLoadingText;

    // The folders of a desktop: "Kavrel" in the user's music folder, then those of the setting
    // "music_folders" (separated by ';').
    static std::vector<std::string> DefaultLocations();

    void Start() override;

    void Turn();
    void Play();
    void Pause();
    void Stop();
    void Forward();
    void Backward();
    void VolumeChanger(float volume);
    void EnablingMusicPlayer(bool on);
    void SetSource();

  private:
    void readFolders();
    Routine loadFile(std::string path);
    void playCurrent();
    void setPressable(bool play, bool stop, bool pause);
};

}  // namespace kavrel
