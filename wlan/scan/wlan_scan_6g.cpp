/*
 * 6 GHz discovery and the RNR cache (see wlan_scan_6g.h).
 *
 * The cache is the hint array of the running scan's parameters (the
 * engine's copy, which the channel lists and the probes read): the host's
 * hints, pruned at the start, then what reduced-neighbour reports add.
 * Per 6 GHz channel it holds at most slots x 4 entries, of which at most
 * slots short SSIDs and slots x 3 BSSIDs, so that the slot filling at the
 * channel's entry can place each one.  Every record handed in comes from
 * the RNR parser, which reads only the fields its TBTT Information length
 * holds, so nothing here reads air bytes.  All on "WLAN RT0".
 */
#include "wlan/scan/wlan_scan_6g.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_crc32.h"
#include "wlan/wlan_vdev.h"

#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u

#define SCAN_EID_SSID 0u
#define SCAN_EID_RNR 201u

/* Bit 1 of an RNR entry's BSS Parameters: the same SSID as the reporter. */
#define RNR_BSS_PARAM_SAME_SSID 0x02u

// Rounds the dwell time up to whole slots, so a dwell one millisecond longer than a slot gives
// two. A dwell of 0 gives 0 slots, which the callers take as no room for hints at all; the upper
// bound keeps every slot index inside the handle's slot array.
uint32_t wlan_scan_6g_num_slots(uint32_t dtime_act_6g)
{
    const uint32_t n = (dtime_act_6g + WLAN_SCAN_6G_SLOT_MS - 1u) / WLAN_SCAN_6G_SLOT_MS;
    return n > WLAN_SCAN_6G_MAX_SLOTS ? WLAN_SCAN_6G_MAX_SLOTS : n;
}

// Like the BSSID compare below, this answers 0 for equal and 1 for different. It gives no order,
// so it cannot serve for sorting.
int32_t wlan_scan_6g_short_ssid_cmp(const uint32_t *a, const uint32_t *b) { return memcmp(a, b, 4) != 0 ? 1 : 0; }

int32_t wlan_scan_6g_bssid_cmp(const uint8_t *a, const uint8_t *b) { return memcmp(a, b, 6) != 0 ? 1 : 0; }

namespace {

bool used(const wlan_scan_6g_slot &e) { return (e.flags & WLAN_SCAN_6G_SLOT_USED) != 0; }

/* Short-SSID and BSSID entries of one slot. */
void slot_counts(const wlan_scan_6g_slot *slots, uint32_t slot, uint32_t *n_ss, uint32_t *n_bs, uint32_t *n_used)
{
    *n_ss = *n_bs = *n_used = 0;
    for (uint32_t k = 0; k < WLAN_SCAN_6G_SLOT_ENTRIES; k++) {
        const wlan_scan_6g_slot &e = slots[slot * WLAN_SCAN_6G_SLOT_ENTRIES + k];
        if (!used(e))
            continue;
        (*n_used)++;
        *n_ss += (e.flags & WLAN_SCAN_HINT_SHORT_SSID) ? 1u : 0u;
        *n_bs += (e.flags & WLAN_SCAN_HINT_BSSID) ? 1u : 0u;
    }
}

// Looks the frequency up in the scheduler's channel table. flags is written only when the channel
// is found, so callers preset it; null is allowed when only membership matters.
bool device_6g_chan(const wlan_scan_sch *sch, uint32_t freq, uint16_t *flags)
{
    if (!wlan_scan_is_6g(freq))
        return false;
    for (uint32_t i = 0; i < sch->num_chans && i < WLAN_SCAN_MAX_CHANS; i++)
        if (sch->chans[i].mhz == freq) {
            if (flags != nullptr)
                *flags = sch->chans[i].flags;
            return true;
        }
    return false;
}

bool in_req_list(const wlan_scan_params *p, uint32_t freq)
{
    for (uint32_t i = 0; i < p->num_chan && i < WLAN_SCAN_MAX_CHANS; i++)
        if (p->chan_list[i] == freq)
            return true;
    return false;
}

// Writes a slot entry with exactly one identity: the BSSID when one is given, else the short SSID.
// ss must therefore be non-null whenever bssid is null. The slot limits count on this, since an
// entry with both would use up two quotas.
void write_entry(wlan_scan_6g_slot *e, uint32_t origin, const uint32_t *ss, const uint8_t *bssid, const uint8_t *ssid,
                 uint32_t ssid_len)
{
    // Clearing the whole entry also resets its probed mark, so a reused entry is eligible for
    // wlan_scan_6g_slot_probes again.
    memset(e, 0, sizeof(*e));
    e->flags = (uint16_t)(WLAN_SCAN_6G_SLOT_USED | origin);
    if (bssid != nullptr) {
        e->flags |= WLAN_SCAN_HINT_BSSID;
        memcpy(e->bssid, bssid, 6);
    } else {
        e->flags |= WLAN_SCAN_HINT_SHORT_SSID;
        e->short_ssid = *ss;
    }
    if (ssid != nullptr) {
        // A longer SSID is cut to the field, and the copy uses the stored length, so it stays
        // inside the entry.
        e->ssid_len = (uint8_t)(ssid_len < sizeof e->ssid ? ssid_len : sizeof e->ssid);
        memcpy(e->ssid, ssid, e->ssid_len);
    }
}

}  // namespace

