/*
 * Receive rate and puncture statistics of EHT PPDUs (wal_rx_punct_ext.h).
 *
 * The receive status walk calls the EHT decode once per EHT PPDU after the
 * integrated statistics; both steps read only the rate record.
 */
#include "ext_radio/wal/wal_rx_punct_ext.h"

#include <cstdint>

#include "ext_radio/wal/wal_pdev_param_ext.h"
#include "ext_radio/wal/wal_umac_rec_ext.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_rx_punct_ext"

#define WAL_RX_PUNCT_LOG_MODULE 5u
#define WAL_RX_PUNCT_LOG_ERR 1u

namespace {

wal_rx_punct_stats g_stats[WAL_RX_PUNCT_PDEVS];

/* Punctured count 0-6 to mode; 0xFF: no mode. */
constexpr uint8_t k_count_mode[7] = {0, 1, 2, 0xFF, 3, 0xFF, 4};

// The result 0 covers both the bandwidths below 80 MHz and any index above 4; the caller takes it
// as nothing to derive.
uint32_t subchannels_of(uint32_t bw)
{
    switch (bw) {
    case WAL_RATE_BW_80: return 4;
    case WAL_RATE_BW_160: return 8;
    case WAL_RATE_BW_320: return 16;
    default: return 0;
    }
}

}  // namespace

bool wal_rx_punct_mode_derive(uint32_t rate_info, uint32_t bitmap, uint32_t bw, uint32_t *mode)
{
    *mode = WAL_PUNCT_NONE;
    const uint32_t field = rate_info >> WAL_RX_RATE_INFO_SUBCHAN_SHIFT & WAL_RX_RATE_INFO_SUBCHAN_MASK;
    const uint32_t occupied = static_cast<uint32_t>(__builtin_popcount(bitmap & 0xFFFFu));
    const uint32_t total = subchannels_of(bw);
    // These cases succeed with mode 0. The last test also keeps the subtraction below from
    // wrapping.
    if (field != WAL_RX_RATE_INFO_SUBCHAN_VALID || occupied == 0 || total == 0 || occupied > total)
        return true;
    // Only the number of occupied subchannels counts, not their position. At 160 MHz a bitmap of
    // 0x00FC has six occupied, so count is 2 and the mode is 2; 0x001F has five, so count is 3,
    // which has no mode.
    const uint32_t count = total - occupied;
    // sizeof equals the number of entries only while the table's elements are single bytes. The
    // range test must come first, as it guards the index.
    if (count >= sizeof k_count_mode || k_count_mode[count] == 0xFF) {
        WLAN_LOG(WAL_RX_PUNCT_LOG_MODULE,
                 WAL_RX_PUNCT_LOG_ERR,
                 "RX punctured count invalid: err %d count %d bw %d",
                 WAL_RX_PUNCT_ERR_VALUE,
                 count,
                 bw);
        return false;
    }
    *mode = k_count_mode[count];
    return true;
}

void wal_rc_rx_rate_decode_eht(uint32_t pdev_id, wal_rx_rate_rec *rec)
{
    if (rec == nullptr)
        return;
    uint32_t mode;
    if (wal_rx_punct_mode_derive(rec->rate_info, rec->subchan_bitmap, rec->bw, &mode)) {
        rec->punct_mode = static_cast<uint8_t>(mode);
        const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, rec->nss, rec->mcs);
        // A bandwidth index above 4 passes the derivation with mode 0, so the checked lookup is
        // needed here; wal_rate_lookup_by_bw would assert.
        const uint16_t rix = wal_rate_lookup_checked(code, rec->bw, mode);
        rec->rate_code = code;
        rec->rix = rix;
        const uint32_t gi = rec->rate_info >> WAL_RX_RATE_INFO_GI_SHIFT & WAL_RX_RATE_INFO_GI_MASK;
        // The mask limits gi to 0 to 3, the four GI columns of a row. The rix test comes before
        // the table access, and a code without a row gives 0 kbit/s.
        rec->rate_kbps = rix <= WAL_RATE_EXT_LAST_RIX ? wal_rate_table_ext.rows[rix].kbps[gi] : 0u;
    }
    // This runs after a failed derivation too. The update derives the mode again from the raw
    // fields instead of trusting punct_mode, which an invalid count leaves unwritten.
    wal_rc_rx_punct_stats_update(pdev_id, rec);
}

void wal_rc_rx_punct_stats_update(uint32_t pdev_id, const wal_rx_rate_rec *rec)
{
    if (rec == nullptr || pdev_id >= WAL_RX_PUNCT_PDEVS)
        return;
    uint32_t mode;
    if (!wal_rx_punct_mode_derive(rec->rate_info, rec->subchan_bitmap, rec->bw, &mode))
        return;
    // A successful derivation gives a mode of 0 to 4, which fits the five counters.
    g_stats[pdev_id].by_mode[mode]++;
}

const wal_rx_punct_stats *wal_rx_punct_stats_get(uint32_t pdev_id)
{
    // The pointer refers to the live counters, not to a snapshot, so the values go on changing
    // under the caller.
    return pdev_id < WAL_RX_PUNCT_PDEVS ? &g_stats[pdev_id] : nullptr;
}

void wal_rx_punct_stats_forget(void)
{
    for (wal_rx_punct_stats &s : g_stats)
        s = wal_rx_punct_stats{};
}

bool wal_rx_eht_rate_ext(wal_pdev *pdev, const wal_rx_ppdu_status *rec, uint16_t rate_code, uint32_t bw, uint32_t *kbps)
{
    if (rec == nullptr || kbps == nullptr)
        return false;
    wal_rx_rate_rec r{};
    // The record's field is 16 bits wide, which still holds the GI code and the bitmap field, the
    // only parts the decode reads.
    r.rate_info = rec->phy_flags;
    r.subchan_bitmap = rec->subchan_bitmap;
    r.bw = static_cast<uint8_t>(bw);
    r.mcs = static_cast<uint8_t>(wal_rc_mcs(rate_code));
    r.nss = static_cast<uint8_t>(wal_rc_nss(rate_code));
    // The preset matters when the punctured count is invalid: the decode then leaves rix alone,
    // and the test below turns it into false. *kbps is not written in that case.
    r.rix = WAL_RATE_NONE;
    // Without a pdev the id is the first one out of range, so the rate is still decoded but the
    // PPDU is counted nowhere.
    wal_rc_rx_rate_decode_eht(pdev != nullptr ? pdev->mac_id : WAL_RX_PUNCT_PDEVS, &r);
    if (r.rix > WAL_RATE_EXT_LAST_RIX)
        return false;
    *kbps = r.rate_kbps;
    return true;
}

void ext_wal_hooks_install(void)
{
    wal_rx_eht_rate_hook = wal_rx_eht_rate_ext;
    ext_umac_rec_hooks_install();
    ext_pdev_param_hooks_install();
}
