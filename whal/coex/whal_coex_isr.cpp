/*
 * The coexistence interrupt services (see whal_coex.h): SMH (MCI system and
 * GPM messages), BMH (the CXC's message handler with the two PTA arbiters),
 * LMH (LNA sharing), MCIM (the MCI link manager) and PMH (Bluetooth power
 * messages), with their counters, and the clear, disable and restore of all
 * coexistence interrupts.
 *
 * Each service runs in the WLAN thread its group is bound to and is not
 * re-entered for its own group.  A service reads its raw status AND its
 * mask in force, then per pass acknowledges, counts and handles the bits
 * and reads again, at most the interrupt loop limit plus two passes; a
 * storm ends with the group's overflow text and leaves the rest pending.
 * Error texts are logged only while coexistence is active, except the LNA,
 * MCIM and PMH lines the services always log.
 *
 * Scheduling entries come from the Bluetooth side: the hardware's count
 * field allows 63, the buffer holds 16.  The first 16 are copied and
 * passed on; the rest are read from the hardware (which takes them off its
 * queue), counted and dropped.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex_isr"

#include "hw/hwio.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"

#define WHAL_COEX_LOG_MODULE 5u
#define WHAL_COEX_LOG_ERR 1u
#define WHAL_COEX_LOG_INFO 2u

namespace {

bool has(uint32_t v, uint32_t n) { return (v & whal_coex_bit(n)) != 0; }

/* The pass count, minus one, above the loop limit ends the service. */
bool storm(const whal_mci_state *st, uint32_t passes) { return passes - 1 > st->loop_limit; }

bool active(const whal_mci_state *st) { return st->coex_active != 0; }

/* ---- SMH -------------------------------------------------------------------------------- */

uint32_t smh_pass(whal_mci_state *st, uint32_t s)
{
    uint32_t summary = 0;
    hwio_write(WHAL_SMH_ACK, s);
    st->smh_b1 += has(s, 1);
    st->smh_b2 += has(s, 2);
    st->smh_b0 += has(s, 0);
    st->smh_b9 += has(s, 9);
    st->smh_b7 += has(s, 7);
    st->smh_b4 += has(s, 4);
    if (active(st)) {
        const uint32_t err = (has(s, 7) ? whal_coex_bit(6) : 0) | (has(s, 3) ? whal_coex_bit(5) : 0) |
                             (has(s, 8) ? whal_coex_bit(7) : 0) | (has(s, 9) ? whal_coex_bit(8) : 0);
        if (has(s, 9) || err != 0)
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_SMH_HNDLR: Error(0x%x)", err);
    }
    if (has(s, 3) || has(s, 9)) {
        summary |= has(s, 3) ? 1u : 2u;
        whal_coex_gpm_rx_overflow();
        whal_coex_gpm_ring_reset();
    } else if (has(s, 2)) {
        whal_coex_gpm_rx();
    } else if (has(s, 7)) {
        summary |= 4;
    } else if (has(s, 8)) {
        summary |= 8;
    }
    if (has(s, 0))
        hwio_write(WHAL_MCI_SYS_MSG_ACK, hwio_read(WHAL_MCI_SYS_MSG));
    return summary;
}

/* ---- BMH -------------------------------------------------------------------------------- */

struct bmh_status {
    uint32_t main, sec, rx, p1, p2;
    bool any() const { return (main | sec | rx | p1 | p2) != 0; }
};

bmh_status bmh_read(const whal_mci_state *st, const whal_coex_cfg *cfg, const whal_pta_stats *pta)
{
    bmh_status b;
    b.main = hwio_read(WHAL_BMH_MAIN) & cfg->bmh_mask[WHAL_COEX_BMH_MAIN];
    if (st->init_complete == 0)
        b.main &= ~whal_coex_bit(3);
    b.sec = hwio_read(WHAL_BMH_SEC) & cfg->bmh_mask[WHAL_COEX_BMH_SEC];
    b.rx = hwio_read(WHAL_BMH_RXMSG) & cfg->bmh_mask[WHAL_COEX_BMH_RXMSG];
    b.p1 = pta != nullptr ? hwio_read(WHAL_PTA1_STATUS) & pta->pta[0].mask : 0;
    b.p2 = pta != nullptr ? hwio_read(WHAL_PTA2_STATUS) & pta->pta[1].mask : 0;
    return b;
}

