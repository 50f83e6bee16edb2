/*
 * The INI commit engine and the register operations the PHY device API
 * exposes to the component layer (read-backs, single fields, the capture
 * memory, polls).  All run on the caller's thread on PHY registers
 * relative to the record's phyBase.
 */
#include "phy/phydev_ini.h"

#include <cstring>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

// Ids 0 to 2 have a slot of their own; the modulo keeps any larger id inside the array, so id 3
// shares slot 0.
constexpr uint32_t LAST_WRITE_PHYS = 3u;
// Holds absolute addresses (window base plus offset), not offsets. Only ini_write stores here, so
// writes made by phyRegOp leave no trace in it.
uint32_t g_last_write[LAST_WRITE_PHYS];

constexpr uint32_t CAP_CHAINS = 4u;
constexpr uint32_t CAP_ENTRIES = 1024u;
// Software copy of the capture memory, filled only by capture_read. Operations 48 and 49 change
// the chip's memory and not this copy, so it shows the state at the last read-back.
uint32_t g_capture[CAP_CHAINS][CAP_ENTRIES][2];

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
// Read-modify-write of one field. The value is shifted first and masked after, so bits too wide
// for the field are dropped and neighbours survive: mask 0x0F000000, shift 24, value 0x12 stores
// 2. The read and the write are two separate accesses, so nothing else may change the register
// between them.
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~mask) | ((v << shift) & mask));
}

/* One engine write: the last-write record, the write, a barrier; the same
 * at the second window when mirrored. */
void ini_write(const phyInput *in, uint32_t off, uint32_t value, bool mirror, bool masked, uint32_t mask)
{
    const uint32_t base = phyInBase(in);
    const uint32_t ext = phyInBaseExt(in);
    uint32_t &last = g_last_write[in->phyId % LAST_WRITE_PHYS];
    // The second address is formed even when ext is 0, but n is then 1 and it is not used.
    const uint32_t targets[2] = {base + off, ext + off};
    const uint32_t n = mirror && ext != 0 ? 2u : 1u;
    for (uint32_t t = 0; t < n; t++) {
        uint32_t v = value;
        // The merge reads the target it is about to write, so with mirroring each window keeps its
        // own bits outside the mask.
        if (masked)
            v = (mask & value) | (rd(targets[t]) & ~mask);
        // Recorded before the write goes out, so the address is already there while the access is
        // in progress. A mirrored write ends with the second window's address.
        last = targets[t];
        wr(targets[t], v);
        // Keeps table writes in table order: the next register access may not move ahead of this
        // one.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    }
}

}  // namespace

// Picks the mode column of an INI table. Band code 1 has two columns, 0 for bandwidth index 0 and
// 1 for any other; the remaining bands start at column 2. Bandwidth index 3 thus gives 1 in band 1
// and 5 elsewhere.
uint32_t phyIniModeIndex(uint32_t bwCode, uint32_t bandCode)
{
    const uint32_t c = phyBwCodeToIdx(bwCode);
    if (bandCode == 1)
        return c == 0 ? 0u : 1u;
    return c + 2u;
}

