/*
 * MAC hardware initialisation of the attached chip (whal_mac_init_ext.h).
 *
 * Offsets are of the MAC window unless the register is one of
 * chips/ext/mac_init.h's outside it.  The fixed words of the bring-up
 * whose values this firmware does not carry are not written.
 */
#include "ext_radio/whal/whal_mac_init_ext.h"

#include <initializer_list>

#include "chips/ext/mac_init.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "hw/hwio.h"
#include "whal/whal_dev.h"

namespace {

// Brings one MAC of the attached chip to its working register state after a reset.
// whal_mac_hw_init drives the sequence: it fills the timing record with defaults, runs the
// handshake and then applies the blocks in a fixed order. The record carries data between the
// steps: the fixed block reads the defaults, whal_mac_timing_program reads them and then replaces
// them, and later steps see the replaced values. Several registers are written by more than one
// step, so the order decides their final content.
constexpr uint32_t CLOCK_DEFAULT_MHZ = 160;

whal_win window_of(const whal_dev *dev) { return whal_win{(uint32_t)dev->regs}; }

void abs_set(uint32_t ofs, uint32_t bits) { hwio_write_masked(wlsx_reg(ofs), bits, bits); }
void abs_clear(uint32_t ofs, uint32_t bits) { hwio_write_masked(wlsx_reg(ofs), bits, 0); }
void abs_field(uint32_t ofs, uint32_t shift, uint32_t width, uint32_t v)
{
    // The width must stay below 32, as a shift by 32 is undefined. Shift 14, width 2 and value 3
    // write 0xC000 under mask 0xC000.
    const uint32_t mask = ((1u << width) - 1u) << shift;
    hwio_write_masked(wlsx_reg(ofs), mask, (v << shift) & mask);
}

/* The timing constants of a band class and clock mode. */
struct timing_consts {
    uint32_t sifs, slot, k1, k2, k3, word_x, k4, k5, k6, k7;
    uint32_t k8_fixed; /* the k8 field, or 0 when taken from the clock */
    uint32_t k8_shift; /* the clock's shift whose bits 16-23 are the field */
};
/* Band class above 1 by clock mode, then band class 1 or less. */
constexpr timing_consts k_timing[4] = {
    {16, 9, 320, 14886, 14, 0x3A3A2626u, 42, 0, 3100, 5484, 0, 22},
    {32, 13, 160, 29772, 28, 0x74744C4Cu, 84, 2, 6200, 10968, 0, 23},
    {64, 21, 80, 59544, 56, 0xE8E89898u, 168, 4, 12400, 21936, 0xFF, 0},
    {10, 9, 320, 0, 14, 0x50603C4Cu, 304, 0, 3100, 5484, 0, 22},
};

const timing_consts &consts_of(uint32_t band_class, uint32_t clock_mode)
{
    // The low band has a single row and ignores the clock mode.
    if (band_class <= 1)
        return k_timing[3];
    // The limit of 2 also keeps a high band from reaching row 3, which belongs to the low band.
    return k_timing[clock_mode <= 2 ? clock_mode : 0];
}

/* Truncates a float result the way the registers take it. */
uint32_t trunc16(float v) { return (uint32_t)(int32_t)v & 0xFFFFu; }

void record_fill(whal_mac_timing *t, uint32_t band_class)
{
    const bool high = band_class > 1;
    // A clock the caller has set is kept. Zero must be replaced before the division by the clock
    // further down.
    if (t->clock_mhz == 0)
        t->clock_mhz = CLOCK_DEFAULT_MHZ;
    t->sifs = high ? 16 : 10;
    t->slot = 9;
    t->pifs = high ? 25 : 19;
    t->eifs = 92;
    t->t20 = 3;
    t->t24 = 3.0f;
    t->t28 = 2;
    t->slot2m1 = 17;
    t->t36 = 2;
    t->t40 = 2.0f;
    t->t44 = 3;
    t->t48 = high ? 0.0f : 0.1f;
    t->t52 = high ? 0.48f : 0.1f;
    t->t56 = 2;
    t->t60 = 1;
    t->t64 = 80;
    t->t68 = 80;
    t->t72 = (float)(80u / t->clock_mhz);
}

/* The window's low half after the response-time formula. */
uint32_t resp_low(const whal_mac_timing *t, uint32_t c)
{
    // Depends on the sifs held at the time of the call. With the high band's default 16 at 160
    // MHz: (16 - 3 - 0) * 160 - 80 = 2000. Once the timing program has stored 32, the same formula
    // gives 4560.
    return trunc16(((float)t->sifs - t->t24 - t->t48) * (float)c - (float)t->t64);
}

/* Returns true once (rd(off) & bits) is non-zero, polling at most n
 * times. */
bool poll(const whal_win &w, uint32_t off, uint32_t bits, uint32_t n)
{
    // Reads back to back without a delay, so n bounds the number of reads and not a time. With
    // several bits given, one of them is enough.
    for (uint32_t i = 0; i < n; i++)
        if ((w.rd(off) & bits) != 0)
            return true;
    return false;
}

/* The long fixed block after the handshake. */
void fixed_block(const whal_win &w, const whal_mac_timing *t)
{
    const uint32_t c = t->clock_mhz;
    w.set(0x9230, 3u << 30);
    w.field(0x9230, 0, 16, (uint32_t)(t->t40 * (float)c));
    w.field(0x152A0, 0, 8, t->slot2m1);
    w.set(0x152A0, 1u << 18);
    // For a high band at 160 MHz this is 25 | 480 << 10 | 0x200 = 0x78219. The timing program
    // later rewrites bits 0 to 8 and the field from bit 10, so bit 9 keeps the value set here.
    w.wr(0x1527C, t->pifs | (t->t44 * c) << 10 | 0x200u);
    w.field(0x1529C, 0, 12, t->pifs);
    w.field(0x178D0, 0, 12, t->pifs);
    // Uses the default pifs of record_fill, as this block runs before the timing program: 160 * 25
    // = 4000 for a high band, 160 * 19 = 3040 for the low one.
    w.field(0x17964, 0, 16, c * t->pifs);
    w.wr(0x1764C, c - 1);
    w.field(0x48, 6, 9, c - 1);
    w.field(0x48, 0, 6, 10);
    w.wr(0xC298, 0x7002);
    w.wr(0xCD94, 0x0FAE3FC0);
    w.set(0xCCA0, 1u << 3);
    w.set(0xCCA0, 1u << 11);
    w.clear(0xCCA0, 3u << 9);
    w.set(0xCCA0, 0x1Fu << 4);
    w.clear(0xCCA0, 3u << 13);
    w.wr(0xC3B4, 2);
    w.set(0xC060, 1u << 7);
    // The end offset is included: five words here, four in the next loop.
    for (uint32_t off = 0x152AC; off <= 0x152BC; off += 4)
        w.wr(off, 0xAAAAAAAAu);
    for (uint32_t off = 0x2B8; off <= 0x2C4; off += 4)
        w.wr(off, 0xECECECECu);
    w.wr(0x17910, 0x98410069u);
    w.wr(0x17914, 0xFFFF6200u);
    w.wr(0x17918, 0x10000u);
    w.set(0x1790C, 3u << 5);
    // Replaces the whole word, so the later steps that set single bits of 0x18 have to run after
    // this block.
    w.wr(0x18, 0x56CFE504u);
    for (uint32_t off : {0xF014u, 0xF018u})
        w.field(off, 0, 16, 20000);
    w.field(0x1024, 0, 16, 28000);
    for (uint32_t off : {0xC2ACu, 0xC2B0u})
        w.field(off, 0, 16, 30000);
    w.wr(0x176B8, 25000);
    w.field(0x21000, 0, 22, 25000);
    w.field(0x7000, 0, 16, 32000);
    for (uint32_t off : {0x21004u, 0x21008u, 0x21010u})
        w.field(off, 0, 16, 500);
    w.field(0x2100C, 0, 16, 50000);
    for (uint32_t off : {0x152D4u, 0x152D8u})
        w.halves(off, 50000, 50000);
    w.clear(0xCCA0, 1u << 15);
}

/* The block before the queue map: the receive path's control bits. */
void rx_ctrl_block(const whal_win &w)
{
    // The bits are changed one at a time; those not named in the two lists are left alone.
    for (uint32_t b : {17u, 16u, 15u, 14u, 13u, 11u, 6u})
        w.clear(0xF030, 1u << b);
    for (uint32_t b : {12u, 25u, 23u})
        w.set(0xF030, 1u << b);
    w.wr(0xF06C, 7991);
    w.wr(0xF070, 128);
    w.field(0xF040, 15, 3, 4);
    w.set(0xF030, 1u << 27);
    w.set(0xF030, 1u << 22);
}

/* The block after the initial table. */
void second_block(const whal_win &w)
{
    w.wr(0xF044, 255);
    w.field(0x11000, 0, 16, 255);
    w.set(0x10C58, 1u << 6);
    w.wr(0x10E88, 1);
    w.field(0x10E8C, 0, 16, 0);
    w.clear(0xC5B0, 1u << 19);
    w.clear(0xCCC0, 1u << 14);
    w.clear(0x10F04, 1u << 17);
    for (uint32_t b : {13u, 15u, 8u, 7u})
        w.set(0x10F04, 1u << b);
    w.set(0xF040, 1u << 5);
    w.clear(0xF054, 1u << 29);
    w.set(0xF05C, 1u << 14);
}

// Runs on both ways out of whal_mac_hw_init, just before whal_mac_init_final.
void error_bits(const whal_win &w)
{
    w.set(0xC5A8, 1u << 3);
    w.set(0xF040, 1u << 1);
}

}  // namespace

