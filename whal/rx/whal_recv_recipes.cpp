/*
 * Receive stop, start and the receive recipes.
 *
 * The stop and start run on the WAL thread that suspends or resumes a
 * MAC's reception; they take no WHAL lock (the address-slot helpers take
 * the register lock for their own writes).  The stop halts the receive PCU
 * (window 0xA220 bit 1) until the start releases it; it clears the four
 * receive address slots at its end, and the start writes the kept ones back.
 * Every busy-wait is bounded: the longest is the stop's two 400 x 10 us
 * drain polls.  The only fatal path is a receive PCU command that stays
 * unanswered twice (source "whal_recv_recipes", line 404), which the WHAL
 * debug override of g_whal_recv_cfg turns into a return on MAC 0.
 *
 * Each step counts in the MAC's receive state record and writes a 24-byte
 * debug trace entry: word 0 holds the step code in bits 0-4 (bits 2-3 also
 * mark a copied PCU status) and a counter in bits 12-19, word 1 the PMAC.
 */
#include "whal/whal_recv_recipes.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_pmm.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recovery.h"
#include "whal/whal_wbm.h"

#define WHAL_RECV_LOG_MODULE 12u
#define WHAL_RECV_LOG_ERR 1u
#define RLOG(fmt, ...) WLAN_LOG(WHAL_RECV_LOG_MODULE, WHAL_RECV_LOG_ERR, fmt, ##__VA_ARGS__)

namespace {

/* Window offsets. */
constexpr uint32_t R_HALT = 0xA220u;        /* bit 1: receive halted */
constexpr uint32_t R_PCU_CMD_EN = 0xC6ACu;  /* bit 0 */
constexpr uint32_t R_PCU_CMD = 0xC66Cu;     /* bit 8: issue */
constexpr uint32_t R_PCU_CMD_ACK = 0xC670u; /* bit 1: done */
constexpr uint32_t R_PCU_FLUSH = 0xC500u;   /* bit 16: flush, bit 17: done, bits 0-15: time */
constexpr uint32_t R_PCU_DRAIN = MAC_STATUS_OFF;
constexpr uint32_t R_TLV_STATUS[4] = {0x11088u, 0x1108Cu, 0x11098u, 0x1109Cu};

/* Fixed registers, PMAC 0 then PMAC 1. */
constexpr uint32_t RXDMA_FLUSH_CTRL[2] = {LREO_RXDMA_FLUSH_CTRL(0), LREO_RXDMA_FLUSH_CTRL(1)}; /* bit 6 */
constexpr uint32_t RXDMA_FILL[2] = {LREO_RXDMA_FILL(0), LREO_RXDMA_FILL(1)};                   /* bits 0-7 */
constexpr uint32_t RXDMA_KICK[2] = {LREO_RXDMA_KICK(0), LREO_RXDMA_KICK(1)};                   /* bit 0, ack bit 1 */
constexpr uint32_t DMA_DRAIN[2] = {DMAC_WLAN_DMA_DRAIN(0), DMAC_WLAN_DMA_DRAIN(1)};            /* bit 0 */
constexpr uint32_t PMAC_STATUS[2] = {DMAC_WLAN_STATUS(0), DMAC_WLAN_STATUS(1)};                /* bits 17, 24 */
constexpr uint32_t PMM_PHY_RESET[2] = {SOC_CMN_PMM_PHY_RESET0, SOC_CMN_PMM_PHY_RESET1};        /* bit 8 */
constexpr uint32_t RXMON_ENABLE[2] = {RXMON_PMAC0_MON, RXMON_PMAC1_MON};                       /* bit 0 */
constexpr uint32_t REO_STATE = LREO_STATE;                                                     /* bits 0-5 */
constexpr uint32_t REO_COUNT = LREO_COUNT;

constexpr uint32_t PMAC_DRAINED = MAC_STATUS_RX_PCU_IDLE;
constexpr uint32_t PMAC_RXMON_BUSY = 1u << 17;
constexpr uint32_t HALT_BIT = 1u << 1;

// Two attempts of 500 polls, 1 us apart, mean an unanswered command costs about 1 ms of
// busy-waiting before the failure path is taken.
constexpr uint32_t PCU_CMD_ATTEMPTS = 2;
constexpr uint32_t PCU_CMD_POLLS = 500;
constexpr uint32_t PCU_CMD_KIND_TRACE_ONLY = 5;
constexpr uint32_t PCU_CMD_FLUSH = 3;
constexpr uint32_t PCU_CMD_ASSERT_LINE = 404;
constexpr uint32_t STOP_FLUSH_REASON = 1;
constexpr uint32_t WBM_CMD_RX_KICK = 33;
constexpr uint32_t PHY_OFF_CMD_KIND = 15;
constexpr uint32_t REO_BUSY_STATE = 24;
constexpr uint32_t REO_BUSY_COUNT = 1999;
/* The channel record's flag byte and its bit that keeps spatial reuse on. */
constexpr uint32_t CHAN_FLAG_BYTE = 12;
constexpr uint8_t CHAN_FLAG_SR = 1u << 3;
constexpr uint32_t REO_CHECKS = 5;
constexpr uint32_t REO_CHECK_US = 50;
constexpr uint32_t HWSCH_TIMEOUT_ON_REASON = 2;

/* Trace step codes (bits 0-4 of word 0). */
enum : uint32_t {
    T_STOP = 1,
    T_STOP_PHY_OFF_FAIL = 2,
    T_STOP_DRAIN_FAIL = 3,
    T_STOP_RINGS_OK = 4,
    T_STOP_END = 5,
    T_START = 6,
    T_START_ACK_FAIL = 7,
    T_START_END = 8,
    T_FLUSH = 9,
    T_FLUSH_STATUS_FAIL = 10,
    T_FLUSH_END = 11,
    T_PCU_CMD = 12,
    T_PCU_CMD_FAIL = 13,
    T_RECV_INIT = 14,
};
constexpr uint32_t TRACE_MODULE = 0x0C0u;
constexpr uint32_t TRACE_PCU_STATUS_FLAG[3] = {0, 1u << 2, 1u << 3};

/* Hardware-tracer marker words. */
constexpr uint32_t MARK_STOP = 0x52001u;
constexpr uint32_t MARK_START = 0x52002u;
constexpr uint32_t MARK_FLUSH = 0x52003u;
constexpr uint32_t MARK_PCU_CMD = 0x52004u;
constexpr uint32_t MARK_INIT = 0x52005u;
constexpr uint32_t HW_TRACER_RECV_FIELD = 11;

uint32_t pm(const whal_dev *dev) { return dev->pmac_id & 1u; }
uint32_t rd(const whal_dev *dev, uint32_t ofs) { return hwio_read((uint32_t)dev->regs + ofs); }
void wr(const whal_dev *dev, uint32_t ofs, uint32_t v) { hwio_write((uint32_t)dev->regs + ofs, v); }
void set_w(const whal_dev *dev, uint32_t ofs, uint32_t bits)
{
    hwio_write_masked((uint32_t)dev->regs + ofs, bits, bits);
}
void clr_w(const whal_dev *dev, uint32_t ofs, uint32_t bits) { hwio_write_masked((uint32_t)dev->regs + ofs, bits, 0); }
void set_r(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, bits); }
void clr_r(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, 0); }

