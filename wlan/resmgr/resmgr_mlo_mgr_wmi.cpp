/*
 * The MLO manager's WMI commands and events (the layouts are in
 * resmgr_mlo_mgr_wmi.h).
 *
 * Link set active turns the host's bitmaps (of vdevs, or of IEEE link ids)
 * into logical links of the ML BSS, accumulates them into the force-active
 * and force-inactive bitmaps by force mode and, when the links must move,
 * registers the force-link completion that sends the response once they
 * have settled; otherwise the response goes out at once.  Set-up stores
 * the multi-link peer budget (in the soc and the device configuration),
 * runs the WAL's set-up and installs the partner-message dispatcher as
 * the soc's receive hook; ready starts the
 * pdev's multi-link timer once; teardown starts the multi-link recovery or
 * hands a partner's crash to the platform and answers unless a UMAC reset
 * is asked for.
 */
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/umac_recovery.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_block.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define MLOWMI_LOG_MODULE 6u
#define MLOWMI_LOG_INFO 3u
#define MLOWMI_LOG_ERR 1u

/* The platform's multi-link mode the commands need. */
#define MLOWMI_MODE_MLO 3
/* Event classes: the link-set-active and set-up answers, then the
 * teardown and map events (priority 3, falling back to 2). */
#define MLOWMI_EVT_CLASS 3u
#define MLOWMI_EVT_CLASS_FALLBACK 2u

/* Force modes and reasons of link set active. */
#define MLOWMI_FORCE_ACTIVE 1u
#define MLOWMI_FORCE_INACTIVE 2u
#define MLOWMI_FORCE_NONE 5u
#define MLOWMI_FORCE_ACTIVE_INACTIVE 6u
#define MLOWMI_REASON_SUSPEND_NOW 3u
#define MLOWMI_REASON_TDLS 4u
// Forces add up from one command to the next. The two clear bits drop what earlier commands left
// in the force-active or force-inactive bitmap before this command's links are merged in.
#define MLOWMI_CTRL_CLEAR_FA (1u << 0)
#define MLOWMI_CTRL_CLEAR_FI (1u << 1)
// Selects the dynamic choice of the active-number mode, in which the links active now are the
// first candidates instead of the host's bitmap.
#define MLOWMI_CTRL_LINK_NUM (1u << 2)
/* Force flags of the ML BSS. */
#define MLOWMI_FF_IEEE (1u << 0)
// These bits share the one force_flags byte of the ML BSS with MLOMGR_FORCE_F_LINK_NUM, so code
// that sets or clears one must leave the rest alone.
#define MLOWMI_FF_LINK_NUM_ACTIVE (1u << 1)
#define MLOWMI_FF_LINK_NUM_INACTIVE (1u << 2)
// Set once a command's force state is stored and cleared when its response is built.
#define MLOWMI_FF_PENDING (1u << 3)
#define MLOWMI_FF_ERROR (1u << 4)

/* Teardown reasons and states. */
#define MLOWMI_TEARDOWN_REASON_PARTNER 0u
#define MLOWMI_TEARDOWN_REASON_STANDBY 2u
#define MLOWMI_TEARDOWN_STATE_STANDBY 1u
#define MLOWMI_TEARDOWN_STATE_PARTNER 2u
/* The UMAC reset step a teardown's trigger starts. */
#define MLOWMI_UMAC_RESET_STEP 5u

/* Reconfiguration multi-link element. */
#define MLOWMI_ML_TYPE_RECONFIG 2u
#define MLOWMI_ML_CTRL_TYPE_MASK 0x7u
#define MLOWMI_ML_CTRL_MLD_ADDR (1u << 4)
#define MLOWMI_STA_CTRL_LINK_ADDR (1u << 5)
#define MLOWMI_STA_CTRL_DEL_TIMER (1u << 6)

#define MLOWMI_PDEVS 2u
// Entries of a BSS-parameter command beyond this count are ignored.
#define MLOWMI_MAX_BSS_ENTRIES 4u
// Half a second.
#define MLOWMI_MLO_TIMER_PERIOD_US 500000u

using le::rd32;

namespace {

// Counters and last-seen values of the handlers below, handed out read-only by
// resmgr_mlomgr_wmi_state_get and zeroed by resmgr_mlomgr_wmi_reset. Apart from timer_armed, which
// keeps a pdev's timer from being armed twice, the handlers only write it.
mlomgr_wmi_state g_state;
/* The device whose configuration keeps the multi-link peer budget. */
wlan_ctx *g_dev;
// Static because an armed timer stays in use after the handler returns. timer_armed in g_state
// tells which of them are armed.
cmnos_timer g_mlo_timer[MLOWMI_PDEVS];

// Writes the word in little-endian byte order at any alignment, so events can be built in plain
// byte arrays: 0x00100004 becomes 04 00 10 00.
void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

wlan_vdev *live_vdev(uint32_t vdev_id)
{
    // The range test comes before the lookup, so a host-supplied id can be passed in as it is. An
    // id out of range, an empty slot and a vdev marked free all give null.
    wlan_vdev *v = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

// Commands that arrive in another platform mode are dropped without an answer. mlo_setup is the
// exception in order: it stores the peer budget before it asks.
bool mode_ok(void) { return platform_mlo_get_mode() == MLOWMI_MODE_MLO; }

/* A UMAC reset runs once the recovery left its ready state. */
bool umac_reset_running(void)
{
    // The state sits in the low four bits, and the comparison relies on the states after ready
    // having higher numbers. Without a recovery context no reset counts as running.
    const umac_recovery_ctx *c = umac_recovery_ctx_get();
    return c != nullptr && (c->umac_recovery_state & 0xFu) > UMAC_RECOVERY_STATE_READY;
}

/* The fixed part's value when it holds need bytes. */
const uint8_t *fixed(const wmi_parsed_ent *tlvs, uint32_t need)
{
    // Entry 0 is the command's fixed part. Its header word holds the length of what follows in the
    // low 16 bits, so the returned pointer skips those four bytes. A null return covers both an
    // absent and a short part, and the callers may read just the need bytes they asked for.
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    return (rd32(hdr) & 0xFFFFu) >= need ? hdr + 4 : nullptr;
}

/* Array idx of the command (null and 0 when absent). */
const uint8_t *array(const wmi_parsed_ent *tlvs, uint32_t idx, uint32_t *count)
{
    *count = 0;
    // The count is zeroed first, so callers can test it alone before they touch the pointer. For
    // an array of records the pointer stands at the first record's own header word, which is why
    // callers add 4 to reach the fields.
    if (tlvs[idx].value == nullptr)
        return nullptr;
    *count = tlvs[idx].count;
    return static_cast<const uint8_t *>(tlvs[idx].value);
}

// Unpacks an address sent as two words into six bytes. It serves peer addresses as well as MLD
// addresses.
void mld_of(const uint8_t *w, uint8_t out[6])
{
    const uint32_t words[2] = {rd32(w), rd32(w + 4)};
    wlan_wmi_mac_addr_from_wmi(words, out);
}

uint32_t popcount(uint32_t v)
{
    // Each round clears the lowest set bit, so the loop runs once per set bit: 0b1010, then
    // 0b1000, then 0 gives 2.
    uint32_t n = 0;
    for (; v != 0; v &= v - 1)
        n++;
    return n;
}

wmi_evt_buf *evt_alloc(uint32_t len)
{
    // Falls back to the second class when the first has no buffer. Null is still possible when
    // both fail, so callers must test the result.
    wmi_evt_buf *e = wmi_event_alloc(MLOWMI_EVT_CLASS, len);
    return e != nullptr ? e : wmi_event_alloc(MLOWMI_EVT_CLASS_FALLBACK, len);
}

/* The vdev bitmap of the local links of a logical bitmap. */
uint32_t vdev_bmap_of(const mlomgr_ml_bss *b, uint32_t logical)
{
    // A partner link is left out because its vdev id belongs to the partner chip's numbering. The
    // id must be below 32 for the shift to be defined. With logical 0b101, link 0 local on vdev 3
    // and link 2 on a partner, the result is 0x8.
    uint32_t out = 0;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if ((logical & (1u << i)) && l != nullptr && (l->flags & MLOMGR_LINK_F_LOCAL) && l->vdev_id < 32)
            out |= 1u << l->vdev_id;
    }
    return out;
}

/* ---- link set active ----------------------------------------------------------------- */

/* Suspends the links of bmap at once (reason 3): their properties are
 * marked force-inactivated and lose their valid bits, their vdevs are
 * suspended. */
void suspend_links_now(mlomgr_ml_bss *b, uint32_t bmap)
{
    // Runs from apply_force, ahead of the regular move. It leaves the link's target and current
    // and the BSS's cur_active_bitmap alone, so move_links afterwards still sees a running link as
    // one to deactivate and takes it through its state machine.
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        if (!(bmap & (1u << i)))
            continue;
        mlomgr_link_prop &p = b->props.e[i];
        b->props.valid_logical &= ~(1u << i);
        // The IEEE id may lie outside the bitmap, and a shift by 32 or more would be undefined.
        if (p.ieee_link_id < 32)
            b->props.valid_ieee &= ~(1u << p.ieee_link_id);
        p.flags = (uint8_t)((p.flags & ~MLOMGR_PROP_F_VALID) | MLOMGR_PROP_F_FORCE_INACTIVE);
        const mlomgr_ml_link *l = b->links[i];
        if (l != nullptr && (l->flags & MLOMGR_LINK_F_LOCAL))
            (void)mlo_vdev_suspend_home_chan(l->vdev_id);
    }
}

