/*
 * Transmit control: the per-MAC transmit state, the bandwidth classes and
 * primary-channel arithmetic, the 21 hardware transmit queues and their
 * EDCA parameters, the flushes, the transmit reset, descriptor completion
 * and a few small transmit-side operations.
 *
 * whal_xmit_state_alloc runs once from whal_attach before any WLAN thread
 * uses WHAL.  whalXmitReset runs on the thread that changes channel with
 * the MAC mutex held; the queue operations run on the WAL's command and
 * transmit threads, which never program one queue from two threads at
 * once; whal_xmit_desc_finish runs on the transmit thread that owns the
 * descriptor.  Only whal_xmit_program_queue_locked takes the register lock.
 *
 * Outside input gets a bounded answer, never a stop: EDCA values are
 * clamped, a queue type with no free queue gets WHAL_XMIT_NO_QUEUE with the
 * records untouched, a queue number above 20 is refused, any channel record
 * gives bounded subchannel words.  Assertions (source "whal_xmit_control")
 * guard only the firmware's own arguments: a descriptor's user count, a
 * power-control value above 3, a forced descriptor type outside 1 to 3.
 */
#include "whal/whal_xmit_control.h"

#include <bit>
#include <cstring>

#include "chips/int/regs.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "hw/hwio.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "types/wal_channel.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_wbm.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_tlv.h"
#include "whal/whal_xmit_txpower.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit_control"

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u
#define WHAL_XMIT_LOG_ERR 1u

namespace {

/* ---- window registers ------------------------------------------------------------ */

constexpr uint32_t REG_SUBCHAN_A = 0x5Cu;
// The two subchannel words list subchannel numbers as nibbles, lowest nibble first. whalXmitReset
// fills the pair from whal_xmit_subchan_order.
constexpr uint32_t REG_SUBCHAN_B = 0x60u;
constexpr uint32_t REG_MAC_CTRL = 0x18u;
constexpr uint32_t REG_3C = 0x3Cu;
constexpr uint32_t REG_RESP_CM = 0x174u;
constexpr uint32_t REG_RESP_CHAINS = 0x178u;
constexpr uint32_t REG_BW_CAP2 = 0x194u;
constexpr uint32_t REG_CHAIN_SCALE = 0x1B4u;
constexpr uint32_t REG_BW_LIMIT = 0xF030u;
// Two fields share this register: bits 15 to 17 hold the bandwidth code and bit 5 follows the PHY
// mode. Writers therefore use masked writes, so that one field does not disturb the other.
constexpr uint32_t REG_BW_CAP = 0xF040u;
constexpr uint32_t REG_TX_BYTES = 0xF08Cu;
constexpr uint32_t REG_DRAIN = MAC_STATUS_OFF;
constexpr uint32_t REG_FLUSH_EN = 0xA034u;
constexpr uint32_t REG_FLUSH_CTRL = 0xC2CCu;
constexpr uint32_t REG_IFS = 0x15000u;
constexpr uint32_t REG_SLOT = 0x1502Cu;
constexpr uint32_t REG_CW = 0x150ECu;
constexpr uint32_t REG_PRIO0 = 0x15288u;
constexpr uint32_t REG_PRIO1 = 0x1528Cu;
constexpr uint32_t REG_PRIO2 = 0x15294u;
constexpr uint32_t REG_QSTATUS = 0x152A0u;
constexpr uint32_t REG_QACTIVE = 0x152A4u;
constexpr uint32_t REG_COUNTERS = 0x153D8u;
constexpr uint32_t REG_QMODE = 0x154F8u;
constexpr uint32_t REG_QFIELD = 0x1550Cu;
constexpr uint32_t REG_FLUSH_DEFAULT = 0x1752Cu;
constexpr uint32_t REG_QENABLE = 0x17738u;
constexpr uint32_t REG_QMASK = 0x17920u;
// Holds a disable mask, the complement of the state's enable_mask: a set bit keeps that queue off.
constexpr uint32_t REG_QDISABLED = 0x17AACu;
constexpr uint32_t REG_PUNCTURE = 0x17AF8u;

/* Absolute DMAC registers, by PMAC. */
constexpr uint32_t DMAC_FLUSH_REQ = CMAC_DMAC_FLUSH_REQ;
// Indexed by pmac_of, which yields 0 or 1, so two entries are enough.
constexpr uint32_t DMAC_FLUSH_CNT[2] = {CMAC_DMAC_FLUSH_CNT(0), CMAC_DMAC_FLUSH_CNT(1)};
constexpr uint32_t DMAC_STATUS[2] = {DMAC_WLAN_STATUS(0), DMAC_WLAN_STATUS(1)};
// Indexed by mac_id and not by pmac_of; whal_xmit_set_pm_ctrl turns away a mac_id above 1 before
// it uses the array.
constexpr uint32_t PM_CTRL_REG[2] = {DMAC_PM_CTRL(0), DMAC_PM_CTRL(1)};

constexpr uint32_t DRAIN_BIT = MAC_STATUS_TX_DRAINED;
// With the 10 µs delay before each read, ten polls bound the wait for a DMAC acknowledge to about
// 100 µs.
constexpr uint32_t DMAC_FLUSH_POLLS = 10;
constexpr uint32_t DMAC_FLUSH_POLL_US = 10;
constexpr uint32_t FLUSH_POLL_US = 10;
constexpr uint32_t FLUSH_DEFAULT_CODE = 36;
// At 10 µs a poll, 25 µs is rounded down to 2 polls in whal_xmit_flush.
constexpr uint32_t FLUSH_DEFAULT_US = 25;

/* Queue types: base queue, and the types that take the first free queue
 * from their base (mask 0x682: types 1, 7, 9 and 10). */
constexpr uint32_t SEARCH_TYPES = 0x682u;
constexpr uint32_t TYPE_BEACON_LIKE = 8u; /* allocated but never enabled */

/* Two-segment PHY modes (14, 19, 27). */
constexpr uint32_t TWO_SEGMENT_MODES = 0x08084000u;
// Indexed by bandwidth class, so a class from whal_xmit_mode_table_lookup (0 to 4) fits without a
// range check.
constexpr uint32_t BW_MHZ[5] = {20, 40, 80, 160, 320};

// Entry p starts, in its lowest nibble, with primary subchannel p, then its 40 MHz partner, then
// the other pair of the same 80 MHz, then the other 80 MHz. Entry 5, 0x32107645, reads 5, 4, 6, 7,
// 0, 1, 2, 3. Entries 8 to 15 do the same for the upper eight subchannels.
const uint32_t k_subchan_order[16] = {0x76543210,
                                      0x76543201,
                                      0x76541032,
                                      0x76541023,
                                      0x32107654,
                                      0x32107645,
                                      0x32105476,
                                      0x32105467,
                                      0xFEDCBA98,
                                      0xFEDCBA89,
                                      0xFEDC98BA,
                                      0xFEDC98AB,
                                      0xBA98FEDC,
                                      0xBA98FECD,
                                      0xBA98DCFE,
                                      0xBA98DCEF};

// Indexed by the number of response chains. The entries are negative and reach the register as
// two's complement bytes, so -12 for two chains is written as 0xF4.
const int8_t k_chain_scale[8] = {0, 0, -12, -19, -24, -28, -31, -34};

// One pointer per MAC, null until whal_xmit_state_alloc has run and again after
// whal_xmit_state_forget. Readers go through whal_xmit_state_get, which also checks the index.
whal_xmit_state *g_xmit_state[WHAL_MAX_MACS];

uint32_t reg(const whal_dev *dev, uint32_t off) { return static_cast<uint32_t>(dev->regs + off); }
uint32_t rd(const whal_dev *dev, uint32_t off) { return hwio_read(reg(dev, off)); }
void wr(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write(reg(dev, off), v); }
// Writes one field and leaves the other bits alone. A value wider than the field is cut, not
// refused: shift 15 and width 3 give mask 0x38000, and a value of 9 lands as 1. Width 32 has its
// own case because shifting a 32-bit value by 32 is undefined.
void wr_bits(const whal_dev *dev, uint32_t off, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
    hwio_write_masked(reg(dev, off), m, (v << shift) & m);
}
void set_bits(const whal_dev *dev, uint32_t off, uint32_t bits) { hwio_write_masked(reg(dev, off), bits, bits); }
void clr_bits(const whal_dev *dev, uint32_t off, uint32_t bits) { hwio_write_masked(reg(dev, off), bits, 0); }

// For operations that cannot work without the state. Functions that must tolerate an unknown MAC
// call whal_xmit_state_get and test for null instead.
whal_xmit_state *state_of(uint32_t mac_id)
{
    whal_xmit_state *s = whal_xmit_state_get(mac_id);
    /* Only reachable by calling before whal_attach. */
    A_ASSERT(s != nullptr);
    return s;
}

void state_start(whal_xmit_state *s)
{
    // Zero is a meaningful start for several fields: type 0 marks a queue as free, and bw_cap 0 is
    // the 20 MHz class. The cap then stays at 0 until whal_xmit_set_bw_cap raises it or a transmit
    // reset runs with mode bit 4 or 16.
    memset(s, 0, sizeof(*s));
    // The fields below need a start value other than zero, so they must follow the memset.
    for (uint16_t &cm : s->resp_cm.cm)
        cm = 1;
    s->override_val[0] = s->override_val[1] = WHAL_XMIT_OVERRIDE_NONE;
    s->forced_type2 = WHAL_XMIT_FORCED_NONE;
    s->selfgen_power = WHAL_XMIT_SELFGEN_POWER_START;
}

// The mask keeps the result usable as an index into the two-entry DMAC arrays and as a shift count
// for the request bits.
uint32_t pmac_of(const whal_dev *dev) { return dev->pmac_id & 1u; }

}  // namespace

