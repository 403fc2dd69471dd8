#include "engine/audio/Device.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "engine/audio/Mixer.h"
#include "engine/base/Log.h"

namespace engine::audio {
Device::~Device() {
    close();
}

bool Device::open(Mixer& mixer) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportFailure();
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = mixer.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Device::callback;
    want.userdata = &mixer;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to whatever the hardware wants, so mix() always sees our format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        reportFailure();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = id;
    bufferFrames_ = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::message("Audio: " + std::string(driver ? driver : "unknown") + " device open, " +
                 std::to_string(have.freq) + " Hz, " + std::to_string(have.samples) + " frames");
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Device::reportFailure() {
    if (loggedFailure_) return;
    loggedFailure_ = true;
    Log::error(std::string("Audio: no output device (") + SDL_GetError() + "), running silent");
}

void Device::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // joins the audio thread, so the mixer is no longer touched
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    bufferFrames_ = 0;
}

void Device::callback(void* userdata, std::uint8_t* stream, int length) {
    const int frameBytes = int(2 * sizeof(float));
    const int frames = length / frameBytes;
    static_cast<Mixer*>(userdata)->mix(reinterpret_cast<float*>(stream), frames);
    std::memset(stream + frames * frameBytes, 0, size_t(length - frames * frameBytes));
}

}  // namespace engine::audio