void whal_mac_timing_program(whal_dev *dev, uint32_t band_class, uint32_t clock_mode, whal_mac_timing *t)
{
    // The record must come in with clock_mhz, sifs and the constants of record_fill set, because
    // some formulas below still read them.
    const timing_consts &k = consts_of(band_class, clock_mode);
    const bool high = band_class > 1;
    const whal_win w = window_of(dev);
    const uint32_t c = t->clock_mhz;
    const uint32_t s = k.sifs;
    const whal_reset_state *st = whal_reset_state_get(dev->mac_id);
    // An override of 0 means none, and then the table's slot applies.
    const uint32_t l = st != nullptr && st->slot_override != 0 ? st->slot_override : k.slot;
    const uint32_t t1 = s + l;
    // High band in mode 0: t1 = 16 + 9 = 25 and t2 = 42 + 2 * 25 = 92. Mode 1 gives 45 and 174.
    const uint32_t t2 = k.k4 + 2 * t1;
    const uint32_t k8 = k.k8_fixed != 0 ? k.k8_fixed : (c << k.k8_shift) >> 16 & 0xFFu;

    w.field(0x15204, 0, 8, s);
    w.field(0x9230, 0, 16, 2 * c);
    // Reads the record's incoming sifs and not s: for a high band at 160 MHz it is (16 - 4) * 160
    // = 1920 in each clock mode.
    w.field(0xF07C, 0, 16, trunc16(((float)t->sifs - (t->t40 + 2.0f)) * (float)c));
    w.field(0xF07C, 16, 16, c);
    w.field(0xF084, 0, 16, resp_low(t, c));
    w.field(0x15264, 0, 8, 5);
    // At 160 MHz, mode 0 of a high band gives 13 * 160 - 81 = 1999 and the low band 7 * 160 - 81 =
    // 1039. The arithmetic is unsigned, so the clock must be high enough for the product to reach
    // 81.
    w.field(0x15264, 8, 15, high ? (s - 3) * c - 81 : 7 * c - 81);
    // The low band uses 9.9 times the clock, multiplied before dividing to keep the fraction: 160
    // gives 1584.
    w.wr(0x152C4, high ? s * c : 9900 * c / 1000);
    w.field(0x152A8, 0, 4, 2);
    w.wr(0x176B8, 25000);
    w.field(0x1764C, 0, 10, c - 1);
    hwio_write(wlsx_reg(EXT_MAC_TIMING_MODE), 2);
    if (dev->pmac_id <= 1) {
        // Bit 10 belongs to PMAC 0 and bit 11 to PMAC 1. Clearing first gives a change from 0 to 1
        // even when the bit was already set.
        const uint32_t bit = 1u << (10 + dev->pmac_id);
        abs_clear(EXT_MAC_CLK_CTRL, bit);
        abs_set(EXT_MAC_CLK_CTRL, bit);
    }
    w.field(0x1502C, 0, 8, l);
    w.field(0xC, 0, 8, l);
    w.field(0xC, 8, 8, band_class == 1 ? 0x13u : 0x19u);
    w.field(0xC, 24, 8, 0xAA);
    w.field(0x0, 0, 8, s);
    for (uint32_t b = 0; b < 3; b++)
        w.field(0x4, 8 * b, 8, s);
    // The byte has to be emptied first, since setting only adds bits. The sifs then starts at bit
    // 9: 16 becomes 0x2000, and the largest, 64, becomes 0x8000, still inside the byte.
    w.clear(0xC098, 0xFF00u);
    w.set(0xC098, s << 9);
    w.field(0xC098, 16, 8, k8);
    w.clear(0xC098, 1u);
    w.field(0xC098, 1, 3, 2);
    w.field(0xC0F4, 22, 10, c);
    // 65524 is -12 modulo 65536, so the 16-bit field ends as k1 * s - 12: 320 * 16 gives 5108. The
    // three high-band rows share that product.
    w.field(0x12000, 0, 16, 65524 + k.k1 * s);
    w.field(0x1502C, 8, 9, t1);
    w.field(0x1527C, 0, 9, 5);
    w.field(0x1527C, 10, 12, 3 * c);
    w.field(0x15030, 0, 16, t2);
    w.field(0x152A0, 0, 8, 2 * l - 1);
    // For slot 9 at 160 MHz this is 2 * 160 * 6 = 1920. The subtraction is unsigned, so the slot
    // must be at least 3.
    w.field(0x15268, 1, 15, 2 * c * (l - 3));
    w.bit(0xC0BC, 25, high ? 0u : 1u);
    w.wr(0xF000, k.word_x);
    w.wr(0x10BE4, k.k2);
    w.field(0xF00C, 8, 16, k.k7 + s);
    w.field(0xF00C, 0, 8, k.k3);
    w.wr(0xF004, 24640);
    w.field(0x0, 8, 5, k.k5);
    // Bit 13 marks a non-zero shift in bits 8 to 12. Mode 2 has shift 4 and gives 0x2400 in these
    // bits; mode 0 gives 0.
    w.bit(0x0, 13, k.k5 != 0 ? 1u : 0u);
    w.wr(0x3C, k.k6);
    w.wr(0x40, k.k7);
    w.wr(0x44, k.k7);
    w.wr(0xF044, 255);
    w.wr(0x177C0, 3);

    // The record is updated last because the formulas above needed the incoming sifs. From here on
    // callers see the values for this clock mode.
    t->sifs = s;
    t->slot = l;
    t->pifs = t1;
    t->eifs = t2;
    t->slot2m1 = 2 * l - 1;
    t->difs = s + 2 * l;
    t->rate_shift = k.k5;
    t->ifs_word = k.word_x;
}