/* ---- the transmit state --------------------------------------------------------------- */

void whal_xmit_state_alloc(void)
{
    // Each block is given its start values before its pointer is published, so a reader that finds
    // a non-null pointer finds an initialised state.
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        auto *s = static_cast<whal_xmit_state *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_xmit_state), 0));
        state_start(s);
        g_xmit_state[m] = s;
    }
}

// Null comes back both for an index out of range and for a state not yet allocated, so one test
// covers both cases.
whal_xmit_state *whal_xmit_state_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_xmit_state[mac_id] : nullptr;
}

// Returns an allocated state to its start values in place; pointers held elsewhere stay valid.
// Registers are not touched, and an unknown MAC is ignored.
void whal_xmit_state_reset(uint32_t mac_id)
{
    if (whal_xmit_state *s = whal_xmit_state_get(mac_id))
        state_start(s);
}

void whal_xmit_state_forget(void)
{
    // Drops the pointers without freeing the blocks. The loop variable is a reference because a
    // copy would leave the array unchanged. Until the next whal_xmit_state_alloc, state_of asserts
    // and the tolerant functions do nothing or return their fallback.
    for (whal_xmit_state *&s : g_xmit_state)
        s = nullptr;
}

/* ---- the transmit-notify block ------------------------------------------------------------------ */

uint32_t whal_xmit_notify_rate_info(uint32_t rate_code, uint32_t rc_flags)
{
    // Moves flag bits 21-23 to 12-14, bits 15-16 to 16-17, bit 14 to 18 and bit 8 to 19, above the
    // 11-bit rate code. Rate code 0x123 with flags 0x204100 gives 0xC1123.
    return (rate_code & 0x7FFu) | ((rc_flags >> 21) & 7u) << 12 | ((rc_flags >> 15) & 3u) << 16 |
           ((rc_flags >> 14) & 1u) << 18 | ((rc_flags >> 8) & 1u) << 19;
}

uint32_t whal_xmit_notify_power(uint32_t mac_id, uint32_t rate_code, uint32_t chain_mask, uint32_t *power)
{
    const whal_xmit_state *s = whal_xmit_state_get(mac_id);
    const uint32_t p = s != nullptr ? s->selfgen_power : 0u;
    // Stored before the null check so that the caller's variable is defined even for an unknown
    // MAC, where it becomes 0.
    if (power != nullptr)
        *power = p;
    if (s == nullptr)
        return 0;
    // Bits 5 to 7 of the rate code hold the count less one. Rate code 0x25 gives 2; with chain
    // mask 3 and power 40 the returned word is 0x22803.
    const uint32_t nss = ((rate_code >> 5) & 7u) + 1u;
    return (chain_mask & 0xFFu) | p << 8 | nss << 16;
}

void whal_xmit_selfgen_power_set(uint32_t mac_id, uint32_t power)
{
    // The power is kept as one byte, so higher bits of the argument are dropped;
    // whal_xmit_notify_power places that byte at bits 8 to 15.
    if (whal_xmit_state *s = whal_xmit_state_get(mac_id))
        s->selfgen_power = (uint8_t)power;
}

// Stores one row: words[t] goes to table t at the same index. The checks come first, so a refused
// call leaves the tables unchanged.
void whal_xmit_notify_write(uint32_t mac_id, uint32_t index, const uint32_t words[WHAL_XMIT_NOTIFY_TABLES])
{
    whal_xmit_state *s = whal_xmit_state_get(mac_id);
    if (s == nullptr || words == nullptr || index >= WHAL_XMIT_NOTIFY_ENTRIES)
        return;
    for (uint32_t t = 0; t < WHAL_XMIT_NOTIFY_TABLES; t++)
        s->notify[t][index] = words[t];
}

uint32_t whal_xmit_notify_read(uint32_t mac_id, uint32_t table, uint32_t index)
{
    const whal_xmit_state *s = whal_xmit_state_get(mac_id);
    // A bad table, index or MAC reads as 0, which a caller cannot tell from a stored 0.
    if (s == nullptr || table >= WHAL_XMIT_NOTIFY_TABLES || index >= WHAL_XMIT_NOTIFY_ENTRIES)
        return 0;
    return s->notify[table][index];
}

/* ---- bandwidth classes and the primary channel ------------------------------------ */

uint32_t whal_xmit_mode_table_lookup(uint32_t mode)
{
    // Covers modes 6 to 32, hence 27 entries with an offset of 6: mode 29 reads entry 23, class 4.
    // A mode outside that range becomes class 0, which keeps the result valid as an index into
    // BW_MHZ.
    static const uint8_t k_class[27] = {1, 1, 0, 1, 2, 0, 1, 0, 3, 3, 0, 1, 2, 3,
                                        3, 0, 1, 2, 0, 1, 2, 3, 3, 4, 4, 0, 1};
    return mode >= 6 && mode <= 32 ? k_class[mode - 6] : 0u;
}

namespace {

// The range test comes first because shifting a 32-bit constant by 32 or more is undefined.
bool two_segment(uint32_t mode) { return mode < 32 && ((TWO_SEGMENT_MODES >> mode) & 1u) != 0; }

/* The centre of the class: the first for classes 0-2, else the second
 * (the first when the second is 0). */
uint32_t class_center(const wal_channel *chan, uint32_t cls)
{
    if (cls <= 2 || chan->band_center_freq2 == 0)
        return chan->band_center_freq1;
    return chan->band_center_freq2;
}

}  // namespace

uint32_t whal_xmit_center_freq(const wal_channel *chan)
{
    // A two-segment channel has two centres and so no single answer. The event is recorded and 0
    // returned, which a caller has to treat as no frequency.
    if (two_segment(chan->phy_mode)) {
        cmnos_error_trace_record();
        return 0;
    }
    return class_center(chan, whal_xmit_mode_table_lookup(chan->phy_mode));
}

int32_t whal_xmit_primary20_index(const wal_channel *chan)
{
    const int32_t f = chan->mhz;
    if (two_segment(chan->phy_mode)) {
        // The two centres may come in either order, so they are sorted first. Subchannels 0 to 3
        // lie in the lower 80 MHz segment and 4 to 7 in the upper one.
        const int32_t c1 = chan->band_center_freq1, c2 = chan->band_center_freq2;
        const int32_t lower = c1 < c2 ? c1 : c2, upper = c1 < c2 ? c2 : c1;
        // upper - 40 is the lower edge of the upper segment. With centres 5210 and 5775 and a
        // primary at 5765, (5755 - 5735) / 20 + 4 gives 5; a primary at 5200 falls in the lower
        // segment and gives 1.
        if (f >= upper - 40)
            return (f - 10 - (upper - 40)) / 20 + 4;
        return (f - 10 - (lower - 40)) / 20;
    }
    const uint32_t cls = whal_xmit_mode_table_lookup(chan->phy_mode);
    const int32_t w = static_cast<int32_t>(BW_MHZ[cls]);
    const int32_t c = static_cast<int32_t>(class_center(chan, cls));
    // Distance from the channel's lower edge to that of the primary 20 MHz, in steps of 20. For an
    // 80 MHz channel centred at 5210, a primary at 5220 gives (5210 + 40 - 5210) / 20 = 2. A
    // primary outside the channel can give a negative or large index, which
    // whal_xmit_subchan_order masks.
    return (f - 10 + w / 2 - c) / 20;
}

