// The WSI interrupt on the running WLAN threads: the model playing the
// partner raises a link status bit, its line reaches cmnos interrupt 67,
// which the "WLAN_TX_DE" set-up binds to its signal 10, and the handler
// bound there counts the bit on that thread.
//
// The integrated image's interrupt configuration gives id 67 no controller
// line, so the child gives it one before registering it.  The WLAN threads
// run for the rest of the process: each scenario runs in a child of its
// own that prints what it saw and ends with exit code 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/timer/timer_client.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/platform_init.h"
#include "wal/wal_rx.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kWsiId = 67;
constexpr uint32_t kWsiLine = 310;

alignas(64) uint8_t g_soc[CMNOS_ALLOCRAM_HIST_AREA + 0x100000];
alignas(64) uint8_t g_arena1[0x100000];
alignas(64) uint8_t g_arena0[0x100000];

/* The platform's start as far as the interrupts need it, then the WLAN
 * threads, then the WSI line for id 67 and the enables the WAL's hardware
 * recovery writes. */
void bring_up(void)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    cmnos_allocram_arena_init(g_soc, sizeof(g_soc), 3 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena1, sizeof(g_arena1), 1 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena0, sizeof(g_arena0), 0 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    DALSYS_InitMod();
    timer_client_user_init();
    hw_model::intr_route_install();
    hw_mlo::install(kWsiLine);
    cmnos_intr_module_init();
    plat_ce_defaults_set();
    platform_set_fw_mode(0);
    mac_core_work_loop_init();
    cmnos_intr_line_set(kWsiId, (uint16_t)kWsiLine);
    if (cmnos_intr_register(kWsiId) != 0)
        fprintf(stderr, "register failed\n");
    hwio_write(WHAL_WSI_P_STATUS, 2);
    hwio_write(WHAL_WSI_S1_STATUS, 63);
    hwio_write(WHAL_WSI_P_ENABLE, 2);
    hwio_write(WHAL_WSI_S1_ENABLE, 63);
}

/* Waits (bounded) until counter moves past before; false when it never did. */
bool wait_past(const volatile uint32_t *counter, uint32_t before)
{
    for (int i = 0; i < 20000; i++) {
        if (__atomic_load_n(counter, __ATOMIC_ACQUIRE) != before)
            return true;
        usleep(1000);
    }
    return false;
}

/* The thread id in the module word of the newest WSI trace record (0xFF
 * when there is none), and the number of WSI records. */
uint32_t last_wsi_trace_thread(uint32_t *records = nullptr)
{
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    uint32_t tid = 0xFF, n = 0;
    for (uint32_t i = 0; i < c->wr_cnt && i < c->num_recs; i++) {
        const uint8_t *r = c->recs + i * c->rec_size;
        uint32_t w0, ev;
        memcpy(&w0, r, 4);
        memcpy(&ev, r + 4, 4);
        if ((ev & ~0x1F00u) == 0x6000Fu) {
            tid = (w0 >> 8) & 0x1Fu;
            n++;
        }
    }
    if (records != nullptr)
        *records = n;
    return tid;
}

/* Waits until the handler's trace record follows the counter it moves
 * first. */
void wait_wsi_record_past(uint32_t before)
{
    for (int i = 0; i < 20000; i++) {
        uint32_t n = 0;
        last_wsi_trace_thread(&n);
        if (n != before)
            return;
        usleep(1000);
    }
}

[[noreturn]] void bits_child(void)
{
    bring_up();
    if (whal_get_soc_ctx()[0].regs == 0 || whal_get_soc_ctx()[0].hwmlo_state == nullptr)
        fprintf(stderr, "no WHAL attach\n");
    const struct {
        uint32_t bit, counter;
    } rows[] = {{5, WHAL_WSI_CNT_S1_B5}, {4, WHAL_WSI_CNT_S1_B4}, {2, WHAL_WSI_CNT_S1_B2}, {0, WHAL_WSI_CNT_S1_B0}};
    for (const auto &r : rows) {
        const uint32_t before = g_whal_wsi_cnt[r.counter];
        uint32_t records = 0;
        last_wsi_trace_thread(&records);
        hw_mlo::wsi_raise(1u << r.bit, 0);
        const bool ran = wait_past(&g_whal_wsi_cnt[r.counter], before);
        wait_wsi_record_past(records);
        fprintf(stderr,
                "bit %u: ran=%d count=%u thread=%u\n",
                r.bit,
                ran,
                g_whal_wsi_cnt[r.counter] - before,
                last_wsi_trace_thread());
    }
    /* The handler clears what it served after its trace record. */
    for (int i = 0; i < 20000 && hw_mlo::wsi_line_asserted(); i++)
        usleep(1000);
    fprintf(stderr, "line=%d\n", hw_mlo::wsi_line_asserted());
    _exit(0);
}

TEST(WhalWsiThread, LinkStatusBitsRunTheHandlerOnWlanTxDe)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(bits_child(),
                ExitedWithCode(0),
                "bit 5: ran=1 count=1 thread=3\n"
                "bit 4: ran=1 count=1 thread=3\n"
                "bit 2: ran=1 count=1 thread=3\n"
                "bit 0: ran=1 count=1 thread=3\n"
                "line=0\n");
}

[[noreturn]] void fast_recovery_child(void)
{
    bring_up();
    const uint32_t before = g_whal_wsib_intr_reset_cnt;
    uint32_t records = 0;
    last_wsi_trace_thread(&records);
    hw_mlo::wsi_raise(1u << 1, 0);
    const bool ran = wait_past(&g_whal_wsib_intr_reset_cnt, before);
    /* The handler's own count of the interrupt follows the recovery. */
    wait_past(&g_whal_wsi_cnt[WHAL_WSI_CNT_HANDLED], 0);
    wait_wsi_record_past(records);
    const whal_dev *dev = &whal_get_soc_ctx()[0];
    fprintf(stderr,
            "ran=%d resets=%u fast=%u step=0x%x thread=%u\n",
            ran,
            g_whal_wsib_intr_reset_cnt - before,
            g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY],
            dev->hwmlo_state != nullptr ? dev->hwmlo_state->step : 0u,
            last_wsi_trace_thread());
    _exit(0);
}

TEST(WhalWsiThread, AFastRecoveryRequestRunsTheRecipeOnWlanTxDe)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fast_recovery_child(), ExitedWithCode(0), "ran=1 resets=1 fast=1 step=0x24 thread=3\n");
}

}  // namespace