/* Reads addr up to n times, us apart, until a bit of bits is set. */
bool poll(uint32_t addr, uint32_t bits, uint32_t n, int32_t us)
{
    for (uint32_t i = 0; i < n; i++) {
        if ((hwio_read(addr) & bits) != 0)
            return true;
        cmnos_delay_us(us);
    }
    return false;
}

// Gives the statistics block inside the MAC's receive state record. A MAC without a record stops
// the image here, so callers use the pointer without a null test.
whal_recv_stop_stats *stats_of(const whal_dev *dev)
{
    whal_recv_state *s = whal_recv_state_get(dev->mac_id);
    A_ASSERT(s != nullptr);
    return &s->stats;
}

// Guards the per-reason arrays: a reason at or above WHAL_RECV_REASONS is dropped here instead of
// writing past the end. The callers' total counters still include it.
void count_reason(uint32_t *by_reason, uint32_t reason)
{
    if (reason < WHAL_RECV_REASONS)
        by_reason[reason]++;
}

// Merges the step code and counter into word 0 and sends the caller's 24-byte record with words
// 2-5 as they were filled. The counter keeps only its low 8 bits: step 3 with counter 300 stores
// 44 in bits 12-19, giving 0x2C003, so a reader of the trace must allow for wrapping.
void trace(const whal_dev *dev, uint32_t *rec, uint32_t code, uint32_t counter)
{
    rec[0] = (rec[0] & ~0x000FF01Fu) | (code & 0x1Fu) | (counter & 0xFFu) << 12;
    rec[1] = pm(dev);
    wlan_dbg_trace_record(TRACE_MODULE | (code & 0x1Fu), rec[0], 1, rec, 24);
}

// Short form for steps without a prepared record: a and b land in words 2 and 3 and the remaining
// words are zero.
void trace(const whal_dev *dev, uint32_t code, uint32_t counter, uint32_t a = 0, uint32_t b = 0)
{
    uint32_t rec[6] = {0, 0, a, b, 0, 0};
    trace(dev, rec, code, counter);
}

/* The rings the stop checks when the receive PCU does not drain: the
 * status-buffer ring, the receive-DMA source rings and the REO rings. */
uint32_t stop_ring_checks(whal_dev *dev)
{
    uint32_t m = whal_recv_check_statbuf_ring(dev);
    uint32_t type = 0, reo = 0;
    // Only the ring type joins the mask. The function's own result, which tells a newly empty ring
    // from a stuck one, is not used by the stop.
    whal_recv_check_rxdma_rings(dev, &type);
    whal_recv_check_reo_rings(dev, &reo);
    m |= type | reo;
    if (m == 0) {
        trace(dev, T_STOP_RINGS_OK, 0);
        if ((g_whal_recv_cfg.log_flags & 4u) != 0)
            RLOG("whalStopPcuReceive: pmac not idle and no back pressure seen");
    }
    return m;
}

void clear_addr_slots(whal_dev *dev)
{
    for (uint32_t slot = 0; slot < WHAL_STA_ADDR_SLOTS; slot++) {
        // The low register is cleared whole, but only bits 0-15 of the high one, so its upper half
        // keeps its contents. The two parts together cover the 48 bits of a MAC address.
        wr(dev, WHAL_STA_ADDR_LO_OFS(slot), 0);
        clr_w(dev, WHAL_STA_ADDR_HI_OFS(slot), 0xFFFFu);
    }
}

