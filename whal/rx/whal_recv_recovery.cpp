/*
 * Receive recovery checks.
 *
 * Called on the WAL thread that handles receive errors and recovery, and by
 * the receive stop when the receive PCU does not drain; nothing here takes
 * a lock.  The checks only read ring pointers, sizes, status and debug
 * words that the hardware moves: they compare and report them and never
 * index with them.  The recovery record's last empty head and its time are
 * written only by the empty-ring checks.  Nothing here stops the image: a
 * finding is a result code, a log line, a trace entry or an error trace.
 */
#include "whal/whal_recv_recovery.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_intr.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_recv_tlv.h"

#define WHAL_RECV_LOG_MODULE 12u
#define WHAL_RECV_LOG_ERR 1u
#define RLOG(fmt, ...) WLAN_LOG(WHAL_RECV_LOG_MODULE, WHAL_RECV_LOG_ERR, fmt, ##__VA_ARGS__)

/* The host interface's count of the WMI messages waiting to go out, which
 * HTC registers at its start; without it the empty-ring report says 0. */
static uint32_t (*whal_recv_wmi_pending_fn)(uint32_t instance);

void whal_recv_wmi_pending_fn_set(uint32_t (*fn)(uint32_t instance))
{
    // The release store pairs with the acquire load below, so a thread that sees the new pointer
    // also sees what was written before it was registered.
    __atomic_store_n(&whal_recv_wmi_pending_fn, fn, __ATOMIC_RELEASE);
}

static uint32_t whal_recv_wmi_pending(void)
{
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if the registration changes in between.
    uint32_t (*fn)(uint32_t) = __atomic_load_n(&whal_recv_wmi_pending_fn, __ATOMIC_ACQUIRE);
    return fn != nullptr ? fn(0) : 0u;
}

