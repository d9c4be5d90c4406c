/*
 * Collects service timings when VELMORA_SERVICE_TIMING is defined. Add accumulates a count, a
 * total and a maximum in nanoseconds per phase in atomic counters. Marks::Keep stores one way's
 * array of point times under waysMutex. Report turns both into one JSON string. It keeps only ways
 * whose points are all set and in order, then gives each step's median and 99th percentile, the
 * steps of the way with the median whole duration, and the span from the first accept to the last
 * written paper.
 */
#include "server/service/ServiceTiming.h"

#ifdef VELMORA_SERVICE_TIMING

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace vm::timing {
namespace {

constexpr std::size_t kPhases = static_cast<std::size_t>(Phase::Count);
constexpr std::size_t kPoints = static_cast<std::size_t>(Point::Count);

// The names are looked up by the phase's numeric value, so their order follows the enumerators of
// Phase.
constexpr const char* kPhaseNames[kPhases] = {
    "login_query",    "names_read",       "status_lock_wait", "status_lock_held", "paper_draw",
    "hand_in_commit", "deliver",          "listener",         "request_login",
    "request_confirm", "request_start",   "request_hand_in"};
constexpr const char* kPointNames[kPoints] = {"accepted",     "login_read",  "login_answered",
                                              "login_written", "confirm_read", "paper_sent",
                                              "paper_written"};

struct Counter {
    std::atomic<long long> count{0}, totalNs{0}, maxNs{0};
};

Counter counters[kPhases];

std::mutex waysMutex;
std::vector<std::array<Clock::time_point, kPoints>> ways;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest-rank quantile of sorted values.
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // With 10 values and q 0.99, k is 9 (9.9 truncated), the last value; q 0.5 gives index 5. The
    // min keeps q 1.0 inside the vector.
    const auto k = static_cast<std::size_t>(q * static_cast<double>(sorted.size()));
    return sorted[std::min(k, sorted.size() - 1)];
}

}  // namespace

void Add(Phase phase, Clock::duration spent) {
    Counter& c = counters[static_cast<std::size_t>(phase)];
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
    // Relaxed order is enough because each counter is read on its own. The loop raises maxNs only
    // while ns is larger, and each failed exchange reloads seen with the value another thread
    // stored.
    c.count.fetch_add(1, std::memory_order_relaxed);
    c.totalNs.fetch_add(ns, std::memory_order_relaxed);
    long long seen = c.maxNs.load(std::memory_order_relaxed);
    while (ns > seen && !c.maxNs.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

void Marks::Keep() const {
    std::lock_guard lock(waysMutex);
    ways.push_back(at_);
}

std::string Report() {
    std::string out = "{\"phases\":{";
    char buf[256];
    for (std::size_t p = 0; p < kPhases; ++p) {
        // Each atomic is loaded separately, so a report taken while requests run may pair a count
        // and a total from slightly different moments.
        const long long n = counters[p].count.load();
        const double total = static_cast<double>(counters[p].totalNs.load()) / 1e6;
        std::snprintf(buf, sizeof buf, "%s\"%s\":{\"count\":%lld,\"total_ms\":%.1f,\"mean_us\":%.1f,"
                      "\"max_ms\":%.2f}",
                      p ? "," : "", kPhaseNames[p], n, total, n ? total * 1000.0 / n : 0.0,
                      static_cast<double>(counters[p].maxNs.load()) / 1e6);
        out += buf;
    }
    out += "}";
    std::vector<std::array<Clock::time_point, kPoints>> kept;
    {
        std::lock_guard lock(waysMutex);
        // The ways are copied under the lock so that sorting and formatting do not block Keep.
        kept = ways;
    }
    // Only complete ways: every step seen, in order.
    std::erase_if(kept, [](const auto& w) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            // A default time point means that step was never marked for this way.
            if (w[i] == Clock::time_point{} || (i && w[i] < w[i - 1])) return true;
        }
        return false;
    });
    std::snprintf(buf, sizeof buf, ",\"ways\":%zu", kept.size());
    out += buf;
    if (!kept.empty()) {
        // The earliest accept over all kept ways is the zero for the median way's start and for
        // the whole span.
        Clock::time_point first = kept.front()[0];
        for (const auto& w : kept) first = std::min(first, w[0]);
        // Each step's median and p99 over the examinees, then the steps of the
        // examinee whose whole way (accept to written paper) is the median.
        out += ",\"steps_ms\":{";
        for (std::size_t i = 1; i < kPoints; ++i) {
            std::vector<double> d;
            d.reserve(kept.size());
            for (const auto& w : kept) d.push_back(Ms(w[i] - w[i - 1]));
            std::sort(d.begin(), d.end());
            std::snprintf(buf, sizeof buf, "%s\"%s\":{\"median\":%.2f,\"p99\":%.2f}", i > 1 ? "," : "",
                          kPointNames[i], Quantile(d, 0.5), Quantile(d, 0.99));
            out += buf;
        }
        out += "}";
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a[kPoints - 1] - a[0] < b[kPoints - 1] - b[0];
        });
        // This is the middle element by whole duration; with 4 ways it is index 2, the upper of
        // the two middle ones.
        const auto& m = kept[kept.size() / 2];
        std::snprintf(buf, sizeof buf, ",\"median_way_ms\":{\"accepted_after_first\":%.2f",
                      Ms(m[0] - first));
        out += buf;
        for (std::size_t i = 1; i < kPoints; ++i) {
            std::snprintf(buf, sizeof buf, ",\"%s\":%.2f", kPointNames[i], Ms(m[i] - m[i - 1]));
            out += buf;
        }
        std::snprintf(buf, sizeof buf, ",\"whole\":%.2f}", Ms(m[kPoints - 1] - m[0]));
        out += buf;
        Clock::time_point last = first;
        // The latest written paper over all kept ways closes the span that starts at the first
        // accept.
        for (const auto& w : kept) last = std::max(last, w[kPoints - 1]);
        std::snprintf(buf, sizeof buf, ",\"first_accept_to_last_paper_ms\":%.1f", Ms(last - first));
        out += buf;
    }
    out += "}";
    return out;
}

}  // namespace vm::timing

#endif