/* Moves the links towards want: this chip's links through their state
 * machines (their vdevs resume or suspend), a partner's link as its chip
 * runs it (taken as settled). */
void move_links(mlomgr_ml_bss *b, uint32_t want)
{
    // Stored before any event is posted, because a link whose channel switch completes at once can
    // settle inside mlo_link_sm_post. The next command compares this value with the active links
    // to tell whether an earlier move is still open.
    b->requested_bitmap = want;
    const mlomgr_ml_link *settled = nullptr;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || !(b->valid_link_bitmap & (1u << i)))
            continue;
        const uint32_t on = (want >> i) & 1u;
        // A link is skipped only when it both aims at and has reached the wanted state. One that
        // is still on its way gets the event again, which its state machine consumes without
        // effect while it is switching.
        if (l->target == on && l->current == on)
            continue;
        // The target must be in place before the event goes out: the inactive and active states
        // check it and drop an ACTIVATE or DEACTIVATE that does not agree with it.
        l->target = on;
        if (l->flags & MLOMGR_LINK_F_LOCAL) {
            mlo_link_sm_post(l, on ? MLO_LINK_EV_ACTIVATE : MLO_LINK_EV_DEACTIVATE);
        } else {
            l->current = on;
            b->cur_active_bitmap = on ? (b->cur_active_bitmap | 1u << i) : (b->cur_active_bitmap & ~(1u << i));
            // When several partner links change, the last one stands for all of them in the single
            // notification below. By then the bitmaps already hold the changes of each.
            settled = l;
        }
    }
    /* A partner's link settled at once: the force completion checks its
     * goal now (only it: the link's vdev id is the partner chip's, which
     * names no vdev here).  This chip's links report through their state
     * machines. */
    if (settled != nullptr) {
        mlomgr_notif n{};
        n.code = settled->current ? MLOMGR_NOTIF_ACTIVE : MLOMGR_NOTIF_INACTIVE;
        n.link_id = settled->link_id;
        n.vdev_id = settled->vdev_id;
        n.link_flags = settled->flags;
        mlo_set_force_link_active_callback(b, nullptr, &n);
    }
}

/* The first n links of first (lowest ids first), then of rest. */
uint32_t pick_links(uint32_t first, uint32_t rest, uint32_t n)
{
    // Pass 0 takes from first, pass 1 fills up from rest, both from link 0 upwards until n links
    // are chosen. With first 0b100, rest 0b011 and n 2, link 2 is taken, then link 0, giving
    // 0b101. If there are fewer than n candidates, all of them are returned.
    uint32_t out = 0;
    for (uint32_t pass = 0; pass < 2; pass++) {
        const uint32_t from = pass == 0 ? first : rest;
        for (uint32_t i = 0; i < MLOMGR_MAX_LINKS && popcount(out) < n; i++)
            if (from & (1u << i))
                out |= 1u << i;
    }
    return out;
}

// One link-set-active command after decoding, the same for the vdev and the IEEE form. The bitmaps
// are already in logical link ids.
struct set_active_req {
    uint32_t mode, reason, ctrl;
    uint32_t b1, b2; /* logical bitmaps */
    // Tells a missing bitmap from a given one. With force mode none, a given bitmap releases just
    // its links while a missing one releases them all.
    bool has_b1;
    bool ieee;
    uint32_t link_num_count;
    uint32_t wanted_num;
};

/* Accumulates the request into the ML BSS's force bitmaps; false when the
 * mode's parameters are missing (the command stops). */
bool apply_force(mlomgr_ml_bss *b, const set_active_req &r, bool *state_change)
{
    // References into the ML BSS: what the cases below write takes effect there at once. The paths
    // that return false leave before either bitmap has been changed.
    uint32_t &fa = b->acc_force_active;
    uint32_t &fi = b->acc_force_inactive;
    // A move is needed from the outset if the active links differ from those last requested, that
    // is, if an earlier move has not reached its goal. The cases then add their own reasons to
    // move.
    const uint32_t cur = b->cur_active_bitmap;
    *state_change = cur != b->requested_bitmap;
    switch (r.mode) {
    case MLOWMI_FORCE_ACTIVE:
        // Clearing comes before merging, so the bit drops earlier commands' links but not this
        // one's. With force-active 0b001 and b1 0b010 the result is 0b011, or 0b010 when the clear
        // bit is set.
        if (r.ctrl & MLOWMI_CTRL_CLEAR_FA)
            fa = 0;
        fa |= r.b1;
        if (r.ctrl & MLOWMI_CTRL_CLEAR_FI)
            fi = 0;
        // The same links leave the opposite bitmap, otherwise an older force-inactive would win
        // when the wanted links are worked out.
        fi &= ~r.b1;
        *state_change |= (r.b1 & ~cur) != 0;
        if (r.reason == MLOWMI_REASON_TDLS)
            WLAN_LOG(MLOWMI_LOG_MODULE,
                     MLOWMI_LOG_INFO,
                     "mlomgr_wmi_link_set_active_hdlr_v2: TDLS module force mlo vdev to be active, vdev_bitmap = 0x%x",
                     r.b1);
        break;
    case MLOWMI_FORCE_INACTIVE:
        if (r.ctrl & MLOWMI_CTRL_CLEAR_FA)
            fa = 0;
        // The mirror image of the force-active case: the links leave the force-active bitmap and
        // join the force-inactive one, and a move is needed if one of them is active now.
        fa &= ~r.b1;
        if (r.ctrl & MLOWMI_CTRL_CLEAR_FI)
            fi = 0;
        fi |= r.b1;
        *state_change |= (r.b1 & cur) != 0;
        // The immediate suspend comes on top of the state change and takes place while the command
        // is still being accumulated, before the completion is registered.
        if (r.reason == MLOWMI_REASON_SUSPEND_NOW)
            suspend_links_now(b, r.b1);
        break;
    case MLOMGR_FORCE_MODE_ACTIVE_NUM:
    case MLOMGR_FORCE_MODE_INACTIVE_NUM:
        // Both number forms need at least one link-number record, as a wanted number of 0 would
        // otherwise be read into a command that carries none.
        if (r.link_num_count == 0) {
            cmnos_error_trace_record();
            return false;
        }
        // Zero wanted active links means release, not "no link active": the number form ends and
        // both force bitmaps are emptied. This adds no reason to move, so the links stay as they
        // are unless an earlier move is open.
        if (r.mode == MLOMGR_FORCE_MODE_ACTIVE_NUM && r.wanted_num == 0) {
            b->wanted_active_num = 0;
            b->force_flags &= (uint8_t)~MLOMGR_FORCE_F_LINK_NUM;
            fa = fi = 0;
        } else if (r.mode == MLOMGR_FORCE_MODE_INACTIVE_NUM) {
            /* The number form around link 0: link 0 alone stays active,
             * the other valid links are forced inactive; the goal is met
             * once the wanted number of them (at most all) is inactive. */
            const uint32_t valid = b->valid_link_bitmap;
            // For valid links 0b111, link 0 is forced active and 0b110 inactive.
            fa = valid & 1u;
            fi = valid & ~1u;
            // The goal is capped at the links that can become inactive. With two such links a
            // wanted number of 5 is stored as 2, since a higher goal could never be met.
            b->wanted_inactive_num = (uint16_t)(r.wanted_num < popcount(fi) ? r.wanted_num : popcount(fi));
            b->force_flags = (uint8_t)((b->force_flags & ~MLOMGR_FORCE_F_LINK_NUM) | MLOWMI_FF_LINK_NUM_INACTIVE);
            *state_change |= (fi & cur) != 0 || (fa & ~cur) != 0;
        } else {
            /* The wanted number of active links (at most the valid ones):
             * without the dynamic bit the host's links are the candidates
             * and the other valid links the rest; with it the link-number
             * form keeps the links that are active now first.  The chosen
             * links are forced active, the other valid links inactive. */
            const uint32_t valid = b->valid_link_bitmap;
            // Capped at the number of valid links for the same reason.
            const uint32_t want = r.wanted_num < popcount(valid) ? r.wanted_num : popcount(valid);
            const bool dynamic = (r.ctrl & MLOWMI_CTRL_LINK_NUM) != 0;
            const uint32_t first = (dynamic ? cur : r.b1) & valid;
            // With valid links 0b111, the host's bitmap 0b100 and 2 wanted, the host's link 2 is
            // taken first and link 0 fills up. That forces 0b101 active and 0b010 inactive.
            const uint32_t chosen = pick_links(first, valid & ~first, want);
            b->wanted_active_num = (uint8_t)want;
            b->force_flags =
                (uint8_t)((b->force_flags & ~MLOMGR_FORCE_F_LINK_NUM) | (dynamic ? MLOWMI_FF_LINK_NUM_ACTIVE : 0u));
            fa = chosen;
            fi = valid & ~chosen;
            *state_change |= (cur & valid) != chosen;
        }
        break;
    case MLOWMI_FORCE_NONE:
        // Releasing a force adds no reason to move, so links keep the state they are in and the
        // response normally goes out at once.
        if (r.has_b1) {
            fa &= ~r.b1;
            fi &= ~r.b1;
        } else {
            fa = fi = 0;
            b->wanted_active_num = 0;
            b->wanted_inactive_num = 0;
            b->force_flags &= (uint8_t)~MLOMGR_FORCE_F_LINK_NUM;
        }
        break;
    // Two bitmaps in one command: b1 to activate, b2 to deactivate.
    case MLOWMI_FORCE_ACTIVE_INACTIVE:
        if (r.ctrl & MLOWMI_CTRL_CLEAR_FA)
            fa = 0;
        fa |= r.b1;
        // b1 is removed before b2 is added, so a link named in both stays in the force-inactive
        // bitmap. With b1 0b011 and b2 0b010, link 1 ends in both bitmaps and is kept inactive by
        // the final formula in link_set_active.
        fi &= ~r.b1;
        fi |= r.b2;
        *state_change |= (r.b1 & ~cur) != 0 || (r.b2 & cur) != 0;
        if (r.reason == MLOWMI_REASON_SUSPEND_NOW)
            suspend_links_now(b, r.b2);
        break;
    default: return false;
    }
    return true;
}

