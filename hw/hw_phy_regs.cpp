/*
 * PHY 0's baseband registers with behaviour (see hw_phy_regs.h).  The
 * registers keep their values in the model's plain store (peek/poke), so
 * a test reads them as any other register; the hooks only add what the
 * hardware does on an access.
 */
#include "hw/hw_phy_regs.h"

#include <mutex>

#include "hw/hw_model.h"
#include "kora/kora.h"

namespace hw_phy_regs {

namespace {

constexpr uint32_t FIELD_MASK = 0x00FF0000u;
constexpr uint32_t HOLD_BIT = 0x1u;
constexpr uint32_t CAP_BUSY = 1u << 14;
constexpr uint32_t CAP_ENTRY_MASK = 0x7FFu;
constexpr uint32_t CAP_CHAIN_SHIFT = 11u;

// Everything the hooks remember beyond the plain store, read and written under g_lock. install
// assigns a fresh one, so the initial values here are the default behaviour: nothing held, and
// both the capture's busy bit and the M3's boot byte change at the first read.
struct state {
    bool field_held = false;
    uint32_t field = 0;
    uint32_t rounds_left = 0;
    uint32_t busy_until = 1;
    uint32_t cap_reads = 0;
    uint32_t m3_boot_after = 1;
    uint32_t m3_reads = 0;
    bool m3_released = false;
    bool phy_off_stalled = false;
    uint32_t mpdu_at = 0;
    uint32_t syssim_packets = 0;
    uint32_t mpdu_reads = 0;
    uint32_t tbl_index[2] = {};
    uint32_t tbl[2][TBL_WORDS] = {};
    uint32_t cap_index = 0;
    uint32_t cap[CAP_CHAINS][CAP_ENTRIES][2] = {};
    /* Error noise per selector: errors per ms and the tick the count last
     * folded into the register. */
    uint32_t err_rate[ERR_SELECTORS] = {};
    uint64_t err_since[ERR_SELECTORS] = {};
};

std::mutex g_lock;
// Allocated by the first install and kept through uninstall. phy_errors, capture_trigger and
// mpdu_checked test it for null; the other test calls that use it dereference it directly, so
// install has to come first.
state *g_st = nullptr;
bool g_installed = false;

/* The selector of an error counter's address, ERR_SELECTORS for none. */
uint32_t error_sel(uint32_t addr)
{
    for (uint32_t sel = 0; sel < ERR_SELECTORS; sel++)
        if (error_reg(sel) == addr)
            return sel;
    return ERR_SELECTORS;
}

/* Folds the errors counted since the last fold into the register, keeping
 * the part of a millisecond not yet counted. */
void error_fold(state &s, uint32_t sel)
{
    // err_since is left alone here: phy_errors restarts it whenever it sets a rate, so time spent
    // at rate 0 is not counted later.
    if (s.err_rate[sel] == 0)
        return;
    constexpr uint64_t k_ticks_per_ms = KORA_TICKS_PER_SEC / 1000u;
    const uint64_t now = kora_timer_get_ticks();
    // With 3 errors per ms and 2.5 ms gone, ms is 2: the register gains 6 and err_since moves on
    // by 2 ms, leaving the half millisecond for the next fold.
    const uint64_t ms = (now - s.err_since[sel]) / k_ticks_per_ms;
    s.err_since[sel] += ms * k_ticks_per_ms;
    const uint32_t addr = error_reg(sel);
    hw_model::poke(addr, hw_model::peek(addr) + (uint32_t)(ms * s.err_rate[sel]));
}

/* The MPDU check count one packet on, the upper half kept. */
void mpdu_count_on()
{
    // The carry out of bit 15 is masked off, so 0x0001FFFF becomes 0x00010000 and not 0x00020000.
    const uint32_t v = hw_model::peek(MPDU_CHK);
    hw_model::poke(MPDU_CHK, (v & ~MPDU_CHK_MASK) | ((v + 1u) & MPDU_CHK_MASK));
}

/* The capture entry the index names, or null past a chain's entries. */
uint32_t *cap_slot(state &s)
{
    // The entry field is 11 bits wide, twice what a chain holds. Index 0x1803 is chain 3, entry 3;
    // index 0x400 is chain 0, entry 1024, which has no storage and gives null.
    const uint32_t chain = (s.cap_index >> CAP_CHAIN_SHIFT) & (CAP_CHAINS - 1);
    const uint32_t entry = s.cap_index & CAP_ENTRY_MASK;
    return entry < CAP_ENTRIES ? s.cap[chain][entry] : nullptr;
}

// Write hook of every range in kRanges. False is the answer for an address that lies inside a
// claimed range but has no behaviour here, such as those between TEST_FIELD and PCSS_HOLD. Values
// go through peek and poke because g_lock is not recursive: an access that came back into these
// hooks would deadlock.
bool window_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    state &s = *g_st;
    if (const uint32_t sel = error_sel(addr); sel < ERR_SELECTORS) {
        /* A written count restarts the noise's count from it. */
        error_fold(s, sel);
        // The fold has moved err_since up to the last whole millisecond, so time before this write
        // is not added to the new count.
        hw_model::poke(addr, value);
        return true;
    }
    switch (addr) {
    case TEST_FIELD:
        // With 0x5A held, a write of 0x12345678 is stored as 0x125A5678.
        if (s.field_held)
            value = (value & ~FIELD_MASK) | (s.field << 16);
        hw_model::poke(addr, value);
        return true;
    case PCSS_HOLD: hw_model::poke(addr, value); return true;
    case PCSS_REQ:
        hw_model::poke(addr, value);
        // Only a request made while the hold bit is set uses up a round. With rounds_left at 2,
        // two requests leave the bit set and the third clears it.
        if ((value & HOLD_BIT) && (hw_model::peek(PCSS_HOLD) & HOLD_BIT)) {
            if (s.rounds_left == 0)
                hw_model::poke(PCSS_HOLD, hw_model::peek(PCSS_HOLD) & ~HOLD_BIT);
            else if (s.rounds_left != FOREVER)
                s.rounds_left--;
        }
        return true;
    case TBL_A_INDEX:
    case TBL_B_INDEX:
        // The comparison gives the slot, 0 for port A and 1 for port B, the same numbering table()
        // takes.
        s.tbl_index[addr == TBL_B_INDEX] = value;
        hw_model::poke(addr, value);
        return true;
    case TBL_A_DATA:
    case TBL_B_DATA: {
        const uint32_t t = addr == TBL_B_DATA;
        // The index itself runs on freely and wraps only here, so index 4096 stores into word 0.
        s.tbl[t][s.tbl_index[t] % TBL_WORDS] = value;
        s.tbl_index[t]++;
        hw_model::poke(addr, value);
        return true;
    }
    case CAP_INDEX:
        s.cap_index = value;
        hw_model::poke(addr, value);
        return true;
    case CAP_DATA0:
    case CAP_DATA1:
        // DATA1 closes the pair, so DATA0 has to be written first. Past entry 1023 there is no
        // slot: nothing is stored in the bank and the index stops, so a long run does not spill
        // into the next chain. Only the private cap_index advances; the stored CAP_INDEX keeps the
        // value last written.
        if (uint32_t *e = cap_slot(s)) {
            e[addr == CAP_DATA1] = value;
            if (addr == CAP_DATA1)
                s.cap_index++;
        }
        hw_model::poke(addr, value);
        return true;
    case CAP_CTRL:
        if (value & CAP_BUSY)
            s.cap_reads = 0;
        hw_model::poke(addr, value);
        return true;
    // Answering true without a poke drops the write.
    case PHYRF_TIMER: return true;
    case MPDU_CHK: hw_model::poke(addr, value); return true;
    case SYSSIM_TRIGGER:
        // Compared with the old value before the poke below, so writing 1 twice counts one packet
        // and 1, 0, 1 counts two.
        if ((value & 1u) && !(hw_model::peek(addr) & 1u))
            s.syssim_packets++;
        hw_model::poke(addr, value);
        return true;
    case PHY_OFF:
        if (!s.phy_off_stalled)
            value &= ~PHY_OFF_PENDING;
        hw_model::poke(addr, value);
        return true;
    case M3_CTRL: {
        const bool released = (value & 0xEu) == 0xEu;
        // Only the change to released restarts the read count; writing the same released bits
        // again does not delay the boot.
        if (released && !s.m3_released)
            s.m3_reads = 0;
        // Putting any of the three resets back clears the boot byte, so the next release has to
        // boot again.
        if (!released)
            hw_model::poke(M3_STATUS, hw_model::peek(M3_STATUS) & ~0xFFu);
        s.m3_released = released;
        hw_model::poke(addr, value);
        return true;
    }
    default: return false;
    }
}

// Read hook of the same ranges. Reads here have effects (errors folded, polls counted, the capture
// index advanced), which a peek does not have; a peek of an error counter shows it as of the last
// fold.
bool window_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    state &s = *g_st;
    if (const uint32_t sel = error_sel(addr); sel < ERR_SELECTORS) {
        error_fold(s, sel);
        *value = hw_model::peek(addr);
        return true;
    }
    switch (addr) {
    case CAP_DATA0:
    case CAP_DATA1: {
        const uint32_t *e = cap_slot(s);
        *value = e != nullptr ? e[addr == CAP_DATA1] : 0;
        if (addr == CAP_DATA1 && e != nullptr)
            s.cap_index++;
        return true;
    }
    case CAP_CTRL: {
        uint32_t v = hw_model::peek(addr);
        if (v & CAP_BUSY) {
            s.cap_reads++;
            // With busy_until at 3, two reads show the bit set and the third shows it clear. 0
            // acts like 1.
            if (s.busy_until != FOREVER && s.cap_reads >= s.busy_until) {
                v &= ~CAP_BUSY;
                hw_model::poke(addr, v);
            }
        }
        *value = v;
        return true;
    }
    case MPDU_CHK:
        // Armed for one packet only. The count moves before the value is read, so the k-th read
        // already shows the packet.
        if (s.mpdu_at != 0 && ++s.mpdu_reads >= s.mpdu_at) {
            s.mpdu_at = 0;
            mpdu_count_on();
        }
        *value = hw_model::peek(addr);
        return true;
    // Worked out in 64 bits from the clock and cut to 32, so it wraps about every 4.47 seconds.
    // The factor is an integer division and is exact only while the tick rate divides the timer's
    // rate.
    case PHYRF_TIMER:
        /* The system counter runs at 19.2 MHz: 50 timer ticks per count. */
        *value = (uint32_t)(kora_timer_get_ticks() * (PHYRF_TIMER_PER_US * 1000000ull / KORA_TICKS_PER_SEC));
        return true;
    case M3_STATUS: {
        uint32_t v = hw_model::peek(addr);
        // The increment stands last, so only reads made while released and not yet booted are
        // counted.
        if (s.m3_released && (v & 0xFFu) == 0 && s.m3_boot_after != FOREVER && ++s.m3_reads >= s.m3_boot_after) {
            v |= 1u;
            hw_model::poke(addr, v);
        }
        *value = v;
        return true;
    }
    default: return false;
    }
}

