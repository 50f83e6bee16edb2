// libFuzzer target of what the DFS, the bandwidth hand-off and the DPD
// packet layout take from outside: byte 0 picks the PHY mode of the
// pdev's channel, bytes 1-6 its primary, first and second centre
// (little-endian halves) and byte 7 its flag bits 12-13 and the
// sub-channels in use; then radar records of 12 bytes (pdev index byte,
// flags byte, detector, segment, chirp, a spare byte, a 32-bit offset and
// two more flag bytes) are detected and put on the NOL, the NOL is checked
// with the input's halves as a frequency list, and the remaining bytes go
// as a bandwidth TLV train (whole TLVs, as the ring reader hands them)
// and a DPD request.  Nothing may read past a
// table, leave a list inconsistent or take more than 24 NOL entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_seq.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[1u << 20];
wal_pdev g_pdev;
uint8_t g_frame[WAL_HALPHY_MPDU_BYTES];

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    wal_dfs_pdev_attach(&g_pdev);
    wal_tx_halphy_attach(&g_pdev, g_frame, 0x1000);
}

uint16_t half(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

void noop_cb(void *) {}

void check_nol()
{
    const wal_dfs_pdev_ctx *d = wal_dfs_pdev_ctx_get(&g_pdev);
    uint32_t n = 0;
    wal_dfs_nol_entry *const *link = &d->head;
    for (const wal_dfs_nol_entry *e = d->head; e != nullptr; e = e->next) {
        if (e->back != link || e < d->pool || e >= d->pool + WAL_DFS_NOL_POOL || ++n > WAL_DFS_NOL_POOL)
            abort();
        link = &e->next;
    }
    if (n != d->nol_count || d->tail != link)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 8)
        return 0;
    wal_dfs_calls_reset();
    wal_dfs_pdev_ctx *d = wal_dfs_pdev_ctx_get(&g_pdev);
    d->radar_cb = noop_cb;
    g_pdev.cur_chan = wal_channel{};
    g_pdev.cur_chan.phy_mode = data[0];
    g_pdev.cur_chan.mhz = half(data + 1);
    g_pdev.cur_chan.band_center_freq1 = half(data + 3);
    g_pdev.cur_chan.band_center_freq2 = half(data + 5);
    g_pdev.cur_chan.flags = (uint32_t)(data[7] & 3u) << 12;
    d->enabled_subchans = (uint16_t)(0xFFFFu >> (data[7] >> 4));
    size_t off = 8;
    for (uint32_t i = 0; i < 40 && off + 12 <= size; i++, off += 12) {
        const uint8_t *r = data + off;
        int32_t o;
        memcpy(&o, r + 6, 4);
        wal_dfs_radar_event ev{r[0], (uint32_t)r[1] << 8 | r[10], r[2], r[3], r[11], r[4], o};
        wal_dfs_radar_ind(&ev);
        wal_dfs_process_radar_ind(&g_pdev, &ev);
        check_nol();
    }
    std::vector<uint32_t> freqs;
    for (size_t k = 0; k + 1 < size && freqs.size() < 80; k += 2)
        freqs.push_back(half(data + k));
    (void)wal_dfs_nol_check(&g_pdev, freqs.data(), (uint32_t)freqs.size(), nullptr);
    wal_dfs_nol_expire(&g_pdev, ~0ull);
    check_nol();
    if (wal_dfs_nol_count(&g_pdev) != 0)
        abort();
    /* the rest as status TLVs of one FES and as a DPD request */
    const size_t rest = size - (off < size ? off : size);
    std::vector<uint32_t> w((rest + 3) / 4 + 1, 0);
    memcpy(w.data(), data + (size - rest), rest);
    const size_t words = w.size() - 1;
    /* A TLV as the ring reader hands it: whole, its length within the
     * bytes; the second starts after the first. */
    auto whole = [&](size_t at) { return at + 2 <= words && at + 2 + (((w[at] >> 10) & 0xFFFu) + 3u) / 4u <= words; };
    if (whole(0)) {
        const size_t second = 2 + (((w[0] >> 10) & 0xFFFu) + 3u) / 4u;
        seq_ctrl seq{};
        seq.state.bw_update_pending = 1;
        (void)tx_send_bw_status_handoff(
            &g_pdev, nullptr, &seq, w.data(), whole(second) ? w.data() + second : nullptr, nullptr);
    }
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(&g_pdev);
    memset(h->request, 0, sizeof(h->request));
    memcpy(h->request, data + (size - rest), rest < sizeof(h->request) ? rest : sizeof(h->request));
    wal_tx_halphy_send_pkt(h);
    if (h->plan.n_mpdus > 0 && h->plan.total_bytes > WAL_HALPHY_MAX_MPDUS * (WAL_HALPHY_MPDU_BYTES + 4u))
        abort();
    return 0;
}