/* The stop's result after its flush failed with status s, r being the
 * result before the flush: 15, or 17 after a PHY-off failure (r itself when
 * the settings keep it).  Unless told to skip it, the REO state is checked
 * up to five times; once the REO is idle the failure is logged, and a PMAC
 * that did not drain gives 16 with the address slots kept (*keep_slots). */
uint32_t flush_failure(whal_dev *dev, uint32_t reason, uint32_t r, uint32_t s, bool *keep_slots)
{
    whal_recv_state *st = whal_recv_state_get(dev->mac_id);
    st->stats.flush_fail++;
    // An earlier PHY-off failure outranks the flush failure, so r = 17 stays 17 and anything else
    // becomes 15.
    uint32_t f = r == WHAL_RECV_STOP_PHY_OFF_FAIL ? WHAL_RECV_STOP_PHY_OFF_FAIL : WHAL_RECV_STOP_FLUSH_FAIL;
    // With bit 2 of the settings flags the flush failure does not change the result. If the stop
    // had been good until now, f is 0 and the next test reports success without looking at the
    // REO.
    if ((g_whal_recv_cfg.flags & 4u) != 0)
        f = r;
    if (f == 0)
        return 0;
    // The global word lasts until the next start on whichever MAC, which clears it; the other two
    // belong to this MAC's record. Any one of them returns the code without the REO wait, the log
    // line or the leak check.
    if (g_whal_recv_cfg.stop_skip_once != 0 || st->stop_skip_check != 0 || st->stop_skip_word != 0)
        return f;
    // Waits at most 5 x 50 us. If the REO is busy on all five looks, the failure code goes back
    // without a log line and the address slots are still cleared by the caller.
    for (uint32_t i = 0; i < REO_CHECKS; i++) {
        const bool busy = (hwio_read(REO_STATE) & 0x3Fu) == REO_BUSY_STATE || hwio_read(REO_COUNT) > REO_BUSY_COUNT;
        if (busy) {
            cmnos_delay_us(REO_CHECK_US);
            continue;
        }
        RLOG("whalStopPcuReceive: RX flush failure  status: 0x%x ", s);
        // This test comes before the PMAC one and so decides when both bits are set: status 0xC
        // gives f (15 or 17) with recover_word non-zero, but 16 with the slots kept when it is
        // zero.
        if ((s & 4u) != 0 && g_whal_recv_cfg.recover_word != 0)
            return f;
        if ((s & 8u) != 0) {
            *keep_slots = true;
            return WHAL_RECV_STOP_PMAC_BUSY;
        }
        // The leak check stands first in the condition, so it runs for reason 5 as well; that
        // reason only suppresses the error trace.
        if (whalRxBufLeakDetect() != 0 && reason != 5)
            cmnos_error_trace_record();
        return f;
    }
    return f;
}

}  // namespace

// Tolerates a null handle by using MAC 0. The word is cut to 20 bits, the width that the MARK_
// values fit in.
void whal_recv_hw_marker(whal_dev *dev, uint32_t word)
{
    const uint32_t mac = dev != nullptr ? dev->mac_id : 0;
    hw_tracer_reg_write(mac, HW_TRACER_RECV_FIELD, word & 0xFFFFFu);
}

void whal_recv_read_pcu_status(whal_dev *dev, uint32_t trace_rec[6], uint32_t reason)
{
    if (reason != 1 && reason != 2)
        return;
    // The copies start at word 2 because trace() writes the PMAC into word 1 and the step code and
    // counter into word 0.
    for (uint32_t i = 0; i < 4; i++)
        trace_rec[2 + i] = rd(dev, R_TLV_STATUS[i]);
    trace_rec[0] |= TRACE_PCU_STATUS_FLAG[reason];
}

// Issues the command by raising bit 8 of the command register and waiting for the acknowledge bit,
// with one retry. Neither code nor kind is written to the PCU: they only label the trace entries,
// and kind 5 returns before the hardware is touched.
void whal_recv_pcu_cmd_sync(whal_dev *dev, uint32_t code, uint32_t kind)
{
    whal_recv_stop_stats *s = stats_of(dev);
    trace(dev, T_PCU_CMD, kind, code);
    if (kind == PCU_CMD_KIND_TRACE_ONLY)
        return;
    whal_recv_hw_marker(dev, MARK_PCU_CMD);
    clr_w(dev, R_PCU_CMD_EN, 1u);
    for (uint32_t attempt = 0; attempt < PCU_CMD_ATTEMPTS; attempt++) {
        s->pcu_cmd_attempts++;
        // The issue bit is still set after an earlier command or attempt, because nothing clears
        // it on the way out. Clearing it first gives each attempt a fresh 0 to 1 change.
        clr_w(dev, R_PCU_CMD, 1u << 8);
        set_w(dev, R_PCU_CMD, 1u << 8);
        if (poll((uint32_t)dev->regs + R_PCU_CMD_ACK, 1u << 1, PCU_CMD_POLLS, 1)) {
            // The acknowledge bit has to be taken down here, or the next command's poll would find
            // it set at once and take it for its own answer.
            clr_w(dev, R_PCU_CMD_ACK, 1u << 1);
            return;
        }
    }
    s->pcu_cmd_fail++;
    trace(dev, T_PCU_CMD_FAIL, s->pcu_cmd_fail, code, kind);
    // All three conditions are needed to carry on after a failed command. The caller gets no
    // result, so a flush then continues as if the command had been answered.
    if (g_whal_recv_cfg.pcu_cmd_dbg != 0 && dev->mac_id == 0 && g_whal_recv_cfg.pcu_cmd_dbg_b != 0)
        return;
    A_ASSERT_SRC_AT(0, "whal_recv_recipes", PCU_CMD_ASSERT_LINE);
}

