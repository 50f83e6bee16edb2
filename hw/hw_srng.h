/*
 * SRNG model: the SRNG register groups of the MAC's ring endpoints, and the
 * hardware's end of a ring, so that firmware rings can be driven end to end.
 *
 * A group is 0x8C bytes of registers (layout of the firmware's
 * whal/whal_sring.h): ring base, size, entry size, misc (bit 6 enable;
 * reads give bit 7 idle and bits 8 to 13 busy as the model holds them), the
 * pointer-location addresses and the interrupt, MSI and forwarding words.
 * Written values are kept as plain registers (and logged); only misc reads
 * are composed.
 *
 * The hardware's end: a test plays the hardware producer or consumer of a
 * group with produce() and consume().  The model keeps no pointer of its
 * own: it reads and writes its head (producer) or tail (consumer) in the
 * memory word whose bus address the firmware programmed into the group
 * (0x14/0x18 head location, 0x1C/0x20 tail location), the way the hardware
 * reports its pointers by DMA; so a firmware pointer reset is seen at once.
 * Entries move by DMA through bus addresses resolved in the runtime's bus
 * map.  Nothing the firmware programs makes the model touch
 * memory outside the ring it described: an unusable ring is refused.
 *
 * Callers: image threads through hwio, tests.  One lock guards the state.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_srng {

/* The MAC register window and the groups the model claims at install. */
constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t GROUP_SIZE = 0x8Cu;
/* Hardware scheduler command-status ring (MAC window offset 0x176BC). */
constexpr uint32_t HWSCH_STATUS_GROUP = MAC_WINDOW + 0x176BCu;
/* TCL's groups (the firmware-to-TCL rings' consumer end, TCL_DATA_GROUP0
 * and 1, and the TCL status rings' producer end, TCL_STATUS_GROUP0 and 1)
 * are the chip header's names.  TQM's groups: command rings 3, 4, 5 (consumer end), status rings 6, 7
 * (producer end). */
constexpr uint32_t TQM_CMD_GROUP3 = TQM_GROUP3;
constexpr uint32_t TQM_CMD_GROUP4 = TQM_GROUP4;
constexpr uint32_t TQM_CMD_GROUP5 = TQM_GROUP5;
constexpr uint32_t TQM_STATUS_GROUP6 = TQM_GROUP6;
constexpr uint32_t TQM_STATUS_GROUP7 = TQM_GROUP7;
/* WBM's groups are the chip header's too: the consumer end of the
 * firmware-to-WBM ring 16 (WBM_FW_GROUP) and the producer ends of the rings
 * that hand buffers back to the firmware, ring 13 (WBM2FW_REL_BUF_RING:
 * WBM_REL_BUF_GROUP) and ring 14 (WBM_REL_RING14_GROUP). */

/* The firmware's pointer registers of the rings it shares with TCL, TQM
 * and WBM (TCL_HEAD_REG0 and 1, TCL_TAIL_REG0 and 1, TQM_HEAD_REG3 to 5,
 * TQM_TAIL_REG6 and 7, WBM_REL_BUF_TAIL_REG and WBM_REL_RING14_TAIL_REG of
 * the chip header): the firmware writes its head (producer) or tail
 * (consumer) straight into them; the block reads it there. */

constexpr uint32_t MISC_ENABLE = SRNG_MISC_ENABLE_MASK, MISC_IDLE = SRNG_MISC_IDLE_MASK;
constexpr uint32_t MISC_BUSY_SHIFT = SRNG_MISC_BUSY_SHIFT, MISC_BUSY_MASK = SRNG_MISC_BUSY_MASK >> SRNG_MISC_BUSY_SHIFT;

/* Claims the groups the UMAC ring set-up programs (their misc registers)
 * and the pointer registers above (idempotent), all idle. */
void install();
void uninstall();
/* Claims one more group at regs; false when its misc register is claimed
 * by another block. */