void whal_xmit_subchan_order(uint32_t bw_class, int32_t p, uint32_t *word_a, uint32_t *word_b)
{
    // The unsigned copy makes the masks below give a table index in range even when p is negative.
    const uint32_t up = static_cast<uint32_t>(p);
    *word_a = 0x76543210u;
    *word_b = 0xFEDCBA98u;
    // Classes 0 and 1 keep the plain ascending words. Class 2 reorders within the first four
    // subchannels: p = 2 picks 0x76541032, which starts 2, 3, 0, 1.
    if (bw_class == 2)
        *word_a = k_subchan_order[up & 3u];
    else if (bw_class == 3)
        *word_a = k_subchan_order[up & 7u];
    else if (bw_class == 4) {
        *word_a = k_subchan_order[up & 15u];
        // With the primary in the upper half, word_a already lists subchannels 8 to 15, so word_b
        // must carry the lower eight. For class 4 and p = 10 the pair is 0xFEDC98BA and
        // 0x76543210.
        if (p > 7)
            *word_b = 0x76543210u;
    }
}

/* ---- queues ------------------------------------------------------------------------ */

namespace {

// For the search types this is where the search starts; for the others it is the one queue they
// can have. Types without a case, such as 2 and 5, share queue 0.
uint32_t base_queue(uint32_t type)
{
    switch (type) {
    case 1: return 3;
    case 3: return 1;
    case 4: return 2;
    case 7: return 10;
    case 8: return 14;
    case 9: return 8;
    case 10: return 15;
    default: return 0;
    }
}

}  // namespace

uint32_t whal_xmit_alloc_queue(const whal_dev *dev, uint32_t type)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    // Type 0 is the mark of a free queue, so it cannot be allocated.
    if (type == 0)
        return WHAL_XMIT_NO_QUEUE;
    uint32_t q = base_queue(type);
    if (type < 32 && ((SEARCH_TYPES >> type) & 1u) != 0) {
        // Takes the first free queue at or above the base: type 9 with queues 8 and 9 in use gets
        // queue 10. The bound is tested before the record is read, so the loop does not run past
        // the array.
        while (q < WHAL_NUM_TX_QUEUES && st->queue[q].type != 0)
            q++;
        if (q >= WHAL_NUM_TX_QUEUES) {
            WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_ERR, "whal_xmit_alloc_queue: no free queue for type %d", type);
            return WHAL_XMIT_NO_QUEUE;
        }
    } else if (st->queue[q].type != 0) {
        // A type with a fixed queue gets the same number again when the queue is in use; its
        // record, masks and registers stay as they are.
        return q;
    }
    whal_xmit_queue &r = st->queue[q];
    // Clearing the record also clears WHAL_XMIT_QF_DEFAULTS, so the first programming gives the
    // queue its default enable words. queue_extra lies outside the record and keeps its earlier
    // value.
    memset(&r, 0, sizeof(r));
    r.type = type;
    st->alloc_mask |= 1u << q;
    if (type != TYPE_BEACON_LIKE) {
        st->enable_mask |= 1u << q;
        // The register takes disabled queues, hence the complement: with just queue 3 enabled the
        // word is 0xFFFFFFF7. The queue joins the active set later, when it is programmed.
        wr(dev, REG_QDISABLED, ~st->enable_mask);
    }
    return q;
}

// Stores the EDCA parameters in the queue's record, clamping them, then programs the hardware from
// that record. Returns 1 without any change for a bad queue number, a free queue or null
// parameters, otherwise 0.
uint32_t whal_xmit_set_queue_params(const whal_dev *dev, uint32_t q, const whal_xmit_queue_params *p, uint32_t extra)
{
    whal_xmit_state *st = state_of(dev->mac_id);
    if (q >= WHAL_NUM_TX_QUEUES || st->queue[q].type == 0 || p == nullptr)
        return 1;
    whal_xmit_queue &r = st->queue[q];
    r.param0 = p->param0;
    r.flags = p->flags;
    // Zero means no new word: the value from an earlier call stays, so this path cannot reset it
    // to 0.
    if (extra != 0)
        st->queue_extra[q] = extra;
    // 0xFFFF asks for the default of 2 and has to be tested before the clamp, which would
    // otherwise turn it into 255.
    r.aifs = p->aifs == 0xFFFFu ? 2u : p->aifs > 255u ? 255u : p->aifs;
    // -1 asks for the default of 15. Any other negative value becomes a huge number in the
    // unsigned cast and ends at the upper limit of 1023.
    r.cwmin = static_cast<uint16_t>(p->cwmin == -1                            ? 15u
                                    : static_cast<uint32_t>(p->cwmin) > 1023u ? 1023u
                                                                              : static_cast<uint32_t>(p->cwmin));
    r.cwmax = static_cast<uint16_t>(p->cwmax == 0xFFFFu || p->cwmax > 1023u ? 1023u : p->cwmax);
    // For both limits 0 selects the default of 10, and values above 15 are held at 15.
    r.limit0 = static_cast<uint8_t>(p->limit0 == 0 ? 10u : p->limit0 > 15u ? 15u : p->limit0);
    r.limit1 = static_cast<uint8_t>(p->limit1 == 0 ? 10u : p->limit1 > 15u ? 15u : p->limit1);
    r.param1 = p->param1;
    whal_xmit_program_queue(dev, q);
    return 0;
}