uint32_t wlan_scan_6g_slot_find(const wlan_scan_6g_slot *slots, uint32_t first, uint32_t last, uint32_t want_short_ssid,
                                uint32_t want_bssid, uint32_t *index)
{
    // Takes the first slot that can hold the wanted kind, which puts earlier callers' entries in
    // earlier slots. last is inclusive: for 0 slots the callers' count minus one would wrap and
    // search the full array, so they must return before calling. index is written only on success.
    for (uint32_t s = first; s <= last && s < WLAN_SCAN_6G_MAX_SLOTS; s++) {
        uint32_t n_ss, n_bs, n_used;
        slot_counts(slots, s, &n_ss, &n_bs, &n_used);
        if (n_used >= WLAN_SCAN_6G_SLOT_ENTRIES)
            continue;
        // A slot takes one short SSID and up to WLAN_SCAN_6G_SLOT_BSSIDS BSSIDs. A slot with three
        // BSSIDs has its fourth entry free, yet only a short SSID may go there; a fourth BSSID
        // moves on to the next slot.
        const bool fits = (want_short_ssid && n_ss == 0) || (want_bssid && n_bs < WLAN_SCAN_6G_SLOT_BSSIDS);
        if (!fits)
            continue;
        for (uint32_t k = 0; k < WLAN_SCAN_6G_SLOT_ENTRIES; k++)
            if (!used(slots[s * WLAN_SCAN_6G_SLOT_ENTRIES + k])) {
                *index = s * WLAN_SCAN_6G_SLOT_ENTRIES + k;
                return 1;
            }
    }
    return 0;
}

/* ---- the cache at the start ------------------------------------------------------------- */

void wlan_scan_6g_prune_hints(const wlan_scan_sch *sch, wlan_scan_params *p)
{
    // The limits are per channel and follow from the dwell: with 2 slots a channel keeps its first
    // 2 short SSIDs and first 6 BSSIDs, and a seventh BSSID is dropped. Earlier hints win, so the
    // order of the list matters.
    const uint32_t slots = wlan_scan_6g_num_slots(p->dtime_act_6g);
    const uint32_t n = p->num_hints < WLAN_SCAN_MAX_HINTS ? p->num_hints : WLAN_SCAN_MAX_HINTS;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        // The list is compacted in place. kept never passes i, so a write lands on an entry
        // already read, and the hint is copied first because its own position may be the one
        // written.
        const wlan_scan_hint hint = p->hints[i];
        if (!device_6g_chan(sch, hint.freq, nullptr))
            continue;
        // Only the kept hints are counted, so a dropped one does not use up its channel's quota. A
        // hint with neither identity flag passes both tests below and stays, whatever the count.
        uint32_t n_ss = 0, n_bs = 0;
        for (uint32_t k = 0; k < kept; k++) {
            if (p->hints[k].freq != hint.freq)
                continue;
            n_ss += (p->hints[k].flags & WLAN_SCAN_HINT_SHORT_SSID) ? 1u : 0u;
            n_bs += (p->hints[k].flags & WLAN_SCAN_HINT_BSSID) ? 1u : 0u;
        }
        if ((hint.flags & WLAN_SCAN_HINT_SHORT_SSID) && n_ss >= slots)
            continue;
        if ((hint.flags & WLAN_SCAN_HINT_BSSID) && n_bs >= slots * WLAN_SCAN_6G_SLOT_BSSIDS)
            continue;
        p->hints[kept++] = hint;
    }
    p->num_hints = (uint16_t)kept;
}

