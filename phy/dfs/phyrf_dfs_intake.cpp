/*
 * The radar pulse intake: the PHY-error buffers of the PCSS radar ring
 * parsed into pulse events and queued for the detector.  See
 * phyrf_dfs_radar.h.
 *
 * A buffer is the hardware's: its summary is read only when the buffer
 * holds it, and an FFT report that would lie past the buffer's end is not
 * read (the buffers lent are DFS_PHYERR_BUF_BYTES long, so of the loop
 * reports, which start at 8240, none is read from them).
 */
#include <cstring>

#include "chips/int/phy.h"
#include "phy/dfs/phyrf_dfs_config.h"
#include "phy/dfs/phyrf_dfs_internal.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/hca_HwComponent.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"

#define DFS_LOG_MODULE 3u
#define DFS_LOG_LEVEL 4u
/* The baseband pcssIf commands that read a ring's completed elements and
 * give them back. */
#define DFS_PCSSIF_READ 0x1107u
#define DFS_PCSSIF_RELEASE 0x1109u

void phyrf_dfs_detector_reset(void);

namespace {

dfs_pulse_event g_events[DFS_EVENTS];
dfs_pulse_event *g_free;
dfs_pulse_event *g_head;
dfs_pulse_event **g_tail = &g_head;
bool g_events_ready;
dfs_stats g_stats;
uint32_t g_flow;
uint32_t g_last_ts;
bool g_have_ts;
bool g_holdoff;
uint64_t g_holdoff_t;
bool g_busy;
uint32_t g_debug;
uint8_t g_dump_count;

void events_init()
{
    if (g_events_ready)
        return;
    g_free = nullptr;
    for (uint32_t i = DFS_EVENTS; i-- > 0;) {
        memset(&g_events[i], 0, sizeof g_events[i]);
        g_events[i].next = g_free;
        g_free = &g_events[i];
    }
    g_head = nullptr;
    g_tail = &g_head;
    g_events_ready = true;
}

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t bits(uint32_t w, uint32_t lo, uint32_t n) { return (w >> lo) & ((1u << n) - 1u); }
int16_t sign11(uint32_t v) { return (int16_t)((v & 0x400u) != 0 ? (int32_t)v - 0x800 : (int32_t)v); }

}  // namespace

void dfs_parse_radar_summary(const uint8_t *b, dfs_radar_summary *s)
{
    const uint32_t w0 = rd32(b), w1 = rd32(b + 4), w2 = rd32(b + 8), w3 = rd32(b + 12), w4 = rd32(b + 16);
    s->ts = w0;
    s->length = (uint16_t)bits(w1, 0, 16);
    s->tag = (uint8_t)bits(w1, 24, 8);
    s->det = (uint8_t)bits(w2, 0, 2);
    s->fft_count = (uint8_t)bits(w2, 2, 3);
    s->radar_check = (uint16_t)bits(w2, 5, 16);
    s->seg_id = (uint8_t)bits(w2, 21, 1);
    s->rssi = (uint8_t)bits(w2, 22, 8);
    s->is_chirp = bits(w2, 15, 2) == 3u ? 1u : 0u;
    s->agc_event = (uint8_t)bits(w3, 0, 6);
    s->sidx = sign11(bits(w3, 12, 11));
    s->total_gain = (uint16_t)bits(w4, 0, 10);
    s->delta_peak = (uint8_t)bits(w4, 10, 6);
    s->delta_diff = (uint8_t)bits(w4, 16, 4);
    s->is_max_pw = (uint8_t)bits(w4, 20, 1);
    s->dur = (uint16_t)bits(w4, 22, 10);
}

void dfs_parse_fft_report(const uint8_t *b, dfs_fft_report *r)
{
    const uint32_t w0 = rd32(b), w1 = rd32(b + 4), w2 = rd32(b + 8), w3 = rd32(b + 12), w4 = rd32(b + 16);
    r->ts = w0;
    r->tag = (uint8_t)bits(w1, 24, 8);
    r->det = (uint8_t)bits(w2, 0, 2);
    r->fft_num = (uint8_t)bits(w2, 2, 3);
    r->radar_check = (uint16_t)bits(w2, 5, 14);
    r->peak_sidx = sign11(bits(w2, 19, 11));
    r->base_pwr = (uint16_t)bits(w3, 3, 9);
    r->total_gain = (uint8_t)bits(w3, 12, 8);
    r->num_str_bins_ib = (uint8_t)bits(w4, 0, 8);
    r->peak_mag = (uint16_t)bits(w4, 8, 10);
    r->relpwr = (uint8_t)bits(w4, 25, 7);
}

