/*
 * "/dev/prng": the root domain's random-number driver, as the image's
 * random-number client reaches it through KVI.
 *
 * The real driver reads the hardware generator; this one fills the
 * caller's buffer from a host generator.  A null buffer or a length above
 * ROOTPD_PRNG_MAX_BYTES is refused (KORA_EINVAL), never half served.
 * Any thread may call; g_lock guards the generator and the counters.
 */
#include "rootpd/prng.h"

#include <cstdlib>
#include <mutex>
#include <random>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

std::mutex g_lock;
/* ROOTPD_PRNG_SEED (a whole number) fixes the sequence, so that a run
 * repeats; without it every start draws a fresh one. */
uint32_t first_seed()
{
    const char *v = std::getenv("ROOTPD_PRNG_SEED");
    char *end = nullptr;
    if (v != nullptr && *v != '\0') {
        const unsigned long n = std::strtoul(v, &end, 10);
        if (*end == '\0')
            return static_cast<uint32_t>(n);
    }
    return std::random_device{}();
}

std::mt19937 g_gen{first_seed()};
int g_fail_open = 0;
int g_fail_invoke = 0;
uint32_t g_opens = 0;
uint32_t g_requests = 0;

int prng_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_fail_open < 0)
        return g_fail_open;
    g_opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int prng_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (method != ROOTPD_PRNG_GET_DATA)
        return KORA_ENOTSUP;
    g_requests++;
    if (g_fail_invoke != 0)
        return g_fail_invoke;
    if (nargs < 2 || args[0] == 0 || args[1] > ROOTPD_PRNG_MAX_BYTES)
        return KORA_EINVAL;
    uint8_t *buf = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(args[0]));
    for (uint32_t i = 0; i < args[1]; i++)
        buf[i] = static_cast<uint8_t>(g_gen());
    return KORA_EOK;
}

void prng_close(void *) {}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_prng = {"/dev/prng", prng_open, prng_invoke, prng_close, true};

void rootpd_prng_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = 0;
    g_fail_invoke = 0;
    g_opens = 0;
    g_requests = 0;
}

void rootpd_prng_fail_open(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_open = rc;
}

void rootpd_prng_fail_invoke(int rc)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_fail_invoke = rc;
}

uint32_t rootpd_prng_opens(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opens;
}

uint32_t rootpd_prng_requests(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_requests;
}
