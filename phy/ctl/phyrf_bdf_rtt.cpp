/*
 * The board-data object's ranging delay: the chip class's base delay of
 * the current channel's dynamic bandwidth and the request's packet
 * bandwidth, preamble and HE-LTF kind, with the offset of 2.4 GHz modes.
 * The request comes from the ranging code with host input in it: a
 * preamble, HE-LTF kind or packet bandwidth out of range answers 0
 * delays.
 */
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define RTT_LOG_MODULE 12u
#define RTT_LOG_LEVEL 3u

namespace {

constexpr uint32_t k_pkt_bw_alias = 6, k_pkt_bw_160 = 3, k_max_he_ltf = 3, k_ps_per_unit = 100;
constexpr uint32_t k_chan_flags_narrow = 0x3u;
/* The PHY device library's 11az delay entry and its argument blocks. */
constexpr uint32_t k_11az_delay_entry = 43, k_11az_header_bytes = 16, k_11az_param_bytes = 44;

/* The dynamic bandwidth class of the channel. */
uint32_t dynamic_bw(const wal_channel &c)
{
    if ((c.flags & k_chan_flags_narrow) != 0 || phyrf_bdf_ModeIn(PHYRF_BDF_MC_20, c.phy_mode))
        return 0;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_40, c.phy_mode))
        return 1;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, c.phy_mode))
        return 2;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, c.phy_mode) || phyrf_bdf_ModeIn(PHYRF_BDF_MC_80_80, c.phy_mode))
        return 3;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, c.phy_mode))
        return 5;
    return 0;
}

}  // namespace

uint32_t HcaHwComponentRf_bdf_v2::ChipRttDelay(uint32_t b, uint32_t p, uint32_t d, uint32_t i, uint32_t h, int16_t *out)
{
    (void)b, (void)p, (void)d, (void)i, (void)h;
    if (out != nullptr)
        *out = 0;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetRTTDelays(const phyrf_bdf_rtt_req *req, uint32_t d, uint32_t *out)
{
    if (out == nullptr || req == nullptr)
        return 0;
    *out = 0;
    if (req->preamble < 1 || req->preamble > 3) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - Invalid preamble: %d; return 0 delays", req->preamble);
        return 0;
    }
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const uint32_t b = dynamic_bw(c);
    const uint32_t p = req->pkt_bw == k_pkt_bw_alias ? k_pkt_bw_160 : req->pkt_bw;
    if (b < p) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - pktBw %d is not valid in dynamicBw %d", p, b);
        return 0;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_LEVEL,
             "RTT - phy%d chainNum: %d txRxIdx: %d, dynBw: %d, preamble: %d, heLtf: %d, pktBw: %d, whalRate: %d",
             0u,
             (uint32_t)req->chain,
             d,
             b,
             req->preamble,
             req->he_ltf,
             p,
             req->rate);
    if (req->he_ltf > k_max_he_ltf)
        return 0;
    int16_t base = 0;
    if (ChipRttDelay(b, p, d, req->preamble - 1, req->he_ltf, &base) == 0)
        return 0;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - base=%d", (int32_t)base);
    int32_t total = base;
    if (!phyrf_bdf_ModeIn(PHYRF_BDF_MC_5G6G, c.phy_mode)) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - apply 2G 6us offset = %d\n", PHYRF_BDF_RTT_2G_OFFSET);
        total += (int32_t)PHYRF_BDF_RTT_2G_OFFSET;
    }
    *out = (uint32_t)total * k_ps_per_unit;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - delayPs=%d ps", *out);
    return 1;
}

uint32_t HcaHwComponentRf_bdf_v2::ProgramRttDelays11azVreg(uint32_t handle)
{
    if (handle == 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - pHandle passed NULL");
        return 0;
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_LEVEL, "RTT - ProgramRttDelays11azVreg");
    /* The PHY input record's 11az delay entry, with a cleared header and
     * parameter block. */
    uint8_t header[k_11az_header_bytes] = {}, params[k_11az_param_bytes] = {};
    return phyDevCallG(k_11az_delay_entry, header, params) == 1 ? 1u : 0u;
}
