/*
 * The baseband's rtt sub-component (hca_HwComponentBb.h).
 *
 * Each operation that reaches the hardware binds the PHY handle of its
 * first argument word and runs one PHY device operation with the shared
 * phyInput: 343 (RTT INI or vreg), 340 (CFR/CIR capture INI), 339 (capture
 * configuration) and 341 (802.11az integrity thresholds).  Records arrive
 * as address words; a null record or a word that names no PHY context of
 * this image reaches no hardware and answers 0.  Called on the PHY/RF
 * thread and the WHAL's ranging set-up; no lock.
 */
#include <cstring>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"

#define RTT_SUB_LOG_MODULE 3u
#define RTT_SUB_LOG_LEVEL 4u

namespace {

constexpr uint32_t k_api_rtt = 343, k_api_cfr = 340, k_api_capture = 339, k_api_11az = 341;
/* Field offsets of the chip layer's RTT configuration record. */
constexpr uint32_t CFG_BYTES = 16, CFG_BURST = 3, CFG_FRAME = 4, CFG_VREG = 8, CFG_LMR = 9, CFG_PEER = 10, CFG_AID = 12,
                   CFG_INDEX = 14, CFG_ASSOC = 15;
/* The 802.11az record of the chip layer: the thresholds from byte 20. */
constexpr uint32_t AZ_BYTES = 40, AZ_AT = 20;
/* Bytes of the CFR and capture records the chip layer reads. */
constexpr uint32_t CFR_BYTES = 12, CFR_FLAGS_AT = 6, CAP_ENABLE_AT = 4, CAP_FLAG_AT = 10;

uint32_t run(phyrf_phy_ctx *h, uint32_t api, void *rec)
{
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), rec, nullptr, api);
}

void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* 0x305: the peer's vreg through the RTT INI's vreg request. */
uint32_t set_peer_vreg(phyrf_phy_ctx *h, const uint8_t *r)
{
    const uint32_t peer = (uint32_t)r[2] | (uint32_t)r[3] << 8, aid = (uint32_t)r[4] | (uint32_t)r[5] << 8;
    WLAN_LOG(RTT_SUB_LOG_MODULE,
             RTT_SUB_LOG_LEVEL,
             "setsepeerIDAID:setVreg %x,isImrEncrypted %x,swPeerID %x, aidRSID %x, vregindex %x, isAssoc %x",
             1u,
             r[1],
             peer,
             aid,
             r[0],
             r[6]);
    uint8_t cfg[CFG_BYTES] = {};
    cfg[CFG_VREG] = 1;
    cfg[CFG_LMR] = r[1] & 1u;
    wr16(&cfg[CFG_PEER], peer);
    wr16(&cfg[CFG_AID], aid);
    cfg[CFG_INDEX] = r[0];
    cfg[CFG_ASSOC] = r[6] & 1u;
    return run(h, k_api_rtt, cfg);
}

}  // namespace

uint32_t HcaHwComponentBbBase_rtt::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    (void)nargs;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    const uint32_t id = frame->cmdId;
    if (id == 0x300)
        return hcaPtrWord(this);
    phyrf_phy_ctx *h = hcaBbPhyOfWord(a[0]);
    const uint8_t *r = hcaWordPtr<const uint8_t>(a[1]);
    if (h == nullptr || r == nullptr)
        return 0;
    switch (id) {
    case 0x302: {
        /* Byte 0: bit 0 per-burst, bit 1 per-frame capture; bytes 1-3 the
         * per-burst fields. */
        uint8_t cfg[CFG_BYTES] = {r[1], r[2], r[3]};
        cfg[CFG_BURST] = r[0] & 1u;
        cfg[CFG_FRAME] = (r[0] >> 1) & 1u;
        return run(h, k_api_rtt, cfg) == 1 ? 1u : 0u;
    }
    case 0x303: {
        uint8_t cfr[CFR_BYTES] = {};
        for (uint32_t i = 0; i < 4; i++)
            cfr[CFR_FLAGS_AT + i] = (r[0] >> i) & 1u;
        return run(h, k_api_cfr, cfr) == 1 ? 1u : 0u;
    }
    case 0x304: {
        uint8_t cap[CFR_BYTES] = {};
        cap[CAP_ENABLE_AT] = (r[0] >> 7) & 1u;
        cap[CAP_FLAG_AT] = (r[0] >> 5) & 1u;
        (void)run(h, k_api_capture, cap);
        return 0;
    }
    case 0x305: return set_peer_vreg(h, r);
    case 0x308: {
        uint8_t az[AZ_BYTES] = {};
        memcpy(&az[AZ_AT], r, HCA_RTT_11AZ_REC_BYTES);
        return run(h, k_api_11az, az);
    }
    default: return 0; /* 0x301, 0x306 and 0x307 do nothing */
    }
}
