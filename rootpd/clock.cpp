/*
 * "ClockDriver": the root domain's clock driver, as the image's clock
 * clients (the clock proxy, the copy-engine driver) reach it through KVI.
 *
 * Open takes {client name address, name length}.  The real driver votes
 * clocks on and off for its clients; this stand-in records the name, each
 * call and its words, and answers with the result a test set (0 otherwise).
 * Method 264 also fills the caller's 132-byte record (fourth word): zeros
 * with the set byte at position 4.  Methods outside 256..272 get
 * KORA_ENOTSUP.  Any thread calls; g_lock guards the record.
 */
#include "rootpd/clock.h"

#include <cstring>
#include <map>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_first = 256, k_last = 272;
constexpr uint32_t k_state_query = 264;
constexpr uint32_t k_record_size = 132;
constexpr uint32_t k_name_max = 64;

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
rootpd_clock_state &g_state = *new rootpd_clock_state;
std::map<uint32_t, int> &g_results = *new std::map<uint32_t, int>;
int g_open_result = 0;
uint8_t g_record_byte = 0;

int clock_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    std::string name;
    if (nargs >= 2 && args[0] != 0) {
        const char *p = reinterpret_cast<const char *>(static_cast<uintptr_t>(args[0]));
        name.assign(p, strnlen(p, args[1] < k_name_max ? args[1] : k_name_max));
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (g_open_result < 0)
        return g_open_result;
    g_state.opens++;
    g_state.client_names.push_back(name);
    *ctx = reinterpret_cast<void *>(static_cast<uintptr_t>(g_state.opens));
    kora_sim::trace("ClockDriver: open by \"%s\"", name.c_str());
    return KORA_EOK;
}

int clock_invoke(void *ctx, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (method < k_first || method > k_last)
        return KORA_ENOTSUP;
    std::lock_guard<std::mutex> g(g_lock);
    g_state.calls.push_back({static_cast<int>(reinterpret_cast<uintptr_t>(ctx)), method,
                             std::vector<uint32_t>(args, args + nargs)});
    auto it = g_results.find(method);
    int r = it == g_results.end() ? 0 : it->second;
    if (method == k_state_query && nargs >= 5 && args[3] != 0 && args[4] >= k_record_size) {
        auto *rec = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(args[3]));
        std::memset(rec, 0, k_record_size);
        rec[4] = g_record_byte;
    }
    return r;
}

void clock_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.closes++;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_clock = {"ClockDriver", clock_open, clock_invoke, clock_close, true};

rootpd_clock_state rootpd_clock_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_clock_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state = {};
    g_results.clear();
    g_open_result = 0;
    g_record_byte = 0;
}

void rootpd_clock_set_open_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = r;
}

void rootpd_clock_set_result(uint32_t method, int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_results[method] = r;
}

void rootpd_clock_set_record_byte(uint8_t b)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_record_byte = b;
}
