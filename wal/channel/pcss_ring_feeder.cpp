/*
 * The PCSS capture ring feeder (see pcss_ring_feeder.h).
 *
 * Driven on the pdev's real-time thread by the capture signals (through
 * direct_dma_ring_feed and the spectral and wifi-radar signal handlers), by
 * the direct-DMA ring when new host buffers reached the input ring (the
 * initial feed), by spectral scan before it triggers (stale discard) and
 * around MAC resets (suspend and resume).
 *
 * A completed slot is moved only when a fresh buffer can take its place and
 * the output ring has room; otherwise the engine gets the slot back with the
 * same buffer and the capture in it is lost (counted).  The output-ring
 * entries a pass reserves are committed by the done callback once the host
 * tail has moved; entries still reserved from an earlier pass are counted
 * again by the next one.
 */
#undef FW_SRC_NAME
// Swaps filled capture buffers for fresh ones between three kinds of ring: the input ring of empty
// host buffers, the PHY's capture rings and the output ring of filled buffers.
// pcss_ring_feeder_prime gives a capture ring its first buffers; from then on
// pcss_ring_feeder_handle_ipc replaces completed elements one for one through reap_ring and
// reports them through done_cb. The live, posted and parked flags of a ring tell whether its
// elements sit in the engine or in staging, and prime, suspend and resume steer by them. No lock
// is taken here, so calls on one feeder must not overlap.
#define FW_SRC_NAME "pcss_ring_feeder"

#include "wal/pcss_ring_feeder.h"

#include <cstring>

#include "chips/int/phy.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_pcss.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/util/ring_if.h"

#define PCSS_LOG_MODULE 5u
#define PCSS_LOG_INFO 3u
#define PCSS_LOG_ERR 1u

namespace {

// One switch for all feeders; it gates only pcss_ring_status_print, not the other log lines.
uint32_t g_debug;

// Bounds num_rings before the per-ring arrays are indexed; check_more and reap_ring rely on their
// caller having passed this test.
bool rings_ok(const pcss_ring_feeder *f)
{
    return f != nullptr && f->num_rings >= 1 && f->num_rings <= PCSS_FEEDER_MAX_RINGS;
}

bool ftm_mode() { return platform_get_fw_mode() == PLAT_FW_MODE_FTM; }

/* Rings 5, 6 and 7 are not posted in factory-test mode. */
bool ftm_skips_post(uint32_t ring) { return ring >= PHY_PCSS_RING_SPECTRAL0 && ring <= PHY_PCSS_RING_SPECTRAL0 + 2u; }

// Sets the handed bit in place, leaving empty (zero) entries zero. The host ring reader drops an
// address that already carries this bit.
void mark_handed(uint64_t *e, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (e[i] != 0)
            e[i] |= PHY_PCSS_ELEM_HANDED;
}

/* Step 2 of a pass: whether a ring had more than one completed element. */
bool check_more(pcss_ring_feeder *f)
{
    if (f->num_rings < 2)
        return false;
    for (uint32_t i = 0; i < f->num_rings; i++) {
        const uint32_t ring = f->ring_id[i];
        // n goes in as the most to look for and comes back as the number of completed elements.
        uint32_t n = pcss_ring_size(ring);
        (void)hcaBbCmd_pcssIf_1107(f->phy, ring, &n);
        if (n != 0)
            hcaBbCmd_pcssIf_1112(f->phy, ring, hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_TAIL));
        if ((uint16_t)n > 1)
            return true;
    }
    return false;
}

