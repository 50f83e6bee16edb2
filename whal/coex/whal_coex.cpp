/*
 * The coexistence records (see whal_coex.h): their allocation at the WHAL
 * attach, the status byte the WLAN layers ask for on every coexistence
 * decision, the event history, the link configuration the coexistence
 * layer hands over, and the coexistence limit on WLAN transmit power.
 *
 * Allocation runs once, in the WHAL attach, before any WLAN thread calls
 * into coexistence; the records are never freed (whal_coex_forget only
 * drops the pointers when the WHAL detaches).
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex"

#include "whal/whal_coex.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

namespace {

// All four stay null until their allocation runs and become null again in whal_coex_forget, so the
// functions below that can run outside that span test them first.
whal_coex_ctx *g_coex_ctx;
whal_coex_cfg *g_coex_cfg;
whal_mci_state *g_mci_state;
whal_pta_stats *g_pta_stats;

/* The MAC whose handle carries the per-MAC coexistence registers. */
const uint8_t g_coex_phy_index = 0;

// Each size is the buffer plus 64 spare bytes: 256 + 64 for the scheduling buffer, 640 + 64 for
// the ring. Aligning moves the start by at most 63 bytes, so the buffer still fits; a change to
// either entry count must be carried over here.
constexpr uint32_t WHAL_COEX_SCHED_ALLOC = 320;
constexpr uint32_t WHAL_COEX_RING_ALLOC = 704;
constexpr uint32_t WHAL_COEX_RING_ARENA = 0;
constexpr uintptr_t WHAL_COEX_ALIGN = 64;

// Rounds up to the next multiple of 64: 0x1004 becomes 0x1040, and 0x1040 stays. The mask works
// only while the alignment is a power of two.
uint8_t *align64(void *p)
{
    return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(p) + WHAL_COEX_ALIGN - 1) & ~(WHAL_COEX_ALIGN - 1));
}

}  // namespace

whal_coex_ctx *whal_coex_ctx_get(void) { return g_coex_ctx; }
whal_coex_cfg *whal_coex_cfg_get(void) { return g_coex_cfg; }
whal_mci_state *whal_mci_state_get(void) { return g_mci_state; }
whal_pta_stats *whal_pta_stats_get(void) { return g_pta_stats; }

whal_coex_ctx *whal_coex_ctx_alloc(void)
{
    // Holds the TLV block across the clearing of the context, which wipes its pointer; otherwise a
    // repeated call would allocate a second block.
    whal_cxc_tlv *tlv = nullptr;
    if (g_coex_ctx == nullptr)
        g_coex_ctx = static_cast<whal_coex_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_coex_ctx), 0));
    else
        tlv = g_coex_ctx->tlv;
    *g_coex_ctx = whal_coex_ctx{};
    if (tlv == nullptr)
        tlv = static_cast<whal_cxc_tlv *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_cxc_tlv), 0));
    *tlv = whal_cxc_tlv{};
    g_coex_ctx->tlv = tlv;
    if (g_coex_cfg == nullptr)
        g_coex_cfg = static_cast<whal_coex_cfg *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_coex_cfg), 0));
    *g_coex_cfg = whal_coex_cfg{};
    // These defaults must follow the clearing above, which also resets any callbacks and power
    // limits stored in the context.
    g_coex_ctx->num_macs = 1;
    g_coex_ctx->cxc_option = 1;
    g_coex_ctx->mac_mask = 0xFF;
    return g_coex_ctx;
}

void whal_coex_attach(void)
{
    // Comes first because it clears the context, and whal_coex_tlv_init needs the TLV block it
    // provides.
    whal_coex_ctx *c = whal_coex_ctx_alloc();
    c->hwsch_opt = 3;
    c->hwsch_w16 = 0xFFFF;
    c->hwsch_w32 = 0x3FFFF;
    c->hwsch_b8 = 0xFF;
    whal_coex_tlv_init(c->tlv);
}

whal_mci_state *whal_mci_state_alloc(void)
{
    // Unlike the context, this record is allocated anew on every call, and an earlier one is no
    // longer reachable through g_mci_state.
    whal_mci_state *st = static_cast<whal_mci_state *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(*st), 0));
    *st = whal_mci_state{};
    st->sched_buf = align64(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_COEX_SCHED_ALLOC, 0));
    memset(st->sched_buf, 0xFE, WHAL_MCI_SCHED_BYTES);
    st->gpm_ring = align64(cmnos_allocram(WHAL_COEX_RING_ARENA, WHAL_COEX_RING_ALLOC, 0));
    // Every word of the ring then equals WHAL_MCI_GPM_EMPTY.
    memset(st->gpm_ring, 0xFE, WHAL_MCI_RING_BYTES);
    memset(st->ind, 0, sizeof(st->ind));
    st->ind_idx = 0;
    cmnos_mutex_init(&st->mutex);
    cmnos_mutex_init(&st->tx_lock);
    st->recovery = 0;
    st->ready = 1;
    // Published last, so whal_mci_state_get does not hand out a record whose buffers and mutexes
    // are not yet set up.
    g_mci_state = st;
    return st;
}