/* ---- RNR entries ------------------------------------------------------------------------- */

namespace {

// Logs the refusal and hands the code back, so a check can return in one statement. The ignored,
// known, cache-full and no-room results go back without this log.
uint32_t rnr_refuse(uint32_t code)
{
    WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_RNR_HANDLER ret_code = %d", code);
    return code;
}

/* The hint count of freq in the handle's 6 GHz list, or -1 when the list
 * does not hold it. */
int32_t list_hint_count(const wlan_scan_handle *h, uint32_t freq)
{
    // The test for -1 must come before any cast to unsigned, where it would compare as larger than
    // every limit.
    for (uint32_t i = 0; i < h->num_6g_list && i < WLAN_SCAN_6G_CHANS; i++)
        if (h->list_6g[i].freq == freq)
            return h->list_6g[i].hints;
    return -1;
}

// True when either identity matches one the scan asks for. Short SSIDs are compared as the CRC-32
// of each requested SSID, so a match means equal checksums, not proven equal names. With both
// request lists empty nothing matches, and under WLAN_SCAN_6G_F_MATCH_HINT no neighbour is then
// cached.
bool hint_matches(const wlan_scan_params *p, bool has_ss, uint32_t ss, const uint8_t *bssid)
{
    // Zero-length SSIDs are skipped: a wildcard names no network, and its checksum must not count
    // as a match.
    for (uint32_t i = 0; has_ss && i < p->num_ssids && i < WLAN_SCAN_MAX_SSIDS; i++)
        if (p->ssid[i].len != 0 && wlan_crc32(p->ssid[i].ssid, p->ssid[i].len) == ss)
            return true;
    for (uint32_t i = 0; bssid != nullptr && i < p->num_bssid && i < WLAN_SCAN_MAX_BSSIDS; i++)
        if (wlan_scan_6g_bssid_cmp(p->bssid[i], bssid) == 0)
            return true;
    return false;
}

}  // namespace

