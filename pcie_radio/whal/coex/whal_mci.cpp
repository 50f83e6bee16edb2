/*
 * The MCI link to the Bluetooth controller (see whal_mci.h).
 *
 * GPM receive: the hardware writes 16-byte messages into a 40-entry ring
 * and moves its write index; the SMH handler walks the slots from the
 * software index to it, hands each filled slot to the coexistence code,
 * refills it with 0xFE and moves the software index on.  An index the
 * hardware reports above the ring is an MCI error: nothing is walked and
 * the link is resynchronised.
 *
 * Power: the power byte of whal_coex_state holds each MAC's request and
 * powered bits; the sequence state says whether the link is up.  Power-up
 * brings the block up from scratch; link on/off and power change move one
 * MAC; resynchronisation re-initialises the block after a bus error.
 */
#include "pcie_radio/whal/coex/whal_mci.h"

#include <cstring>

#include "chips/pcie/coex.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_coex_io.h"
#include "pcie_radio/whal/coex/whal_mws.h"
#include "pcie_radio/whal/whal_dev.h"

whal_mci_ctx *g_whal_mci_ctx;

namespace {

constexpr uint32_t k_index_bad = 0xFFu;

whal_mci_ctx *ctx() { return g_whal_mci_ctx; }
whal_coex_state *st() { return g_whal_coex_state; }

bool logging() { return ctx() != nullptr && ctx()->log_enable; }

bool any_powered() { return st() != nullptr && (st()->power & 0x70u); }

void busywait_us(uint32_t us) { kora_busywait_us(us); }

uint32_t ring_word(uint32_t slot, uint32_t w)
{
    uint32_t v;
    memcpy(&v, ctx()->ring + GPM_ENTRY_BYTES * slot + 4 * w, 4);
    return v;
}

void ring_clear_slot(uint32_t slot)
{
    const uint32_t e = GPM_EMPTY_WORD;
    memcpy(ctx()->ring + GPM_ENTRY_BYTES * slot + 4, &e, 4);
}

/* Walks n slots from sw, delivering the filled ones; true when the walk
 * ran (no recovery). */
bool ring_walk(uint32_t sw, uint32_t n, bool overflow)
{
    whal_mci_ctx *m = ctx();
    if (m->recovery != 0) {
        if (logging())
            PCIE_LOG(0, 5, "ERROR_COEX_MCI_GPM: Drop GPM, Recovery in progress: SWGpmIndex(%u) NumGPM(%u)", sw, n);
        return false;
    }
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t slot = (sw + k) % GPM_RING_ENTRIES;
        if (ring_word(slot, 1) == GPM_EMPTY_WORD) {
            m->empty_gpm++;
            if (overflow && logging())
                PCIE_LOG(0, 5, "ERROR_COEX_MCI_GPM: invalid GPM");
        } else if (m->gpm_rx != nullptr) {
            uint32_t msg[4];
            memcpy(msg, m->ring + GPM_ENTRY_BYTES * slot, sizeof msg);
            m->gpm_rx(msg);
        }
        ring_clear_slot(slot);
    }
    return true;
}

/* The indexes, or false after handling an index above the ring. */
bool indexes(uint32_t *hw, uint32_t *sw)
{
    *hw = whal_mci_get_hw_gpm_index();
    *sw = whal_mci_smh_get_sw_gpm_index();
    if (*hw != k_index_bad && *sw != k_index_bad)
        return true;
    PCIE_LOG(0, 5, "COEX_GENERIC_ERROR: GPM index out of range hw(%u) sw(%u)", *hw, *sw);
    whal_mci_resync();
    return false;
}

uint32_t pending_of(uint32_t hw, uint32_t sw)
{
    uint32_t n = (hw - sw + (hw < sw ? GPM_RING_ENTRIES : 0)) & 0xFFFFu;
    return n < GPM_RING_ENTRIES ? n : GPM_RING_ENTRIES;
}

uint32_t popcount_into(uint32_t *counters, uint32_t n, uint32_t bits)
{
    uint32_t c = 0;
    for (uint32_t b = 0; b < n; b++)
        if (bits & (1u << b)) {
            counters[b]++;
            c++;
        }
    return c;
}

}  // namespace

