/*
 * Transmit monitor rings: the host's copy of what the MAC transmits.
 *
 * The host interface turns the host's transmit-monitor ring set-ups (HTT
 * ring ids 9 and 10) and its monitor configuration (HTT type 27) into
 * thread message 56 for the pdev's owner thread ("WLAN RT0" for the first
 * pdev).  Its handler sets up the source ring (empty host buffers) and the
 * destination ring (what the MAC reports), programs the capture filter,
 * switches the monitor on or off and starts two 2000 µs timers that fetch
 * the host's ring pointers through the platform copy engine and write them
 * to the MAC's ring registers.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_ce_copy.h"

struct wal_pdev;
struct whal_sring;

#define WAL_TX_MON_MSG_ID 56u
#define WAL_TX_MON_MSG_BYTES 128u

/* flags of the set-up message */
#define WAL_TX_MON_F_FILTER 0x01u
#define WAL_TX_MON_F_RING_CFG 0x02u
#define WAL_TX_MON_F_INTR_CFG 0x04u
#define WAL_TX_MON_F_SRC 0x08u
#define WAL_TX_MON_F_DEST 0x10u

/* Words of the TLV filter request: ten words and one 16-bit word. */
#define WAL_TX_MON_FILTER_WORDS 10u
/* Eighth filter word: monitor on, extra capture bits. */
#define WAL_TX_MON_FILTER_ON (1u << 16)
#define WAL_TX_MON_FILTER_EXTRA (1u << 29)

/* Ring entries a set-up may ask for: the MAC's transmit-monitor rings
 * hold at most 4096 entries (the destination ring's 32-byte entries then
 * fill the SRNG's 16-bit ring size). */
#define WAL_TX_MON_MAX_ENTRIES 4095u

/* The pointer fetch period (µs). */
#define WAL_TX_MON_TIMER_US 2000u

/* The MAC's fixed transmit-monitor ring registers (ring index 0). */
#define WAL_TX_MON_SRC_HP_REG TXMON_SRC_HP_REG
#define WAL_TX_MON_SRC_HP_COMPANION TXMON_SRC_HP_COMPANION
#define WAL_TX_MON_BUF_SIZE_REG TXMON_BUF_SIZE_REG
#define WAL_TX_MON_DEST_TP_REG0 TXMON_DEST_TP_REG0
#define WAL_TX_MON_DEST_TP_REG1 TXMON_DEST_TP_REG1
#define WAL_TX_MON_DEST_TP_COMPANION0 TXMON_BASE
#define WAL_TX_MON_DEST_TP_COMPANION1 TXMON_DEST_TP_COMPANION1
/* Extra capture bits: a word of the device's register window and a
 * register per MAC. */
#define WAL_TX_MON_EXTRA_DEV_OFF 0xCCB4u
#define WAL_TX_MON_EXTRA_REG0 TXMON_EXTRA_REG0
#define WAL_TX_MON_EXTRA_REG1 TXMON_EXTRA_REG1

/* The host's ring configuration. */
struct wal_tx_mon_ring_cfg {
    uint64_t base;
    uint64_t hp_addr;
    uint64_t tp_addr;
    uint64_t msi_addr;
    uint32_t msi_data;
    uint16_t flags; /* bits 0-7 swap and options, 8 32-bit base, 9/10 host pointer memory, 11 */
};

/* The interrupt configuration: x (bit 0 valid, bits 1-15 timer threshold,
 * bits 16-31 the batch threshold with its enable bit) and the low
 * threshold. */
struct wal_tx_mon_intr_cfg {
    uint32_t x;
    uint16_t low_thresh;
};

/* Thread message 56, decoded.  Wire layout (little-endian, 128 bytes):
 *   0 pdev (pointer)   4 idx   8 bs   12 hr   16 flags
 *   20 filter words 0-9 (40 bytes)   60 filter 16-bit word   62 zero
 *   64 ring base (64)   72 head-pointer address (64)
 *   80 tail-pointer address (64)   88 MSI address (64)   96 MSI data
 *   100 ring flags (16)   102 x low half (16)   104 x high half (16)
 *   106 low threshold (16)   108 max_entries   112 host word
 *   116-127 zero */
