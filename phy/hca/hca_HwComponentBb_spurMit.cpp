/*
 * The baseband's spur-mitigation sub-component: for the channel being
 * programmed it picks the board's spur entry, validates it against the
 * width's limits and hands one spur record to the chip layer's spur
 * mitigation (API 337); it also answers whether a board spur lies within
 * 10 MHz of the current channel's segment centres.
 *
 * The board spur tables are the transceiver's board-data fields (selector
 * kinds below): the old format's 80 entries of 10 bytes with their 16-byte
 * configuration records, or per band the new format's 20-byte entries with
 * their 44-byte configuration records.
 */
#include <cstdlib>
#include <cstring>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/hca_MemUtils.h"
#include "phy/hca_spurmit.h"
#include "phy/phydev.h"
#include "phy/phydev_spur.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "platform/log/wlan_log.h"

// Applying fills the shared phyInput from the channel, then searches the board table by centre
// frequency and width code, so phyInput has to be filled first. The matching entry goes into one
// static record, which is handed over together with phyInput. The proximity query searches the
// same kinds of table but changes neither the record nor this flag. The flag is cleared at the
// start of each attempt and on both early refusals, and set once an entry is taken; it stays set
// even if API 337 then fails.
uint8_t hcaSpurMitActive = 0;

namespace {

constexpr uint32_t LOG_MODULE = 3u, LOG_LEVEL = 4u;
constexpr uint32_t METHOD_APPLY = 3u, METHOD_NEAR = 10u;
constexpr uint32_t OLD_ENTRIES = 80u, OLD_ENTRY = 10u, OLD_CFG = 16u;
constexpr uint32_t NEW_ENTRY = 20u, NEW_CFG_STRIDE = 44u;
/* The record: the packed entry words at 192, the entry's configuration
 * (its four notch coefficient words) at 220. */
constexpr uint32_t REC_CFG = 220u, REC_CFG_BYTES = 16u;
constexpr uint32_t OLD_AT_IMAGE = 2028u;
constexpr uint32_t NEAR_MHZ = 10u;
// Indexed by bwCode, this gives the width code that the board entries store. Several codes share a
// width, so 0, 5 and 6 all match entries of width 0.
constexpr uint32_t kWidth[10] = {0, 1, 2, 3, 3, 0, 0, 3, 4, 4};
// Largest spur offset from the centre for each bwCode, in tenths of a MHz: 195 means 19.5 MHz.
// Where the limit is 0, validation accepts only an offset of 0.
constexpr int32_t kOffsetLimit[10] = {95, 195, 395, 0, 795, 95, 95, 0, 0, 1595};

// One static buffer serves every call, so each new selection overwrites the previous record.
uint8_t g_rec[PHY_SPUR_REC_BYTES];

uint32_t width_of(uint32_t bwCode) { return bwCode < 10 ? kWidth[bwCode] : 0u; }
// Band 1 (2.4 GHz) gets 0 entries, so the new-format loops never run for it.
uint32_t new_entries(uint32_t bandCode) { return bandCode == 0 ? 40u : (bandCode == 2 ? 60u : 0u); }
// The selector answers a 32-bit address word; an answer of 0 becomes a null pointer, which the
// table loops test before reading.
const uint8_t *field_ptr(uint32_t kind, uint32_t arg)
{
    return (const uint8_t *)(uintptr_t)hcaTrxCmdSel_116xx(kind, arg);
}
// Board values are stored low byte first; the cast through int16_t keeps the sign, so bytes CE FF
// read as -50, an offset of -5.0 MHz.
int32_t s16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

void pack(uint32_t freq, uint32_t width, int32_t strength, uint32_t mask, uint32_t flag, int32_t offset)
{
    /* The packed words follow the configuration bytes of the entry. */
    uint8_t *w = g_rec + 192;
    // Frequency takes bits 0-15, width 16-23 and signed strength 24-31: 5210, 2 and -10 give
    // 0xF602145A. A frequency above 16 bits would run into the width.
    phyWr32(w, freq | (width << 16) | ((uint32_t)(uint8_t)strength << 24));
    g_rec[196] = (uint8_t)mask;
    g_rec[200] = (uint8_t)flag;
    phyWr32(g_rec + 204, (uint32_t)offset);
}

/* Picks the channel's entry into the record; the result of API 337. */
uint32_t select_and_apply(phyInput *in)
{
    hcaSpurMitActive = 0;
    // Clearing the whole record keeps an earlier channel's entry from reaching the chip layer when
    // nothing matches now.
    memset(g_rec, 0, sizeof(g_rec));
    const uint32_t f = phyInFreq1(in);
    const uint32_t width = width_of(in->bwCode);
    const bool validate = hcaTrxCmdSel_116xx(HCA_SPUR_KIND_VALIDATE, 0) == 1;
    // Both limits are in tenths of a MHz, like the offsets: bwCode 2 gives dw 395 and dm 790.
    const int32_t dw = in->bwCode < 10 ? kOffsetLimit[in->bwCode] : 0, dm = 2 * dw;
    bool taken = false;
    if (hcaTrxCmdSel_116xx(HCA_SPUR_KIND_FORMAT, 0) != 0) {
        const uint8_t *e = field_ptr(HCA_SPUR_KIND_NEW_ENTRIES, in->bandCode);
        const uint8_t *cfg = field_ptr(HCA_SPUR_KIND_NEW_CFG, in->bandCode);
        for (uint32_t i = 0; e != nullptr && cfg != nullptr && i < new_entries(in->bandCode); i++) {
            const uint8_t *x = e + i * NEW_ENTRY;
            if ((uint32_t)(x[0] | (x[1] << 8)) != f || x[3] != width)
                continue;
            // Only the first 16 bytes of each 44-byte configuration record are used; the record
            // for entry 3 starts at byte 132.
            memcpy(g_rec + REC_CFG, cfg + i * NEW_CFG_STRIDE, REC_CFG_BYTES);
            pack(f, width, (int8_t)x[4], x[5], x[6], s16(x + 12));
            hcaSpurMitActive = 1;
            taken = true;
            WLAN_LOG(LOG_MODULE,
                     LOG_LEVEL,
                     "SPUR_MIT:: spurChanFreq %d bwCode %d spurStr %d spurChainmask %d spurFlag 0x%x",
                     f,
                     in->bwCode,
                     (int32_t)(int8_t)x[4],
                     x[5],
                     x[6]);
            break;
        }
    } else {
        const uint8_t *e = field_ptr(HCA_SPUR_KIND_OLD_ENTRIES, 0);
        const uint8_t *cfg = field_ptr(HCA_SPUR_KIND_OLD_CFG, 0);
        for (uint32_t i = 0; e != nullptr && cfg != nullptr && i < OLD_ENTRIES; i++) {
            const uint8_t *x = e + i * OLD_ENTRY;
            const uint32_t ef = phyRd32(x);
            if (ef != f || x[4] != width)
                continue;
            const int32_t off = s16(x + 8);
            uint32_t okW = 1, okM = 1;
            /* In 64 bits: the frequencies come from the board. */
            const int64_t dist = ((int64_t)f - (int64_t)ef) * 10 - off;
            if (validate) {
                // With bwCode 0 the limit is 95, so an offset of 90 passes and one of 120 (12 MHz)
                // is rejected.
                okW = std::llabs((int64_t)off) <= dw ? 1u : 0u;
                okM = std::llabs(dist) <= dm ? 1u : 0u;
                WLAN_LOG(LOG_MODULE,
                         LOG_LEVEL,
                         "ValidateSpurConfigParams : isDWValid : %d, isDMValid : %d, spurDistMin : %d",
                         okW,
                         okM,
                         (uint32_t)dm);
            }
            // Without validation both results stay 1, and frequency and width alone decide. A
            // rejected entry does not end the search.
            if (!okW || !okM)
                continue;
            memcpy(g_rec + REC_CFG, cfg + i * OLD_CFG, REC_CFG_BYTES);
            pack(f, width, (int8_t)x[5], x[6], x[7], off);
            WLAN_LOG(LOG_MODULE,
                     LOG_LEVEL,
                     "SPUR_MIT:: spurChanFreq %d bwCode %d spurStr %d spurChainmask %d spurFlag 0x%x spurOffset_x10 %d",
                     f,
                     in->bwCode,
                     (int32_t)(int8_t)x[5],
                     x[6],
                     x[7],
                     off);
            hcaSpurMitActive = 1;
            // The loop runs on after a match, so a later matching entry replaces this one in the
            // record.
            taken = true;
        }
    }
    if (!taken)
        phyWr32(g_rec + 192, phyRd32(g_rec + 192) & ~0x00FF0000u);
    // The call is made even when no entry was taken; the record is then all zero.
    const uint32_t r = phyDevApiCall(in, g_rec, nullptr, 337);
    if (r != 1)
        WLAN_LOG(LOG_MODULE, LOG_LEVEL, "SPUR_MIT:: receipe failure");
    return r;
}

uint32_t apply(phyrf_phy_ctx *h, const wal_channel *ch)
{
    // The board counts as enabled when it uses the new format or has an old-format entry table.
    const bool enabled = hcaTrxCmdSel_116xx(HCA_SPUR_KIND_FORMAT, 0) != 0 || field_ptr(HCA_SPUR_KIND_OLD_ENTRIES, 0);
    const uint32_t disabled = hcaTrxCmdSel_116xx(HCA_SPUR_KIND_DISABLE, 0);
    if (!enabled) {
        WLAN_LOG(LOG_MODULE, LOG_LEVEL, "SPUR_MIT:: SpurMit not enabled in BDF \n");
        hcaSpurMitActive = 0;
        return 0;
    }
    if (disabled != 0) {
        WLAN_LOG(LOG_MODULE, LOG_LEVEL, "SPUR_MIT:: SpurMit Disbaled in BDF \n");
        hcaSpurMitActive = 0;
        return 0;
    }
    // A null channel means the PHY's current one.
    if (ch == nullptr)
        ch = &phyrf_cs_state_get()->cur_chan;
    hwsBind(h, 1);
    phyInput *in = phyDevGetGlobalInput();
    uint16_t tx = 0, rx = 0;
    if (h != nullptr)
        phyrf_reset_GetCurChanParams(h, &tx, &rx);
    in->rxChMask = (uint8_t)rx;
    in->band_center_freq1[0] = (uint8_t)ch->band_center_freq1;
    in->band_center_freq1[1] = (uint8_t)(ch->band_center_freq1 >> 8);
    // The band code also picks the new-format table, so it must be set before the selection: 2412
    // gives 1, 5180 gives 0 and 5955 gives 2.
    in->bandCode = ch->mhz <= 4800 ? 1u : (ch->mhz <= 5920 ? 0u : 2u);
    const hwsChannel hc{ch->mhz, ch->band_center_freq1, ch->band_center_freq2, ch->phy_mode, (uint16_t)ch->flags};
    (void)hwsSetBwCode(&hc);
    (void)hwsSetPhyMode(ch->flags);
    (void)hwsSetMode2();
    return select_and_apply(in);
}

bool near(uint32_t spur_x10_base, int32_t off, uint32_t f1, uint32_t f2)
{
    // The base is in whole MHz and the offset in tenths, with the division dropping the fraction:
    // 5210 with -125 gives 5198, which is 12 MHz from a centre at 5210 and so not near.
    const int64_t spur = (int64_t)spur_x10_base + off / 10;
    return std::llabs(spur - (int64_t)f1) <= NEAR_MHZ || std::llabs(spur - (int64_t)f2) <= NEAR_MHZ;
}

}  // namespace