/* ---- what the detector shares ------------------------------------------------------------------ */

dfs_pulse_event *dfs_int::event_take(void)
{
    dfs_pulse_event *e = g_head;
    if (e == nullptr)
        return nullptr;
    g_head = e->next;
    if (g_head == nullptr)
        g_tail = &g_head;
    g_stats.queue_len--;
    return e;
}

void dfs_int::event_free(dfs_pulse_event *e)
{
    memset(e, 0, sizeof *e);
    e->next = g_free;
    g_free = e;
}

void dfs_int::event_queue(dfs_pulse_event *e)
{
    e->next = nullptr;
    *g_tail = e;
    g_tail = &e->next;
    g_stats.queue_len++;
}

void dfs_int::reset_eventq(void)
{
    events_init();
    while (dfs_pulse_event *e = event_take())
        event_free(e);
}

void dfs_int::flow_set(uint32_t bit) { g_flow |= 1u << bit; }
void dfs_int::flow_clear(uint32_t bit) { g_flow &= ~(1u << bit); }
uint32_t dfs_int::flow_word(void) { return g_flow; }
void dfs_int::flow_end_buffer(void)
{
    g_stats.last_flow = g_flow;
    g_flow &= (1u << 25) | (1u << 26);
}
void dfs_int::holdoff_start(void)
{
    g_holdoff = true;
    g_holdoff_t = cmnos_time_us();
}
dfs_stats &dfs_int::stats(void) { return g_stats; }

const dfs_stats *phyrf_dfs_stats_get(void) { return &g_stats; }
uint32_t phyrf_dfs_flow_get(void) { return g_flow; }

/* ---- the intake -------------------------------------------------------------------------------- */

namespace {

/* The raw words of a buffer: words 0..5, then nine groups of six words at
 * 6 + 512 g and the two words at 510 + 512 g and 511 + 512 g, each only
 * when it lies inside the buffer. */
void raw_dump(const uint8_t *buf, uint32_t len)
{
    WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "FFT_RAW START \n");
    auto word = [&](uint32_t w) {
        if ((uint64_t)w * 4u + 4u <= len)
            WLAN_LOG(DFS_LOG_MODULE,
                     DFS_LOG_LEVEL,
                     "FFT_RAW %p 0x%x \n",
                     (uint32_t)(uintptr_t)(buf + 4u * w),
                     rd32(buf + 4u * w));
    };
    for (uint32_t w = 0; w < 6; w++)
        word(w);
    for (uint32_t g = 0; g < 9; g++) {
        for (uint32_t w = 6 + 512 * g; w < 12 + 512 * g; w++)
            word(w);
        word(510 + 512 * g);
        word(511 + 512 * g);
    }
    WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "FFT_RAW END \n");
}

void fft_dump(const dfs_fft_report &r)
{
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "DFS_DUMPS ts=%d fft_num=%d radar_check=%d total_gain=%d base_pwr=%d peak_sidx=%i relpwr=%d peak_mag=%d "
             "num_str_bins_ib=%d\n",
             r.ts,
             r.fft_num,
             r.radar_check,
             r.total_gain,
             r.base_pwr,
             (uint32_t)(int32_t)r.peak_sidx,
             r.relpwr,
             r.peak_mag,
             r.num_str_bins_ib);
}

/* The pulse's summary as a radar indication of detection mode 3. */
void summary_indication(const dfs_radar_summary &s)
{
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "DFS_DUMP radar summary detection_mode=%d  timestamp=%d pulse_rssi=%d is_chirp=%d sidx=%d\n",
             3u,
             s.ts,
             s.rssi,
             s.is_chirp,
             (uint32_t)(int32_t)s.sidx);
    const uint32_t rec[DFS_RADAR_REC_WORDS] = {
        0, 3, s.dur, 0, s.rssi, s.seg_id, s.ts, 0, s.is_chirp, s.radar_check, (uint32_t)(int32_t)s.sidx};
    dfs_int::report_record(rec);
}

