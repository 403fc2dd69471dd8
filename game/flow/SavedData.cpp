/*
 * Defines the saved keys with their defaults, lists them as printable rows, and builds the money
 * and prize rules on top of them. The key objects hold no current value: each read or write goes
 * to the preferences store, so the functions here share state only through it. FutureMoney and
 * PrizePaid must be read as a pair, the first being an amount and the second telling whether that
 * amount has already gone into Money. The setters write both, and the prize readers below
 * interpret them together.
 */
#include "game/flow/SavedData.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace saved {

// clang-format off
const IntKey Money{"Money", 0};
const IntKey FutureMoney{"FutureMoney", 0};
const IntKey PrizePaid{"PrizePaid", 0};
const IntKey SelectedCar{"SelectedCar", 0};
// Car 3 is stored under "BoughtCar/3"; the slash keeps the family apart from the plain "BoughtCar"
// key below.
const Pattern<IntKey, Suffix::CarIndex> BoughtCar{"BoughtCar/", "", 0};
const IntKey FirstOpen{"FirstOpen", 0};
const Pattern<IntKey, Suffix::CarIndex> IsRewardedCar{"IsRewardedCar", "", 0};
const IntKey PickerCarBought{"BoughtCar", 0};
// The blanks around the slash are part of the stored key; changing them would cut the game off
// from values already saved.
const Pattern<IntKey, Suffix::CarName> Spoiler{"Spoiler / ", "", 0};
const Pattern<IntKey, Suffix::CarName> BackBumper{"BackBumper / ", "", 0};
const Pattern<IntKey, Suffix::CarName> FrontBumper{"FrontBumper / ", "", 0};
const Pattern<IntKey, Suffix::CarName> Roof{"Roof / ", "", 0};
const Pattern<IntKey, Suffix::CarName> Wheels{"Wheels / ", "", 0};

const IntKey Difficulty{"Difficulty", 0};
const IntKey Enemies{"Enemies", 8};
const Pattern<IntKey, Suffix::BuildIndex> Record{"Record/ ", "", 9999999};
// The default of -1 lets a reader tell a missing record from a score of 0.
const Pattern<IntKey, Suffix::BuildIndex> DriftScoreRecord{"DscoreHS", "", -1};
const Pattern<FloatKey, Suffix::BuildIndex> DriftTimeRecord{"DtimeHS", "", -1.f};
const Pattern<IntKey, Suffix::BuildIndex> ChaosScoreRecord{"ChaosScoreHS", "", 0};
const IntKey DriftScene{"DriftScene", 0};
const IntKey DestructiveScene{"DestructiveScene", 0};
const IntKey ShopTuning{"ShopTuning", 0};
const IntKey DayNight{"DayNight", 0};
const IntKey IsPolice{"IsPolice", 0};

const IntKey FirstCome{"FirstCome", 0};
const IntKey Guide{"Guide", 0};
const IntKey PauseGuide{"PauseGuide", 0};
const IntKey Rated{"Rated", 0};
const IntKey RatedGame{"RatedGame", 0};

const FloatKey Volume{"Volume", 0.5f};
const FloatKey Music{"Music", 0.25f};
const FloatKey Sounds{"Sounds", 0.5f};
const FloatKey ViewDistance{"ViewDistance", 200.f};
const IntKey PostProcessing{"PostProcessing", 0};
const FloatKey DayNightTimer{"DayNightTimer", 90.f};
const IntKey Cursor{"Cursor", 0};
const IntKey FirstSeen{"FirstSeen", 0};
const IntKey Quality{"Quality", 0};
const IntKey PhysicsRate{"PhysicsRate", 120};
const IntKey PhysicsThreads{"PhysicsThreads", 1};
const PresenceKey SoundMute{"SoundMute"};
const Pattern<PresenceKey, Suffix::ObjectName> Toggle{"", ""};
const Pattern<PresenceKey, Suffix::ObjectName> ToggleEverSaved{"", "EverSave"};
const StringKey Language{"Language", "ENG"};

const StringKey C_UID{"C_UID", ""};
const StringKey MyNick{"MyNick", ""};
const StringKey ServerURL{"ServerURL", ""};
const IntKey UserID{"UserID", 0};
const IntKey PlayerSkin{"PlayerSkin", 0};
const IntKey PlayerPet{"PlayerPet", -1};
// clang-format on