namespace {

/* A ring's registers: enable (non-zero when set up), size (bits 8-23),
 * head and tail (bits 0-15). */
struct ring_regs {
    uint32_t enable, size, head, tail;
};

struct rxdma_ring {
    uint32_t type;
    // Selected with idx(), so MAC 0 takes the first set of registers and any other MAC the second.
    ring_regs regs[2]; /* MAC 0, other MAC */
};

// The order carries meaning: the check stops at the first empty ring, and its log text is chosen
// by position because entries 1 and 3 share one type. A new ring needs a matching case there. The
// link ring lists the same registers twice, as both MACs share it.
const rxdma_ring k_rxdma_rings[] = {
    {WHAL_RECV_RING_SW2RXDMA_BUF,
     {{LRING_BASE, LRING_SW2RXDMA_BUF_BASE_HI, LRING_RECV_SRC_RING_HP_REG, LRING_SW2RXDMA_BUF_TP_REG},
      {LRING_SW2RXDMA_BUF_MAC1_GROUP,
       LRING_SW2RXDMA_BUF_MAC1_BASE_HI,
       LRING_SW2RXDMA_BUF_MAC1_HP_REG,
       LRING_SW2RXDMA_BUF_MAC1_TP_REG}}},
    {WHAL_RECV_RING_FW2RXDMA,
     {{LRING_FW2RXDMA_GROUP, LRING_FW2RXDMA_BASE_HI, LRING_FW2RXDMA_HP_REG, LRING_FW2RXDMA_TP_REG},
      {LRING_FW2RXDMA_MAC1_GROUP,
       LRING_FW2RXDMA_MAC1_BASE_HI,
       LRING_FW2RXDMA_MAC1_HP_REG,
       LRING_FW2RXDMA_MAC1_TP_REG}}},
    {WHAL_RECV_RING_WBM2RXDMA_LINK,
     {{LRING_WBM2RXDMA_LINK_GROUP,
       LRING_WBM2RXDMA_LINK_BASE_HI,
       LRING_WBM2RXDMA_LINK_HEAD_REG,
       LRING_WBM2RXDMA_LINK_TAIL_REG},
      {LRING_WBM2RXDMA_LINK_GROUP,
       LRING_WBM2RXDMA_LINK_BASE_HI,
       LRING_WBM2RXDMA_LINK_HEAD_REG,
       LRING_WBM2RXDMA_LINK_TAIL_REG}}},
    {WHAL_RECV_RING_FW2RXDMA,
     {{LRING_FW2RXDMA2_GROUP, LRING_FW2RXDMA2_BASE_HI, LRING_FW2RXDMA2_HP_REG, LRING_FW2RXDMA2_TP_REG},
      {LRING_FW2RXDMA2_MAC1_GROUP,
       LRING_FW2RXDMA2_MAC1_BASE_HI,
       LRING_FW2RXDMA2_MAC1_HP_REG,
       LRING_FW2RXDMA2_MAC1_TP_REG}}},
};

const ring_regs k_statbuf_ring[2] = {
    {LRING_RX_STATBUF_GROUP, LRING_RX_STATBUF_BASE_HI, LRING_RX_STATBUF_HP_REG, LRING_RX_STATBUF_TP_REG},
    {LRING_RX_STATBUF_MAC1_GROUP,
     LRING_RX_STATBUF_MAC1_BASE_HI,
     LRING_RX_STATBUF_MAC1_HP_REG,
     LRING_RX_STATBUF_MAC1_TP_REG},
};

struct reo_ring {
    // A result bit, not a ring number. Two entries below both use bit 7, so the mask does not tell
    // them apart, and whalStopPcuReceive skips its flush when that bit is set.
    uint32_t mask;
    uint32_t enable[2], head[2], tail[2];
};

const reo_ring k_reo_rings[] = {
    {1u << 7,
     {LRING_RXDMA2REO_GROUP, LRING_RXDMA2REO_GROUP},
     {LRING_RXDMA2REO_HEAD_REG, LRING_RXDMA2REO_HEAD_REG},
     {LRING_RXDMA2REO_TAIL_REG, LRING_RXDMA2REO_TAIL_REG}},
    {1u << 4,
     {LRING_RXDMA2REO_B_GROUP, LRING_RXDMA2REO_B_MAC1_GROUP},
     {LRING_RXDMA2REO_B_HEAD_REG, LRING_RXDMA2REO_B_MAC1_HEAD_REG},
     {LRING_RXDMA2REO_B_TAIL_REG, LRING_RXDMA2REO_B_MAC1_TAIL_REG}},
    {1u << 7,
     {LRING_RXDMA2WBM_GROUP, LRING_RXDMA2WBM_GROUP},
     {LRING_RXDMA2WBM_HEAD_REG, LRING_RXDMA2WBM_HEAD_REG},
     {LRING_RXDMA2WBM_TAIL_REG, LRING_RXDMA2WBM_TAIL_REG}},
};
constexpr uint32_t REO_STATUS_OFS = 0xCu;
// A ring counts as full when its status word has nothing set above bit 15. The word lies 0xC past
// the ring's enable register.
constexpr uint32_t REO_FULL_MAX = 0xFFFFu;

constexpr uint32_t RING_THRESHOLD_REG = RXDMA_RING_THRESHOLD_REG; /* bits 0-15, microseconds */

constexpr uint32_t TRACE_MODULE = 0x0C0u;
constexpr uint32_t T_RING_EMPTY = 20;
constexpr uint32_t T_REO_FULL = 21;

// One snapshot serves both MACs; each hang check overwrites it, so a reader must take it before
// the next check runs.
whal_recv_rxdma_snapshot g_snapshot;

uint32_t idx(const whal_dev *dev) { return dev->mac_id != 0 ? 1u : 0u; }
uint32_t rd_w(const whal_dev *dev, uint32_t ofs) { return hwio_read((uint32_t)dev->regs + ofs); }

// Both the receive state and its recovery record must exist, otherwise the image stops here. The
// ring checks call this only after finding an empty ring, so a missing record goes unnoticed while
// the rings are healthy.
whal_recv_recovery *recovery_of(const whal_dev *dev)
{
    whal_recv_state *s = whal_recv_state_get(dev->mac_id);
    A_ASSERT(s != nullptr && s->recovery != nullptr);
    return s->recovery;
}

// Word 0 holds the step code with the PMAC from bit 8 up, and at most seven payload words follow.
// The recorded length tracks the payload: three words give 16 bytes, seven give 32.
void trace(const whal_dev *dev, uint32_t code, const uint32_t *words, uint32_t n)
{
    uint32_t rec[8] = {};
    rec[0] = code | (uint32_t)dev->pmac_id << 8;
    for (uint32_t i = 0; i < n && i < 7; i++)
        rec[1 + i] = words[i];
    wlan_dbg_trace_record(TRACE_MODULE | code, rec[0], 1, rec, 4 * (1 + (n < 7 ? n : 7)));
}

/* A set-up ring whose head equals its tail, or whose tail is a whole ring
 * ahead of its head. */
bool ring_empty(const ring_regs &r, uint32_t *head, uint32_t *tail)
{
    // A ring that is not set up counts as not empty, and head and tail are left untouched.
    if (hwio_read(r.enable) == 0)
        return false;
    const uint32_t size = (hwio_read(r.size) >> 8) & 0xFFFFu;
    *head = hwio_read(r.head) & 0xFFFFu;
    *tail = hwio_read(r.tail) & 0xFFFFu;
    // The indices may differ by one full turn: with size 0x400, head 0x10 and tail 0x410 the ring
    // is empty just as when both are 0x10. The sum is taken in 32 bits, so two 16-bit values
    // cannot wrap it.
    return *head == *tail || (*tail > *head && *head + size == *tail);
}

/* More than 1.5 x the MAC's threshold since the recorded time; the product
 * is taken in 64 bits, so a record older than 71 minutes still counts. */
bool past_threshold(const whal_recv_recovery *rec, uint32_t now_ms)
{
    const uint32_t t = hwio_read(RING_THRESHOLD_REG) & 0xFFFFu;
    // The elapsed milliseconds are turned into microseconds to match the threshold. With a
    // threshold of 1000 the limit is 1500, so 1 ms is not past it and 2 ms is. The unsigned
    // subtraction stays right across a wrap of the millisecond clock.
    return (uint64_t)(now_ms - rec->last_empty_ms) * 1000u > (uint64_t)t + t / 2;
}

}  // namespace

