/*
 * MAC 0's register window of the chip model (see hw_chip_mac.h).  The
 * registers' values live in the chip's register file; the engine's busy
 * count and its block count are atomics, since the image and a test reach
 * them from different threads.
 */
#include "hw/hw_chip_mac.h"

#include <atomic>
#include <cstring>

#include "chips/pcie/coex.h"
#include "chips/pcie/mac.h"
#include "chips/pcie/mac_blk_intr.h"
#include "chips/pcie/mac_recovery.h"
#include "chips/pcie/mac_timing.h"
#include "chips/pcie/umac.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_hwsch.h"
#include "hw/hw_chip_ie.h"
#include "hw/hw_crypto.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// Gives MAC 0's window and some UMAC registers their side effects, on top of values kept in the
// chip's register file. mac_host_read and mac_host_write offer an offset to one small handler
// after another; the first that knows it ends the search, and false means that none did. What a
// plain register cannot hold sits in the atomics here: reads still to answer busy, armed or
// running counters, a pending memory initialisation. The test functions set these or write
// registers directly, and mac_reset returns the modes and counts to their defaults.
std::atomic<uint32_t> g_busy_reads{0};
std::atomic<uint32_t> g_busy_left{0};
std::atomic<uint32_t> g_blocks{0};

constexpr uint32_t at(uint32_t reg) { return MAC_WINDOW + reg; }

// Takes the bytes of each word from the lowest up: 0x11223344 becomes 44 33 22 11. The out buffer
// must hold 4 * words bytes.
void put_words(uint8_t *out, uint32_t reg, uint32_t words)
{
    for (uint32_t i = 0; i < words; i++) {
        uint32_t w = reg_read(at(reg + 4 * i));
        for (uint32_t b = 0; b < 4; b++)
            out[4 * i + b] = static_cast<uint8_t>(w >> (8 * b));
    }
}

void fips_run(uint32_t ctrl)
{
    uint8_t key[4 * MAC_FIPS_KEY_WORDS];
    uint8_t in[hw_crypto::BLOCK];
    uint8_t out[hw_crypto::BLOCK];
    // For the short key just the first 16 bytes of the key buffer are filled, and aes_expand gets
    // that same length, so the rest is not used.
    const uint32_t key_words = (ctrl & MAC_FIPS_CTRL_KEY256) != 0 ? MAC_FIPS_KEY_WORDS : MAC_FIPS_KEY_WORDS / 2;
    put_words(key, MAC_FIPS_KEY, key_words);
    put_words(in, MAC_FIPS_DATA_IN, MAC_FIPS_BLOCK_WORDS);
    hw_crypto::aes_key k{};
    hw_crypto::aes_expand(k, key, 4 * key_words);
    hw_crypto::aes_encrypt(k, in, out);
    // Packs the result in the byte order put_words unpacks, so data-out words can be written back
    // as data-in unchanged.
    for (uint32_t i = 0; i < MAC_FIPS_BLOCK_WORDS; i++)
        reg_write(at(MAC_FIPS_DATA_OUT + 4 * i),
                  static_cast<uint32_t>(out[4 * i]) | static_cast<uint32_t>(out[4 * i + 1]) << 8 |
                      static_cast<uint32_t>(out[4 * i + 2]) << 16 | static_cast<uint32_t>(out[4 * i + 3]) << 24);
    g_blocks.fetch_add(1);
    // Copies the configured count at each start, so a change of g_busy_reads takes effect with the
    // next block and not in the middle of a poll.
    g_busy_left.store(g_busy_reads.load());
}

/* A debug bus: its select register and the word and byte registers that
 * answer it (chip offsets). */