/* ---- attach and set-up ---------------------------------------------------------------------- */

void whal_mci_attach_ext(void)
{
    whal_mci_ctx *m = static_cast<whal_mci_ctx *>(cmnos_allocram_default(sizeof(whal_mci_ctx)));
    if (m == nullptr)
        cmnos_assert_fail("whal_coex_init_ext", "whal_mci_attach_ext", __LINE__);
    memset(m, 0, sizeof *m);
    m->sched_buf = static_cast<uint8_t *>(cmnos_allocram_base_with_alignment_recurse(1, WHAL_MCI_SCHED_BYTES, 64));
    m->ring = static_cast<uint8_t *>(cmnos_allocram_base_with_alignment_recurse(1, WHAL_MCI_RING_BYTES, 64));
    if (m->sched_buf == nullptr || m->ring == nullptr)
        cmnos_assert_fail("whal_coex_init_ext", "whal_mci_attach_ext", __LINE__);
    memset(m->sched_buf, 0xFE, WHAL_MCI_SCHED_BYTES);
    memset(m->ring, 0xFE, WHAL_MCI_RING_BYTES);
    m->sched_entries = WHAL_MCI_SCHED_ENTRIES;
    m->cfg_a = COEX_AB_DEFAULT_A;
    m->cfg_b = COEX_AB_DEFAULT_B;
    kora_mutex_init(&m->lock);
    g_whal_mci_ctx = m;
}

void whal_mci_coex_init(uint32_t full)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr || m->sched_buf == nullptr)
        return;
    memset(m->sched_buf, 0xFE, WHAL_MCI_SCHED_BYTES);
    coex_rmw(COEX_SCHED_INFO_CTRL, 7u << 21 | 7u << 29, 1u);
    coex_rmw(COEX_SCHED_INFO_CTRL, 0, 1u << 7);
    whal_coex_set_weights(&m->weights[1]);
    for (uint32_t i = 0; i < COEX_PRIOS; i++)
        coex_wr(COEX_PRIO0 + 4 * i, COEX_PRIO_INIT_VALUE);
    coex_rmw(COEX_CTRL2, 0xFu << 5 | 1u << 31, 1u);
    if (full) {
        coex_seq_begin();
        coex_seq_masked(COEX_A201F4, 0, 3u);
        coex_seq_masked(COEX_SCHED_SEL, 1u << 10, 1u << 10);
        coex_seq_masked(COEX_CTRL, 1u << 7, 1u << 7);
        coex_seq_end();
        coex_field(COEX_CTRL3, 0, 11, COEX_CTRL3_DEFAULT);
        coex_rmw(COEX_CTRL, 0, 1u << 2);
        coex_seq_begin();
        coex_seq_masked(COEX_A2011C, 100, 0xFFFFu);
        coex_seq_masked(COEX_A20084, 100u << 16, 0xFFFF0000u);
        coex_seq_masked(COEX_A20080, 500u << 16, 0xFFFF0000u);
        coex_seq_masked(COEX_A2007C, 0xFFFFu, 0xFFFFu);
        coex_seq_masked(COEX_A20078, 500u << 16, 0xFFFF0000u);
        coex_seq_masked(WCI2_UART_CFG, 119u, 0x3FFu);
        coex_seq_end();
        const uint32_t opt = g_whal_coex_hw != nullptr ? g_whal_coex_hw->mci_opt & 1u : 0;
        coex_rmw(COEX_OPT_A2006C, 1u | 1u << 8, opt | opt << 8);
        coex_field(COEX_CTRL3, 12, 23, 0x80);
        coex_field(COEX_A20074, 16, 23, 0xF5);
    }
    for (uint32_t i = 0; i < COEX_AB_PAIRS; i++) {
        coex_wr(COEX_AB_WORD0 + 8 * i, i < 2 ? m->cfg_a : m->cfg_b);
        coex_wr(COEX_AB_WORD0 + 8 * i + 4, COEX_AB_SECOND);
    }
    coex_rmw(BMH_A21070, ~0x1FFu, 1u);
}

/* ---- GPM ------------------------------------------------------------------------------------ */

