/*
 * MAC timing set-up and MAC register initialisation (see whal_mac_init.h).
 *
 * Register offsets are offsets in the MAC window (the handle's regs)
 * unless an absolute address is given.  A write to a bit or a field keeps
 * the register's other bits; "a half" is bits 0-15 or 16-31.  The fixed
 * values of the hardware bring-up that this firmware carries are the ones
 * written below: the time-out fields, the named configuration words, the
 * leading runs and fixed blocks of the priority map and the first groups
 * of the static register table.  The fixed words from 0xF030 that the
 * bring-up writes before the priority map are not carried.
 */
#include "whal/whal_mac_init.h"

#include <initializer_list>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "whal/whal_dev.h"
#include "whal/whal_dmcmn.h"

namespace {

constexpr uint32_t WHAL_MAC_CLOCK_DEFAULT = 160;
constexpr uint32_t WHAL_SOC_CTRL = SOC_CMN_CTRL; /* bit 10 PMAC 0, bit 11 PMAC 1 */
constexpr uint32_t WHAL_DMAC_CMN_CFG = RXDMA_MAC_CMN_CFG(0);

/* Column of the band and rate class: band 2, then band 1 classes 0-2. */
uint32_t column(uint32_t band, uint32_t rate_class)
{
    if (band == 2)
        return 0;
    return rate_class <= 2 ? 1 + rate_class : 1;
}

uint32_t rate_class_of(uint32_t rate_class) { return rate_class <= 2 ? rate_class : 0; }

struct timing_defaults {
    uint32_t sifs, slot, pifs, eifs, t20;
    float t24;
    uint32_t slot2m1, t36;
    float t40;
    uint32_t t64;
};
const timing_defaults k_defaults[4] = {
    {16, 9, 25, 92, 3, 3.0f, 17, 2, 2.0f, 80},
    {10, 9, 19, 92, 3, 3.0f, 17, 2, 2.0f, 80},
    {20, 13, 19, 184, 6, 6.0f, 34, 4, 4.0f, 160},
    {40, 21, 19, 368, 12, 12.0f, 68, 8, 8.0f, 320},
};

struct ifs_consts {
    uint32_t sifs, slot, ack, k1, k2, rate_shift, k3, k4, k5, ifs_word;
};
const ifs_consts k_ifs[4] = {
    {16, 9, 42, 3100, 5484, 0, 320, 14886, 0x40, 0x3A3A2626u},
    {10, 9, 304, 3100, 5484, 0, 320, 13344, 0x40, 0x34342020u},
    {20, 13, 608, 6200, 10968, 2, 160, 29772, 0x80, 0x74744C4Cu},
    {40, 21, 1216, 12400, 21936, 4, 80, 65432, 0xFF, 0xFFFF9898u},
};

struct resp_consts {
    int32_t a, s2, t, r, b, d, e;
};
const resp_consts k_resp[4] = {
    {25, 16, 1000, 1300, 14000, -2, -400},
    {30, 10, 1000, 1300, 14000, -2, -400},
    {20, 20, 2000, 2600, 28000, -4, 0},
    {40, 40, 4000, 5200, 56000, -8, 0},
};

uint32_t g_mac_init_failures;
whal_mac_timing g_whal_mac_timing[WHAL_MAX_MACS];

using win = whal_win;

win window_of(const whal_dev *dev) { return win{(uint32_t)dev->regs}; }

void defaults_write(whal_mac_timing *t, uint32_t band, uint32_t col)
{
    const timing_defaults &d = k_defaults[col];
    t->sifs = d.sifs;
    t->slot = d.slot;
    t->pifs = d.pifs;
    t->eifs = d.eifs;
    t->t20 = d.t20;
    t->t24 = d.t24;
    t->t28 = 2;
    t->slot2m1 = d.slot2m1;
    t->t36 = d.t36;
    t->t40 = d.t40;
    t->t44 = 3;
    t->t48 = band == 2 ? 0.0f : 0.1f;
    t->t52 = band == 2 ? 0.48f : 0.1f;
    t->t56 = 2;
    t->t60 = 1;
    t->t64 = t->t68 = d.t64;
    t->t72 = (float)(80u / t->clock_mhz);
}

/* Step 4 of the initialisation: the writes computed from the defaults,
 * with the fixed configuration words and time-out fields among them. */
void computed_writes(const win &w, const whal_mac_timing *t)
{
    const uint32_t c = t->clock_mhz;
    w.set(0x9230, 3u << 30);
    w.field(0x9230, 0, 16, (uint32_t)(t->t40 * (float)c));
    w.field(0x152A0, 0, 8, t->slot2m1);
    w.wr(0x1527C, t->pifs | (t->t44 * c) << 10 | 0x200u);
    w.field(0x1529C, 0, 12, t->pifs);
    w.field(0x178D0, 0, 12, t->pifs);
    w.field(0x17964, 0, 16, c * t->pifs);
    w.wr(0x1764C, c - 1);
    w.field(0x3C, 6, 9, c - 1);
    w.field(0x3C, 0, 6, 10);
    w.wr(MAC_AST_ENABLE_OFF, 0x7002);
    w.wr(0xCD94, 0x0FAE3FC0);
    w.wr(0xCCB0, 0x2020);
    for (uint32_t off = 0x152AC; off <= 0x152BC; off += 4)
        w.wr(off, 0xAAAAAAAAu);
    w.wr(0x17910, 0x98410069u);
    w.wr(0x18, 0x57CFE104u);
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
}

/* Multiplies a field by m, the product cut to the field. */
void field_mul(const win &w, uint32_t off, uint32_t shift, uint32_t width, uint32_t m)
{
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u);
    w.field(off, shift, width, ((w.rd(off) >> shift) & mask) * m);
}