/* One reap of capture ring i (steps 3.4 to 3.9); returns the elements moved. */
uint32_t reap_ring(pcss_ring_feeder *f, uint32_t i)
{
    const uint32_t ring = f->ring_id[i];
    const uint32_t s = pcss_ring_size(ring);
    pcss_feeder_stats &st = f->stats[i];
    uint32_t moved_total = 0;
    // Goes round again while completed elements remain or the ring wrapped. The branches that
    // cannot move anything set count to 0, which ends the loop instead of spinning on an empty
    // input ring or a full output ring.
    for (;;) {
        (void)phyrf_GetTrxParam6OfPhy(f->phy_id == 1 ? 1u : 0u);
        uint32_t count = s;
        uint64_t *done = hcaBbCmd_pcssIf_1107(f->phy, ring, &count);
        pcss_ring_status_print(f, i, 1, 0);
        bool again = false;
        if (count == 0 || done == nullptr) {
            st.nothing++;
            count = 0;
        } else {
            // Peeking moves the input ring's peek index, so the old value is kept to undo the peek
            // if the output ring has no room.
            const uint32_t in_saved = ring_if_get_peek_idx(f->in_ring);
            uint32_t fresh_n = count;
            auto *fresh = static_cast<uint64_t *>(ring_if_peek(f->in_ring, &fresh_n));
            if (fresh_n == 0 || fresh == nullptr) {
                st.no_fresh++;
                hcaBbCmd_pcssIf_1109(f->phy, ring, count);
                ring_if_set_peek_idx(f->in_ring, in_saved);
                count = 0;
            } else {
                // The amount can shrink at each step: with 5 completed elements, 3 fresh buffers
                // and room for 2, m is 2, one peeked buffer goes back and count ends at 3 for the
                // next round.
                uint32_t m = fresh_n;
                auto *out = static_cast<uint64_t *>(ring_if_reserve(f->out_ring, &m));
                if (m == 0 || out == nullptr) {
                    st.no_room++;
                    hcaBbCmd_pcssIf_1109(f->phy, ring, count);
                    ring_if_set_peek_idx(f->in_ring, in_saved);
                    count = 0;
                } else {
                    mark_handed(fresh, m);
                    // The filled addresses must be copied out before the fresh ones overwrite the
                    // same slots, and both copies must come before the slots are returned to the
                    // engine below.
                    memcpy(out, done, 8u * m);
                    memcpy(done, fresh, 8u * m);
                    ring_if_advance(f->in_ring, m, 0);
                    hcaBbCmd_pcssIf_1109(f->phy, ring, m);
                    // Only m buffers were consumed; pulling the peek index back to the release
                    // index makes the peeked but unused ones available again.
                    ring_if_set_peek_idx(f->in_ring, ring_if_get_release_idx(f->in_ring));
                    hcaBbCmd_pcssIf_1112(f->phy, ring, hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_TAIL));
                    count -= m;
                    f->parked[i] = 0;
                    st.moved += m;
                    moved_total += m;
                    // A zero here means the ring wrapped, so another round is made even when count
                    // has reached 0.
                    if (hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_WRAP) == 0) {
                        WLAN_LOG(PCSS_LOG_MODULE,
                                 PCSS_LOG_INFO,
                                 "SSCAN : PHY %d PCSS ring %d wrap around condition hit pcss_re_reap %d",
                                 f->phy_id,
                                 ring,
                                 1);
                        again = true;
                    }
                    if (count != 0)
                        WLAN_LOG(PCSS_LOG_MODULE,
                                 PCSS_LOG_INFO,
                                 "SSCAN : PHY %d ring %d has %u elements remaining",
                                 f->phy_id,
                                 ring,
                                 count);
                }
            }
        }
        pcss_ring_status_print(f, i, 1, 1);
        if (!again && count == 0)
            return moved_total;
    }
}

}  // namespace

uint32_t pcss_ring_size(uint32_t ring_id) { return PHY_PCSS_RING_SIZE(ring_id); }

void pcss_ring_debug_set(uint32_t on) { g_debug = on; }

void pcss_ring_status_print(pcss_ring_feeder *f, uint32_t i, uint32_t value, uint32_t event)
{
    if (!g_debug || !rings_ok(f) || i >= f->num_rings)
        return;
    const uint32_t ring = f->ring_id[i];
    const uint32_t s = pcss_ring_size(ring);
    const uint16_t head = (uint16_t)hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_HEAD);
    const uint16_t tail = (uint16_t)hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_TAIL);
    // Indexes run over s + 1 slots. With s = 7, head = 1 and tail = 6, the 16-bit difference is
    // 65531; adding 8 wraps it to 3 in use, which leaves 4 free.
    uint16_t in_use = (uint16_t)(head - tail);
    if (head < tail)
        in_use = (uint16_t)(in_use + s + 1u);
    const uint16_t free_n = (uint16_t)(s - in_use);
    // Events 0 and 1 mark the start and end of a reap round, event 2 a prime.
    static const char k_event_char[3] = {'>', '<', '@'};
    WLAN_LOG(PCSS_LOG_MODULE,
             PCSS_LOG_INFO,
             "pcss_ring_status_print: PHY %d ring %d event %c%u head_idx %u tail_idx %u num_avail %u num_free %u",
             f->phy_id,
             ring,
             event < 3 ? (uint32_t)k_event_char[event] : (uint32_t)'?',
             value,
             head,
             tail,
             in_use,
             free_n);
}