uint32_t whal_mci_get_hw_gpm_index(void)
{
    const uint32_t v = coex_rd(GPM_HW_INDEX) & 0xFFu;
    return v > GPM_RING_ENTRIES ? k_index_bad : v;
}

uint32_t whal_mci_smh_get_sw_gpm_index(void)
{
    const uint32_t v = coex_rd(GPM_SW_INDEX) & 0xFFu;
    return v > GPM_RING_ENTRIES ? k_index_bad : v;
}

void whal_mci_smh_update_sw_gpm_index(uint32_t index)
{
    if (index > GPM_RING_ENTRIES)
        cmnos_assert_fail("whal_coex_gpm", "whal_mci_smh_update_sw_gpm_index", __LINE__);
    coex_field(GPM_SW_INDEX, 0, 7, index);
}

void whal_mci_gpm_receive(void)
{
    if (ctx() == nullptr || ctx()->ring == nullptr)
        return;
    uint32_t hw, sw;
    if (!indexes(&hw, &sw))
        return;
    ring_walk(sw, pending_of(hw, sw), false);
    whal_mci_smh_update_sw_gpm_index(hw % GPM_RING_ENTRIES);
}

void whal_mci_gpm_overflow(void)
{
    if (ctx() == nullptr || ctx()->ring == nullptr)
        return;
    uint32_t hw, sw;
    if (!indexes(&hw, &sw))
        return;
    uint32_t n = pending_of(hw, sw);
    const uint32_t len = coex_rd(GPM_LEN) & 0xFFu;
    uint32_t next = hw % GPM_RING_ENTRIES;
    if (n == 0 && len != 0) {
        n = len < GPM_RING_ENTRIES ? len : GPM_RING_ENTRIES;
        next = hw == 0 ? GPM_RING_ENTRIES - 1 : hw - 1;
    }
    const bool ran = ring_walk(sw, n, true);
    whal_mci_smh_update_sw_gpm_index(next);
    if (ran && ctx()->after_gpm != nullptr)
        ctx()->after_gpm();
}

void whal_mci_gpm_ring_arm(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr || m->ring == nullptr) {
        if (logging())
            PCIE_LOG(0, 5, "NULL: Buffers not allocated");
        return;
    }
    memset(m->ring, 0xFE, WHAL_MCI_RING_BYTES);
    const uint64_t bus = convert_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m->ring)));
    coex_seq_begin();
    coex_seq_masked(GPM_ADDR_LO, static_cast<uint32_t>(bus), 0xFFFFFFFCu);
    coex_seq_masked(GPM_ADDR_HI, static_cast<uint32_t>(bus >> 32), 0x1Fu);
    coex_seq_masked(GPM_HW_INDEX, 0, 0xFFu);
    coex_seq_masked(GPM_SW_INDEX, 0, 0xFFu);
    coex_seq_masked(GPM_HW_INDEX, GPM_RING_ENABLE, GPM_RING_ENABLE);
    coex_seq_masked(GPM_LEN, GPM_RING_ENTRIES, 0xFFu);
    coex_seq_end();
}

uint32_t whal_coex_gpm_send(const uint32_t *msg)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr || st() == nullptr || msg == nullptr)
        return 0;
    m->bt_awake = coex_rd(MCI_BT_AWAKE) & 1u;
    if (!any_powered() || m->req_pending || !m->bt_awake) {
        if (m->init_done)
            PCIE_LOG(0,
                     5,
                     "ERROR_COEX_MCI_GPM: AnyMacPowerUp (%u) IsMCIBusPaused (%u), whal_mci_get_sleep_state(%u), "
                     "SleepOverride(%u), IsMciHWBusy",
                     any_powered() ? 1u : 0u,
                     m->req_pending,
                     m->bt_awake,
                     st()->override_flag);
        else if (logging())
            PCIE_LOG(0, 5, "ERROR_COEX_MCI_GPM: ERROR - MCI Init is NOT complete ! Dropping GPM - 0x%x", msg[0]);
        return 0;
    }
    if (m->send_busy)
        whal_mci_wait_send_done();
    coex_seq_begin();
    coex_seq_plain(GPM_TX_W0, msg[0]);
    coex_seq_plain(GPM_TX_W3, msg[3]);
    coex_seq_plain(GPM_TX_W2, msg[2]);
    coex_seq_plain(GPM_TX_W1, msg[1]);
    coex_seq_masked(GPM_TX_CTRL, GPM_TX_REQ, GPM_TX_REQ | 0xCu);
    coex_seq_end();
    m->send_busy = 1;
    return 1;
}

