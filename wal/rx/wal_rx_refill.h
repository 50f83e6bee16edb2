/*
 * Receive ring refill and host ring pointer mirroring, and the receive
 * path's control messages on "WLAN BE" (suspend and resume, pause and
 * resume of every pdev, the refill kick, the pdev receive set-up).
 *
 * The host's receive rings live in host memory, which the MAC cannot
 * read: the firmware moves the buffer entries the host posts on up to
 * four host refill rings into each pdev's MAC refill ring, writes the
 * new tail back into host memory, and mirrors the host's pointers of its
 * destination and monitor rings into the MAC's ring registers, all with
 * small copies on copy engine 6 (hostif/ce/ce_dma.h).  Everything runs
 * from one-shot 2000 us timers armed by receive-ring interrupts, by the
 * copy completions and by resume, on "WLAN BE"; the copy callbacks run
 * there too, from the engine's completion path.
 *
 * The host is not trusted: a head word at or above its ring's size, or
 * odd, is refused (counted, the ring treated as empty, nothing written to
 * the MAC), a mirrored pointer outside the MAC ring is not written, and a
 * ring set-up with an index above 3, no memory or a size outside
 * 2..WAL_RX_HOST_REFILL_MAX_ENTRIES entries is refused.
 */
#pragma once

#include <cstdint>

#include "hostif/ce/ce_dma.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "whal/whal_sring.h"

struct wal_pdev;
struct wal_vdev;

#define WAL_RX_HOST_REFILL_RINGS 4u
#define WAL_RX_REFILL_PDEVS 2u
#define WAL_RX_REFILL_TIMER_US 2000u
#define WAL_RX_CE_DRAIN_WAIT_US 10000u
#define WAL_RX_REFILL_KIND 2u
#define WAL_RX_HOST_REFILL_MAX_ENTRIES 4096u
#define WAL_RX_MON_RINGS 8u
#define WAL_RX_HISTORY 10u

/* rx flags word (atomic bit operations). */
#define WAL_RX_RF_SUSPENDED 0x01u
#define WAL_RX_RF_PAUSED 0x04u
#define WAL_RX_RF_STOPPING 0x10u
#define WAL_RX_RF_SUSP_PENDING 0x20u

/* Host refill ring flags. */
#define WAL_RX_HR_CONFIGURED 0x1u
#define WAL_RX_HR_COMPL_PENDING 0x2u
#define WAL_RX_HR_PTR_IN_FLIGHT 0x4u

/* MAC refill ring context flags. */
#define WAL_RX_RR_WAITER 0x02u
#define WAL_RX_RR_VIA_OTHER 0x10u

/* Host-facing ring record flags. */
#define WAL_RX_HF_CONFIGURED 0x1u
#define WAL_RX_HF_IN_FLIGHT 0x4u

/* pdev timer bits. */
#define WAL_RX_TB_MON 0x1u
#define WAL_RX_TB_HOST 0x2u

/* "WLAN BE" messages of the receive path control. */
#define WAL_RX_PDEV_ATTACH_MSG 3u
#define WAL_RX_SUSPEND_RESUME_MSG 66u
#define WAL_RX_PAUSE_RESUME_ALL_MSG 67u
#define WAL_RX_REFILL_KICK_MSG 151u

struct wal_rx_refill_ctx;

/* Per-pdev completion record of a host refill ring's entry copies. */
struct wal_rx_refill_compl {
    ce_dma_compl hdr; /* owner: the refill ring context; cb: wal_rx_refill_copy_done */
    wal_rx_refill_compl *link;
    uint16_t in_flight;
    uint8_t ring_idx;
    uint8_t busy;
};
static_assert(sizeof(wal_rx_refill_compl) == 16, "the completion record is 16 bytes");

/* One host refill ring (soc-wide). */
struct wal_rx_host_refill_ring {
    uint8_t flags; /* WAL_RX_HR_* */
    uint32_t timer_armed;
    uint64_t base;         /* bus address of the ring */
    uint32_t size;         /* words: 2 x (entries + 1) */
    uint32_t *shadow;      /* [0] the host's head, [1] the firmware's tail (words) */
    uint64_t hp_addr;      /* host address of the head word (read) */
    uint64_t tp_addr;      /* host address of the tail word (written) */
    cmnos_timer timer;     /* wal_rx_refill_ring_hp_update */
    ce_dma_compl hp_compl; /* wal_rx_refill_ring_hp_done */
    wal_rx_refill_compl pdev_rec[WAL_RX_REFILL_PDEVS];
    uint32_t copied;
    uint32_t empty_events;
    uint32_t empty_ms;
    uint8_t empty_stamped;
    uint64_t last_src;
    uint32_t src_repeats;
    uint32_t last_copy_ms;
    uint32_t last_ptr_ms;
    uint32_t ptr_deferred;
    uint32_t bad_heads; /* head words refused */
};

