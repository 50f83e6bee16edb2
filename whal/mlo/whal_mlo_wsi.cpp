/*
 * The WSI around a MAC reset and in a UMAC recovery: the freeze and
 * unfreeze with the link timestamp saved and restored, the WSI interrupt
 * handler with the hardware fast recovery, and the WSIB pause and idle
 * steps (see whal_mlo_link.h).
 *
 * The MAC reset calls whal_mlo_reset_save before it touches the MAC and
 * whal_mlo_reset_restore after it, under its MAC mutex; the register
 * freeze is committed (bit 0 of 0x21320) from save to restore.  With the
 * hardware multi-link recovery enabled the freeze and unfreeze run the
 * recipe (whal_hwmlo.cpp) in place of the register freeze.
 *
 * The WSI interrupt handler runs on "WLAN_TX_DE" (signal 10).  The link
 * status is written by the partner chip and the bridge: a fast-recovery
 * request runs the recipe under MAC 0's register lock, a bad connection
 * (s1 bit 3) stops the image, every other bit is counted and acknowledged.
 */
#include <cstring>
#include <initializer_list>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_hwmlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_umac_cmn.h"

#define WHAL_WSI_LOG_MODULE 3u
#define WHAL_WSI_LOG_INFO 2u

namespace {

constexpr uint32_t k_freeze_waits = 100, k_alt_waits = 10;
constexpr uint32_t k_mlo_mode_restore = 3;
constexpr uint32_t k_trace_category = 3;
constexpr uint32_t k_trace_freeze = 0x10013u;
constexpr uint32_t k_trace_wsi = 0x6000Fu;
constexpr uint32_t k_s1_fast_recovery = 1u << 1;
constexpr uint32_t k_s1_bad_connection = 1u << 3;
/* The interrupt bits the hardware recovery enables: p bit 1, s1 bits 0-5. */
constexpr uint32_t k_p_enabled = 1u << 1;
constexpr uint32_t k_s1_enabled = 0x3Fu;
constexpr uint32_t k_isr_s20_clear = 0x182u;
constexpr uint32_t k_wsib_pause_bit = 1u << 7;
constexpr uint32_t k_wsib_reset_bit = 1u << 2;
constexpr uint32_t k_wsib_reset_us = 100;

uint32_t reg(const whal_dev *dev, uint32_t off) { return (uint32_t)dev->regs + off; }

void put_field(uint32_t addr, uint32_t mask, uint32_t value) { hwio_write_masked(addr, mask, value & mask); }

uint32_t thread_bits(void) { return (cmnos_thread_get_current_id() & 0x1Fu) << 8; }

void trace(uint32_t code, const void *data, uint32_t len)
{
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, k_trace_category, data, len);
}

/* The 40-byte WSI trace: time, status, count and WSI counters 1 to 6. */
void wsi_trace(uint32_t status, uint32_t count)
{
    uint8_t rec[40];
    const uint64_t now = cmnos_time_us();
    memcpy(rec, &now, 8);
    memcpy(rec + 8, &status, 4);
    memcpy(rec + 12, &count, 4);
    memcpy(rec + 16, &g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B5], 24);
    trace(k_trace_wsi | thread_bits(), rec, sizeof(rec));
}

bool freeze_done(uint32_t v)
{
    return (v & WHAL_MLO_FRZ_ST_A) == WHAL_MLO_FRZ_ST_A && (v & WHAL_MLO_FRZ_ST_B) == WHAL_MLO_FRZ_ST_B &&
           (v & WHAL_MLO_FRZ_ST_27) != 0;
}

bool alt_freeze_done(uint32_t v)
{
    return (v & WHAL_MLO_FRZ_ST_A) == WHAL_MLO_FRZ_ST_A || (v & WHAL_MLO_FRZ_ST_B) == WHAL_MLO_FRZ_ST_B ||
           (v & (WHAL_MLO_FRZ_ST_26 | WHAL_MLO_FRZ_ST_27)) != 0;
}

/* A freeze that timed out: fatal unless the link status shows a cause
 * that may be tolerated, else traced and counted. */
void freeze_timeout(whal_dev *dev, uint32_t v)
{
    const uint32_t link = hwio_read(reg(dev, WHAL_MLO_WSI_LINK_STATUS));
    const uint32_t tolerated = (link >> 17) & 0xFu;
    A_ASSERT_CHECK_(tolerated != 0, "Assertion 0 failed", "whal_mlo", 712);
    const uint32_t words[2] = {((v >> 17) & 0xFu) | ((v >> 21) & 0x1Fu) << 4 | ((v >> 27) & 1u) << 9, link};
    trace(k_trace_freeze | thread_bits() | (uint32_t)(dev->mac_id & 3u) << 28, words, sizeof(words));
    whal_mac_err_stats *st = whal_mac_err_stats_get(dev->mac_id);
    if (st != nullptr)
        st->wsi_freeze_timeout++;
}