// The caller's record supplies the band, width and frequency used to find entries, while the
// distances are measured to the centres of the current channel.
uint32_t hcaSpurNearChannel(const phyInput *rec)
{
    if (rec == nullptr)
        return 0;
    const wal_channel *ch = &phyrf_cs_state_get()->cur_chan;
    const uint32_t f1 = ch->band_center_freq1, f2 = ch->band_center_freq2;
    const uint32_t width = width_of(rec->bwCode), f = phyInFreq1(rec);
    if (hcaTrxCmdSel_116xx(HCA_SPUR_KIND_FORMAT, 0) == 1) {
        const uint8_t *e = field_ptr(HCA_SPUR_KIND_NEW_ENTRIES, rec->bandCode);
        for (uint32_t i = 0; e != nullptr && i < new_entries(rec->bandCode); i++) {
            const uint8_t *x = e + i * NEW_ENTRY;
            const uint32_t ef = (uint32_t)(x[0] | (x[1] << 8));
            if (ef != f || x[3] != width)
                continue;
            // A spur count outside 1-4 is treated as none. Four 16-bit offsets from byte 12 end
            // exactly at the entry's 20 bytes.
            const uint32_t k = x[2] >= 1 && x[2] <= 4 ? x[2] : 0u;
            for (uint32_t j = k; j-- > 0;)
                if (near(ef, s16(x + 12 + 2 * j), f1, f2))
                    return 1;
        }
        return 0;
    }
    const uint8_t *image = (const uint8_t *)(uintptr_t)phyRd32(rec->bdfImage);
    if (image == nullptr)
        return 0;
    for (uint32_t i = 0; i < OLD_ENTRIES; i++) {
        // The old-format table is read straight from the board image here; its 80 entries span
        // bytes 2028 to 2827.
        const uint8_t *x = image + OLD_AT_IMAGE + i * OLD_ENTRY;
        // The first entry with this frequency and width decides the answer, near or not, whereas
        // the new-format loop goes on to further matches.
        if (phyRd32(x) == f && x[4] == width)
            return near(phyRd32(x), s16(x + 8), f1, f2) ? 1u : 0u;
    }
    return 0;
}

// The pointer stays valid, but the bytes behind it change with the next selection.
const uint8_t *hcaSpurRecord(void) { return g_rec; }

// Dispatch uses the method number n and ignores the frame. Missing argument words are passed on as
// 0, and an unhandled method answers 0.
uint32_t HcaHwComponentBbBase_spurMit::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *)
{
    if (n == METHOD_APPLY)
        return apply(hcaWordPtr<phyrf_phy_ctx>(nargs > 0 ? a[0] : 0u),
                     hcaWordPtr<const wal_channel>(nargs > 1 ? a[1] : 0u));
    if (n == METHOD_NEAR)
        return hcaSpurNearChannel(hcaWordPtr<const phyInput>(nargs > 1 ? a[1] : 0u));
    return 0;
}