// Builds the status by starting from failure: bits 1-3 are set at first and each drain that
// completes clears its own. A full success goes 14, 12, 8, 0; a PCU flush that times out while the
// rest drains leaves 1. With every poll running out it busy-waits about 8.2 ms. Callers such as
// whal_recv_flush halt reception first.
uint32_t whal_recv_rx_flush(whal_dev *dev)
{
    const uint32_t p = pm(dev);
    set_r(RXDMA_FLUSH_CTRL[p], 1u << 6);
    const uint32_t v = rd(dev, R_PCU_FLUSH);
    // Keeps the upper half of the register, replaces the time in bits 0-15 with 200 and raises the
    // flush request in the same write, so the request cannot start with an old time.
    wr(dev, R_PCU_FLUSH, (v & 0xFFFF0000u) | 1u << 16 | 200u);
    uint32_t s = poll((uint32_t)dev->regs + R_PCU_FLUSH, 1u << 17, 200, 20) ? 14u : 15u;
    // A fill level of zero is the only case that kicks the receive DMA. Bit 4 can therefore be set
    // only when a kick was tried, and the kick bit is lowered again whether or not it was
    // acknowledged.
    if ((hwio_read(RXDMA_FILL[p]) & 0xFFu) == 0) {
        set_r(RXDMA_KICK[p], 1u);
        cmnos_delay_us(4);
        stats_of(dev)->rxdma_kicks++;
        if ((hwio_read(RXDMA_KICK[p]) & 2u) == 0)
            s |= 1u << 4;
        clr_r(RXDMA_KICK[p], 1u);
    }
    if (poll(DMA_DRAIN[p], 1u, 200, 20))
        s &= ~(1u << 1);
    // The PCU and the PMAC get only 5 x 20 us each, against 200 x 20 us for the PCU flush and the
    // DMA, whose waits come earlier in the sequence.
    if (poll((uint32_t)dev->regs + R_PCU_DRAIN, PMAC_DRAINED, 5, 20))
        s &= ~(1u << 2);
    if (poll(PMAC_STATUS[p], PMAC_DRAINED, 5, 20))
        s &= ~(1u << 3);
    // The flush request and, two lines on, the receive DMA's flush control are withdrawn on
    // success and failure alike, so a failed flush does not leave them asserted for the next one.
    clr_w(dev, R_PCU_FLUSH, 1u << 16);
    hwio_write(DMA_DRAIN[p], 1u);
    clr_r(RXDMA_FLUSH_CTRL[p], 1u << 6);
    return s;
}

void whal_recv_rxmon_idle(whal_dev *dev)
{
    const uint32_t p = pm(dev);
    // PMAC 0 requests with bit 0 and is answered in bit 5; PMAC 1 uses bits 1 and 6. Both share
    // the one RXMON_REQ register, which is why the masked writes matter.
    const uint32_t req = 1u << p, idle = 1u << (5 + p);
    /* Only this PMAC's request bit is set: the other PMAC may be waiting
     * on its own request, which stays. */
    set_r(RXMON_REQ, req);
    // Whether the monitor was on is sampled before the wait of up to 200 us. It only decides if
    // the empty source buffers are worth a log line; the idle request is made either way.
    const bool enabled = (hwio_read(RXMON_ENABLE[p]) & 1u) != 0;
    const bool idled = poll(RXMON_REQ, idle, 10, 20);
    if (enabled && (hwio_read(RXMON_SRC_BUFS) & 0xFFFFu) == 0)
        RLOG(" Host Source Buffers Empty ");
    if (!idled) {
        if (p == 0)
            RLOG(" Failed [pmac0_idle]  to put RXMON Idle!!");
        else
            RLOG(" Failed [pmac1_idle] to put RXMON Idle!!");
    }
    clr_r(RXMON_REQ, req);
}

// Wraps the flush core with the halt, the PCU command and a second chance through the receive
// monitor. The reason only selects a counter and labels the traces; the hardware steps are the
// same for each one. A non-zero status is counted and returned, and the caller decides what to do
// about it.
uint32_t whal_recv_flush(whal_dev *dev, uint32_t reason)
{
    whal_recv_stop_stats *st = stats_of(dev);
    // Bit 7 of RXDMA_CTRL stays set for the whole recipe and is cleared near the end.
    // whal_recv_rxdma_cmd9 brackets its command with the same bit and clears it unconditionally,
    // so the two must not overlap.
    set_r(RXDMA_CTRL, 1u << 7);
    count_reason(st->flush_by_reason, reason);
    // Remembers who owns the halt. Inside whalStopPcuReceive the bit is already set and must
    // survive the flush, or reception would resume in the middle of the stop; a flush called on
    // its own releases what it set.
    const bool was_halted = (rd(dev, R_HALT) & HALT_BIT) != 0;
    set_w(dev, R_HALT, HALT_BIT);
    cmnos_delay_us(20);
    whal_recv_hw_marker(dev, MARK_FLUSH);
    trace(dev, T_FLUSH, reason);

    whal_recv_pcu_cmd_sync(dev, reason, PCU_CMD_FLUSH);
    uint32_t s = whal_recv_rx_flush(dev);
    const uint32_t p = pm(dev);
    // If the PMAC is the part that did not drain and its status bit 17 reads 0, the monitor is put
    // into idle and the drain bit is read once more. Status 8 can become 0 this way; other failure
    // bits are left as they are.
    if ((s & 8u) != 0 && (hwio_read(PMAC_STATUS[p]) & PMAC_RXMON_BUSY) == 0) {
        whal_recv_rxmon_idle(dev);
        if ((hwio_read(PMAC_STATUS[p]) & PMAC_DRAINED) != 0)
            s &= ~8u;
    }
    if (s != 0) {
        st->flush_status_fail++;
        trace(dev, T_FLUSH_STATUS_FAIL, st->flush_status_fail, s);
    }
    if (!was_halted)
        clr_w(dev, R_HALT, HALT_BIT);
    clr_r(RXDMA_CTRL, 1u << 7);
    trace(dev, T_FLUSH_END, reason, s);
    return s;
}

