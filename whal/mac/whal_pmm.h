/*
 * Request TLVs to the WLAN power-management module (PMM) and the wait for
 * their acknowledgement.
 *
 * The PMM turns the synthesiser and the PHY on and off when the MAC sends
 * it a request TLV.  whal_wmac_wait_tlv_ack (declared in whal_dev.h) sends
 * one and, for the acknowledged kinds, polls the PMM status register for
 * the kind's bit; the MAC's TLV counters are kept before the request and
 * after a time-out, so a time-out where the MAC did send the TLV (its count
 * moved by one) is told apart from one where it did not.
 */
#pragma once

#include <cstdint>

/* Request kinds. */
#define WHAL_PMM_SYNTH_ON 1u
#define WHAL_PMM_PHY_OFF 2u
#define WHAL_PMM_PHY_ON 3u
#define WHAL_PMM_SYNTH_ON_B 5u

/* Results of whal_wmac_wait_tlv_ack. */
#define WHAL_PMM_OK 0u
#define WHAL_PMM_NO_TLV 3u    /* timed out; the TLV count did not move by one */
#define WHAL_PMM_ACK_LOST 17u /* timed out although the TLV was sent */

/* The counter words of one PMAC: before the last request and after the
 * last time-out (window 0x11088, 0x1108C, 0x11090). */
struct whal_pmm_snapshot {
    uint32_t pre[3];
    uint32_t post[3];
};
/* The record of pmac_id (0 or 1), null for others. */
const whal_pmm_snapshot *whal_pmm_snapshot_get(uint32_t pmac_id);

/* The poll's debug words: the last value read (0xDEADBEEF at the start of
 * each poll), the register polled and the polls after the first read. */
struct whal_pmm_poll_dbg {
    uint32_t last_value;
    uint32_t addr;
    uint32_t count;
};
const whal_pmm_poll_dbg *whal_pmm_poll_dbg_get(void);

/* Polls the PMM status register until (register AND mask) == value: one
 * read, then up to 101 more 10 us apart.  0 on a match; -1 on a time-out,
 * logged with line and name. */
int32_t whal_pmm_phy_synth_tlv_control(uint32_t mask, uint32_t value, uint32_t line, const char *name);