/* The hardware fast recovery of the WSI interrupt: pause and the three
 * recipe phases under MAC 0's register lock, marked before and after. */
void wsi_fast_recovery(whal_dev *dev, uint32_t s1_status)
{
    g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY]++;
    const uint32_t n = ++g_whal_wsib_intr_reset_cnt;
    whal_hwmlo_marker(dev, 0x80, n);
    whal_lock(0);
    whal_hwmlo_marker(dev, 0x81, n);
    whal_hwmlo_pause(dev);
    whal_hwmlo_marker(dev, 0x82, n);
    wsi_trace(s1_status, g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY]);
    whal_hwmlo_state *st = dev->hwmlo_state;
    const uint64_t entry = whal_mlo_get_mlo_ts(dev);
    if (st != nullptr) {
        st->saved_21308 = 0;
        st->g_dbg_mlo_fast_recovery_entry_ts = entry;
    }
    WLAN_LOG(WHAL_WSI_LOG_MODULE,
             WHAL_WSI_LOG_INFO,
             "hwmlo_logging whal_hwmlo_fast_recovery_recipe  mlo_ts:%u, g_dbg_mlo_fast_recovery_entry_ts : 0x%x, "
             "g_whal_wsib_intr_reset_cnt:%d\n",
             (uint32_t)entry,
             (uint32_t)entry,
             n);
    whal_hwmlo_recipe_phase1(dev);
    whal_hwmlo_recipe_phase2(dev);
    whal_hwmlo_recipe_phase3(dev);
    whal_unlock(0);
    whal_hwmlo_marker(dev, 0x23, 0);
    if (st != nullptr)
        st->step = 0x23;
    const uint64_t exit_ts = whal_mlo_get_mlo_ts(dev);
    if (st != nullptr)
        st->g_dbg_mlo_fast_recovery_exit_ts = exit_ts;
    WLAN_LOG(WHAL_WSI_LOG_MODULE,
             WHAL_WSI_LOG_INFO,
             "hwmlo_logging whal_hwmlo_fast_recovery_recipe  mlo_ts:%u, g_dbg_mlo_fast_recovery_exit_ts : 0x%x "
             "g_whal_wsib_intr_reset_cnt:%d\n",
             (uint32_t)exit_ts,
             (uint32_t)exit_ts,
             n);
    whal_hwmlo_marker(dev, 0x24, 0);
    if (st != nullptr)
        st->step = 0x24;
    whal_hwmlo_marker(dev, 0x83, g_whal_wsib_intr_reset_cnt);
    whal_hwmlo_marker(dev, 0x84, g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY]);
    whal_hwmlo_marker(dev, 0x85, g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B4]);
    whal_hwmlo_marker(dev, 0x86, g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0]);
}

}  // namespace

/* ---- freeze around a MAC reset ---------------------------------------------------------- */

void whal_mlo_reset_save(whal_dev *dev)
{
    if (dev == nullptr || dev->mlo_hw == 0 || dev->mlo_rec == nullptr)
        return;
    if (dev->mlo_rec->alt_freeze != 0)
        whal_mlo_wsi_freeze_alt(dev);
    else
        whal_mlo_wsi_freeze(dev);
    whal_mlo_get_link_timestamps(dev, &dev->mlo_rec->saved_link_ts, &dev->mlo_rec->saved_link_ext);
}

void whal_mlo_reset_restore(whal_dev *dev)
{
    if (dev == nullptr || dev->mlo_rec == nullptr || platform_mlo_get_mode() != (int)k_mlo_mode_restore)
        return;
    if (dev->mlo_rec->alt_freeze == 0)
        whal_mlo_wsi_unfreeze(dev);
    whal_mlo_set_link_timestamps(dev, dev->mlo_rec->saved_link_ts, dev->mlo_rec->saved_link_ext);
}

void whal_mlo_wsi_freeze(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0 || dev->hwmlo_state == nullptr)
        return;
    whal_hwmlo_state *st = dev->hwmlo_state;
    if (whal_hwmlo_recovery_enabled()) {
        const uint32_t n = ++st->recipe_freezes & 0xFFFFu;
        whal_hwmlo_marker(dev, 17, n);
        whal_hwmlo_pause(dev);
        whal_hwmlo_marker(dev, 18, n);
        whal_hwmlo_recipe_phase1(dev);
        return;
    }
    st->reg_freezes++;
    const uint32_t ctrl = reg(dev, WHAL_MLO_FREEZE_CTRL);
    put_field(ctrl, WHAL_MLO_FRZ_REQ_A, WHAL_MLO_FRZ_REQ_A);
    put_field(ctrl, WHAL_MLO_FRZ_REQ_D, 0x1Du << 12);
    put_field(ctrl, WHAL_MLO_FRZ_REQ_B, WHAL_MLO_FRZ_REQ_B);
    put_field(ctrl, WHAL_MLO_FRZ_REQ_C, 0xFu << 4);
    uint32_t v = hwio_read(ctrl);
    for (uint32_t waits = 0; !freeze_done(v) && waits < k_freeze_waits; waits++) {
        cmnos_delay_us(1);
        v = hwio_read(ctrl);
    }
    if (!freeze_done(v))
        freeze_timeout(dev, v);
    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_COMMIT), 1u, 1u);
}