// Halts the PCU first, turns the PHY off, then polls the PCU and the PMAC drain bits in turn and
// flushes if either is late. The result starts at 0 and is changed only by a PHY-off failure or a
// failed flush. The halt stays in force on return, whatever the result, until
// whal_recv_start_pcu_rx releases it.
uint32_t whalStopPcuReceive(whal_dev *dev, uint32_t reason, uint32_t wbm_kick)
{
    whal_recv_stop_stats *st = stats_of(dev);
    const uint32_t p = pm(dev);
    uint32_t r = WHAL_RECV_STOP_OK;
    count_reason(st->stop_by_reason, reason);
    st->stop_count++;
    set_w(dev, R_HALT, HALT_BIT);
    whal_recv_hw_marker(dev, MARK_STOP);
    trace(dev, T_STOP, reason, reason);

    // This PHY command goes out for every reason. Reasons 3 and 5 skip only the WBM kick and the
    // wait for the acknowledgement below.
    hcaBbCmdSel_reset_503(dev->phy_ctx, PHY_OFF_CMD_KIND);
    if (reason != 3 && reason != 5) {
        if (wbm_kick != 0)
            whal_wbm_ctrl_write(dev, WBM_CMD_RX_KICK);
        uint32_t rec[6] = {};
        const uint32_t ack = whal_wmac_wait_tlv_ack(dev, WHAL_PMM_PHY_OFF);
        // The status words are read straight after the wait, before the reset pulse further down
        // can disturb them, though they reach the trace only on a timeout.
        whal_recv_read_pcu_status(dev, rec, 1);
        if (ack != 0) {
            st->phy_off_timeouts++;
            trace(dev, rec, T_STOP_PHY_OFF_FAIL, st->phy_off_timeouts);
            RLOG("whalStopPcuReceive: PHY OFF Timemout");
            // A lost acknowledgement is answered with a set-and-clear pulse on the PHY reset bit
            // and a baseband reset. Only if that reset call returns 0 does the stop record 17;
            // otherwise it goes on as if the PHY had gone off normally.
            set_r(PMM_PHY_RESET[p], 1u << 8);
            clr_r(PMM_PHY_RESET[p], 1u << 8);
            if (phyrf_reset_BbResetCmd503_k11(dev->phy_ctx) == 0)
                r = WHAL_RECV_STOP_PHY_OFF_FAIL;
        }
    }

    bool checked = false;
    uint32_t m = 0;
    // Up to 4 ms for the PCU. The ring checks run only after this timeout, and their mask m
    // decides below whether a flush makes sense.
    if (!poll((uint32_t)dev->regs + R_PCU_DRAIN, PMAC_DRAINED, 400, 10)) {
        st->drain_timeouts++;
        m = stop_ring_checks(dev);
        checked = true;
        trace(dev, T_STOP_DRAIN_FAIL, st->drain_timeouts, m);
    }
    const bool pmac_drained = poll(PMAC_STATUS[p], PMAC_DRAINED, 400, 10);
    // The REO table in the recovery checks contributes bits 7 and 4, and only bit 7 counts here. A
    // mask of 0x80 means the REO side is full, and the flush is skipped; a mask of 0x10 still
    // allows it.
    const bool reo_full = checked && (m & (1u << 6 | 1u << 7)) != 0;
    // Both drained: no flush. PCU late or PMAC late: flush, unless the REO is full. When the REO
    // is full the flush is left out in both cases and r keeps its value, so the stop can return 0
    // although the drain timed out.
    const bool flush = pmac_drained ? checked && !reo_full : !reo_full;
    if (flush) {
        const uint32_t s = whal_recv_flush(dev, STOP_FLUSH_REASON);
        if (s != 0) {
            bool keep_slots = false;
            r = flush_failure(dev, reason, r, s, &keep_slots);
            // This early return leaves out the slot clearing, the end trace and, for reason 1, the
            // scheduler change. Only result 16 comes this way.
            if (keep_slots)
                return r;
        }
    }

    clear_addr_slots(dev);
    trace(dev, T_STOP_END, reason, r);
    if (reason == 1)
        whal_hwsch_timeout_enable(dev, 0);
    return r;
}