// Reports an empty status-buffer ring as a bit that the stop ORs into its mask. It does not
// separate empty from stuck as the receive-DMA check does; an unmoved head just leaves the record
// as it is.
uint32_t whal_recv_check_statbuf_ring(whal_dev *dev)
{
    uint32_t head = 0, tail = 0;
    if (!ring_empty(k_statbuf_ring[idx(dev)], &head, &tail))
        return 0;
    whal_recv_recovery *rec = recovery_of(dev);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    RLOG("FW2RXDMA_STATBUF ring empty");
    const uint32_t w[3] = {WHAL_RECV_RING_STATBUF, now, head << 16 | tail};
    trace(dev, T_RING_EMPTY, w, 3);
    RLOG("ring type [0x%x] empty error ts-0x%x, pre hp:0x%x, ts 0x%x, hp 0x%x, tp 0x%x",
         WHAL_RECV_RING_STATBUF,
         now,
         rec->last_empty_hp,
         rec->last_empty_ms,
         head,
         tail);
    // The record holds one head and one time per MAC, shared with the receive-DMA ring check. When
    // the stop runs both and this one refreshes the time, the check that follows sees almost no
    // time passed and reports empty, not stuck.
    if (past_threshold(rec, now) && head != rec->last_empty_hp) {
        rec->last_empty_hp = head;
        rec->last_empty_ms = now;
    }
    return WHAL_RECV_RING_STATBUF;
}

