/*
 * MAC timing set-up and MAC register initialisation.
 *
 * Every MAC reset re-initialises the MAC's registers from scratch
 * (whal_mac_init): it quiesces the MAC's DMA engine, derives the 802.11
 * inter-frame times (SIFS, slot, PIFS, DIFS, EIFS) for the band and the
 * channel's rate class, turns them into MAC clock cycles and writes the
 * timing, priority and configuration registers.  It fills the MAC's timing
 * table, which the reset's timing copy later reads by byte offset.
 *
 * Called by the MAC reset with the MAC mutex and the register lock held;
 * the two timing steps also by the reset's timing copy on their own.
 * Band: 2 above 2999 MHz, else 1.  Rate class: 0 normal, 1 half clock,
 * 2 quarter clock (times two and four times the normal ones); a class
 * above 2 is taken as 0.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hw/hwio.h"

struct whal_dev;

/* Register access of a MAC window at base: a write to a bit or a field
 * keeps the register's other bits; "halves" writes bits 0-15 and 16-31. */
struct whal_win {
    uint32_t base;
    uint32_t at(uint32_t off) const { return base + off; }
    void wr(uint32_t off, uint32_t v) const { hwio_write(at(off), v); }
    uint32_t rd(uint32_t off) const { return hwio_read(at(off)); }
    void field(uint32_t off, uint32_t shift, uint32_t width, uint32_t v) const
    {
        const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
        hwio_write_masked(at(off), mask, (v << shift) & mask);
    }
    void set(uint32_t off, uint32_t bits) const { hwio_write_masked(at(off), bits, bits); }
    void clear(uint32_t off, uint32_t bits) const { hwio_write_masked(at(off), bits, 0); }
    void bit(uint32_t off, uint32_t n, uint32_t on) const { field(off, n, 1, on != 0 ? 1u : 0u); }
    void halves(uint32_t off, uint32_t lo, uint32_t hi) const { wr(off, (lo & 0xFFFFu) | (hi & 0xFFFFu) << 16); }
};

/* One MAC's timing table record, 108 bytes in the layout the reset's
 * timing copy reads. */
struct whal_mac_timing {
    uint32_t clock_mhz; /* MAC clock in cycles per microsecond; 160 when found 0 */
    uint32_t sifs;
    uint32_t slot;
    uint32_t pifs; /* SIFS + slot */
    uint32_t eifs; /* acknowledgement time + DIFS + SIFS */
    uint32_t t20;
    float t24;
    uint32_t t28;
    uint32_t slot2m1; /* 2 slot - 1 */
    uint32_t t36;
    float t40;
    uint32_t t44;
    float t48;
    float t52;
    uint32_t t56, t60;
    uint32_t t64, t68;
    float t72;
    uint32_t rsvd76[4];
    uint32_t difs; /* SIFS + 2 slot */
    uint32_t rate_shift;
    uint32_t ifs_word; /* the word written to window 0xF000 */
    uint32_t rsvd104;
};
static_assert(sizeof(whal_mac_timing) == 108, "timing record is 108 bytes");
static_assert(offsetof(whal_mac_timing, sifs) == 0x04 && offsetof(whal_mac_timing, slot) == 0x08 &&
                  offsetof(whal_mac_timing, pifs) == 0x0C && offsetof(whal_mac_timing, eifs) == 0x10 &&
                  offsetof(whal_mac_timing, slot2m1) == 0x20 && offsetof(whal_mac_timing, t72) == 0x48 &&
                  offsetof(whal_mac_timing, difs) == 0x5C && offsetof(whal_mac_timing, rate_shift) == 0x60 &&
                  offsetof(whal_mac_timing, ifs_word) == 0x64,
              "timing record offsets");

/* The timing table record of mac_id (null for a MAC this image does not
 * drive).  It survives between resets; every initialisation rewrites it. */
whal_mac_timing *whal_mac_timing_get(uint32_t mac_id);

/* The whole initialisation.  0; -1 when the MAC's quiesce engine never
 * reported done: then only the closing bits and the final step are
 * written, the failure is counted and a trace record is left. */
int32_t whal_mac_init(whal_dev *dev, uint32_t band, whal_mac_timing *table, uint32_t rate_class, uint32_t phymode_flag);
/* The MAC initialisation the reset runs: whal_mac_init unless a build
 * with its own MAC selects its sequence (same arguments and result). */
typedef int32_t (*whal_mac_init_fn)(whal_dev *dev, uint32_t band, whal_mac_timing *table, uint32_t rate_class,
                                    uint32_t phymode_flag);
extern whal_mac_init_fn whal_mac_init_build;
/* MAC initialisations whose quiesce never completed. */
uint32_t whal_mac_init_failures(void);
/* Trace event of such a failure (code with the thread id in bits 8-12 and
 * the MAC id in bits 28-29; data: the MAC id). */
#define WHAL_MAC_INIT_TRACE_FAIL 0x6000Fu

/* The inter-frame times: registers and the table's times. */
void whal_mac_timing_ifs_setup(whal_dev *dev, uint32_t band, uint32_t rate_class, whal_mac_timing *table);
/* The response times at clock c (MHz). */
void whal_mac_timing_resp_setup(whal_dev *dev, uint32_t band, uint32_t rate_class, uint32_t c, uint32_t phymode_flag);
void whal_mac_prio_map_init(whal_dev *dev);
void whal_mac_static_regs_init(whal_dev *dev);
void whal_mac_init_misc(whal_dev *dev);
void whal_mac_init_link_regs(whal_dev *dev);
void whal_mac_init_final(uintptr_t regs);