void ifs_scale(const win &w, uint32_t m)
{
    w.wr(0x10B50, w.rd(0x10B50) * m);
    field_mul(w, 0x10B60, 0, 16, m);
    for (uint32_t k = 0; k < 3; k++)
        field_mul(w, 0xF008, 4 * k, 4, m);
    for (uint32_t off : {0xF9ECu, 0xF9F0u})
        for (uint32_t k = 0; k < 4; k++)
            field_mul(w, off, 8 * k, 8, m);
    field_mul(w, 0xF074, 0, 8, m);
    field_mul(w, 0xF27C, 10, 12, m);
    field_mul(w, 0xF298, 0, 16, m);
}

}  // namespace

whal_mac_timing *whal_mac_timing_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_whal_mac_timing[mac_id] : nullptr;
}

uint32_t whal_mac_init_failures(void) { return g_mac_init_failures; }

whal_mac_init_fn whal_mac_init_build = whal_mac_init;

void whal_mac_timing_ifs_setup(whal_dev *dev, uint32_t band, uint32_t rate_class, whal_mac_timing *table)
{
    const uint32_t col = column(band, rate_class);
    const ifs_consts &k = k_ifs[col];
    const win w = window_of(dev);
    const uint32_t c = table->clock_mhz;
    const uint32_t s = k.sifs;
    const whal_reset_state *st = whal_reset_state_get(dev->mac_id);
    const uint32_t l = st != nullptr && st->slot_override != 0 ? st->slot_override : k.slot;

    if (band == 2) {
        w.field(0x15204, 0, 8, 16);
        w.field(0x15264, 0, 8, 5);
        w.field(0x15264, 8, 15, (13 * c - 80) % 32768);
        w.wr(0x152E4, 16 * c);
    } else {
        w.field(0x15204, 0, 8, s);
        w.field(0x15264, 8, 15, ((s - 3) * c - 80) % 32768);
        w.wr(0x152E4, (1000 * s - 100) * c / 1000);
    }
    w.field(0xF07C, 0, 16, (uint32_t)(int32_t)(((float)s - (table->t40 + 2.0f)) * (float)c));
    w.field(0xF07C, 16, 16, c);
    w.field(0xF084, 0, 16, (uint32_t)(int32_t)(((float)s - table->t24 - table->t48) * (float)c - (float)table->t64));
    w.field(0x9230, 0, 16, 2 * c);
    w.field(0x152A8, 0, 4, 2);
    w.wr(0x176B8, 25000);
    w.field(0x1764C, 0, 10, c - 1);

    const uint32_t soc_bit = dev->pmac_id == 1 ? 1u << 11 : 1u << 10;
    hwio_write_masked(WHAL_SOC_CTRL, soc_bit, 0);
    hwio_write_masked(WHAL_SOC_CTRL, soc_bit, soc_bit);

    w.field(0x1502C, 0, 8, l);
    w.field(0x1502C, 8, 9, s + l);
    w.field(0xC, 0, 8, l);
    w.field(0xC, 8, 8, band == 2 ? 25u : 19u);
    w.field(0x0, 0, 8, s);
    for (uint32_t b = 0; b < 3; b++)
        w.field(0x4, 8 * b, 8, s);

    w.field(0xC098, 8, 8, s << 1);
    w.field(0xC098, 16, 8, k.k5);
    w.clear(0xC098, 1u);
    w.field(0xC098, 1, 3, 2);
    w.field(0xC0F4, 22, 10, c);
    w.field(0x12000, 0, 16, k.k3 * s - 12);

    const uint32_t eifs = k.ack + s + 2 * l + s;
    w.field(0x1527C, 0, 9, 5);
    w.field(0x1527C, 10, 12, 3 * c);
    w.field(0x15030, 0, 16, eifs);
    w.field(0x152A0, 0, 8, 2 * l - 1);
    w.field(0x15268, 1, 15, 2 * c * (l - 3));
    w.bit(0xC0BC, 25, band == 2 ? 0u : 1u);

    w.wr(0xF000, k.ifs_word);
    w.wr(0x10BE4, k.k4);
    w.field(0xF00C, 8, 16, k.k2 + s);
    w.wr(0xF004, 24640);
    w.field(0x0, 8, 5, k.rate_shift);
    w.bit(0x0, 13, k.rate_shift != 0 ? 1u : 0u);
    w.wr(0x30, k.k1);
    w.wr(0x34, k.k2);
    w.wr(0x38, k.k2);
    w.wr(0xF044, 255);
    w.wr(0x177C0, 3);

    table->sifs = s;
    table->slot = l;
    table->pifs = s + l;
    table->eifs = eifs;
    table->slot2m1 = 2 * l - 1;
    table->difs = s + 2 * l;
    table->rate_shift = k.rate_shift;
    table->ifs_word = k.ifs_word;

    const uint32_t cls = rate_class_of(rate_class);
    if (band != 2 && cls != 0)
        ifs_scale(w, cls == 1 ? 2u : 4u);
}