// Walks the rows of a table and writes the column chosen by col through ini_write. The flags
// choose the passes: direct writes at plain offsets, indexed scales the first column as a word
// index, and again repeats a row on the first window only. With all three at 0 nothing is written.
void phyIniAgCommitTable(const phyInput *in, const phyIniRow *table, uint32_t col, uint32_t direct, uint32_t again,
                         uint32_t indexed, uint32_t indexBase)
{
    if (table == nullptr) {
        PHYDEV_LOG_IF(PHY_DBG_BAND, "Error: cannot commit NULL table!");
        return;
    }
    // Mirroring needs a second window and a receive or transmit mask with a chain above 1, since
    // masks up to 3 cover just chains 0 and 1.
    const bool mirror = phyInBaseExt(in) != 0 && (in->rxChMask > 3 || in->txChMask > 3);
    // A row whose data is 0 ends the table, so every table must close with one. A row with count 0
    // writes nothing and the walk goes on.
    for (const phyIniRow *row = table; row->data != 0; row++) {
        const bool masked = row->maskFlag != 0;
        const uint32_t cols = row->cols;
        // Split form: offsets lie in one array and values in another, with cols values per offset.
        // Here maskFlag only moves the column by one; the values are written whole.
        if (row->values != 0) {
            uint32_t v = col + (masked ? 1u : 0u);
            // A table with fewer columns than modes falls back to its first value column:
            // unmasked, col 5 with cols 4 uses column 0.
            if (v >= cols)
                v = masked ? 1u : 0u;
            const uint32_t *offs = (const uint32_t *)(uintptr_t)row->data;
            const uint32_t *vals = (const uint32_t *)(uintptr_t)row->values;
            // In this form an indexed commit skips the mirrored pass; only the again pass can
            // still write the row.
            if (direct == 1 && indexed == 0)
                for (uint32_t i = 0; i < row->count; i++)
                    ini_write(in, offs[i], vals[i * cols + v], mirror, false, 0);
            if (again == 1)
                for (uint32_t i = 0; i < row->count; i++)
                    ini_write(in, offs[i], vals[i * cols + v], false, false, 0);
            continue;
        }
        // Inline form: each entry starts with its offset, then its mask when maskFlag is set, then
        // the mode values. Masked with col 3 reads column 5; if the row has only 5 columns, column
        // 2 is used instead.
        uint32_t v = col + (masked ? 2u : 1u);
        if (v >= cols)
            v = masked ? 2u : 1u;
        const uint32_t *ents = (const uint32_t *)(uintptr_t)row->data;
        // indexBase counts only when direct is 0; otherwise the scaled index stands alone as the
        // offset.
        const uint32_t base = direct == 0 ? indexBase : 0u;
        for (uint32_t i = 0; i < row->count; i++) {
            const uint32_t *e = ents + i * cols;
            // The first column is a word index here, hence the factor 4: indexBase 0x1000 and
            // index 3 reach offset 0x100C. Indexed wins over direct when both are 1.
            if (indexed == 1)
                ini_write(in, base + 4u * e[0], e[v], mirror, masked, masked ? e[1] : 0);
            else if (direct == 1)
                ini_write(in, e[0], e[v], mirror, masked, masked ? e[1] : 0);
        }
        // Runs after the whole row is done, so the row's order is repeated, not interleaved. It
        // takes the first column as a plain offset, without scaling or indexBase.
        if (again == 1)
            for (uint32_t i = 0; i < row->count; i++) {
                const uint32_t *e = ents + i * cols;
                ini_write(in, e[0], e[v], false, masked, masked ? e[1] : 0);
            }
    }
}

// The absolute address of the last table write, or 0 before the first one. Ids that share a slot
// see each other's writes.
uint32_t phydev_last_write(uint32_t phyId) { return g_last_write[phyId % LAST_WRITE_PHYS]; }
// Out-of-range arguments answer 0, which a caller cannot tell from a stored 0.
uint32_t phydev_capture_word(uint32_t chain, uint32_t entry, uint32_t word)
{
    return chain < CAP_CHAINS && entry < CAP_ENTRIES && word < 2 ? g_capture[chain][entry][word] : 0u;
}

/* ---- register operations --------------------------------------------------------- */

