#pragma once
#include <cstdint>
#include <string>

// The player's identity in online play: the installation's random identifier (the credential the
// request layer derives the login and password from), the nickname and the profile text every report
// carries. A plain object; each one reflects the saved values at the time it is made.
class UserProfile {
public:
    static constexpr const char* Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

    std::string NickName;
    int32_t skinID = 0;
    int32_t petID = -1;
    int32_t PlatfromID = 1;  // 1 desktop or web, 2 Android, 3 other mobile

    // Reads "MyNick", "SelectedCar" and "PlayerPet"; makes and saves a nickname when the saved one has
    // at most one character.
    UserProfile();

    // "nick<c>skin<c>pet<c>platform", numbers in decimal.
    std::string GetProfile(char splitChar) const;
    std::string GetAuthData() const;  // GetProfile('|') + "%0|"

    // The installation identifier from the secret store ("C_UID"), made once from the secure random
    // source: 24 characters of `Chars`. A stored value of more than 9 characters is kept; a shorter one
    // is extended. An identifier still in the preferences store moves to the secret store.
    // Empty (and logged) only when the system's random source fails.
    static std::string GetRandomIdentifier();
    static std::string GetLogin() { return GetRandomIdentifier(); }

    // Seven lower-case letters, vowels and consonants alternating in runs of one or two.
    static std::string GenerateNickname();
    static char RandVowl();
    static char RandNotVowl();
};
