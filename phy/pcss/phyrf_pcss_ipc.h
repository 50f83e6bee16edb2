/*
 * The PCSS rings: the ring-set area the image shares with the PHY's M3 at
 * phyBase + PHY_PCSS_RINGSET_OFF, its rings of 8-byte elements, the
 * PHY-error command ring (ring 0) and the ring interrupt.
 *
 * The area: word 0 the number of rings set up, words 1-15 a flag per ring,
 * words 16-30 each ring's header offset from phyBase (0: no ring), then the
 * headers and element arrays.  A header is ten words: array offset (from
 * word 8), element size 8, element count, produced, reserved, consumed and
 * read index, 0, the base (phyBase), state flag.  The M3 writes the header
 * words too, so every access checks them: a header inside the area, element
 * size 8, count at least 1, every index below the count and the whole array
 * inside the area.  A ring that fails any check is invalid and every
 * operation on it does nothing and answers 0 (or no element).
 *
 * Element addresses are addresses of the PHY window (hwio), read and
 * written a word at a time.  Only PCSS 0 (the PHY handle of phy_id 0) has
 * an area; for any other every access is out of bounds.
 *
 * Callers: the PHY/RF layer's threads; one IPC lock covers every ring
 * operation.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;
struct cmnos_thread_blk;

#define PHYRF_PCSS_IPC_RINGS 15u
#define PHYRF_PCSS_CMD_RING 0u
/* The buffer size of the buffer rings 2-4 and 5-7. */
#define PHYRF_PCSS_IPC_BUF_BYTES 2096u
/* Bit 37 of a buffer ring's element: the buffer is the M3's to fill. */
#define PHYRF_PCSS_IPC_BUF_MARK (1ull << 37)
/* The doorbell's give-up: polls and their spacing. */
#define PHYRF_PCSS_CMD_POLLS 50u
#define PHYRF_PCSS_CMD_POLL_US 20u
/* PhyErrorCommand's type carrying a parameter. */
#define PHYRF_PCSS_CMD_TYPE_PARAM 2u

/* The elements configured per ring (the ring gets one more). */
uint32_t phyrf_pcss_ipc_cfg_count(uint32_t ring);

/* Clears the area at phyBase + offset and creates the rings 0, 5, 8, 9,
 * 11-14 (and 2 when band_mask has bit 1) with their headers; buffer ring 2
 * gets its buffers (allocated once and kept), each element the bus address
 * with bit 37 plus k x 2096.  Returns the rings created. */
uint32_t phyrf_pcss_ipc_setup(phyrf_phy_ctx *phy, uint32_t offset, uint32_t band_mask);
/* The area's address (0: not set up). */
uint32_t phyrf_pcss_ipc_area(const phyrf_phy_ctx *phy);

/* Up to *count contiguous free elements at the reserved index; *count gets
 * the number granted; 0 when none. */
uint32_t phyrf_pcss_ipc_reserve(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count);
/* Up to *count contiguous elements between the read and produced index;
 * *count gets the number; 0 (and *count 0) when none. */
uint32_t phyrf_pcss_ipc_read(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count);
/* Advances the produced index by count; kick rings the doorbell. */
void phyrf_pcss_ipc_commit(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count, uint32_t kick);
/* Advances the consumed index by count. */
void phyrf_pcss_ipc_release(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count);
/* Writes count elements from the produced index on and advances it; 0 when
 * the ring has fewer elements than count. */
uint32_t phyrf_pcss_ipc_write_block(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count);
/* Copies the element array out (at most max), clears it and the indices;
 * returns the ring's element count (0: invalid). */
uint32_t phyrf_pcss_ipc_drain(phyrf_phy_ctx *phy, uint32_t ring, uint64_t *out, uint32_t max);

