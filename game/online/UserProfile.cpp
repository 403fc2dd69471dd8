/*
 * Builds the player's online identity from saved values and random letters. The constructor loads
 * nickname, skin and pet and saves a generated nickname if needed; GetProfile then joins those
 * fields into text. Nickname letters and identifier characters are both drawn through secureIndex,
 * but a failed draw is tolerated in a nickname and aborts an identifier.
 */
#include "game/online/UserProfile.h"

#include <array>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Prefs.h"
#include "game/flow/SavedData.h"
#include "game/services/Platform.h"

namespace {

constexpr const char* kIdentifierKey = "C_UID";
// Letters listed twice come up twice as often: a, e and o each have 2 chances in 10.
constexpr const char* kVowels = "aaweeyuioo";
constexpr const char* kConsonants = "qrtpsdghjklzxcvbm";

// Uniform in [0, n) from the system's random source (rejection sampling, no modulo bias). Nicknames use
// it too: the seeded gameplay generator would give every installation the same name. -1 on failure.
int secureIndex(int n) {
    // Largest multiple of n that fits in 256; n must be 1 to 256. For n = 36 it is 252, so bytes
    // 252 to 255 are drawn again and each index keeps exactly 7 byte values.
    const int limit = 256 - 256 % n;
    for (int tries = 0; tries < 64; ++tries) {
        std::array<uint8_t, 1> b{};
        if (!engine::SecureRandom::fill(b)) return -1;
        if (b[0] < limit) return b[0] % n;
    }
    return -1;
}

char pick(const char* set) {
    const int i = secureIndex(static_cast<int>(std::strlen(set)));
    // A failed draw falls back to the first letter, so a nickname can still be made.
    return set[i < 0 ? 0 : i];
}

}  // namespace

UserProfile::UserProfile() {
    NickName = saved::MyNick.get();
    if (NickName.size() <= 1) {
        NickName = GenerateNickname();
        saved::MyNick.set(NickName);
    }
    skinID = saved::SelectedCar.get();
    petID = saved::PlayerPet.get();
    PlatfromID = !PlatformDetector::IsMobile() ? 1 : PlatformDetector::IsAndroidMobile() ? 2 : 3;
}

std::string UserProfile::GetProfile(char splitChar) const {
    std::string out = NickName;
    for (int32_t v : {skinID, petID, PlatfromID}) {
        out += splitChar;
        out += std::to_string(v);
    }
    return out;
}

std::string UserProfile::GetAuthData() const {
    return GetProfile('|') + "%0|";
}

char UserProfile::RandVowl() {
    return pick(kVowels);
}

char UserProfile::RandNotVowl() {
    return pick(kConsonants);
}

std::string UserProfile::GenerateNickname() {
    std::string nick;
    int run = 0;
    bool lastVowel = true;
    for (int i = 0; i < 7; ++i) {
        char letter;
        // Two letters of one kind force a switch; before that a coin flip decides. If every draw
        // fails, the result is "aaqqaaq".
        if (run == 2 || secureIndex(2) == 1) {
            letter = lastVowel ? RandNotVowl() : RandVowl();
            lastVowel = !lastVowel;
            run = 0;
        } else {
            letter = lastVowel ? RandVowl() : RandNotVowl();
        }
        nick += letter;
        ++run;
    }
    return nick;
}

std::string UserProfile::GetRandomIdentifier() {
    if (saved::C_UID.present()) {
        // An identifier from before the secret store: keep the player's login, drop the clear copy.
        if (!engine::Secrets::has(kIdentifierKey)) {
            engine::Secrets::set(kIdentifierKey, saved::C_UID.get());
            engine::Log::message("Installation identifier moved to the secret store");
        }
        // Erased after the copy above; an identifier already in the secret store wins over this
        // one.
        saved::C_UID.erase();
    }
    std::string id = engine::Secrets::get(kIdentifierKey, "");
    if (id.size() > 9) return id;
    std::string extended = id;
    const int n = static_cast<int>(std::strlen(Chars));
    for (int i = 0; i < 24; ++i) {
        const int c = secureIndex(n);
        if (c < 0) {
            engine::Log::error("No secure random source: cannot make the installation identifier");
            // Letters drawn so far are dropped and nothing is stored, so the next call starts
            // afresh.
            return id;
        }
        extended += Chars[c];
    }
    engine::Secrets::set(kIdentifierKey, extended);
    return extended;
}