// Reports the first empty ring in table order; rings after it are not looked at. The type goes out
// through out, while the return value says whether the ring is merely empty or has stayed at the
// same head for longer than the threshold.
uint32_t whal_recv_check_rxdma_rings(whal_dev *dev, uint32_t *out)
{
    *out = 0;
    uint32_t head = 0, tail = 0;
    const rxdma_ring *ring = nullptr;
    for (const rxdma_ring &r : k_rxdma_rings) {
        if (ring_empty(r.regs[idx(dev)], &head, &tail)) {
            ring = &r;
            break;
        }
    }
    if (ring == nullptr)
        return WHAL_RECV_RING_OK;

    *out = ring->type;
    // Uses the position in the table, since the type alone cannot tell the two FW2RXDMA entries
    // apart.
    switch (ring - k_rxdma_rings) {
    case 0: RLOG("SW2RXDMA_BUF ring empty"); break;
    case 1: RLOG("FW2RXDMA_BUF ring empty"); break;
    case 2: RLOG("WBM2RXDMA_LINK ring empty"); break;
    default: RLOG("FW2RXDMA_LINK ring empty"); break;
    }
    whal_recv_recovery *rec = recovery_of(dev);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    const uint32_t w[3] = {ring->type, now, head << 16 | tail};
    trace(dev, T_RING_EMPTY, w, 3);

    uint32_t result = WHAL_RECV_RING_EMPTY;
    // The old head and time are saved first, because the refresh below would otherwise make the
    // log line show the new values as the previous ones.
    const uint32_t pre_hp = rec->last_empty_hp, pre_ts = rec->last_empty_ms;
    // Within the threshold the record is left alone and the ring is just empty. Past it, a head
    // that has moved since the last record means the ring was refilled and ran dry again, so the
    // record starts afresh; an unmoved head means it is stuck.
    if (past_threshold(rec, now)) {
        if (head != rec->last_empty_hp) {
            rec->last_empty_hp = head;
            rec->last_empty_ms = now;
        } else {
            result = WHAL_RECV_RING_STUCK;
        }
    }
    RLOG("ring type [0x%x] empty error ts-0x%x, pre hp:0x%x, ts 0x%x, hp 0x%x, tp 0x%x",
         ring->type,
         now,
         pre_hp,
         pre_ts,
         head,
         tail);
    if ((ring->type & WHAL_RECV_RING_FW2RXDMA) != 0)
        RLOG("ring type [0x%x] wmi pending:%d, empty %x", ring->type, whal_recv_wmi_pending(), result);
    return result;
}

// Collects the bits of all full rings, but head and tail are overwritten on each hit, so the
// report shows those of the last full ring in the table only.
void whal_recv_check_reo_rings(whal_dev *dev, uint32_t *out)
{
    *out = 0;
    uint32_t head = 0, tail = 0;
    for (const reo_ring &r : k_reo_rings) {
        const uint32_t en = r.enable[idx(dev)];
        if (hwio_read(en) == 0 || hwio_read(en + REO_STATUS_OFS) > REO_FULL_MAX)
            continue;
        *out |= r.mask;
        head = hwio_read(r.head[idx(dev)]) & 0xFFFFu;
        tail = hwio_read(r.tail[idx(dev)]) & 0xFFFFu;
    }
    if (*out == 0)
        return;
    uint32_t hp1 = 0, tp1 = 0, hp4 = 0, tp4 = 0;
    whal_recv_ring_hp_tp(1, &hp1, &tp1);
    whal_recv_ring_hp_tp(4, &hp4, &tp4);
    const uint32_t ring1 = tp1 | hp1 << 16, ring4 = tp4 | hp4 << 16;
    RLOG("ring [0x%x] full ts-0x%x, hp 0x%x, tp 0x%x, reo2sw1: 0x%x, reo2sw4:0x%x, reo2tcl:0x%x, rxdma2sw:0x%x",
         *out,
         0u,
         head,
         tail,
         ring1,
         ring4,
         0u,
         0u);
    const uint32_t w[7] = {*out, (uint32_t)cmnos_time_ms(), head << 16 | tail, ring1, ring4, 0, 0};
    trace(dev, T_REO_FULL, w, 7);
}

/* ---- receive DMA and receive PCU hangs --------------------------------------------- */

const whal_recv_rxdma_snapshot *whal_recv_rxdma_snapshot_get(void) { return &g_snapshot; }

