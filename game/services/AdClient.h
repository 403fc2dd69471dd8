#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Event.h"

namespace engine {
class GameObject;
}

// A full-screen ad of a client. `present` asks for one; the client's own pacing may decline.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void present() = 0;
};

// What the ads manager needs from an ad client. The client lives on the manager's object, so it
// survives scene loads with it. It reports its initialisation through `initSucceeded`/`initFailed` and
// raises `adOpened`/`adClosed` around every full-screen ad.
class AdClient : public engine::Component {
public:
    engine::Event<> initSucceeded;
    engine::Event<std::string> initFailed;
    engine::Event<> adOpened;
    engine::Event<> adClosed;

    // Starts the client; the result arrives through the init events (possibly at once).
    virtual void initialize() = 0;
    // Test-ad mode: the client shows test ads instead of paid ones.
    virtual bool isTestMode() const = 0;
    // Shows a banner while active; inactive until the manager shows it.
    virtual engine::GameObject* banner() = 0;
    // Owned by the client; valid while the client lives.
    virtual InterstitialAd* interstitial() = 0;
};