void whal_mac_timing_resp_setup(whal_dev *dev, uint32_t band, uint32_t rate_class, uint32_t c, uint32_t phymode_flag)
{
    const resp_consts &k = k_resp[column(band, rate_class)];
    const uint32_t cls = rate_class_of(rate_class);
    const win w = window_of(dev);
    int64_t n_ns = 1300, x, adj = -1;
    if (phymode_flag != 0) {
        n_ns = 1000;
        if (cls == 1 || cls == 2) {
            x = (int64_t)(k.s2 + k.d) * 1000 - (k.r + k.t);
            n_ns = k.r;
        } else {
            x = (int64_t)(((double)k.s2 - 2.8) * 1000.0 - 2000.0);
            adj = 0;
        }
    } else {
        x = (int64_t)k.s2 * 1000 - 4300;
    }
    const int64_t cc = c;
    const uint32_t a = (uint32_t)(x * cc / 1000) & 0xFFFFu;
    const uint32_t b = (uint32_t)((int64_t)k.b * cc / 1000) & 0xFFFFu;
    const uint32_t t = (uint32_t)((int64_t)k.t * cc / 1000) & 0xFFFFu;
    const uint32_t n = (uint32_t)(n_ns * cc / 1000) & 0xFFFFu;
    const uint32_t f = (uint32_t)((x + k.e) * cc / 1000) & 0xFFFFu;

    w.set(0xF05C, 1u << 19);
    w.halves(0x10EC8, a, b);
    w.halves(0x10ECC, n - 7, t - 8);
    w.halves(0x10ED0, f, b);
    w.halves(0x10ED4, (uint32_t)((int64_t)n + adj), t - 8);
    w.halves(0x10ED8, a, b);
    w.halves(0x10EDC, n - 2, t - 8);
    const uint32_t ack = (uint32_t)k.a * c - 1;
    w.halves(0xC09C, ack, ack);
    w.set(0xF054, 1u << 15);
    w.set(0xF054, 1u << 16);
    w.set(0xF054, 1u << 14);
    if (cls == 1 || cls == 2) {
        const uint32_t m = cls == 1 ? 512u : 1024u;
        w.halves(0x10B54, m, m);
        w.halves(0x10B5C, m, m);
    }
}

