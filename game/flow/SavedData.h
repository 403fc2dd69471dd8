#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Prefs.h"

// The register of every key the game keeps in the preferences store: its name, type and the value a
// reader gets while it is absent. Game code reads and writes saved data only through these objects, so
// a misspelt key is a compile error instead of a silent default, and a key is always read with the
// type it was written with. Keys built from a prefix (per car, per scene, per car name, per toggle)
// come from the pattern objects, which keep the exact spelling (blanks included).
namespace saved {

enum class KeyType { Int, Float, String, Presence };

// What a pattern key appends to its prefix.
enum class Suffix { None, CarIndex, BuildIndex, CarName, ObjectName };

template <class T>
class Key {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, std::string>);

public:
    Key(std::string name, T def) : name_(std::move(name)), def_(std::move(def)) {}

    const std::string& name() const { return name_; }
    const T& defaultValue() const { return def_; }
    static constexpr KeyType type() {
        if constexpr (std::is_same_v<T, int32_t>) return KeyType::Int;
        if constexpr (std::is_same_v<T, float>) return KeyType::Float;
        return KeyType::String;
    }

    T get() const { return getOr(def_); }
    // Only for a key whose default is not a constant ("Quality": the engine's current level).
    T getOr(const T& fallback) const {
        if constexpr (std::is_same_v<T, int32_t>) return engine::Prefs::getInt(name_, fallback);
        if constexpr (std::is_same_v<T, float>) return engine::Prefs::getFloat(name_, fallback);
        if constexpr (std::is_same_v<T, std::string>) return engine::Prefs::getString(name_, fallback);
    }
    void set(const T& v) const {
        if constexpr (std::is_same_v<T, int32_t>) engine::Prefs::setInt(name_, v);
        if constexpr (std::is_same_v<T, float>) engine::Prefs::setFloat(name_, v);
        if constexpr (std::is_same_v<T, std::string>) engine::Prefs::setString(name_, v);
    }
    // Flags are integers equal to 1; anything else, absence included, is off.
    bool isOn() const requires std::is_same_v<T, int32_t> { return get() == 1; }
    bool present() const { return engine::Prefs::hasKey(name_); }
    void erase() const { engine::Prefs::deleteKey(name_); }

private:
    std::string name_;
    T def_;
};

using IntKey = Key<int32_t>;
using FloatKey = Key<float>;
using StringKey = Key<std::string>;

// A key whose presence is the value: stored as an empty string, deleted when off.
class PresenceKey {
public:
    explicit PresenceKey(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    static constexpr KeyType type() { return KeyType::Presence; }
    bool present() const { return engine::Prefs::hasKey(name_); }
    void set() const { engine::Prefs::setString(name_, ""); }
    void erase() const { engine::Prefs::deleteKey(name_); }

private:
    std::string name_;
};

// A family of keys: a car index, build index, car name or object name between a fixed prefix and a
// fixed postfix (usually empty).
template <class K, Suffix S>
class Pattern {
public:
    using Arg = std::conditional_t<S == Suffix::CarIndex || S == Suffix::BuildIndex, int, std::string_view>;

    template <class... D>
    Pattern(std::string prefix, std::string postfix, D... def)
        : prefix_(std::move(prefix)), postfix_(std::move(postfix)), proto_(prefix_ + postfix_, def...) {}

    const std::string& prefix() const { return prefix_; }
    const std::string& postfix() const { return postfix_; }
    static constexpr Suffix suffix() { return S; }
    const K& prototype() const { return proto_; }  // prefix and postfix alone, with the family's default