void whal_xmit_program_queue(const whal_dev *dev, uint32_t q)
{
    // Rebuilds the queue's registers from its record, so it can run again after a reset. Shared
    // registers are changed by read and write back without a lock, so callers must not let two
    // threads program queues of one MAC at the same time.
    whal_xmit_state *st = state_of(dev->mac_id);
    if (q >= WHAL_NUM_TX_QUEUES)
        return;
    whal_xmit_queue &r = st->queue[q];
    const uint32_t qbit = 1u << q;

    /* The queue leaves the active set while it is re-programmed. */
    wr(dev, REG_QACTIVE, rd(dev, REG_QACTIVE) & ~qbit);
    // Leaving after the active bit is cleared is deliberate in effect: whalXmitReset calls this
    // for every queue, and freed ones drop out of the active set here.
    if (r.type == 0)
        return;

    /* The MAC timing words, the slot time, and the default enable words. */
    const uint32_t t0 = whal_reset_get_timing(dev->mac_id, 0);
    const uint32_t t1 = whal_reset_get_timing(dev->mac_id, 1);
    const uint32_t slot_reg = rd(dev, REG_SLOT);
    // The low byte is the slot time used for the inter-frame space; bits 8 to 16 of the same word
    // serve type 2 below.
    const uint32_t s = slot_reg & 0xFFu;
    // The flag makes the defaults apply once, so a later pass writes back whatever
    // whal_xmit_queue_enable_write last recorded. whal_xmit_set_queue_params replaces the flags,
    // so unless the caller's flags carry this bit, the words return to 8 and 6.
    if ((r.flags & WHAL_XMIT_QF_DEFAULTS) == 0) {
        r.enable_a = 8;
        r.enable_b = 6;
        r.flags |= WHAL_XMIT_QF_DEFAULTS;
    }

    /* Mode byte, queue field and inter-frame space by type. */
    const uint32_t x = st->queue_extra[q];
    // These are the values for types without a case of their own. With t0 = 16, an AIFS of 2 and a
    // slot of 9, the space is 16 + 2 * 9 = 34.
    uint32_t m = 15, f = 0, ifs = t0 + r.aifs * s;
    bool cw_zero = false;
    switch (r.type) {
    // Bits 6 and 7 of the extra word become bits 2 and 3 of the queue field: 0x80 gives 8.
    case 1: f = ((x >> 6) & 3u) << 2; break;
    case 9:
        // Bit 0 of the extra word selects 0x1F over 0x0F and bit 1 adds bit 5. An extra word of
        // 0x53 gives mode 0x3F and, from its bits 4 to 7, queue field 5.
        m = ((x & 1u) ? 0x1Fu : 0x0Fu) | ((x >> 1) & 1u) << 5;
        f = (x >> 4) & 0xFu;
        break;
    case 10: f = (x >> 4) & 0xFu; break;
    case 2:
        st->slot_value[0] = st->slot_value[1] = static_cast<uint16_t>(t1);
        m = 12;
        if ((r.flags & WHAL_XMIT_QF_BIT0) == 0) {
            const uint32_t v = (slot_reg >> 8) & 0x1FFu;
            // The comparison prevents an unsigned wrap when t1 is not below v. With bit 0 of the
            // flags set this block is skipped, and the queue keeps the AIFS-based space and its
            // contention windows.
            ifs = t1 < v ? v - t1 : v;
            cw_zero = true;
        }
        break;
    default: break;
    }
    // The space of a type 2 queue comes from the slot register and not from its AIFS, so it is
    // left out of the record.
    if (r.type != 2)
        r.ifs = ifs;

    /* Firmware mode 1: the queue status byte and the queue mask. */
    if (platform_get_fw_mode() == 1) {
        if (whal_xmit_txpower_cfg(dev->mac_id, 0) == 3 && (r.type == 7 || r.type == 1)) {
            st->queue_status_byte = static_cast<uint8_t>(rd(dev, REG_QSTATUS));
            clr_bits(dev, REG_QMASK, qbit);
        } else {
            // Writes the full 21-bit mask with bits 1 to 15 set, whichever queue is being
            // programmed.
            wr_bits(dev, REG_QMASK, 0, 21, 0xFFFEu);
        }
    }

    /* Inter-frame space: two queues per register, 10 bits each. */
    {
        // Queues 2k and 2k+1 share a register, the odd one in the upper half: queue 5 uses bits 16
        // to 25 of the third register.
        const uint32_t off = REG_IFS + 4u * (q / 2u);
        const uint32_t old = rd(dev, off);
        // The word is rebuilt from the neighbour's 10 bits and the new value. Without keeping the
        // old part, programming one queue would wipe the space of the other.
        const uint32_t v = (q & 1u) ? (old & 0x3FFu) | (ifs & 0x3FFu) << 16 : (old & 0x03FF0000u) | (ifs & 0x3FFu);
        wr(dev, off, v);
    }
    /* Contention windows, low 8 bits of each. */
    wr(dev, REG_CW + 4u * q, cw_zero ? 0u : (r.cwmin & 0xFFu) | (r.cwmax & 0xFFu) << 16);
    /* Mode byte. */
    if (r.type == 2)
        clr_bits(dev, REG_QMODE + (q & 0xFCu), 0xFFu);
    else
        wr_bits(dev, REG_QMODE + (q & 0xFCu), 8u * (q & 3u), 8, m);
    /* Queue field (6 bits per lane; bits 6 and 7 of every lane cleared). */
    if (f != 0) {
        const uint32_t off = REG_QFIELD + (q & 0xFCu);
        const uint32_t lane = 8u * (q & 3u);
        // Four queues share this register, one byte lane each, so the other lanes' low six bits
        // must survive. For queue 9 it is the third register, bits 8 to 13. A field of 0 skips the
        // write and leaves the lane as it was.
        const uint32_t v = (rd(dev, off) & ~0xC0C0C0C0u & ~(0x3Fu << lane)) | (f & 0x3Fu) << lane;
        wr(dev, off, v);
    }
    /* Priority nibble. */
    uint32_t p;
    if (r.type == 5)
        p = 3;
    else if (r.type == 2)
        p = r.flags & 1u;
    else {
        const bool b0 = (r.flags & WHAL_XMIT_QF_BIT0) != 0, b3 = (r.flags & WHAL_XMIT_QF_BIT3) != 0;
        // Flag bit 0 with bit 3 gives 2, bit 0 alone 8, bit 3 alone 0, and neither 4.
        p = b0 ? (b3 ? 2u : 8u) : (b3 ? 0u : 4u);
    }
    // One nibble per queue up to 15. Queue 16 has the lowest nibble of the third register, and
    // queues 17 to 20 share the next one, so the last of them programmed sets it.
    if (q < 8)
        wr_bits(dev, REG_PRIO0, 4u * q, 4, p);
    else if (q < 16)
        wr_bits(dev, REG_PRIO1, 4u * (q - 8u), 4, p);
    else if (q == 16)
        wr_bits(dev, REG_PRIO2, 0, 4, p);
    else
        wr_bits(dev, REG_PRIO2, 4, 4, p);
    /* Back into the active set. */
    if (!(r.type == 7 && r.aifs == 0 && (r.flags & WHAL_XMIT_QF_BIT2) != 0))
        wr(dev, REG_QACTIVE, rd(dev, REG_QACTIVE) | qbit);
    /* The enable words. */
    whal_xmit_queue_enable_write(dev->mac_id, dev->regs, q, r.enable_a, r.enable_b);
}

// Switches a queue's enable word on (8 | 6 = 14) or off (0) under the MAC's lock. Despite its name
// it does not run whal_xmit_program_queue. The words are recorded, so a later programming pass
// writes them again.
void whal_xmit_program_queue_locked(const whal_dev *dev, uint32_t q, uint32_t on)
{
    whal_lock(dev->mac_id);
    whal_xmit_queue_enable_write(dev->mac_id, dev->regs, q, on ? 8u : 0u, on ? 6u : 0u);
    whal_unlock(dev->mac_id);
}

// The hardware takes a | b, while the state keeps the two parts apart for whal_xmit_program_queue
// to restore. The register is written even when the MAC has no state. No lock is taken here; a
// caller that needs one must hold it.
void whal_xmit_queue_enable_write(uint32_t mac_id, uintptr_t regs, uint32_t q, uint32_t a, uint32_t b)
{
    whal_xmit_state *st = whal_xmit_state_get(mac_id);
    if (q >= WHAL_NUM_TX_QUEUES)
        return;
    hwio_write(static_cast<uint32_t>(regs + REG_QENABLE + 4u * q), a | b);
    if (st != nullptr) {
        st->queue[q].enable_a = a;
        st->queue[q].enable_b = b;
    }
}

void whal_xmit_set_queue_enable_default(uint32_t mac_id, uintptr_t regs, uint32_t q, uint32_t on)
{
    whal_xmit_state *st = whal_xmit_state_get(mac_id);
    if (q >= WHAL_NUM_TX_QUEUES)
        return;
    // The two register values match the parts recorded below: 0 | 6 = 6 when on, 8 | 6 = 14 when
    // off. The records must agree with the register, because the next programming pass writes them
    // back.
    hwio_write(static_cast<uint32_t>(regs + REG_QENABLE + 4u * q), on ? 6u : 14u);
    if (st != nullptr) {
        st->queue[q].enable_a = on ? 0u : 8u;
        st->queue[q].enable_b = 6;
        st->enable_default_on = on ? 1u : 0u;
    }
}

// Stores the request without touching the hardware; it takes effect near the end of the next
// whalXmitReset.
void whal_xmit_set_queue_override(uint32_t mac_id, uint32_t on, uint32_t mask)
{
    if (whal_xmit_state *st = whal_xmit_state_get(mac_id)) {
        st->queue_override_on = on;
        st->queue_override_mask = mask;
    }
}

/* ---- bandwidth capability ------------------------------------------------------------ */

void whal_xmit_set_bw_cap(const whal_dev *dev, uint32_t cap)
{
    // Sets the cap between channel changes. Both registers and the stored copy take the low three
    // bits, so the copy stays equal to the hardware, and whalXmitReset later lowers it to the
    // channel's class where needed.
    whal_xmit_state *st = state_of(dev->mac_id);
    wr_bits(dev, REG_BW_CAP, 15, 3, cap);
    wr_bits(dev, REG_BW_CAP2, 0, 3, cap);
    st->bw_cap = static_cast<uint8_t>(cap & 7u);
}

