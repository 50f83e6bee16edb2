/*
 * The WLAN thread table and what each WLAN thread registers when it starts.
 *
 * The WLAN main init walks wlan_thread_tbl on the platform thread and
 * creates one RTOS thread per enabled row; each thread then runs its row's
 * init function on its own thread: it fills its cmnos_sig_tbl (the rows'
 * order is the order they are served in, so it is part of the thread's
 * behaviour), registers its message handlers, calls cmnos_thread_setup
 * (which holds it at the start barrier until every thread has got there),
 * binds its interrupts and enters the thread loop for good.
 *
 * Which thread serves which copy-engine pipe comes from the pipe flags of
 * the platform's pipe table: "WLAN_HIF" takes pipes with flag 0x10,
 * "WLAN RT0" those with 0x20, and "WLAN BE" pipes 6 and 8 whatever their
 * flags.  The handlers themselves belong to the host interface, the WAL,
 * the transmit path and the scheduler; this module only fixes thread, bit,
 * interrupt and message id of each binding.
 *
 * Must never fail: a thread that cannot register its rows would leave the
 * start barrier waiting for ever, so every overflow asserts.
 */
#include "platform/cmnos/cmnos_thread_tbl.h"

#include "chips/int/phy.h"
#include "core/dal/dalsys.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/hif/hif_thread.h"
#include "hostif/pktlog/pktlog.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/debug/latency_profile.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/platform_init.h"
#include "sched/sched_algo.h"
#include "sched/sched_pmlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_cfir.h"
#include "wal/wal_intr.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_monitor.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_ul_fdrssi.h"
#include "wal/wal_spectral.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_umac_reset.h"
#include "whal/whal_mlo_link.h"
#include "wlan/wlan_coex.h"
#include "wlan/wlan_main.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_thread.h"

#define WLAN_FW_MODE_PKTGEN 1u
#define WLAN_CE_PIPE_FLAG_SHIFT 4u     /* pipe flag 0x10 << thread id */
#define WLAN_TX_COMPL_IRQ 11u
#define WLAN_TX_COMPL_LATENCY_POINT 23u
#define WLAN_PKTGEN_INLINE_IRQ 24u
#define WLAN_ROW_NO_IRQ (-1)

wlan_thread_desc wlan_thread_tbl[WLAN_THREAD_ROWS] = {
    {"WLAN BE", 2, 100, 5000, wlan_be_thread_init, 0, 0x1, 0},
    {"WLAN RT0", 1, 80, 10240, wlan_rt0_thread_init, 0, 0xd, 2},
    {"WLAN TAC0", 6, 90, 4608, wlan_tac0_thread_init, 0, 0xb, 1},
    {"WLAN_TX_COMPL0", 7, 25, 4608, nullptr, 1, 0xb, 1},
    {"WLAN_HIF", 0, 80, 4096, wlan_hif_thread_init, 0, 0x1, 0},
    {"WLAN_TX_DE", 3, 100, 3072, wlan_tx_de_thread_init, 0, 0x1, 0},
    {"WLAN_TQM", 4, 95, 3072, wlan_tqm_thread_init, 0, 0x1, 0},
    {"WLAN_OFFLOADS", 5, 100, 3584, nullptr, 1, 0x1, 0},
    {"WLAN_SCHED0", 8, 100, 6144, wlan_sched0_thread_init, 0, 0xb, 1},
    {"PKTGEN", 9, 110, 6144, wlan_pktgen_thread_init, 1, 0x1, 0},
    {"WLAN_MEM_DPD", 10, 110, 6144, wlan_mem_dpd_thread_init, 0, 0x1, 0},
    {"WLAN_HI_PRI_TQM", 11, 70, 2048, wlan_hi_pri_tqm_thread_init, 0, 0x1, 0},
};

const char *const wlan_thread_names[WLAN_THREAD_NAME_IDS] = {
    "WLAN_HIF", "WLAN RT0", "WLAN BE", "WLAN_TX_DE", "WLAN_TQM", "WLAN_OFFLOADS",
    "WLAN TAC0", "WLAN_TX_COMPL0", "WLAN_SCHED0", "PKTGEN", nullptr, "WLAN_HI_PRI_TQM",
    "WLAN_TX_COMPL0", "WLAN_TXABORT_TQM_SYNC", nullptr, nullptr,
};