whal_pta_stats *whal_pta_stats_alloc(void)
{
    g_pta_stats = static_cast<whal_pta_stats *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_pta_stats), 0));
    *g_pta_stats = whal_pta_stats{};
    return g_pta_stats;
}

void whal_coex_forget(void)
{
    // The next whal_coex_ctx_alloc sees null pointers and takes new memory from the arena instead
    // of reusing the old records.
    g_coex_ctx = nullptr;
    g_coex_cfg = nullptr;
    g_mci_state = nullptr;
    g_pta_stats = nullptr;
}

uint32_t whal_coex_phy_index(void) { return g_coex_phy_index; }

uint32_t whal_coex_get_status_byte(void)
{
    // A freshly cleared configuration has coex_mac 0, so after the attach this answers 0, not
    // 0xFF, until coex_mac is changed.
    if (g_coex_cfg == nullptr || g_coex_cfg->coex_mac != 0)
        return 0xFF;
    return g_coex_phy_index;
}

void whal_coex_set_log_enable(uint32_t flag)
{
    // Comparing with 0 before the narrowing keeps a flag such as 0x100 from being cut to 0. A call
    // before the MCI state exists is dropped.
    if (g_mci_state != nullptr)
        g_mci_state->coex_active = (uint8_t)(flag != 0);
}

uint32_t whal_coex_log_enable_get(void) { return g_mci_state != nullptr ? g_mci_state->coex_active : 0u; }

void whal_coex_history_add(uint32_t event, uint32_t arg1, uint32_t mac, uint32_t arg3, uint32_t arg4, uint32_t arg5)
{
    whal_coex_ctx *c = g_coex_ctx;
    if (c == nullptr || mac != 0)
        return;
    // The wrap is done on the next add, so between calls hist_idx may be 8, one past the end. The
    // newest entry is at hist_idx - 1, and a reader must treat 8 as slot 0.
    if (c->hist_idx > WHAL_COEX_HIST_ENTRIES - 1)
        c->hist_idx = 0;
    whal_coex_hist *h = &c->hist[c->hist_idx];
    h->tsf = whal_get_global_tsf64(&whal_get_soc_ctx()[0]);
    h->event = event;
    h->arg1 = arg1;
    h->arg3 = arg3;
    h->arg4 = arg4;
    h->arg5 = arg5;
    h->flag = 0;
    c->hist_idx++;
}

void whal_mci_config(whal_mci_cfg_rec rec)
{
    whal_mci_state *st = g_mci_state;
    if (st == nullptr)
        return;
    // Both pointers are kept, not the data behind them, so the caller's records must outlive this
    // state.
    st->cxc_cfg = rec.cxc_cfg;
    st->layer_cfg = rec.layer_cfg;
    st->cfg_word = rec.cfg_word;
    // The limits word is split: 0x00050064 gives poll_limit 100 and limits_hi 5. Bits 24 to 31 are
    // dropped, and poll_delay keeps only its low 16 bits.
    st->poll_limit = (int16_t)(rec.limits & 0xFFFFu);
    st->limits_hi = (uint8_t)(rec.limits >> 16);
    st->poll_delay = (uint16_t)rec.poll_delay;
}

void whal_coex_limit_tx_power(int16_t *power, uint32_t flag)
{
    if (flag != 0 || power == nullptr || g_coex_ctx == nullptr || g_coex_cfg == nullptr)
        return;
    const uint32_t band = g_coex_cfg->coex_band;
    // The range test must precede the array access: an unknown band is 255, while the arrays hold
    // 3 entries.
    if (band >= WHAL_COEX_BANDS || g_coex_ctx->tx_limit_en[band] == 0)
        return;
    // The limit can only lower the power: with a limit of 60, 80 becomes 60 and 40 stays. The
    // comparison is signed, so negative values order correctly.
    if (g_coex_ctx->tx_limit[band] < *power)
        *power = g_coex_ctx->tx_limit[band];
}