void whal_xmit_set_bw_limit(uint32_t mac_id, uintptr_t regs, uint32_t on)
{
    hwio_write_masked(static_cast<uint32_t>(regs + REG_BW_LIMIT), 1u << 4, on ? 1u << 4 : 0u);
    if (whal_xmit_state *st = whal_xmit_state_get(mac_id))
        st->bw_limit = on ? 1u : 0u;
}

uint32_t whal_xmit_bw_limited(uint32_t mac_id)
{
    const whal_xmit_state *st = whal_xmit_state_get(mac_id);
    // Compares the cap with the class of the current channel: cap 2 on a class 3 channel gives 1.
    // An unknown MAC counts as not limited.
    return st != nullptr && st->bw_cap < st->bw_class ? 1u : 0u;
}

/* ---- flushes ----------------------------------------------------------------------------- */

uint32_t whal_dmac_flush(const whal_dev *dev, uint32_t code, uint32_t tries)
{
    const uint32_t pmac = pmac_of(dev);
    // Read before the request, because a change of this counter afterwards is the proof that the
    // flush took place.
    const uint32_t before = hwio_read(DMAC_FLUSH_CNT[pmac]);
    uint32_t n = tries;
    whal_mac_flush_req(dev, code, &n);
    if (hwio_read(DMAC_FLUSH_CNT[pmac]) != before)
        return 1;
    // The direct request below is used only while bit 10 is set. Otherwise the flush counts as
    // failed at once, with no further wait.
    if ((rd(dev, REG_FLUSH_EN) & (1u << 10)) == 0) {
        if (pmac == 0)
            WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_ERR, " DMAC : FLUSH REQ Failed for PMAC0");
        else
            WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_ERR, " DMAC : FLUSH REQ Failed for PMAC1");
        return 0;
    }
    // Each PMAC has its own request bit and, two places higher, its acknowledge: PMAC1 requests
    // with 0x2 and waits for 0x8.
    const uint32_t req = 1u << pmac, ack = 1u << (pmac + 2u);
    hwio_write_masked(DMAC_FLUSH_REQ, req, req);
    uint32_t ok = 0;
    for (uint32_t i = 0; i < DMAC_FLUSH_POLLS && ok == 0; i++) {
        // The delay comes before the read, so even an immediate acknowledge costs one interval.
        cmnos_delay_us(DMAC_FLUSH_POLL_US);
        ok = (hwio_read(DMAC_FLUSH_REQ) & ack) != 0 ? 1u : 0u;
    }
    if (ok != 0) {
        if (pmac == 0)
            WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_INFO, " DMAC : FLUSH REQ ACK received for PMAC0");
        else
            WLAN_LOG(WHAL_XMIT_LOG_MODULE, WHAL_XMIT_LOG_INFO, " DMAC : FLUSH REQ ACK received for PMAC1");
    }
    // Runs after an acknowledge and after a timeout alike, so no request stays pending. The mask
    // of 3 clears the request bits of both PMACs.
    hwio_write_masked(DMAC_FLUSH_REQ, 3u, 0);
    return ok;
}

// Asks the MAC to flush and waits until MAC and DMAC both report drained, turning to
// whal_dmac_flush if the DMAC does not. Returns 1 on success and 0 on failure, which it also
// counts in the error statistics.
uint32_t whal_xmit_flush(const whal_dev *dev, uint32_t code, uint32_t mode, uint32_t timeout_us)
{
    const uint32_t pmac = pmac_of(dev);
    // Rounds down: a timeout below 10 µs gives no polls, so the drain bits are not read and the
    // code goes straight to whal_dmac_flush.
    const uint32_t polls = timeout_us / FLUSH_POLL_US;
    clr_bits(dev, REG_FLUSH_CTRL, 1u << 3);
    // In mode 1 with a usable timeout the call ends here with success; its one effect is the
    // cleared bit 3, and no flush is requested.
    if (mode == 1 && polls != 0)
        return 1;
    uint32_t n = polls;
    // The count is passed by address, and the loop below runs for whatever value n holds after the
    // call.
    whal_mac_flush_req(dev, code, &n);
    bool dmac_drained = false;
    for (uint32_t i = 0; i < n; i++) {
        const bool mac_drained = (rd(dev, REG_DRAIN) & DRAIN_BIT) != 0;
        dmac_drained = (hwio_read(DMAC_STATUS[pmac]) & DRAIN_BIT) != 0;
        // Both bits must be set in the same pass; a MAC that has drained ahead of its DMAC does
        // not end the wait.
        if (mac_drained && dmac_drained) {
            whal_xmit_cmd_trace(dev->mac_id, 3, code);
            return 1;
        }
        cmnos_delay_us(FLUSH_POLL_US);
    }
    // dmac_drained holds the result of the last poll. If the DMAC has drained and just the MAC has
    // not, a DMAC flush would not help, so the code goes on to the failure count.
    if (!dmac_drained) {
        whal_xmit_cmd_trace(dev->mac_id, 4, code);
        if (whal_dmac_flush(dev, code, polls) != 0)
            return 1;
    }
    whal_xmit_cmd_trace(dev->mac_id, 5, code);
    if (whal_mac_err_stats *es = whal_mac_err_stats_get(dev->mac_id))
        es->flush_fail++;
    return 0;
}

uint32_t whal_xmit_flush_default(const whal_dev *dev)
{
    set_bits(dev, REG_FLUSH_DEFAULT, 1u << 28);
    return whal_xmit_flush(dev, FLUSH_DEFAULT_CODE, 0, FLUSH_DEFAULT_US);
}

/* ---- transmit reset ---------------------------------------------------------------------- */

namespace {

// Both ends count as inside the band.
bool six_ghz(uint32_t mhz) { return mhz >= 5925 && mhz <= 7125; }

/* The punctured subchannels of a wide 6 GHz channel (0 for any other). */
void program_puncture(const whal_dev *dev, const wal_channel *chan, uint32_t cls, int32_t pri20)
{
    // Stays 0 for channels that do not qualify and is still written below, so punctures of the
    // previous channel do not survive a channel change.
    uint32_t punct = 0;
    if (six_ghz(chan->mhz) && (chan->flags & (1u << 3)) != 0 && cls > 1) {
        phyrf_cca_puncture cca{};
        phyrf_reset_GetCcaPuncture(dev->phy_ctx, &cca);
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "AWGN_INT_DBG  cca_puncture_bitmap = 0x%x  ed_cca_mask  = 0x%x g_cca_global_override = 0x%x "
                 "pri_20 = %d chan_bw = %d\n",
                 cca.cca_puncture_bitmap,
                 cca.ed_cca_mask,
                 cca.global_override,
                 pri20,
                 cls);
        // One bit per 20 MHz subchannel: 0xF for 80 MHz, 0xFFFF for 320 MHz.
        const uint32_t width_mask = (1u << (BW_MHZ[cls] / 20u)) - 1u;
        // Drops bits outside the channel and those set in ed_cca_mask. At 80 MHz, bitmap 0x1C with
        // ed_cca_mask 0x4 leaves 0x8.
        punct = cca.cca_puncture_bitmap & width_mask & ~cca.ed_cca_mask;
    }
    wr_bits(dev, REG_PUNCTURE, 0, 16, punct);
}

/* Response chain mask, chain count and chain scaling. */
void program_resp_chains(const whal_dev *dev)
{
    uint16_t tx = 0;
    // tx starts at 0, so the mask is defined even if the call leaves it unset. Just the low eight
    // bits are used.
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &tx, nullptr);
    const uint32_t mask = tx & 0xFFu;
    const uint32_t chains = static_cast<uint32_t>(std::popcount(mask));
    // The cast to a byte keeps the sign extension of a negative entry out of the wider register
    // value. Mask 0x3 has two chains and yields 0xF4, which goes into two byte fields below.
    const uint32_t scale = static_cast<uint8_t>(k_chain_scale[chains & 7u]);
    wr_bits(dev, REG_RESP_CM, 0, 8, mask);
    set_bits(dev, REG_RESP_CM, 1u << 27);
    wr_bits(dev, REG_RESP_CHAINS, 8, 8, mask);
    wr_bits(dev, REG_RESP_CHAINS, 0, 8, chains);
    wr_bits(dev, REG_CHAIN_SCALE, 8, 8, scale);
    wr_bits(dev, REG_CHAIN_SCALE, 16, 8, scale);
    clr_bits(dev, REG_3C, 1u << 17);
    set_bits(dev, REG_MAC_CTRL, 1u << 21);
}