void whal_mlo_wsi_unfreeze(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0 || dev->hwmlo_state == nullptr)
        return;
    whal_hwmlo_state *st = dev->hwmlo_state;
    if (whal_hwmlo_recovery_enabled()) {
        const uint32_t n = ++st->recipe_unfreezes & 0xFFFFu;
        whal_hwmlo_recipe_phase2(dev);
        whal_hwmlo_recipe_phase3(dev);
        whal_hwmlo_marker(dev, 34, n);
        return;
    }
    st->reg_unfreezes++;
    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_COMMIT), 1u, 0);
    const uint32_t ctrl = reg(dev, WHAL_MLO_FREEZE_CTRL);
    for (uint32_t field : {WHAL_MLO_FRZ_REQ_A, WHAL_MLO_FRZ_REQ_D, WHAL_MLO_FRZ_REQ_B, WHAL_MLO_FRZ_REQ_C})
        put_field(ctrl, field, 0);
}

void whal_mlo_wsi_freeze_alt(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    const uint32_t ctrl = reg(dev, WHAL_MLO_FREEZE_CTRL);
    for (uint32_t field : {WHAL_MLO_FRZ_REQ_A, WHAL_MLO_FRZ_REQ_D, WHAL_MLO_FRZ_REQ_B, WHAL_MLO_FRZ_REQ_C})
        put_field(ctrl, field, field);
    uint32_t v = hwio_read(ctrl);
    if ((v & WHAL_MLO_FRZ_ST_A) != WHAL_MLO_FRZ_ST_A)
        for (uint32_t waits = 0; !alt_freeze_done(v) && waits < k_alt_waits; waits++) {
            cmnos_delay_us(1);
            v = hwio_read(ctrl);
        }
    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_COMMIT), 1u, 1u);
    const uint32_t sfm = reg(dev, WHAL_MLO_SFM_CLR);
    put_field(sfm, 0xFu, 0xFu);
    for (uint32_t waits = 0; (hwio_read(sfm) & 0xFu) != 0 && waits < k_alt_waits; waits++)
        cmnos_delay_us(1);
    const uint32_t link = reg(dev, WHAL_MLO_LINK_CTRL);
    put_field(link, 1u << 3, 1u << 3);
    put_field(link, 1u << 2, 1u << 2);
    put_field(link, 1u << 3, 0);
    put_field(link, 1u << 2, 0);
}

/* ---- WSI interrupt ------------------------------------------------------------------------ */

namespace {
constexpr whal_wsi_regs k_int_wsi_regs = {
    WHAL_WSI_S1_STATUS, WHAL_WSI_S1_ENABLE, WHAL_WSI_P_ENABLE, WHAL_WSI_P_STATUS, WHAL_WSI_INTR_LINE};
const whal_wsi_regs *g_wsi_regs = &k_int_wsi_regs;
}  // namespace

void whal_wsi_regs_select(const whal_wsi_regs *regs) { g_wsi_regs = regs != nullptr ? regs : &k_int_wsi_regs; }

const whal_wsi_regs *whal_wsi_regs_get(void) { return g_wsi_regs; }

void whal_wsi_intr_enable(void)
{
    const whal_wsi_regs &w = *g_wsi_regs;
    hwio_write(w.p_status, k_p_enabled);
    hwio_write(w.s1_status, k_s1_enabled);
    hwio_write(w.p_enable, k_p_enabled);
    hwio_write(w.s1_enable, k_s1_enabled);
}

uint32_t whal_wsi_intr_line(void) { return g_wsi_regs->intr_line; }