/* The map's leading run (0xF0A8 = 0 and the fourteen registers after it
 * = 1 to 14) and its fixed blocks; the further runs after the leading one
 * are not written. */
void whal_mac_prio_map_init(whal_dev *dev)
{
    const win w = window_of(dev);
    for (uint32_t i = 0; i <= 14; i++)
        w.wr(0xF0A8 + 4 * i, i);
    struct block {
        uint32_t off, count, value;
    };
    const block blocks[] = {
        {0xF2CC, 8, 37},
        {0x10BF0, 8, 38},
        {0x10C64, 8, 40},
        {0xF30C, 14, 30},
        {0x10C10, 14, 30},
    };
    for (const block &b : blocks)
        for (uint32_t i = 0; i < b.count; i++)
            w.wr(b.off + 4 * i, b.value);
    for (uint32_t i = 0; i < 5; i++)
        w.wr(0x10CBC + 4 * i, 41 + i);
}

/* The table's first two five-word groups from 0xF344; the rest of the
 * table up to 0x10534 is not written. */
void whal_mac_static_regs_init(whal_dev *dev)
{
    const win w = window_of(dev);
    struct group {
        uint32_t x, y;
    };
    const group groups[] = {{215, 202}, {238, 212}};
    uint32_t off = 0xF344;
    for (uint32_t g = 0; g < sizeof(groups) / sizeof(groups[0]); g++) {
        const uint32_t rec[5] = {1, 0x3F3F0000u, g << 8 | 1u, 2048, groups[g].x << 16 | groups[g].y};
        for (uint32_t v : rec) {
            w.wr(off, v);
            off += 4;
        }
    }
}

void whal_mac_init_misc(whal_dev *dev)
{
    const win w = window_of(dev);
    w.clear(0xCC70, 0xFFu);
    w.set(0xCC70, 1u << 8);
    w.clear(0xCC70, 1u << 9);
    w.set(0xCC70, 1u << 10);
    w.set(0xC348, 0x10200000u);
    w.set(0xC5A8, 1u << 0);
    w.set(0xF058, 0x4000000u);
    hwio_write_masked(WHAL_DMAC_CMN_CFG, 0x400000u, 0x400000u);
    w.clear(0x148, 1u << 6);
    w.set(0x148, 1u << 7);
    w.clear(0x148, 1u << 8);
    w.set(0x148, 1u << 9);
    w.set(0x148, 0x3FC00u);
    w.set(0x148, 0x1Fu);
    w.bit(0x28, 0, 1);
    w.field(0x18, 24, 2, 3);
}

/* The partner entries of the multi-link record are not programmed: this
 * image keeps no multi-link record, so 0x211D8 and the words after it are
 * left as they are. */
