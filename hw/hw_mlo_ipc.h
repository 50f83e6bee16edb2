/*
 * The multi-link IPC rings between the chips of one group in the hardware
 * model: the shared configuration block each chip's firmware fills, and
 * the ring entries the chips hand each other through it.
 *
 * On the target each chip's MAC holds its block and forwards ring entries
 * over the WSI to the partner chip named by the block.  Here every chip of
 * a group keeps its block rows, its inbound IPC ring memories and their
 * shadow words in one region the group shares ("/kora-<KORA_SHM_GROUP>-
 * hw_mlo_ipc", or a region of this process when no group is named), so
 * that two image processes see each other's rows.
 *
 * The block (MAC 0's window, 16 slots k, one word each per row):
 * forwarding target 0x21030 + 4k, configuration word 0x21070 + 4k (bit 0:
 * the slot is set up), pointer register bus address 0x210B0 + 4k (low
 * word) and 0x210F0 + 4k (high byte), enable 0x21130 + 4k.  The installed
 * chip serves reads and writes of these words from its link's rows.
 *
 * An entry posted on slot k goes to slot k XOR 1 (the role-0 ring of a
 * pair hands to its role-1 ring) of every partner link whose slot k XOR 1
 * is set up, after the bus addresses of both rows are checked to lie in
 * the radio register window's bus range; the partner's ring indexes are
 * checked against the ring before use (another process writes them), and
 * a full ring, a bad address or a bad index drops the entry and counts it.
 * Each delivery rings the partner's multi-link doorbell from this link
 * (hw_mlo::ring_partner) with bit k XOR 1.
 *
 * Callers: image threads through hwio (the block), tests and the model's
 * ring paths (post, take) from any thread; a lock word in the region
 * guards it across processes, taken over from an owner that died.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hw_mlo_ipc {

constexpr uint32_t LINKS = 6, SLOTS = 16, ENTRIES = 32, ENTRY_BYTES = 32;
constexpr uint32_t BLOCK_TARGET = 0x21030u, BLOCK_CTRL = 0x21070u, BLOCK_LO = 0x210B0u, BLOCK_HI = 0x210F0u,
                   BLOCK_ENABLE = 0x21130u, BLOCK_END = 0x21170u;
constexpr uint32_t ROWS = 5;
constexpr uint32_t CTRL_VALID = 1u;
/* The radio register window as the bus sees it. */
constexpr uint64_t REG_WIN_BUS = 0x1000000000ull, REG_WIN_BYTES = 0x1100000u;

struct region;

/* Opens (creating when new) the region named name; "" is a region of this
 * process.  Null when it cannot be mapped. */
region *region_open(const std::string &name);
/* Forgets every row, ring and count of the region. */
void region_clear(region *r);

/* Why entries were dropped, as counted for a link. */
struct drops {
    uint32_t bad_slot = 0, not_set_up = 0, bad_address = 0, bad_index = 0, full = 0;
    uint32_t total() const { return bad_slot + not_set_up + bad_address + bad_index + full; }
};

/* One chip's view of the region: its link's rows and inbound rings. */
class chip {
public:
    chip(region *r, uint32_t link) : r_(r), link_(link) {}
    /* A word of the block at ofs (BLOCK_TARGET to BLOCK_END); false for
     * any other offset. */
    bool block_write(uint32_t ofs, uint32_t value);
    bool block_read(uint32_t ofs, uint32_t *value) const;
    /* Posts an entry (at most ENTRY_BYTES) on slot; the number of partner
     * links it reached. */
    uint32_t post(uint32_t slot, const uint8_t *entry, size_t len);
    /* Takes the oldest entry of this link's inbound ring slot into out
     * (ENTRY_BYTES); false when empty or its indexes are bad (counted). */
    bool take(uint32_t slot, uint8_t *out);
    /* The shadow words (head, tail) of this link's inbound ring slot. */
    uint32_t shadow_head(uint32_t slot) const;
    drops dropped() const;
    uint32_t link() const { return link_; }
    region *reg() const { return r_; }

private:
    region *r_;
    uint32_t link_;
};

/* Claims MAC 0's block for the chip of link on the group's region
 * (KORA_SHM_GROUP, else this process's); idempotent.  uninstall releases
 * it. */
bool install(uint32_t link);
void uninstall();
/* install() for the link the launcher names in HW_MLO_LINK; false (and
 * nothing claimed) without one. */
bool install_from_env();
/* The installed chip, or null. */
chip *installed();

/* A partner process writes whatever it likes over its link's area (rows,
 * shadow words, rings, counts): at most n bytes from the area's start. */
void region_write_link(region *r, uint32_t link, const uint8_t *bytes, size_t n);
/* Corrupts an index of a link's inbound ring (tests playing a partner
 * that writes garbage): which 0 head, 1 tail. */
void poke_index(region *r, uint32_t link, uint32_t slot, uint32_t which, uint32_t value);

}  // namespace hw_mlo_ipc