void whal_mci_wait_send_done(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr)
        return;
    for (uint32_t i = 0;; i++) {
        const uint32_t v = coex_rd(GPM_TX_CTRL);
        if (!(v & GPM_TX_REQ) || (v & GPM_TX_DONE)) {
            m->send_busy = 0;
            return;
        }
        if (i == m->retry_count)
            break;
        busywait_us(m->retry_delay_us);
    }
    PCIE_LOG(0, 5, "COEX_GENERIC_ERROR: MCIIntfTimeout(%u)", static_cast<uint32_t>(m->retry_count));
    m->send_busy = 0;
    whal_mci_resync();
}

/* ---- interrupt units ------------------------------------------------------------------------ */

void whal_coex_smh_handler(uint32_t status)
{
    uint32_t e = 0;
    if (status & 1u << 7)
        e |= 0x40;
    if (status & 1u << 3)
        e |= 0x20;
    if (status & 1u << 8)
        e |= 0x80;
    if (status & 1u << 9)
        e |= 0x100;
    if (e != 0 && logging())
        PCIE_LOG(0, 5, "WHAL_COEX_SMH_HNDLR: Error(0x%x)", e);
}

uint32_t WHAL_COEX_SMH_ISR(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr)
        return 0;
    uint32_t err = 0, passes = 0;
    uint32_t s = coex_rd(SMH_RAW) & m->act_smh & 0x3FFu;
    while (s != 0) {
        if (++passes > m->loop_bound) {
            err |= 16;
            break;
        }
        popcount_into(m->smh_count, 10, s & (1u | 2u | 4u | 16u | 128u | 512u));
        coex_wr(SMH_CLR, s);
        whal_coex_smh_handler(s);
        if (s & 1u << 3) {
            err |= 1;
            whal_mci_gpm_overflow();
            whal_mci_gpm_ring_arm();
        } else if (s & 1u << 9) {
            err |= 2;
            whal_mci_gpm_overflow();
            whal_mci_gpm_ring_arm();
        } else if (s & 1u << 2) {
            whal_mci_gpm_receive();
        } else if (s & 1u << 7) {
            err |= 4;
        } else if (s & 1u << 8) {
            err |= 8;
        }
        s = coex_rd(SMH_RAW) & m->act_smh & 0x3FFu;
    }
    if (err != 0 && logging())
        PCIE_LOG(0, 5, "WHAL_COEX_SMH_ISR: Error(0x%x)", err);
    return err;
}