/* A host-facing ring whose host pointer is mirrored into a MAC register. */
struct wal_rx_host_ptr_ring {
    uint8_t flags;         /* WAL_RX_HF_* */
    uint32_t *local;       /* local copy of the host's pointer */
    uint64_t host_addr;    /* the host's pointer word */
    uint32_t mac_reg;      /* the MAC ring's pointer register */
    uint32_t ring_words;   /* the MAC ring's size in words (pointers must lie below) */
    ce_dma_compl done_rec; /* wal_rx_clear_flag_cb */
    uint32_t last_ms;
    uint32_t deferred;
    uint32_t bad_ptrs;
    uint32_t written;
};

/* The history of suspends and resumes (16 bytes each). */
struct wal_rx_hist_entry {
    uint64_t us;
    uint16_t ring_flags;
    uint8_t mac;
    uint8_t value; /* 0 resume, 255 suspend, else a completion's flush reason */
    uint32_t pad;
};
static_assert(sizeof(wal_rx_hist_entry) == 16, "history entries are 16 bytes");

/* The MAC refill ring context of a pdev, with the pdev's receive
 * control state. */
struct wal_rx_refill_ctx {
    wal_pdev *pdev;
    whal_sring *ring; /* the MAC refill ring (firmware producer), or null */
    uint32_t kind;
    uint8_t flags;     /* WAL_RX_RR_* */
    uint8_t host_mask; /* host refill rings feeding it; 0: direct mode */
    int16_t entries_in_flight;
    int16_t ptr_in_flight;
    uint32_t *local_hp;    /* direct mode: the host's head word for the MAC ring */
    uint64_t hp_host_addr; /* its host address */
    uint32_t mac_hp_reg;   /* the MAC ring's head-pointer register (direct mode) */
    uint16_t skip_cnt;
    uint16_t skip_reload;
    uint8_t skip_enable;
    cmnos_timer timer;
    uint8_t timer_armed;
    uint32_t full_ms;
    uint8_t full_stamped;
    uint8_t access_open;
    ce_dma_compl hp_compl; /* direct mode: wal_rx_ring_cb_update */
    /* Counters. */
    uint32_t runs;
    uint32_t run_ms;
    uint32_t underruns;
    uint32_t fulls;
    uint32_t arms;
    uint32_t bad_heads;
    uint32_t mac_hp_writes;
    uint32_t completions;
    uint32_t soc_entries;
    kora_sem_t waiter; /* the refill waiter object */
    /* Receive control (the rx flags word is changed atomically). */
    uint32_t rx_flags;
    uint8_t suspended;
    uint32_t suspends, resumes, pauses, pause_resumes;
    uint32_t suspend_ms, resume_ms, pause_ms, pause_resume_ms;
    uint16_t upd_in_flight[2];
    uint16_t upd_pending;
    kora_sem_t suspend_done; /* the suspend-completion object */
    uint32_t suspend_signals;
    /* Host-facing rings: [0] the MAC's destination ring (kind 5 or 6),
     * [1] the second destination ring (kind 2); the monitor rings. */
    wal_rx_host_ptr_ring dest[2];
    wal_rx_host_ptr_ring mon[WAL_RX_MON_RINGS];
    uint8_t timer_bits; /* WAL_RX_TB_* */
    cmnos_timer mon_timer;
    cmnos_timer host_timer;
    uint32_t intr_arms[4];
    uint32_t intr_ms[4];
    uint32_t host_tp_skips;
    uint32_t mon_skips;
    uint32_t drains;
    uint32_t drain_services;
    uint32_t load_tick_period;
    uint8_t load_tick_cfg;
    cmnos_timer load_tick;
    uint32_t load_tick_arms;
};

/* Set-up parameters of a host refill ring. */
struct wal_rx_refill_ring_params {
    uint64_t base;
    uint32_t entries;
    uint64_t hp_addr;
    uint64_t tp_addr;
};

/* ---- contexts --------------------------------------------------------------------- */

/* The pdev's context, created on first use (soc arena) and kept in its
 * receive control context; null without one. */
