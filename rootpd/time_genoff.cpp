/*
 * "/dev/time_genoff": the root domain's time-base driver, as the image's
 * time client reaches it through KVI.
 *
 * The real driver owns the time bases and pushes their changes to every
 * domain; this one only carries changes that tests post, one by one, to the
 * client's update loop (method 256), which blocks on a kora signal until
 * one arrives.  g_lock guards the queue and is never held while the loop
 * sleeps.  Short argument lists and null out addresses get 6.
 */
#include "rootpd/time_genoff.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
std::deque<std::pair<uint32_t, uint64_t>> &g_changes = *new std::deque<std::pair<uint32_t, uint64_t>>;
uint32_t g_opens;
std::vector<rootpd_time_genoff_set> &g_sets = *new std::vector<rootpd_time_genoff_set>;
kora_signal_t g_wake;
bool g_wake_made;

constexpr uint32_t k_wake_bit = 1;

/* Caller holds g_lock. */
void wake_init()
{
    if (!g_wake_made) {
        kora_signal_init(&g_wake);
        g_wake_made = true;
    }
}

int tg_open(void **ctx, const uint32_t *, uint32_t)
{
    *ctx = nullptr;
    kora_sim::trace("/dev/time_genoff opened");
    std::lock_guard<std::mutex> g(g_lock);
    wake_init();
    g_opens++;
    return 0;
}

int tg_invoke(void *, uint32_t method, const uint32_t *a, uint32_t n)
{
    if (method != TIME_GENOFF_WAIT_UPDATE)
        return 0; /* the real driver's other methods: nothing here relies on them */
    if (n == 4 && a != nullptr) {
        /* A set {base, unit, value low, value high}: kept for tests and
         * reported back to the update loop as a change of the base, the
         * value taken as milliseconds of offset. */
        uint64_t v = (uint64_t)a[2] | (uint64_t)a[3] << 32;
        std::lock_guard<std::mutex> g(g_lock);
        wake_init();
        g_sets.push_back({a[0], a[1], v});
        g_changes.emplace_back(a[0], v);
        kora_signal_set(&g_wake, k_wake_bit);
        return 0;
    }
    if (n < 2 || a == nullptr || a[0] == 0 || a[1] == 0)
        return 6;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_changes.empty()) {
            auto c = g_changes.front();
            g_changes.pop_front();
            std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(a[0])), &c.first, 4);
            std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(a[1])), &c.second, 8);
            return 0;
        }
    }
    kora_signal_wait(&g_wake, k_wake_bit);
    kora_signal_clear(&g_wake, k_wake_bit);
    return 1;
}

void tg_close(void *) {}

}  // namespace

/* Its one wait is a signal wait: the caller stays the image's thread in
 * the virtual clock's settle, running but for that wait. */
const rootpd_driver rootpd_time_genoff = {"/dev/time_genoff", tg_open, tg_invoke, tg_close, true};

void rootpd_time_genoff_post(uint32_t base, uint64_t offset_ms)
{
    std::lock_guard<std::mutex> g(g_lock);
    wake_init();
    g_changes.emplace_back(base, offset_ms);
    kora_signal_set(&g_wake, k_wake_bit);
}

uint32_t rootpd_time_genoff_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}

std::vector<rootpd_time_genoff_set> rootpd_time_genoff_sets(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_sets;
}

void rootpd_time_genoff_clear(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sets.clear();
    g_changes.clear();
}