bool add_group(uint32_t regs);
bool remove_group(uint32_t regs);
/* The groups install() claims. */
std::vector<uint32_t> known_groups();

/* A block's consumer end of a ring the firmware produces into: on each
 * write of the firmware's head register, the model takes every entry from
 * its tail up to that head (its tail written back where the firmware
 * programmed it) and hands each to fn, unless the ring is held.  One taker
 * per group; null removes it. */
using taker_fn = void (*)(uint32_t group, const uint32_t *entry, uint32_t words, void *ctx);
void set_taker(uint32_t group, taker_fn fn, void *ctx);
/* A block's producer end of a ring the firmware consumes: on each write of
 * the firmware's tail register, fn runs (on the writing thread, no lock
 * held), so that a producer waiting for room goes on.  One per group;
 * null removes it. */
using room_fn = void (*)(uint32_t group);
void set_room_hook(uint32_t group, room_fn fn);
/* Held: head writes are stored but nothing is taken (the ring fills up).
 * Releasing takes what is published. */
void hold(uint32_t group, bool held);
/* A block's producer end of a ring the firmware consumes: writes up to n
 * entries, never past the firmware's tail as its tail register holds it.
 * Returns the entries written. */
uint32_t post(uint32_t group, const uint32_t *words, uint32_t n);

/* What misc reads give in bits 7 to 13: idle, and busy bits (6 bits). */
void set_status(uint32_t regs, bool idle, uint32_t busy);

/* The six multi-link rings (ring-table 34 to 37, second-table 3 and 4):
 * two groups each, A and B, and four pointer registers.  install() claims
 * both groups' misc registers and their forwarding-control registers
 * (+0x74), whose bits 7 and 8 read set while a test holds the group busy,
 * ORed into the stored value (writes are stored as they come).  The pointer
 * registers and each group's pointer-value register (+0x78) are plain
 * storage: what the hardware's pointers read, which a test sets and the
 * firmware's pointer reset clears. */
struct mlo_ring {
    uint32_t group_a;
    uint32_t group_b;
    uint32_t ptr_reg[4];
};
constexpr uint32_t MLO_RINGS = 6;
constexpr uint32_t R_FWD_CTRL = 0x74u, R_PTR_VALUE = 0x78u;
constexpr uint32_t FWD_BUSY_SHIFT = 7, FWD_BUSY_MASK = 0x3u;
const mlo_ring *mlo_rings();
/* Bits 7 and 8 of the group's forwarding control (busy: 0 to 3); false
 * for a group that is not a multi-link group. */
bool set_fwd_busy(uint32_t regs, uint32_t busy);

/* Hardware producer of the group's ring: writes up to n entries (each the
 * group's entry size in words, taken from words) at its head, never filling
 * the last free entry before consumer_tp (words), then writes the new head
 * to its head location.  Returns the entries written; 0 when the ring is
 * disabled or unusable. */
uint32_t produce(uint32_t regs, const uint32_t *words, uint32_t n, uint32_t consumer_tp);
/* Runs after each produce that wrote entries and their new head, on the
 * producing thread with the model's ring lock held (fn must not call back
 * into this model): what a consumer reading the ring at once would find
 * is in memory then.  One per group; null removes it. */
using produced_fn = void (*)(uint32_t group, void *ctx);
void set_produced_hook(uint32_t group, produced_fn fn, void *ctx);
/* The entries produce would write now before consumer_tp (words); 0 when
 * the ring is disabled or unusable. */
uint32_t room(uint32_t regs, uint32_t consumer_tp);
/* Hardware consumer: takes every entry from its tail up to producer_hp
 * (words) into *out, then writes the new tail to its tail location.
 * Returns the entries taken. */
uint32_t consume(uint32_t regs, uint32_t producer_hp, std::vector<uint32_t> *out);
/* The pointer word the model keeps in memory: head (producer) or tail
 * (consumer); 0 when the location is unreachable. */
uint32_t head(uint32_t regs);
uint32_t tail(uint32_t regs);

}  // namespace hw_srng