/* The summary check: false rejects the pulse. */
bool check_pulse_summary(const dfs_radar_summary &s)
{
    if (g_have_ts && s.ts == g_last_ts) {
        dfs_int::flow_set(DFS_FLOW_DUP_TS);
        return false;
    }
    if ((g_debug & DFS_DBG_SUMMARY_DUMP) != 0) {
        g_dump_count++;
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS ts=%d diff_ts=%d sidx=%i dur=%d chirp=%d det=%d radar_check=%d agc_event=%d rssi=%d ",
                 s.ts,
                 s.ts - g_last_ts,
                 (uint32_t)(int32_t)s.sidx,
                 s.dur,
                 s.is_chirp,
                 s.det,
                 s.radar_check,
                 s.agc_event,
                 s.rssi);
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS ts=%d delta_peak=%d delta_diff=%d total_gain=%d is_max_pw=%d ",
                 s.ts,
                 s.delta_peak,
                 s.delta_diff,
                 s.total_gain,
                 s.is_max_pw);
    }
    g_last_ts = s.ts;
    g_have_ts = true;
    if ((g_debug & DFS_DBG_SUMMARY_IND) != 0)
        summary_indication(s);
    if (s.tag != DFS_SUMMARY_TAG) {
        dfs_int::flow_set(DFS_FLOW_TAG);
        return false;
    }
    if (g_holdoff) {
        if (cmnos_time_us() - g_holdoff_t < DFS_HOLDOFF_US) {
            dfs_int::flow_set(DFS_FLOW_HOLDOFF);
            return false;
        }
        g_holdoff = false;
    }
    return true;
}

uint32_t intake(uint8_t pdev_id, const uint8_t *buf, uint32_t len, uint32_t ring)
{
    if (ring != DFS_PHYERR_RING || buf == nullptr)
        return 0;
    if (phyrf_dfs_domain_get() == 0 || phyrf_dfs_chan_get()->freq == 0)
        return 0;
    events_init();
    g_stats.buffers++;
    if ((g_debug & DFS_DBG_RAW_DUMP) != 0)
        raw_dump(buf, len);
    if (len < DFS_FFT0_OFF) {
        g_stats.rejected++;
        return 0;
    }
    dfs_radar_summary s;
    dfs_parse_radar_summary(buf, &s);
    if (!check_pulse_summary(s)) {
        g_stats.rejected++;
        return 0;
    }
    dfs_int::flow_set(DFS_FLOW_SUMMARY);
    dfs_fft_report first = {};
    if (len >= DFS_FFT0_OFF + 20u) {
        dfs_parse_fft_report(buf + DFS_FFT0_OFF, &first);
        if ((g_debug & DFS_DBG_SUMMARY_DUMP) != 0)
            fft_dump(first);
    }
    int16_t psidx_diff = 0;
    for (uint32_t k = 0; k < s.fft_count; k++) {
        const uint64_t off = DFS_FFT_LOOP_OFF + (uint64_t)DFS_FFT_LOOP_STEP * k;
        if (off + 20u > len)
            break;
        dfs_fft_report r;
        dfs_parse_fft_report(buf + off, &r);
        if ((g_debug & DFS_DBG_FFT_DUMP) != 0)
            fft_dump(r);
        if (k == 0)
            psidx_diff = (int16_t)(r.peak_sidx - 4 * first.peak_sidx);
    }
    dfs_pulse_event *e = g_free;
    if (e == nullptr)
        return 0;
    g_free = e->next;
    memset(e, 0, sizeof *e);
    e->re_ts = s.ts;
    e->re_rssi = s.rssi;
    e->re_dur = (uint8_t)s.dur;
    e->re_chanindex = phyrf_dfs_ctx_id();
    e->re_flags = 8;
    e->re_sidx = s.sidx;
    e->re_delta_peak = s.delta_peak;
    e->re_delta_diff = s.delta_diff;
    e->re_psidx_diff = psidx_diff;
    e->re_chirp = s.is_chirp;
    e->re_det = 0;
    dfs_int::event_queue(e);
    g_stats.queued++;
    if (!g_busy) {
        g_busy = true;
        dfs_int::process_radarevent(pdev_id);
        g_busy = false;
    }
    return 1;
}

}  // namespace