// Returns the time since *t and moves *t to now, so a chain of calls with one variable times
// consecutive stages without gaps.
uint32_t elapsed_us(uint64_t *t)
{
    const uint64_t now = cmnos_time_us();
    const uint32_t d = static_cast<uint32_t>(now - *t);
    *t = now;
    return d;
}

}  // namespace

void whalXmitReset(const whal_dev *dev, uint32_t flags, const wal_channel *chan, uint32_t mode)
{
    // Brings the transmit side to a new channel. The order matters: class and subchannel order
    // come from the channel record, the queues are programmed from their records, and the response
    // entries need the chain masks set just before them.
    whal_xmit_state *st = state_of(dev->mac_id);
    const uint64_t start = cmnos_time_us();
    uint64_t t = start;
    uint32_t dur[12] = {};

    /* Home channel and response-chain flag. */
    st->home_chan = (chan->phy_mode < 64 && ((wal_chan_excluded_phymodes() >> chan->phy_mode) & 1u) != 0) ? 0u : 1u;
    // Bit 3 of the channel flags also gates the power limits here, the puncture mask and the queue
    // override further down.
    st->resp_cm_flag = (chan->flags >> 3) & 1u;
    dur[0] = elapsed_us(&t);
    /* A full re-initialisation frees every queue and the chain-mask set. */
    if ((flags & 1u) != 0) {
        // Setting the type to 0 is enough to free a queue, since whal_xmit_program_queue then
        // takes it out of the active set later in this reset.
        for (whal_xmit_queue &q : st->queue)
            q.type = 0;
        for (uint16_t &cm : st->resp_cm.cm)
            cm = 1;
        st->override_val[0] = st->override_val[1] = WHAL_XMIT_OVERRIDE_NONE;
    }
    dur[1] = elapsed_us(&t);
    /* The channel's flags and bandwidth class. */
    st->chan_flag = (chan->flags & 1u) ? 1u : static_cast<uint8_t>(chan->flags & 2u);
    const uint32_t cls = whal_xmit_mode_table_lookup(chan->phy_mode);
    st->bw_class = static_cast<uint8_t>(cls);
    // Both registers first receive the channel's full class. Further down REG_BW_CAP is written
    // again with the cap that applies.
    wr_bits(dev, REG_BW_CAP, 15, 3, cls);
    wr_bits(dev, REG_BW_CAP2, 0, 3, cls);
    /* The per-offset power limits. */
    if (st->resp_cm_flag != 0)
        whal_xmit_build_power_limits(dev);
    dur[2] = elapsed_us(&t);
    /* The subchannel order words. */
    const int32_t pri20 = whal_xmit_primary20_index(chan);
    uint32_t a = 0, b = 0;
    // The order follows the class and not the cap, so a limited bandwidth does not change these
    // words.
    whal_xmit_subchan_order(cls, pri20, &a, &b);
    wr(dev, REG_SUBCHAN_A, a);
    wr(dev, REG_SUBCHAN_B, b);
    /* Modes 8 to 15 without, the others with bit 14 of 0x18 and bit 5 of 0xF040. */
    if (chan->phy_mode >= 8 && chan->phy_mode <= 15) {
        clr_bits(dev, REG_MAC_CTRL, 1u << 14);
        clr_bits(dev, REG_BW_CAP, 1u << 5);
    } else {
        set_bits(dev, REG_MAC_CTRL, 1u << 14);
        set_bits(dev, REG_BW_CAP, 1u << 5);
    }
    dur[3] = elapsed_us(&t);
    /* Punctured subchannels. */
    program_puncture(dev, chan, cls, pri20);
    dur[4] = elapsed_us(&t);
    /* The bandwidth capability. */
    uint32_t cap;
    if ((mode & (1u << 4 | 1u << 16)) != 0) {
        // Mode bit 4 or 16 lifts an earlier limit, and the cap returns to the full class of the
        // channel.
        st->bw_limit = 0;
        cap = cls;
    } else {
        // Takes the smaller value, which is then stored. The cap can therefore fall here but not
        // rise: cap 3 on a class 1 channel becomes 1 and stays 1 on a later class 3 channel, until
        // it is set anew or the reset runs with one of the mode bits above.
        cap = st->bw_cap < cls ? st->bw_cap : cls;
    }
    st->bw_cap = static_cast<uint8_t>(cap);
    wr_bits(dev, REG_BW_CAP, 15, 3, cap);
    /* Every queue. */
    for (uint32_t q = 0; q < WHAL_NUM_TX_QUEUES; q++)
        whal_xmit_program_queue(dev, q);
    dur[5] = elapsed_us(&t);
    /* The response entries as the MAC holds them, with the reserve tables. */
    if ((mode & 1u) != 0) {
        // Copies the entries from the registers into the state, at 20 bytes an entry. The reserve
        // tables below are filled from this copy, so the read has to come first.
        for (uint32_t e = 0; e < WHAL_RESP_ENTRY_COUNT; e++)
            for (uint32_t w = 0; w < WHAL_RESP_ENTRY_WORDS; w++)
                st->resp[e].w[w] = rd(dev, WHAL_RESP_ENTRY_REG + 20u * e + 4u * w);
        // The three reserve tables start at entries 40, 45 and 50.
        for (uint32_t r = 0; r < 3; r++)
            memcpy(st->resp_reserve[r], &st->resp[40 + 5 * r], sizeof(st->resp_reserve[r]));
        st->reserve_count[0] = st->reserve_count[1] = 4;
    }
    dur[6] = elapsed_us(&t);
    /* The transceiver's response chain mask, then the response entries. */
    uint32_t resp_mask = 0;
    // The masks change only if the call returns 0 and delivers a non-zero mask. Otherwise the
    // earlier ones stay, which after a full re-initialisation means 1.
    if (hcaTrxCmdSel_1160C(dev->phy_ctx, &resp_mask, PHYRF_TRX_1160C_SEL_RESP, PHYRF_TRX_1160C_KIND_RESP) == 0 &&
        resp_mask != 0)
        for (uint16_t &cm : st->resp_cm.cm)
            cm = static_cast<uint16_t>(resp_mask);
    whal_xmit_resp_power_update(dev, &st->resp_cm, nullptr, 0, 0, 14);
    dur[7] = elapsed_us(&t);
    whal_xmit_resp_power_group(dev, &st->resp_cm);
    whal_xmit_resp_power_update(dev, &st->resp_cm, nullptr, 0, 19, 19);
    whal_xmit_resp_power_update(dev, &st->resp_cm, nullptr, 0, 32, 33);
    dur[8] = elapsed_us(&t);
    /* Response chains. */
    program_resp_chains(dev);
    dur[9] = elapsed_us(&t);
    /* The WAL's queue override. */
    if (st->queue_override_on != 0) {
        // Must follow the programming of the queues, which writes the recorded enable words and
        // would undo the override. Selected queues get 8 | 6 with channel flag bit 3 set, and 6
        // without it.
        const bool f3 = (chan->flags & (1u << 3)) != 0;
        for (uint32_t q = 0; q < WHAL_NUM_TX_QUEUES; q++)
            if ((st->queue_override_mask >> q) & 1u)
                whal_xmit_queue_enable_write(dev->mac_id, dev->regs, q, f3 ? 8u : 0u, 6u);
    }
    dur[10] = elapsed_us(&t);
    /* The durations, when the WAL asks for them. */
    if (wal_xmit_reset_log_on() != 0) {
        // The arguments follow the text and not the stage order: dur[7] is printed before dur[6].
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "whalXmitReset: HomeChan = %d Init_ResetTxQueue = %d InitPowerCtlTbl = %d HEMisConfig_Inits = %d "
                 "GenRespChainMask_CCK_OFDM = %d Rtt = %d GenRespChainMask_11ax = %d",
                 dur[0],
                 dur[1],
                 dur[2],
                 dur[3],
                 dur[7],
                 dur[6],
                 dur[8]);
        // RegisterWrites adds three separate stages: the queues, the response chains and the
        // override. Total is measured anew from the start, so it also includes the time spent on
        // the first log line.
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "whalXmitReset: Mhz = %d Home = %d RegisterWrites = %d bkoff_cca_mask = %d Total = %d",
                 chan->mhz,
                 st->home_chan,
                 dur[5] + dur[9] + dur[10],
                 dur[4],
                 static_cast<uint32_t>(cmnos_time_us() - start));
    }
    /* A pending response-mode setting. */
    if (st->resp_mode_pending[0] == 1 || st->resp_mode_pending[0] == 2)
        whal_xmit_resp_mode_apply(dev, st->resp_mode_pending, 1);
}

