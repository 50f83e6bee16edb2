/*
 * The TPC health monitor (see phyrf_tpc_hm.h).
 */
#include "phy/tpc/phyrf_tpc_hm.h"

#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define TPC_HM_LOG_MODULE 3u
#define TPC_HM_LOG_LEVEL 4u

namespace {

phyrf_tpc_hm g_hm[PHYRF_MAX_PHYS];

/* The first chain of a mask (chain 0 for an empty one). */
uint32_t first_chain(uint32_t mask)
{
    for (uint32_t c = 0; c < 4; c++)
        if (mask & (1u << c))
            return c;
    return 0;
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

void log_pair(const phyrf_tpc_hm_entry &prev, const phyrf_tpc_hm_entry &cur)
{
    WLAN_LOG(TPC_HM_LOG_MODULE,
             TPC_HM_LOG_LEVEL,
             "TPC_HM: Abnormality latest_tgt_pwr[prev] %d latest_glut_idx[prev] %d latest_dac_gain[prev] %d",
             (int32_t)prev.tgt,
             (uint32_t)prev.glut,
             (uint32_t)prev.dac);
    WLAN_LOG(TPC_HM_LOG_MODULE,
             TPC_HM_LOG_LEVEL,
             "TPC_HM: Abnormality latest_tgt_pwr[cur] %d latest_glut_idx[cur] %d latest_dac_gain[cur] %d",
             (int32_t)cur.tgt,
             (uint32_t)cur.glut,
             (uint32_t)cur.dac);
}

}  // namespace

phyrf_tpc_hm *phyrf_tpc_hm_get(phyrf_phy_ctx *phy)
{
    const uint32_t id = phy != nullptr ? phy->phy_id : 0u;
    return id < PHYRF_MAX_PHYS ? &g_hm[id] : nullptr;
}

void phyrf_tpc_hm_reset(void)
{
    for (phyrf_tpc_hm &h : g_hm)
        h = phyrf_tpc_hm{};
}

void phyrf_tpc_HmGlutUpdate(phyrf_phy_ctx *phy, uint32_t glutIdx, const int16_t *pwr, int16_t tgtPwr, uint32_t dacGain,
                            const wal_rate_tbl *tbl, uint32_t rtIdx)
{
    phyrf_tpc_hm *h = phyrf_tpc_hm_get(phy);
    if (h == nullptr || pwr == nullptr)
        return;
    const uint32_t phyId = phy != nullptr ? phy->phy_id : 0u;
    const int16_t p = pwr[first_chain(phyrf_reset_struct_get()->curRxMask)];
    const phyrf_tpc_hm_entry prev = h->ring[h->cur];
    if (h->updates != 0 && prev.pwr == p && prev.glut == (uint8_t)glutIdx)
        return;
    const uint16_t rateCode =
        tbl != nullptr && rtIdx < tbl->n_rows && rtIdx < RATE_TABLE_SIZE ? tbl->rows[rtIdx].rate_code : uint16_t{0};
    h->cur = (uint8_t)((h->cur + 1u) % PHYRF_TPC_HM_RING);
    phyrf_tpc_hm_entry &e = h->ring[h->cur];
    e = {p, tgtPwr, (uint8_t)glutIdx, (uint8_t)dacGain, rateCode, (uint16_t)rtIdx, cmnos_time_ms()};
    h->updates++;
    if (h->dbg != 0)
        WLAN_LOG(
            TPC_HM_LOG_MODULE,
            TPC_HM_LOG_LEVEL,
            "TPC_HM updated phyID %d cur_idx %d latest_glut_idx %d tx_pwr_perchain %d latest_tgt_pwr %d rateCode %d "
            "rtIdx %d ",
            phyId,
            (uint32_t)h->cur,
            (uint32_t)e.glut,
            (int32_t)e.pwr,
            (int32_t)e.tgt,
            (uint32_t)e.rateCode,
            (uint32_t)e.rtIdx);
    if (h->updates == 1)
        return; /* nothing before it to compare with */
    h->pwrdel += e.pwr - prev.pwr;
    h->tgtdel += e.tgt - prev.tgt;
    if (e.dac != prev.dac || magnitude(h->pwrdel) >= h->threshold || magnitude(h->tgtdel) >= h->threshold) {
        WLAN_LOG(TPC_HM_LOG_MODULE,
                 TPC_HM_LOG_LEVEL,
                 "TPC_HM_FILTER phyID %d latest_glut_idx %d tx_pwr_perchain %d latest_tgt_pwr %d rateCode %d rtIdx %d "
                 "pwrdel %d tgtdel %d",
                 phyId,
                 (uint32_t)e.glut,
                 (int32_t)e.pwr,
                 (int32_t)e.tgt,
                 (uint32_t)e.rateCode,
                 (uint32_t)e.rtIdx,
                 h->pwrdel,
                 h->tgtdel);
        h->pwrdel = h->tgtdel = 0;
    }
    if (e.glut == 0 || prev.glut == 0 || e.dac == 0 || prev.dac == 0)
        return;
    const bool lower_pick = e.glut < prev.glut || (e.glut == prev.glut && e.dac < prev.dac);
    const bool higher_pick = e.glut > prev.glut || (e.glut == prev.glut && e.dac > prev.dac);
    if (e.tgt > prev.tgt && lower_pick) {
        h->abnormal++;
        WLAN_LOG(TPC_HM_LOG_MODULE, TPC_HM_LOG_LEVEL, "TPC_HM: Abnormality in GLUT pickup Tx pwr increase case");
        log_pair(prev, e);
    } else if (e.tgt < prev.tgt && higher_pick) {
        h->abnormal++;
        WLAN_LOG(TPC_HM_LOG_MODULE, TPC_HM_LOG_LEVEL, "TPC_HM: Abnormality in GLUT pickup Tx pwr decrease case");
        log_pair(prev, e);
    }
}