// Gathers evidence into the shared snapshot and judges whether the receive DMA has stopped moving.
// The verdict is left in the stuck field; the function itself resets nothing and records at most
// an error trace.
void whal_recv_rxdma_hang_check(whal_dev *dev)
{
    whal_recv_rxdma_snapshot *s = &g_snapshot;
    *s = whal_recv_rxdma_snapshot{};
    whal_mac_err_get(dev, 0, &s->err0);
    // The selector must be written before the data register is read, since it chooses what the
    // next line returns.
    hwio_write_masked(RXDMA_DEBUG_SEL, 0x1Fu, 21u);
    const uint32_t d = hwio_read(RXDMA_DEBUG_DATA);
    s->dbg_d = d;
    s->dbg_e = hwio_read(RXDMA_RXOLE_R1_SM_STATES);

    uint32_t stat_reg = 0;
    bool read_stat = false;
    if (dev->pmac_id == 1) {
        const uint32_t a = (hwio_read(DMAC_TLV_READY) >> 10) & 1u;
        const uint32_t p = (hwio_read(DMAC_WLAN_DMA_DRAIN(1)) >> 8) & 1u;
        const uint32_t q = (hwio_read(DMAC_WLAN_STATUS(1)) >> 7) & 1u;
        s->bits = a | p << 1 | q << 2;
        // The counter is sampled unless bit 7 of the PMAC status is set, or p is set with debug
        // bit 5 set and bit 7 clear. PMAC 0 below applies the same rule to debug bits 4 and 6.
        read_stat = (p == 0 || (d & 0x20u) == 0 || (d & 0x80u) != 0) && q == 0;
        stat_reg = DMCMN_RX_STAT_PMAC1;
    } else if (dev->pmac_id == 0) {
        const uint32_t a = (hwio_read(DMAC_PMAC0_TLV_READY) >> 10) & 1u;
        const uint32_t b = (hwio_read(DMAC_DMCMN_CH_CFG) >> 18) & 0x3Fu;
        const uint32_t c = (hwio_read(RXDMA_DMCMN_CFG) >> 18) & 1u;
        const uint32_t p = (hwio_read(DMAC_WLAN_DMA_DRAIN(0)) >> 8) & 1u;
        const uint32_t q = (hwio_read(DMAC_WLAN_STATUS(0)) >> 7) & 1u;
        // The layout differs from PMAC 1: here p and q sit in bits 2 and 3, c takes bit 1 and the
        // 6-bit b starts at bit 8. With a = 1, p = 1 and b = 3 the word is 0x305.
        s->bits = a | c << 1 | p << 2 | q << 3 | b << 8;
        // Written as the negation of the cases that need no sampling: a and b zero with c set, the
        // p and debug-bit case, or q set.
        read_stat = !((a == 0 && b == 0 && c == 1) || (p == 1 && (d & 0x10u) != 0 && (d & 0x40u) == 0) || q == 1);
        stat_reg = DMCMN_RX_STAT_PMAC0;
    }
    if (dev->pmac_id > 1) {
        s->stuck = 1;
    } else if (read_stat) {
        for (uint32_t i = 0; i < 3; i++) {
            if (i != 0)
                cmnos_delay_us(5);
            s->reads[i] = hwio_read(stat_reg) & 0xFFu;
        }
        // Three equal non-zero samples over about 10 us mean stuck: 4, 4, 4 does, while 4, 4, 5
        // shows movement and 0, 0, 0 means nothing is waiting. If sampling was skipped, the
        // cleared snapshot leaves this at 0.
        s->stuck = s->reads[0] == s->reads[1] && s->reads[1] == s->reads[2] && s->reads[0] != 0;
    }
    if ((s->err0 & 8u) != 0 && g_whal_recv_cfg.recover_word == 0 && s->stuck != 0)
        cmnos_error_trace_record();
}

// Stores the PPDU id and four state words in the MAC's capture record, replacing the previous
// capture. It only reads the hardware, so the hang handler can call it on any path.
void whal_recv_capture_rxpcu_fsm_data(whal_dev *dev)
{
    whal_recv_state *s = whal_recv_state_get(dev->mac_id);
    A_ASSERT(s != nullptr && s->capture != nullptr);
    whal_recv_capture *c = s->capture;
    c->ppdu_id = rd_w(dev, 0xC508u);
    for (uint32_t i = 0; i < 4; i++)
        c->fsm_status[i] = rd_w(dev, 0xD0C8u + 4 * i);
    RLOG("whal_recv_capture_rxpcu_fsm_data ppdu_id 0x%x fsm_status_0 0x%x fsm_status_1 0x%x fsm_status_2 0x%x "
         "fsm_status_3 0x%x",
         c->ppdu_id,
         c->fsm_status[0],
         c->fsm_status[1],
         c->fsm_status[2],
         c->fsm_status[3]);
}