/* ---- small operations --------------------------------------------------------------------- */

void whal_xmit_set_pm_ctrl(const whal_dev *dev, uint32_t idx, uint32_t pm_ctrl)
{
    A_ASSERT_AT(pm_ctrl < WHAL_PMCTRL_MAX, 3163);
    if (dev->mac_id > 1 || idx > 15)
        return;
    // Two bits per index, so 16 indices fill the register. Index 5 with value 2 writes 0x800 under
    // mask 0xC00.
    const uint32_t m = 3u << (2u * idx);
    hwio_write_masked(PM_CTRL_REG[dev->mac_id], m, pm_ctrl << (2u * idx));
}

uint32_t whal_xmit_get_desc_type(uint32_t word, uint32_t mac)
{
    static const uint8_t k_map[4] = {2, 2, 2, 3};
    const whal_xmit_state *s = whal_xmit_state_get(mac);
    uint32_t t;
    // Three sources in order: a missing state or a forced_type above 3 takes bits 19-20 of the
    // word, a forced_type of 1 to 3 wins outright, and 0, the start value, goes through the map.
    if (s == nullptr || s->forced_type > 3) {
        t = (word >> 19) & 3u;
    } else if (s->forced_type != 0) {
        t = s->forced_type;
    } else {
        // A forced_type2 of 0 to 3 replaces bits 15-16 of the word as selector. Selector 3 gives
        // type 3 and the others type 2, so word 0x18000 without forcing yields 3.
        const uint32_t sel = s->forced_type2 <= 3 ? s->forced_type2 : (word >> 15) & 3u;
        t = k_map[sel];
    }
    // The one way to get 0 is from bits 19-20 of the word, as the other two paths yield 1 to 3.
    if (t < 1 || t > 3)
        A_ASSERT_AT(0, 4885);
    return t;
}

uint32_t whal_xmit_rate_class(uint32_t pkt_type, uint32_t rate, const wal_rate_row *entry, uint32_t bw)
{
    switch (pkt_type) {
    case 0:
        if (rate > 7)
            return 0;
        // Rates 2 and 6 give 2, rates 3 and 7 give 3, and the remaining 0, 1, 4 and 5 give 1.
        return rate == 2 || rate == 6 ? 2u : rate == 3 || rate == 7 ? 3u : 1u;
    case 1: return rate <= 6 ? 0x103u : 0u;
    case 4:
    case 5:
        // The special classes need a rate row with bit 0 of table_class set and bw 0. Without a
        // row, or at another bw, types 4 and 5 are classed by rate like types 2 and 3.
        if (entry != nullptr && (entry->table_class & 1u) != 0 && bw == 0)
            return pkt_type == 4 ? 0x400u : 0x500u;
        [[fallthrough]];
    case 2:
    case 3: return rate == 0 ? 3u : rate <= 2 ? 2u : rate <= 13 ? 1u : 0u;
    default: return 0;
    }
}

namespace {

/* The last completion mark: bit 6 of the 0x0DA TLV's first payload word. */
void mark_last_completion(uint8_t *desc)
{
    // A descriptor type without this TLV is left unmarked.
    if (uint8_t *tda = whal_desc_tlv(desc, whal_ppdu_desc_tlv0da_offset, 0))
        whal_w_or(whal_pl(tda, 0), TX_USER_LIST_LAST_COMPLETION);
}

}  // namespace

void whal_xmit_desc_finish(void *desc_v, uint32_t n_users, uint32_t go)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t desc_type = type;
    // Runs before go is looked at, so too many users assert even when the descriptor is not to be
    // finished.
    A_ASSERT_AT(n_users <= whalGetDescNumUser(desc_type), 2015);
    if (go == 0)
        return;
    uint8_t *w28 = desc + 28, *w48 = desc + TX_PPDU_DESC_AREA_LO_OFF, *w52 = desc + TX_PPDU_DESC_AREA_HI_OFF;

    /* Header word 7 bits 22-23. */
    whal_w_set(
        w28, TX_PPDU_DESC_PHY_MODE_SHIFT, TX_PPDU_DESC_PHY_MODE_WIDTH, type == 0 || type == 2 || type == 12 ? 0u : 1u);
    /* The TLV area's bus address and length. */
    const uint64_t bus =
        platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc)) + WHAL_PPDU_DESC_HDR_LEN);
    // The end of the final pad marks the end of the TLV area, so offset plus size is its length,
    // here in hardware units.
    const uint32_t units =
        (whal_ppdu_desc_final_pad_offset[type] + whal_ppdu_desc_final_pad_size[type]) / TX_PPDU_DESC_AREA_UNIT_BYTES;
    whal_wr32(w48, static_cast<uint32_t>(bus));
    whal_w_set(w52, TX_PPDU_DESC_AREA_HI_SHIFT, TX_PPDU_DESC_AREA_HI_WIDTH, static_cast<uint32_t>(bus >> 32));
    whal_w_set(w52, TX_PPDU_DESC_AREA_UNITS_SHIFT, TX_PPDU_DESC_AREA_UNITS_WIDTH, units);
    /* Type 2 ends here. */
    if (type == WHAL_PPDU_DESC_TYPE_2) {
        whal_w_set(w28, TX_PPDU_DESC_CTRL_MODE_SHIFT, TX_PPDU_DESC_CTRL_POWER_WIDTH, 0);
        // Type 2 gets neither the second length field nor the TLV marks, including the last
        // completion mark.
        return;
    }
    /* The length again, and the 0x091 bits of header word 7. */
    whal_w_set(w52, TX_PPDU_DESC_AREA_UNITS2_SHIFT, TX_PPDU_DESC_AREA_UNITS2_WIDTH, units);
    // An offset of 0 in the table means that the type has no such TLV.
    const bool has_091 = whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0;
    if (has_091) {
        whal_w_or(w28, TX_PPDU_DESC_TQM_CMD);
        whal_w_clr(w28, TX_PPDU_DESC_TQM_CMD_ALT);
    }
    /* The users of the 0x09D TLV. */
    uint8_t *t9d = whal_desc_tlv(desc, whal_ppdu_desc_tlv09d_offset, 0);
    const bool t15_20 = type >= 15 && type <= 20;
    const bool t7_8 = type == WHAL_PPDU_DESC_SU_UL_MUEDCA || type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR;
    if (t9d != nullptr) {
        // Types 15 to 20 are written as one user and types 7 and 8 as two, whatever n_users says;
        // other types take the caller's count.
        whal_w_set(whal_pl(t9d, 1),
                   TX_PPDU_CTRL_USERS_SHIFT,
                   TX_PPDU_CTRL_USERS_WIDTH,
                   t15_20 ? 1u
                   : t7_8 ? 2u
                          : n_users);
        if (t7_8) {
            whal_w_set(whal_pl(t9d, 1), TX_PPDU_CTRL_UL_KIND_SHIFT, TX_PPDU_CTRL_UL_KIND_WIDTH, 1);
            whal_w_set(whal_pl(t9d, 3), TX_PPDU_CTRL_UL_KIND3_SHIFT, TX_PPDU_CTRL_UL_KIND_WIDTH, 1);
        }
    }
    /* The per-type marks (none for types 1 to 4 and 13). */
    const bool skip = (type >= 1 && type <= 4) || type == 13;
    if (!skip) {
        if (has_091 && t9d != nullptr)
            whal_w_or(whal_pl(t9d, 4), TX_PPDU_CTRL_W4_TYPE_MARK);
        if (type == WHAL_PPDU_DESC_TYPE_6 && t9d != nullptr) {
            whal_w_or(whal_pl(t9d, 4), TX_PPDU_CTRL_W4_TYPE_MARK);
        } else if (type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR) {
            /* The second user's 0x09D TLV, where the type lays one out. */
            uint8_t *u1 = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv09d_offset, nullptr, WHAL_PPDU_DESC_09D_STRIDE, 1);
            // Without a second user's TLV there is nothing more to fill in, but the last
            // completion mark is still due.
            if (u1 == nullptr)
                return mark_last_completion(desc);
            whal_w_set(whal_pl(u1, 1), TX_PPDU_CTRL_UL_KIND_SHIFT, TX_PPDU_CTRL_UL_KIND_WIDTH, 1);
            whal_w_set(whal_pl(u1, 1), TX_PPDU_CTRL_USERS_SHIFT, TX_PPDU_CTRL_USERS_WIDTH, 2);
            whal_w_set(whal_pl(u1, 3), TX_PPDU_CTRL_UL_KIND3_SHIFT, TX_PPDU_CTRL_UL_KIND_WIDTH, 1);
            whal_w_or(whal_pl(u1, 4), TX_PPDU_CTRL_W4_TYPE_MARK);
        } else if (type == WHAL_PPDU_DESC_TYPE_14 && t9d != nullptr) {
            // Type 14 carries the user count a second time, in the word 60 bytes into its 0x09D
            // TLV.
            whal_w_set(t9d + 60, TX_PPDU_CTRL_USERS_SHIFT, TX_PPDU_CTRL_USERS_WIDTH, n_users);
        } else if (t15_20 || (type >= 23 && type <= 25)) {
            if (t9d != nullptr) {
                // The two mode bits are handled as a pair: one is set and the other cleared, so an
                // earlier choice does not remain.
                whal_w_or(whal_pl(t9d, 3), TX_PPDU_CTRL_CTRL_MODE_2);
                whal_w_clr(whal_pl(t9d, 3), TX_PPDU_CTRL_CTRL_MODE_1);
            }
        }
    }
    // Types that skip the marks above still get this one.
    mark_last_completion(desc);
}

