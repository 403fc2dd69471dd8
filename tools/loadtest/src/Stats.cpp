/*
 * Keeps request latencies as whole microseconds and derives percentiles and rates from them;
 * samples are only appended, and sorting waits until a percentile is asked for, so recording stays
 * cheap.
 */
#include "tools/loadtest/src/Stats.h"

#include <algorithm>
#include <cmath>

namespace loadtest {

void LatencyStats::add(Clock::time_point sent, Clock::time_point done) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(done - sent).count();
    micros_.push_back(static_cast<uint32_t>(std::clamp<int64_t>(us, 0, UINT32_MAX)));
    // One sample is sorted by itself; with more, the next percentile query has to sort again.
    sorted_ = micros_.size() == 1;
    first_ = std::min(first_, sent);
    last_ = std::max(last_, done);
}

void LatencyStats::merge(const LatencyStats& other) {
    if (other.micros_.empty()) return;
    micros_.insert(micros_.end(), other.micros_.begin(), other.micros_.end());
    sorted_ = false;
    first_ = std::min(first_, other.first_);
    last_ = std::max(last_, other.last_);
}

double LatencyStats::percentileMs(double q) const {
    if (micros_.empty()) return 0.0;
    if (!sorted_) {
        std::sort(micros_.begin(), micros_.end());
        sorted_ = true;
    }
    // With 10 samples, q 0.95 gives rank ceil(9.5) = 10 and so index 9; q 0 gives rank 0, which
    // the next line maps to index 0.
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(micros_.size()));
    const size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return micros_[index] / 1000.0;
}

double LatencyStats::maxMs() const {
    return percentileMs(1.0);
}

double LatencyStats::perSecond() const {
    if (micros_.empty()) return 0.0;
    const double seconds = std::chrono::duration<double>(last_ - first_).count();
    // A zero span would divide by zero, so it reports no rate.
    return seconds > 0 ? static_cast<double>(micros_.size()) / seconds : 0.0;
}

void ErrorCounts::merge(const ErrorCounts& o) {
    connect += o.connect;
    transport += o.transport;
    timeout += o.timeout;
    http += o.http;
    framing += o.framing;
    refused += o.refused;
    mismatch += o.mismatch;
}

}  // namespace loadtest