// Feeds each ring that has no buffers yet, all or nothing per ring. The result speaks for the last
// ring only; a shortage on an earlier one shows in the log, and that ring is tried again on the
// next call.
int pcss_ring_feeder_prime(pcss_ring_feeder *f)
{
    if (!rings_ok(f))
        return PCSS_FEED_OK;
    int result = PCSS_FEED_OK;
    for (uint32_t i = 0; i < f->num_rings; i++) {
        const bool last = i + 1 == f->num_rings;
        pcss_ring_status_print(f, i, 0, 2);
        // A live ring counts as fed once posted, a suspended one once its elements wait in
        // staging; this keeps repeated calls from taking buffers twice.
        const bool fed = (f->live[i] && f->posted[i]) || (!f->live[i] && f->parked[i]);
        if (fed) {
            if (last)
                result = PCSS_FEED_DONE_ALREADY;
            continue;
        }
        const uint32_t ring = f->ring_id[i];
        const uint32_t need = pcss_ring_size(ring) + 1u;
        const uint32_t saved = ring_if_get_peek_idx(f->in_ring);
        uint32_t have = need;
        auto *e = static_cast<uint64_t *>(ring_if_peek(f->in_ring, &have));
        if (have < need || e == nullptr) {
            WLAN_LOG(PCSS_LOG_MODULE,
                     PCSS_LOG_ERR,
                     "PHY %d ring %d needs %u elements; have %u",
                     f->phy_id,
                     ring,
                     need,
                     have);
            // A short ring takes nothing: the peeked buffers stay in the input ring for a later
            // ring or call.
            ring_if_set_peek_idx(f->in_ring, saved);
            if (last)
                result = PCSS_FEED_SHORT;
            continue;
        }
        if (f->live[i]) {
            mark_handed(e, need);
            if (!(ftm_mode() && ftm_skips_post(ring)))
                hcaBbCmd_pcssIf_1104(f->phy, ring, e, need);
            // Set even when factory-test mode skips the post, so the ring counts as fed from here
            // on.
            f->posted[i] = 1;
        } else {
            // While suspended the engine is not touched; resume posts these elements from staging.
            memcpy(f->staging[i], e, 8u * need);
            f->staged[i] = (uint8_t)need;
            f->parked[i] = 1;
        }
        ring_if_advance(f->in_ring, need, 0);
        if (last)
            result = PCSS_FEED_OK;
    }
    return result;
}