void whal_xmit_extract_fields(const void *src_v, uint32_t *dst)
{
    const auto *src = static_cast<const uint8_t *>(src_v);
    // Each word is joined from two 16-bit reads, with the lower half first.
    dst[1] = whal_rd16(src + 8) | whal_rd16(src + 10) << 16;
    dst[2] = whal_rd16(src + 12) | whal_rd16(src + 14) << 16;
    const uint32_t h31 = whal_rd16(src + 62);
    // Replaces just the low three bits, so the caller must have set dst[0] beforehand. Source bits
    // 9, 7 and 8 become bits 0, 1 and 2: 0x280 gives 3.
    dst[0] = (dst[0] & ~7u) | ((h31 >> 9) & 1u) | ((h31 >> 7) & 1u) << 1 | ((h31 >> 8) & 1u) << 2;
}

uint32_t whal_xmit_slot_reg_get(const whal_dev *dev) { return dev != nullptr ? rd(dev, REG_SLOT) : 0u; }

void whal_xmit_counter_bump(const whal_dev *dev, uint32_t q, uint32_t high)
{
    if (q >= WHAL_NUM_TX_QUEUES)
        return;
    const uint32_t off = REG_COUNTERS + 4u * q;
    const uint32_t w = rd(dev, off);
    // The register holds two 4-bit counters. The one chosen by high is set to the other plus one,
    // and the other is kept: with a = 3 and high set, the word becomes 0x43.
    const uint32_t a = w & 0xFu, b = (w >> 4) & 0xFu;
    uint32_t v;
    if (high != 0)
        v = a < 15 ? a | (a + 1u) << 4 : 0x10u;
    else
        v = b < 15 ? (b + 1u) | b << 4 : 0x01u;
    wr(dev, off, v);
}

void whal_xmit_set_tx_byte(const whal_dev *dev, uint32_t n, uint32_t value)
{
    if (n > 7)
        return;
    // Eight bytes lie in two registers: n = 6 is bits 16 to 23 of the second.
    wr_bits(dev, REG_TX_BYTES + (n >= 4 ? 4u : 0u), 8u * (n & 3u), 8, value & 0xFFu);
}

uint32_t whal_xmit_sig_crc8(uint32_t low, uint32_t high)
{
    // Joins 26 bits of low and 16 bits of high into one string, with bit 0 of low first.
    const uint64_t data = (low & 0x3FFFFFFu) | static_cast<uint64_t>(high & 0xFFFFu) << 26;
    // The start value depends on the first data bit, which the loop then processes as well.
    uint32_t r = (low & 1u) ? 127u : 159u;
    // Runs over bits 0 to 40, so bit 15 of high has no effect on the result. At each step the
    // register shifts right, and 0xE0 is folded in when the bit shifted out differs from the data
    // bit.
    for (uint32_t i = 0; i < 41; i++) {
        const uint32_t out = r & 1u;
        const uint32_t d = static_cast<uint32_t>(data >> i) & 1u;
        r >>= 1;
        if (out != d)
            r ^= 0xE0u;
    }
    return ~r & 0xFFu;
}

/* ---- power save and size classes ------------------------------------------------------ */

void whal_xmit_ps_config(const whal_dev *dev, uint32_t cfg)
{
    if (dev == nullptr || whal_xmit_state_get(dev->mac_id) == nullptr)
        return;
    // Just records the word; no register is written here.
    whal_xmit_state_get(dev->mac_id)->ps_cfg = cfg;
}

void whal_xmit_queue_limits_set(const whal_dev *dev, uint32_t q, uint32_t dur, uint32_t burst, uint32_t comp)
{
    if (dev == nullptr || dev->regs == 0 || q >= WHAL_NUM_TX_QUEUES)
        return;
    // The lock covers both writes, so another holder of it does not see one limit register updated
    // without the other. Duration 0x100 and burst 2 are written as 0x00020100.
    whal_lock(dev->mac_id);
    hwio_write((uint32_t)dev->regs + WHAL_XMIT_QLIMIT_REG + 4 * q, (dur & 0xFFFFu) | (burst & 0xFFFFu) << 16);
    hwio_write((uint32_t)dev->regs + WHAL_XMIT_QLIMIT2_REG + 4 * q, comp & 0xFFFFu);
    whal_unlock(dev->mac_id);
}

void whal_xmit_queue_ps_set(const whal_dev *dev, uint32_t mask, uint32_t on)
{
    whal_xmit_state *st = dev != nullptr ? whal_xmit_state_get(dev->mac_id) : nullptr;
    if (st == nullptr)
        return;
    // Drops bits beyond the 21 queues, so the stored mask names existing queues only. The call
    // changes the state and no register.
    mask &= (1u << WHAL_NUM_TX_QUEUES) - 1u;
    if (on)
        st->ps_queue_mask |= mask;
    else
        st->ps_queue_mask &= ~mask;
}

namespace {

/* Class byte and element size of each size class: the byte counts the
 * 128-byte units a class adds over the first. */
constexpr uint16_t k_size_class[WHAL_XMIT_SIZE_CLASSES] = {
    128, 256, 384, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 4096};

}  // namespace

// The element size in units of 128 bytes: the first class gives 1 and the 4096-byte class 32. 0xFF
// marks an unknown class and cannot be mistaken for a real one.
uint32_t whal_xmit_size_class_byte(uint32_t k) { return k < WHAL_XMIT_SIZE_CLASSES ? k_size_class[k] / 128u : 0xFFu; }

// The element size in bytes, or 0 for an unknown class, which no real class has.
uint32_t whal_xmit_size_class_word(uint32_t k) { return k < WHAL_XMIT_SIZE_CLASSES ? k_size_class[k] : 0u; }

/* ---- the transmit reset's settings ------------------------------------------------ */

namespace {

// One mask for the whole program and not per MAC, with one bit per PHY mode from 0 to 63. It
// starts at 0, so until it is set whalXmitReset records each channel as a home channel.
uint64_t g_excluded_phymodes;
uint32_t g_xmit_reset_log;

}  // namespace

uint64_t wal_chan_excluded_phymodes(void) { return g_excluded_phymodes; }

void wal_chan_excluded_phymodes_set(uint64_t mask) { g_excluded_phymodes = mask; }

// Read at the end of whalXmitReset; any non-zero value turns on the two log lines with the stage
// durations. The durations are measured either way.
uint32_t wal_xmit_reset_log_on(void) { return g_xmit_reset_log; }

void wal_xmit_reset_log_set(uint32_t on) { g_xmit_reset_log = on; }