namespace {

/* ---- what a thread registers ------------------------------------------------ */

/* An own signal row; a null handler is asked of the thread's owner.  A row
 * bound to an interrupt whose handler was stored already takes that
 * handler as its argument. */
struct tbl_sig_row {
    uint8_t bit;
    cmnos_sig_handler_t handler;
    int16_t arg_irq;
};

struct tbl_irq_bind {
    uint8_t irq;
    uint8_t bit;
};

struct tbl_thread {
    uint32_t thread_id;
    uint32_t main_fifo_msgs;
    uint32_t self_fifo_bytes;
    bool setup_row;                  /* bit 60 */
    bool timer_rows;                 /* bits 57 and 58 */
    cmnos_sig_handler_t park;        /* bit 59 */
    cmnos_thread_exit_hook_t exit_hook;
    bool be_pipes;                   /* pipes 6 and 8, whatever their flags */
    const tbl_sig_row *rows;
    uint32_t nrows;
    const tbl_irq_bind *irqs;        /* bound by the framework */
    uint32_t nirqs;
    const tbl_irq_bind *wal_irqs;    /* bound through the WAL */
    uint32_t nwal_irqs;
    const uint8_t *msg_ids;
    uint32_t nmsgs;
    cmnos_sig_handler_t (*sig_get)(uint32_t thread_id, uint32_t bit);
    cmnos_msg_fn_t (*msg_get)(uint32_t msg_id);
};

/* Storage of each thread's rows; only its own thread writes it. */
struct tbl_thread_rows {
    cmnos_sig_row rows[WLAN_THREAD_ROW_MAX_SIGS];
    uint32_t order[WLAN_THREAD_ROW_MAX_SIGS];
    cmnos_sig_disp disp[WLAN_THREAD_ROW_MAX_DISP];
};
tbl_thread_rows g_tbl_rows[CMNOS_THREAD_MAX_THREADS];

/* Message ids that several threads register: one handler whichever
 * registers last. */
const uint8_t g_shared_msg_ids[] = {4, 14, 15, 30, 31, 36, 37, 39, 50, 147};

/* ---- row handlers of this module ----------------------------------------------- */

void tbl_exit_nop(void) {}

void tbl_rt0_exit(void)
{
    (void)wal_coex_sig_handler();
}

void tbl_be_exit(void) { wal_rx_be_leave(); }

void tbl_setup_cb_nop(uint32_t thread_id, void *arg)
{
    (void)thread_id, (void)arg;
}

/* Bit-60 callbacks by thread id; null ids do nothing. */
void (*const g_setup_cbs[CMNOS_THREAD_MAX_THREADS])(uint32_t, void *) = {
    wal_thread_setup_cb, wal_thread_setup_cb, tbl_setup_cb_nop, wal_thread_setup_cb,
    tbl_setup_cb_nop,    nullptr,             wal_thread_setup_cb, nullptr,
    wal_thread_setup_cb, nullptr,             nullptr,             nullptr,
};

uint32_t tbl_setup_sig(void *arg)
{
    uint32_t id = cmnos_thread_get_current_id();
    if (id >= CMNOS_THREAD_MAX_THREADS || g_setup_cbs[id] == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    g_setup_cbs[id](id, arg);
    return CMNOS_SIG_RES_CONTINUE;
}

/* "WLAN TAC0" bits 3 to 19: one schedule-command ring each, drained into
 * transmit sequences. */
uint32_t tbl_tac0_txq_sig(void *arg) { return wal_tx_tac_txq_sig_hdlr(arg); }

uint32_t tbl_sched0_sig(void *arg)
{
    return sched_algo_sig_dispatch(arg, 0);
}

uint32_t tbl_pktgen_sig(void *arg)
{
    (void)wal_rx_pktgen_mode(arg);
    return CMNOS_SIG_RES_CONTINUE;
}

/* "WLAN_TX_DE" bit 10: the WSI interrupt of MAC 0. */
uint32_t tbl_tx_de_wsi_sig(void *arg)
{
    (void)arg;
    return whal_wsi_intr_handler();
}

uint32_t tbl_rt0_mlo_sig(void *arg)
{
    if (platform_get_fw_mode() == WLAN_FW_MODE_PKTGEN)
        return wal_mlo_ftm_ping_sig(arg);
    return wal_mlo_doorbell_sig(arg);
}

cmnos_sig_handler_t tbl_wal_sig(uint32_t thread_id, uint32_t bit)
{
    return wal_thread_sig_handler_get(thread_id, bit);
}

cmnos_sig_handler_t tbl_wlan_sig(uint32_t thread_id, uint32_t bit)
{
    (void)thread_id;
    return wlan_thread_sig_handler_get(bit);
}

cmnos_sig_handler_t tbl_hif_sig(uint32_t thread_id, uint32_t bit)
{
    (void)thread_id;
    return hif_thread_sig_handler_get(bit);
}

void tbl_pre_wait(uint32_t arg)
{
    (void)arg;
    cmnos_thread_wait_hooks_run(cmnos_thread_get_current_id(), CMNOS_THREAD_WAIT_HOOK_PRE);
}

void tbl_post_wait(uint32_t arg)
{
    (void)arg;
    cmnos_thread_wait_hooks_run(cmnos_thread_get_current_id(), CMNOS_THREAD_WAIT_HOOK_POST);
}

/* ---- the threads ------------------------------------------------------------- */

#define N(a) ((uint32_t)(sizeof(a) / sizeof((a)[0])))
#define NO_IRQ WLAN_ROW_NO_IRQ

/* "WLAN BE": pipe rows for 6 (bit 7) and 8 (bit 52) go between bits 5 and 8.
 * The multi-link rows: the doorbell (15) and the ring inside the chip of
 * kind 2 (17), whose argument the consumer set-up binds. */
const tbl_sig_row be_rows_head[] = {{0, nullptr, 9}, {5, nullptr, NO_IRQ}};
const tbl_sig_row be_rows[] = {{8, nullptr, NO_IRQ},
                               {WAL_RX_UL_FDRSSI_SIG, wal_rx_ul_fdrssi_sig, NO_IRQ},
                               {14, nullptr, NO_IRQ},
                               {15, wal_mlo_doorbell_sig, NO_IRQ},
                               {17, wal_mlo_consumer_drain, NO_IRQ}};
/* Interrupt 61 is ring 11's: the baseband returned an uplink report. */
const tbl_irq_bind be_irqs[] = {{9, 0}, {10, 1}, {71, 15}, {PHY_PCSS_UL_RPT_IRQ, WAL_RX_UL_FDRSSI_SIG}};
const uint8_t be_msgs[] = {0, 3, 4, 14, 15, 19, 31, 36, 37, 65, 66, 67, 115, 117, 119, 120, 127, 143, 151, 174};

/* "WLAN RT0" bit 3: interrupt 0, the multiplexer's parent, runs every
 * input attached to it (the coexistence services among them). */
uint32_t tbl_rt0_intmux_sig(void *arg)
{
    (void)arg;
    return cmnos_intmux_dsr(cmnos_intmux_get());
}

const tbl_sig_row rt0_rows[] = {
    {0, wal_mac_intr_dispatch, 15},
    {32, wal_mac_intr_dispatch, 55},
    {3, tbl_rt0_intmux_sig, NO_IRQ},
    {5, nullptr, NO_IRQ},
    {15, nullptr, NO_IRQ},
    {16, nullptr, NO_IRQ},
    {17, nullptr, NO_IRQ},
    {19, nullptr, NO_IRQ},
    {22, nullptr, NO_IRQ},
    {23, nullptr, NO_IRQ},
    {24, nullptr, NO_IRQ},
    {27, nullptr, NO_IRQ},
    {27, nullptr, NO_IRQ},
    {28, tbl_rt0_mlo_sig, NO_IRQ},
    {30, wal_mlo_consumer_drain, NO_IRQ},
    {31, wal_dmcmn_error_hdlr, 54},
    {34, nullptr, NO_IRQ},
    {37, nullptr, NO_IRQ},
};
const tbl_irq_bind rt0_irqs[] = {{0, 3}, {15, 0}, {54, 31}, {55, 32}, {68, 28}};
/* Interrupt 33 is the MAC's transmit completion status interrupt, 38 the
 * address-search engine's event ring, 39 the PHY's radar detector, 43 and
 * 44 the PHY's spectral and wifi-radar capture rings, 62 the CFR ring's
 * captures (sharing bit 22 with the event ring). */
const tbl_irq_bind rt0_wal_irqs[] = {{33, 5},
                                     {38, 22},
                                     {39, 16},
                                     {PHY_PCSS_SPECTRAL_IRQ, WAL_SPECTRAL_SIG},
                                     {PHY_PCSS_WIFIRADAR_IRQ, WAL_WIFIRADAR_SIG},
                                     {PHY_PCSS_CFR_IRQ, WAL_CFIR_SIG}};
const uint8_t rt0_msgs[] = {4,   9,   14,  15,  30,  31,  32,  38,  40,  41,  42,  55,  56,  57,  59,  60,
                            72,  85,  86,  92,  114, 121, 122, 123, 124, 126, 130, 131, 135, 142, 146, 147,
                            150, 152, 153, 172, 175, 180, 181, 182, 184, 186, 187, 188, 191, 194, 196};

const tbl_sig_row tac0_rows[] = {
    {1, tbl_tac0_tx_compl_sig, WLAN_TX_COMPL_IRQ},
    {2, tbl_tac0_ppdu_stats_sig, NO_IRQ},
    {3, tbl_tac0_txq_sig, NO_IRQ},
    {4, tbl_tac0_txq_sig, NO_IRQ},
    {5, tbl_tac0_txq_sig, NO_IRQ},
    {6, tbl_tac0_txq_sig, NO_IRQ},
    {7, tbl_tac0_txq_sig, NO_IRQ},
    {8, tbl_tac0_txq_sig, NO_IRQ},
    {9, tbl_tac0_txq_sig, NO_IRQ},
    {10, tbl_tac0_txq_sig, NO_IRQ},
    {11, tbl_tac0_txq_sig, NO_IRQ},
    {12, tbl_tac0_txq_sig, NO_IRQ},
    {13, tbl_tac0_txq_sig, NO_IRQ},
    {14, tbl_tac0_txq_sig, NO_IRQ},
    {15, tbl_tac0_txq_sig, NO_IRQ},
    {16, tbl_tac0_txq_sig, NO_IRQ},
    {17, tbl_tac0_txq_sig, NO_IRQ},
    {18, tbl_tac0_txq_sig, NO_IRQ},
    {19, tbl_tac0_txq_sig, NO_IRQ},
    {21, nullptr, NO_IRQ},
    {22, nullptr, NO_IRQ},
    {55, nullptr, NO_IRQ},
};
const uint8_t tac0_msgs[] = {4, 14, 15, 27, 28, 29, 37, 39, 50, 71, 82, 83, 84, 105, 106, 107, 108, 128, 166};

const tbl_sig_row hif_rows[] = {{14, nullptr, NO_IRQ}, {15, nullptr, NO_IRQ}, {16, nullptr, NO_IRQ},
                                {18, nullptr, NO_IRQ}, {19, nullptr, NO_IRQ}};
const uint8_t hif_msgs[] = {20, 34, 43, 50, 58, 62, 63, 70, 97, 99, 100, 149, 154, 155, 162, 185};

/* Bit 11 the multi-link doorbell, bit 13 the ring inside the chip of
 * kind 3. */
// clang-format off
const tbl_sig_row tx_de_rows[] = {
    {0, nullptr, NO_IRQ}, {1, nullptr, NO_IRQ}, {2, nullptr, NO_IRQ},  {3, nullptr, NO_IRQ},
    {4, nullptr, NO_IRQ}, {5, nullptr, NO_IRQ}, {6, nullptr, NO_IRQ},  {7, nullptr, NO_IRQ},
    {8, nullptr, NO_IRQ}, {9, nullptr, NO_IRQ}, {10, tbl_tx_de_wsi_sig, NO_IRQ}, {11, wal_mlo_doorbell_sig, NO_IRQ},
    {13, wal_mlo_consumer_drain, NO_IRQ},
};
// clang-format on
const tbl_irq_bind tx_de_irqs[] = {{17, 0}, {21, 3}, {22, 4}, {36, 9}, {67, 10}, {70, 11}};
const tbl_irq_bind tx_de_wal_irqs[] = {{31, 6}, {32, 7}, {29, 8}, {30, 8}, {34, 8}, {35, 8}};
const uint8_t tx_de_msgs[] = {30, 36, 37, 78, 109, 110, 144, 147, 177, 183};

const tbl_sig_row tqm_rows[] = {{0, nullptr, NO_IRQ}, {1, nullptr, NO_IRQ}, {2, nullptr, NO_IRQ},
                                {4, nullptr, NO_IRQ}, {5, nullptr, NO_IRQ}, {6, nullptr, NO_IRQ}};
const tbl_irq_bind tqm_irqs[] = {{20, 2}, {27, 1}};
const uint8_t tqm_msgs[] = {50, 176, 192};

// clang-format off
const tbl_sig_row sched0_rows[] = {
    {0, tbl_sched0_sig, NO_IRQ},  {1, tbl_sched0_sig, NO_IRQ},  {2, tbl_sched0_sig, NO_IRQ},
    {3, tbl_sched0_sig, NO_IRQ},  {5, wal_monitor_signal_hdlr, NO_IRQ},  {6, wal_monitor_work, NO_IRQ},
    {7, tbl_sched0_sig, NO_IRQ},  {8, tbl_sched0_sig, NO_IRQ},  {9, tbl_sched0_sig, NO_IRQ},
    {10, tbl_sched0_sig, NO_IRQ}, {11, tbl_sched0_sig, NO_IRQ}, {12, tbl_sched0_sig, NO_IRQ},
    {13, wal_monitor_policy_hdlr, NO_IRQ}, {14, wal_mlo_doorbell_sig, NO_IRQ}, {16, wal_mlo_consumer_drain, NO_IRQ},
};
// clang-format on
/* Interrupt 60 is the CBF ring's: the MAC handed a beamforming report to
 * ring 8 of the baseband. */
const tbl_irq_bind sched0_irqs[] = {{69, 14}, {PHY_PCSS_CBF_IRQ, SCHED_SIG_CBF}};
const uint8_t sched0_msgs[] = {4,   31,  39,  50,  53,  68,  75,  76,  95,  112, 113, 128, 138, 139,
                               141, 157, 158, 164, 165, 167, 168, 169, 170, 171, 173, 189, 190, 197};

const tbl_sig_row pktgen_rows[] = {{3, tbl_pktgen_sig, NO_IRQ}};
const tbl_irq_bind pktgen_irqs[] = {{26, 3}};
const uint8_t pktgen_msgs[] = {79, 80};

const tbl_sig_row mem_dpd_rows[] = {{0, nullptr, NO_IRQ}};

const tbl_sig_row hi_pri_tqm_rows[] = {{0, nullptr, NO_IRQ}, {1, nullptr, NO_IRQ}, {2, nullptr, NO_IRQ}};
const tbl_irq_bind hi_pri_tqm_irqs[] = {{28, 1}};

// clang-format off
const tbl_thread g_tbl_be = {
    WLAN_THREAD_ID_BE, 256, 1024, true, true, cmnos_thread_park_handler, tbl_be_exit, true,
    be_rows, N(be_rows), be_irqs, N(be_irqs), nullptr, 0, be_msgs, N(be_msgs),
    tbl_wlan_sig, wlan_thread_msg_handler_get};
// clang-format on
const tbl_thread g_tbl_rt0 = {
    WLAN_THREAD_ID_RT0, 200, 2048, true, true, wal_rt0_park_handler, tbl_rt0_exit, false,
    rt0_rows, N(rt0_rows), rt0_irqs, N(rt0_irqs), rt0_wal_irqs, N(rt0_wal_irqs), rt0_msgs, N(rt0_msgs),
    tbl_wal_sig, wal_thread_msg_handler_get};
const tbl_thread g_tbl_tac0 = {
    WLAN_THREAD_ID_TAC0, 32, 512, true, true, cmnos_thread_park_handler, tbl_exit_nop, false,
    tac0_rows, N(tac0_rows), nullptr, 0, nullptr, 0, tac0_msgs, N(tac0_msgs),
    tbl_wal_sig, wal_thread_msg_handler_get};
const tbl_thread g_tbl_hif = {
    WLAN_THREAD_ID_HIF, 80, 512, true, true, cmnos_thread_park_handler, tbl_exit_nop, false,
    hif_rows, N(hif_rows), nullptr, 0, nullptr, 0, hif_msgs, N(hif_msgs),
    tbl_hif_sig, hif_thread_msg_handler_get};
const tbl_thread g_tbl_tx_de = {
    WLAN_THREAD_ID_TX_DE, 80, 512, true, true, cmnos_thread_park_handler, tbl_exit_nop, false,
    tx_de_rows, N(tx_de_rows), tx_de_irqs, N(tx_de_irqs), tx_de_wal_irqs, N(tx_de_wal_irqs),
    tx_de_msgs, N(tx_de_msgs), tbl_wal_sig, wal_thread_msg_handler_get};
const tbl_thread g_tbl_tqm = {
    WLAN_THREAD_ID_TQM, 32, 512, true, true, cmnos_thread_park_handler, tbl_exit_nop, false,
    tqm_rows, N(tqm_rows), tqm_irqs, N(tqm_irqs), nullptr, 0, tqm_msgs, N(tqm_msgs),
    tbl_wal_sig, wal_thread_msg_handler_get};
const tbl_thread g_tbl_sched0 = {
    WLAN_THREAD_ID_SCHED0, 170, 512, true, true, sched_park_handler, tbl_exit_nop, false,
    sched0_rows, N(sched0_rows), sched0_irqs, N(sched0_irqs), nullptr, 0, sched0_msgs, N(sched0_msgs),
    tbl_wal_sig, sched_thread_msg_handler_get};
const tbl_thread g_tbl_pktgen = {WLAN_THREAD_ID_PKTGEN,
                                 150,
                                 0,
                                 false,
                                 true,
                                 cmnos_thread_park_handler,
                                 tbl_exit_nop,
                                 false,
                                 pktgen_rows,
                                 N(pktgen_rows),
                                 pktgen_irqs,
                                 N(pktgen_irqs),
                                 nullptr,
                                 0,
                                 pktgen_msgs,
                                 N(pktgen_msgs),
                                 tbl_wal_sig,
                                 wal_thread_msg_handler_get};
const tbl_thread g_tbl_mem_dpd = {
    WLAN_THREAD_ID_MEM_DPD, 3, 512, false, false, cmnos_thread_park_handler, tbl_exit_nop, false,
    mem_dpd_rows, N(mem_dpd_rows), nullptr, 0, nullptr, 0, nullptr, 0,
    tbl_wal_sig, wal_thread_msg_handler_get};
const tbl_thread g_tbl_hi_pri_tqm = {
    WLAN_THREAD_ID_HI_PRI_TQM, 32, 512, true, true, cmnos_thread_park_handler, tbl_exit_nop, false,
    hi_pri_tqm_rows, N(hi_pri_tqm_rows), hi_pri_tqm_irqs, N(hi_pri_tqm_irqs), nullptr, 0, nullptr, 0,
    tbl_wal_sig, wal_thread_msg_handler_get};

/* ---- registration ---------------------------------------------------------------- */

const wlan_thread_desc *tbl_desc_of(uint32_t thread_id)
{
    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        if (wlan_thread_tbl[i].thread_id == thread_id)
            return &wlan_thread_tbl[i];
    }
    return nullptr;
}

/* Returns the pipe's signal bit.  On "WLAN RT0" the pipe on the pause
 * signal is served through the pause row's handler. */
uint32_t tbl_add_pipe_row(cmnos_sig_tbl *tbl, uint32_t pipe, uint32_t thread_id)
{
    uint32_t bit = wlan_thread_pipe_to_sig(pipe);
    A_ASSERT(bit != WLAN_THREAD_SIG_NONE);
    cmnos_sig_handler_t handler = hif_ce_service_handler_get(pipe);
    A_ASSERT(handler != nullptr);
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_RT_PAUSE_SIG)
        handler = wlan_thread_rt0_pause_sig;
    cmnos_sig_tbl_add_dispatched(tbl, bit, handler, (void *)(uintptr_t)pipe);
    return bit;
}