uint32_t whalIsRxpcuGseWdogWar(whal_dev *dev)
{
    hwio_write((uint32_t)dev->regs + 0xD0BCu, 0xA0000028u);
    cmnos_delay_us(100);
    const uint32_t lower = rd_w(dev, 0xD0C4u), upper = rd_w(dev, 0xD0C0u);
    RLOG("whalIsRxpcuGseWdogWar testbus_lower 0x%x testbus_upper 0x%x", lower, upper);
    // Only the low four bits of the lower word decide, and the value 9 is the match; the upper
    // word is just logged.
    return (lower & 0xFu) == 9u ? 1u : 0u;
}

uint32_t whal_recv_err6_get(whal_dev *dev)
{
    uint32_t e = 0;
    whal_mac_err_get(dev, WHAL_MAC_INT_RXPCU1, &e);
    return e;
}

// Works through the error bits from specific to general and returns a different code for most
// outcomes: 14, 15 and 18 for recognised states, 17 after a register pulse, 8 after flushes and 9
// when no pattern fits. Each path also captures the state words for later diagnosis.
uint32_t whalRecvPcu0HangHandler(whal_dev *dev)
{
    uint32_t e5 = 0, e6 = 0;
    whal_mac_err_get(dev, WHAL_MAC_INT_RXPCU0, &e5);
    whal_mac_err_get(dev, WHAL_MAC_INT_RXPCU1, &e6);
    whal_recv_recovery *rec = recovery_of(dev);
    const uint32_t regs = (uint32_t)dev->regs;

    if ((e5 & (1u << 15)) != 0) {
        if ((rd_w(dev, 0xCCACu) & (1u << 16)) != 0) {
            RLOG("RXPCU WDOG ERR long dur set , status of S6_RXPCU1 mask 0x%x", e6);
            // The error bit is cleared only if the value read at entry had it set. The enable-like
            // bit in 0xCCAC goes down afterwards, so this branch is not taken again until
            // something sets it.
            if ((e6 & (1u << 16)) != 0)
                whal_mac_err_clear(dev, WHAL_MAC_INT_RXPCU1, 1u << 16);
            hwio_write_masked(regs + 0xCCACu, 1u << 16, 0);
            whal_recv_capture_rxpcu_fsm_data(dev);
            return (e5 & (1u << 16)) != 0 ? 15u : 14u;
        }
        const uint32_t a = rd_w(dev, 0xD0C8u), b = rd_w(dev, 0xD0CCu), c = rd_w(dev, 0xD0D0u);
        const uint32_t code = (e5 & (1u << 16)) != 0 ? 15u : 18u;
        // Compares bits 5-14 of the second state word, so 0x1245 matches as well as 0x1240. Three
        // zero words count as idle instead. Any other state gives no counter and falls through to
        // the tests below.
        uint32_t *counter = (b & 0x7FE0u) == 0x1240u       ? &rec->fsm_stuck_count
                            : (a == 0 && b == 0 && c == 0) ? &rec->fsm_idle_count
                                                           : nullptr;
        if (counter != nullptr) {
            hwio_write_masked(regs + 0xC2ACu, 0xFFFF0000u, 0);
            hwio_write_masked(regs + 0xC2B0u, 0xFFFF0000u, 0);
            (*counter)++;
            whal_recv_capture_rxpcu_fsm_data(dev);
            return code;
        }
    }
    // Catches bit 16 alone, and also together with bit 15 when no state pattern matched. Past this
    // point bit 16 is known to be clear.
    if ((e5 & (1u << 16)) != 0) {
        whal_recv_capture_rxpcu_fsm_data(dev);
        return 15;
    }
    const uint32_t g = whalIsRxpcuGseWdogWar(dev);
    // Both probes run every time, even when the first has matched, because the flushes below
    // depend on the combination. If both hit, a reason 4 flush comes first and a reason 1 flush
    // follows.
    const uint32_t h = whalRxpcuWdogInterruptWar(dev);
    if (h != 0) {
        whal_recv_flush(dev, 4);
        if (g == 1)
            whal_recv_flush(dev, 1);
    } else if (g == 1) {
        whal_recv_flush(dev, 1);
    } else {
        whal_recv_capture_rxpcu_fsm_data(dev);
        if ((e5 & (1u << 15)) != 0) {
            // Takes the 13-bit field to zero for 10 us and then loads 0x200. Only bit 15 with
            // neither probe matching gets here.
            hwio_write_masked(regs + 0xC9F4u, 0x1FFFu, 0);
            cmnos_delay_us(10);
            hwio_write_masked(regs + 0xC9F4u, 0x1FFFu, 0x200u);
            return 17;
        }
        if (g_whal_recv_cfg.recover_word != 0) {
            RLOG("whalRecvPcu0HangHandler WDOG ERR : issued rx flush ");
            whal_recv_flush(dev, 1);
        } else {
            cmnos_error_trace_record();
        }
        return 9;
    }
    RLOG("whalRecvPcu0HangHandler WDOG ERR : issued rx flush fsm_stuck_count 0x%x", rec->fsm_stuck_count);
    whal_mac_err_clear(dev, WHAL_MAC_INT_RXPCU1, 1u << 16);
    whal_recv_capture_rxpcu_fsm_data(dev);
    return 8;
}

