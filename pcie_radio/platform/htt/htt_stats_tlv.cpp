/*
 * The statistics producers of the PCIe-radio image (see htt_stats_tlv.h).
 */
#include "pcie_radio/platform/htt/htt_stats_tlv.h"

#include "kora/kora.h"
#include "pcie_radio/wal/wal_htt_pdev.h"

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/* The first pdev of the request's bitmap (bit n: pdev n - 1; bit 0, the
 * soc, names the first). */
uint32_t pdev_of(const htt_stats_req *req)
{
    for (uint32_t b = 1; b < 8; b++)
        if (req->pdev_mask & 1u << b)
            return b - 1;
    return 0;
}

}  // namespace

void htt_stats_type4(htt_stats_req *req)
{
    if (req->reset)
        return;
    uint32_t mask = req->param[0];
    if (mask == 0 || __builtin_popcount(mask) > static_cast<int>(HTT_STATS_ITEMS))
        mask = (1u << HTT_STATS_ITEMS) - 1;
    const uint32_t item = static_cast<uint32_t>(__builtin_ctz(mask));
    if (item >= HTT_STATS_ITEMS)
        return;
    uint8_t *t = wal_htt_stats_buf_reserve(req, 12);
    if (t == nullptr) {
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
        return;
    }
    put32(t, HTT_STATS_TAG_ITEM_TIME | 8u << 12);
    put32(t + 4, wal_htt_pdev_mac_id(pdev_of(req)) & 0xFFu);
    put32(t + 8, static_cast<uint32_t>(kora_timer_get_ticks() * 1000000ull / KORA_TICKS_PER_SEC));
    wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
}

void htt_stats_producers_register(void) { htt_stats_producer_register(4, htt_stats_type4); }