/* "WLAN_HIF" and "WLAN RT0" serve the pipes whose flags carry 0x10 << id.
 * "WLAN RT0" takes its pause signal with a row of its own when no pipe of
 * its brings one. */
void tbl_add_flagged_pipe_rows(cmnos_sig_tbl *tbl, uint32_t thread_id)
{
    uint32_t flag = 1u << (WLAN_CE_PIPE_FLAG_SHIFT + thread_id);
    bool pause_row = false;
    for (uint32_t pipe = 0; pipe < PLAT_CE_PIPES; pipe++) {
        if (plat_ce_pipe_cfg_get(pipe)->flags & flag)
            pause_row |= tbl_add_pipe_row(tbl, pipe, thread_id) == WAL_RT_PAUSE_SIG;
    }
    if (thread_id == WLAN_THREAD_ID_RT0 && !pause_row)
        cmnos_sig_tbl_add(
            tbl, WAL_RT_PAUSE_SIG, wlan_thread_rt0_pause_sig, (void *)(uintptr_t)WLAN_THREAD_RT0_PAUSE_NO_PIPE);
}

void tbl_add_own_rows(cmnos_sig_tbl *tbl, const tbl_thread *t, const tbl_sig_row *rows, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        const tbl_sig_row &r = rows[i];
        cmnos_sig_handler_t handler = r.handler != nullptr ? r.handler : t->sig_get(t->thread_id, r.bit);
        void *arg = nullptr;
        if (r.arg_irq != WLAN_ROW_NO_IRQ)
            arg = cmnos_intr_handler_get((uint32_t)r.arg_irq);
        else if (handler == tbl_sched0_sig)
            arg = (void *)(uintptr_t)r.bit;
        cmnos_sig_tbl_add(tbl, r.bit, handler, arg);
    }
}