namespace {

void bmh_link_sched(whal_mci_ctx *m)
{
    const uint32_t base = coex_rd(MCI_TIME_BASE) - 200u;
    const uint32_t start = coex_rd(BMH_LINK_START) + base;
    const uint32_t stop = coex_rd(BMH_LINK_STOP) + base;
    const uint32_t data = coex_rd(BMH_LINK_DATA);
    const uint32_t prio = (data >> 11) & 0xFFu;
    const int32_t txp = static_cast<int8_t>((data >> 19) & 0xFFu);
    const uint32_t tag = data >> 28, tx = (data >> 27) & 1u, link = (data >> 3) & 0xFFu;
    if (m->sched_log) {
        PCIE_LOG(0,
                 3,
                 "WAL_COEX_SCHED_LINKID: sched_info start 0x%x, stop 0x%x wbts 0x%x curts 0x%x ",
                 start,
                 stop,
                 base,
                 coex_rd(MCI_TIME_BASE));
        PCIE_LOG(0,
                 3,
                 "WAL_COEX_SCHED_LINKID: Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)",
                 prio,
                 tag,
                 tx,
                 txp,
                 link,
                 stop - start);
    }
    whal_coex_hw *h = g_whal_coex_hw;
    if (link <= 254 && h != nullptr && h->hooks[82] != nullptr)
        h->hooks[82](link, data, start, stop);
}

void bmh_sched_entries(whal_mci_ctx *m)
{
    uint32_t n = (coex_rd(COEX_SCHED_INFO_CTRL) >> COEX_SCHED_INFO_COUNT_SHIFT) & COEX_SCHED_INFO_COUNT_MASK;
    const uint32_t keep = n < WHAL_MCI_SCHED_ENTRIES ? n : WHAL_MCI_SCHED_ENTRIES;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t w[4] = {coex_rd(COEX_SCHED_INFO_W0),
                         coex_rd(COEX_SCHED_INFO_W1),
                         coex_rd(COEX_SCHED_INFO_W2),
                         coex_rd(COEX_SCHED_INFO_W3)};
        if (i < keep)
            memcpy(m->sched_buf + 16 * i, w, sizeof w);
        if (m->sched_log) {
            PCIE_LOG(0,
                     3,
                     "WAL_COEX_SCHED_INFO: sched_info start 0x%x, stop 0x%x wbts 0x%x",
                     w[0],
                     w[1],
                     coex_rd(MCI_TIME_BASE));
            PCIE_LOG(0,
                     3,
                     "WAL_COEX_SCHED_INFO: i=%u Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)",
                     i,
                     (w[2] >> 11) & 0xFFu,
                     w[2] >> 28,
                     (w[2] >> 27) & 1u,
                     static_cast<int32_t>(static_cast<int8_t>((w[2] >> 19) & 0xFFu)),
                     (w[2] >> 3) & 0xFFu,
                     w[1] - w[0]);
        }
    }
}

/* The continuous information's fields: priority, link id, channel,
 * power and the Bluetooth clock index. */
struct cont_info {
    uint32_t prio, link, ch, idx;
    int32_t pwr;
};

cont_info cont_read()
{
    const uint32_t ci = coex_rd(BMH_CONT_INFO);
    return {ci & 0xFFu,
            (ci >> 8) & 0xFu,
            (ci >> 12) & 0x7Fu,
            (ci >> 19) & 0x1Fu,
            static_cast<int32_t>(static_cast<int8_t>(ci >> 24))};
}

void bmh_cont_info(uint32_t msg)
{
    const uint32_t kind = (msg >> 2) & 7u;
    cont_info c = cont_read();
    PCIE_LOG(0,
             3,
             "WAL_COEX_CONT_INFO: MCI - INFO|NACK|RST|TX[0x%x]: Prio(%u), LinkId(%u) Ch(%u) Rssi_pwr(%d) "
             "btClock|priIdx[0x%x] nack_wght(%u) ",
             kind,
             c.prio,
             c.link,
             c.ch,
             c.pwr,
             c.idx,
             0u);
    if (g_whal_coex_hw == nullptr || !g_whal_coex_hw->detailed_log)
        return;
    c = cont_read();
    PCIE_LOG(0,
             3,
             "WAL_COEX_CONT_INFO: INFO|NACK|RST|TX[0x%x]: Prio(%u), LinkId(%u) Ch(%u) Rssi_pwr(%d) "
             "btClock|priIdx[0x%x] nack_wght(%u) ",
             kind,
             c.prio,
             c.link,
             c.ch,
             c.pwr,
             c.idx,
             0u);
    uint32_t valid = 0;
    hca_radio_component *r = hca_radio_component_get(WHAL_COEX_MAC_NONE, &valid);
    if (!(g_whal_coex_state->dbg_flags & 1u) || r == nullptr || !valid)
        return;
    /* Three trace words of 24 bits each: kind and priority; link id and
     * channel; power and clock index. */
    const uint32_t flag = r->first_byte != 0;
    const uint32_t words[4] = {0xDEA0BEADu,
                               0xDEu << 24 | kind << 8 | c.prio,
                               0xDEu << 24 | c.link << 8 | c.ch,
                               0xDEu << 24 | (static_cast<uint32_t>(c.pwr) & 0xFFu) << 8 | c.idx};
    for (uint32_t w : words)
        ftmIf_ResetCmd_53A(r, flag, w);
}

}  // namespace