struct range {
    const char *name;
    uint32_t base;
    uint32_t size;
};
// The spans the hooks are claimed for; install and uninstall both walk this table, and the base is
// the key for removal. An address handled in the hooks but outside these spans would not reach
// them, so a new counter in error_reg needs a span here too. The table span starts at port B,
// which lies below port A.
constexpr range kRanges[] = {
    {"phy_regs_ctl", TEST_FIELD, PCSS_HOLD + 4u - TEST_FIELD},
    {"phy_regs_req", PCSS_REQ, 4u},
    {"phy_regs_tbl", TBL_B_INDEX, TBL_A_DATA + 4u - TBL_B_INDEX},
    {"phy_regs_cap", CAP_INDEX, CAP_CTRL + 4u - CAP_INDEX},
    {"phy_regs_m3", M3_CTRL, 4u},
    {"phy_regs_m3_status", M3_STATUS, 4u},
    {"phy_regs_phy_off", PHY_OFF, 4u},
    {"phy_regs_timer", PHYRF_TIMER, 4u},
    {"phy_regs_mpdu_chk", MPDU_CHK, 4u},
    {"phy_regs_syssim", SYSSIM_TRIGGER, 4u},
    {"phy_regs_err_a", PHY0_BASE + 0xCA8u, 0xE8Cu - 0xCA8u},
    {"phy_regs_err_b", PHY0_BASE + 0x100Cu, 8u},
    {"phy_regs_err_c", PHY0_BASE + 0x1024u, 4u},
};

}  // namespace