void bmh_count(whal_mci_state *st, whal_pta_stats *pta, const bmh_status &b)
{
    static const uint8_t main_bits[] = {3, 31, 9, 0xFF, 27, 28, 29, 4, 5};
    for (uint32_t i = 0; i < sizeof(main_bits); i++) {
        const bool seen = main_bits[i] == 0xFF ? (b.main & 0x07FFF800u) != 0 : has(b.main, main_bits[i]);
        st->bmh_main[i] += seen;
    }
    static const uint8_t sec_bits[] = {5, 2, 3, 4, 7, 6};
    for (uint32_t i = 0; i < sizeof(sec_bits); i++)
        st->bmh_sec[i] += has(b.sec, sec_bits[i]);
    if (pta == nullptr)
        return;
    const uint32_t s[2] = {b.p1, b.p2};
    for (uint32_t p = 0; p < 2; p++)
        for (uint32_t i = 0; i < 8; i++)
            pta->pta[p].cnt[i] += has(s[p], 7 - i);
}

uint32_t bmh_err_word(const bmh_status &b)
{
    uint32_t e = b.main & 3u;
    e |= has(b.main, 3) ? whal_coex_bit(2) : 0;
    e |= has(b.main, 6) ? whal_coex_bit(3) : 0;
    e |= has(b.main, 7) ? whal_coex_bit(4) : 0;
    e |= has(b.main, 31) ? whal_coex_bit(5) : 0;
    e |= has(b.rx, 0) ? whal_coex_bit(6) : 0;
    e |= ((b.rx >> 18) & 0x3FFu) << 7;
    e |= has(b.rx, 28) ? whal_coex_bit(11) : 0;
    e |= has(b.rx, 29) ? whal_coex_bit(18) : 0;
    e |= has(b.rx, 30) ? whal_coex_bit(19) : 0;
    return e;
}

void bmh_sched_info(whal_mci_state *st, const whal_coex_ctx *ctx)
{
    const uint32_t n = (hwio_read(WHAL_CXC(0x00u)) >> 14) & 0x3Fu;
    hwio_write_masked(WHAL_CXC(0x00u), 0x3Fu << 8, 0);
    st->sched_valid = n < WHAL_MCI_SCHED_ENTRIES ? n : WHAL_MCI_SCHED_ENTRIES;
    bool have_link = false;
    uint32_t link = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t start = hwio_read(WHAL_CXC(0x10u));
        const uint32_t stop = hwio_read(WHAL_CXC(0x0Cu));
        const uint32_t info = hwio_read(WHAL_CXC(0x08u));
        const uint32_t extra = hwio_read(WHAL_CXC(0x04u));
        if (i >= WHAL_MCI_SCHED_ENTRIES || st->sched_buf == nullptr) {
            st->sched_excess++;
            continue;
        }
        uint8_t *e = st->sched_buf + 16u * i;
        const uint32_t words[4] = {start, stop, info, extra};
        for (uint32_t w = 0; w < 4; w++)
            for (uint32_t k = 0; k < 4; k++)
                e[4 * w + k] = (uint8_t)(words[w] >> (8 * k));
        if (info != 0) {
            link = (info >> 3) & 0xFFu;
            have_link = true;
            if (st->sched_log) {
                WLAN_LOG(WHAL_COEX_LOG_MODULE,
                         WHAL_COEX_LOG_INFO,
                         "WAL_COEX_SCHED_INFO: sched_info start 0x%x, stop 0x%x wbts 0x%x",
                         start,
                         stop,
                         hwio_read(WHAL_CXC(0x2004u)));
                WLAN_LOG(WHAL_COEX_LOG_MODULE,
                         WHAL_COEX_LOG_INFO,
                         "WAL_COEX_SCHED_INFO: i=%u Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)",
                         i,
                         (info >> 11) & 0xFFu,
                         info >> 28,
                         (info >> 27) & 1u,
                         (uint32_t)(int32_t)(int8_t)(uint8_t)(info >> 19),
                         link,
                         stop - start);
            }
        }
        if (have_link && ctx->sched_cb != nullptr)
            ctx->sched_cb(link, e);
    }
}

/* ---- MCIM ------------------------------------------------------------------------------- */

void mcim_handler_log(const whal_mci_state *st, uint32_t s)
{
    const uint32_t v = s & 0xFFFFFu;
    if (active(st) && v != 0)
        WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_MCIM_HNDLR: Error(0x%x)", v);
}

}  // namespace

void whal_coex_smh_isr(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    uint32_t s = hwio_read(WHAL_SMH_RAW) & st->smh_mask;
    if (s == 0)
        return;
    uint32_t summary = 0;
    for (uint32_t passes = 1;; passes++) {
        summary |= smh_pass(st, s);
        if (storm(st, passes)) {
            summary |= 16;
            break;
        }
        s = hwio_read(WHAL_SMH_RAW) & st->smh_mask;
        if (s == 0)
            break;
    }
    if ((summary & 0xFFFFu) != 0 && active(st))
        WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_SMH_ISR: Error(0x%x)", summary & 0xFFFFu);
}