uint32_t dfs_process_phyerr_buffer(uint8_t pdev_id, const uint8_t *buf, uint32_t len, uint32_t ring)
{
    const uint32_t r = intake(pdev_id, buf, len, ring);
    dfs_int::flow_end_buffer();
    return r;
}

uint32_t dfs_process_ring(phyrf_phy_ctx *phy, uint8_t pdev_id, uint32_t ring)
{
    if (phy == nullptr || ring < 2 || ring > 4)
        return 0;
    dfs_int::flow_set(DFS_FLOW_RING);
    /* Ring 2's handler, the TLV object's handler of ring 3, ring 4's. */
    if (ring == 2)
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMP Dfs0Sighandler pHandle=%d ipc_ring_id=%d\n", pdev_id, ring);
    else if (ring == 3)
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMP Dfs1Sighandler pHandle=%d ipc_ring_id=%d\n", pdev_id, ring);
    else
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMP Dfs2Sighandler pHandle=%d ipc_ring_id=%d\n", pdev_id, ring);
    /* The ring's completed elements come through the baseband's pcssIf
     * commands 0x1107 (read) and 0x1109 (give back); a baseband without a
     * component answers with no element. */
    uint32_t total = 0;
    for (;;) {
        uint32_t count = DFS_PHYERR_BUFS;
        uint32_t rd[3] = {hcaPtrWord(phy), ring, hcaPtrWord(&count)};
        const uint32_t e = hcaBbSend(DFS_PCSSIF_READ, rd, 3);
        if (e == 0 || e == HCA_CMD_UNKNOWN || count == 0 || count > DFS_PHYERR_BUFS)
            break;
        for (uint32_t i = 0; i < count; i++) {
            const uint64_t bus = phyrf_pcss_ipc_elem_get(e + 8u * i) & PHY_PCSS_ELEM_ADDR_MASK & ~PHY_PCSS_ELEM_HANDED;
            const uint32_t v = platform_phys_to_virt(bus);
            if (v == PLAT_PHYS_TO_VIRT_NONE || v == 0) {
                g_stats.no_region++;
                continue;
            }
            if (ring == DFS_PHYERR_RING)
                (void)dfs_process_phyerr_buffer(
                    pdev_id, reinterpret_cast<const uint8_t *>((uintptr_t)v), PHYRF_PCSS_IPC_BUF_BYTES, ring);
        }
        uint32_t rel[3] = {hcaPtrWord(phy), ring, count};
        (void)hcaBbSend(DFS_PCSSIF_RELEASE, rel, 3);
        total += count;
    }
    return total;
}

void phyrf_dfs_ring_prime(phyrf_phy_ctx *phy)
{
    /* The radar detector attaches with board data of the 5 GHz band, whose
     * rings include the PHY-error buffer ring. */
    if (phy != nullptr && phyrf_pcss_ipc_area(phy) == 0)
        (void)phyrf_pcss_ipc_setup(phy, PHY_PCSS_RINGSET_OFF, 2u);
}

void phyrf_dfs_busy_set(uint32_t on) { g_busy = on != 0; }
void phyrf_dfs_debug_set(uint32_t switches) { g_debug = switches; }
uint32_t phyrf_dfs_debug_get(void) { return g_debug; }

void phyrf_dfs_radar_reset(void)
{
    g_events_ready = false;
    events_init();
    memset(&g_stats, 0, sizeof g_stats);
    g_flow = 0;
    g_last_ts = 0;
    g_have_ts = false;
    g_holdoff = false;
    g_holdoff_t = 0;
    g_busy = false;
    g_debug = 0;
    g_dump_count = 0;
    phyrf_pcss_ipc_reset();
    phyrf_dfs_detector_reset();
    phyrf_dfs_config_reset();
}