struct dbg_bus {
    uint32_t sel, word, byte;
};
// UMAC buses E and G have two rows each, because one select register there drives two word and
// byte pairs. bus_read searches by word or byte offset, so the repeated select does no harm.
constexpr dbg_bus k_buses[] = {
    {at(MAC_DBGBUS_B0_SEL), at(MAC_DBGBUS_B0_WORD), at(MAC_DBGBUS_B0_BYTE)},
    {at(MAC_DBGBUS_B1_SEL), at(MAC_DBGBUS_B1_WORD), at(MAC_DBGBUS_B1_BYTE)},
    {at(MAC_DBGBUS_B2_SEL), at(MAC_DBGBUS_B2_WORD), at(MAC_DBGBUS_B2_BYTE)},
    {at(MAC_DBGBUS_B3_SEL), at(MAC_DBGBUS_B3_WORD), at(MAC_DBGBUS_B3_BYTE)},
    {at(MAC_DBGBUS_B4_SEL), at(MAC_DBGBUS_B4_WORD), at(MAC_DBGBUS_B4_BYTE)},
    {at(MAC_DBGBUS_B5_SEL), at(MAC_DBGBUS_B5_WORD), at(MAC_DBGBUS_B5_BYTE)},
    {at(MAC_DBGBUS_B6_SEL), at(MAC_DBGBUS_B6_WORD), at(MAC_DBGBUS_B6_BYTE)},
    {at(MAC_DBGBUS_PHYA_SEL), at(MAC_DBGBUS_PHYA_WORD), at(MAC_DBGBUS_PHYA_BYTE)},
    {at(MAC_DBGBUS_PHYB_SEL), at(MAC_DBGBUS_PHYB_WORD), at(MAC_DBGBUS_PHYB_BYTE)},
    {at(MAC_DBGBUS_PHYC_SEL), at(MAC_DBGBUS_PHYC_WORD), at(MAC_DBGBUS_PHYC_BYTE)},
    {UMAC_DBGBUS_D_SEL, UMAC_DBGBUS_D_WORD, UMAC_DBGBUS_D_BYTE},
    {UMAC_DBGBUS_E_SEL, UMAC_DBGBUS_E_WORD0, UMAC_DBGBUS_E_BYTE0},
    {UMAC_DBGBUS_E_SEL, UMAC_DBGBUS_E_WORD1, UMAC_DBGBUS_E_BYTE1},
    {UMAC_DBGBUS_F_SEL, UMAC_DBGBUS_F_WORD, UMAC_DBGBUS_F_BYTE},
    {UMAC_DBGBUS_G_SEL, UMAC_DBGBUS_G_WORD0, UMAC_DBGBUS_G_BYTE0},
    {UMAC_DBGBUS_G_SEL, UMAC_DBGBUS_G_WORD1, UMAC_DBGBUS_G_BYTE1},
};

std::atomic<bool> g_txpcu_recovering{false};

// Answers are computed from the select register at the time of the read; nothing is latched when
// the select is written.
bool bus_read(uint32_t offset, uint32_t *value)
{
    if (offset >= UMAC_TBL_DATA && offset < UMAC_TBL_DATA + 4 * UMAC_TBL_WORDS) {
        *value = mac_dbg_bus_word(offset, reg_read(UMAC_TBL_SEL));
        return true;
    }
    for (const dbg_bus &b : k_buses) {
        if (offset == b.word) {
            *value = mac_dbg_bus_word(b.word, reg_read(b.sel));
            return true;
        }
        if (offset == b.byte) {
            *value = mac_dbg_bus_byte(reg_read(b.sel));
            // The flag is ORed over the pattern, so while recovering is on this byte register may
            // differ from mac_dbg_bus_byte.
            if (offset == at(MAC_TXPCU_DBG_FLAG) && g_txpcu_recovering.load())
                *value |= MAC_TXPCU_DBG_FLAG_BIT;
            return true;
        }
    }
    return false;
}

