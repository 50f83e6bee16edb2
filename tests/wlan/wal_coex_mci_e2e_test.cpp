/*
 * The coex engine end to end over MCI: the MAC coex layer's power-up brings
 * the link up and calls the engine's handshake; the model's Bluetooth
 * controller answers into the firmware's receive ring; the coexistence
 * summary raises its line, "WLAN RT0" runs the multiplexer, the SMH service
 * hands each GPM to the engine, which switches coex on, answers BT's
 * version query, crosses the capability blocks and learns BT's link.
 *
 * The controller's service threads live for the rest of the process, so
 * the scenario runs in a child that prints what it saw and exits 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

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
#include "types/wal_channel.h"
#include "wal/wal_intr.h"
#include "whal/whal_coex.h"
#include "whal/whal_hwsch.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"

using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kCoexLine = 311;
constexpr uint32_t kMuxParent = 0; /* interrupt 0: the multiplexer's parent */
constexpr uint32_t kRt0MuxBit = 3; /* the bit interrupt 0 raises on "WLAN RT0" */
alignas(128) uint8_t g_dma[256 * 1024];

std::string opcodes(const std::vector<hw_coex::gpm> &v)
{
    std::string s;
    char b[8];
    for (const auto &m : v) {
        snprintf(b, sizeof(b), "%s%02x", s.empty() ? "" : ",", m[5]);
        s += b;
    }
    return s;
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

    /* The WLAN module init, then the soc attach on 2437 MHz. */
    wlan_coex_module_init();
    wal_channel ch{};
    ch.mhz = 2437;
    ch.band = WAL_CHAN_BAND_2G;
    wal_coex_attach(nullptr, &ch);
    whal_mci_config({nullptr, nullptr, 0x10, 100, 10});
    whal_coex_cfg_get()->coex_band = 0;

    /* Bluetooth 9.1 with one A2DP link, asking for capabilities. */
    hw_coex::bt_ctrl c;
    c.on = true;
    c.major = 9;
    c.minor = 1;
    c.want_caps = true;
    c.caps = {0x21, 0, 0, 0, 0, 0, 0, 0, 0};
    hw_coex::bt_link l;
    l.remote_id = 1;
    l.profile = 2;
    l.interval = 40;
    c.links.push_back(l);
    hw_coex::bt_controller(c);
    hw_coex::bt_awake(true);
    _whal_mci_powerup();
    const std::string first = opcodes(hw_coex::gpms_received());
    const uint32_t ack_after_query = wal_mci_gpm_ctx_get()->pending_msg_ack_bm & WAL_MCI_PEND_VERSION_QUERY;
    /* The WAL's interrupt hardware init: the summary's enables.  Only now
     * does the line rise for what the controller answered, so the
     * handshake's sends and RT0's never overlap. */
    hwio_write(WHAL_COEX_SUM_TOP_ENABLE, 2);
    hwio_write(WHAL_COEX_SUM_ENABLE, 127);

    /* RT0 works through what the controller answered. */
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    for (int i = 0; i < 5000 && !(bt->count[2] == 1 && wal_mci_cap_is_common(5) &&
                                  (wal_mci_gpm_ctx_get()->pending_msg_ack_bm & WAL_MCI_PEND_VERSION_QUERY) == 0);
         i++)
        usleep(1000);
    for (int i = 0; i < 2000 && hw_coex::line_asserted(); i++)
        usleep(1000);
    const auto all = hw_coex::gpms_received();
    bool caps_out = false, prio8 = false, conn = false;
    for (const auto &m : all) {
        caps_out |= m[5] == 0x3C && m[7] == 0x3F;
        prio8 |= m[5] == 0x09 && m[6] == 8;
        conn |= m[5] == 0x26;
    }
    fprintf(stderr,
            "first=%s ack=%u coex=%u bt=%u.%u common0=%u common5=%u a2dp=%u high=%u caps=%d prio8=%d conn=%d\n",
            first.c_str(),
            ack_after_query,
            whal_coex_log_enable_get(),
            (unsigned)wal_mci_version_caps_get()->bt_major,
            (unsigned)wal_mci_version_caps_get()->bt_minor,
            (unsigned)wal_mci_cap_is_common(0),
            (unsigned)wal_mci_cap_is_common(5),
            (unsigned)bt->count[2],
            (unsigned)bt->high[2],
            (int)caps_out,
            (int)prio8,
            (int)conn);
    _exit(0);
}

TEST(WalCoexMciE2e, TheLinkUpHandshakeReachesTheControllerAndItsAnswersBuildTheBtState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(coex_child(),
                ExitedWithCode(0),
                "first=03,00,02 ack=16 coex=1 bt=9.1 common0=1 common5=1 a2dp=1 high=1 caps=1 prio8=1 conn=1\n");
}

}  // namespace
