#include "platform/audio/MixerAudio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/audio/detail/MixerAudioBackend.hpp"
#include "platform/core/Log.hpp"

namespace kavrel {

// The limits are put in order first: a negative minimum counts as 0 and a maximum below the
// minimum counts as the minimum. Linear with limits 1 and 11 gives 0.5 at distance 6. Logarithmic
// with limits 2 and 10 gives 0.25 at distance 8, and stays at 0.2 from 10 onwards.
float DistanceGain(AudioSource::Rolloff mode, float minDistance, float maxDistance, float distance) {
    if (!std::isfinite(distance)) return 0;
    float lo = std::max(minDistance, 0.0f), hi = std::max(maxDistance, lo);
    if (distance <= lo) return 1;
    if (mode == AudioSource::Rolloff::Linear) return hi > lo ? Clamp01((hi - distance) / (hi - lo)) : 0;
    if (lo <= 0) return 0;  // a point source with no near field is silent anywhere but on it
    return lo / std::min(distance, hi > 0 ? hi : distance);
}

StereoGain SourceGain(const AudioSource& s, Vector3 sourcePosition, const ListenerPose& listener,
                      float master) {
    if (s.mute) return {0, 0};
    float base = s.volume() * Clamp01(master);
    float blend = Clamp01(s.spatialBlend);
    Vector3 to = sourcePosition - listener.position;
    float distance = to.magnitude();
    // Blending starts from 1, so a spatialBlend of 0 ignores the roll-off and 0.5 applies half of
    // the loss: a roll-off of 0.2 becomes 0.6.
    float roll = LerpUnclamped(1, DistanceGain(s.rolloffMode, s.minDistance, s.maxDistance, distance), blend);
    // A simple balance: the far speaker fades as the source moves to one side, the near one
    // stays full, so a sound in front is as loud as a flat one.
    float pan = 0;
    float rightLen = listener.right.magnitude();
    // The sine of the angle to the side, from -1 at full left to 1 at full right; dividing by both
    // lengths means listener.right need not be a unit vector. At 0.5 the left speaker gets half of
    // g and the right gets all of it. A source on top of the listener has no side and stays
    // centred.
    if (distance > 1e-4f && rightLen > 1e-4f)
        pan = Vector3::Dot(to, listener.right) / (distance * rightLen) * blend;
    float g = base * roll;
    return {g * std::min(1.0f, 1 - pan), g * std::min(1.0f, 1 + pan)};
}

namespace detail {

namespace {
std::atomic<bool> g_open{false};  // SDL_mixer has one device; one backend holds it
}

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::Open() {
    // The exchange claims the device in one step, so two callers cannot both get it. Until the
    // backend object exists no destructor will clean up, so each failure below has to undo the
    // steps before it and release the claim itself.
    if (g_open.exchange(true)) {
        Log::Warning("No sound: the audio device is already in use by another mixer");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No sound: audio could not start: ") + SDL_GetError());
        g_open = false;
        return nullptr;
    }
    // The mixer is asked for exactly this format, so our voices know what they write into.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        Log::Warning(std::string("No sound: no audio device opened: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return nullptr;
    }
    int wanted = MIX_INIT_OGG | MIX_INIT_MP3;
    // A missing decoder is not fatal: the other formats and clips with samples in memory still
    // play.
    if ((Mix_Init(wanted) & wanted) != wanted)
        Log::Warning(std::string("Some sound files will not play: ") + Mix_GetError());
    std::unique_ptr<MixerAudioBackend> b(new MixerAudioBackend());
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    b->rate_ = freq > 0 ? freq : 44100;
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Info("Sound on " + std::string(driver ? driver : "?") + " at " + std::to_string(b->rate_) + " Hz");
    // Hooked up last, because the device thread may call PostMix at once and reads rate_ there.
    Mix_SetPostMix(&MixerAudioBackend::PostMix, b.get());
    return b;
}

// Undoes Open in reverse. The music is freed while the mixer is still open, and the callback is
// removed before the members it uses are destroyed. The claim is given up last, so another backend
// cannot open the device halfway through.
MixerAudioBackend::~MixerAudioBackend() {
    StopStream();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

void MixerAudioBackend::PostMix(void* self, Uint8* stream, int len) {
    auto* b = static_cast<MixerAudioBackend*>(self);
    int frames = len / 4;  // 16-bit stereo
    auto& buf = b->scratch_;
    // Grows to the largest block seen and is then reused, so the device thread rarely allocates. A
    // block of 4096 bytes is 1024 frames, or 2048 floats.
    if (buf.size() < static_cast<size_t>(frames) * 2) buf.resize(static_cast<size_t>(frames) * 2);
    std::fill(buf.begin(), buf.begin() + frames * 2, 0.0f);
    b->Render(buf.data(), frames);
    auto* out = reinterpret_cast<int16_t*>(stream);
    float peak = b->peak_;
    for (int i = 0; i < frames * 2; ++i) {
        // The sum is held to -1 .. 1 before it goes back to 16 bits, as a louder one would not
        // fit: 16384 from SDL_mixer plus 0.7 from the voices is 1.2, written as 32767. The peak is
        // taken after this, so it does not exceed 1.
        float v = std::clamp(static_cast<float>(out[i]) / 32768.0f + buf[i], -1.0f, 1.0f);
        peak = std::max(peak, std::fabs(v));
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
    }
    b->peak_ = peak;
    b->framesPlayed_ += frames;
}

// Only adds to `out`, so the caller clears it first. The lock is held for the whole block, which
// keeps Mix from erasing a voice while it is being read.
void MixerAudioBackend::Render(float* out, int frames) {
    std::lock_guard lock(mutex_);
    for (auto& [src, e] : entries_) {
        if (e.main) e.main->RenderAdd(out, frames, rate_);
        for (auto& [serial, v] : e.oneShots) v.RenderAdd(out, frames, rate_);
    }
}

std::shared_ptr<const Pcm> MixerAudioBackend::PcmFor(const std::shared_ptr<AudioClip>& clip) {
    if (!clip) return nullptr;
    auto it = pcm_.find(clip.get());
    // A hit may hold a null pcm. That counts as an answer too, and keeps a broken file from being
    // read and logged again every frame.
    if (it != pcm_.end() && !it->second.clip.expired()) return it->second.pcm;
    // Forget clips that have gone, so a new clip at the same address is not taken for them.
    std::erase_if(pcm_, [](const auto& kv) { return kv.second.clip.expired(); });
    std::shared_ptr<Pcm> pcm;
    if (!clip->samples.empty()) {
        pcm = std::make_shared<Pcm>();
        pcm->rate = clip->frequency > 0 ? clip->frequency : 44100;
        pcm->channels = clip->channels == 2 ? 2 : 1;
        pcm->samples = clip->samples;
        if (clip->channels > 2) {  // keep the first two channels of each frame
            // A partial frame at the end is dropped: 4805 samples in 6 channels make 800 frames,
            // stored as 1600 samples.
            size_t n = clip->samples.size() / static_cast<size_t>(clip->channels);
            pcm->channels = 2;
            pcm->samples.resize(n * 2);
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < 2; ++c)
                    pcm->samples[i * 2 + c] = clip->samples[i * static_cast<size_t>(clip->channels) + c];
        }
    } else if (!clip->path.empty()) {
        // Decoded whole on first play, into the device's own format; the clip stays as it was.
        Mix_Chunk* chunk = Mix_LoadWAV(clip->path.c_str());
        if (!chunk) {
            Log::Warning("Sound '" + clip->name + "' could not be read from " + clip->path + ": " +
                         Mix_GetError());
        } else {
            pcm = std::make_shared<Pcm>();
            // Mix_LoadWAV converts to the format the device was opened with, so the chunk is
            // already 16-bit stereo at rate_, whatever the file held.
            pcm->rate = rate_;
            pcm->channels = 2;
            const auto* s = reinterpret_cast<const int16_t*>(chunk->abuf);
            size_t n = chunk->alen / sizeof(int16_t);
            pcm->samples.resize(n);
            for (size_t i = 0; i < n; ++i) pcm->samples[i] = static_cast<float>(s[i]) / 32768.0f;
            Mix_FreeChunk(chunk);
        }
    }
    pcm_[clip.get()] = {clip, pcm};
    return pcm;
}

// Does no harm when nothing streams. Clearing the pause flag matters, as Stream compares against
// it and new music starts unpaused.
void MixerAudioBackend::StopStream() {
    if (stream_) {
        Mix_HaltMusic();
        Mix_FreeMusic(static_cast<Mix_Music*>(stream_));
    }
    stream_ = nullptr;
    streamOwner_ = nullptr;
    streamClipPtr_ = nullptr;
    streamPaused_ = false;
}

// Needs a source with a clip. Called each frame for the owner, it starts the music only when the
// play serial or the clip has changed, and otherwise just updates volume and pause. On false, the
// caller decodes the clip into a voice instead.
bool MixerAudioBackend::Stream(AudioSource& src, float gain, bool paused) {
    const std::shared_ptr<AudioClip>& clip = src.clip;
    if (streamOwner_ && streamOwner_ != &src) return false;
    if (!stream_ || streamSerial_ != src.playSerial() || streamClipPtr_ != clip.get()) {
        StopStream();
        // Files that failed before are refused without another attempt or log line.
        if (badStreams_.contains(clip->path)) return false;
        Mix_Music* m = Mix_LoadMUS(clip->path.c_str());
        if (!m) {
            Log::Warning("Sound '" + clip->name + "' could not be read from " + clip->path + ": " +
                         Mix_GetError());
            badStreams_.insert(clip->path);
            return false;
        }
        if (Mix_PlayMusic(m, src.loop ? -1 : 1) != 0) {
            Log::Warning("Sound '" + clip->name + "' could not be played: " + Mix_GetError());
            Mix_FreeMusic(m);
            badStreams_.insert(clip->path);
            return false;
        }
        if (src.time() > 0) Mix_SetMusicPosition(src.time());
        stream_ = m;
        streamOwner_ = &src;
        streamClip_ = clip->name;
        streamClipPtr_ = clip.get();
        streamSerial_ = src.playSerial();
    }
    streamGain_ = std::clamp(gain, 0.0f, 1.0f);
    Mix_VolumeMusic(static_cast<int>(std::lround(streamGain_ * MIX_MAX_VOLUME)));
    // Acts only on a change. A source that is already paused when its stream starts is paused
    // here, straight after starting.
    if (paused != streamPaused_) (paused ? Mix_PauseMusic : Mix_ResumeMusic)();
    streamPaused_ = paused;
    return true;
}

void MixerAudioBackend::Mix(const Registries& world, float) {
    ListenerPose ears;
    AudioListener* listener = AudioListener::active();
    bool hasEars = listener && listener->object().activeInHierarchy();
    if (hasEars) {
        ears.position = listener->transform().position();
        ears.right = listener->transform().right();
    }
    const float master = AudioListener::volume();
    const bool globalPause = AudioListener::paused();

    // Clips are decoded before the lock, so the device thread never waits on a file.
    struct Plan {
        AudioSource* src;
        std::shared_ptr<const Pcm> main;
        std::vector<std::pair<const AudioSource::OneShot*, std::shared_ptr<const Pcm>>> shots;
    };
    // A stream whose source has stopped frees the stream before anyone asks for it.
    if (streamOwner_) {
        const AudioSource* o = streamOwner_;
        // The registry is checked first because the owner may be gone, and its pointer must not be
        // followed then.
        if (!world.audioSources.contains(o) || !o->clip || !(o->isPlaying() || o->isPaused())) StopStream();
    }
    std::vector<Plan> plans;
    plans.reserve(world.audioSources.size());
    bool streamKept = false;
    for (AudioSource* src : world.audioSources) {
        Plan p{src, nullptr, {}};
        // A clip still loading is heard once it has loaded.
        bool sounding = src->clip && src->clip->loaded && (src->isPlaying() || src->isPaused());
        // Only flat sources qualify, since the music stream has one volume and cannot pan.
        if (sounding && src->clip->samples.empty() && !src->clip->path.empty() && src->spatialBlend <= 0) {
            std::error_code ec;
            // The error_code form does not throw on a missing file; such a clip goes on to PcmFor,
            // which logs the failure.
            auto size = std::filesystem::file_size(src->clip->path, ec);
            if (!ec && size >= kStreamBytes) {
                Vector3 where = src->transform().position();
                // A listener placed at the source itself leaves only volume, mute and master,
                // equal on both sides, so `left` serves for both.
                float gain = SourceGain(*src, where, ListenerPose{where, {1, 0, 0}}, master).left;
                bool paused = (globalPause && !src->ignoreListenerPause) || src->isPaused();
                if (Stream(*src, gain, paused)) {
                    streamKept = true;
                    sounding = false;  // no voice of its own
                }
            }
        }
        if (sounding) p.main = PcmFor(src->clip);
        for (const auto& os : src->oneShots())
            if (os.clip && os.clip->loaded) p.shots.emplace_back(&os, PcmFor(os.clip));
        plans.push_back(std::move(p));
    }
    // Covers an owner that still plays but no longer qualifies, for example because its
    // spatialBlend was raised. It already has a voice planned in this same pass.
    if (!streamKept) StopStream();

    std::lock_guard lock(mutex_);
    std::set<const AudioSource*> present;
    for (Plan& p : plans) {
        AudioSource& src = *p.src;
        present.insert(&src);
        Entry& e = entries_[&src];
        Vector3 where = src.transform().position();
        // Without an active listener each source is heard from its own position: full roll-off
        // gain and no pan, not silence.
        StereoGain g = SourceGain(src, where, hasEars ? ears : ListenerPose{where, {1, 0, 0}}, master);
        bool held = globalPause && !src.ignoreListenerPause;

        // No clip data means the source is stopped, still loading, streaming or unreadable, and
        // any earlier voice goes.
        if (!p.main) {
            // A new serial or another clip means a fresh start, so the voice is rebuilt and placed
            // at the source's own time rather than at 0.
            e.main.reset();
        } else if (!e.main || e.playSerial != src.playSerial() || e.clip != src.clip.get()) {
            e.main = Voice{};
            e.main->pcm = p.main;
            e.main->seek(src.time());
            e.mainClip = src.clip->name;
        } else if (!held && !src.isPaused() && src.clip->length > 0) {
            // Follow the state's clock when we have drifted from it (a seek, a long hitch).
            double len = src.clip->length, d = std::fabs(e.main->seconds() - src.time());
            // On a loop the gap is measured the short way round. With a 10 s clip, a voice at 9.9
            // and a source at 0.1 differ by 0.2, not 9.8, so passing the seam causes no jump.
            if (src.loop) d = std::min(d, len - std::fmod(d, len));
            if (d > 0.25) e.main->seek(src.time());
        }
        e.playSerial = src.playSerial();
        e.clip = src.clip.get();
        if (e.main) {
            e.main->gainLeft = g.left;
            e.main->gainRight = g.right;
            e.main->pitch = src.pitch;
            e.main->loop = src.loop;
            e.main->paused = held || src.isPaused();
        }

        std::set<uint64_t> live;
        for (auto& [os, pcm] : p.shots) {
            if (!pcm) continue;
            live.insert(os->serial);
            // The serial tells a one-shot already playing from a new one. Only a new one is placed
            // in time; later frames leave its cursor alone and refresh gains, pitch and pause.
            auto [it, fresh] = e.oneShots.try_emplace(os->serial);
            Voice& v = it->second;
            if (fresh) {
                v.pcm = pcm;
                v.seek(os->time);
                e.oneShotClips[os->serial] = os->clip->name;
            }
            v.gainLeft = g.left * os->volumeScale;
            v.gainRight = g.right * os->volumeScale;
            v.pitch = src.pitch;
            // Pausing the source itself does not hold its one-shots; only the global pause does.
            v.paused = held;
        }
        // Both maps are trimmed by the same set, so every one-shot voice keeps a clip name for
        // Voices to look up.
        std::erase_if(e.oneShots, [&](const auto& kv) { return !live.contains(kv.first); });
        std::erase_if(e.oneShotClips, [&](const auto& kv) { return !live.contains(kv.first); });
    }
    std::erase_if(entries_, [&](const auto& kv) { return !present.contains(kv.first); });
}

void MixerAudioBackend::Unregistered(Component& c, RegistryKind kind) {
    if (kind != RegistryKind::AudioSource) return;
    // Stopped before mutex_ is taken: halting music waits for the device lock, and a callback
    // holding that lock may be waiting for mutex_, so the other order could deadlock.
    if (streamOwner_ == &c) StopStream();
    std::lock_guard lock(mutex_);
    entries_.erase(static_cast<const AudioSource*>(&c));
}

std::vector<MixerAudioBackend::VoiceInfo> MixerAudioBackend::Voices() const {
    std::vector<VoiceInfo> out;
    // The stream is the game thread's alone, and reading the music's position takes the audio
    // device's lock, which the mixing callback holds while it waits for ours: read it first.
    if (streamOwner_) {
        VoiceInfo v;
        v.source = streamOwner_;
        v.clip = streamClip_;
        v.gainLeft = v.gainRight = streamGain_;
        v.loop = streamOwner_->loop;
        v.paused = streamPaused_;
        v.streamed = true;
        v.seconds = Mix_GetMusicPosition(static_cast<Mix_Music*>(stream_));
        out.push_back(v);
    }
    std::lock_guard lock(mutex_);
    auto info = [&](const AudioSource* src, const std::string& clip, bool oneShot, const Voice& v) {
        // Filled by position, so the values have to follow the order of VoiceInfo's fields.
        out.push_back({src, clip, oneShot, v.gainLeft, v.gainRight, v.pitch, v.loop, v.paused, v.finished,
                       false, v.seconds()});
    };
    for (const auto& [src, e] : entries_) {
        if (e.main) info(src, e.mainClip, false, *e.main);
        for (const auto& [serial, v] : e.oneShots) info(src, e.oneShotClips.at(serial), true, v);
    }
    return out;
}

}  // namespace detail

std::unique_ptr<AudioBackend> CreateMixerAudioBackend() {
    return detail::MixerAudioBackend::Open();
}

}  // namespace kavrel