enum phyrf_pcss_idx : uint32_t {
    PHYRF_PCSS_IDX_COUNT = 2,
    PHYRF_PCSS_IDX_PRODUCED = 3,
    PHYRF_PCSS_IDX_RESERVED = 4,
    PHYRF_PCSS_IDX_CONSUMED = 5,
    PHYRF_PCSS_IDX_READ = 6,
};
/* A header word of a valid ring; 0 otherwise. */
uint32_t phyrf_pcss_ipc_index(phyrf_phy_ctx *phy, uint32_t ring, phyrf_pcss_idx which);
/* Sets the read index (below the count). */
void phyrf_pcss_ipc_set_read(phyrf_phy_ctx *phy, uint32_t ring, uint32_t index);
uint32_t phyrf_pcss_ipc_flag_get(phyrf_phy_ctx *phy, uint32_t ring);
void phyrf_pcss_ipc_flag_set(phyrf_phy_ctx *phy, uint32_t ring, uint32_t value);
/* The 64-bit element at an element address the operations returned. */
uint64_t phyrf_pcss_ipc_elem_get(uint32_t addr);
void phyrf_pcss_ipc_elem_set(uint32_t addr, uint64_t value);

/* The thread and signal bit a ring's interrupt raises. */
void phyrf_pcss_ipc_irq_cfg_set(phyrf_phy_ctx *phy, uint32_t ring, cmnos_thread_blk *thread, uint32_t bit);
uint32_t phyrf_pcss_ipc_irq_cfg_get(phyrf_phy_ctx *phy, uint32_t ring, cmnos_thread_blk **thread, uint32_t *bit);
/* The ring interrupt of PCSS phy: in power save (PHY state bit 7 set, bit 0
 * clear) logs and raises nothing; otherwise raises the configured bit of
 * every ring 1-14 with unread elements.  Returns the rings signalled. */
uint32_t PcssIpcRingIRQHandler(phyrf_phy_ctx *phy);
/* The ring interrupt's power-save check: false (and the log) while the PHY
 * sleeps. */
bool phyrf_pcss_ipc_ring_irq_awake(const phyrf_phy_ctx *phy);

/* The IPC interrupt of a PCSS (38 for PCSS 0, 42 for PCSS 1, 76 = none
 * otherwise) and the thread and signal bit it raises (255: none). */
#define PHYRF_PCSS_IPC_PCSS 2u
#define PHYRF_PCSS_IPC_IRQ0 38u
#define PHYRF_PCSS_IPC_IRQ1 42u
#define PHYRF_PCSS_IPC_IRQ_NONE 76u
#define PHYRF_PCSS_IPC_NO_BIT 255u
uint32_t phyrf_pcss_ipc_irq_number(uint32_t pcss);
void phyrf_pcss_ipc_ipc_signal_set(uint32_t pcss, cmnos_thread_blk *thread, uint32_t bit);
/* The IPC interrupt irq: in power save logs and raises nothing; otherwise
 * the PCSS whose IPC interrupt it is has its PHY context bound as the
 * argument of its signal bit, which is raised on its thread.  1: raised. */
uint32_t PcssIpcIRQHandler(uint32_t irq);

/* A PHY-error command on ring 0: element {type | param << 8 for type 2,
 * 0xFFFF for type 2 else 0}, committed with the doorbell; with wait, polls
 * the pending count 50 times 20 µs apart.  1: sent (and consumed when
 * waited for); 0: no element or not consumed. */
uint32_t PhyErrorCommand(phyrf_phy_ctx *phy, uint32_t type, uint32_t param, uint32_t wait);

/* What the last operation touched and the command ring's pending count
 * when PhyErrorCommand gave up. */
struct phyrf_pcss_ipc_debug {
    uint32_t hdr_off;
    uint32_t time_lo;
    uint32_t ring;
    uint32_t ring_counter;
    uint32_t invalid; /* operations refused on an invalid ring */
};
const phyrf_pcss_ipc_debug *phyrf_pcss_ipc_debug_get(void);

/* Forgets the area, the buffers and the interrupt tables (a fresh soc). */
void phyrf_pcss_ipc_reset(void);