// Repeats passes over the rings as long as the check before a pass found a ring with more than one
// completed element. Returns what done_cb returns, or 0 when nothing moved or no callback is set.
uint32_t pcss_ring_feeder_handle_ipc(pcss_ring_feeder *f)
{
    if (!rings_ok(f))
        return 0;
    // Stays set until done_cb has returned; both ways out below clear it.
    f->busy = 1;
    uint32_t total = 0;
    bool more;
    do {
        more = check_more(f);
        const bool single = !more;
        bool ended = false;
        for (uint32_t i = 0; i < f->num_rings && !ended; i++) {
            pcss_feeder_stats &st = f->stats[i];
            st.passes++;
            // A lone ring that is not ready ends the pass before any reap, though the pass is
            // still counted.
            if (f->num_rings == 1 && single &&
                hcaBbCmdSel_pcssIf_1115(f->phy, f->ring_id[i], PHYRF_PCSS_SEL_READY) == 0) {
                ended = true;
                more = false;
                break;
            }
            // A circular history of pass times in microseconds, cut to 32 bits; hist_idx is the
            // next slot to write.
            st.hist[st.hist_idx] = (uint32_t)cmnos_time_us();
            st.hist_idx = (st.hist_idx + 1u) % PCSS_FEEDER_HIST;
            hcaBbCmd_pcssIf_110B(f->phy, f->ring_id[i]);
            total += reap_ring(f, i);
        }
    } while (more);
    // When nothing moved, entries still reserved from an earlier pass stay uncommitted until a
    // pass that moves something.
    if (total == 0 || f->done_cb == nullptr) {
        f->busy = 0;
        return 0;
    }
    const uint32_t w = ring_if_get_index(f->out_ring, RING_IF_IDX_COMMIT);
    const uint32_t s = ring_if_get_index(f->out_ring, RING_IF_IDX_RESERVE);
    const uint32_t entries = f->out_ring->slots;
    WLAN_LOG(PCSS_LOG_MODULE,
             PCSS_LOG_INFO,
             "pcss_ring_feeder_handle_ipc : head = %u shadow_head = %u and num_elems = %u for out_ring",
             w,
             s,
             entries);
    // Counts from the commit index to the reserve index, so leftovers are included: with 8
    // entries, w = 6 and s = 1 the result is (1 + 8 - 6) % 8 = 3. Equal indexes would give 0
    // although elements moved, so total is used then.
    const uint32_t n = s == w ? total : (s + entries - w) % entries;
    WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_INFO, "pcss_ring_feeder_handle_ipc : num elems_dmaed = %u for out_ring", n);
    const uint32_t r = f->done_cb(f->done_arg, n);
    f->busy = 0;
    return r;
}

// Returns completed slots to the engine with their old buffers, so old captures are dropped
// without using the input or output ring.
void pcss_ring_feeder_discard_stale(pcss_ring_feeder *f)
{
    if (!rings_ok(f))
        return;
    for (uint32_t i = 0; i < f->num_rings; i++) {
        const uint32_t ring = f->ring_id[i];
        const uint32_t s = pcss_ring_size(ring);
        if (s == 0)
            continue;
        uint32_t total = 0;
        // A second round is made only if the first hit the wrap; the limit of two keeps a running
        // capture from holding the loop.
        for (uint32_t round = 0; round < 2; round++) {
            uint32_t n = s;
            (void)hcaBbCmd_pcssIf_1107(f->phy, ring, &n);
            hcaBbCmd_pcssIf_1109(f->phy, ring, n);
            total += n;
            if (hcaBbCmdSel_pcssIf_1113(f->phy, ring, PHYRF_PCSS_SEL_WRAP) != 0)
                break;
        }
        WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_INFO, "SSCAN: Stale buffers discarded for IPC ring id %d: %d", ring, total);
    }
}

// Takes posted elements back from the engine into staging. A second call leaves the staged copy
// alone, because the ring is then parked and no longer posted.
void pcss_ring_feeder_suspend(pcss_ring_feeder *f)
{
    if (!rings_ok(f))
        return;
    for (uint32_t i = 0; i < f->num_rings; i++) {
        // Cleared even for a ring with no elements, so that a prime before the resume parks its
        // buffers instead of posting them.
        f->live[i] = 0;
        if (!f->posted[i] || f->parked[i])
            continue;
        uint32_t n = pcss_ring_size(f->ring_id[i]);
        hcaBbCmd_pcssIf_1105(f->phy, f->ring_id[i], f->staging[i], &n);
        f->staged[i] = (uint8_t)n;
        f->parked[i] = 1;
        f->posted[i] = 0;
    }
}

// Posts what suspend or prime left in staging, using the count stored with it. A ring with nothing
// parked only becomes live, and the next prime can post to it directly.
void pcss_ring_feeder_resume(pcss_ring_feeder *f)
{
    if (!rings_ok(f))
        return;
    for (uint32_t i = 0; i < f->num_rings; i++) {
        f->live[i] = 1;
        if (!f->parked[i] || f->posted[i])
            continue;
        hcaBbCmd_pcssIf_1104(f->phy, f->ring_id[i], f->staging[i], f->staged[i]);
        f->posted[i] = 1;
        f->parked[i] = 0;
    }
}
