// libFuzzer target of what 802.11az ranging takes from stations and the
// MAC: records {kind, length, bytes}.  Kind 0 and 1 are an LMR body of that
// length with immediate (0) or delayed (1) feedback, its transmitter one of
// ten stations (the record's first byte); kind 2 is an NDPA frame of that
// length (bytes 10-15, the transmitter, are made one of the ten stations
// when the first byte's bit 7 is clear); kind 3 is a message 38 whose id
// (2-4), code and second byte are the first bytes and whose data is one of
// the pool's sequence contexts (with the next bytes written into its flags
// and token) or none; kind 4 cleans a station's entry; kind 5 sets a
// station's current and previous tokens and measurement flags; kind 6 is
// an announcement the MAC answered: its arrival and the answer's
// departure (two words, little-endian), then the frame (its transmitter
// made one of the ten stations as for kind 2); kind 7 is the transmit
// status of a response the MAC generated: the first transmit-status word's
// low byte, the second word's low byte, the PPDU information's first word
// (four bytes) and second word's low byte, its ranging byte, its address
// (one of the ten stations), a byte whose bits 0-3 give the PPDU
// information, the location information, the integrity bytes and the
// frame's first two words, then the location information's 112 bytes and
// the 24 integrity bytes as far as the record holds them.  Each frame
// sits in a heap block of exactly its length, so that a read past it is a
// finding; no report may be longer than its half, and once every entry of
// the peer table is cleaned every sequence context must be back in the
// pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_ctxt.h"
#include "whal/whal_rtt.h"

namespace {

alignas(64) uint8_t g_soc_mem[4u << 20];
wal_pdev g_pdev;
wal_peer g_peer;
constexpr uint32_t kStations = 10;

void on_report(void *, uint32_t, uint8_t *h, uint32_t len)
{
    if (len > WAL_RTT_REPORT_HALF_BYTES - WAL_RTT_REPORT_START)
        abort();
    volatile uint8_t x = h[WAL_RTT_REPORT_START + len - 1];
    (void)x;
}
void on_ind(void *, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t) {}
void on_status(void *, uint32_t kind, void *data)
{
    if (kind > RTT_11AZ_ST_IND || data == nullptr)
        abort();
}

void station(uint32_t i, uint8_t mac[6])
{
    const uint8_t base[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x50};
    memcpy(mac, base, 6);
    mac[5] = (uint8_t)(0x50 + i % kStations);
}

rtt_ctxt *g_c;

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    _wal_rtt_psoc_init(nullptr);
    (void)_wal_rtt_attach(&g_pdev);
    _wal_rtt_init(&g_pdev, on_ind, on_report, nullptr, nullptr, on_status);
    g_c = wal_rtt_ctxt_get(&g_pdev);
    g_peer.pdev = &g_pdev;
    g_peer.sw_peer_id = 0xFFFF;
}

uint8_t *copy(const uint8_t *p, size_t n)
{
    uint8_t *f = static_cast<uint8_t *>(malloc(n != 0 ? n : 1));
    if (n != 0)
        memcpy(f, p, n);
    return f;
}

void lmr(const uint8_t *p, size_t n, uint32_t immediate)
{
    uint8_t hdr[24] = {0xD0};
    station(n != 0 ? p[0] : 0u, hdr + 10);
    uint8_t *f = copy(p, n);
    uint32_t collected = 0;
    (void)wal_rtt_11az_lmr_rx_hdl(&g_pdev, f, (uint32_t)n, hdr, sizeof(hdr), immediate, &collected);
    free(f);
}

void ndpa(const uint8_t *p, size_t n)
{
    uint8_t *f = copy(p, n);
    if (n >= 16 && (f[0] & 0x80u) == 0)
        station(f[0], f + 10);
    (void)wal_rtt_11az_process_ndpa_rx(&g_peer, f, (uint32_t)n);
    free(f);
}

void answered(const uint8_t *p, size_t n)
{
    if (n < 8)
        return;
    uint32_t toa, tod;
    memcpy(&toa, p, 4);
    memcpy(&tod, p + 4, 4);
    uint8_t *f = copy(p + 8, n - 8);
    if (n - 8 >= 16 && (f[0] & 0x80u) == 0)
        station(f[0], f + 10);
    (void)wal_rtt_11az_air_ndpa_rx(&g_pdev, f, (uint32_t)(n - 8), toa, tod);
    free(f);
}