wal_rx_refill_ctx *wal_rx_refill_ctx_of(wal_pdev *pdev);
/* Host refill ring i (0-3), or null. */
wal_rx_host_refill_ring *wal_rx_host_refill_ring_get(uint32_t i);
/* Gives the pdev its MAC refill ring: a ring of entries x entry_words
 * words in ring memory with the firmware as producer, and the register
 * its head is published in (0: a local word).  Direct mode until host
 * rings are set up.  The ring, or null. */
whal_sring *wal_rx_refill_mac_ring_setup(wal_pdev *pdev, void *mem, uint32_t entries, uint32_t entry_words,
                                         uint32_t hp_reg);
/* Direct mode's host head word (host address) for the MAC ring. */
void wal_rx_refill_direct_hp_set(wal_pdev *pdev, uint64_t hp_host_addr);
/* A host-facing ring: which 0-1 destination, 2-9 monitor (index + 2);
 * host_addr the host's pointer word, mac_reg the register it goes to,
 * ring_words the MAC ring's size.  0, or 1 refused. */
uint32_t wal_rx_host_ptr_ring_setup(wal_pdev *pdev, uint32_t which, uint64_t host_addr, uint32_t mac_reg,
                                    uint32_t ring_words);

/* ---- refill and mirroring ---------------------------------------------------------- */

void wal_rx_refill_replenish(wal_rx_refill_ctx *r);
void wal_rx_refill_replenish_cb(void *arg);
void wal_rx_refill_copy_done(ce_dma_compl *rec);
void wal_rx_ring_cb_update(ce_dma_compl *rec);
void wal_rx_refill_ring_hp_done(ce_dma_compl *rec);
void wal_rx_clear_flag_cb(ce_dma_compl *rec);
void wal_rx_host_ring_tp_update(cmnos_timer *timer, uint32_t pdev);
void wal_rx_monitor_ring_hp_update(cmnos_timer *timer, uint32_t pdev);
void wal_rx_refill_ring_hp_update(cmnos_timer *timer, uint32_t ring);
void wal_rx_refill_timer_cb(cmnos_timer *timer, uint32_t ctx);
/* bit 0 refill rings, bit 1 monitor rings, bit 2 the MAC refill ring,
 * bit 3 destination rings. */
void wal_rx_ring_intr_handler(wal_pdev *pdev, uint32_t bits);
/* 0 set up, 1 refused. */
uint32_t wal_rx_refill_ring_setup(uint32_t i, const wal_rx_refill_ring_params *p);
void wal_rx_timers_stop(wal_pdev *pdev);
void wal_rx_ce_pending_drain(wal_pdev *pdev);
void wal_rx_refill_timer_arm(cmnos_timer *timer);
void wal_rx_host_ring_timer_start(wal_pdev *pdev);
void wal_rx_refill_ring_trace(wal_pdev *pdev);
void wal_rx_refill_ring_stats(wal_pdev *pdev, uint32_t kind, uint32_t dir, uint32_t first, uint32_t second);

/* ---- "WLAN BE" control messages ---------------------------------------------------- */

/* Message 66 (call form: p1 the value, 1 suspend, else resume; p2 the pdev). */
void rx_suspend_resume_msg(void *arg, uint64_t value, uint32_t pdev, uint32_t p3);
/* Message 67 (p1: 1 pause, else resume). */
void wal_rx_rings_pause_resume_all(void *arg, uint64_t value, uint32_t p2, uint32_t p3);
/* Message 151 (p1: bit 0 the first pdev, bit 1 the second). */
void wal_rx_refill_kick_msg(void *arg, uint64_t mask, uint32_t p2, uint32_t p3);
/* Message 3 (data form: wal_rx_pdev_attach_req): the pdev's receive
 * set-up (wal_rx_attach) unless it has run; result 0, or 1 without a
 * pdev or memory. */
struct wal_rx_pdev_attach_req {
    wal_pdev *pdev;
    uint32_t result;  /* the reply word */
    kora_sem_t *done; /* given when set */
};
void wal_rx_pdev_attach_msg(void *arg, void *payload, uint16_t len);
/* The receive side of a vdev's delete-all: marks every peer but the
 * vdev's own being removed and continues the deletion at stage 1. */
void wal_rx_delete_all_peer_hdlr(wal_vdev *vdev);

/* The history (oldest first is at index (next) modulo 10). */
const wal_rx_hist_entry *wal_rx_history_get(uint32_t *next);