uint32_t whal_wsi_intr_handler(void)
{
    whal_dev *dev = &whal_get_soc_ctx()[0];
    if (dev->regs == 0)
        return 0;
    const whal_wsi_regs &w = *g_wsi_regs;
    uint32_t *c = g_whal_wsi_cnt;
    const uint32_t s1_status = hwio_read(w.s1_status);
    if (s1_status & k_s1_fast_recovery)
        wsi_fast_recovery(dev, s1_status);

    const uint32_t s1_en = hwio_read(w.s1_enable), p_en = hwio_read(w.p_enable);
    const uint32_t s1 = hwio_read(w.s1_status) & s1_en;
    const uint32_t p = hwio_read(w.p_status) & p_en;
    c[WHAL_WSI_CNT_HANDLED]++;
    if ((s1 & c[WHAL_WSI_CNT_ERR_TRACE_MASK]) != 0)
        cmnos_error_trace_record();
    c[WHAL_WSI_CNT_S1_B0] += s1 & 1u;
    c[WHAL_WSI_CNT_S1_B2] += (s1 >> 2) & 1u;
    A_ASSERT_CHECK_((s1 & k_s1_bad_connection) == 0, "Assertion BAD_WSI_CONNECTION failed", "whal_interrupt", 3099);
    c[WHAL_WSI_CNT_S1_B4] += (s1 >> 4) & 1u;
    c[WHAL_WSI_CNT_S1_B5] += (s1 >> 5) & 1u;
    wsi_trace(s1, c[WHAL_WSI_CNT_HANDLED]);

    const uint32_t s20 = reg(dev, WHAL_MLO_ISR_S20);
    WLAN_LOG(WHAL_WSI_LOG_MODULE,
             WHAL_WSI_LOG_INFO,
             "Before clearing the isr mask, isr_p_wsi : 0x%x, PMAC_PMCMN_R0_MCMN_ISR_S20 : 0x%x",
             p,
             hwio_read(s20));
    hwio_write(w.p_status, p);
    hwio_write(w.s1_status, s1);
    hwio_write_masked(s20, k_isr_s20_clear, k_isr_s20_clear);
    WLAN_LOG(WHAL_WSI_LOG_MODULE,
             WHAL_WSI_LOG_INFO,
             "After clearing the isr mask, isr_s1_wsi : 0x%x, isr_p_wsi : 0x%x, PMAC_PMCMN_R0_MCMN_ISR_S20 : 0x%x",
             hwio_read(w.s1_status) & s1_en,
             hwio_read(w.p_status) & p_en,
             hwio_read(s20));

    whal_mac_err_stats *st = whal_mac_err_stats_get(dev->mac_id);
    if (st != nullptr)
        memcpy(st->wsi_cnt, &c[WHAL_WSI_CNT_S1_B5], sizeof(st->wsi_cnt));
    return 0;
}

/* ---- WSIB ------------------------------------------------------------------------------------ */

namespace {
const whal_mlo_ssr_ops *g_ssr_ops = nullptr;
}  // namespace

void whal_mlo_ssr_ops_select(const whal_mlo_ssr_ops *ops) { g_ssr_ops = ops; }

uint32_t whal_mlo_ssr_wsib_wait(void)
{
    const uint32_t us = g_whal_umac_reset.wsib_wait >> 16;
    for (uint32_t i = 0; i < us; i++) {
        if (hwio_read(WHAL_WSIB_STATUS) == 0)
            return 1;
        cmnos_delay_us(1);
    }
    return 0;
}

void whal_mlo_ssr_wsib_pause(uint32_t pause)
{
    if (g_ssr_ops != nullptr && g_ssr_ops->pause != nullptr) {
        g_ssr_ops->pause(pause);
        return;
    }
    put_field(WHAL_WSIB_PAUSE_REG, k_wsib_pause_bit, pause != 0 ? k_wsib_pause_bit : 0u);
    WLAN_LOG(WHAL_WSI_LOG_MODULE, WHAL_WSI_LOG_INFO, "MLO_SSR WSIB-pause:%u done", pause);
    if (pause == 0)
        return;
    (void)whal_mlo_ssr_wsib_wait();
    put_field(WHAL_WSIB_RESET_REG, k_wsib_reset_bit, k_wsib_reset_bit);
    cmnos_delay_us(k_wsib_reset_us);
    put_field(WHAL_WSIB_RESET_REG, k_wsib_reset_bit, 0);
    hwio_write(WHAL_WSIB_MASTER_SYNC, 1);
    WLAN_LOG(WHAL_WSI_LOG_MODULE, WHAL_WSI_LOG_INFO, "MLO_SSR WSIB Reset done & Master sync high");
}

void whal_mlo_ssr_wsib_idle(void)
{
    if (g_ssr_ops != nullptr && g_ssr_ops->idle != nullptr) {
        g_ssr_ops->idle();
        return;
    }
    const uint32_t wsib_idle = whal_mlo_ssr_wsib_wait();
    if ((g_whal_umac_reset.opt & WHAL_UMAC_OPT_WSIB_IDLE_PANIC) != 0)
        A_ASSERT_SRC_AT(wsib_idle, "whal_mlo_ssr", __LINE__);
    hwio_write(WHAL_WSIB_MASTER_SYNC, 0);
    WLAN_LOG(WHAL_WSI_LOG_MODULE, WHAL_WSI_LOG_INFO, "MLO_SSR WSIB-idle:%u & Master sync low", wsib_idle);
}
