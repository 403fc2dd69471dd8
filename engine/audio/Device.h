#pragma once
#include <cstdint>

namespace engine::audio {

class Mixer;

// The default SDL output (48 kHz stereo float) pulling from a Mixer on SDL's audio thread. Honours
// SDL_AUDIODRIVER: "dummy" consumes samples in real time, "disk" writes them to a file. Without a
// usable device open() returns false and the game runs silent. The mixer must outlive the open device.
class Device {
public:
    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Logs "Audio: no output device ..." on the first failure only; later failures of this device are
    // silent so a retrying caller does not flood the log.
    bool open(Mixer& mixer);
    void close();
    bool isOpen() const { return device_ != 0; }
    int bufferFrames() const { return bufferFrames_; }

private:
    void reportFailure();
    static void callback(void* userdata, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
    int bufferFrames_ = 0;
    bool loggedFailure_ = false;
};

}  // namespace engine::audio