uint32_t WHAL_COEX_BMH_ISR(void)
{
    whal_mci_ctx *m = ctx();
    whal_coex_state *s = st();
    if (m == nullptr || s == nullptr)
        return 0;
    uint32_t err = 0, passes = 0;
    for (;;) {
        uint32_t i0 = coex_rd(BMH_INT_RAW) & s->bmh_int_mask & 0xBFFFFAFBu;
        if (!m->init_done)
            i0 &= ~(1u << 3);
        const uint32_t msg = coex_rd(BMH_MSG_RAW) & s->bmh_msg_mask & 0xFFCu;
        const uint32_t i1 = coex_rd(BMH_INT1_RAW) & s->bmh_int1_mask & 0x7FFFFFFFu;
        if ((i0 | msg | i1) == 0)
            break;
        if (++passes > m->loop_bound) {
            PCIE_LOG(0, 5, "COEX_MCI_ISR_IntRaw: BMH ISR overflow");
            err |= 1u << 20;
            break;
        }
        coex_wr(BMH_INT_RAW, i0);
        coex_wr(BMH_MSG_RAW, msg);
        coex_wr(BMH_INT1_RAW, i1);
        popcount_into(m->bmh_count, 32, i0 & 0xBFFFFE38u);
        popcount_into(m->bmh_msg_count, 12, msg & 0xFCu);
        if (msg & 1u << 7)
            bmh_link_sched(m);
        if (msg & 1u << 5)
            bmh_sched_entries(m);
        if (msg & 1u << 3) {
            m->blank_start = coex_rd(MCI_TIME_BASE);
            m->in_blanking = 1;
            m->blank_count++;
            whal_coex_set_2c648(s->dev, 1);
        }
        if (msg & 1u << 4) {
            m->blank_end = coex_rd(MCI_TIME_BASE);
            m->in_blanking = 0;
            whal_coex_set_2c648(s->dev, 0);
            const uint32_t d = m->blank_end - m->blank_start;
            m->blank_total += d;
            PCIE_LOG(0,
                     3,
                     "WAL_COEX_CONT_INFO: blanking last_blanking_duration:%u total_blanking_duration:%u",
                     d,
                     m->blank_total);
        }
        if (msg & 0x1Cu)
            bmh_cont_info(msg);
        if ((i0 & 1u << 3) && m->recovery == 0)
            whal_mci_hook400(1, 0);
        if (i1 & 1u << 1) {
            const uint32_t c0 = coex_rd(BMH_BT_CLK0), c1 = coex_rd(BMH_BT_CLK1);
            const bool changed = c0 != m->bt_clk[0] || c1 != m->bt_clk[1];
            m->bt_clk[0] = c0;
            m->bt_clk[1] = c1;
            whal_coex_pulse_a20130();
            if (changed && g_whal_coex_hw != nullptr && g_whal_coex_hw->hooks[6] != nullptr)
                g_whal_coex_hw->hooks[6](1, 0, 0, 0);
        }
        err |= (i0 & 3u) | ((i0 >> 3) & 1u) << 2 | ((i0 >> 6) & 1u) << 3 | ((i0 >> 7) & 1u) << 4 |
               ((i0 >> 31) & 1u) << 5 | (i1 & 1u) << 6 | ((i1 >> 18) & 0x3FFu) << 7 | ((i1 >> 28) & 1u) << 11 |
               ((i1 >> 29) & 1u) << 18 | ((i1 >> 30) & 1u) << 19;
    }
    if ((err & ~(1u << 20)) != 0 && logging())
        PCIE_LOG(0, 5, "WHAL_COEX_BMH_HNDLR: Error(0x%x)", err);
    if (passes != 0 && logging())
        PCIE_LOG(0,
                 1,
                 "WHAL_COEX_BMH_ISR: Tx(%u) Rx(%u) BmhIntRaw(0x%x) BmhRxMsgRaw(0x%x) BmhInt1Raw(0x%x) invalid_hdr(%u) "
                 "cont_info_to(%u)",
                 m->bmh_count[3],
                 m->bmh_count[4],
                 coex_rd(BMH_INT_RAW),
                 coex_rd(BMH_MSG_RAW),
                 coex_rd(BMH_INT1_RAW),
                 m->bmh_count[9],
                 m->bmh_count[5]);
    return err;
}