/* Fixed {force mode, reason, control flags, MLD address (two words)}. */
void link_set_active(const wmi_parsed_ent *tlvs)
{
    // Decodes the command, finds its ML BSS, accumulates the force, then either moves the links
    // and leaves the response to the completion callback or answers directly. A command given up
    // before its force state is stored gets no response, just a trace record, a log line or
    // nothing.
    const uint8_t *f = fixed(tlvs, 20);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    set_active_req r = {};
    r.mode = rd32(f);
    r.reason = rd32(f + 4);
    r.ctrl = rd32(f + 8);
    uint32_t n_vdev = 0, n_num = 0, n_vdev2 = 0, n_ieee = 0, n_ieee2 = 0;
    const uint8_t *vdev_bm = array(tlvs, 1, &n_vdev);
    const uint8_t *nums = array(tlvs, 2, &n_num);
    const uint8_t *vdev_bm2 = array(tlvs, 3, &n_vdev2);
    const uint8_t *ieee_bm = array(tlvs, 4, &n_ieee);
    const uint8_t *ieee_bm2 = array(tlvs, 5, &n_ieee2);
    // The first IEEE bitmap decides the form. Once it is present, the vdev bitmaps are not used.
    r.ieee = n_ieee != 0;
    if (!mode_ok())
        return;
    if (r.mode < MLOWMI_FORCE_ACTIVE || r.mode > MLOWMI_FORCE_ACTIVE_INACTIVE) {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_ERR,
                 "mlomgr_wmi_link_set_active_hdlr force_mode = %d is not handled",
                 r.mode);
        return;
    }
    uint8_t mld[6];
    mld_of(f + 12, mld);
    mlomgr_ml_bss *b = nullptr;
    r.link_num_count = n_num;
    // Skips the record's header word. Only the first link-number record counts.
    r.wanted_num = n_num != 0 ? rd32(nums + 4) : 0;
    if (r.ieee) {
        b = mlomgr_find_ml_bss_by_ml_bssid(mld);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "resmgr_mlomgr_wmi_link_set_active_hdlr_v2 force_mode = %d, ieee_link_id_bitmap = 0x%x",
                 r.mode,
                 rd32(ieee_bm));
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "resmgr_mlomgr_wmi_link_set_active_hdlr_v2: param_tlv: num_ieee_link_id_bitmap = %d, "
                 "num_link_number_param = %d",
                 n_ieee,
                 n_num);
        if (b == nullptr)
            return;
        // Remembered on the ML BSS because the response may be sent much later, from the
        // completion callback, and must use the same form as the command.
        b->force_flags |= MLOWMI_FF_IEEE;
        r.b1 = mlomgr_ieee_bmap_to_logical(b, rd32(ieee_bm));
        // Set even for a zero bitmap, so in the IEEE form force mode none with an empty bitmap
        // releases nothing. In the vdev form below, a zero bitmap counts as missing and releases
        // everything.
        r.has_b1 = true;
        r.b2 = n_ieee2 != 0 ? mlomgr_ieee_bmap_to_logical(b, rd32(ieee_bm2)) : 0u;
    } else {
        const uint32_t vb = n_vdev != 0 ? rd32(vdev_bm) : 0u;
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_link_set_active_hdlr force_mode(31:16):reason(15:0) = 0x%x vdev_bitmap = 0x%x",
                 (r.mode & 0xFFFFu) << 16 | (r.reason & 0xFFFFu),
                 vb);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_link_set_active_hdlr: param_tlv: num_vdev_id_bitmap = %d, num_link_number_param = %d",
                 n_vdev,
                 n_num);
        mlomgr_ml_bss *b2 = nullptr;
        // The conversion also yields the ML BSS the vdevs belong to.
        r.b1 = mlomgr_vdev_bmap_to_logical(vb, &b);
        r.has_b1 = n_vdev != 0 && vb != 0;
        r.b2 = n_vdev2 != 0 ? mlomgr_vdev_bmap_to_logical(rd32(vdev_bm2), &b2) : 0u;
        // The ML BSS comes from the first vdev bitmap, else from the second, else from the MLD
        // address. The last way lets a release or a link-number command arrive without any vdev.
        if (b == nullptr)
            b = b2;
        if (b == nullptr)
            b = mlomgr_find_ml_bss_by_ml_bssid(mld);
        if (b == nullptr)
            return;
        b->force_flags &= (uint8_t)~MLOWMI_FF_IEEE;
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_link_set_active_hdlr force_mode = %d dynamic %d",
                 r.mode,
                 (r.ctrl & MLOWMI_CTRL_LINK_NUM) ? 1u : 0u);
    }
    // In the vdev form the modes that force named links need a bitmap. Mode none and the two
    // number forms have a meaning without one.
    if (!r.ieee && n_vdev == 0 && r.mode != MLOWMI_FORCE_NONE && r.mode != MLOMGR_FORCE_MODE_ACTIVE_NUM &&
        r.mode != MLOMGR_FORCE_MODE_INACTIVE_NUM) {
        cmnos_error_trace_record();
        return;
    }
    bool change = false;
    if (!apply_force(b, r, &change)) {
        cmnos_error_trace_record();
        return;
    }
    // The accumulated bitmaps become the ones in force. An error left over from an earlier command
    // is cleared so that it does not show up in this one's response.
    b->force_active_bitmap = b->acc_force_active;
    b->force_inactive_bitmap = b->acc_force_inactive;
    b->force_flags |= MLOWMI_FF_PENDING;
    b->force_flags &= (uint8_t)~MLOWMI_FF_ERROR;
    b->force_mode = (uint16_t)r.mode;
    b->force_bitmap = (uint16_t)r.b1;
    if (r.ieee)
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_link_set_active_hdlr_v2 req_state_change = %d, force_active = 0x%x, current_active = 0x%x",
                 change ? 1u : 0u,
                 b->force_active_bitmap,
                 b->cur_active_bitmap);
    else
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_link_set_active_hdlr req_state_change = %d, force_active = 0x%x, current_active = 0x%x",
                 change ? 1u : 0u,
                 b->force_active_bitmap,
                 b->cur_active_bitmap);
    if (change) {
        // Registered before the links move, because a link may settle during move_links and the
        // completion would miss it. An already registered callback is fine: an earlier command is
        // still waiting, and the one callback serves the goal as it stands now.
        const int32_t st = mlomgr_register_event_callback(b, mlo_set_force_link_active_callback, nullptr);
        if (st != MLOMGR_OK && st != MLOMGR_E_ALREADY) {
            // Without a callback nobody would answer later, so the failure is reported at once and
            // no link is moved.
            b->force_flags |= MLOWMI_FF_ERROR;
            resmgr_mlomgr_send_link_set_active_resp(b);
            return;
        }
        // Links stay active unless forced otherwise, and force-inactive wins over force-active.
        // With 0b001 active, 0b010 forced active, 0b001 forced inactive and 0b011 valid, the links
        // wanted are 0b010.
        move_links(b,
                   (b->cur_active_bitmap | b->force_active_bitmap) & ~b->force_inactive_bitmap & b->valid_link_bitmap);
    } else {
        resmgr_mlomgr_send_link_set_active_resp(b);
    }
    if (r.mode < MLOMGR_FORCE_MODE_ACTIVE_NUM || r.mode > MLOWMI_FORCE_NONE)
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_update_force_link ml_bss = 0x%x force_active = 0x%x, force_inactive = 0x%x",
                 (uint32_t)(uintptr_t)b,
                 b->force_active_bitmap,
                 b->force_inactive_bitmap);
}