void whal_mac_timing_clk(whal_dev *dev, uint32_t band_class, uint32_t clock_mode, uint32_t clock_mhz, uint32_t flags)
{
    // The band class is reduced to 1 or 2 for the called routine: 0 becomes 1 and 5 becomes 2.
    whal_mac_timing_resp_setup(dev, band_class > 1 ? 2u : 1u, clock_mode, clock_mhz, flags);
}

void whal_mac_init_table_write(whal_dev *dev)
{
    const whal_win w = window_of(dev);
    size_t next = 0;
    constexpr size_t n_words = sizeof EXT_MAC_INIT_WORDS / sizeof EXT_MAC_INIT_WORDS[0];
    // Each word of the range is written, with 0 where the list has no entry, so a value put into
    // this range earlier is lost.
    for (uint32_t off = EXT_MAC_INIT_TABLE_FIRST; off <= EXT_MAC_INIT_TABLE_LAST; off += 4) {
        uint32_t v = 0;
        // Walks the list once alongside the offsets. Entries must be in ascending order, word
        // aligned, inside the range and without duplicates; one that never matches would hold back
        // all entries after it.
        if (next < n_words && EXT_MAC_INIT_WORDS[next].ofs == off)
            v = EXT_MAC_INIT_WORDS[next++].value;
        w.wr(off, v);
    }
}