uint32_t wlan_scan_rnr_handler(wlan_scan_handle *h, const wlan_rnr_record *rec, const uint8_t *rep_ssid,
                               uint32_t rep_ssid_len)
{
    // A null handle is accepted here, which lets the receive callback pass its handle on
    // unchecked. Outside a running scan the parameters are left alone.
    if (h == nullptr || rec == nullptr || !(h->flags & WLAN_SCAN_H_IN_PROGRESS))
        return WLAN_SCAN_RNR_IGNORED;
    wlan_scan_params *p = &h->params;
    const uint32_t freq = rec->freq;
    /* Neighbours off 6 GHz are found by the ordinary scan. */
    if (!wlan_scan_is_6g(freq))
        return WLAN_SCAN_RNR_IGNORED;
    /* 1. Identity. */
    bool has_ss = false, has_bs = false;
    uint32_t ss = 0;
    uint8_t bssid[6] = {};
    if (rec->present & WLAN_RNR_HAS_SHORT_SSID) {
        memcpy(&ss, rec->short_ssid, 4);
        has_ss = true;
    }
    if (rec->present & WLAN_RNR_HAS_BSSID) {
        memcpy(bssid, rec->bssid, 6);
        has_bs = true;
    }
    const bool same_ssid = (rec->present & WLAN_RNR_HAS_BSS_PARAMS) && (rec->bss_params & RNR_BSS_PARAM_SAME_SSID);
    // The entry's own short SSID takes precedence. Only without one, and with the same-SSID bit
    // set, is it computed from the reporter's SSID; a hidden reporter with an empty SSID gives
    // none.
    if (!has_ss && same_ssid && rep_ssid != nullptr && rep_ssid_len != 0) {
        ss = wlan_crc32(rep_ssid, rep_ssid_len > WLAN_SCAN_SSID_LEN ? WLAN_SCAN_SSID_LEN : rep_ssid_len);
        has_ss = true;
    }
    if (!has_ss && !has_bs)
        return rnr_refuse(WLAN_SCAN_RNR_NO_ID);
    /* 2. Channel. */
    const uint32_t slots = wlan_scan_6g_num_slots(p->dtime_act_6g);
    const uint32_t cap = slots * WLAN_SCAN_6G_SLOT_ENTRIES;
    const int32_t listed = list_hint_count(h, freq);
    // With client priority a channel already at its limit is refused early. Otherwise the flow
    // goes on, since step 6 may still replace a hint that has no identity.
    if (listed >= 0 && (uint32_t)listed >= cap && (p->flags_6g & WLAN_SCAN_6G_F_CLIENT_PRIO))
        return rnr_refuse(WLAN_SCAN_RNR_CHAN_FULL);
    uint16_t cflags = 0;
    // PSC channels are refused here, so RNR hints are added for the device's non-PSC channels
    // only.
    if (!device_6g_chan(h->sch, freq, &cflags) || (cflags & WLAN_SCAN_CHAN_PSC))
        return rnr_refuse(WLAN_SCAN_RNR_BAD_CHAN);
    // A channel the request does not list is taken only when both flags are set; one flag alone is
    // not enough.
    const uint32_t both = WLAN_SCAN_6G_F_ALL_NON_PSC | WLAN_SCAN_6G_F_SKIP_NON_RNR;
    if ((p->flags_6g & both) != both && !in_req_list(p, freq))
        return rnr_refuse(WLAN_SCAN_RNR_BAD_CHAN);
    /* 3. */
    if (cap == 0)
        return rnr_refuse(WLAN_SCAN_RNR_NO_CACHE);
    /* 4. What the cache holds of the channel. */
    uint32_t n_ss = 0, n_bs = 0, n_plain = 0, n_all = 0;
    int32_t first_plain = -1;
    const uint32_t n = p->num_hints < WLAN_SCAN_MAX_HINTS ? p->num_hints : WLAN_SCAN_MAX_HINTS;
    for (uint32_t i = 0; i < n; i++) {
        const wlan_scan_hint &e = p->hints[i];
        if (e.freq != freq)
            continue;
        // One matching identity is enough to call the neighbour known, even if its other identity
        // is new. This runs before the quota checks, so a repeated report neither uses room nor
        // logs a refusal.
        if (has_ss && (e.flags & WLAN_SCAN_HINT_SHORT_SSID) && wlan_scan_6g_short_ssid_cmp(&e.short_ssid, &ss) == 0)
            return WLAN_SCAN_RNR_KNOWN;
        if (has_bs && (e.flags & WLAN_SCAN_HINT_BSSID) && wlan_scan_6g_bssid_cmp(e.bssid, bssid) == 0)
            return WLAN_SCAN_RNR_KNOWN;
        n_all++;
        if (e.flags & WLAN_SCAN_HINT_SHORT_SSID)
            n_ss++;
        else if (e.flags & WLAN_SCAN_HINT_BSSID)
            n_bs++;
        else {
            n_plain++;
            if (first_plain < 0)
                first_plain = (int32_t)i;
        }
    }
    /* 5. */
    if ((p->flags_6g & WLAN_SCAN_6G_F_MATCH_HINT) && !hint_matches(p, has_ss, ss, has_bs ? bssid : nullptr))
        return rnr_refuse(WLAN_SCAN_RNR_HINT_MISS);
    /* 6. A BSSID is kept when the reporter gives one (it is the sharper
     * probe target); else the short SSID. */
    const bool as_bssid = has_bs && n_bs < slots * WLAN_SCAN_6G_SLOT_BSSIDS;
    const bool as_ss = !as_bssid && has_ss && n_ss < slots;
    const bool room = n_all < cap && (as_bssid || as_ss);
    int32_t at = -1;
    uint32_t act = 0;
    if (room) {
        // The channel has room, but the array is shared by all channels and may be full. n is both
        // the count and the index of the next free entry.
        if (n >= WLAN_SCAN_MAX_HINTS)
            return WLAN_SCAN_RNR_CACHE_FULL;
        at = (int32_t)n;
        act = 1;
    } else if (first_plain >= 0 && (as_bssid || as_ss)) {
        if (p->flags_6g & (WLAN_SCAN_6G_F_MATCH_HINT | WLAN_SCAN_6G_F_CLIENT_PRIO))
            return rnr_refuse(WLAN_SCAN_RNR_NO_REPLACE);
        at = first_plain;
        act = 2;
    } else {
        return WLAN_SCAN_RNR_NO_ROOM;
    }
    const bool put_bssid = as_bssid;
    // The first word packs the action, the identity kind, the number of hints without identity and
    // the same-SSID bit. A new BSSID hint with no such hints and the bit set logs 0x01020001.
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_RNR_CACHE_TBL_ACT act_target_reason_attrib = 0x%08x num_items_in_cache = %d freq = %d s_ssid = "
             "0x%08x bssid = %08x%04x",
             act << 24 | (put_bssid ? 2u : 1u) << 16 | n_plain << 8 | (same_ssid ? 1u : 0u),
             n,
             freq,
             ss,
             (uint32_t)bssid[0] << 24 | bssid[1] << 16 | bssid[2] << 8 | bssid[3],
             (uint32_t)bssid[4] << 8 | bssid[5]);
    /* 7. */
    wlan_scan_hint &e = p->hints[at];
    memset(&e, 0, sizeof e);
    e.freq = (uint16_t)freq;
    e.flags = (uint16_t)(WLAN_SCAN_HINT_ORIGIN_RNR | (same_ssid ? WLAN_SCAN_HINT_SAME_SSID : 0u));
    if (put_bssid) {
        e.flags |= WLAN_SCAN_HINT_BSSID;
        memcpy(e.bssid, bssid, 6);
    } else {
        e.flags |= WLAN_SCAN_HINT_SHORT_SSID;
        e.short_ssid = ss;
    }
    if (act == 1)
        p->num_hints = (uint16_t)(n + 1u);
    /* 8. */
    if (h->cur_mhz == freq && wlan_scan_is_6g(h->cur_mhz))
        (void)wlan_scan_cur_6g_chan_action(
            h, freq, put_bssid ? nullptr : &ss, put_bssid ? bssid : nullptr, nullptr, 0, 0);
    return WLAN_SCAN_RNR_ADDED;
}