/* The multi-link messages of the software transport, one per consumer
 * thread. */
static_assert(WLAN_STATS_PMLO_MSG_ID == PMLO_ESTIMATE_MSG_ID && WLAN_STATS_PMLO_BYTES == PMLO_ESTIMATE_BYTES,
              "the estimate's message");

cmnos_msg_fn_t tbl_mlo_msg(uint32_t msg_id)
{
    switch (msg_id) {
    case WAL_MLO_IPC_MSG_SCHED: return cmnos_msg_fn_data(wal_mlo_ipc_dispatch_sched);
    case WAL_MLO_IPC_MSG_RT: return cmnos_msg_fn_data(wal_mlo_ipc_dispatch_rt);
    case WAL_MLO_IPC_MSG_BE: return cmnos_msg_fn_data(wal_mlo_ipc_dispatch_be);
    case WAL_MLO_IPC_MSG_TXDE: return cmnos_msg_fn_data(wal_mlo_ipc_dispatch_txde);
    default: return nullptr;
    }
}

bool tbl_msg_is_shared(uint32_t msg_id)
{
    for (uint8_t id : g_shared_msg_ids) {
        if (id == msg_id)
            return true;
    }
    return false;
}

/* The handler a thread registers for one of its message ids. */
cmnos_msg_fn_t tbl_msg_handler(const tbl_thread *t, uint32_t id)
{
    cmnos_msg_fn_t handler = tbl_msg_is_shared(id) ? wal_thread_msg_handler_get(id) : t->msg_get(id);
    if (tbl_mlo_msg(id) != nullptr)
        handler = tbl_mlo_msg(id);
    /* "WLAN RT0": the scheduler's per-AC air-time estimate goes to the
     * host in the pdev's statistics report */
    if (t->thread_id == WLAN_THREAD_ID_RT0 && id == WLAN_STATS_PMLO_MSG_ID)
        handler = cmnos_msg_fn_data(wlan_stats_pmlo_estimate_msg);
    return handler;
}