    K operator()(Arg arg) const {
        if constexpr (std::is_same_v<Arg, int>) {
            return make(prefix_ + std::to_string(arg) + postfix_);
        } else {
            return make(prefix_ + std::string(arg) + postfix_);
        }
    }

private:
    K make(std::string name) const {
        if constexpr (std::is_same_v<K, PresenceKey>) {
            return K(std::move(name));
        } else {
            return K(std::move(name), proto_.defaultValue());
        }
    }
    std::string prefix_;
    std::string postfix_;
    K proto_;
};

// Progress and economy.
extern const IntKey Money;
extern const IntKey FutureMoney;
// 1 = "FutureMoney" was paid into "Money" by its event, so the double reward may pay it once more;
// otherwise it is a race card's prize still to be won.
extern const IntKey PrizePaid;
extern const IntKey SelectedCar;
extern const Pattern<IntKey, Suffix::CarIndex> BoughtCar;  // "BoughtCar/" + car index: 1 = owned
extern const IntKey FirstOpen;
extern const Pattern<IntKey, Suffix::CarIndex> IsRewardedCar;  // no separator
extern const IntKey PickerCarBought;                           // "BoughtCar": the picker's car 4
extern const Pattern<IntKey, Suffix::CarName> Spoiler;
extern const Pattern<IntKey, Suffix::CarName> BackBumper;
extern const Pattern<IntKey, Suffix::CarName> FrontBumper;
extern const Pattern<IntKey, Suffix::CarName> Roof;
extern const Pattern<IntKey, Suffix::CarName> Wheels;

// Events and records.
extern const IntKey Difficulty;
extern const IntKey Enemies;
extern const Pattern<IntKey, Suffix::BuildIndex> Record;  // "Record/ " + build index, whole seconds
extern const Pattern<IntKey, Suffix::BuildIndex> DriftScoreRecord;
extern const Pattern<FloatKey, Suffix::BuildIndex> DriftTimeRecord;
extern const Pattern<IntKey, Suffix::BuildIndex> ChaosScoreRecord;
extern const IntKey DriftScene;
extern const IntKey DestructiveScene;
extern const IntKey ShopTuning;
extern const IntKey DayNight;
extern const IntKey IsPolice;

// First run and hints.
extern const IntKey FirstCome;
extern const IntKey Guide;
extern const IntKey PauseGuide;
extern const IntKey Rated;
extern const IntKey RatedGame;

// Settings.
extern const FloatKey Volume;
extern const FloatKey Music;
extern const FloatKey Sounds;
extern const FloatKey ViewDistance;
extern const IntKey PostProcessing;
extern const FloatKey DayNightTimer;
extern const IntKey Cursor;
extern const IntKey FirstSeen;
extern const IntKey Quality;         // read with getOr(the engine's current level)
extern const IntKey PhysicsRate;     // physics steps per game second
extern const IntKey PhysicsThreads;  // threads for the simulation's parallel work, 1: the main thread alone
extern const PresenceKey SoundMute;
extern const Pattern<PresenceKey, Suffix::ObjectName> Toggle;           // a saving toggle's own name
extern const Pattern<PresenceKey, Suffix::ObjectName> ToggleEverSaved;  // name + "EverSave"
extern const StringKey Language;

// Online identity.
extern const StringKey C_UID;
extern const StringKey MyNick;
// The game server's base address chosen with --server; absent: the loopback default.
extern const StringKey ServerURL;
extern const IntKey UserID;
extern const IntKey PlayerSkin;
extern const IntKey PlayerPet;

// One row of the register, for listing and checks.
struct KeyInfo {
    std::string name;     // the whole key, or the prefix of a pattern
    std::string postfix;  // what a pattern appends after its suffix
    KeyType type = KeyType::Int;
    Suffix suffix = Suffix::None;
    std::string defaultText;  // as a reader gets it: "0", "0.5", "\"ENG\"", "absent"
};

// Every key of the game, in the order above.
const std::vector<KeyInfo>& keys();
// Keys the vehicle package keeps in the same store ("Quality" is shared and sits in keys()).
const std::vector<std::string>& packageKeys();

// "Money" changes without wrapping around: the sum saturates at the 32-bit limits. Returns the new
// balance.
int32_t addMoney(int64_t amount);
// Subtracts a price when the balance covers it; false (nothing written) otherwise or for a negative
// price.
bool spendMoney(int32_t price);
// A race card's prize, to be won at the finish: the double reward does not pay it.
void setWaitingPrize(int32_t prize);
// The prize (or running total) an event has just paid into "Money".
void setPaidPrize(int32_t prize);
// A prize a race card stored and no event has paid yet (0 when there is none).
int32_t waitingPrize();
// What the double reward would pay: a paid prize not yet doubled (0 when there is none).
int32_t prizeToDouble();
// The double reward: adds a paid "FutureMoney" to "Money" once more and clears it, so the prize is paid
// a second time only once, whichever screen offers it, and a prize never won (a race left or never
// started) not at all. Returns the amount paid (0 when nothing was left).
int32_t payPrizeAgain();

}  // namespace saved
