#pragma once
// Sound through the machine's audio device (SDL2_mixer). Clips with samples play from memory;
// clips naming a file (.wav, .ogg, .mp3) are decoded once, on first play. Sources follow their
// state each frame: play, pause, stop, loop, one-shots, volume, pitch (an engine sound follows
// RPM), roll-off and pan towards the active AudioListener, and the listener's global pause.
#include <memory>

#include "platform/audio/AudioBackend.hpp"

namespace kavrel {

// Null, with a log line saying why, when no audio device opens; the game then stays silent.
std::unique_ptr<AudioBackend> CreateMixerAudioBackend();

}  // namespace kavrel
