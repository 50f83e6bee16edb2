/*
 * Coexistence end to end: the Bluetooth peer of the hardware model brings
 * the MCI link up with the firmware's power-up, then writes a GPM into the
 * firmware's receive ring.  The coexistence summary raises its line; the
 * kernel delivers it to the interrupt controller's service thread, whose
 * ISR raises the signal bit of "WLAN RT0" that interrupt 0 is bound to;
 * that row runs the interrupt multiplexer, which calls the five services
 * the coexistence layer attaches to its inputs 0xFF000000 to 0xFF000006.
 * The SMH service hands the GPM to the layer's GPM callback on "WLAN RT0",
 * and the layer's answer goes out through the send path to the peer.
 *
 * The coexistence layer is a fake here: its callbacks build the system
 * messages and the answer as GPMs and send them.  The controller's service
 * threads live for the rest of the process, so the scenario runs in a
 * child that prints what it saw and exits 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_coex.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"
#include "wal/wal_intr.h"
#include "whal/whal_coex.h"
#include "whal/whal_hwsch.h"

using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kCoexLine = 311;
constexpr uint32_t kMuxParent = 0; /* interrupt 0: the multiplexer's parent */
constexpr uint32_t kRt0MuxBit = 3; /* the bit interrupt 0 raises on "WLAN RT0" */
alignas(128) uint8_t g_dma[256 * 1024];

kora_sem_t g_got;
char g_gpm_thread[32];
uint8_t g_gpm_seen[16];

/* ---- the fake coexistence layer --------------------------------------------------------- */

/* A system message as a GPM: type 0xFF in byte 4, the message type in
 * byte 5, the words from byte 8. */
void layer_sys_msg(uint32_t type, uint32_t n, const uint32_t *w, void *)
{
    uint8_t m[16] = {};
    m[4] = 0xFF;
    m[5] = (uint8_t)type;
    for (uint32_t i = 0; i < n && i < 2; i++)
        memcpy(m + 8 + 4 * i, &w[i], 4);
    whal_mci_send_gpm(m);
}

/* Answers each GPM with its opcode byte plus one. */
void layer_gpm(const uint8_t *e)
{
    memcpy(g_gpm_seen, e, 16);
    snprintf(g_gpm_thread, sizeof(g_gpm_thread), "%s", cmnos_thread_get_current()->name);
    uint8_t answer[16] = {};
    answer[4] = e[4];
    answer[5] = (uint8_t)(e[5] + 1);
    answer[6] = 0xA5;
    whal_mci_send_gpm(answer);
    kora_sem_up(&g_got);
}

void dsr_bmh(void *) { whal_coex_bmh_isr(); }
void dsr_lmh(void *) { whal_coex_lmh_isr(); }
void dsr_mcim(void *) { whal_coex_mcim_isr(); }
void dsr_pmh(void *) { whal_coex_pmh_isr(); }
void dsr_smh(void *) { whal_coex_smh_isr(); }

/* The layer's interrupt registration: one DSR per service on the inputs
 * of the multiplexer. */
void layer_bind(void)
{
    cmnos_intmux_dsr_attach(0xFF000000u, dsr_bmh, nullptr);
    cmnos_intmux_dsr_attach(0xFF000003u, dsr_lmh, nullptr);
    cmnos_intmux_dsr_attach(0xFF000004u, dsr_mcim, nullptr);
    cmnos_intmux_dsr_attach(0xFF000005u, dsr_pmh, nullptr);
    cmnos_intmux_dsr_attach(0xFF000006u, dsr_smh, nullptr);
}

