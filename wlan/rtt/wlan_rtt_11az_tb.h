/*
 * Ranging (RTT): trigger-based 802.11az availability windows.
 *
 * The initiating station offers a bitmap of 10-TU slots in which it can be
 * on the channel (slot n covers [AW start + 10n, AW start + 10n + 10) TU,
 * the window repeating every count × 10 TU); the responding station picks
 * one slot away from its own beacons, shares a running session's slot
 * where the bitmap offers it, and answers with its window (partial TSF,
 * duration, periodicity).  Times are TU (1024 µs) unless said otherwise.
 * Everything reads what a peer sent only inside the element's length.
 * "WLAN BE"; no lock.
 */
#pragma once

#include <cstdint>

struct wlan_rtt_ctxt;
struct resp_ctxt;

#define RTT_11AZ_AW_SLOT_TU 10u
#define RTT_11AZ_AW_SLOT_US 10240u
#define RTT_11AZ_AW_MAX_SLOTS 96u
#define RTT_11AZ_AW_MIN_LEAD_TU 50u
#define RTT_11AZ_RSTA_AWE_BYTES 8u
#define RTT_11AZ_RSTA_DURATION 100u
/* The responder window element's periodicity byte, in units of 100 TU. */
#define RTT_11AZ_RSTA_AWE_PERIOD 7u
#define RTT_11AZ_RSTA_PERIOD_TU 100u
#define RTT_11AZ_RSTA_ST_TB_A 27u
#define RTT_11AZ_RSTA_ST_TB_B 28u

/* Clears the slots of bitmap (bytes bytes) that stage 0-3 reserves around
 * each TBTT (the first at or after tbtt, every bi TU) inside [aw_start,
 * aw_start + dur). */
void get_aw_bmap_for_stage(uint32_t stage, uint8_t *bitmap, uint32_t bytes, uint64_t tbtt, uint32_t bi,
                           uint64_t aw_start, uint32_t dur);

/* The initiator's window element of count slots into out (room for 17
 * bytes): with an associated station vdev (assoc) the window starts at the
 * next multiple of count × 10 TU after sta_tsf_tu and stage 0 clears the
 * slots around its own TBTTs (next_tbtt_tu, bi); otherwise every slot is
 * offered.  The bits beyond the count are cleared.  Returns the length. */
uint32_t get_ista_availability_window(uint8_t *out, uint32_t count, uint32_t assoc, uint64_t sta_tsf_tu,
                                      uint64_t next_tbtt_tu, uint32_t bi);

struct init_ctxt;

/* The one slot an initiator offers to share a window with its running TB
 * session other (synced to the responder's TSF, with the responder's
 * window): on the responder's time line (other's synced TSF plus the time
 * since its sync, now_us) this window of count slots starts at the next
 * multiple of count x 10 TU, and the slot is where other's next window
 * falls after that start (its window advanced by whole periodicities),
 * taken modulo count.  bitmap (RTT_11AZ_AW_BYTES) gets that one bit.
 * 0, or RTT_11AZ_AW_FAIL when other carries no synced TSF or window. */
uint32_t wlan_rtt_11az_ista_get_aligned_aw(const init_ctxt *other, uint32_t count, uint64_t now_us, uint8_t *bitmap);

/* The initiator ic's window element into out (room for 17 bytes), of
 * count slots unless the radio's override length is set: the override
 * bitmap; else one slot shared with another TB initiator context in state
 * 18 to 20; else the association-mode window of the radio's station vdev
 * (all slots without one or unassociated).  Returns the length. */
uint32_t wlan_rtt_11az_ista_aw_elem(wlan_rtt_ctxt *rtt, const init_ctxt *ic, uint32_t count, uint8_t *out);

/* The initiator's TB session on its channel grant (state 19): state 20,
 * the radio's power vote held awake (state 4, client 0, the radio kept in
 * the context), the MAC's receive filter admits ranging triggers, and an
 * unassociated initiator takes one of the MAC's TB BSSID registers with
 * the responder's BSSID and its AID or RSID (its index in the TB word).
 * No register: state 19, error 4 and the instance ends.  0, or the
 * error. */
uint32_t prepare_tb_ranging_session(init_ctxt *ic);
/* Undoes it: the BSSID register freed (index 15 in the TB word) and the
 * trigger filter cleared; nothing when the session holds neither. */
void rtt_11az_tb_release_session(init_ctxt *ic);
/* The receive filter bit that admits ranging trigger frames. */
#define RTT_11AZ_RX_FILTER_TRIG 0x800u
/* The initiator's az_req_flags bit: it set that filter. */
#define RTT_AZ_REQ_TRIG_FILTER 0x8000u

/* What the responder knows when it answers. */
struct rtt_11az_rsta_time {
    uint64_t tsf_us;
    uint64_t next_tbtt_us;
    uint32_t bi_tu;
    uint32_t assoc; /* the initiator is associated (its AID is used) */
    uint16_t aid;
};
/* The responder's window for the initiator's element (elem of elem_len
 * bytes, from its ID): 0 with the element in out (8 bytes), the slot and
 * first window in rc and the AID or RSID in *aid_rsid; RTT_11AZ_AW_FAIL
 * for a missing or malformed element, no offered slot, no free RSID or
 * no slot clear of the beacons. */
uint32_t wlan_rtt_11az_process_tb_availability_window(wlan_rtt_ctxt *rtt, resp_ctxt *rc, const uint8_t *elem,
                                                      uint32_t elem_len, const rtt_11az_rsta_time *t, uint8_t *out,
                                                      uint16_t *aid_rsid);