void tbl_register_msgs(const tbl_thread *t)
{
    for (uint32_t i = 0; i < t->nmsgs; i++) {
        uint32_t id = t->msg_ids[i];
        wlan_thread_comm_func_register(id, tbl_msg_handler(t, id));
    }
    /* The packet log's ring-channel reap runs on "WLAN TAC0". */
    if (t->thread_id == WLAN_THREAD_ID_TAC0)
        wlan_thread_comm_func_register(PKTLOG_REAP_MSG, cmnos_msg_fn_call(pktlog_ring_reap_msg_handler));
}

void tbl_bind_irqs(const tbl_thread *t, cmnos_thread_blk *blk)
{
    for (uint32_t i = 0; i < t->nirqs; i++)
        cmnos_thread_irq_bind(t->irqs[i].irq, blk, t->irqs[i].bit);
    for (uint32_t i = 0; i < t->nwal_irqs; i++)
        wal_intr_bind(t->wal_irqs[i].irq, blk, t->wal_irqs[i].bit);
}

/* Rows in the order they are served: set-up and park first, then the
 * framework's exit, drain and timer rows, then pipes and the thread's own. */
void tbl_register_rows(cmnos_sig_tbl *tbl, const tbl_thread *t)
{
    if (t->setup_row)
        cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_SETUP, tbl_setup_sig, nullptr);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_PARK, t->park, nullptr);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, (void *)t->exit_hook);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, tbl->blk);
    if (t->timer_rows) {
        cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_TIMER_A, cmnos_thread_timer_handler, tbl->blk);
        cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_TIMER_B, cmnos_thread_timer_handler, tbl->blk);
    }
    if (t->thread_id == WLAN_THREAD_ID_HIF || t->thread_id == WLAN_THREAD_ID_RT0)
        tbl_add_flagged_pipe_rows(tbl, t->thread_id);
    if (!t->be_pipes) {
        tbl_add_own_rows(tbl, t, t->rows, t->nrows);
        return;
    }
    tbl_add_own_rows(tbl, t, be_rows_head, N(be_rows_head));
    (void)tbl_add_pipe_row(tbl, 6, t->thread_id);
    (void)tbl_add_pipe_row(tbl, 8, t->thread_id);
    tbl_add_own_rows(tbl, t, t->rows, t->nrows);
}