/* ---- set-up, ready, teardown ------------------------------------------------------------- */

void mlo_timer_fn(cmnos_timer *, uint32_t arg)
{
    // The argument is the pdev id given when mlo_ready set the timer up. The rings are kicked even
    // when that id has no pdev; the doorbell resend needs one.
    wal_pdev *pdev = wal_soc_get_pdev(arg);
    wal_mlo_ipc_kick_rings(arg);
    if (pdev != nullptr)
        wal_mlo_bcast_doorbell_resend(pdev);
}

void send_setup_complete(uint32_t pdev_id, uint32_t value)
{
    // Header word, pdev id, a status of 0 and the ML peer total. The header's length of 12 leaves
    // out the header's own four bytes.
    uint8_t ev[16];
    put32(ev, WMI_TLV_TAG_MLO_SETUP_COMPLETE << 16 | 12u);
    put32(ev + 4, pdev_id);
    put32(ev + 8, 0);
    put32(ev + 12, value);
    if (!wmi_event_send_bytes(MLOWMI_EVT_CLASS, WMI_MLO_SETUP_COMPLETE_EVENTID, ev, sizeof(ev)))
        (void)wmi_event_send_bytes(MLOWMI_EVT_CLASS_FALLBACK, WMI_MLO_SETUP_COMPLETE_EVENTID, ev, sizeof(ev));
}

/* Fixed {pdev id, maximum ML peers}. */
void mlo_setup(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t pdev_id = rd32(f);
    uint32_t max_peers = rd32(f + 4);
    /* A pdev id beyond the two pdevs names no recovery slot: refused. */
    if (pdev_id >= MLOWMI_PDEVS) {
        cmnos_error_trace_record();
        return;
    }
    // Recorded, like the peer budget below, before the mode test, so both are kept even where
    // multi-link is not in use.
    g_state.setup_pdev_id = pdev_id;
    wal_soc *soc = wal_soc_get();
    // A zero from the host keeps the budget the soc already has. It is resolved before it is
    // stored, so that the soc and the device configuration get the same number.
    if (max_peers == 0)
        max_peers = soc->mlo_max_ml_peers;
    soc->mlo_max_ml_peers = max_peers;
    const uint32_t chips = platform_mlo_num_chips() != 0 ? platform_mlo_num_chips() : 1u;
    // The budget is per chip: 64 peers on each of 3 chips make a total of 192. A platform that
    // reports no chips counts as one.
    soc->mlo_total_ml_peers = max_peers * chips;
    // The device is unknown before resmgr_mlomgr_wmi_init and after a reset. The soc then holds
    // the budget alone.
    if (g_dev != nullptr)
        g_dev->res_cfg.w13c = max_peers;
    if (!mode_ok())
        return;
    wal_pdev *pdev = wal_soc_get_pdev(pdev_id);
    wal_mlo_setup(pdev);
    /* The pdev's hardware link and this chip in the group name the local
     * links from now on. */
    if (pdev != nullptr && wal_mlo_own_link() < WAL_MLO_IPC_LINKS)
        mlomgr_hw_link_id_set(pdev->mac_id, wal_mlo_own_link());
    mlomgr_chip_id_set(platform_mlo_this_chip_id());
    // The context and the hook are in place before reception is marked ready below, so the first
    // partner message already finds its receiver.
    soc->mlo_ipc_rx_ctx = nullptr;
    soc->mlo_ipc_rx_hook = resmgr_mlomgr_ipc_rx;
    /* Reception from the partners: the consumer ends of the channels they
     * published (MAC 0 serves them). */
    if (pdev != nullptr && pdev->mac_id == 0) {
        // An atomic OR sets this one bit without losing a change made to the other flags at the
        // same time.
        __atomic_fetch_or(&soc->mlo_flags, WAL_MLO_F_RX_READY, __ATOMIC_SEQ_CST);
        wal_mlo_consumer_sw_ipc_init(pdev);
        wal_mlo_consumer_hw_ipc_init(pdev);
    }
    // A set-up that arrives during a multi-link recovery is what ends it. The count and the time
    // are kept for resmgr_mlomgr_wmi_state_get.
    if (soc->mlo_recovery_in_progress != 0) {
        soc->mlo_recovery_in_progress = 0;
        /* The partners' state words as they are now: a partner whose new
         * image came up marked its chip running, and the sends to it flow
         * again at once. */
        (void)wal_mlo_partner_chip_down();
        g_state.recovery_success++;
        g_state.recovery_time_us = cmnos_time_us();
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_INFO, "resmgr_mlomgr_wmi_mlo_setup_hdlr : MLO RECOVERY SUCCESS");
    }
    soc->mlo_recovery_slot[pdev_id] = 0;
    // The host is told the total over all chips, not the per-chip number it sent.
    send_setup_complete(pdev_id, soc->mlo_total_ml_peers);
}

/* Fixed {pdev id}. */
void mlo_ready(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 4);
    // Besides being short, a command can name a pdev that has no slot in timer_armed and
    // g_mlo_timer, which are indexed with the id below.
    if (f == nullptr || rd32(f) >= MLOWMI_PDEVS) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t pdev_id = rd32(f);
    if (!mode_ok())
        return;
    wal_mlo_ready(wal_soc_get_pdev(pdev_id));
    // A repeated ready runs wal_mlo_ready again but leaves the armed timer alone. Only
    // resmgr_mlomgr_wmi_reset disarms it.
    if (!g_state.timer_armed[pdev_id]) {
        cmnos_timer_setfn(&g_mlo_timer[pdev_id], mlo_timer_fn, pdev_id);
        cmnos_timer_arm(&g_mlo_timer[pdev_id], MLOWMI_MLO_TIMER_PERIOD_US, 1);
        g_state.timer_armed[pdev_id] = 1;
    }
}

void send_teardown_complete(uint32_t pdev_id)
{
    // Same shape as the set-up answer without the last word, hence a length of 8 after the header.
    // If neither event class has a buffer, the answer is dropped and leaves a trace record.
    uint8_t ev[12];
    put32(ev, WMI_TLV_TAG_MLO_TEARDOWN_COMPLETE << 16 | 8u);
    put32(ev + 4, pdev_id);
    put32(ev + 8, 0);
    WLAN_LOG(
        MLOWMI_LOG_MODULE, MLOWMI_LOG_INFO, " send resmgr_mlomgr_send_teardown_complete_evt  pdev_id: %d", pdev_id);
    wmi_evt_buf *e = evt_alloc(sizeof(ev));
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    memcpy(e->payload, ev, sizeof(ev));
    wmi_event_send(e, WMI_MLO_TEARDOWN_COMPLETE_EVENTID, sizeof(ev));
}

