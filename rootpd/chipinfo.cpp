/*
 * "ChipInfo": the root domain's chip-information driver, as the image's
 * chip-information client reaches it through KVI.
 *
 * The real driver reads the chip's identification and answers seventeen
 * queries; this stand-in records each call (method and argument words) and
 * answers with the result a test set for the method, 0 otherwise.  Methods
 * outside 256..272 get KORA_ENOTSUP.  Any thread calls; g_lock guards the
 * record and the results.
 */
#include "rootpd/chipinfo.h"

#include <map>
#include <mutex>

#include <cstdlib>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_first = 256, k_last = 272;

std::mutex g_lock;
/* Never destroyed: image threads may still call in while the process exits. */
rootpd_chipinfo_state &g_state = *new rootpd_chipinfo_state;
/* ROOTPD_CHIPINFO_RADIO (a whole number) is the radio method's answer
 * from the start, as a chip of that hardware version gives it. */
std::map<uint32_t, int> start_results()
{
    std::map<uint32_t, int> r;
    const char *v = std::getenv("ROOTPD_CHIPINFO_RADIO");
    char *end = nullptr;
    if (v != nullptr && *v != '\0') {
        const long n = std::strtol(v, &end, 0);
        if (*end == '\0')
            r[k_last] = (int)n;
    }
    return r;
}
std::map<uint32_t, int> g_results = start_results();
int g_open_result = 0;

int chipinfo_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_open_result < 0)
        return g_open_result;
    if (g_open_result == ROOTPD_OPEN_HANDLE_ZERO)
        return ROOTPD_OPEN_HANDLE_ZERO;
    g_state.opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int chipinfo_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (method < k_first || method > k_last)
        return KORA_ENOTSUP;
    std::lock_guard<std::mutex> g(g_lock);
    g_state.calls.push_back({method, std::vector<uint32_t>(args, args + nargs)});
    auto it = g_results.find(method);
    return it == g_results.end() ? 0 : it->second;
}

void chipinfo_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.closes++;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_chipinfo = {"ChipInfo", chipinfo_open, chipinfo_invoke, chipinfo_close, true};

rootpd_chipinfo_state rootpd_chipinfo_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_chipinfo_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state = {};
    g_results.clear();
    g_open_result = 0;
}

void rootpd_chipinfo_set_open_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = r;
}

void rootpd_chipinfo_set_result(uint32_t method, int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_results[method] = r;
}