const tbl_thread *const g_tbl_threads[] = {&g_tbl_be,
                                           &g_tbl_rt0,
                                           &g_tbl_tac0,
                                           &g_tbl_hif,
                                           &g_tbl_tx_de,
                                           &g_tbl_tqm,
                                           &g_tbl_sched0,
                                           &g_tbl_pktgen,
                                           &g_tbl_mem_dpd,
                                           &g_tbl_hi_pri_tqm};

[[noreturn]] void tbl_thread_run(const tbl_thread *t)
{
    /* One handler table serves every thread: an id two threads register
     * with different handlers would run whichever registered last. */
    A_ASSERT(wlan_thread_tbl_msg_conflict() == CMNOS_THREAD_MSG_MAX_ID);
    const wlan_thread_desc *d = tbl_desc_of(t->thread_id);
    A_ASSERT(d != nullptr);
    cmnos_thread_blk *blk = cmnos_thread_find_by_name(d->name);
    A_ASSERT(blk != nullptr);

    tbl_thread_rows *st = &g_tbl_rows[t->thread_id];
    cmnos_sig_tbl *tbl = &cmnos_sig_tbls[t->thread_id];
    cmnos_sig_tbl_init(tbl, blk, d->priority, st->rows, st->order, WLAN_THREAD_ROW_MAX_SIGS, st->disp,
                       WLAN_THREAD_ROW_MAX_DISP);
    tbl_register_rows(tbl, t);
    tbl_register_msgs(t);

    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, WLAN_THREAD_HANDLER_COUNT, t->main_fifo_msgs,
                                  t->self_fifo_bytes, WLAN_THREAD_MAX_MSGS_PER_DRAIN};
    cmnos_thread_setup(&cfg);

    tbl_bind_irqs(t, blk);
    if (t->thread_id == WLAN_THREAD_ID_HIF)
        hif_thread_start();
    if (t->thread_id == WLAN_THREAD_ID_PKTGEN)
        cmnos_intr_pending_run(WLAN_PKTGEN_INLINE_IRQ, wal_rx_pktgen_intr);

    cmnos_thread_loop(tbl->rows, tbl->order, tbl->row_count, tbl_pre_wait, tbl_post_wait);
}

}  // namespace