// Undoes the stop: releases the halt, waits for the PHY's acknowledgement, restores the address
// slots and sets the scheduler time-outs. A missing acknowledgement is counted and traced but does
// not end the start, so reception is released in every case and the caller gets no result.
void whal_recv_start_pcu_rx(whal_dev *dev, uint32_t reason)
{
    whal_recv_stop_stats *st = stats_of(dev);
    count_reason(st->start_by_reason, reason);
    st->start_count++;
    const uint32_t t0 = (uint32_t)cmnos_time_ms();
    // Reason 1 keeps the PCU halted until the acknowledgement wait is over and releases it further
    // down; the other reasons let reception run before waiting.
    if (reason != 1)
        clr_w(dev, R_HALT, HALT_BIT);
    whal_recv_hw_marker(dev, MARK_START);
    trace(dev, T_START, reason, reason);

    if (reason != 4 && reason != 5) {
        // Selects which acknowledgement to wait for: reason 1 waits for PHY-off, reason 2 for
        // PHY-on and the rest that get here, such as reason 3, for kind 6.
        const uint32_t kind = reason == 1 ? WHAL_PMM_PHY_OFF : reason == 2 ? WHAL_PMM_PHY_ON : 6u;
        uint32_t rec[6] = {};
        const uint32_t ack = whal_wmac_wait_tlv_ack(dev, kind);
        whal_recv_read_pcu_status(dev, rec, 2);
        if (ack != 0) {
            st->start_ack_fail++;
            trace(dev, rec, T_START_ACK_FAIL, st->start_ack_fail);
            cmnos_error_trace_record();
        }
    }
    if (reason == 1)
        clr_w(dev, R_HALT, HALT_BIT);
    whal_reapply_addr_slots(dev);
    whal_hwsch_timeout_enable(dev, reason == HWSCH_TIMEOUT_ON_REASON ? 1u : 0u);

    const uint32_t now = (uint32_t)cmnos_time_ms();
    trace(dev, T_START_END, reason, now - t0);
    // The duration is an unsigned difference, so it holds across a wrap of the 32-bit millisecond
    // count: from 0xFFFFFFFE to 3 gives 5.
    st->last_start_ms = t0;
    st->last_start_dur_ms = now - t0;
    // This word is global, so a start on one MAC also ends the skip for a stop on the other.
    g_whal_recv_cfg.stop_skip_once = 0;
}

/* Runs the receive record's reset, the PCU's masks and settings and its time
 * limits, and re-applies the kept spatial reuse (on a channel whose flag
 * byte at offset 12 has bit 3) and smart-antenna setting.  It does not
 * re-apply the transmit option mode or the DMAC record's flag: this image
 * keeps neither. */
void whal_recv_init(whal_dev *dev, uint32_t reset_flags, const void *chan)
{
    whal_recv_hw_marker(dev, MARK_INIT);
    trace(dev, T_RECV_INIT, reset_flags);
    if ((reset_flags & 1u) != 0) {
        whal_recv_state_init(whal_recv_state_get(dev->mac_id));
        // Fills five consecutive words, 0xC5B4 to 0xC5C4 inclusive, with all ones.
        for (uint32_t ofs = 0xC5B4u; ofs <= 0xC5C4u; ofs += 4)
            wr(dev, ofs, 0xFFFFFFFFu);
        hwio_write(LREO_REG_0500, 0xFFFFFFFFu);
        set_w(dev, 0xC0F4u, 0x108030u);
        set_w(dev, 0xC2A4u, 1u << 25);
        whal_recv_set_misc_cfg(dev->regs, 0, 0);
        // Keeps bits 0-7 and 17-23, clears bits 8-16 and sets bits 24-31; for example 0x00FFFF12
        // becomes 0xFFFE0012.
        wr(dev, 0xC090u, (rd(dev, 0xC090u) & 0x00FE00FFu) | 0xFF000000u);
        set_w(dev, 0xC0BCu, 1u << 26);
    }
    wr(dev, 0xC0A4u, 375);
    wr(dev, 0xC0A8u, 375);
    const whal_recv_state *st = whal_recv_state_get(dev->mac_id);
    if (st == nullptr)
        return;
    // The channel is read as raw bytes, so the flag's offset must stay in step with the WAL's
    // channel record. A null channel skips only the spatial reuse; the smart-antenna setting is
    // still applied.
    const uint8_t *ch = static_cast<const uint8_t *>(chan);
    if (st->sr_active != 0 && ch != nullptr && (ch[CHAN_FLAG_BYTE] & CHAN_FLAG_SR) != 0)
        whal_recv_sr_config(dev, st->non_srg_en, st->srg_en, st->psr_en);
    if (st->smart_ant_enable != 0)
        whal_recv_set_smart_antenna(dev, st->smart_ant_value, 1);
}

/* ---- receive DMA command and REO units ---------------------------------------------- */