uint32_t error_reg(uint32_t sel)
{
    uint32_t off = 0;
    // The bounds rise, so each arm sees only selectors the earlier ones refused: selector 10 gives
    // 0xCD0 + 4 = 0xCD4.
    if (sel <= 8)
        off = 0xCA8u + 4u * sel;
    else if (sel <= 14)
        off = 0xCD0u + 4u * (sel - 9);
    else if (sel <= 20)
        off = 0xCF8u + 4u * (sel - 15);
    else if (sel <= 33)
        off = 0xE20u + 4u * (sel - 21);
    else if (sel == 34)
        off = 0x100Cu;
    else if (sel == 35)
        off = 0x1010u;
    else if (sel == 36)
        off = 0x1024u;
    else if (sel <= 41)
        off = 0xE60u + 4u * (sel - 37);
    else if (sel <= 46)
        off = 0xE78u + 4u * (sel - 42);
    return off != 0 ? PHY0_BASE + off : 0u;
}

bool phy_errors(uint32_t sel, uint32_t per_ms)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (sel >= ERR_SELECTORS || g_st == nullptr)
        return false;
    // The time so far is charged at the old rate before the new one is stored. Restarting
    // err_since then drops the unfinished millisecond, so it is not counted at the new rate.
    error_fold(*g_st, sel);
    g_st->err_rate[sel] = per_ms;
    g_st->err_since[sel] = kora_timer_get_ticks();
    return true;
}

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_st == nullptr)
        g_st = new state();
    *g_st = state();
    // The state is reset on every call, but the blocks are claimed only once.
    if (g_installed)
        return true;
    bool ok = true;
    for (const range &r : kRanges)
        ok &= hw_model::add_block({r.name, r.base, r.size, window_read, window_write, nullptr, nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (const range &r : kRanges)
        hw_model::remove_block(r.base);
    g_installed = false;
}

// The value reaches the register at the next write of TEST_FIELD, where window_write merges it in.
// install ends the hold.
void hold_test_field(uint8_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->field_held = true;
    g_st->field = value;
}

void release_rounds(uint32_t rounds)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->rounds_left = rounds;
}

