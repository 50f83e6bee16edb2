/*
 * The host's data receive path of MAC 0: the host's refill ring (its HTT
 * ring 0, the pdev's receive source ring 2) feeds the MAC's refill ring,
 * and the host's destination ring (HTT ring 2, destination ring 5) gets
 * the frames the MAC writes into the host's buffers.
 *
 * The pdev's ring set-up (message 55 on the pdev's thread) notes the
 * host's ring addresses of both rings as they arrive; once both are known
 * it hands the pdev to "WLAN BE" (message 65), which starts the path: the
 * copy pipes (engine 6) when nobody has set them up, the
 * MAC refill ring (WAL_RX_FEED_MAC_ENTRIES entries in memory the receive
 * DMA reaches) and its registers, the host refill ring's set-up
 * (wal_rx_refill_ring_setup), the destination ring's registers with the
 * mirroring of the host's tail (wal_rx_host_ptr_ring_setup), and the
 * refill and mirroring timers.  It starts once.
 *
 * The host is not trusted: a ring whose entries or pointer words do not
 * lie in host memory, or of fewer than 2 or more than
 * WAL_RX_FEED_MAX_ENTRIES entries, is not noted (error trace, counted), so
 * the path does not start on it and engine 6 never reads or writes the
 * image's own memory for the host; the
 * refill path itself refuses bad head words and pointers
 * (wal_rx_refill.h), the receive DMA buffers outside host memory.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

struct wal_pdev;
struct htt_sring_setup_req;

/* The MAC's host data path registers (the receive DMA). */
#define WAL_RX_HOST_PATH_REGS LRING_RX_HOST_PATH_REGS
#define WAL_RX_HP_RR_BASE (WAL_RX_HOST_PATH_REGS + 0x00u)
#define WAL_RX_HP_RR_ENTRIES (WAL_RX_HOST_PATH_REGS + 0x04u)
#define WAL_RX_HP_RR_HP_ADDR (WAL_RX_HOST_PATH_REGS + 0x08u)
#define WAL_RX_HP_RR_TP_ADDR (WAL_RX_HOST_PATH_REGS + 0x0Cu)
#define WAL_RX_HP_DST_BASE (WAL_RX_HOST_PATH_REGS + 0x10u)
#define WAL_RX_HP_DST_ENTRIES (WAL_RX_HOST_PATH_REGS + 0x14u)
#define WAL_RX_HP_DST_HP_ADDR (WAL_RX_HOST_PATH_REGS + 0x18u)
#define WAL_RX_HP_DST_TP (WAL_RX_HOST_PATH_REGS + 0x1Cu)
#define WAL_RX_HP_BUF_LEN (WAL_RX_HOST_PATH_REGS + 0x20u)

#define WAL_RX_FEED_MAC_ENTRIES 512u
#define WAL_RX_FEED_DST_ENTRY_WORDS 8u
#define WAL_RX_FEED_BUF_BYTES 2048u
#define WAL_RX_FEED_MAX_ENTRIES 4096u

struct wal_rx_host_feed_ring {
    uint64_t base, hp_addr, tp_addr;
    uint32_t entries;
    uint8_t noted;
};

struct wal_rx_host_feed {
    wal_rx_host_feed_ring refill; /* the host's refill ring */
    wal_rx_host_feed_ring dest;   /* the host's destination ring */
    uint32_t *mac_ring;           /* the MAC refill ring's entries */
    uint32_t *mac_hp, *mac_tp;    /* its pointer words (words) */
    uint32_t refused;             /* rings not noted */
    uint8_t started;
};

/* Message 55's set-up of one of the host's rings (pdev's thread): true
 * when it completes the pair, once. */
bool wal_rx_host_feed_note(wal_pdev *pdev, const htt_sring_setup_req *r);
/* On "WLAN BE": starts the path when both rings are noted (once). */
void wal_rx_host_feed_start(wal_pdev *pdev);
const wal_rx_host_feed *wal_rx_host_feed_get(void);