namespace {

bool tbl_lists(const tbl_thread *t, uint32_t id)
{
    for (uint32_t j = 0; j < t->nmsgs; j++)
        if (t->msg_ids[j] == id)
            return true;
    return false;
}

}  // namespace

uint32_t wlan_thread_tbl_msg_conflict(void)
{
    for (const tbl_thread *ta : g_tbl_threads) {
        for (uint32_t i = 0; i < ta->nmsgs; i++) {
            const uint32_t id = ta->msg_ids[i];
            for (uint32_t j = i + 1; j < ta->nmsgs; j++)
                if (ta->msg_ids[j] == id)
                    return id;
            const cmnos_msg_fn_t h = tbl_msg_handler(ta, id);
            /* Every other thread's handler for the id: one that lists it
             * registers that handler; one that does not still must not
             * hold a handler of its own for it (its id-less answer is
             * its "nothing to do"), since the message reaches h there. */
            for (const tbl_thread *tb : g_tbl_threads) {
                if (tb == ta)
                    continue;
                const cmnos_msg_fn_t hb = tbl_msg_handler(tb, id);
                if (hb == h)
                    continue;
                if (tbl_lists(tb, id) || hb != tbl_msg_handler(tb, CMNOS_THREAD_MSG_MAX_ID))
                    return id;
            }
        }
    }
    return CMNOS_THREAD_MSG_MAX_ID;
}

