// Doubles of one init function per group, linked ahead of the image's
// libraries: each records what start-up showed it when it ran.  ce_drvinit
// can be told to hang, as a broken init function would.
#include "tests/startup/init_doubles.h"

#include "core/startup/init_fns.h"
#include "core/startup/rcinit_lite.h"

std::vector<init_seen> g_init_seen;
kora_signal_t g_hang_release;
volatile uint32_t g_hang_entered;
bool g_hang_ce = false;

static void seen(void (*fn)(void))
{
    g_init_seen.push_back({(uint32_t)(uintptr_t)fn, rcinit_current_init, rcinit_state});
}

void smp2p_init(void) { seen(smp2p_init); }
void wlsx_pd_user_init(void) { seen(wlsx_pd_user_init); }
void platform_thread_start(void) { seen(platform_thread_start); }
void ce_drvinit(void)
{
    seen(ce_drvinit);
    if (g_hang_ce) {
        __atomic_store_n(&g_hang_entered, 1, __ATOMIC_RELEASE);
        kora_signal_wait(&g_hang_release, 1);
    }
}