namespace {

/* Bits 6-8 as 1-7 and bit 9 as 8. */
uint32_t unit_err(uint32_t s) { return ((s >> 6) & 7u) | ((s >> 9) & 1u) << 3; }

}  // namespace

uint32_t WHAL_COEX_LMH_ISR(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr)
        return 0;
    uint32_t err = 0, passes = 0;
    uint32_t s = coex_rd(LMH_RAW) & m->act_lmh & 0x3FFu;
    while (s != 0) {
        if (++passes > m->loop_bound) {
            PCIE_LOG(0, 5, "COEX_MCI_ISR_IntRaw: LMH ISR overflow");
            err |= 16;
            break;
        }
        popcount_into(m->lmh_count, 2, s);
        coex_wr(LMH_CLR, s);
        if (s & 2u) {
            const uint32_t l = coex_rd(LNA_STATUS);
            PCIE_LOG(0,
                     3,
                     "COEX_LNA_LOCK_INFO: gain_idx = %d, lna_in_use= %d, lna_bt_lock= %d",
                     (l >> 4) & 0xFu,
                     (l >> 1) & 1u,
                     l & 1u);
        }
        err |= unit_err(s);
        s = coex_rd(LMH_RAW) & m->act_lmh & 0x3FFu;
    }
    if ((err & 15u) != 0 && logging())
        PCIE_LOG(0, 5, "WHAL_COEX_LMH_HNDLR: Error(0x%x)", err & 15u);
    return err;
}

uint32_t COEX_MCIM_ISR(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr)
        return 0;
    uint32_t err = 0, passes = 0;
    uint32_t s = coex_rd(MCIM_RAW) & m->act_mcim & 0xFFFFFu;
    while (s != 0) {
        if (++passes > m->loop_bound) {
            PCIE_LOG(0, 5, "COEX_MCIM_ISR: Error(0x%x)", 1u);
            return err | 1u;
        }
        coex_wr(MCIM_CLR, s);
        if (logging())
            PCIE_LOG(0, 5, "WHAL_COEX_MCIM_HNDLR: Error(0x%x)", s);
        if (s & 1u << 11) {
            m->mcim_bit11++;
            m->mcim_error = 1;
            err |= 1;
        } else if (s & 0xFFu) {
            if (m->send_busy)
                whal_mci_wait_send_done();
            m->log_enable = 0;
            err |= 1;
            whal_mci_resync();
        }
        s = coex_rd(MCIM_RAW) & m->act_mcim & 0xFFFFFu & ~(1u << 11);
    }
    if (err != 0)
        PCIE_LOG(0, 5, "COEX_MCIM_ISR: Error(0x%x)", err);
    return err;
}

uint32_t WHAL_COEX_PMH_ISR(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr)
        return 0;
    uint32_t err = 0, passes = 0;
    uint32_t s = coex_rd(PMH_RAW) & m->act_pmh & 0xFFFu;
    while (s != 0) {
        if (++passes > m->loop_bound) {
            PCIE_LOG(0, 5, "COEX_MCI_ISR_IntRaw: PMH ISR overflow");
            err |= 16;
            break;
        }
        coex_wr(PMH_CLR, s);
        if (s & 1u) {
            whal_coex_sync_bt_state();
            if (m->bt_awake) {
                whal_mci_hook416(3);
                if (!logging())
                    whal_mci_hook416(0);
                whal_mci_hook400(2, 0);
            }
        }
        if (s & 2u)
            whal_coex_sync_bt_state();
        if (s & 1u << 7)
            PCIE_LOG(0, 5, "BTCOEX_DBG_MCI_1: No CONT_INFO/RST msg received after sys waking message");
        err |= unit_err(s);
        s = coex_rd(PMH_RAW) & m->act_pmh & 0xFFFu;
    }
    if ((err & 15u) != 0 && logging())
        PCIE_LOG(0, 5, "WHAL_COEX_PMH_ERR: err(0x%x)", err & 15u);
    return err;
}

/* ---- masks ---------------------------------------------------------------------------------- */