namespace {

// The chain goes in from bit 11 up: 1024 entries of two words are 2048 words, so chain c starts at
// c times 2048. The loops write the index once per chain and rely on the data registers stepping
// on by themselves.
constexpr uint32_t CAP_INDEX = 0x291B18u;
constexpr uint32_t CAP_DATA0 = 0x291B20u;
constexpr uint32_t CAP_DATA1 = 0x291B24u;
constexpr uint32_t CAP_CTRL = 0x291BCCu;
constexpr uint32_t CAP_BUSY = 1u << 14;
// Bounds the wait on the caller's thread: 400 polls are about 2 ms at the 5 us step of code 50 and
// 20 ms at the 50 us step of code 56.
constexpr uint32_t POLL_LIMIT = 400u;
constexpr uint32_t GAIN_ENTRIES = 74u;

/* Register of a statistics selector; 0 for none. */
uint32_t stats_reg(uint32_t sel)
{
    // The tests rise in order, so each range starts just past the previous one and its lower bound
    // is implied. Selector 10 gives 0xCD4 and selector 23 gives 0xE28.
    if (sel <= 8)
        return 0xCA8u + 4u * sel;
    if (sel <= 14)
        return 0xCD0u + 4u * (sel - 9);
    if (sel <= 20)
        return 0xCF8u + 4u * (sel - 15);
    if (sel <= 33)
        return 0xE20u + 4u * (sel - 21);
    if (sel == 34)
        return 0x100Cu;
    if (sel == 35)
        return 0x1010u;
    if (sel == 36)
        return 0x1024u;
    if (sel <= 41)
        return 0xE60u + 4u * (sel - 37);
    if (sel <= 46)
        return 0xE78u + 4u * (sel - 42);
    // 0 doubles as the "none" mark, so callers must test it before adding the base, or they would
    // touch the register at the window's start.
    return 0;
}

// Replaces the whole software copy with 8192 register reads. It does not look at the busy bit
// itself; whether to wait first is up to the calling operation.
void capture_read(uint32_t base)
{
    for (uint32_t c = 0; c < CAP_CHAINS; c++) {
        wr(base + CAP_INDEX, c << 11);
        for (uint32_t e = 0; e < CAP_ENTRIES; e++) {
            // Both words of an entry are read in this order, first word then second, matching the
            // order in which codes 48 and 49 write them.
            g_capture[c][e][0] = rd(base + CAP_DATA0);
            g_capture[c][e][1] = rd(base + CAP_DATA1);
        }
    }
}

/* Polls bit 14 of the capture control every step_us, at most POLL_LIMIT
 * times; *poll gets the number of the last poll (POLL_LIMIT + 1 when the
 * limit passed).  Returns the bit's last value. */
uint32_t capture_wait(uint32_t base, uint32_t step_us, uint32_t *poll)
{
    uint32_t bit = 1;
    uint32_t i = 1;
    // Counting starts at 1, so a capture that is already finished reports poll 1 and costs no
    // delay.
    for (; i <= POLL_LIMIT; i++) {
        bit = (rd(base + CAP_CTRL) & 0xFFFFu & CAP_BUSY) ? 1u : 0u;
        if (bit == 0)
            break;
        // Follows every poll that found the bit set, the last one included.
        busy_wait_us(step_us);
    }
    *poll = i;
    return bit;
}

/* Entry i of the gain table: bytes max(v, 20), max(v, 10), v, max(v, 12)
 * with v = i + 3. */
uint32_t gain_entry(uint32_t i)
{
    // Index 0 gives v 3 and the word 0x0C030A14; index 20 gives v 23 and 0x17171717. The largest
    // index, 73, gives 76, so v fits its byte.
    const uint32_t v = i + 3;
    auto mx = [](uint32_t a, uint32_t b) { return a > b ? a : b; };
    return mx(v, 20) | (mx(v, 10) << 8) | (v << 16) | (mx(v, 12) << 24);
}

}  // namespace

// Tells which codes phyRegOp has a case for. The two lists must be changed together, because
// phyRegOp returns 1 for an unknown code too and so cannot signal it.
bool phyRegOpCode(uint32_t code)
{
    switch (code) {
    case 37:
    case 38:
    case 39:
    case 40:
    case 42:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 55:
    case 56:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
    case 86:
    case 87:
    case 88:
    case 90:
    case 91:
    case 92:
    case 93:
    case 95: return true;
    default: return false;
    }
}