/* ---- the channel being scanned ----------------------------------------------------------- */

uint32_t wlan_scan_cur_6g_chan_action(wlan_scan_handle *h, uint32_t freq, const uint32_t *short_ssid,
                                      const uint8_t *bssid, const uint8_t *ssid, uint32_t ssid_len, uint32_t from_first)
{
    // probe_rounds counts the rounds done, so the current slot is one less: after 2 rounds cur is
    // 1, and the search starts at that slot's first entry. Slots already passed are not searched,
    // neither for a duplicate nor for room.
    const uint32_t slots = h->num_slots;
    const int32_t cur = (int32_t)h->probe_rounds - 1;
    // Before the first round cur is -1, which is an error unless the caller asks to start from the
    // first slot.
    int32_t start = cur;
    if (h->probe_rounds == 0 && from_first)
        start = 0;
    uint32_t status = 0;
    if (cur < 0 && !(h->probe_rounds == 0 && from_first))
        status = WLAN_SCAN_CUR6G_BAD_IDX;
    else if (cur >= (int32_t)slots)
        status = WLAN_SCAN_CUR6G_IDX_PAST;
    else if (start >= (int32_t)slots || start < 0)
        status = WLAN_SCAN_CUR6G_START_PAST;
    // From here status 0 means no verdict yet, and each stage runs only while it holds. With 0
    // slots one of the tests above has already set a status, so slots - 1 below cannot wrap.
    const uint32_t s0 = start < 0 ? 0u : (uint32_t)start;
    // Exactly one identity must be given; both or neither is rejected.
    if (status == 0 && (short_ssid == nullptr) == (bssid == nullptr))
        status = WLAN_SCAN_CUR6G_BAD_IDX;
    if (status == 0) {
        for (uint32_t i = s0 * WLAN_SCAN_6G_SLOT_ENTRIES; i < slots * WLAN_SCAN_6G_SLOT_ENTRIES; i++) {
            const wlan_scan_6g_slot &e = h->slots[i];
            if (!used(e))
                continue;
            if ((bssid != nullptr && (e.flags & WLAN_SCAN_HINT_BSSID) && wlan_scan_6g_bssid_cmp(e.bssid, bssid) == 0) ||
                (short_ssid != nullptr && (e.flags & WLAN_SCAN_HINT_SHORT_SSID) &&
                 wlan_scan_6g_short_ssid_cmp(&e.short_ssid, short_ssid) == 0)) {
                status = WLAN_SCAN_CUR6G_KNOWN;
                break;
            }
        }
    }
    if (status == 0) {
        uint32_t idx = 0;
        if (wlan_scan_6g_slot_find(h->slots, s0, slots - 1u, short_ssid != nullptr, bssid != nullptr, &idx)) {
            write_entry(&h->slots[idx], WLAN_SCAN_HINT_ORIGIN_RNR, short_ssid, bssid, ssid, ssid_len);
            status = bssid != nullptr ? WLAN_SCAN_CUR6G_BSSID : WLAN_SCAN_CUR6G_SHORT_SSID;
            // An entry placed in the current slot is probed at once, unless the vdev is missing or
            // being freed. One placed in a later slot is only stored here.
            if (cur >= 0 && idx / WLAN_SCAN_6G_SLOT_ENTRIES == (uint32_t)cur && h->vdev != nullptr &&
                !(h->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
                (void)wlan_scan_6g_entry_probe(h, &h->slots[idx]);
        } else if (h->params.flags_6g & WLAN_SCAN_6G_F_CLIENT_PRIO) {
            status = WLAN_SCAN_CUR6G_NO_REPLACE;
        } else if (s0 + 1u >= slots) {
            status = WLAN_SCAN_CUR6G_NO_LATER;
        } else {
            status = WLAN_SCAN_CUR6G_NO_LATER;
            for (uint32_t i = s0 * WLAN_SCAN_6G_SLOT_ENTRIES; i < slots * WLAN_SCAN_6G_SLOT_ENTRIES; i++) {
                wlan_scan_6g_slot &e = h->slots[i];
                if (!used(e) || (e.flags & (WLAN_SCAN_HINT_BSSID | WLAN_SCAN_HINT_SHORT_SSID)))
                    continue;
                write_entry(&e, WLAN_SCAN_HINT_ORIGIN_CUR, short_ssid, bssid, ssid, ssid_len);
                status = bssid != nullptr ? WLAN_SCAN_CUR6G_PLAIN_BSSID : WLAN_SCAN_CUR6G_PLAIN_SHORT_SSID;
                break;
            }
        }
    }
    (void)freq;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_CUR_6GHZ_CHAN_ACTION status = %d cur_20TU_idx = %d, action_start_20TU_idx = %d, max_num_20TU =%d",
             status,
             cur,
             start,
             slots);
    return status;
}

void wlan_scan_6g_slots_fill(wlan_scan_handle *h)
{
    // Builds the slots afresh from the cache, so nothing of the previous channel, including its
    // probed marks, carries over. Off 6 GHz num_slots becomes 0, which makes
    // wlan_scan_6g_slot_probes send nothing.
    memset(h->slots, 0, sizeof h->slots);
    h->num_slots = wlan_scan_is_6g(h->cur_mhz) ? wlan_scan_6g_num_slots(h->params.dtime_act_6g) : 0u;
    h->num_slot_ents = 0;
    if (h->num_slots == 0)
        return;
    const wlan_scan_params *p = &h->params;
    const uint32_t n = p->num_hints < WLAN_SCAN_MAX_HINTS ? p->num_hints : WLAN_SCAN_MAX_HINTS;
    for (uint32_t i = 0; i < n; i++) {
        const wlan_scan_hint &c = p->hints[i];
        if (c.freq != h->cur_mhz)
            continue;
        const bool bs = (c.flags & WLAN_SCAN_HINT_BSSID) != 0, ss = (c.flags & WLAN_SCAN_HINT_SHORT_SSID) != 0;
        // A hint without identity gives no probe target, so it takes no slot.
        if (!bs && !ss)
            continue;
        uint32_t idx = 0;
        // Cache order decides the slot. With 2 slots and five BSSIDs, three go to slot 0 and two
        // to slot 1; a hint that fits nowhere is skipped but stays in the cache.
        if (!wlan_scan_6g_slot_find(h->slots, 0, h->num_slots - 1u, ss, bs, &idx))
            continue;
        write_entry(&h->slots[idx],
                    c.flags & WLAN_SCAN_HINT_ORIGIN_MASK,
                    ss ? &c.short_ssid : nullptr,
                    bs ? c.bssid : nullptr,
                    nullptr,
                    0);
        h->num_slot_ents++;
    }
}

// Returns 1 only when the channel's bit is newly set, so the caller can tell a new channel from a
// repeated report. Null handles, frequencies off the 5 MHz raster and channels the device lacks or
// scans passively give 0.
uint32_t wlan_scan_6g_rnr_chan_mark(wlan_scan_handle *h, uint32_t freq)
{
    if (h == nullptr || !wlan_scan_is_6g(freq) || freq <= WLAN_SCAN_RNR_6G_BASE_MHZ ||
        (freq - WLAN_SCAN_RNR_6G_BASE_MHZ) % 5u != 0)
        return 0;
    uint16_t cflags = 0;
    if (!device_6g_chan(h->sch, freq, &cflags) || (cflags & WLAN_SCAN_CHAN_PASSIVE))
        return 0;
    // 6 GHz channels take one bit per 5 MHz above the base. The set is an array of 32-bit words:
    // bit 70 is word 2, bit 6.
    const uint32_t bit = WLAN_SCAN_RNR_IDX_6G_BASE + (freq - WLAN_SCAN_RNR_6G_BASE_MHZ) / 5u;
    if (bit >= WLAN_SCAN_RNR_SET_BITS)
        return 0;
    uint32_t &w = h->params.rnr_chan_set[bit / 32u];
    if (w & (1u << (bit % 32u)))
        return 0;
    w |= 1u << (bit % 32u);
    return 1;
}

uint32_t wlan_scan_6g_slot_probes(wlan_scan_handle *h, uint32_t slot)
{
    if (slot >= h->num_slots)
        return 0;
    uint32_t sent = 0;
    // The allowance counts what wlan_scan_6g_entry_probe reports as sent, so an entry that sends
    // nothing leaves it for the next one.
    for (uint32_t k = 0; k < WLAN_SCAN_6G_SLOT_ENTRIES && sent < WLAN_SCAN_6G_PROBES_PER_SLOT; k++) {
        wlan_scan_6g_slot &e = h->slots[slot * WLAN_SCAN_6G_SLOT_ENTRIES + k];
        if (!used(e) || e.probed || !(e.flags & (WLAN_SCAN_HINT_BSSID | WLAN_SCAN_HINT_SHORT_SSID)))
            continue;
        sent += wlan_scan_6g_entry_probe(h, &e);
    }
    return sent;
}

/* ---- what the receive path hands in ------------------------------------------------------ */

namespace {

// State carried through the parser's callbacks for one frame. ssid points into the frame and is
// valid only while that frame is.
struct rnr_rx_ctx {
    wlan_scan_handle *h;
    const uint8_t *ssid;
    uint32_t ssid_len;
    uint32_t marked;
};

uint32_t rnr_rx_cb(void *context, const uint8_t *neighbor_info, uint32_t index, const wlan_rnr_record *record)
{
    (void)neighbor_info;
    (void)index;
    auto *c = static_cast<rnr_rx_ctx *>(context);
    // The channel is marked whether or not the neighbour is then cached: a full cache or an
    // unmatched hint does not keep the channel from being found.
    c->marked += wlan_scan_6g_rnr_chan_mark(c->h, record->freq);
    (void)wlan_scan_rnr_handler(c->h, record, c->ssid, c->ssid_len);
    return 1;
}

}  // namespace

uint32_t wlan_scan_6g_rnr_rx(wlan_scan_handle *h, const uint8_t *frame, uint32_t len)
{
    /* Elements follow the 24-byte header and 12 fixed bytes. */
    const uint32_t first = 36;
    rnr_rx_ctx c = {h, nullptr, 0, 0};
    // The SSID is found in a pass of its own, because the neighbour records need it and the result
    // must not depend on the order of the elements. The first SSID element counts. A frame too
    // short for one element header skips both loops.
    for (uint32_t off = first; off + 2 <= len;) {
        const uint8_t id = frame[off], n = frame[off + 1];
        if (off + 2u + n > len)
            break;
        if (id == SCAN_EID_SSID && c.ssid == nullptr) {
            c.ssid = frame + off + 2;
            c.ssid_len = n;
        }
        off += 2u + n;
    }
    for (uint32_t off = first; off + 2 <= len;) {
        const uint8_t id = frame[off], n = frame[off + 1];
        // An element running past the frame ends the walk. The parser gets no frame length, so
        // this check is what keeps the element it reads inside the frame.
        if (off + 2u + n > len)
            break;
        if (id == SCAN_EID_RNR)
            wlan_rnr_parse(frame + off, rnr_rx_cb, &c);
        off += 2u + n;
    }
    // Channels are collected once after the whole frame, and only if it marked a new one; repeated
    // beacons with the same neighbours cause no further work.
    if (c.marked != 0)
        (void)wlan_scan_eng_collect_rnr_chans(h);
    return c.marked;
}
