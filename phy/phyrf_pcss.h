/*
 * The baseband's PCSS rings as the scheduler and the WAL use them: buffer
 * elements (8-byte entries holding a 64-bit bus address) lent to a ring,
 * the completed ones read back, and the completed ones handed back with
 * fresh addresses.
 *
 * Here the baseband's ring is kept by this module: the lent elements wait
 * in order, and the baseband side (phyrf_pcss_complete, which the
 * baseband model drives) fills the oldest lent element's buffer and marks
 * it complete.  Ring 8 carries the CBF reports.  Each ring keeps at most
 * PHYRF_PCSS_RING_ELEMS elements.  All calls of one ring come from one
 * thread (the CBF ring's from "WLAN_SCHED0"), apart from the completion,
 * which takes the ring's lock.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_PCSS_RING_CBF 8u
#define PHYRF_PCSS_RINGS 16u
#define PHYRF_PCSS_RING_ELEMS 16u

/* Lends count elements of elems to the ring; those beyond its room are
 * refused.  Returns the number lent. */
uint32_t hcaBbCmd_pcssIf_1104(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count);
/* The first completed element of the ring, with *count set to the number of
 * completed elements (at most the value given); none when nothing is
 * complete or the ring id is out of range. */
uint64_t *hcaBbCmd_pcssIf_1107(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count);
/* Hands count completed elements back to the baseband with the bus
 * addresses written into them (non-zero ones are lent again). */
void hcaBbCmd_pcssIf_1109(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count);

/* The baseband side: the bus address of the oldest lent element of the
 * ring becomes complete.  0 when no element is lent. */
uint64_t phyrf_pcss_complete(uint32_t ring);
/* Forgets every element of every ring. */
void phyrf_pcss_reset(void);
/* Elements lent to the ring and not yet complete. */
uint32_t phyrf_pcss_lent(uint32_t ring);
/* Completes the ring's oldest lent element with addr in place of its own
 * (the baseband writing an address of its own choosing). */
void phyrf_pcss_complete_addr(uint32_t ring, uint64_t addr);
