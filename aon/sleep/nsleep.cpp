/*
 * The sleep manager (see nsleep.h).
 *
 * nSleep_init (start-up list 1) registers the idle hooks with the kernel,
 * which calls them on the idle context once every thread waits: the enter
 * hook reads the next hard deadline, runs the solver and enters the chosen
 * mode through the low-power-resource layer (deep sleep switches the
 * resource-power handshake and arms its wake-up timer); the exit hook
 * leaves it when the chip wakes the core.  The register-level work of the
 * modes (core clock and voltage) is the chip's: here entering and leaving
 * a mode is its handshake and timer.  The mode enables are written by
 * "MHI CORE" through nSleepLPR_setModeStatus.
 */
#include "aon/sleep/nsleep.h"

#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "kora/aon/aonk.h"

namespace {

constexpr uint32_t CLOSE_THRESHOLD = 511;

aonk_timer g_deep_timer;
int g_enabled;

void deep_enter(uint64_t wakeup)
{
    nSleepTarget_setRpmHandshake(1);
    uint64_t now = aonk_now_us();
    aonk_timer_set(&g_deep_timer, wakeup > now ? wakeup - now : 0, 0);
}

void deep_exit(void)
{
    aonk_timer_stop(&g_deep_timer);
    nSleepTarget_setRpmHandshake(0);
}

void light_enter(uint64_t) {}
void light_exit(void) {}

const char k_light[] = "Light Sleep";
const char k_deep[] = "Deep Sleep";

nsleep_mode g_modes[2] = {
    {k_light, 0, 0, 1, light_enter, light_exit, NSLEEP_MODE_LIGHT},
    {k_deep, 30, 10, 0, deep_enter, deep_exit, NSLEEP_MODE_DEEP},
};

const nsleep_mode *g_entered;

void deep_timer_expired(void *) {}

}  // namespace

void nSleep_init(void)
{
    AON_LOG("nsleep init start");
    if (aonk_idle_hooks_register(nSleep_idle_enter, nSleep_idle_exit) != AONK_OK)
        ERR_FATAL("nSleep: idle hook registration failed", 0, 0, 0);
    if (aonk_timer_def(&g_deep_timer, "nsleep_deep", deep_timer_expired, nullptr) != AONK_OK)
        ERR_FATAL("nSleep: wake-up timer creation failed", 0, 0, 0);
    g_enabled = 1;
    AON_LOG("nsleep init complete");
}

void nSleepLPR_setModeStatus(uint32_t index, uint32_t enable)
{
    if (index != 0)
        ERR_FATAL("nSleepLPR_setModeStatus: no low-power resource %d", index, 0, 0);
    AON_LOG("nSleepLPR_setModeStatus %d", enable);
    if (enable == 1)
        g_modes[1].status |= 1u;
    else
        g_modes[1].status &= ~1u;
}

void nSleepTarget_setRpmHandshake(uint32_t on) { AON_LOG("nSleepTarget_setRpmHandshake %d", on); }

const nsleep_mode *nSleep_simple_solver(uint64_t deadline, uint64_t now, uint64_t *wakeup)
{
    AON_LOG(" Simple Solver");
    *wakeup = 0;
    if (deadline <= now) {
        AON_LOG(" Solver bypass (Hard Deadline in past: 0x%llx)",
                static_cast<uint32_t>(deadline),
                static_cast<uint32_t>(deadline >> 32));
        return nullptr;
    }
    const nsleep_mode *chosen = nullptr;
    const nsleep_mode &deep = g_modes[1];
    if ((deep.status & 1u) && deadline - now > deep.enter_latency) {
        uint64_t w = deadline - deep.enter_latency;
        if (w <= now + CLOSE_THRESHOLD) {
            AON_LOG(" Mode skipped (Name: %s) (Reason: Close to threshold)", AON_PTR(deep.name));
        } else {
            chosen = &deep;
            *wakeup = w;
        }
    }
    if (chosen == nullptr) {
        chosen = &g_modes[0];
        *wakeup = 0;
    }
    AON_LOG("Solver : mode chosen (Mode: %s)", AON_PTR(chosen->name));
    return chosen;
}

uint32_t nSleep_idle_enter(uint64_t deadline)
{
    g_entered = nullptr;
    if (!g_enabled)
        return 0;
    AON_LOG("nSleep cycle start");
    AON_LOG(" nSleepos_getSolverInput : ( wakeupDeadline : 0x%llx)",
            static_cast<uint32_t>(deadline),
            static_cast<uint32_t>(deadline >> 32));
    uint64_t wakeup = 0;
    const nsleep_mode *m = nSleep_simple_solver(deadline, aonk_now_us(), &wakeup);
    if (m == nullptr)
        return 0;
    uint64_t at = wakeup > m->exit_latency ? wakeup - m->exit_latency : 0;
    m->enter(at);
    g_entered = m;
    return m->id;
}

void nSleep_idle_exit(uint32_t entered)
{
    if (entered == 0 || g_entered == nullptr)
        return;
    g_entered->exit();
    g_entered = nullptr;
}