/* The TSF counters a test may arm to carry between reads. */
constexpr uint32_t k_tsf[] = {at(MAC_TSF_BSS0), at(MAC_TSF_BSS1), at(MAC_TSF_GLOBAL), CHIP_TIMER64_LO};
// The 64-bit timer must stay the last entry: loops up to k_tsfs - 1 leave it out, since it is a
// chip offset that at() does not apply to, and mac_timer64_wrap_next uses the last slot.
constexpr uint32_t k_tsfs = sizeof k_tsf / sizeof k_tsf[0];
std::atomic<bool> g_tsf_wrap[k_tsfs];
std::atomic<bool> g_tsf_broken[k_tsfs];
/* Running counters: their value is the Kora clock's microseconds plus
 * their adjustment. */
std::atomic<bool> g_tsf_run[k_tsfs];
// Signed, since a counter may be set behind the clock: set to 300 at clock 1000 it holds -700, and
// at clock 1500 the counter reads 800. The unsigned sums wrap, which makes this come out right.
std::atomic<int64_t> g_tsf_adjust[k_tsfs];

// Multiplying before dividing keeps the fraction of a second that a division first would drop.
uint64_t clock_us() { return kora_timer_get_ticks() * 1000000ull / KORA_TICKS_PER_SEC; }

// Takes a window register, not a chip offset; -1 for anything but the three TSF counters.
int tsf_index(uint32_t low_reg)
{
    for (uint32_t i = 0; i < k_tsfs - 1; i++)
        if (k_tsf[i] == at(low_reg))
            return static_cast<int>(i);
    return -1;
}

/* An armed counter's low-word read carries into the high word first: the
 * low word reads a small value and the high word one more.  A broken
 * counter's high word reads one more at every read. */
bool tsf_read(uint32_t offset, uint32_t *value)
{
    // A running counter comes before the broken and armed modes, which keep their flags meanwhile.
    // Each half samples the clock anew, so a reader must allow for a carry between its two reads.
    for (uint32_t i = 0; i < k_tsfs; i++) {
        if ((offset != k_tsf[i] && offset != k_tsf[i] + 4) || !g_tsf_run[i].load())
            continue;
        const uint64_t v = clock_us() + static_cast<uint64_t>(g_tsf_adjust[i].load());
        *value = offset == k_tsf[i] ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v >> 32);
        return true;
    }
    for (uint32_t i = 0; i < k_tsfs; i++) {
        if (offset != k_tsf[i] + 4 || !g_tsf_broken[i].load())
            continue;
        *value = reg_read(offset) + 1;
        reg_write(offset, *value);
        return true;
    }
    for (uint32_t i = 0; i < k_tsfs; i++) {
        // The offset is tested first, so a read of another register does not use up the arming.
        // The exchange disarms the counter, so one arming gives one carry: with the high word at
        // 7, the low read gives MAC_TSF_WRAP_LOW and later high reads give 8.
        if (offset != k_tsf[i] || !g_tsf_wrap[i].exchange(false))
            continue;
        reg_write(offset + 4, reg_read(offset + 4) + 1);
        reg_write(offset, MAC_TSF_WRAP_LOW);
        *value = MAC_TSF_WRAP_LOW;
        return true;
    }
    return false;
}

}  // namespace

void mac_sched_hold(uint32_t queue, bool held) { hwsch_hold(queue, held); }

// The registers serve a stopped counter and the adjustment a running one, so both are updated. Any
// other register simply gets the two words.
void mac_tsf_set(uint32_t low_reg, uint64_t value)
{
    reg_write(at(low_reg), static_cast<uint32_t>(value));
    reg_write(at(low_reg) + 4, static_cast<uint32_t>(value >> 32));
    const int i = tsf_index(low_reg);
    if (i >= 0)
        g_tsf_adjust[i].store(static_cast<int64_t>(value - clock_us()));
}

