/*
 * The MAC layer's attach of the PCIe-radio image: MAC 0's handle and
 * per-MAC records, the hardware memory descriptors, the coexistence and
 * PHY attach with the board data, and the UMAC defaults; with the small
 * services used around it (frequency to channel index, the per-pdev
 * hardware context, the chip's 64-bit timer, the strobe write and the PDG
 * trigger bit).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

/* A hardware memory descriptor: what one hardware table needs (entry size
 * in words and entry count) and the buffer laid out for it. */
struct whal_mem_desc {
    int32_t id;
    uint32_t type;
    uint32_t buffer; /* the aligned buffer (0 until allocated) */
    uint32_t raw;    /* the allocation the buffer lies in */
    uint8_t rsvd0[16];
    uint16_t entry_words;
    uint16_t entries;
    uint32_t zero0;
    uint32_t zero1;
    uint8_t rsvd1[20];
    uint8_t flags; /* bit 4: from the descriptor type's second arena */
    uint8_t rsvd2[79];
    uint32_t total_lo;
    uint32_t total_hi;
};
static_assert(sizeof(whal_mem_desc) == 152, "hardware memory descriptor of 152 bytes");
static_assert(offsetof(whal_mem_desc, entry_words) == 32 && offsetof(whal_mem_desc, flags) == 64 &&
                  offsetof(whal_mem_desc, total_lo) == 144,
              "descriptor fields");

constexpr uint32_t WHAL_MEM_DESCS = 32u;
constexpr uint32_t WHAL_MEM_DESCS_SMALL = 4u;
constexpr uint32_t WHAL_MEM_DESC_FLAG_ALT = 1u << 4;

/* The descriptor pointer table (entries 0-3 the small array, 4-31 the
 * large one); null before whal_mem_desc_setup. */
whal_mem_desc *whal_mem_desc_get(uint32_t index);
/* Allocates both arrays from the soc arena and fills the descriptors. */
void whal_mem_desc_setup(void);
/* Fills small entry index (0-3): id = index, the sizes, total = words x
 * entries, the rest 0; returns the total (0 for an index without one). */
uint32_t whal_mem_desc_init_small(uint32_t index, uint32_t entry_words, uint32_t entries, uint32_t type);
/* Allocates desc's buffer from its type's arena, aligned. */
void whal_mem_desc_alloc(whal_mem_desc *desc);
using whal_mem_desc_cb = void (*)(whal_mem_desc *);
/* For count table entries from first: allocate, then setup_cb, then
 * post_cb (either may be null); entries beyond the table are skipped. */
void whal_mem_desc_alloc_range(uint32_t first, whal_mem_desc_cb setup_cb, whal_mem_desc_cb post_cb, uint32_t count);
/* The entry count of descriptor 15 (a 16-bit setting of the image). */
extern uint16_t whal_mem_desc15_count;

/* The 20-byte record of the misc attach step. */
struct whal_misc_rec {
    uint32_t w[5];
};
const whal_misc_rec *whal_misc_get(void);
void whal_misc_attach(void);
/* The MAC statistics record (460 bytes) and its 32-byte companion. */
void whal_stats_attach(void);
uint8_t *whal_stats_rec(void);
uint8_t *whal_stats_companion(void);

/* The whole attach; radio null skips the PHY and board-data part. */
void whal_soc_attach(void *radio, const uint8_t *board);
/* The PHY and board-data part, ending with the UMAC defaults. */
void whal_phy_board_attach(void *radio, const uint8_t *board);
/* The UMAC defaults alone (the last step of the PHY attach). */
void whal_umac_defaults(void);
/* The attach's state for its callers: attached once, the board data
 * handed over and the PHY table set the FEM/LNA mode picked. */
struct whal_attach_state {
    uint32_t attached;
    void *radio;
    const uint8_t *board;
    uint32_t phy_table_set;
    uint8_t instance[3]; /* 0xFF: free */
};
const whal_attach_state *whal_attach_get(void);

/* The per-MAC records the attach steps lay out in the soc arena, in the
 * order the attach takes them; null before the attach. */
constexpr uint32_t WHAL_RX_REC_BYTES = 720u;
constexpr uint32_t WHAL_TXQ_REC_BYTES = 4224u;
constexpr uint32_t WHAL_SPARE_REC_BYTES = 108u;
constexpr uint32_t WHAL_SRING_POOL_ENTRIES = 256u, WHAL_SRING_ENTRY_BYTES = 32u;
struct whal_attach_recs {
    uint8_t *rx;         /* the receive attach's record */
    void *reset;         /* the reset context */
    void *txq;           /* the transmit-queue descriptor table */
    uint8_t *spare;      /* the cleared 108-byte record */
    uint32_t *sring;     /* the SRNG record: {pool, 0} */
    uint8_t *sring_pool; /* WHAL_SRING_POOL_ENTRIES entries */
    uint32_t *global8;   /* two words, the second 0 */
    uint8_t *ring[3];    /* the ring attach's records of 12, 20, 16 bytes */
    uint32_t *global4;
    uint8_t *rec20, *rec104;
    uint32_t locks_ready; /* the ring, global and record locks set up */
};
const whal_attach_recs *whal_attach_recs_get(void);
/* The receive, reset and transmit attach steps (per-MAC records and the
 * WHAL locks). */
void whal_attach_steps(void);
/* The SRNG record and its entry pool. */
void whal_sring_attach(void);
/* The ring records and their two locks. */
void whal_ring_attach(void);

/* The image's 64-bit band mask (bit b set: band b is 5 or 6 GHz). */
extern uint64_t whal_band_mask;
uint32_t whal_freq_to_chan_index(uint32_t freq_mhz, uint32_t band_bit);
/* The chip's 64-bit timer, read until its high word is stable. */
uint64_t whal_read_global_timer64(void);
/* Kind 6: *out = the inverse of the PHY's flag, 0; any other kind -1. */
int32_t whal_phy_query(uint32_t kind, uint32_t *out);
extern uint32_t whal_phy_flag;
void whal_strobe_write(whal_dev *dev, uint32_t value);
void whal_pdg_trigger_bit(whal_dev *dev, uint32_t on);

/* The per-MAC hardware context (816 bytes). */
constexpr uint32_t WHAL_PDEV_HW_CTX_BYTES = 816u;
struct whal_pdev_hw_ctx {
    uint8_t bytes[WHAL_PDEV_HW_CTX_BYTES];
};
/* A pdev as the lookup sees it: its WHAL handle and its own context. */
struct whal_pdev_view {
    const whal_dev *whal;
    whal_pdev_hw_ctx *own;
};
/* Firmware mode 1: the static context of the pdev's MAC (null for a MAC
 * without one); else the pdev's own. */
whal_pdev_hw_ctx *whal_get_pdev_hw_ctx(const whal_pdev_view *pdev);

/* Forgets the attach (tests lay the soc arena afresh). */
void whal_attach_forget(void);