/* Fixed {pdev id, reason, trigger UMAC reset, standby mode}. */
void mlo_teardown(const wmi_parsed_ent *tlvs)
{
    // Reasons 0 and 2 start the recovery work. Any other reason just clears the pending mark and
    // is answered if no UMAC reset was asked for.
    const uint8_t *f = fixed(tlvs, 16);
    if (f == nullptr || rd32(f) >= MLOWMI_PDEVS) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t pdev_id = rd32(f), reason = rd32(f + 4), trigger = rd32(f + 8), standby = rd32(f + 12);
    if (!mode_ok())
        return;
    auto reason_log = [&]() {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: reason_code received for powersave mode %d, erp_stanby_mode "
                 ": %d, trigger_umac_reset : %d",
                 reason,
                 standby,
                 trigger);
    };
    reason_log();
    wal_soc *soc = wal_soc_get();
    if (reason == MLOWMI_TEARDOWN_REASON_PARTNER) {
        // The teardown state is set before the recovery starts, here and in the standby branch, so
        // the recovery runs with the reason already on record.
        soc->mlo_teardown_state = MLOWMI_TEARDOWN_STATE_PARTNER;
        // With at most one crashed chip the multi-link recovery is started here. With more, the
        // platform is told instead and no recovery starts from this command.
        if (wal_mlo_crashed_chip_count(2) <= 1)
            wal_mlo_recovery();
        else
            (void)platform_mlo_partner_crash_ind(platform_mlo_this_chip_id());
    } else if (reason == MLOWMI_TEARDOWN_REASON_STANDBY) {
        soc->mlo_teardown_state = MLOWMI_TEARDOWN_STATE_STANDBY;
        wal_mlo_recovery();
        reason_log();
        if (standby == 0)
            wal_mlo_standby();
    }
    if (reason == MLOWMI_TEARDOWN_REASON_PARTNER || reason == MLOWMI_TEARDOWN_REASON_STANDBY) {
        g_state.teardown_time_us = cmnos_time_us();
        // A reset already under way is not started a second time.
        if (trigger != 0 && !umac_reset_running()) {
            WLAN_LOG(MLOWMI_LOG_MODULE,
                     MLOWMI_LOG_INFO,
                     "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: UMAC RESET is getting trigger for pdev_id %d",
                     pdev_id);
            wal_umac_recovery_msg_handler(MLOWMI_UMAC_RESET_STEP);
        }
    }
    soc->mlo_teardown_pending = 0;
    WLAN_LOG(MLOWMI_LOG_MODULE,
             MLOWMI_LOG_INFO,
             "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: teardown recievd with trigger_umac_reset %d",
             trigger);
    // This looks at the host's request and not at whether a reset was started here. With the
    // trigger set no completion is sent from this handler, even if a reset was already running.
    if (trigger == 0) {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: teardown completion event is sent for pdev_id: %d",
                 pdev_id);
        send_teardown_complete(pdev_id);
    }
}

/* ---- a peer's TID-to-link map --------------------------------------------------------------------- */

#define MLOWMI_T2L_MODULE 100u
#define MLOWMI_T2L_PARAM 115u
#define MLOWMI_T2L_TIDS 8u
// Links 0 to 3, which is what a default mapping stands for.
#define MLOWMI_T2L_DEFAULT_MASK 15u
#define MLOWMI_T2L_DIR_DL 0u
#define MLOWMI_T2L_DIR_UL 1u
#define MLOWMI_T2L_DIR_BOTH 2u
#define MLOWMI_T2L_F_ALL_LINKS (1u << 7)
#define MLOWMI_PEER_LINK_F_MCAST_A 0x0010u
#define MLOWMI_PEER_LINK_F_MCAST_B 0x0200u
#define MLOWMI_PRIO_F_TX_UPDATE (1u << 0)

/* The access-category bit of TIDs 0-7 (IEEE 802.1D user priorities: best
 * effort 0 and 3, background 1 and 2, video 4 and 5, voice 6 and 7). */
uint32_t tid_ac_bit(uint32_t tid)
{
    // Bits 25 to 28 lie above the TID bits 0 to 7, so one word can carry both kinds. TID 5 gives
    // bit 27. The table has eight entries, and the caller drops higher TIDs before it calls.
    static const uint8_t k_ac_bit[MLOWMI_T2L_TIDS] = {26, 25, 25, 26, 27, 27, 28, 28};
    return 1u << k_ac_bit[tid];
}

/* Fixed {peer MAC (two words), flags}; the entries; the link-priority
 * record. */
void peer_t2lm(const wmi_parsed_ent *tlvs)
{
    // Turns the entries into two words, what this chip's link may carry and what it may not,
    // stores the per-TID link masks, moves the multicast link if needed and then updates the
    // peer's transmit blocks. The link-priority record is handled afterwards, even when there are
    // no entries.
    const uint8_t *f = fixed(tlvs, 12);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (!mode_ok())
        return;
    uint8_t mac[6];
    mld_of(f, mac);
    const uint32_t flags = rd32(f + 8);
    wlan_peer *peer = g_pdev_p != nullptr ? wlan_peer_find_by_macaddr_all(g_pdev_p, mac) : nullptr;
    mlomgr_ml_peer_link *pl = mlomgr_ml_peer_link_of(peer);
    mlomgr_ml_peer *mp = peer != nullptr ? static_cast<mlomgr_ml_peer *>(peer->ml_peer) : nullptr;
    // All three are needed further down: the peer's link for its index, the ML peer for its links,
    // the vdev for the operating mode.
    if (pl == nullptr || mp == nullptr || peer->vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t hw_link = mlomgr_get_hw_link_id(peer->vdev->mac_id);
    const uint32_t own_idx = pl->link_idx;
    /* Kind 0: a station of an access point; kind 1: the access point of a
     * station vdev. */
    const uint32_t kind = peer->vdev->ic_opmode == WLAN_IC_OPMODE_AP ? 0u : 1u;
    uint32_t n = 0;
    const uint8_t *ents = array(tlvs, 1, &n);
    uint32_t mapped = 0, unmapped = 0, union_mask = 0;
    wal_ml_peer *wml = mp->wal_ml;
    // Without entries the existing blocks and link masks stay as they are.
    if (n != 0) {
        if (peer->wal_peer_ptr != nullptr)
            wal_peer_set_param_active(peer->wal_peer_ptr, MLOWMI_T2L_PARAM, 0);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = rd32(ents + 4 * i);
            // Bits 0-4 are the TID, 5-6 the direction, 7 the default-map bit and 8-15 the link
            // mask. For example, 0x342 is TID 2 in both directions on links 0 and 1.
            const uint32_t tid = e & 0x1Fu, dir = (e >> 5) & 3u, def = (e >> 7) & 1u, mask = (e >> 8) & 0xFFu;
            WLAN_LOG(MLOWMI_LOG_MODULE,
                     MLOWMI_LOG_INFO,
                     "T2L_DBG: tid_num %d, dir %d, link_map_mask %d, def_map %d ",
                     tid,
                     dir,
                     mask,
                     def);
            /* The per-TID state and the category rule know TIDs 0-7 only. */
            if (tid >= MLOWMI_T2L_TIDS) {
                WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "T2L_DBG: tid_num %d not mapped, entry ignored", tid);
                continue;
            }
            // The default bit overrides the mask field and stands for all four links.
            const uint32_t link_mask = def ? MLOWMI_T2L_DEFAULT_MASK : mask;
            union_mask |= link_mask;
            if (wml != nullptr && wml->mlo != nullptr)
                wml->mlo->tid_link_mask[tid] = (uint8_t)link_mask;
            else if (peer->wal_peer_ptr != nullptr)
                wal_peer_set_param_active(peer->wal_peer_ptr, MLOWMI_T2L_PARAM, 1);
            // The entry is judged from this link's point of view: it counts as mapped if the
            // default applies or the mask holds this link's index.
            uint32_t &bm = (def || (link_mask & (1u << own_idx))) ? mapped : unmapped;
            // An access point sends downlink, so that direction sets the TID's own bit and the
            // uplink sets its access-category bit. On a station vdev the uplink is the sending
            // direction, and it sets the TID bit; a pure downlink entry changes neither word.
            if (kind == 0) {
                if (def || dir == MLOWMI_T2L_DIR_DL || dir == MLOWMI_T2L_DIR_BOTH)
                    bm |= 1u << tid;
                if (def || dir == MLOWMI_T2L_DIR_UL || dir == MLOWMI_T2L_DIR_BOTH)
                    bm |= tid_ac_bit(tid);
            } else if (def || dir == MLOWMI_T2L_DIR_UL || dir == MLOWMI_T2L_DIR_BOTH) {
                bm |= 1u << tid;
            }
        }
        /* The multicast link moves when the primary left the union. */
        if ((pl->flags & (MLOWMI_PEER_LINK_F_MCAST_A | MLOWMI_PEER_LINK_F_MCAST_B)) || kind == 1) {
            // The links the peer may still use: all four with the flag, otherwise those named by
            // at least one accepted entry.
            const uint32_t links = (flags & MLOWMI_T2L_F_ALL_LINKS) ? MLOWMI_T2L_DEFAULT_MASK : union_mask;
            // Without a WAL ML peer this link itself is taken as the primary.
            const uint32_t pri = wml != nullptr ? wal_ml_peer_primary_idx(wml) : own_idx;
            uint32_t mcast = MLOMGR_PRIMARY_NONE;
            for (uint32_t l = 0; wml != nullptr && l < WAL_ML_MAX_LINKS; l++)
                if (wml->links[l].link_word & WAL_ML_LINK_MCAST)
                    mcast = l;
            /* The highest link of the union the ML peer has: a link it
             * does not have would leave it without a multicast link. */
            uint32_t hi = MLOMGR_PRIMARY_NONE;
            for (uint32_t l = 0; l < MLOMGR_MAX_LINKS; l++)
                if ((links & (1u << l)) && (mp->links[l].flags & MLOMGR_PEER_LINK_F_VALID) && !mp->links[l].deleted)
                    hi = l;
            // A move needs a link to go to, a known primary and a primary outside the union. With
            // links 0b0110 and primary 0 the multicast goes to link 2 if the ML peer has it; with
            // primary 1 nothing moves.
            if (hi < MLOMGR_MAX_LINKS && pri < MLOMGR_MAX_LINKS && !(links & (1u << pri))) {
                WLAN_LOG(MLOWMI_LOG_MODULE,
                         MLOWMI_LOG_INFO,
                         "mcast_link:link_map_mask:0x%x pri_link_id:%d mcast_link_id:%d new_mcast_link_id:%d "
                         "cur_link_id:%d",
                         links,
                         pri,
                         mcast,
                         hi,
                         own_idx);
                g_state.t2l_mcast_moves++;
                g_state.t2l_new_mcast = hi;
                // The WAL is given hardware link ids, not the ML peer's link indexes. If no
                // multicast link was found, the old one is passed as MLOMGR_PRIMARY_NONE.
                if (peer->wal_peer_ptr != nullptr)
                    (void)wal_ml_peer_mcast_link_update(mcast < MLOMGR_MAX_LINKS ? mp->links[mcast].hw_link_id
                                                                                 : MLOMGR_PRIMARY_NONE,
                                                        mp->links[hi].hw_link_id,
                                                        peer->wal_peer_ptr);
            }
        }
        if (peer->wal_peer_ptr != nullptr) {
            // Blocking comes first and unblocking second, so mapped wins where both words share a
            // bit. TIDs 0 and 3 share the best-effort bit: if just one of them is mapped for the
            // uplink, that category ends up unblocked.
            if (unmapped != 0)
                (void)wal_peer_tx_block(peer->wal_peer_ptr, MLOWMI_T2L_MODULE, unmapped, 1);
            if (mapped != 0)
                (void)wal_peer_tx_block(peer->wal_peer_ptr, MLOWMI_T2L_MODULE, mapped, 0);
        }
    }
    g_state.t2l_mapped = mapped;
    g_state.t2l_unmapped = unmapped;
    g_state.t2l_primary = pl->hw_link_id < MLOMGR_PRIMARY_NONE ? pl->hw_link_id : MLOMGR_PRIMARY_NONE;
    (void)hw_link;
    uint32_t np = 0;
    const uint8_t *prio = array(tlvs, 2, &np);
    if (np != 0) {
        // Skips the first record's header word; further records are not read. Three link ids
        // follow at offsets 8, 12 and 16 and the flags at 20, and the fourth id slot is filled
        // with 0xFF.
        const uint8_t *r = prio + 4;
        const uint8_t ids[4] = {(uint8_t)rd32(r + 8), (uint8_t)rd32(r + 12), (uint8_t)rd32(r + 16), 0xFF};
        const uint32_t pflags = rd32(r + 20);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "tlt_dbg_host: wmi_hldr: sw_peer_id=%u, num_links=%u, link_priority=%u:%u:%u, tlt_bitmap=0x%x",
                 peer->sw_peer_id,
                 rd32(r + 4),
                 ids[0],
                 ids[1],
                 ids[2],
                 pflags);
        g_state.t2l_prio_cfgs++;
        (void)wal_ml_peer_tlt_cfg(peer->wal_peer_ptr, ids, 1);
        // Bit 0 asks for an update of the transmit side, and the bits above it are the bitmap that
        // goes with it. For example, 0x0B requests an update with bitmap 0x5.
        if (pflags & MLOWMI_PRIO_F_TX_UPDATE) {
            g_state.t2l_tx_updates++;
            (void)process_wmi_tlt_update(peer->wal_peer_ptr, ids, pflags >> 1);
        }
    }
}