void whal_mac_enable_ctrl(whal_dev *dev)
{
    const whal_win w = window_of(dev);
    w.clear(0xCC70, 0xFFu);
    w.clear(0xCC70, 1u << 8);
    w.clear(0xCC70, 1u << 9);
    w.set(0xCC70, 1u << 10);
    w.set(0xC348, 0x10200000u);
    w.set(0xC5A8, 1u << 0);
    abs_set(EXT_MAC_DMAC_CMN_CFG, 1u << 22);
    w.clear(0x15C, 1u << 6);
    w.set(0x15C, 1u << 7);
    w.clear(0x15C, 1u << 8);
    w.set(0x15C, 1u << 9);
    // Bits 10 to 17; the next line sets bits 0 to 4.
    w.set(0x15C, 0x3FC00u);
    w.set(0x15C, 0x1Fu);
    w.clear(0x15C, 3u << 18);
    w.bit(0x34, 0, 1);
    w.set(0x18, 1u << 21 | 3u << 24);
}

/* The receive chains' registers are left as they are: this image keeps
 * no chain table of its pdevs. */
void whal_mac_init_tail(whal_dev *dev)
{
    const whal_win w = window_of(dev);
    w.wr(0x2101C, 0);
    w.clear(0x2131C, 0x1FFFFu);
    w.clear(0x21320, 1u << 0);
    w.set(0x212B8, 0xC00u);
    w.wr(0x2130C, 0x101FFFFu);
    w.wr(0x212C8, 0xFFFFFFFFu);
    hwio_write(wlsx_reg(EXT_MAC_REO_CFG0), 1);
    // Six two-bit fields each take 2, which makes 0xA8A8. Bits 0, 1, 8 and 9 keep their content.
    for (uint32_t b : {2u, 4u, 6u, 10u, 12u, 14u})
        abs_field(EXT_MAC_REO_CFG1, b, 2, 2);
    for (uint32_t a : {EXT_MAC_REO_CFG2, EXT_MAC_REO_CFG5})
        abs_set(a, 0xFFFCu);
    abs_field(EXT_MAC_REO_CFG3, 14, 2, 3);
    abs_field(EXT_MAC_REO_CFG3, 12, 2, 2);
    abs_field(EXT_MAC_REO_CFG3, 10, 2, 3);
    abs_field(EXT_MAC_REO_CFG4, 14, 2, 3);
    w.clear(0x211C8, 1u << 13);
    // Copies the clock minus one that the timing program left in 0x1764C, so this step must come
    // after it.
    w.field(0x211C8, 0, 10, w.rd(0x1764C) & 0x3FFu);
    // Replaces the 50000 that fixed_block put into the low half of this register.
    w.wr(0x2100C, 8192);
    w.set(0x211D4, 1u << 8 | 1u << 16);
    w.clear(0x211D4, 1u << 0);
}