void mac_tsf_run(uint32_t low_reg, bool on)
{
    const int i = tsf_index(low_reg);
    // Starting a counter that already runs would reload the register value, which is not updated
    // while it runs, and so throw the counter back.
    if (i < 0 || g_tsf_run[i].load() == on)
        return;
    if (on) {
        const uint64_t v = reg_read(at(low_reg)) | static_cast<uint64_t>(reg_read(at(low_reg) + 4)) << 32;
        // The adjustment goes in before the run flag, so a reader on another thread that sees the
        // counter running also finds its offset.
        g_tsf_adjust[i].store(static_cast<int64_t>(v - clock_us()));
        g_tsf_run[i].store(true);
        return;
    }
    g_tsf_run[i].store(false);
    const uint64_t v = clock_us() + static_cast<uint64_t>(g_tsf_adjust[i].load());
    // Puts the final count into the registers, which serve the reads again from here on.
    reg_write(at(low_reg), static_cast<uint32_t>(v));
    reg_write(at(low_reg) + 4, static_cast<uint32_t>(v >> 32));
}

// No adjustment is needed, as mac_tsf_run cannot start this timer.
void mac_timer64_set(uint64_t value)
{
    reg_write(CHIP_TIMER64_LO, static_cast<uint32_t>(value));
    reg_write(CHIP_TIMER64_HI, static_cast<uint32_t>(value >> 32));
}

void mac_timer64_wrap_next(void) { g_tsf_wrap[k_tsfs - 1].store(true); }

// An unknown register is ignored. Switching the mode off keeps the high word where the reads have
// moved it.
void mac_tsf_broken(uint32_t low_reg, bool on)
{
    for (uint32_t i = 0; i < k_tsfs - 1; i++)
        if (k_tsf[i] == at(low_reg))
            g_tsf_broken[i].store(on);
}

void mac_tsf_wrap_next(uint32_t low_reg)
{
    for (uint32_t i = 0; i < k_tsfs - 1; i++)
        if (k_tsf[i] == at(low_reg))
            g_tsf_wrap[i].store(true);
}

// Mixing in the register's own offset tells registers apart even under the same select: register
// 0x100 with select 3 gives 0xDB001003.
uint32_t mac_dbg_bus_word(uint32_t word_reg, uint32_t select) { return 0xDB000000u ^ (word_reg << 4) ^ select; }

// Depends on the select's low byte alone, and the sum wraps: select 0x10 gives 0xFFFFFF6A, select
// 0xB0 gives 0xFFFFFF0A.
uint32_t mac_dbg_bus_byte(uint32_t select) { return 0xFFFFFF00u | ((select + 0x5Au) & 0xFFu); }

static bool mem_init_read(uint32_t offset, uint32_t *value);

bool mac_host_read(uint32_t offset, uint32_t *value)
{
    if (bus_read(offset, value) || tsf_read(offset, value) || mem_init_read(offset, value))
        return true;
    if (offset != at(MAC_FIPS_CTRL))
        return false;
    uint32_t v = reg_read(offset) & ~MAC_FIPS_CTRL_START;
    uint32_t left = g_busy_left.load();
    // Takes one busy read without going below zero, even when two threads poll at once; a failed
    // exchange reloads left. Afterwards left is the count before this read, so a count of 2 reads
    // busy, busy, then done.
    while (left != 0 && !g_busy_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 0)
        v |= MAC_FIPS_CTRL_START;
    *value = v;
    return true;
}

/* The UMAC set-up words the MAC layer's attach programs: storage whose
 * every write the chip log shows. */
static constexpr uint32_t k_umac_logged[] = {RADIO_TOP_CTRL,   RADIO_TOP_STATUS, UMAC_INTR_CFG,    UMAC_INTR_MODE,
                                             UMAC_INTR_GRP,    UMAC_WBM_IDLE,    UMAC_WBM_LINK,    UMAC_WBM_RELEASE,
                                             UMAC_WBM_THRESH,  UMAC_WBM_ERR,     UMAC_TCL_CTRL,    UMAC_REO_THRESH,
                                             UMAC_REO_TIMEOUT, UMAC_TQM_AGE,     UMAC_TCL_AGE,     UMAC_TQM_CTRL,
                                             UMAC_TQM_CACHE,   UMAC_TQM_MODE,    UMAC_TCL_UNIT_EN, UMAC_CE_CTRL};