/* ---- link removal ------------------------------------------------------------------------- */

bool parse_reconfig(const uint8_t *e, uint32_t n, const wlan_vdev *vdev, uint32_t *del_timer)
{
    /* Control (2 bytes), common info {length, MLD address}, then the
     * per-STA profile {subelement id, length, control (2), STA info
     * {length, link address, removal timer}}. */
    if (n <= 2 || (e[0] & MLOWMI_ML_CTRL_TYPE_MASK) != MLOWMI_ML_TYPE_RECONFIG) {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_ERR,
                 "DYN_LINK_REM : parse_cmn_info : Invalid ML-IE %d",
                 n > 0 ? (uint32_t)(e[0] & MLOWMI_ML_CTRL_TYPE_MASK) : 0xFFu);
        return false;
    }
    // More than two bytes are certain here, so the two control bytes and the length at e[2] can be
    // read. A missing element is passed in with n 0 and was turned away above.
    const uint32_t ctrl = (uint32_t)e[0] | (uint32_t)e[1] << 8;
    const uint32_t cmn_len = e[2];
    WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_INFO, "DYN_LINK_REM : parse_cmn_info : cmn_info_len %d", cmn_len);
    // The common info length counts its own byte, so an MLD address needs at least 7. The sum
    // check also keeps the subtraction for left from wrapping.
    if (cmn_len == 0 || 2u + cmn_len > n || ((ctrl & MLOWMI_ML_CTRL_MLD_ADDR) && cmn_len <= 6)) {
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "DYN_LINK_REM : parsed_cmn_info has incorrect values");
        return false;
    }
    if (ctrl & MLOWMI_ML_CTRL_MLD_ADDR)
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "DYN_LINK_REM : parse_cmn_info : ml_mac_addr %x, %x",
                 (uint32_t)e[3] | (uint32_t)e[4] << 8 | (uint32_t)e[5] << 16 | (uint32_t)e[6] << 24,
                 (uint32_t)e[7] | (uint32_t)e[8] << 8);
    // With type 2 and the address bit the control is 0x12. A common info length of 7 then puts the
    // address at e[3] to e[8] and the per-STA profile at e + 9.
    const uint8_t *s = e + 2 + cmn_len;
    const uint32_t left = n - 2 - cmn_len;
    auto bad = []() {
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "DYN_LINK_REM : parsed_sta_profile has incorrect values");
        return false;
    };
    /* Subelement header, control and the STA info length. */
    if (left < 5 || s[1] < 3 || 2u + s[1] > left)
        return bad();
    // The subelement's length leaves out its own two header bytes and is known to fit in what is
    // left of the element.
    const uint32_t sub_len = s[1];
    const uint32_t sta_ctrl = (uint32_t)s[2] | (uint32_t)s[3] << 8;
    const uint32_t info_len = s[4];
    WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_INFO, "DYN_LINK_REM : parse_sta_profile : sta_info_len %d", info_len);
    // The STA info length counts its own byte and follows two control bytes within the subelement.
    // An info of 9 bytes, with address and timer, needs a subelement length of 11 or more.
    if (info_len == 0 || 2u + info_len > sub_len)
        return bad();
    const uint8_t *info = s + 5;
    // Counts the info bytes consumed, including the length byte that info already skips, so the
    // next unread byte is info[used - 1]. With an address present used becomes 7, and the timer is
    // at info[6] and info[7].
    uint32_t used = 1;
    if (sta_ctrl & MLOWMI_STA_CTRL_LINK_ADDR) {
        if (info_len <= 6)
            return bad();
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "DYN_LINK_REM : parse_sta_profile : link_mac_addr %x, %x",
                 (uint32_t)info[0] | (uint32_t)info[1] << 8 | (uint32_t)info[2] << 16 | (uint32_t)info[3] << 24,
                 (uint32_t)info[4] | (uint32_t)info[5] << 8);
        // The profile must be for this vdev's own link. With another address the whole element is
        // refused.
        if (memcmp(info, vdev->mac_addr, 6) != 0) {
            WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "DYN_LINK_REM : parse_sta_profile : In-correct Link MAC Addr");
            return bad();
        }
        used += 6;
    }
    // Without this bit the caller's value is left untouched, which is how vdev_reconfig tells that
    // no timer came.
    if (sta_ctrl & MLOWMI_STA_CTRL_DEL_TIMER) {
        if (info_len < used + 2)
            return bad();
        *del_timer = (uint32_t)info[used - 1] | (uint32_t)info[used] << 8;
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_INFO, "DYN_LINK_REM : parse_sta_profile : del_timer : %d", *del_timer);
    }
    return true;
}