void whal_coex_bmh_isr(void)
{
    whal_mci_state *st = whal_mci_state_get();
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    whal_pta_stats *pta = whal_pta_stats_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr)
        return;
    bmh_status b = bmh_read(st, cfg, pta);
    if (!b.any())
        return;
    for (uint32_t passes = 1;; passes++) {
        hwio_write(WHAL_BMH_MAIN, b.main);
        hwio_write(WHAL_BMH_SEC, b.sec);
        hwio_write(WHAL_BMH_RXMSG, b.rx);
        hwio_write(WHAL_PTA1_STATUS, b.p1);
        hwio_write(WHAL_PTA2_STATUS, b.p2);
        bmh_count(st, pta, b);
        const uint32_t err = bmh_err_word(b);
        if ((err != 0 || has(b.rx, 30)) && active(st))
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_BMH_HNDLR: Error(0x%x)", err);
        uint32_t invalid_hdr = 0, cont_info_to = 0;
        bool noted = false;
        if (has(b.main, 3)) {
            invalid_hdr = 1;
            cont_info_to = has(b.main, 31) ? 1u : 0u;
            if (st->recovery == 0)
                whal_coex_notify(1, 0);
            noted = true;
        }
        if (has(b.rx, 1)) {
            const uint32_t tx = hwio_read(WHAL_CXC(0x58Cu));
            const uint32_t rx = hwio_read(WHAL_CXC(0x590u));
            const bool changed = tx != st->bmh_tx_cnt || rx != st->bmh_rx_cnt;
            st->bmh_tx_cnt = tx;
            st->bmh_rx_cnt = rx;
            hwio_write(WHAL_CXC(0x100u), hwio_read(WHAL_CXC(0x100u)) | whal_coex_bit(1));
            hwio_write(WHAL_CXC(0x100u), hwio_read(WHAL_CXC(0x100u)) & ~whal_coex_bit(1));
            if (changed && ctx->rx_msg_cb != nullptr)
                ctx->rx_msg_cb(st);
            noted = true;
        }
        if (has(b.sec, 5))
            bmh_sched_info(st, ctx);
        if (storm(st, passes)) {
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "COEX_MCI_ISR_IntRaw: BMH ISR overflow");
            return;
        }
        b = bmh_read(st, cfg, pta);
        if (noted && active(st))
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_ERR,
                     "WHAL_COEX_BMH_ISR: Tx(%u) Rx(%u) BmhIntRaw(0x%x) BmhRxMsgRaw(0x%x) BmhInt1Raw(0x%x) "
                     "invalid_hdr(%u) cont_info_to(%u)",
                     st->bmh_tx_cnt,
                     st->bmh_rx_cnt,
                     b.main,
                     b.rx,
                     b.sec,
                     invalid_hdr,
                     cont_info_to);
        if (!b.any())
            return;
    }
}

void whal_coex_lmh_isr(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    uint32_t s = hwio_read(WHAL_LMH_RAW) & st->lmh_mask;
    if (s == 0)
        return;
    for (uint32_t passes = 1;; passes++) {
        hwio_write(WHAL_LMH_ACK, s);
        st->lmh_b0 += has(s, 0);
        st->lmh_b2 += has(s, 2);
        const uint32_t err = ((s >> 12) & 0x1Fu) + (has(s, 19) ? 32u : 0u);
        if (err != 0 && active(st))
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_LMH_HNDLR: Error(0x%x)", err);
        if (has(s, 2)) {
            const uint32_t r = hwio_read(WHAL_LMH(0x1Cu));
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_INFO,
                     "COEX_LNA_LOCK_INFO: gain_idx=0x%x, lna_in_use=0x%x, lna_bt_lock=%d",
                     (r >> 4) & 0xFu,
                     (r >> 1) & 1u,
                     r & 1u);
        }
        if (has(s, 3)) {
            const uint32_t r = hwio_read(WHAL_LMH(0x18u));
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_INFO,
                     "COEX_LNA_LOCK_INFO: gain_idx=0x%x, lna_in_use=0x%x, lna_bt_lock_early=%d",
                     ((r >> 12) & 0xFu) | (r & 0xF00u),
                     ((r >> 6) & 1u) | (((r >> 7) & 1u) << 8),
                     (r >> 5) & 1u);
        }
        if (storm(st, passes)) {
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "COEX_MCI_ISR_IntRaw: LMH ISR overflow");
            return;
        }
        s = hwio_read(WHAL_LMH_RAW) & st->lmh_mask;
        if (s == 0)
            return;
    }
}

