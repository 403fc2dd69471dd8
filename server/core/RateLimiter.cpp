/*
 * Limits how often each key may act by keeping a token count per key and topping it up from the
 * time that has passed, so no timer is needed. take and available share the buckets under one
 * mutex and refill a bucket before judging it; take also prunes.
 */
#include "server/core/RateLimiter.h"

#include <algorithm>

namespace server {

// A burst under 1 is raised to 1, since a smaller cap could never pay for a take. A burst of 10
// per 2000 ms gives 5 tokens a second.
RateLimiter::RateLimiter(double burst, std::chrono::milliseconds period)
    : burst_(std::max(1.0, burst)),
      perSecond_(burst_ / std::max(0.001, std::chrono::duration<double>(period).count())) {}

double RateLimiter::refill(Bucket& bucket, Clock::time_point now) const {
    // A now that is not later than the last update adds nothing, so no span of time is credited
    // twice.
    if (now > bucket.updated) {
        bucket.tokens = std::min(
            burst_, bucket.tokens + std::chrono::duration<double>(now - bucket.updated).count() * perSecond_);
        bucket.updated = now;
    }
    return bucket.tokens;
}

void RateLimiter::pruneLocked(Clock::time_point now) {
    // A full bucket is what a new key starts with: forgetting it changes nothing.
    if (buckets_.size() < 1024 || now - lastPrune_ < std::chrono::seconds(1)) return;
    lastPrune_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();)
        it = refill(it->second, now) >= burst_ ? buckets_.erase(it) : std::next(it);
}

bool RateLimiter::take(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    pruneLocked(now);
    // try_emplace leaves a known bucket untouched; a new key starts full.
    auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst_, now});
    if (refill(it->second, now) < 1.0) return false;
    it->second.tokens -= 1.0;
    return true;
}

bool RateLimiter::available(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    return it == buckets_.end() || refill(it->second, now) >= 1.0;
}

size_t RateLimiter::keyCount() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace server