void status(const uint8_t *p, size_t n)
{
    wal_rtt_rx_ind_msg m{};
    m.id = 2u + (n != 0 ? p[0] % 3u : 0u);
    m.pdev = &g_pdev;
    m.sw_peer_id = 0xFFFF;
    m.a = n > 1 ? p[1] : 0;
    m.b = n > 2 ? p[2] : 0;
    if (n > 3 && (p[3] & 1u)) {
        uint8_t mac[6];
        station(p[3] >> 1, mac);
        if (rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(g_c, mac)) {
            if (n > 7)
                memcpy(&s->flags, p + 4, 4);
            m.data = s;
        }
    }
    _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
}

void tokens(const uint8_t *p, size_t n)
{
    if (n < 4)
        return;
    uint8_t mac[6];
    station(p[0], mac);
    if (rtt_11az_seq_ctxt *s = wal_rtt_find_peer_entry(g_c, mac)) {
        s->ndpa_dia_tkn = p[1];
        s->flags = (p[3] & 1u) ? RTT_11AZ_SF_LOC_INFO_VALID : 0u;
    }
    if (rtt_11az_seq_ctxt *s = wal_rtt_11az_get_prev_ctxt(g_c, mac)) {
        s->ndpa_dia_tkn = p[2];
        s->flags = (p[3] & 2u) ? RTT_11AZ_SF_LOC_INFO_VALID : 0u;
    }
}

void resp_report(const uint8_t *p, size_t n)
{
    if (n < 10)
        return;
    const uint32_t txs[2] = {p[0], p[1]};
    whal_rtt_ppdu_info info{};
    memcpy(&info.word0, p + 2, 4);
    info.word1 = p[6];
    info.ranging = p[7];
    station(p[8], info.addr);
    const uint8_t has = p[9];
    size_t at = 10;
    uint8_t *loc = nullptr, *integ = nullptr;
    if ((has & 2u) && n - at >= WHAL_RTT_LOC_INFO_BYTES) {
        loc = copy(p + at, WHAL_RTT_LOC_INFO_BYTES);
        at += WHAL_RTT_LOC_INFO_BYTES;
    }
    if ((has & 4u) && n - at >= WHAL_RTT_INTEGRITY_BYTES)
        integ = copy(p + at, WHAL_RTT_INTEGRITY_BYTES);
    const uint32_t hdr[2] = {p[0] & 0xFu, (uint32_t)p[1] << 4 | 0xD0u << 12};
    const whal_rtt_11az_tlvs t = {txs, (has & 1u) ? &info : nullptr, loc, integ};
    (void)ar_wal_rtt_11az_resp_report(&g_pdev, &t, (has & 8u) ? hdr : nullptr);
    free(loc);
    free(integ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    _wal_report_type2_buffer_init(&g_pdev, 0, 36, 2);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        size_t len = data[at + 1];
        at += 2;
        if (len > size - at)
            len = size - at;
        const uint8_t *p = data + at;
        at += len;
        switch (kind % 8) {
        case 0: lmr(p, len, 1); break;
        case 1: lmr(p, len, 0); break;
        case 2: ndpa(p, len); break;
        case 3: status(p, len); break;
        case 4: {
            uint8_t mac[6];
            station(len != 0 ? p[0] : 0u, mac);
            wal_rtt_11az_ctxt_clean(g_c, mac);
            break;
        }
        case 5: tokens(p, len); break;
        case 6: answered(p, len); break;
        default: resp_report(p, len); break;
        }
        if (wal_rtt_11az_pool_free_count(g_c) > WAL_RTT_11AZ_BUFS)
            abort();
    }
    _wal_report_type2_buffer_done(&g_pdev);
    /* every entry, of the ten stations and of any transmitter an NDPA
     * named */
    for (const rtt_11az_peer_entry &e : g_c->az->peers) {
        uint8_t mac[6];
        memcpy(mac, e.mac, 6);
        wal_rtt_11az_ctxt_clean(g_c, mac);
    }
    if (wal_rtt_11az_pool_free_count(g_c) != WAL_RTT_11AZ_BUFS)
        abort();
    return 0;
}
