// Doubles of one init function per group, linked ahead of the image's
// libraries: each records what start-up showed it when it ran.  ce_drvinit
// can be told to hang, as a broken init function would.
#include "tests/core/startup/init_doubles.h"

#include "core/prd/wlsx_pd_user.h"
#include "core/smem/smp2p.h"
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

/* With smp2p_init doubled, so is the client's one call the image makes
 * later (the UMAC recovery's spare interrupt): its file is not linked. */
void smp2p_init(void) { seen(smp2p_init); }
int smp2p_send_ipc_spare_int(uint32_t) { return -1; }
void wlsx_pd_user_init(void) { seen(wlsx_pd_user_init); }
/* With the restart client's init doubled, the whole client is: the platform
 * reaches its other calls (hardware register init, crash dump), and the
 * client's own file must not be linked beside this double.  The driver is
 * never opened here, so every call fails as with a closed handle. */
int32_t wlsx_pd_handle = -1;
int wlsx_pd_user_get_info(wlsx_pd_info *) { return -1; }
int wlsx_pd_user_region_req(uint64_t, uint32_t, uint32_t, uint32_t) { return -1; }
int wlsx_pd_user_dump_req(uint64_t, uint32_t, uint32_t, uint32_t) { return -1; }
int wlsx_pd_user_notify(void) { return -1; }
int wlsx_pd_user_set_word(uint32_t) { return -1; }
int wlsx_pd_user_restart_req(void) { return -1; }
int wlsx_pd_user_word_req(uint32_t) { return -1; }
int wlsx_pd_user_word_ack(uint32_t) { return -1; }
int wlsx_pd_user_done(void) { return -1; }
void platform_thread_start(void) { seen(platform_thread_start); }
void ce_drvinit(void)
{
    seen(ce_drvinit);
    if (g_hang_ce) {
        __atomic_store_n(&g_hang_entered, 1, __ATOMIC_RELEASE);
        kora_signal_wait(&g_hang_release, 1);
    }
}