namespace {

std::string text(int32_t v) {
    return std::to_string(v);
}
// to_chars writes the shortest text that reads back as the same float, so 0.5f becomes "0.5". It
// adds no terminating zero, hence the string is cut at r.ptr.
std::string text(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string text(const std::string& v) {
    return "\"" + v + "\"";
}

template <class T>
KeyInfo info(const Key<T>& k, Suffix suffix = Suffix::None, std::string postfix = "") {
    return {k.name(), std::move(postfix), Key<T>::type(), suffix, text(k.defaultValue())};
}
KeyInfo info(const PresenceKey& k, Suffix suffix = Suffix::None, std::string postfix = "") {
    return {k.name(), std::move(postfix), KeyType::Presence, suffix, "absent"};
}
// The prototype supplies the type and default, but its name is prefix and postfix joined. The name
// is therefore replaced by the prefix alone, or the postfix would show up twice in the row.
template <class K, Suffix S>
KeyInfo info(const Pattern<K, S>& p) {
    KeyInfo i = info(p.prototype(), S, p.postfix());
    i.name = p.prefix();
    return i;
}

// "Quality" falls back to whatever level the engine runs at.
KeyInfo qualityInfo() {
    KeyInfo i = info(Quality);
    i.defaultText = "the engine's current level";
    return i;
}

}  // namespace

// Built on the first call and then shared. The list is kept by hand: a key defined above but not
// added here still works, yet is missing from every listing.
const std::vector<KeyInfo>& keys() {
    static const std::vector<KeyInfo> all = {
        info(Money),
        info(FutureMoney),
        info(PrizePaid),
        info(SelectedCar),
        info(BoughtCar),
        info(FirstOpen),
        info(IsRewardedCar),
        info(PickerCarBought),
        info(Spoiler),
        info(BackBumper),
        info(FrontBumper),
        info(Roof),
        info(Wheels),
        info(Difficulty),
        info(Enemies),
        info(Record),
        info(DriftScoreRecord),
        info(DriftTimeRecord),
        info(ChaosScoreRecord),
        info(DriftScene),
        info(DestructiveScene),
        info(ShopTuning),
        info(DayNight),
        info(IsPolice),
        info(FirstCome),
        info(Guide),
        info(PauseGuide),
        info(Rated),
        info(RatedGame),
        info(Volume),
        info(Music),
        info(Sounds),
        info(ViewDistance),
        info(PostProcessing),
        info(DayNightTimer),
        info(Cursor),
        info(FirstSeen),
        qualityInfo(),
        info(PhysicsRate),
        info(PhysicsThreads),
        info(SoundMute),
        info(Toggle),
        info(ToggleEverSaved),
        info(Language),
        info(C_UID),
        info(MyNick),
        info(ServerURL),
        info(UserID),
        info(PlayerSkin),
        info(PlayerPet),
    };
    return all;
}

// Names only; no type or default is recorded for these.
const std::vector<std::string>& packageKeys() {
    static const std::vector<std::string> all = {"CameraIndex",        "MobileControlsIndex", "FrameRate",
                                                 "ButtonsPanelIsOpen", "GamePadP1",           "GamePadP2"};
    return all;
}

int32_t addMoney(int64_t amount) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    // The sum is made in 64 bits so that it can pass the 32-bit limits before being cut back:
    // 2147483600 + 100 gives 2147483700, which is stored as 2147483647.
    int64_t sum = static_cast<int64_t>(Money.get()) + amount;
    if (sum > hi) sum = hi;
    if (sum < lo) sum = lo;
    const auto balance = static_cast<int32_t>(sum);
    Money.set(balance);
    return balance;
}

bool spendMoney(int32_t price) {
    // A negative price would raise the balance: -50 taken from 100 would leave 150.
    if (price < 0) return false;
    const int32_t balance = Money.get();
    if (balance < price) return false;
    // Here 0 <= price <= balance, so the subtraction cannot overflow and leaves at least 0. A
    // price equal to the balance is accepted.
    Money.set(balance - price);
    return true;
}

// Replaces whatever prize was stored before, paid or not, and leaves Money alone.
void setWaitingPrize(int32_t prize) {
    FutureMoney.set(prize);
    PrizePaid.set(0);
}

// Only records the payment; the caller has to add the amount to Money itself.
void setPaidPrize(int32_t prize) {
    FutureMoney.set(prize);
    PrizePaid.set(1);
}

int32_t waitingPrize() {
    // With 500 stored and the flag off, this gives 500 and prizeToDouble gives 0; with the flag
    // on, the two swap. A negative amount counts as no prize.
    return PrizePaid.isOn() ? 0 : std::max(FutureMoney.get(), 0);
}

int32_t prizeToDouble() {
    return PrizePaid.isOn() ? std::max(FutureMoney.get(), 0) : 0;
}

int32_t payPrizeAgain() {
    const int32_t prize = prizeToDouble();
    if (prize <= 0) return 0;
    addMoney(prize);
    // Clearing the amount is what stops a repeat: after a paid prize of 500, the first call adds
    // 500 and the next finds 0. PrizePaid stays on until another prize is set.
    FutureMoney.set(0);
    // This is the stored prize, even if Money hit its upper limit and grew by less.
    return prize;
}

}  // namespace saved