void whal_mac_init_link_regs(whal_dev *dev)
{
    const win w = window_of(dev);
    w.wr(0x2101C, 0);
    w.clear(0x2131C, 0x1FFFFu); /* the WSI freeze request fields */
    w.clear(0x21320, 1u << 0);
    w.set(0x212D8, 0xC00u);
    w.wr(0x2130C, 0x010203FFu);
    w.wr(0x212E8, 0xFFFFFFFFu);
    hwio_write(LREO_MLO_ENABLE, 1);
    for (uint32_t b : {2u, 4u, 6u, 10u, 12u, 14u})
        hwio_write_masked(LREO_MLO_CFG0, 3u << b, 2u << b);
    for (uint32_t a : {LREO_MLO_CFG1, LREO_MLO_CFG4})
        hwio_write_masked(a, 0xFFFCu, 0xFFFCu);
    hwio_write_masked(LREO_MLO_CFG2, 3u << 14, 3u << 14);
    hwio_write_masked(LREO_MLO_CFG2, 3u << 12, 2u << 12);
    hwio_write_masked(LREO_MLO_CFG2, 3u << 10, 3u << 10);
    hwio_write_masked(LREO_MLO_CFG3, 3u << 14, 3u << 14);
    w.clear(0x211C8, 1u << 13);
    w.field(0x211C8, 0, 10, w.rd(0x1764C) & 0x3FFu);
    w.wr(0x2100C, 8192);
    w.set(0x211D4, 1u << 8 | 1u << 16);
    w.clear(0x211D4, 1u << 0);
}

void whal_mac_init_final(uintptr_t regs)
{
    const win w{(uint32_t)regs};
    const uint32_t sel[4][2] = {{0x301C, 0x1FFFFF}, {0x3030, 1}, {0x3044, 2}, {0x3058, 4}};
    for (const auto &s : sel) {
        w.field(s[0], 0, 25, s[1]);
        w.set(s[0], 1u << 25);
        w.field(s[0], 27, 3, 4);
    }
    for (uint32_t off : {0x306Cu, 0x3084u}) {
        w.set(off, 1u << 0);
        w.field(off, 16, 3, 4);
    }
    w.field(0x3070, 0, 30, 0x1FFFFF);
    w.field(0x3090, 0, 30, 1);
}

namespace {

void mac_init_failed(const whal_dev *dev)
{
    g_mac_init_failures++;
    const uint32_t code =
        WHAL_MAC_INIT_TRACE_FAIL | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (uint32_t)(dev->mac_id & 3u) << 28;
    const uint32_t data = dev->mac_id;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, &data, sizeof data);
}

}  // namespace

int32_t whal_mac_init(whal_dev *dev, uint32_t band, whal_mac_timing *table, uint32_t rate_class, uint32_t phymode_flag)
{
    const win w = window_of(dev);
    if (table->clock_mhz == 0)
        table->clock_mhz = WHAL_MAC_CLOCK_DEFAULT;
    defaults_write(table, band, column(band, rate_class));

    if (whal_mac_quiesce(dev->regs) != 1) {
        /* Nothing between the quiesce and the final step is written: the
         * caller learns that the MAC is not initialised. */
        w.set(0xC5A8, 1u << 3);
        w.set(0xF040, 1u << 1);
        whal_mac_init_final(dev->regs);
        mac_init_failed(dev);
        return -1;
    }
    w.field(0x6108, 0, 5, 5);
    w.field(0x6110, 0, 5, 3);
    computed_writes(w, table);
    whal_mac_timing_ifs_setup(dev, band, rate_class, table);
    whal_mac_prio_map_init(dev);
    whal_mac_static_regs_init(dev);
    w.wr(0xF044, 255);
    w.field(0x11000, 0, 16, 255);
    w.set(0x10C58, 1u << 6);
    const uint32_t c = table->clock_mhz;
    whal_mac_timing_resp_setup(dev, band, rate_class, c, phymode_flag);

    w.field(0xF068, 16, 16, band == 2 ? 640u : 1600u);
    w.field(0xF024, 8, 6, c == 120 ? 20u : c == 160 ? 1u : c == 240 ? 19u : 0u);
    w.field(0xF080, 17, 15, c);
    w.field(0xF080,
            0,
            16,
            (uint32_t)(int32_t)(((float)table->sifs - table->t24 - table->t48) * (float)c - (float)table->t64));
    whal_mac_init_misc(dev);
    whal_mac_init_link_regs(dev);

    w.set(0x21314, 1u << 21);
    w.field(0x21314, 0, 16, 34);
    w.field(0x18, 22, 2, 3);
    w.set(0x212BC, 14);
    w.set(0xC5A8, 1u << 3);
    w.set(0xF040, 1u << 1);
    whal_mac_init_final(dev->regs);
    return 0;
}