namespace {

constexpr uint32_t RXDMA_CMD_NUM = 9;
constexpr uint32_t RXDMA_CMD_POLLS = 600;
constexpr uint32_t DMAC_WORD_A[2] = {DMAC_WLAN_RX_WORD_A(0), DMAC_WLAN_RX_WORD_A(1)};
constexpr uint32_t DMAC_WORD_B[2] = {DMAC_WLAN_RX_WORD_B(0), DMAC_WLAN_RX_WORD_B(1)};

constexpr uint32_t REO_UNITS = 3;
constexpr uint32_t REO_UNIT_VALUE[REO_UNITS] = {
    LRING_SW2RXDMA_BUF_CONS_CTRL, LRING_SW2RXDMA_BUF_MAC1_CONS_CTRL, LRING_SW2RXDMA_BUF2_CONS_CTRL};
constexpr uint32_t REO_UNIT_CTRL[REO_UNITS] = {
    LRING_SW2RXDMA_BUF_MISC, LRING_SW2RXDMA_BUF_MAC1_MISC, LRING_SW2RXDMA_BUF2_MISC};
constexpr uint32_t REO_UNIT_COUNT[REO_UNITS] = {
    LRING_SW2RXDMA_BUF_BASE_HI, LRING_SW2RXDMA_BUF_MAC1_BASE_HI, LRING_SW2RXDMA_BUF2_BASE_HI};
constexpr uint32_t REO_UNIT_CLEAR[REO_UNITS] = {
    LRING_RECV_SRC_RING_HP_REG, LRING_SW2RXDMA_BUF_MAC1_HP_REG, LRING_SW2RXDMA_BUF2_HP_REG};
constexpr uint32_t REO_UNIT_POLLS = 200;
constexpr uint32_t REO_UNIT_POLL_US = 100;
constexpr uint32_t REO_UNIT_ARM_VALUE = 3;
constexpr uint32_t REO_CTRL = LREO_CTRL;

// Bits 8-23 of this register are the field that the recovery checks read as the ring size. The
// callers only test it for zero, to leave out units that are not set up.
uint32_t reo_unit_count(uint32_t unit) { return (hwio_read(REO_UNIT_COUNT[unit]) >> 8) & 0xFFFFu; }

}  // namespace

// Loads both parameter words, then writes the command number, which starts it, so the order must
// stay. A timeout after 6 ms is visible only in the failure counters, since nothing is returned.
void whal_recv_rxdma_cmd9(whal_dev *dev, const whal_rxdma_cmd *cmd)
{
    set_r(RXDMA_CTRL, 1u << 7);
    hwio_write(RXDMA_CMD_W0, cmd->word0);
    // Keeps bits 18-31, sets bits 16 and 17 and puts the field in bits 0-15: an old value of
    // 0xABCD1234 with field 0x0010 becomes 0xABCF0010.
    hwio_write(RXDMA_CMD_W1, (hwio_read(RXDMA_CMD_W1) & 0xFFFC0000u) | 3u << 16 | cmd->field);
    hwio_write(RXDMA_CMD_GO, RXDMA_CMD_NUM);
    if (!poll(RXDMA_CMD_DONE, 1u, RXDMA_CMD_POLLS, 10)) {
        const uint32_t m = dev->mac_id;
        // The range test protects the two-entry register tables and runs before they are indexed.
        // Joining both words with the mask means bit 8 must be set in each of them.
        const bool both = m <= 1 && (hwio_read(DMAC_WORD_A[m]) & hwio_read(DMAC_WORD_B[m]) & (1u << 8)) != 0;
        stats_of(dev)->rxdma_cmd_fail[both ? 0 : 1]++;
    }
    clr_r(RXDMA_CTRL, 1u << 7);
}

// The value goes in before the enable bit changes, so a unit being enabled starts with its new
// value.
void whal_reo_unit_cfg(uint32_t unit, uint32_t enable, uint32_t value)
{
    if (unit >= REO_UNITS)
        return;
    hwio_write(REO_UNIT_VALUE[unit], value);
    hwio_write_masked(REO_UNIT_CTRL[unit], 1u << 6, enable != 0 ? 1u << 6 : 0);
}

uint32_t whal_reo_unit_done(uint32_t unit)
{
    return unit < REO_UNITS ? (hwio_read(REO_UNIT_CTRL[unit]) >> 7) & 1u : 0u;
}

void whal_reo_unit_clear(uint32_t unit)
{
    if (unit >= REO_UNITS)
        return;
    hwio_write_masked(REO_UNIT_CLEAR[unit], 0xFFFFu, 0);
    hwio_write_masked(REO_UNIT_CLEAR[unit] + 4u, 0xFFFFu, 0);
}

// Takes the units one after another: disable, wait, clear. The done bit is tested before each
// delay, so a unit that is already done costs no wait. One that stays busy costs 20 ms and is
// cleared all the same, which makes 60 ms the worst case for the three.
void whal_reo_units_drain(void)
{
    for (uint32_t unit = 0; unit < REO_UNITS; unit++) {
        if (reo_unit_count(unit) == 0)
            continue;
        whal_reo_unit_cfg(unit, 0, 0);
        for (uint32_t i = 0; i < REO_UNIT_POLLS && whal_reo_unit_done(unit) == 0; i++)
            cmnos_delay_us(REO_UNIT_POLL_US);
        whal_reo_unit_clear(unit);
    }
}

void whal_reo_units_arm(void)
{
    for (uint32_t unit = 0; unit < REO_UNITS; unit++)
        if (reo_unit_count(unit) != 0)
            whal_reo_unit_cfg(unit, 1, REO_UNIT_ARM_VALUE);
}

void whal_reo_set_bit0(uint32_t on) { hwio_write_masked(REO_CTRL, 1u, on != 0 ? 1u : 0); }

/* ---- block-ack dump ------------------------------------------------------------------ */