/* Fixed {vdev id}; the element's bytes. */
void vdev_reconfig(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 4);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (!mode_ok())
        return;
    wlan_vdev *vdev = live_vdev(rd32(f));
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    if (info == nullptr || !(info->flags & WLAN_VDEV_MLO_F_IS_MLO)) {
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "DYN_LINK_REM : wlan_vdev/vdev_mlo_info NULL");
        return;
    }
    uint32_t n = 0;
    const uint8_t *e = array(tlvs, 1, &n);
    uint32_t del_timer = 0;
    bool have_timer = false;
    {
        // The timer field has 16 bits, so this start value can never be a real timer.
        uint32_t t = UINT32_MAX;
        if (!parse_reconfig(e, e != nullptr ? n : 0, vdev, &t))
            return;
        have_timer = t != UINT32_MAX;
        del_timer = have_timer ? t : 0;
    }
    // Kept from before the update to decide at the end whether the partners need to hear of a
    // change.
    const uint32_t was_tbtt = info->removal_tbtt;
    const bool was_pending = (info->update_flags & MLOMGR_UPD_REMOVAL_PENDING) != 0;
    // A running count can only be shortened; 0 means none is running. With 10 left, a new timer of
    // 20 is ignored and one of 4 is taken over.
    if (have_timer && (info->removal_tbtt == 0 || del_timer < info->removal_tbtt))
        info->removal_tbtt = del_timer;
    info->update_flags |= MLOMGR_UPD_BCN_REFRESH | MLOMGR_UPD_ML_IE | MLOMGR_UPD_RECONFIG_IE | MLOMGR_UPD_STA_PROFILE |
                          MLOMGR_UPD_REMOVAL_TIMER | MLOMGR_UPD_LINK_REMOVAL | MLOMGR_UPD_REMOVAL_PENDING;
    // A new announcement reopens the removal, so the mark of a finished one must go.
    info->update_flags &= ~MLOMGR_UPD_REMOVAL_DONE;
    /* The partner links announce the removal with this link's count; a
     * repeated announcement that leaves the count as it runs does not
     * restart theirs. */
    if (!was_pending || info->removal_tbtt != was_tbtt)
        resmgr_mlomgr_vdev_mlo_cu_sync_ipc(vdev, MLOMGR_CU_BCN_UPDATE | MLOMGR_CU_LINK_REMOVAL);
}

/* ---- broadcast TID-to-link map ------------------------------------------------------------- */

/* Element bytes of the command: header, control, switch time, duration,
 * 8 + 8 u16 maps, map size. */
#define MLOWMI_T2LM_ELEM_BYTES 52u

// Decodes the elements into a local array, applies them to the vdev of this chip and passes them
// on to the partner links only if that succeeded.
void ap_vdev_t2lm(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(MLOWMI_LOG_MODULE,
             MLOWMI_LOG_INFO,
             "T2LM_DBG: resmgr_mlomgr_wmi_mlo_ap_vdev_t2lm_hdlr command recevied  ML_BSS NULL");
    if (!mode_ok())
        return;
    const uint32_t vdev_id = rd32(f), disabled = rd32(f + 4);
    uint32_t n = 0;
    const uint8_t *arr = array(tlvs, 1, &n);
    // This range also guards the fixed-size local array the elements are copied into.
    if (n < 1 || n > MLOMGR_T2LM_MAX_ELEMS) {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_ERR,
                 "T2LM_DBG: resmgr_mlomgr_wmi_mlo_ap_vdev_t2lm_hdlr num_tid_to_link_map_ie_info = %d",
                 n);
        return;
    }
    mlomgr_t2lm_elem el[MLOMGR_T2LM_MAX_ELEMS];
    memset(el, 0, sizeof(el));
    for (uint32_t i = 0; i < n; i++) {
        // Each record is a header word and 48 bytes of element: three words up to offset 12, two
        // maps of eight half-words at 12 and 28, and the map size at 44.
        const uint8_t *p = arr + i * MLOWMI_T2LM_ELEM_BYTES + 4;
        el[i].control = rd32(p);
        el[i].switch_time = rd32(p + 4);
        el[i].exp_dur = rd32(p + 8);
        for (uint32_t t = 0; t < 8; t++) {
            el[i].ieee_map[t] = (uint16_t)(p[12 + 2 * t] | p[13 + 2 * t] << 8);
            el[i].hw_map[t] = (uint16_t)(p[28 + 2 * t] | p[29 + 2 * t] << 8);
        }
        el[i].map_size = rd32(p + 44);
    }
    if (vdev_id < WLAN_VDEV_TBL_SLOTS) {
        // Commands are counted per MAC. A vdev that is not live, or a MAC beyond the two slots, is
        // counted under slot 0.
        const wlan_vdev *v = live_vdev(vdev_id);
        const uint32_t mac = v != nullptr ? v->mac_id : 0u;
        g_state.ap_t2lm_cmds[mac < MLOWMI_PDEVS ? mac : 0]++;
    }
    if (!resmgr_mlomgr_update_bcast_tid_to_link_map(vdev_id, el, n, disabled))
        return;
    resmgr_mlomgr_bcast_t2lm_sync_ipc(vdev_id, el, n, disabled);
}

/* ---- BSS parameters, migration ------------------------------------------------------------ */

#define MLOWMI_BSS_ENTRY_BYTES 24u

// Updates the channel data of an ML BSS's links. The records name links by IEEE id and are stored
// under the logical id.
void set_bss_params(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (!mode_ok())
        return;
    uint8_t mld[6];
    mld_of(f, mld);
    mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(mld);
    if (b == nullptr) {
        WLAN_LOG(
            MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "mlomgr_wmi_set_bss_params: ml_bss is NULL, ap_mld_mac 0x%x", rd32(f));
        return;
    }
    uint32_t n = 0;
    const uint8_t *arr = array(tlvs, 1, &n);
    if (n > MLOWMI_MAX_BSS_ENTRIES)
        n = MLOWMI_MAX_BSS_ENTRIES;
    for (uint32_t i = 0; i < n; i++) {
        // A record of 24 bytes is a header word followed by link id, channel, two centre
        // frequencies and mode.
        const uint8_t *p = arr + i * MLOWMI_BSS_ENTRY_BYTES + 4;
        const uint32_t ieee = rd32(p);
        // An IEEE id with no logical link in this BSS skips its record; the remaining ones are
        // still applied.
        const uint32_t link = mlomgr_ieee_to_logical(b, ieee);
        if (link >= MLOMGR_MAX_LINKS)
            continue;
        mlomgr_link_prop &e = b->props.e[link];
        e.chan_mhz = (uint16_t)rd32(p + 4);
        e.cfreq1 = (uint16_t)rd32(p + 8);
        e.cfreq2 = (uint16_t)rd32(p + 12);
        e.phy_mode = (uint8_t)(rd32(p + 16) & 0x3Fu);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "mlomgr_wmi_set_bss_params: ml_link_id %d, ieee_link_id %d, mhz = %d, cfreq1 = %d, cfreq2 = %d, "
                 "phymode %d",
                 link,
                 ieee,
                 e.chan_mhz,
                 e.cfreq1,
                 e.cfreq2,
                 e.phy_mode);
    }
}

// Hands the records on one by one, in the host's order, with the hardware link of the vdev's MAC.
// Each record is eight bytes long and passed from its start, undecoded.
void pri_umac_migration(const wmi_parsed_ent *tlvs)
{
    const uint8_t *f = fixed(tlvs, 4);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (!mode_ok())
        return;
    wlan_vdev *vdev = live_vdev(rd32(f));
    const mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    if (info == nullptr || !(info->flags & WLAN_VDEV_MLO_F_IS_MLO)) {
        WLAN_LOG(MLOWMI_LOG_MODULE, MLOWMI_LOG_ERR, "PRI_UMAC_MIG : WMI_CMD : wlan_vdev/vdev_mlo_info NULL");
        return;
    }
    uint32_t n = 0;
    const uint8_t *arr = array(tlvs, 1, &n);
    const uint32_t hw_link = mlomgr_get_hw_link_id(vdev->mac_id);
    for (uint32_t i = 0; i < n; i++)
        wal_ml_peer_pri_umac_mig_cmd(hw_link, arr + 8 * i);
}

// All commands share one handler, which picks the function by command id. A new command needs a
// row here and a case in resmgr_mlomgr_wmi_cmd_handler.
const wmi_dispatch_entry k_entries[] = {
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_LINK_SET_ACTIVE_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_SETUP_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_READY_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_TEARDOWN_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_VDEV_RECONFIG_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_SET_BSS_PARAMS_CMDID, 0, 0},
    {resmgr_mlomgr_wmi_cmd_handler, WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID, 0, 0},
};

wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFF,
    sizeof(k_entries) / sizeof(k_entries[0]),
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

/* ---- the events ----------------------------------------------------------------------------- */

