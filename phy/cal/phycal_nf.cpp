/*
 * The noise-floor calibration: the measurement with the CCA power
 * detectors, the read-back and load of the results, continuous tracking,
 * fixed values and the status log.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

#define NF_LOG(fmt, ...)                                                                                               \
    do {                                                                                                               \
        if (phyCalDbgFlags & PHYCAL_DBG_NF)                                                                            \
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__);                             \
    } while (0)

constexpr uint32_t NF_CTRL = 0x2001D0u, NF_CONT = 0x2001D4u, NF_START = 0x200B70u, NF_LOAD = 0x2001E0u;
constexpr uint32_t NF_LOADED = 0x20C0A0u, NF_MIRROR = 0x20C090u, NF_MIN = 0x20C300u, NF_AVG = 0x20C320u;
constexpr uint32_t REQ_BYTES = 44u;
constexpr uint32_t ACC_MIN = 64u, ACC_LOAD = 256u, ACC_AVG = 1024u;
constexpr uint32_t HW_DONE = 1u, HW_TIMEOUT = 2u;

struct nfReq {
    uint8_t b[REQ_BYTES];
    uint32_t flags() const { return phyRd32(b + 12); }
    uint32_t type() const { return phyRd32(b + 20); }
    uint8_t *src() const { return (uint8_t *)(uintptr_t)phyRd32(b + 28); }
};

bool copy_req(const uint8_t *p, nfReq *r)
{
    if (p == nullptr)
        return false;
    memcpy(r->b, p, REQ_BYTES);
    return true;
}

uint32_t n_regs(const phyInput *in)
{
    static const uint8_t kRegs[5] = {1, 1, 2, 4, 8};
    return kRegs[cal_bw_class(in->bwCode)];
}

void reg_access(phyInput *in, const nfReq &q, uint32_t type, uint8_t *dst)
{
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return;
    const uint32_t n = n_regs(in);
    NF_LOG("phyNFCal nRegToAccess = %d bwCode = %d", n, in->bwCode);
    if (type == ACC_LOAD) {
        const uint8_t *src = q.src();
        if (src == nullptr)
            return;
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t v = phyRd32(src + 32u * c + 4u * i);
                cal_wr(base + NF_LOADED + c * 0x1000u + 4u * i, v);
                if (i == 0)
                    cal_wr(base + NF_MIRROR + c * 0x1000u, v);
                NF_LOG("phyNFCal: Cal result(avg) write phyId[%d] chain[%d] write[%d] = 0x%08x, %d %d ",
                       in->phyId,
                       c,
                       i,
                       v,
                       v & 0xFFFFu,
                       v >> 16);
            }
        cal_field(base + NF_LOAD, 0, 8, q.b[32]);
        return;
    }
    if (dst == nullptr)
        return;
    const uint32_t from = type == ACC_MIN ? NF_MIN : type == ACC_AVG ? NF_AVG : NF_LOADED;
    for (uint32_t c = 0; c < 2; c++)
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t v = cal_rd(base + from + c * 0x1000u + 4u * i);
            phyWr32(dst + 32u * c + 4u * i, v);
            NF_LOG("phyNFCal: %s phyId[%d] chain[%d] read[%d] = 0x%08x, %d %d",
                   type == ACC_MIN   ? "Cal result minCCA"
                   : type == ACC_AVG ? "Cal result avgCCA"
                                     : "NF Read",
                   in->phyId,
                   c,
                   i,
                   v,
                   v & 0xFFFFu,
                   v >> 16);
        }
}

void thresholds(uint32_t base, uint32_t code)
{
    cal_field(base + NF_CTRL, 16, 8, code);
    cal_field(base + NF_CTRL, 24, 8, code);
    cal_set(base + NF_CTRL, 1u << 8);
}

uint32_t hw_sequence(uint32_t base, uint32_t flags, uint32_t ccaMax)
{
    if (flags & (1u << 11)) {
        thresholds(base, 0x82);
        cal_set(base + NF_CONT, 1u);
        NF_LOG("phyNFCal: ENABLE_CONTINUOUS_NOISEFLOOR was set, calFlags = %08x", flags);
        return HW_DONE;
    }
    if (flags & (1u << 12)) {
        cal_clr(base + NF_CONT, 1u);
        cal_clr(base + NF_CTRL, 1u << 8);
        NF_LOG("phyNFCal: ENABLE_CONTINUOUS_NOISEFLOOR was cleared, calFlags = %08x", flags);
        return HW_DONE;
    }
    const bool bypass = (flags & (1u << 9)) != 0;
    if (bypass) {
        cal_field(base + 0x200128u, 28, 2, 2);
        cal_set(base + 0x2002F0u, 1u << 1);
        NF_LOG("phyNFCal: BypassXlnaMode was set, calFlags = %08x", flags);
    }
    if (flags & (1u << 3)) {
        thresholds(base, 0x81);
        cal_set(base + NF_START, 1u);
        return HW_DONE;
    }
    const uint32_t maxLoop = ccaMax == 0 || ccaMax > 7 ? 650u : ccaMax * ((flags & (1u << 2)) ? 520u : 39000u);
    thresholds(base, 0x80);
    cal_set(base + NF_START, 1u);
    uint32_t loop = 0, rc = HW_TIMEOUT;
    while (loop < maxLoop) {
        const bool busy = (cal_rd(base + NF_START) & 1u) != 0;
        loop++;
        if (!busy && loop < maxLoop) {
            NF_LOG("phyNFCal: CAL Success..!!! loopCount = %d, maxLoopCount = %d", loop, maxLoop);
            rc = HW_DONE;
            break;
        }
        if (!busy)
            break;
        busy_wait_us(10);
    }
    if (rc == HW_TIMEOUT)
        NF_LOG("phyNFCal: CAL Timed out...!!! loopCount = %d, maxLoopCount = %d", loop, maxLoop);
    cal_clr(base + NF_CTRL, 1u << 8);
    if (bypass)
        cal_clr(base + 0x2002F0u, 1u << 1);
    return rc;
}

}  // namespace

uint32_t phyNFCal(phyInput *in, uint8_t *reqp, uint8_t *res)
{
    nfReq q;
    if (in == nullptr || !copy_req(reqp, &q))
        return 0;
    const uint32_t base = phyInBase(in), flags = q.flags();
    if (flags & 1u) {
        NF_LOG("phyNFCal : Entering Force fixed values calFlags = %08x phyId = %d", flags, in->phyId);
        reg_access(in, q, ACC_LOAD, nullptr);
        return 1;
    }
    if (base != 0)
        cal_field(base + NF_CTRL, 0, 4, q.b[8] & 0xFu);
    NF_LOG("phyNFCAL: Running Noise Floor CAL");
    const bool nfMode = (flags & (1u << 7)) != 0 && base != 0;
    if (nfMode) {
        NF_LOG("phyNFCAL: Enter NFCAL Mode");
        cal_set(base + 0x48000u, 1u << 10);
        busy_wait_us(1);
        cal_set(base + 0x200040u, 1u);
        cal_set(base + 0x200048u, 1u);
    }
    const uint32_t hw = base != 0 ? hw_sequence(base, flags, q.b[8] & 0xFu) : HW_TIMEOUT;
    if (hw == HW_DONE && !(flags & ((1u << 1) | (1u << 11) | (1u << 12)))) {
        NF_LOG("phyNFCal: NF cal done");
        uint8_t *dst = res != nullptr ? (uint8_t *)(uintptr_t)phyRd32(res + 4) : nullptr;
        reg_access(in, q, ACC_AVG, dst);
        if (dst != nullptr && q.src() != nullptr) {
            memcpy(q.src(), dst, 64);
            reg_access(in, q, ACC_LOAD, nullptr);
        }
    }
    if (nfMode) {
        NF_LOG("phyNFCAL: Exit NFCAL Mode");
        cal_clr(base + 0x48000u, 1u << 10);
        busy_wait_us(1);
        cal_clr(base + 0x200040u, 1u);
    }
    NF_LOG("phyNFCal: Noise Floor CAL phyId = %d calFlags = %08x completed", in->phyId, flags);
    return hw == HW_DONE ? 1u : 0u;
}

void phyNFCalRegAccess(phyInput *in, const uint8_t *reqp, uint8_t *res)
{
    nfReq q;
    if (in == nullptr || !copy_req(reqp, &q))
        return;
    reg_access(in, q, q.type(), res != nullptr ? (uint8_t *)(uintptr_t)phyRd32(res + 4) : nullptr);
}

void phyNFCalReadResult(phyInput *in, const uint8_t *reqp, uint8_t *res)
{
    nfReq q;
    if (in == nullptr || !copy_req(reqp, &q))
        return;
    const uint32_t type = q.type() == ACC_MIN ? ACC_MIN : ACC_AVG;
    reg_access(in, q, type, res != nullptr ? (uint8_t *)(uintptr_t)phyRd32(res + 4) : nullptr);
}

void phyNFCalSetCtrlBits(phyInput *in, const uint8_t *reqp)
{
    nfReq q;
    if (in == nullptr || !copy_req(reqp, &q) || phyInBase(in) == 0)
        return;
    const uint32_t a = phyInBase(in) + 0x200398u;
    cal_field(a, 3, 1, q.b[26] != 0);
    cal_field(a, 4, 1, q.b[27] != 0);
}

void phyNFCalLogStatus(phyInput *in)
{
    if (in == nullptr || phyInBase(in) == 0)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t c = cal_rd(base + NF_CTRL);
    NF_LOG("NFCAL phyId %u, phy_idx %d, ccaCountMax %u, firPwrThrdB2 %u, relPwrThrdB2 %u",
           in->phyId,
           in->phyId,
           c & 0xFu,
           cal_bits(c, 16, 8),
           cal_bits(c, 24, 8));
    for (uint32_t ch = 0; ch < 2; ch++) {
        const uint32_t a = base + 0x20C094u + ch * 0x1000u;
        const uint32_t w0 = cal_rd(a), w1 = cal_rd(a + 4u * 153u), w2 = cal_rd(a + 4u * 154u),
                       w3 = cal_rd(a + 4u * 155u);
        NF_LOG("NFCAL phyId %u, Chan %u, phy_idx %d, Chain %u, curCCaCnt %u, firpwrCnt %u, relPwrCnt %u, "
               "nf_cal_gtc_mask %u, nf %d",
               in->phyId,
               phyInFreq1(in),
               in->phyId,
               ch,
               w0 & 0xFFFFu,
               w1 & 0xFFFFu,
               w2 & 0xFFFFu,
               w3 & 0xFFFFu,
               cal_sext(w0 >> 16, 16));
    }
}