void whal_coex_mcim_isr(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    uint32_t s = hwio_read(WHAL_MCIM_RAW) & st->mcim_mask;
    if (s == 0)
        return;
    uint32_t result = 0;
    for (uint32_t passes = 1;; passes++) {
        hwio_write(WHAL_MCIM_ACK, s);
        if (has(s, 11)) {
            mcim_handler_log(st, s);
            st->mcim_b11++;
            st->basic_sync_err = 1;
            result = 1;
        } else {
            mcim_handler_log(st, s);
            if ((s & 0xFFu) != 0) {
                whal_mci_wait_send_done();
                st->coex_active = 0;
                result = 1;
                whal_mci_link_recover();
            }
        }
        if (storm(st, passes)) {
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "COEX_MCIM_ISR: Error(0x%x)", 1u);
            return;
        }
        s = hwio_read(WHAL_MCIM_RAW) & st->mcim_mask & ~whal_coex_bit(11);
        if (s == 0)
            break;
    }
    if (result == 1)
        WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "COEX_MCIM_ISR: Error(0x%x)", result);
}

void whal_coex_pmh_isr(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    uint32_t s = hwio_read(WHAL_PMH_RAW) & st->pmh_mask;
    if (s == 0)
        return;
    for (uint32_t passes = 1;; passes++) {
        hwio_write(WHAL_PMH_ACK, s);
        st->pmh_b0 += has(s, 0);
        st->pmh_b1 += has(s, 1);
        st->pmh_b8 += has(s, 8);
        st->pmh_b12 += has(s, 12);
        const uint32_t err = ((s >> 6) & 0xFu) + (has(s, 12) ? 16u : 0u);
        if (err != 0 && active(st))
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "WHAL_COEX_PMH_ERR: err(0x%x)", err);
        if (has(s, 0)) {
            const uint32_t awake = whal_coex_sync_bt_state();
            whal_coex_set_bt_state(awake);
            if (awake) {
                whal_mci_send_sys_type(3);
                if (!active(st))
                    whal_mci_send_sys_type(0);
                whal_coex_notify(2, 0);
            }
        }
        if (has(s, 1))
            whal_coex_set_bt_state(whal_coex_sync_bt_state());
        if (has(s, 7))
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_ERR,
                     "BTCOEX_DBG_MCI_1: No CONT_INFO/RST msg received after sending BT SYS_WAKE message");
        if (has(s, 12))
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_ERR,
                     "COEX_LPM_ERROR: LPM RESP Timeout status 0x%x",
                     hwio_read(WHAL_PMH_LPM_STATUS));
        if (storm(st, passes)) {
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "COEX_MCI_ISR_IntRaw: PMH ISR overflow");
            return;
        }
        s = hwio_read(WHAL_PMH_RAW) & st->pmh_mask;
        if (s == 0)
            return;
    }
}

/* ---- all groups --------------------------------------------------------------------------- */

void whal_coex_int_clear_all(void)
{
    static const uint32_t w1c_same[] = {
        WHAL_BMH_MAIN, WHAL_BMH_SEC, WHAL_BMH_RXMSG, WHAL_PTA1_STATUS, WHAL_PTA2_STATUS};
    for (uint32_t r : w1c_same)
        hwio_write(r, hwio_read(r));
    hwio_write(WHAL_SMH_ACK, 0xFFFFFFFFu);
    hwio_write(WHAL_PMH_ACK, 0xFFFFFFFFu);
    hwio_write(WHAL_LMH_ACK, 0xFFFFFFFFu);
    hwio_write(WHAL_MCIM_ACK, 0xFFFFFFFFu);
}

const uint32_t whal_coex_int_enables[WHAL_COEX_INT_ENABLES] = {WHAL_BMH_MAIN_EN,
                                                               WHAL_BMH_RXMSG_EN,
                                                               WHAL_BMH_SEC_EN,
                                                               WHAL_SMH_EN,
                                                               WHAL_PMH_EN,
                                                               WHAL_LMH_EN,
                                                               WHAL_MCIM_EN,
                                                               WHAL_PTA1_EN,
                                                               WHAL_PTA2_EN};

void whal_coex_int_disable_all(void)
{
    for (uint32_t r : whal_coex_int_enables)
        hwio_write(r, 0);
    hwio_write(WHAL_MCI_INT_MASTER, 0);
}