int32_t whal_mac_hw_init(whal_dev *dev, uint32_t band_class, whal_mac_timing *t, uint32_t clock_mode, uint32_t flags)
{
    const whal_win w = window_of(dev);
    // Must come first, as all later formulas use the record and the clock must not be 0.
    record_fill(t, band_class);

    w.set(EXT_MAC_HS_CTRL, 1u << 2);
    w.clear(0x6190, 1u << 0);
    w.clear(EXT_MAC_HS_CTRL, 1u << 0);
    w.set(EXT_MAC_HS_CTRL, 1u << 1);
    // Only PMAC 0 loads this table. Subtracting the base turns the window's address back into the
    // offset that the loader takes.
    if (dev->pmac_id == 0)
        whal_umac_cfg_table_load(w.at(EXT_MAC_UMAC_CFG_OFS) - wlsx_reg(0), 1, 0, 0);
    w.wr(EXT_MAC_HS_REQ, 127);
    for (uint32_t off : {0x61C8u, 0x716Cu, 0x7170u})
        w.wr(off, 1);
    (void)poll(w, EXT_MAC_HS_ACK, 0xFFFFFFFFu, WHAL_MAC_HS_POLLS);
    w.set(EXT_MAC_HS_CTRL, 1u << 0);
    w.wr(EXT_MAC_HS_REQ, 0);
    w.wr(EXT_MAC_HS_ACK, 127);
    // Only this wait can fail the initialisation; the result of the first one is dropped.
    if (!poll(w, EXT_MAC_HS_CTRL, 1u << 1, WHAL_MAC_HS_POLLS)) {
        // On failure the timing program has not run, so the record holds just the defaults from
        // record_fill.
        error_bits(w);
        whal_mac_init_final(dev->regs);
        return -1;
    }

    w.clear(EXT_MAC_HS_CTRL, 1u << 0);
    w.set(EXT_MAC_HS_CTRL, 1u << 1);
    w.field(0x6108, 0, 5, 5);
    w.field(0x6110, 0, 5, 3);
    // Has to precede the timing program, which overwrites some of the same fields with values for
    // the clock mode.
    fixed_block(w, t);

    whal_mac_timing_program(dev, band_class, clock_mode, t);
    rx_ctrl_block(w);
    whal_mac_prio_map_init(dev);
    whal_mac_init_table_write(dev);
    second_block(w);
    const uint32_t c = t->clock_mhz;
    whal_mac_timing_clk(dev, band_class, clock_mode, c, flags);

    w.field(0xF068, 16, 16, band_class > 1 ? 0x280u : 0x640u);
    w.field(0xF024, 8, 6, c == 120 ? 0x14u : c == 160 ? 0x1u : c == 240 ? 0x13u : 0u);
    // Uses the sifs stored by the timing program. At 160 MHz in mode 0 the word is 160 << 17 |
    // 2000 = 0x14007D0.
    w.wr(0xF080, c << 17 | resp_low(t, c));

    whal_mac_enable_ctrl(dev);
    whal_mac_init_tail(dev);
    w.set(0x21314, 1u << 21);
    w.field(0x21314, 0, 16, 34);
    w.field(0x18, 22, 2, 3);
    w.set(0x212BC, 0xEu);
    error_bits(w);
    whal_mac_init_final(dev->regs);
    return 0;
}