void whal_mci_int_clear_all(void)
{
    coex_wr(BMH_INT_RAW, ~(1u << 2 | 1u << 8 | 1u << 10 | 1u << 30));
    coex_wr(BMH_MSG_RAW, 0xFFCu);
    coex_wr(BMH_INT1_RAW, 0x7FFFFFFFu);
    for (uint32_t r : {SMH_CLR, PMH_CLR, LMH_CLR, MCIM_CLR, MWS_CLR0, MWS_CLR1, MWS_CLR2, MWS_CLR3})
        coex_wr(r, 0xFFFFFFFFu);
    coex_wr(MWS_A2300C, 3);
}

void whal_mci_int_disable_all(void)
{
    for (uint32_t r :
         {BMH_INT_EN, BMH_MSG_EN, BMH_INT1_EN, SMH_EN, PMH_EN, LMH_EN, MCIM_EN, MWS_CTL0, MWS_CTL1, MWS_CTL2, MWS_CTL3})
        coex_wr(r, 0);
}

void whal_mci_int_enable_all(void)
{
    whal_mci_ctx *m = ctx();
    whal_coex_state *s = st();
    if (m == nullptr || s == nullptr)
        return;
    coex_wr(BMH_INT_EN, s->bmh_int_mask);
    coex_wr(BMH_MSG_EN, s->bmh_msg_mask);
    coex_wr(BMH_INT1_EN, s->bmh_int1_mask);
    coex_wr(SMH_EN, m->act_smh);
    coex_wr(PMH_EN, m->act_pmh);
    coex_wr(LMH_EN, m->act_lmh);
    coex_wr(MCIM_EN, m->act_mcim);
    whal_mws_restore_masks();
}

void whal_mci_lmh_enable(uint32_t)
{
    if (ctx() == nullptr)
        return;
    ctx()->act_lmh = ctx()->mask_lmh;
    coex_wr(LNA_A26004, 5000);
    coex_wr(LNA_A26008, 5000);
}

void whal_mci_mcim_enable(uint32_t)
{
    if (ctx() == nullptr)
        return;
    coex_rmw(MCIM_BUS0, 0x1Fu << 5 | 0x7FFFu << 17, 31u << 5);
    coex_rmw(MCIM_BUS1, 0xFFu << 3 | 0x7FFu << 21, 16u << 3);
    coex_wr(MCIM_A25008, 2303);
    ctx()->act_mcim = ctx()->mask_mcim;
}

void whal_mci_pmh_enable(uint32_t)
{
    if (ctx() == nullptr)
        return;
    coex_wr(MCI_PWR_A2A008, 255);
    ctx()->act_pmh = ctx()->mask_pmh;
}

void whal_coex_bt_cal_ctrl(void)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr || !((coex_rd(SMH_RAW) & 6u) || (coex_rd(PMH_RAW) & 3u)))
        return;
    kora_mutex_lock(&m->lock);
    if (m->int_poll != nullptr)
        m->int_poll(0);
    kora_mutex_unlock(&m->lock);
}

void whal_coex_dbg_init(uint32_t value)
{
    whal_mci_ctx *m = ctx();
    whal_coex_state *s = st();
    if (m == nullptr || s == nullptr)
        return;
    s->bmh_msg_mask = (s->bmh_msg_mask & ~0x1Cu) | ((value & 1u) ? 0x1Cu : 0);
    coex_wr(BMH_MSG_EN, s->bmh_msg_mask);
    m->act_lmh = (m->act_lmh & ~2u) | ((value & 4u) ? 2u : 0);
    coex_wr(LMH_EN, m->act_lmh);
    if (g_whal_coex_hw != nullptr)
        g_whal_coex_hw->detailed_log = value & 1u;
    m->sched_log = (value >> 1) & 1u;
    m->dbg2 = (value >> 3) & 1u;
}

void whal_coex_set_log_enable(uint32_t value)
{
    if (ctx() != nullptr)
        ctx()->log_enable = value != 0;
}

uint32_t whal_mci_hook400(uint32_t value, uint32_t arg)
{
    whal_mci_ctx *m = ctx();
    if (m == nullptr || m->hook400 == nullptr)
        return value;
    return m->hook400(value, arg, m);
}

void whal_mci_hook416(uint32_t value)
{
    whal_mci_ctx *m = ctx();
    if (m != nullptr && m->hook416 != nullptr)
        m->hook416(value, 0, 0, m);
}