void whal_coex_service_rearmed(void (*service)(void))
{
    if (service == nullptr)
        return;
    uint32_t saved[WHAL_COEX_INT_ENABLES];
    for (uint32_t i = 0; i < WHAL_COEX_INT_ENABLES; i++)
        saved[i] = hwio_read(whal_coex_int_enables[i]);
    whal_coex_int_disable_all();
    service();
    for (uint32_t i = 0; i < WHAL_COEX_INT_ENABLES; i++)
        hwio_write(whal_coex_int_enables[i], saved[i]);
    hwio_write(WHAL_MCI_INT_MASTER, 0xFFFFFFFFu);
}

void whal_coex_int_restore(void)
{
    const whal_mci_state *st = whal_mci_state_get();
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    const whal_pta_stats *pta = whal_pta_stats_get();
    if (st == nullptr || cfg == nullptr)
        return;
    hwio_write(WHAL_BMH_MAIN_EN, cfg->bmh_mask[WHAL_COEX_BMH_MAIN]);
    hwio_write(WHAL_BMH_RXMSG_EN, cfg->bmh_mask[WHAL_COEX_BMH_RXMSG]);
    hwio_write(WHAL_BMH_SEC_EN, cfg->bmh_mask[WHAL_COEX_BMH_SEC]);
    hwio_write(WHAL_SMH_EN, st->smh_mask);
    hwio_write(WHAL_PMH_EN, st->pmh_mask);
    hwio_write(WHAL_LMH_EN, st->lmh_mask);
    hwio_write(WHAL_MCIM_EN, st->mcim_mask);
    hwio_write(WHAL_PTA1_EN, pta != nullptr ? pta->pta[0].mask : 0);
    hwio_write(WHAL_PTA2_EN, pta != nullptr ? pta->pta[1].mask : 0);
    hwio_write(WHAL_MCI_INT_MASTER, 0xFFFFFFFFu);
}

uint32_t whal_coex_set_debug_flags(uint32_t flags)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr)
        return (flags >> 1) & 1u;
    uint32_t &sec = cfg->bmh_mask[WHAL_COEX_BMH_SEC];
    sec = (flags & 1u) ? sec | 0x1Cu : sec & ~0x1Cu;
    hwio_write(WHAL_BMH_SEC_EN, sec);
    ctx->debug_flags = (uint8_t)(flags & 1u);
    st->lmh_mask = (flags & 4u) ? st->lmh_mask | 0xCu : st->lmh_mask & ~0xCu;
    hwio_write(WHAL_LMH_EN, st->lmh_mask);
    st->sched_log = (uint8_t)((flags >> 1) & 1u);
    st->feature = (uint8_t)((flags >> 3) & 1u);
    return (flags >> 1) & 1u;
}

void whal_pta_int_mask_set(void)
{
    whal_pta_stats *pta = whal_pta_stats_get();
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (pta == nullptr)
        return;
    const uint32_t m = cfg != nullptr && cfg->pta_enabled ? 0xFFu : 0u;
    pta->pta[0].mask = m;
    pta->pta[1].mask = m;
}

void whal_pta_dump_int_stats(uint32_t reset)
{
    whal_pta_stats *pta = whal_pta_stats_get();
    if (pta == nullptr)
        return;
    const uint32_t *a = pta->pta[0].cnt, *b = pta->pta[1].cnt;
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "COEX_PTA_INT_STATS: Pta1BtStomped(%d) Pta1WlanStomped(%d) Pta1BtHighPriFaling(%d) "
             "Pta1BtHighPriRising(%d)",
             a[0],
             a[1],
             a[2],
             a[3]);
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "COEX_PTA_INT_STATS: Pta1BtLowPriFalling(%d) Pta1BtLowPriRising(%d) Pta1BtActiveFalling(%d) "
             "Pta1BtActiveRising(%d)",
             a[4],
             a[5],
             a[6],
             a[7]);
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "COEX_PTA_INT_STATS: Pta2BtStomped(%d) Pta2WlanStomped(%d) Pta2BtHighPriFaling(%d) "
             "Pta2BtHighPriRising(%d)",
             b[0],
             b[1],
             b[2],
             b[3]);
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "COEX_PTA_INT_STATS: Pta2BtLowPriFalling(%d) Pta2BtLowPriRising(%d) Pta2BtActiveFalling(%d) "
             "Pta2BtActiveRising(%d)",
             b[4],
             b[5],
             b[6],
             b[7]);
    if (reset == 1)
        for (uint32_t p = 0; p < 2; p++)
            for (uint32_t i = 0; i < 8; i++)
                pta->pta[p].cnt[i] = 0;
}
