/*
 * The scheduler's side of TID-to-link mapping: the link tuple a TID's
 * master hands over, and the per-hardware-link load record the link
 * weights read.
 *
 * sched_tlt_tuple_apply runs on the scheduler thread of the TID's pdev
 * (where the selection runs).  It keeps the tuple in the TID's scheduler
 * word (first hardware link in bits 11-13, second in 14-16, 7 none) and
 * posts message 168 to that thread; it programs no hardware queue.  The
 * block bit of a TID (sched_state bit 31, WAL_TID_SS_TLT_BLOCK) keeps the
 * eligibility from scheduling it on this link.
 */
#pragma once

#include <cstdint>

struct wal_tid;
struct wal_pdev;

/* The tuple bits of wal_tid.sched_word, and its transmit hardware link. */
#define SCHED_TLT_SW_TX_LINK_SHIFT 8 /* bits 8-10 */
#define SCHED_TLT_SW_FIRST_SHIFT 11  /* bits 11-13 */
#define SCHED_TLT_SW_SECOND_SHIFT 14 /* bits 14-16 */
#define SCHED_TLT_HW_NONE 7u

/* Queues the TID's new tuple: each hardware link is kept when its valid
 * flag is set (7 otherwise); then message 168 goes to the scheduler thread
 * of the TID's pdev.  False (nothing kept) for no TID, and when message
 * 168 could not be posted. */
bool sched_tlt_tuple_apply(void *ctx, wal_tid *tid, uint32_t first_valid, uint32_t first_hw, uint32_t second_valid,
                           uint32_t second_hw);
/* The tuple the scheduler holds for a TID (7 none). */
uint32_t sched_tlt_tuple_first(const wal_tid *tid);
uint32_t sched_tlt_tuple_second(const wal_tid *tid);
/* Tuples applied (tests, dumps). */
uint32_t sched_tlt_tuple_count(void);

/* The transmit hardware link of a TID kept in its scheduler word. */
uint32_t sched_tlt_tx_link_get(const wal_tid *tid);
void sched_tlt_tx_link_set(wal_tid *tid, uint32_t hw_link_id);

/* Load of one hardware link as the pdev's scheduler counts it: three
 * activity counters and the two load values (one for a link in TID 0's
 * next bitmap, one for a link outside it). */
struct sched_tlt_link_load {
    uint32_t activity[3];
    uint32_t load_in_next;
    uint32_t load_other;
};
#define SCHED_TLT_HW_LINKS 6u
/* The pdev's record of hw_link_id, or null (no pdev, no scheduler context,
 * a link above 5). */
sched_tlt_link_load *sched_tlt_link_load_get(wal_pdev *pdev, uint32_t hw_link_id);
/* The pdev's load-balance reselection bit. */
bool sched_tlt_lb_reselect_get(const wal_pdev *pdev);
void sched_tlt_lb_reselect_set(wal_pdev *pdev, bool on);
/* Forgets every load record, reselection bit and the tuple count. */
void sched_tlt_reset(void);