void resmgr_mlomgr_send_link_set_active_resp(mlomgr_ml_bss *b)
{
    if (b == nullptr)
        return;
    // 20 bytes of fixed part plus six arrays of one word, each with its own header: 20 + 6 * 8 =
    // 68.
    uint8_t ev[68];
    const bool ieee = (b->force_flags & MLOWMI_FF_IEEE) != 0;
    put32(ev, WMI_TLV_TAG_MLO_LINK_SET_ACTIVE_RESP << 16 | 16u);
    // The status reads the error flag, so it has to be written before the flags are cleared
    // further down.
    put32(ev + 4, (b->force_flags & MLOWMI_FF_ERROR) ? 0xFFFFFFFFu : 0u);
    put32(ev + 8, ieee ? 1u : 0u);
    uint32_t mld[2] = {0, 0};
    if (ieee)
        wlan_wmi_mac_addr_to_wmi(b->mld_addr, mld);
    put32(ev + 12, mld[0]);
    put32(ev + 16, mld[1]);
    const uint32_t valid_ieee = mlomgr_logical_bmap_to_ieee(b, b->valid_link_bitmap);
    const uint32_t cur_ieee = mlomgr_logical_bmap_to_ieee(b, b->cur_active_bitmap);
    // The first four words carry the forced links in the form the command used, with zeros in the
    // other form. The last two are in IEEE ids either way: the active links, then the valid ones
    // that are not active. Valid 0b111 with 0b001 active gives 0b110 there.
    const uint32_t words[6] = {
        ieee ? 0u : vdev_bmap_of(b, b->force_active_bitmap),
        ieee ? 0u : vdev_bmap_of(b, b->force_inactive_bitmap),
        ieee ? mlomgr_logical_bmap_to_ieee(b, b->force_active_bitmap) : 0u,
        ieee ? mlomgr_logical_bmap_to_ieee(b, b->force_inactive_bitmap) : 0u,
        cur_ieee,
        valid_ieee & ~cur_ieee,
    };
    for (uint32_t i = 0; i < 6; i++) {
        put32(ev + 20 + 8 * i, WMI_TLV_TAG_ARRAY_UINT32 << 16 | 4u);
        put32(ev + 24 + 8 * i, words[i]);
    }
    // The request counts as answered from here on, even if the send below fails. The IEEE flag
    // stays until the next vdev-form command.
    b->force_flags &= (uint8_t) ~(MLOWMI_FF_PENDING | MLOWMI_FF_ERROR);
    if (!wmi_event_send_bytes(MLOWMI_EVT_CLASS, WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID, ev, sizeof(ev)))
        cmnos_error_trace_record();
}

void resmgr_mlomgr_send_t2lm_event(uint32_t vdev_id, uint32_t status, uint32_t swt_time)
{
    WLAN_LOG(MLOWMI_LOG_MODULE,
             MLOWMI_LOG_INFO,
             "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID status = %d  vdev_id = %d map_swt_time = %u",
             status,
             vdev_id,
             swt_time);
    // The bounds protect the counter table only. An event with a higher vdev id or status is still
    // sent, and one that finds no buffer has already been counted.
    if (vdev_id < 16 && status < 3)
        g_state.ap_t2lm_evts[vdev_id][status]++;
    uint8_t ev[16];
    put32(ev, WMI_TLV_TAG_MLO_AP_T2LM_EVT << 16 | 12u);
    put32(ev + 4, vdev_id);
    put32(ev + 8, status);
    put32(ev + 12, swt_time);
    wmi_evt_buf *e = evt_alloc(sizeof(ev));
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    memcpy(e->payload, ev, sizeof(ev));
    wmi_event_send(e, WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID, sizeof(ev));
}

// Stores a checked set of elements in the vdev and marks its beacon for an update. On false
// nothing has been changed, and the caller must not pass the map on to the partners.
bool resmgr_mlomgr_update_bcast_tid_to_link_map(uint32_t vdev_id, const mlomgr_t2lm_elem *e, uint32_t count,
                                                uint32_t disabled_bmap)
{
    wlan_vdev *vdev = vdev_id < WLAN_VDEV_TBL_SLOTS ? live_vdev(vdev_id) : nullptr;
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    if (info == nullptr || e == nullptr || count < 1 || count > MLOMGR_T2LM_MAX_ELEMS) {
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_ERR,
                 "T2LM_DBG: resmgr_mlomgr_update_bcast_tid_to_link_map  wlan_vdev = %p tid_to_link_ie_info = %p vdev "
                 "id  = %d",
                 (uint32_t)(uintptr_t)vdev,
                 (uint32_t)(uintptr_t)info,
                 vdev_id);
        return false;
    }
    const uint32_t link_id = mlomgr_vdev_logical_link_id(vdev);
    for (uint32_t i = 0; i < count; i++) {
        const mlomgr_t2lm_elem &x = e[i];
        // The control word's bits 0-1 are the direction, bit 2 the default mapping, bit 3 switch
        // time present, bit 4 duration present and bits 8-15 the presence map. A low byte of 0x0A
        // is direction 2 with a switch time.
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID indx = %d dire = %d def_link = %d "
                 "map_swt_tme_pres = %d exp_dur_pres = %d map_pres_ind = %d",
                 i,
                 x.control & 3u,
                 (x.control >> 2) & 1u,
                 (x.control >> 3) & 1u,
                 (x.control >> 4) & 1u,
                 (x.control >> 8) & 0xFFu);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID indx=%d link_id=%d map_swt_time=%u exp_dur=%u "
                 "link_map_size=%d disabled_link_map:0x%x",
                 i,
                 link_id,
                 x.switch_time,
                 x.exp_dur,
                 x.map_size,
                 disabled_bmap);
        WLAN_LOG(MLOWMI_LOG_MODULE,
                 MLOWMI_LOG_INFO,
                 "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID indx = %d control field :0x%x map_swt_time = 0x%x "
                 "exp_dur = 0x%x",
                 i,
                 x.control,
                 x.switch_time,
                 x.exp_dur);
        for (uint32_t t = 0; t < 8; t++)
            WLAN_LOG(MLOWMI_LOG_MODULE,
                     MLOWMI_LOG_INFO,
                     "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID idx:%d ieee[31:16]-hw_tid[15:0] = 0x%x",
                     t,
                     (uint32_t)x.ieee_map[t] << 16 | x.hw_map[t]);
        info->t2lm[i] = x;
    }
    // Elements past the count keep what an earlier map left in them, so readers must go by
    // t2lm_count.
    info->t2lm_count = count;
    info->t2lm_disabled = disabled_bmap;
    info->map_present |= MLOMGR_T2LM_F_PRESENT;
    info->update_flags |= MLOMGR_UPD_BCN_REFRESH | MLOMGR_UPD_ML_IE;
    return true;
}

/* ---- dispatch ------------------------------------------------------------------------------- */

void resmgr_mlomgr_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)len;
    // A command without parsed parts is dropped here, so the functions below can index the array.
    // Ids outside the list are ignored.
    if (tlvs == nullptr)
        return;
    switch (cmd_id) {
    case WMI_MLO_LINK_SET_ACTIVE_CMDID: link_set_active(tlvs); return;
    case WMI_MLO_SETUP_CMDID: mlo_setup(tlvs); return;
    case WMI_MLO_READY_CMDID: mlo_ready(tlvs); return;
    case WMI_MLO_TEARDOWN_CMDID: mlo_teardown(tlvs); return;
    case WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID: peer_t2lm(tlvs); return;
    case WMI_MLO_VDEV_RECONFIG_CMDID: vdev_reconfig(tlvs); return;
    case WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID: ap_vdev_t2lm(tlvs); return;
    case WMI_MLO_SET_BSS_PARAMS_CMDID: set_bss_params(tlvs); return;
    case WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID: pri_umac_migration(tlvs); return;
    default: return;
    }
}

void resmgr_mlomgr_wmi_init(wlan_ctx *dev)
{
    // Must run before the set-up command if the peer budget is to reach the device configuration.
    g_dev = dev;
    wmi_register_dispatch_table(&g_tbl);
}

// Points at the live state, so the values change as further commands arrive.
const mlomgr_wmi_state *resmgr_mlomgr_wmi_state_get(void) { return &g_state; }

void resmgr_mlomgr_wmi_reset(void)
{
    // The timers are disarmed before the state is cleared, because timer_armed is the record of
    // which ones are armed. Once it is zeroed, a later ready arms them anew.
    for (uint32_t i = 0; i < MLOWMI_PDEVS; i++)
        if (g_state.timer_armed[i])
            (void)cmnos_timer_disarm(&g_mlo_timer[i]);
    memset(&g_state, 0, sizeof(g_state));
    // The dispatch table is not withdrawn here, but the device is forgotten, so
    // resmgr_mlomgr_wmi_init has to run again to set it.
    g_dev = nullptr;
    wal_soc *soc = wal_soc_get();
    // The hook is taken out only if it is still the one mlo_setup installed; a different receiver
    // is left in place.
    if (soc->mlo_ipc_rx_hook == resmgr_mlomgr_ipc_rx)
        soc->mlo_ipc_rx_hook = nullptr;
}
