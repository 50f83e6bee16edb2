/*
 * The power-save layer's side of the software beacon miss (see
 * phyrf_swbmiss.h).
 */
#include "phy/phyrf_swbmiss.h"

#include <cstring>

#include "kora/kora.h"

// Works out how many missed beacons count as a miss and writes two histories: detector events go
// into a ring the caller owns, disable-bitmap changes into a fixed ring here. Both overwrite their
// oldest records. Neither writer takes a lock.
#define SWBMISS_VDEV_WORD 3u
#define SWBMISS_VDEV_WORD_MASK 0x3FFFFFFFu
#define SWBMISS_TU_US 1024u
#define SWBMISS_COUNT_MASK 0xFFFu
#define SWBMISS_MODE3_MASK 0xFFu
#define SWBMISS_MODE3_DEFAULT 2u

namespace {
swbmiss_module_hist_rec g_hist[SWBMISS_HIST_RECS];
uint32_t g_hist_next;
}  // namespace

uint32_t swbmiss_GetPsState(const wlan_vdev *vdev)
{
    (void)vdev;
    return 1;
}

void swbmiss_module_history_record(const void *owner, const void *ctx, uint32_t module_id, uint32_t bitmap, uint32_t op)
{
    swbmiss_module_hist_rec &r = g_hist[g_hist_next % SWBMISS_HIST_RECS];
    r.owner = owner;
    r.ctx = ctx;
    r.module_id = module_id;
    r.bitmap = bitmap;
    r.op = op;
    g_hist_next = (g_hist_next + 1) % SWBMISS_HIST_RECS;
}

// Once the ring has wrapped, the next index is also that of the oldest record.
const swbmiss_module_hist_rec *swbmiss_module_history_get(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_hist_next;
    return g_hist;
}

uint64_t wlan_swbmiss_RecordEvent(wlan_swbmiss_evt_ring *ring, const void *vdev_rec, uint8_t code, uint32_t value_a,
                                  uint32_t value_b)
{
    const uint64_t now = kora_timer_get_ticks();
    if (ring == nullptr)
        return now;
    const uint16_t i = ring->next;
    // A count of 0 also ends here, as no index is below it.
    if (ring->recs == nullptr || i >= ring->count) {
        ring->next = 0;
        return now;
    }
    // With 4 records, index 2 advances to 3 and index 3 to 0.
    ring->next = (int16_t)(i + 1) < (int32_t)ring->count ? (uint16_t)(i + 1) : 0u;
    wlan_swbmiss_evt_rec &r = ring->recs[i];
    r.time = now;
    r.value_b = value_b;
    r.value_a = value_a;
    uint32_t w = 0;
    if (vdev_rec != nullptr)
        memcpy(&w, static_cast<const uint8_t *>(vdev_rec) + 4 * SWBMISS_VDEV_WORD, sizeof(w));
    // Without a vdev record the word stays 0.
    r.vdev_word = w & SWBMISS_VDEV_WORD_MASK;
    r.code = code;
    return now;
}

uint32_t wlan_swbmiss_GetBmissCount(const wlan_swbmiss_bmiss_cfg *cfg)
{
    if (cfg == nullptr)
        return 1;
    uint32_t n;
    if (cfg->mode == WLAN_SWBMISS_MODE_SPAN && cfg->span_us != 0) {
        if (cfg->bi_tu == 0)
            return 1;
        // A span of 10000000 us at 100 TU gives 10000000 / 102400 = 97 beacons.
        n = (cfg->span_us / ((uint32_t)cfg->bi_tu * SWBMISS_TU_US)) & SWBMISS_COUNT_MASK;
    } else if (cfg->mode == WLAN_SWBMISS_MODE_SPAN) {
        // Only the low byte counts, so 0x100 also takes the default.
        n = cfg->count_mode3 & SWBMISS_MODE3_MASK;
        if (n == 0)
            n = SWBMISS_MODE3_DEFAULT;
    } else {
        n = cfg->count & SWBMISS_COUNT_MASK;
    }
    return n != 0 ? n : 1u;
}