/* ---- back-pressure and SFM ------------------------------------------------------------ */

uint32_t whal_recv_rxdma_dest_backpressure_check(void)
{
    const uint32_t a = hwio_read(LREO_DEST_BP_A), b = hwio_read(LREO_DEST_BP_B);
    const uint32_t c = hwio_read(LREO_DEST_BP_STATE_A), d = hwio_read(LREO_DEST_BP_STATE_B);
    constexpr uint32_t bp = 1u << 12 | 1u << 13 | 1u << 15;
    // States 7 and 19 in the low five bits rule the pressure out, so both state words have to show
    // something else.
    const auto ok_state = [](uint32_t w) {
        const uint32_t s = w & 0x1Fu;
        return s != 7 && s != 19;
    };
    // Both directions must show bits 12, 13 and 15 together: 0xB000 in each word qualifies, 0x9000
    // in either does not.
    if ((a & bp) == bp && (b & bp) == bp && ok_state(c) && ok_state(d)) {
        const whal_recv_state *st = whal_recv_state_get(0);
        const uint32_t now = (uint32_t)cmnos_time_ms();
        // These conditions gate only the error trace; the result is 9 whether or not they hold.
        // The time comes from MAC 0's recovery record, so an empty ring seen within the last 9 ms
        // there keeps the trace from being recorded.
        if (st != nullptr && st->recovery != nullptr && now - st->recovery->last_empty_ms > 9 &&
            (hwio_read(LRING_RXDMA2REO_MISC) & (1u << 6)) != 0 && g_whal_recv_cfg.recover_word == 0)
            cmnos_error_trace_record();
        return 9;
    }
    RLOG("SUNDRAONE#131 - Ignore RXDMA destination ring backpressure: [%x] [%x]", (a >> 12) & 0x1Fu, (b >> 12) & 0x1Fu);
    return 5;
}

// Returns 1 when the receive buffer's word count looks frozen. Each sample is compared with the
// first reading and counts only if it is unchanged, non-zero and taken while the MAC reports
// receive idle.
uint32_t whal_recv_sfm_pending_check(uintptr_t regs, uint32_t n)
{
    const uint32_t base = (uint32_t)regs;
    const uint32_t count = hwio_read(base + MAC_RX_SFM_DWORDS_OFF) & MAC_RX_SFM_DWORDS_MASK;
    uint32_t same = 0;
    // Takes up to n + 1 samples for n matches, so one miss is allowed: with n = 3, match, miss,
    // match, match still returns 1. With n = 0 the test at the top succeeds at once and returns 1
    // without sampling.
    for (uint32_t i = 0; i <= n; i++) {
        if (same >= n)
            return 1;
        const uint32_t now = hwio_read(base + MAC_RX_SFM_DWORDS_OFF) & MAC_RX_SFM_DWORDS_MASK;
        if (now == count && now != 0 && (hwio_read(base + MAC_STATUS_OFF) & MAC_STATUS_RX_IDLE) != 0)
            same++;
    }
    return same >= n ? 1u : 0u;
}