[[noreturn]] void coex_child(void)
{
    errPdInit();
    plat_test::print_desc_on_exit();
    DALSYS_InitMod();
    memset(g_dma, 0, sizeof(g_dma));
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_dma, sizeof(g_dma));
    cmnos_allocram_arena_set(
        CMNOS_ALLOCRAM_SOC_ARENA, thr_test::g_soc, sizeof(thr_test::g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_dma, sizeof(g_dma), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_client_user_init();
    kora_mutex_init(&thr_test::g_filter_lock);
    cmnos_thread_deinit_filter_set(thr_test::filter_lock, thr_test::filter_pass);
    kora_sem_init(&thr_test::g_seq_sem, 0);
    kora_sem_init(&g_got, 0);
    hw_model::intr_route_install();
    hw_coex::install(kCoexLine);

    /* The WHAL attach's scheduler and coexistence parts. */
    whal_hwsch_ctx_alloc();
    whal_mci_state_alloc();
    whal_pta_stats_alloc();
    whal_coex_attach();

    /* "WLAN RT0" with the multiplexer on the bit of interrupt 0. */
    thr_test::thread_def &d = thr_test::g_defs[WLAN_THREAD_ID_RT0];
    d = thr_test::thread_def{};
    d.id = WLAN_THREAD_ID_RT0;
    d.name = "WLAN RT0";
    d.own = {{kRt0MuxBit, cmnos_intmux_dsr, nullptr}};
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN RT0", WLAN_THREAD_ID_RT0, 100, 4096, thr_test::thread_init, 0, 0);
    cmnos_threads_start_wait();
    wal_intr_bind(kMuxParent, cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0), kRt0MuxBit);
    hwio_write(CMNOS_INTR_ROUTE_REG(0), 0xFFFFFFFFu);
    cmnos_intr_module_init();
    cmnos_intr_line_set(kMuxParent, (uint16_t)kCoexLine);
    if (cmnos_intr_register(kMuxParent) != 0)
        fprintf(stderr, "register failed\n");

    /* The layer configures the link, registers its callbacks and binds. */
    whal_mci_state *st = whal_mci_state_get();
    st->cbs.sys_msg_send = layer_sys_msg;
    st->cbs.gpm_rx = layer_gpm;
    whal_mci_config({nullptr, nullptr, 0, 100, 10});
    whal_coex_cfg_get()->coex_band = 0;
    layer_bind();
    /* The WAL's interrupt hardware init: the summary's enables. */
    hwio_write(WHAL_COEX_SUM_TOP_ENABLE, 2);
    hwio_write(WHAL_COEX_SUM_ENABLE, 127);

    /* The peer is awake; the MCI power-up brings the link up. */
    hw_coex::bt_awake(true);
    _whal_mci_powerup();
    const size_t link_msgs = hw_coex::gpms_received().size();
    fprintf(stderr,
            "link=%u init=%u mac0=%u sys=%zu\n",
            (unsigned)st->link_state,
            (unsigned)st->init_complete,
            (unsigned)((whal_coex_cfg_get()->mac_state >> 4) & 1u),
            link_msgs);

    hw_coex::gpm m{};
    m[4] = 0x0C;
    m[5] = 0x21;
    m[15] = 0x5A;
    if (!hw_coex::peer_send_gpm(m))
        fprintf(stderr, "ring not armed\n");
    if (kora_sem_down_timeout(&g_got, kora_us_to_ticks(10u * 1000u * 1000u)) != KORA_EOK) {
        fprintf(stderr,
                "timeout: line=%d arrivals=%u\n",
                (int)hw_coex::line_asserted(),
                (unsigned)cmnos_intr_stats_get(kMuxParent)->arrivals);
        _exit(0);
    }
    /* The answer is on its way once the layer's callback returned. */
    for (int i = 0; i < 2000 && hw_coex::gpms_received().size() == link_msgs; i++)
        usleep(1000);
    for (int i = 0; i < 2000 && hw_coex::line_asserted(); i++)
        usleep(1000);
    /* The service writes the ring's read index once the callback returned. */
    for (int i = 0; i < 2000 && (hwio_read(WHAL_MCI_RING_SW_IDX) & 0xFFu) == 0; i++)
        usleep(1000);
    const std::vector<hw_coex::gpm> got = hw_coex::gpms_received();
    const hw_coex::gpm &a = got.back();
    fprintf(stderr,
            "gpm on=<%s> type=0x%x op=0x%x last=0x%x answer=0x%x/0x%x/0x%x sent=%zu line=%d read=%u\n",
            g_gpm_thread,
            g_gpm_seen[4],
            g_gpm_seen[5],
            g_gpm_seen[15],
            a[4],
            a[5],
            a[6],
            got.size() - link_msgs,
            (int)hw_coex::line_asserted(),
            (unsigned)(hwio_read(WHAL_MCI_RING_SW_IDX) & 0xFFu));
    _exit(0);
}

TEST(WhalCoexE2e, APeerGpmReachesTheLayerOnWlanRt0AndItsAnswerReachesThePeer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(coex_child(),
                ExitedWithCode(0),
                "link=2 init=1 mac0=1 sys=3\n"
                "gpm on=<WLAN RT0> type=0xc op=0x21 last=0x5a answer=0xc/0x22/0xa5 sent=1 line=0 read=1\n");
}

}  // namespace