/* "WLAN RT0" signal 12 is both the real-time thread's pause signal and the
 * interrupt of the copy-engine pipe it serves on that bit (pipe 3 by
 * default): the pause a UMAC recovery raised is served first, then the
 * pipe, whose argument the row carries (WLAN_THREAD_RT0_PAUSE_NO_PIPE: none). */
uint32_t wlan_thread_rt0_pause_sig(void *arg)
{
    (void)wal_rt_pause_serve();
    const uint32_t pipe = (uint32_t)(uintptr_t)arg;
    if (pipe == WLAN_THREAD_RT0_PAUSE_NO_PIPE)
        return CMNOS_SIG_RES_CONTINUE;
    cmnos_sig_handler_t pipe_handler = hif_ce_service_handler_get(pipe);
    return pipe_handler != nullptr ? pipe_handler(arg) : CMNOS_SIG_RES_CONTINUE;
}

/* "WLAN TAC0" bit 1 (argument: the pdev): completions keep the bit pending
 * while work is left. */
uint32_t tbl_tac0_tx_compl_sig(void *arg)
{
    latency_profile_enter(WLAN_TX_COMPL_LATENCY_POINT);
    const int32_t r = arg != nullptr ? tx_send_completion_dsr_hdlr(static_cast<wal_pdev *>(arg)) : 0;
    latency_profile_exit(WLAN_TX_COMPL_LATENCY_POINT);
    return r != 0 ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

/* "WLAN TAC0" bit 2 (argument: MAC 0's pdev): the PPDU statistics ring. */
uint32_t tbl_tac0_ppdu_stats_sig(void *arg)
{
    if (arg != nullptr)
        (void)tx_send_ppdu_stats_send(static_cast<wal_pdev *>(arg));
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- table access ---------------------------------------------------------------- */

uint32_t wlan_thread_desc_enabled_count(void)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        if (wlan_thread_tbl[i].disabled == 0)
            n++;
    }
    return n;
}

void wlan_thread_desc_enable(uint32_t thread_id)
{
    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        if (wlan_thread_tbl[i].thread_id == thread_id)
            wlan_thread_tbl[i].disabled = 0;
    }
}

uint32_t wlan_thread_pipe_to_sig(uint32_t pipe)
{
    static const uint8_t pipe_sig[PLAT_CE_PIPES] = {1, 2, 3, 12, 4, 51, 7, 13, 52, 5, 6, 51};
    return pipe < PLAT_CE_PIPES ? pipe_sig[pipe] : WLAN_THREAD_SIG_NONE;
}

/* ---- init functions ---------------------------------------------------------------- */

void wlan_be_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_be); }
void wlan_rt0_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_rt0); }
void wlan_tac0_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_tac0); }
void wlan_hif_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_hif); }
void wlan_tx_de_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_tx_de); }
void wlan_tqm_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_tqm); }
void wlan_sched0_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_sched0); }
void wlan_pktgen_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_pktgen); }
void wlan_mem_dpd_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_mem_dpd); }
void wlan_hi_pri_tqm_thread_init(void *arg) { (void)arg; tbl_thread_run(&g_tbl_hi_pri_tqm); }

namespace {
DALSYSSyncObj g_txabort_tqm_sync_obj;
DALSYSSyncHandle g_txabort_tqm_sync;
}  // namespace

int32_t wlan_thread_txabort_tqm_sync(void)
{
    if (g_txabort_tqm_sync == nullptr) {
        /* The object is known by the name of its row in the thread-name
         * table; its first caller is the TQM attach, before any arrival. */
        A_ASSERT(wlan_thread_names[WLAN_THREAD_NAME_TXABORT_TQM_SYNC] != nullptr);
        const DALResult r = DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &g_txabort_tqm_sync, &g_txabort_tqm_sync_obj);
        A_ASSERT(r == DAL_SUCCESS);
        return 0;
    }
    uint32_t out = 0;
    DALSYS_SyncEnter(g_txabort_tqm_sync);
    const int32_t ret = wal_tqm_txabort_sync(1, 0, &out);
    DALSYS_SyncLeave(g_txabort_tqm_sync);
    return ret;
}
