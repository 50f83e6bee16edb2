/*
 * Numbered RTOS services: the kernel's service call by service and
 * function number.
 *
 * On the target the call traps into the kernel, which runs the service's
 * function with the caller's words; here the runtime serves the one
 * service the image calls (the trace configuration, 0x61) by keeping its
 * four setting words, which no hardware reads.  Any thread may call.
 *
 * Locking rule: g_lock covers all state here.
 */
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

std::mutex g_lock;
uint32_t g_words[KORA_SVC_WORDS];
uint32_t g_calls;

}  // namespace

int kora_os_service(uint32_t svc, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    if (svc != KORA_SVC_TRACE_CFG || func > 1)
        return KORA_EINVAL;
    std::lock_guard<std::mutex> g(g_lock);
    g_calls++;
    const uint32_t w[KORA_SVC_WORDS] = {a0, a1, a2, a3};
    for (int i = 0; i < KORA_SVC_WORDS; i++)
        g_words[i] = func == 0 ? 0u : w[i];
    return KORA_EOK;
}

namespace kora_sim {

void os_service_words(uint32_t out[KORA_SVC_WORDS], uint32_t *calls)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (int i = 0; i < KORA_SVC_WORDS; i++)
        out[i] = g_words[i];
    if (calls != nullptr)
        *calls = g_calls;
}

void os_service_reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t &w : g_words)
        w = 0;
    g_calls = 0;
}

}  // namespace kora_sim