// Runs one register operation chosen by code. The result is 1 on every path, including missing
// records and unknown codes, so callers learn the outcome only from a2 or from buffers whose
// addresses the records carry.
uint32_t phyRegOp(uint32_t code, phyInput *in, uint8_t *a1, uint8_t *a2)
{
    if (in == nullptr)
        return 1;
    const uint32_t base = phyInBase(in);
    /* Every operation but the capture reads takes its fields from a1 or
     * answers into a2; a missing record leaves the registers alone. */
    const bool needs_a1 =
        !(code == 37 || code == 52 || code == 51 || code == 50 || code == 56 || code == 90 || code == 92 || code == 95);
    // Returns before any register is touched. The codes excepted above do not read a1; a2 is
    // checked in the cases that answer through it.
    if (needs_a1 && a1 == nullptr)
        return 1;
    switch (code) {
    // Fills bytes 68 to 95 of a2, so the record must be at least 96 bytes long.
    case 37:
        if (a2 == nullptr)
            return 1;
        phyWr32(a2 + 68, rd(base + 0x1C2FB0u));
        phyWr32(a2 + 72, rd(base + 0x240960u) & 7u);
        phyWr32(a2 + 76, rd(base + 0x200158u));
        phyWr32(a2 + 80, rd(base + 0x10C4u) & 0xFFFFu);
        phyWr32(a2 + 84, rd(base + 0x10D0u));
        phyWr32(a2 + 88, rd(base + 0x200100u));
        phyWr32(a2 + 92, (rd(base + 0x2901A0u) >> 1) & 1u);
        return 1;
    case 38:
        if (phyRd32(a1 + 8) == 0) {
            wr(base + 0x18u, rd(base + 0x18u) & ~(1u << 24));
        } else {
            // The new word is built in full and written once, so bit 24 and its fields change
            // together. With a1[6] at 0x20 the fields and the bit add up to 0x01201100.
            uint32_t v = rd(base + 0x18u) | (1u << 24);
            v = (v & ~0x00FF0000u) | ((uint32_t)a1[6] << 16);
            v = (v & ~0x700u) | (1u << 8);
            v = (v & ~0xF000u) | (1u << 12);
            wr(base + 0x18u, v);
            wr(base + 0x0Cu, 6u);
        }
        return 1;
    case 39: {
        // A 24-bit little-endian value moved up by 10; in 32 bits only its low 22 bits remain. A
        // value of 1 becomes 0x400.
        const uint32_t val = (a1[128] | ((uint32_t)a1[129] << 8) | ((uint32_t)a1[130] << 16)) << 10;
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t r = base + 0x2A9528u + c * 0x10000u;
            // Entry 9 is completed, with its number, its value and the 1 at r + 16, before entry 8
            // is started through the same three registers.
            wr(r, 9);
            wr(r + 8, 1024);
            wr(r + 16, 1);
            wr(r, 8);
            wr(r + 8, val);
            wr(r + 16, 1);
        }
        return 1;
    }
    case 40: {
        const uint32_t group = a1[13] | ((uint32_t)a1[14] << 8) | ((uint32_t)a1[15] << 16);
        const uint32_t item = a1[12];
        const uint32_t *vals = (const uint32_t *)(uintptr_t)phyRd32(a1 + 132);
        // Required even for the last pair below, which writes a constant. The first pair reads
        // four words from this array, the second one word.
        if (vals == nullptr)
            return 1;
        // Only three group and item pairs have an effect; any other pair writes nothing.
        if (group == 4 && item == 0) {
            wr(base + 0x1C309Cu, rd(base + 0x1C309Cu) | (1u << 24));
            field(base + 0x1C00A8u, 0x00FF0000u, 16, vals[0]);
            field(base + 0x1C00ACu, 0x0F000000u, 24, vals[1]);
            field(base + 0x1C00ACu, 0x00FF0000u, 16, vals[2]);
            field(base + 0x1C00ACu, 0x0000000Fu, 0, vals[3]);
        } else if (group == 0 && item == 0x40) {
            field(base + 0x2900ACu, 0xFFFFu, 0, vals[0]);
        } else if (group == 0 && item == 8) {
            field(base + 0x140080u, 0x3u, 0, 2u);
        }
        return 1;
    }
    case 42:
        wr(base + 0x291BA8u, phyRd32(a1 + 88));
        wr(base + 0x291BACu, phyRd32(a1 + 96));
        // Byte 80 fills bits 24 to 31; the lower 24 bits are the OR of the values at 92 and at 84.
        wr(base + 0x291BB0u,
           (a1[92] | ((uint32_t)a1[93] << 8) | ((uint32_t)a1[94] << 16) | ((uint32_t)a1[80] << 24)) |
               (phyRd16(a1 + 84) | ((uint32_t)a1[86] << 16)));
        return 1;
    case 45:
        switch (phyRd32(a1 + 12)) {
        case 4: wr(base + CAP_CTRL, 0); break;
        case 2:
            // Sets the same bit 14 that capture_wait polls. The byte at 37 is cut to 6 bits so
            // that it cannot reach that bit: bytes 0x10 and 0x01 with halfword 2 give 0x14110.
            wr(base + CAP_CTRL, a1[36] | ((uint32_t)(a1[37] & 0x3Fu) << 8) | CAP_BUSY | (phyRd16(a1 + 44) << 15));
            break;
        case 1:
            // The fields occupy separate bits (0 to 3, 7 to 9, 13 to 14, 15, and 16 up), so the
            // additions act like ORs and carry nothing over.
            wr(base + 0x291BC8u,
               (phyRd16(a1 + 24) << 16) |
                   (((uint32_t)(a1[40] & 1u) << 15) + ((uint32_t)(a1[48] & 3u) << 13) +
                    ((uint32_t)(a1[52] & 7u) << 7)) |
                   (a1[56] & 0xFu));
            break;
        default: break;
        }
        return 1;
    case 46: field(base + 0x48230u, 1u, 0, phyRd32(a1 + 8) != 0 ? 1u : 0u); return 1;
    case 47: {
        // The answer goes to a buffer whose address is in a1, not to a2. It must hold 44 bytes.
        uint8_t *out = (uint8_t *)(uintptr_t)phyRd32(a1 + 16);
        if (out == nullptr)
            return 1;
        // The 0 entry marks a word with no register: it is answered as 0 without a read, which
        // keeps the later words in place.
        static const uint32_t kRegs[11] = {0x291BCCu,
                                           0x291BC8u,
                                           0x291BC0u,
                                           0x291BC4u,
                                           0,
                                           0x291CC8u,
                                           0x2900C8u,
                                           0x291BA0u,
                                           0x291BA8u,
                                           0x291BACu,
                                           0x291BB0u};
        for (uint32_t i = 0; i < 11; i++)
            phyWr32(out + 4 * i, kRegs[i] != 0 ? rd(base + kRegs[i]) : 0u);
        return 1;
    }
    case 48:
        // Clears the chip's capture memory for the chains in the mask; phydev_capture_word keeps
        // its old values until code 50, 51 or 52 reads back.
        for (uint32_t c = 0; c < CAP_CHAINS; c++) {
            if (!(a1[149] & (1u << c)))
                continue;
            wr(base + CAP_INDEX, c << 11);
            for (uint32_t e = 0; e < CAP_ENTRIES; e++) {
                wr(base + CAP_DATA0, 0);
                wr(base + CAP_DATA1, 0);
            }
        }
        return 1;
    case 49: {
        const uint8_t *vals = (const uint8_t *)(uintptr_t)phyRd32(a1 + 150);
        uint32_t count = phyRd16(a1 + 154);
        if (vals == nullptr)
            return 1;
        // One chain holds 1024 entries, and a longer list would run past that chain's part of the
        // memory.
        if (count > CAP_ENTRIES)
            count = CAP_ENTRIES;
        for (uint32_t c = 0; c < CAP_CHAINS; c++) {
            if (!(a1[149] & (1u << c)))
                continue;
            wr(base + CAP_INDEX, c << 11);
            for (uint32_t e = 0; e < count; e++) {
                // An entry is three 16-bit values, 6 bytes, so entry 2 starts at byte 12. Every
                // chosen chain gets the same list.
                const uint8_t *v = vals + 6 * e;
                wr(base + CAP_DATA0, phyRd16(v) | (phyRd16(v + 2) << 16));
                wr(base + CAP_DATA1, phyRd16(v + 4));
            }
        }
        return 1;
    }
    case 50: {
        /* The wait is bounded as the poll of code 56 is. */
        uint32_t poll = 0;
        // If the bit is still set after the last poll nothing is read, and the software copy keeps
        // the previous capture.
        if (capture_wait(base, 5, &poll) == 0)
            capture_read(base);
        return 1;
    }
    case 51:
        wr(base + 0x48038u, 0xDEADC0DEu);
        // Clears the capture control, busy bit included, before the read-back, which here does not
        // poll.
        wr(base + CAP_CTRL, 0);
        wr(base + 0x291BA0u, rd(base + 0x291BA0u) | (1u << 13));
        capture_read(base);
        return 1;
    case 52: capture_read(base); return 1;
    case 53: {
        if (a2 == nullptr)
            return 1;
        // Bits 0 and 1 choose the chains; bits 4 to 7 only decide whether the second window is
        // read as well.
        const uint32_t mask = phyRd16(a1);
        // a2 holds addresses of result arrays, not results; an address of 0 skips that array.
        auto arr = [&](uint32_t off) { return (uint8_t *)(uintptr_t)phyRd32(a2 + off); };
        if (base != 0)
            for (uint32_t c = 0; c < 2; c++) {
                if (!(mask & (1u << c)))
                    continue;
                const uint32_t r50 = rd(base + 0x2A7C50u + c * 0x10000u);
                const uint32_t r58 = rd(base + 0x2A7C58u + c * 0x10000u);
                const uint8_t bytes[5] = {(uint8_t)((r50 >> 26) & 0xF),
                                          (uint8_t)((r50 >> 22) & 0xF),
                                          (uint8_t)((r50 >> 16) & 0x3F),
                                          (uint8_t)(r50 >> 8),
                                          (uint8_t)r50};
                for (uint32_t k = 0; k < 5; k++)
                    if (uint8_t *p = arr(4 + 4 * k))
                        p[c] = bytes[k];
                // Three adjacent fields of 10, 10 and 9 bits, stored below as low byte then high
                // byte, two bytes per chain.
                const uint16_t halves[3] = {
                    (uint16_t)((r58 >> 19) & 0x3FF), (uint16_t)((r58 >> 9) & 0x3FF), (uint16_t)(r58 & 0x1FF)};
                for (uint32_t k = 0; k < 3; k++)
                    if (uint8_t *p = arr(24 + 4 * k)) {
                        p[2 * c] = (uint8_t)halves[k];
                        p[2 * c + 1] = (uint8_t)(halves[k] >> 8);
                    }
                static const uint32_t kWords[5] = {0x290220u, 0x290224u, 0x290228u, 0x29022Cu, 0x290238u};
                // These five words are read once, along with chain 0. A mask without bit 0 leaves
                // their arrays untouched.
                if (c == 0)
                    for (uint32_t k = 0; k < 5; k++)
                        if (uint8_t *p = arr(36 + 4 * k))
                            phyWr32(p, rd(base + kWords[k]));
                const uint32_t ext = phyInBaseExt(in);
                // The second window's value goes into the second word of the same arrays, so under
                // this condition each must hold 8 bytes.
                if (c == 0 && in->phyId == 0 && (mask & 0xF0u) && ext != 0)
                    for (uint32_t k = 0; k < 5; k++)
                        if (uint8_t *p = arr(36 + 4 * k))
                            phyWr32(p + 4, rd(ext + kWords[k]));
            }
        return 1;
    }
    case 55:
        for (uint32_t c = 0; c < 4; c++) {
            if (!(a1[0] & (1u << c)))
                continue;
            const uint32_t r = base + 0x2A9528u + c * 0x10000u;
            field(r, 0xFFu, 0, 8u);
            // The byte lands in bits 10 to 17 and the low 10 bits become 0; 255 gives 0x3FC00,
            // which still fits the 18-bit field.
            field(r + 8, 0x3FFFFu, 0, (uint32_t)a1[2] << 10);
            wr(r + 16, rd(r + 16) | 1u);
        }
        return 1;
    case 56: {
        if (a2 == nullptr)
            return 1;
        uint32_t poll = 0;
        // On a timeout a2 gets bit 1 and poll number 401, stored as bytes 0x91 and 0x01.
        const uint32_t bit = capture_wait(base, 50, &poll);
        a2[0] = (uint8_t)bit;
        a2[1] = 0;
        a2[2] = (uint8_t)poll;
        a2[3] = (uint8_t)(poll >> 8);
        return 1;
    }
    case 59:
        field(base + 0x200120u, 1u << 5, 5, a1[40] & 1u);
        field(base + 0x200128u, 0x0FFFFF00u, 8, a1[44] | ((uint32_t)a1[45] << 8) | ((uint32_t)a1[46] << 16));
        field(base + 0x200124u, 0x00FF0000u, 16, a1[48]);
        // Tests the whole word at 40, while bit 5 above takes only its lowest bit: a word of 2
        // gives 0 in both fields.
        field(base + 0x200120u, 0x18u, 3, phyRd32(a1 + 40) == 0 ? 1u : 0u);
        return 1;
    case 60: {
        const uint32_t sel = phyRd32(a1 + 12);
        const uint32_t r = stats_reg(sel);
        // Selectors 32 and 33 can be read through code 61 but are not cleared here.
        if (r != 0 && sel != 32 && sel != 33)
            wr(base + r, 0);
        return 1;
    }
    case 61:
        if (a2 != nullptr) {
            const uint32_t r = stats_reg(phyRd32(a1 + 12));
            phyWr32(a2, r != 0 ? rd(base + r) : 0u);
        }
        return 1;
    case 62: {
        if (a2 == nullptr)
            return 1;
        // The window base comes from the first word of a1, not from the input record as in the
        // other operations.
        const uint32_t b = phyRd32(a1);
        static const uint32_t kRegs[6] = {0x200158u, 0x200160u, 0x200168u, 0x20015Cu, 0x200164u, 0x20016Cu};
        static const uint32_t kOffs[6] = {4, 8, 12, 24, 28, 32};
        for (uint32_t i = 0; i < 6; i++)
            phyWr32(a2 + kOffs[i], rd(b + kRegs[i]));
        return 1;
    }
    case 63: {
        static const uint32_t kRegs[6] = {0x200158u, 0x200160u, 0x200168u, 0x20015Cu, 0x200164u, 0x20016Cu};
        static const uint32_t kIn[6] = {20, 24, 28, 52, 56, 60};
        static const uint32_t kOut[6] = {4, 8, 12, 24, 28, 32};
        // A 1 at byte 64 makes this a pure read. Otherwise the registers are written first, so a2
        // gets what they hold afterwards.
        if (a1[64] != 1)
            for (uint32_t i = 0; i < 6; i++)
                wr(base + kRegs[i], phyRd32(a1 + kIn[i]));
        if (a2 != nullptr)
            for (uint32_t i = 0; i < 6; i++)
                phyWr32(a2 + kOut[i], rd(base + kRegs[i]));
        return 1;
    }
    case 64: {
        // For selectors 14 to 16 the value is given unshifted, and bits beyond the field are
        // dropped.
        const uint32_t v = phyRd32(a1 + 16);
        switch (phyRd32(a1 + 12)) {
        case 7: wr(base + 0x200120u, v); break;
        case 9: wr(base + 0x200128u, v); break;
        case 14: field(base + 0x200120u, 1u << 5, 5, v); break;
        case 15: field(base + 0x200128u, 0x0FFFFF00u, 8, v); break;
        case 16: field(base + 0x200124u, 0x00FF0000u, 16, v); break;
        default: break;
        }
        return 1;
    }
    case 65: {
        if (a2 == nullptr)
            return 1;
        // Stays 0 for a selector without a case, so the first word of a2 is written in every case.
        uint32_t v = 0;
        switch (phyRd32(a1 + 12)) {
        case 0:
            v = rd(base + 0x2003E8u);
            phyWr32(a2 + 36, v);
            break;
        case 4: v = rd(base + 0x2003E8u); break;
        case 2:
            v = rd(base + 0x200104u);
            phyWr32(a2 + 40, v & 0xFu);
            // Bits 5 to 12, the gain field that code 67 writes. A register value of 0x281 gives 1
            // at offset 40 and 0x14 here.
            a2[44] = (uint8_t)(v >> 5);
            break;
        case 7: v = rd(base + 0x200120u); break;
        case 9: v = rd(base + 0x200128u); break;
        case 17: v = (rd(base + 0x200124u) >> 16) & 0xFFu; break;
        default: break;
        }
        phyWr32(a2, v);
        return 1;
    }
    case 66:
        if (phyRd32(a1 + 4) == 0) {
            wr(base + 0x10D0u, phyRd32(a1 + 32));
            field(base + 0x200104u, 0xFu, 0, phyRd32(a1 + 36) & 1u);
        } else {
            // Sets all four low bits and leaves 0x10D0 as it is; the other branch rewrites both.
            wr(base + 0x200104u, rd(base + 0x200104u) | 0xFu);
        }
        return 1;
    case 67: {
        /* A signed index from outside: clamped to the table. */
        const int32_t req = (int32_t)phyRd32(a1 + 8);
        // A request of -5 uses entry 0 and one of 100 uses entry 73.
        const uint32_t i = req < 0 ? 0u : (req > (int32_t)GAIN_ENTRIES - 1 ? GAIN_ENTRIES - 1 : (uint32_t)req);
        uint32_t entry = gain_entry(i);
        const uint32_t b2 = (entry >> 16) & 0xFFu;
        const uint32_t b3 = entry >> 24;
        // The byte at 65 is a lower limit for the gain field only; the table entry itself is not
        // raised.
        const uint32_t gain = b2 > a1[65] ? b2 : a1[65];
        field(base + 0x200104u, 0x1FE0u, 5, gain);
        // The two bytes are equal once v reaches 12, that is from index 9 on, and the top byte is
        // then replaced. Index 20 writes 0xF6171717, while index 5 keeps 0x0C080A14. a2 gets the
        // word as written.
        if (b2 == b3)
            entry = (entry & 0xFFFFFFu) | 0xF6000000u;
        wr(base + 0x10D0u, entry);
        if (a2 != nullptr)
            phyWr32(a2, entry);
        return 1;
    }
    case 68: field(base + 0x200100u, 0x00FF0000u, 16, phyRd32(a1 + 4) == 0 ? 0x88u : 0u); return 1;
    case 86: field(base + 0x48000u, 1u << 10, 10, a1[17] & 1u); return 1;
    case 87:
        switch (phyRd32(a1 + 8)) {
        case 2: field(base + 0x10C4u, 0xFFFFu, 0, phyRd16(a1 + 4)); break;
        case 1: wr(base + 0x10E0u, rd(base + 0x10E0u) | 2u); break;
        case 0: field(base + 0x1130u, 0xFF00u, 8, a1[4]); break;
        default: break;
        }
        return 1;
    case 88:
        if (a2 == nullptr)
            return 1;
        // The answer starts at 0 and becomes 1 only for a request with 0x40 at byte 13 that either
        // sets the bit below or finds bit 5 of 0x4F6F0 set.
        phyWr32(a2, 0);
        if (a1[13] == 0x40) {
            if (a1[14] == 0) {
                phyWr32(a2, 1);
                field(base + 0x10DCu, 1u << 5, 5, a1[12] != 0 ? 1u : 0u);
            } else if (rd(base + 0x4F6F0u) & (1u << 5)) {
                phyWr32(a2, 1);
            }
        }
        return 1;
    case 90:
        if (a2 != nullptr)
            phyWr32(a2 + 8, rd(base + 0x4F6E4u));
        return 1;
    case 91: field(base + 0xC50u, 1u << 6, 6, a1[12] != 0 ? 1u : 0u); return 1;
    case 92:
        if (a2 != nullptr) {
            const uint32_t v = rd(base + 0xC34u);
            // A register reading of 0 is answered with the default 0x430.
            phyWr32(a2, v != 0 ? v : 0x430u);
        }
        return 1;
    case 93: {
        if (a2 == nullptr)
            return 1;
        const uint32_t len = phyRd32(a1);
        uint8_t *buf = (uint8_t *)(uintptr_t)phyRd32(a2 + 16);
        /* The eight words need a buffer that holds them. */
        if (buf == nullptr || len < 32)
            return 1;
        // Clears the full length, so bytes after the eight words read as 0; with length 40 these
        // are bytes 32 to 39.
        memset(buf, 0, len);
        for (uint32_t i = 0; i < 8; i++)
            phyWr32(buf + 4 * i, rd(base + 0x1388u + 4 * i));
        return 1;
    }
    case 95:
        if (a2 == nullptr)
            return 1;
        phyWr32(a2 + 4, 0);
        // The register is cleared once the bit has been seen and reported, so the next call
        // answers 1 only if it has been set again.
        if (rd(base + 0xC60u) & 1u) {
            a2[4] = 1;
            wr(base + 0xC60u, 0);
        }
        return 1;
    default: return 1;
    }
}