// Base offsets; umac_logged adds the three word offsets that each unit has in common.
static constexpr uint32_t k_umac_units[] = {UMAC_UNIT_WBM, UMAC_UNIT_TQM, UMAC_UNIT_TCL, UMAC_UNIT_REO};

static bool umac_logged(uint32_t offset)
{
    for (uint32_t r : k_umac_logged)
        if (offset == r)
            return true;
    for (uint32_t u : k_umac_units)
        if (offset == u + UMAC_UNIT_WORD_A || offset == u + UMAC_UNIT_WORD_B || offset == u + UMAC_UNIT_FIELDS)
            return true;
    return false;
}

static bool umac_write(uint32_t offset, uint32_t value)
{
    if (!umac_logged(offset))
        return false;
    kora_sim::trace("hw_chip: umac write 0x%08x = 0x%08x", offset, value);
    reg_write(offset, value);
    return true;
}

/* The memory initialisation: a start word is echoed; a control write
 * with the go bit clears the done bit, which the next read of the control
 * word finds set (never, in the never-done mode). */
static std::atomic<bool> g_mem_never{false};
// Set by a go write and consumed by the control read that reports done.
static std::atomic<bool> g_mem_pending{false};

static bool mem_init_write(uint32_t offset, uint32_t value)
{
    if (offset == at(MAC_MEM_INIT_START)) {
        reg_write(offset, value);
        // The never-done mode also withholds the echo, so the echo word keeps its former value.
        if (!g_mem_never.load())
            reg_write(at(MAC_MEM_INIT_ECHO), value);
        return true;
    }
    if (offset != at(MAC_MEM_INIT_CTRL))
        return false;
    if ((value & MAC_MEM_INIT_CTRL_GO) != 0) {
        // The register is written before the flag is set. The other way round, a read in between
        // could set the done bit and have it wiped by this write, with nothing left pending.
        reg_write(offset, value & ~MAC_MEM_INIT_CTRL_DONE);
        g_mem_pending.store(true);
    } else {
        // A write without go leaves an earlier go pending, so the next control read can still set
        // the done bit.
        reg_write(offset, value);
    }
    return true;
}

static bool mem_init_read(uint32_t offset, uint32_t *value)
{
    if (offset != at(MAC_MEM_INIT_CTRL))
        return false;
    // The mode is tested first, so a go made in the never-done mode stays pending and completes at
    // the first read after the mode ends.
    if (!g_mem_never.load() && g_mem_pending.exchange(false))
        reg_write(offset, reg_read(offset) | MAC_MEM_INIT_CTRL_DONE);
    *value = reg_read(offset);
    return true;
}

/* The UMAC sources' status words (the coexistence source's aside, its
 * model has its own): a write acknowledges the bits written. */
static bool umac_src_ack(uint32_t offset, uint32_t value)
{
    if (offset == UMAC_SUMMARY) {
        reg_write(offset, reg_read(offset) & ~value);
        return true;
    }
    if (offset < UMAC_SRC_STATUS || offset >= UMAC_SRC_STATUS + 4 * UMAC_SOURCES || (offset & 3u) != 0 ||
        offset == UMAC_COEX_SUB)
        return false;
    reg_write(offset, reg_read(offset) & ~value);
    return true;
}

/* The MAC blocks' panic and error summaries and status words: a write
 * acknowledges the bits written. */
