/*
 * Records where the local car and the remote players are, one line per writeFrame call. open
 * starts a fresh file with a header, writeFrame builds the whole line in line_ before writing it,
 * and close, which the destructor also calls, ends the trace. A null file_ means there is no
 * trace, and writeFrame then does nothing.
 */
#include "game/online/NetTrace.h"

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MPPlayer.h"
#include "game/online/PlayerGameObject.h"

namespace {
void appendNumber(std::string& out, double v, const char* format = "%.3f") {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    // snprintf returns the length the full text would need, so a longer number is cut to the 31
    // characters buf can hold.
    if (n > 0) out.append(buf, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

void appendPosition(std::string& out, engine::Vec3 p) {
    for (int i = 0; i < 3; ++i) {
        out += '\t';
        appendNumber(out, p[i]);
    }
}
}  // namespace

NetTrace::~NetTrace() {
    close();
}

bool NetTrace::open(const std::filesystem::path& path) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        engine::Log::error("Cannot write the network trace " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    std::fputs("frame\ttime\tx\ty\tz\t(nickname\tx\ty\tz) per remote player\n", file_);
    return true;
}

void NetTrace::writeFrame() {
    if (!file_) return;
    line_.clear();
    appendNumber(line_, static_cast<double>(engine::Time::frameCount()), "%.0f");
    line_ += '\t';
    appendNumber(line_, engine::Time::unscaledTime(), "%.4f");
    if (PlayerGameObject* self = PlayerGameObject::Instance.get()) {
        engine::Vec3 p = self->transform().position();
        engine::Quat q;
        if (self->RB) self->RB->renderPose(p, q);
        appendPosition(line_, p);
    } else {
        // Three tabs keep the x, y and z columns present but empty, so remote players still start
        // at the same column.
        line_ += "\t\t\t";
    }
    if (CoolMultiplayerManager* session = CoolMultiplayerManager::Instance.get())
        for (const auto& remote : session->roomPlayers) {
            // A skipped player leaves no empty columns and later players move left, so match them
            // by nickname, not by column.
            if (!remote || remote->isDestroying()) continue;
            line_ += '\t';
            for (char c : remote->Nickname) line_ += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
            appendPosition(line_, remote->drawnPosition());
        }
    line_ += '\n';
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) {
        engine::Log::error("Network trace write failed; the trace stops here");
        // close clears file_, so later frames return at once instead of repeating the error.
        close();
    }
}

void NetTrace::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}