namespace {

constexpr uint32_t R_BA_SEL = 0xC468u;
constexpr uint32_t R_BA_DATA = 0xC46Cu;
constexpr uint32_t R_BA_VALID[3] = {0xCE78u, 0xCE7Cu, 0xCE80u};
constexpr uint32_t R_BA_RELEASE = 0xC5A8u; /* bit 1: request, bit 2: done */
constexpr uint32_t BA_SEL_READ = 9;
constexpr uint32_t BA_COUNT_MAX = 14;
constexpr uint32_t BA_RELEASE_POLLS = 9;
constexpr uint32_t BA_NO_ENTRY = 2;
constexpr uint32_t BA_RELEASE_FAIL = 17;
constexpr uint32_t BA_STOP_REASON = 3;
constexpr uint32_t BA_START_REASON = 4;

/* Valid TA/TID entries: the set bits of the first valid word, then of the
 * second and third while the running count exceeds 31 and 63. */
uint32_t ba_valid_count(const whal_dev *dev, uint32_t *last_idx)
{
    uint32_t n = (uint32_t)__builtin_popcount(rd(dev, R_BA_VALID[0]));
    *last_idx = 0;
    // The running count must pass 31 before the second word is read and 63 before the third. With
    // 32 bits set in the first word and 5 in the second the count is 37 and the third is not read.
    // With 31 or fewer in the first, set bits in later words are not counted.
    for (uint32_t i = 1; i < 3 && n > 32 * i - 1; i++) {
        n += (uint32_t)__builtin_popcount(rd(dev, R_BA_VALID[i]));
        *last_idx = i;
    }
    return n;
}

}  // namespace

// Works in two phases on the MAC's record: a call that finds no buffer allocates one and leaves
// reception alone, and later calls do the dump between a stop and a start. The buffer is kept for
// reuse, so each dump overwrites the entries of the one before.
uint32_t whal_recv_rxpcu_ba_dump(whal_dev *dev, uint32_t mode, uint32_t print)
{
    (void)mode;
    whal_recv_state *st = whal_recv_state_get(dev->mac_id);
    A_ASSERT(st != nullptr);
    if (st->ba_buf == nullptr) {
        // Bits 11-18 of the setting give the number of entries, so the buffer takes at most 255 x
        // 148 bytes. With zero entries no buffer is made, and each later call comes back here and
        // returns 0.
        st->ba_entries = (g_whal_recv_cfg.ba_dump_cfg >> 11) & 0xFFu;
        if (st->ba_entries != 0)
            st->ba_buf = static_cast<uint8_t *>(
                cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, st->ba_entries * WHAL_RECV_BA_ENTRY_BYTES, 0));
        return 0;
    }
    const uint32_t stop = whalStopPcuReceive(dev, BA_STOP_REASON, 0);
    if (stop != 0) {
        RLOG("RXPCU_BA_DBG: HALT_RX: Failed, stop_status: %d", stop);
        return stop;
    }
    const uint32_t t0 = (uint32_t)cmnos_time_us();
    // Selecting an entry and reading its data are separate register accesses, so the lock is held
    // across the whole loop to keep another user from changing the selection between them.
    whal_lock(dev->mac_id);
    uint32_t last_idx = 0, n;
    if (g_whal_recv_cfg.ba_dump_count >= 1 && g_whal_recv_cfg.ba_dump_count <= BA_COUNT_MAX) {
        // A count of 1 to 14 from the settings replaces the hardware's count for one dump and is
        // then zeroed. The last valid-word index is reported as 0 in that case.
        n = g_whal_recv_cfg.ba_dump_count;
        g_whal_recv_cfg.ba_dump_count = 0;
    } else {
        n = ba_valid_count(dev, &last_idx);
    }
    // The buffer size has the last word: a forced count of 14 with room for 8 entries reads 8.
    // Without this limit the copy below would run past the allocation.
    if (n > st->ba_entries)
        n = st->ba_entries;
    constexpr uint32_t words = WHAL_RECV_BA_ENTRY_BYTES / 4;
    for (uint32_t i = 0; i < n; i++) {
        // The entry index sits from bit 4 upwards beside the read code, so entry 2 is selected
        // with 0x29. Its 37 words then appear at consecutive offsets from R_BA_DATA.
        wr(dev, R_BA_SEL, BA_SEL_READ | i << 4);
        for (uint32_t w = 0; w < words; w++) {
            const uint32_t v = rd(dev, R_BA_DATA + 4 * w);
            memcpy(st->ba_buf + i * WHAL_RECV_BA_ENTRY_BYTES + 4 * w, &v, 4);
        }
    }
    wr(dev, R_BA_SEL, 0);
    uint32_t ret = 0;
    if ((g_whal_recv_cfg.ba_dump_flags & (1u << 6)) != 0) {
        set_w(dev, R_BA_RELEASE, 1u << 1);
        if (poll((uint32_t)dev->regs + R_BA_RELEASE, 1u << 2, BA_RELEASE_POLLS, 1))
            clr_w(dev, R_BA_RELEASE, 1u << 1);
        else
            ret = BA_RELEASE_FAIL;
    }
    whal_unlock(dev->mac_id);
    // An empty dump takes precedence over a failed release: with no entry the result is 2 even if
    // 17 was set just above.
    if (n == 0)
        ret = BA_NO_ENTRY;
    RLOG("RXPCU_BA_DBG: ret: %d, end_time-start_time: %dus, TA/TID READ : ta_tid_cnt: %d, bmap_last_reg_idx: %d",
         ret,
         (uint32_t)cmnos_time_us() - t0,
         n,
         last_idx);
    // Has to come after the unlock, because the start writes the address slots back through
    // helpers that take the register lock themselves.
    whal_recv_start_pcu_rx(dev, BA_START_REASON);
    if (print != 0 && n != 0)
        RLOG("RXPCU_BA_DBG: Reading Bitmap from %d - %d", 0u, n - 1);
    return ret;
}