static bool mac_blk_ack(uint32_t offset, uint32_t value)
{
    const bool sum = offset == at(MAC_BLK_PANIC_SUMMARY) || offset == at(MAC_BLK_ERROR_SUMMARY);
    const bool panic = offset >= at(MAC_BLK_PANIC_STATUS) && offset < at(MAC_BLK_PANIC_STATUS + 4 * MAC_BLK_IDS);
    const bool error = offset >= at(MAC_BLK_ERROR_STATUS) && offset < at(MAC_BLK_ERROR_STATUS + 4 * MAC_BLK_IDS);
    // Unaligned offsets within the ranges are not served here, since each status is a whole 32-bit
    // word.
    if ((!sum && !panic && !error) || (offset & 3u) != 0)
        return false;
    reg_write(offset, reg_read(offset) & ~value);
    return true;
}

bool mac_host_write(uint32_t offset, uint32_t value)
{
    if (mem_init_write(offset, value) || umac_src_ack(offset, value) || mac_blk_ack(offset, value))
        return true;
    if (hwsch_host_write(offset, value) || umac_write(offset, value))
        return true;
    if (offset != at(MAC_FIPS_CTRL))
        return false;
    // The start bit is kept out of storage; mac_host_read adds it from the busy count. A write
    // without it stores the value and leaves that count alone.
    reg_write(offset, value & ~MAC_FIPS_CTRL_START);
    if ((value & MAC_FIPS_CTRL_START) != 0)
        fips_run(value);
    return true;
}

void mac_fips_set_busy_reads(uint32_t reads) { g_busy_reads.store(reads); }

uint32_t mac_fips_blocks(void) { return g_blocks.load(); }

void mac_mem_init_never_done(bool never) { g_mem_never.store(never); }

void umac_raise(uint32_t source, uint32_t bits)
{
    // Also keeps the shift for the summary bit below the word's width.
    if (source >= UMAC_SOURCES)
        return;
    reg_write(UMAC_SRC_STATUS + 4 * source, reg_read(UMAC_SRC_STATUS + 4 * source) | bits);
    reg_write(UMAC_SRC_ENABLE + 4 * source, reg_read(UMAC_SRC_ENABLE + 4 * source) | bits);
    reg_write(UMAC_SUMMARY, reg_read(UMAC_SUMMARY) | 1u << source);
    // Raised last, so whoever handles the interrupt finds the status, enable and summary bits in
    // place. Source 3 with bits 0x10 sets 0x10 in status word 3 and 0x8 in the summary.
    ie_raise(UMAC_IE_SOURCE);
}

void bench_link_attach(void)
{
    // A message is a 4-byte address, then a 4-byte value. An aligned address in the bench range
    // selects the source by its word index, so base + 8 is source 2; anything else, whatever its
    // length, goes on unchanged to the copy engines.
    hostlink::image_on(hostlink::CH_DOORBELL, [](const uint8_t *p, size_t n) {
        uint32_t addr = 0, value = 0;
        if (n == 8) {
            memcpy(&addr, p, 4);
            memcpy(&value, p + 4, 4);
        }
        if (n == 8 && addr >= hostlink::BENCH_UMAC_RAISE &&
            addr < hostlink::BENCH_UMAC_RAISE + 4 * hostlink::BENCH_UMAC_SOURCES && (addr & 3u) == 0) {
            umac_raise((addr - hostlink::BENCH_UMAC_RAISE) / 4, value);
            return;
        }
        (void)hw_ce::doorbell(p, n);
    });
}

void mac_txpcu_recovering(bool on) { g_txpcu_recovering.store(on); }

// Leaves the TSF registers and adjustments as they are; an old adjustment does no harm, because
// mac_tsf_run computes a new one before it sets the run flag.
void mac_reset(void)
{
    g_txpcu_recovering.store(false);
    g_mem_never.store(false);
    g_mem_pending.store(false);
    g_busy_reads.store(0);
    g_busy_left.store(0);
    g_blocks.store(0);
    hwsch_reset();
    for (std::atomic<bool> &w : g_tsf_wrap)
        w.store(false);
    for (std::atomic<bool> &w : g_tsf_broken)
        w.store(false);
    for (std::atomic<bool> &w : g_tsf_run)
        w.store(false);
}

}  // namespace hw_chip