struct wal_tx_mon_setup_msg {
    wal_pdev *pdev;
    uint32_t idx;
    uint32_t bs;
    uint32_t hr;
    uint32_t flags;
    uint32_t filter[WAL_TX_MON_FILTER_WORDS];
    uint16_t filter16;
    wal_tx_mon_ring_cfg ring;
    wal_tx_mon_intr_cfg intr;
    uint32_t max_entries;
    uint32_t host_word;
};

#define WAL_TX_MON_OFF_FILTER 20u
#define WAL_TX_MON_OFF_FILTER16 60u
#define WAL_TX_MON_OFF_RING 64u
#define WAL_TX_MON_OFF_INTR 102u
#define WAL_TX_MON_OFF_MAX_ENTRIES 108u
#define WAL_TX_MON_OFF_HOST_WORD 112u

void wal_tx_mon_setup_msg_pack(const wal_tx_mon_setup_msg *m, uint8_t out[WAL_TX_MON_MSG_BYTES]);
/* False when len is not the message's length. */
bool wal_tx_mon_setup_msg_unpack(const uint8_t *in, uint32_t len, wal_tx_mon_setup_msg *m);

/* One ring's pointer fetch (source: head pointer, destination: tail). */
#define WAL_TX_MON_BLK_SETUP 0x01u
#define WAL_TX_MON_BLK_INFLIGHT 0x04u
struct wal_tx_mon_blk {
    whal_sring *ring;
    uint64_t base;
    uint64_t host_ptr_addr;
    uint64_t last_fetch_ms;
    uint32_t *ptr_word; /* the fetched pointer */
    uint8_t state;
    uint16_t skipped; /* ticks skipped while a fetch was in flight */
    platform_ce_compl compl_rec;
    uint32_t hp_tp_reg; /* the MAC register the fetched pointer goes to; 0 none */
    uint32_t companion_reg;
    uint32_t owner_pdev; /* source ring: the pdev that set it up */
    /* Ring memory kept across set-ups: reused while it is large enough. */
    void *ring_mem;
    uint32_t ring_mem_bytes;
    uint32_t pool_ptr; /* pointer word taken from the ring-pointer pool, 0 none */
};

/* timer_state bits */
#define WAL_TX_MON_TMR_SRC 0x1u
#define WAL_TX_MON_TMR_DEST 0x2u

/* The transmit-monitor state of a pdev's transmit context. */
struct wal_tx_mon_ctxt {
    wal_pdev *pdev;
    cmnos_timer src_timer;
    cmnos_timer dest_timer;
    uint32_t src_starts;
    uint32_t dest_starts;
    cmnos_timer *src_armed;
    cmnos_timer *dest_armed;
    uint32_t timer_state;
    /* The transmit context's first byte: bit 1 holds the pointer writes. */
    uint8_t ctx_byte;
};

/* The pdev's transmit-monitor state (created on first use; null without
 * a transmit context). */
wal_tx_mon_ctxt *wal_tx_mon_ctxt_get(wal_pdev *pdev);
/* The source block, and the destination block of a MAC (0 or 1). */
wal_tx_mon_blk *wal_tx_mon_src_blk(void);
wal_tx_mon_blk *wal_tx_mon_dest_blk(uint32_t mac);
whal_sring *wal_tx_mon_src_ring(void);
whal_sring *wal_tx_mon_dest_ring(uint32_t mac);

void wal_tx_mon_attach(void);
void wal_tx_mon_setup_msg_hdlr(void *arg, void *payload, uint16_t length);
void wal_tx_mon_setup(const wal_tx_mon_setup_msg *m);
void wal_tx_mon_src_ring_setup(wal_pdev *pdev, uint32_t idx, uint32_t bs, uint32_t hr, const wal_tx_mon_ring_cfg *ring,
                               const wal_tx_mon_intr_cfg *intr, uint32_t max_entries);
void wal_tx_mon_dest_ring_setup(wal_pdev *pdev, uint32_t idx, const wal_tx_mon_ring_cfg *ring,
                                const wal_tx_mon_intr_cfg *intr, uint32_t max_entries);
void tx_mon_src_ring_hp_update_timeout(cmnos_timer *timer, uint32_t pdev);
void tx_mon_dest_ring_tp_update_timeout(cmnos_timer *timer, uint32_t pdev);
void wal_tx_mon_src_ring_hp_update_done(void *blk);
void wal_tx_mon_dest_ring_tp_update_done(void *blk);
