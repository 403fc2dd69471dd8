#include "game/online/MPPlayer.h"

#include <cctype>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/CoolMultiplayerManager.h"

void MPPlayer::UpdatePlayer(const online::PlayerRecord& record) {
    if (!inited) {
        SetupPlayer(record);
        return;
    }
    UpdateProfile(record.profile);
    LoadTicksData(record.ticks);
}

void MPPlayer::UpdatePlayer(std::string_view playerData) {
    online::RoomDataAnswer one;
    online::parseRoomData(playerData, one);
    if (one.records.empty() || !one.records[0].valid) {
        engine::Log::error("SetupPlayer playersData is too short:" + std::string(playerData));
        return;
    }
    UpdatePlayer(one.records[0]);
}

void MPPlayer::SetupPlayer(const online::PlayerRecord& record) {
    ID = record.userID;
    fullRotSync = CoolMultiplayerManager::GetFullRotationSync();
    UpdateProfile(record.profile);
    if (_nickNameT && !Nickname.empty()) {
        std::string shown = Nickname;
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
        _nickNameT->text = shown;
    }
    LoadTicksData(record.ticks);
    inited = true;
}

void MPPlayer::UpdateProfile(std::string_view profile) {
    online::Profile p;
    if (!online::parseProfile(profile, p, error_)) {
        engine::Log::error("Profile of " + Nickname + " skipped: " + error_);
        return;
    }
    if (!inited) Nickname = std::string(p.nickname);
    lastSkinID = p.skin;
    lastPetID = p.pet;
}

void MPPlayer::LoadTicksData(std::string_view ticksData) {
    samplesLoaded = 0;
    bool any = false;
    online::TickData newest;
    online::forEachPiece(ticksData, '/', [&](std::string_view piece) {
        switch (online::parseTick(piece, fullRotSync, tick_, error_)) {
            case online::TickResult::Empty:
                return;
            case online::TickResult::Bad:
                engine::Log::error("Skipped a tick of " + Nickname + ": " + error_);
                return;
            case online::TickResult::Ok:
                ++samplesLoaded;
                lastTickID = tick_.tickID;
                newest.tickID = tick_.tickID;
                newest.position = tick_.position;
                newest.angles = tick_.angles;
                any = true;
                return;
        }
    });
    if (any) applySample(newest);
}

void MPPlayer::applySample(const online::TickData& tick) {
    const engine::Vec3 p{tick.position[0] / 100.f, tick.position[1] / 100.f, tick.position[2] / 100.f};
    const engine::Vec3 euler{tick.angles[0] / 100.f, tick.angles[1] / 100.f, tick.angles[2] / 100.f};
    transform().setPosition(p);
    transform().setRotation(engine::Transform::fromEuler(euler));
}

void MPPlayer::ShowExtraInfo() {
    if (platfromPanel) platfromPanel->setActive(true);
}

void MPPlayer::HideExtraInfo() {
    if (platfromPanel) platfromPanel->setActive(false);
}

void MPPlayer::DeletePlayer() {
    engine::Log::message("deleted player with name:" + Nickname);
    gameObject().world().destroy(&gameObject());
}