// Clearing the read count makes a capture that is already running count its polls from this call.
void cap_busy_until(uint32_t poll)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->busy_until = poll;
    g_st->cap_reads = 0;
}

std::vector<uint32_t> table(uint32_t a, uint32_t words)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t *t = g_st->tbl[a != 0];
    return std::vector<uint32_t>(t, t + (words < TBL_WORDS ? words : TBL_WORDS));
}

void cap_entry(uint32_t chain, uint32_t entry, uint32_t out[2])
{
    std::lock_guard<std::mutex> g(g_lock);
    out[0] = out[1] = 0;
    if (chain < CAP_CHAINS && entry < CAP_ENTRIES) {
        out[0] = g_st->cap[chain][entry][0];
        out[1] = g_st->cap[chain][entry][1];
    }
}

void cap_entry_set(uint32_t chain, uint32_t entry, uint32_t w0, uint32_t w1)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (chain < CAP_CHAINS && entry < CAP_ENTRIES) {
        g_st->cap[chain][entry][0] = w0;
        g_st->cap[chain][entry][1] = w1;
    }
}

bool capture_trigger(uint32_t seed)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The busy bit is peeked, so this test does not count as one of the polls that end the
    // capture. The bit stays set after the banks are filled.
    if (g_st == nullptr || !g_installed || !(hw_model::peek(CAP_CTRL) & CAP_BUSY))
        return false;
    for (uint32_t b = 0; b < CAP_CHAINS; b++)
        for (uint32_t e = 0; e < CAP_ENTRIES; e++)
            for (uint32_t w = 0; w < 2; w++)
                g_st->cap[b][e][w] = pattern_word(seed, b, e, w);
    return true;
}

bool dac_playing()
{
    // Both clock bits must be set, hence the comparison with the whole mask: 0x0800 alone is not
    // on. No lock is taken, as nothing in state is read.
    return (hw_model::peek(PLAYBACK_U) & PLAYBACK_ON) && (hw_model::peek(DAC_CLK0) & DAC_CLK_ON) == DAC_CLK_ON &&
           (hw_model::peek(DAC_CLK1) & DAC_CLK_ON) == DAC_CLK_ON;
}

uint32_t syssim_packets()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st->syssim_packets;
}

void mpdu_checked()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_st == nullptr || !g_installed)
        return;
    mpdu_count_on();
}

void mpdu_at_read(uint32_t reads)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->mpdu_at = reads;
    g_st->mpdu_reads = 0;
}

void phy_off_stall(bool stalled)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->phy_off_stalled = stalled;
    // The request was posted by an earlier write, so the bit is cleared here without waiting for
    // another one.
    if (!stalled)
        hw_model::poke(PHY_OFF, hw_model::peek(PHY_OFF) & ~PHY_OFF_PENDING);
}

// Unlike cap_busy_until, this keeps the read count, so reads made since the release still count
// towards the new limit.
void m3_boot_after(uint32_t reads)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st->m3_boot_after = reads;
}

}  // namespace hw_phy_regs
