/*
 * The crystal calibration command (see ftm_xtal_cal.h).
 */
#include "ftm/ftm_xtal_cal.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "phy/phyrf_rxcal.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"

// These two values tag the WLAN_LOG calls of the handler below with module 6 and level 1. Errors
// of the calibration are logged at this same level, so a log filter on the level does not tell
// them apart.
#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

using ftm_vocab::field_get;

#define XTAL_EXIT_POINT 4u
#define XTAL_LOCK_WAIT_US 1000
#define XTAL_CAP_IN_DEFAULT 639u
#define XTAL_CAP_OUT_DEFAULT 255u
#define XTAL_CAP_IN_MASK 0x3FFu
#define XTAL_CAP_OUT_MASK 0x1FFu
#define XTAL_CAP_OUT_SHIFT 10u
// The 19 bits that a packed pair occupies: 10 of capIn below 9 of capOut. The OTP word is tested
// for emptiness through this mask, so bits above them do not count as stored settings.
#define XTAL_WORD_MASK 0x7FFFFu
// The range answered to the host when the board gives no override. The defaults above lie in the
// middle of it: 639 between 384 and 895, 255 between 0 and 511.
#define XTAL_CAP_IN_MIN 384u
#define XTAL_CAP_IN_MAX 895u
#define XTAL_CAP_OUT_MIN 0u
#define XTAL_CAP_OUT_MAX 511u
/* Transmit chains 4-7: PHY 1 is handled with PHY 0. */
#define XTAL_EXT_TX_MASK 0xF0u

// The sub-command values as the host sends them, so they must not be renumbered. Values 6 to 8 and
// those above 9 match no case and end in the plain reply.
enum : uint32_t {
    XTAL_START = 0,
    XTAL_READ = 1,
    XTAL_WRITE = 2,
    XTAL_W_OTP = 3,
    XTAL_GET = 4,
    XTAL_R_OTP = 5,
    XTAL_DONE = 9,
};

// The settings last read from or written to the hardware, one entry per PHY. A start does not
// touch them. A write hands the whole arrays down, so the entries of the other PHYs must hold
// usable values, which seed() provides.
uint16_t g_cap_in[PHYRF_XTAL_PHYS], g_cap_out[PHYRF_XTAL_PHYS];
// Packed pairs kept for ftm_xtal_state: the last pair that locked or was offered for OTP, and the
// last pair read back.
uint32_t g_cal_word[PHYRF_XTAL_PHYS], g_read_word[PHYRF_XTAL_PHYS];
// One slot per sub-command, chosen by ctrl modulo 11, so a repeated sub-command overwrites its
// earlier entry. Value 11 would share slot 0 with the start.
ftm_xtal_hist g_hist[FTM_XTAL_HISTORY];
// The fused flag links two commands: sub-command 4 works it out and sub-command 0 reads it.
// Without a 4 beforehand it is 0 and a start does not report error 6.
uint8_t g_xtalcal_otp_already_fused, g_xtal_done;
bool g_seeded;

// Both values are masked before they are joined, so an oversized capIn cannot spill into capOut.
// With 639 and 255 the word is 0x27F | 0x3FC00 = 0x3FE7F.
uint32_t pack(uint32_t in, uint32_t out)
{
    return (in & XTAL_CAP_IN_MASK) | (out & XTAL_CAP_OUT_MASK) << XTAL_CAP_OUT_SHIFT;
}
uint32_t cap_in_of(uint32_t w) { return w & XTAL_CAP_IN_MASK; }
// The shift binds tighter than the mask, so bits 10 to 18 come down first and anything above them
// is dropped: 0x3FE7F gives 0xFF, that is 255.
uint32_t cap_out_of(uint32_t w) { return w >> XTAL_CAP_OUT_SHIFT & XTAL_CAP_OUT_MASK; }

// Fills in the defaults once, on the first command. Later calls must leave the arrays alone, or a
// write would be forgotten by the next command.
void seed(void)
{
    if (g_seeded)
        return;
    g_seeded = true;
    for (uint32_t p = 0; p < PHYRF_XTAL_PHYS; p++) {
        g_cap_in[p] = XTAL_CAP_IN_DEFAULT;
        g_cap_out[p] = XTAL_CAP_OUT_DEFAULT;
    }
}

void log_range(uint32_t in, uint32_t out, int32_t ppm, uint32_t err, uint32_t otp)
{
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM: XTAL NEWXTALCALPROCHandler Get CAP Range capIn=%d capOut=%d ppmOffset=%d errCode=%d "
             "OtpSupported=%d\n",
             in,
             out,
             ppm,
             err,
             otp);
}

}  // namespace

// Each case changes the local capIn, capOut and err, and the common tail sends them. A case that
// does not assign the settings therefore echoes the host's own values. Once the PHY is accepted
// the tail runs for every sub-command, failed ones included.
void NEWXTALCALPROCHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    seed();
    uint32_t capIn = field_get<FTM_CMD_XTAL, 370>(a), capOut = field_get<FTM_CMD_XTAL, 371>(a);
    const uint32_t ctrl = field_get<FTM_CMD_XTAL, 146>(a), phyId = field_get<FTM_CMD_XTAL, 166>(a),
                   band = field_get<FTM_CMD_XTAL, 42>(a), sts = field_get<FTM_CMD_XTAL, 640>(a),
                   hs = field_get<FTM_CMD_XTAL, 641>(a);
    // The field is a signed 16-bit number, and the cast restores its sign: raw 0xFFF6 becomes -10
    // instead of 65526.
    const int32_t ppm = (int16_t)field_get<FTM_CMD_XTAL, 451>(a);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_XTAL);
    // The request is recorded before the PHY is checked, so the history also shows commands that
    // get no answer.
    g_hist[ctrl % FTM_XTAL_HISTORY] = {
        (uint16_t)capIn, (uint16_t)capOut, (uint8_t)ctrl, (uint8_t)phyId, (uint8_t)band, (uint16_t)ppm};
    /* Only PHY 0 has a context; another id, or PHY 0 without its PHY,
     * gets no answer. */
    if (phyId >= FTM_PHYS || tcmdCtx.phys[phyId].phy_handle == nullptr)
        return;
    tcmdCtx.cur_phy = &tcmdCtx.phys[phyId];
    phyrf_phy_ctx *phy = (phyrf_phy_ctx *)tcmdCtx.cur_phy->phy_handle;
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(tcmdCtx.cur_phy->pdev, &tx, &rx);
    // With a transmit chain among 4 to 7, for example mask 0x1F, PHY 1's settings follow those of
    // PHY 0 although the host addresses PHY 0 alone.
    const bool ext = (tx & XTAL_EXT_TX_MASK) != 0 && phyId == 0;
    // The array entry reported to the host by the register reads: PHY 1's when the extra chains
    // exist, else that of the addressed PHY.
    const uint32_t shown = ext ? 1u : phyId;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM: XTAL newCapIn=%d newCapOut=%d ctrlFlag=%d phyId=%d band=%d ppmOffset=%d hsVal = %d,",
             capIn,
             capOut,
             ctrl,
             phyId,
             band,
             ppm,
             hs);
    uint32_t err = FTM_XTAL_OK;
    switch (ctrl) {
    case XTAL_START: {
        // The tone goes on before the lock is tried and stays on when this case ends, also after a
        // failed lock. In this handler sub-command 9 is what switches it off.
        xtalCal_cwTone(phy, band, PHYRF_XTAL_TONE_ON);
        uint16_t in[PHYRF_XTAL_PHYS], out[PHYRF_XTAL_PHYS];
        for (uint32_t p = 0; p < PHYRF_XTAL_PHYS; p++) {
            // The host's settings go to PHY 0, and to PHY 1 when the extra chains exist. The
            // remaining entries get the defaults, so no entry of the two arrays is left unset.
            const bool req = p == 0 || (p == 1 && (tx & XTAL_EXT_TX_MASK) != 0);
            in[p] = req ? (uint16_t)capIn : (uint16_t)XTAL_CAP_IN_DEFAULT;
            out[p] = req ? (uint16_t)capOut : (uint16_t)XTAL_CAP_OUT_DEFAULT;
        }
        const uint32_t lock = xtalCal_run(phy, band, in, out);
        cmnos_delay_us(XTAL_LOCK_WAIT_US);
        // A result of 0 means locked; any other value becomes error 4.
        err = lock == 0 ? FTM_XTAL_OK : FTM_XTAL_E_NOT_LOCKED;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL NEWXTALCALPROCHandler xtalCalCmd=%d errCode=%d", 0, err);
        if (err != FTM_XTAL_OK) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL NEWXTALCALPROCHandler XTAL not locked\n");
            break;
        }
        // Recorded after a lock only, so a failed start leaves the previous word in place.
        g_cal_word[phyId] = pack(capIn, capOut);
        // The settings have been applied by now, so error 6 informs the host and does not undo the
        // start. It takes both the fused flag and a nonzero hs.
        err = g_xtalcal_otp_already_fused != 0 && hs != 0 ? FTM_XTAL_E_FUSED : FTM_XTAL_OK;
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM: XTAL g_xtalcal_otp_already_fused=%d,pParms->hsVal=%d,errCode=%d \n",
                 g_xtalcal_otp_already_fused,
                 hs,
                 err);
        break;
    }
    case XTAL_READ:
        // Replaces the stored settings of the PHYs by what the hardware holds, which a later write
        // of one PHY then passes on for the others.
        phyrf_xtal_read(phy, band, g_cap_in, g_cap_out);
        g_read_word[phyId] = pack(g_cap_in[phyId], g_cap_out[phyId]);
        if (ext)
            g_read_word[1] = pack(g_cap_in[1], g_cap_out[1]);
        capIn = g_cap_in[shown];
        capOut = g_cap_out[shown];
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM: XTAL NEWXTALCALPROCHandler Read capIn=%d capOut=%d ppmOffset=%d\n",
                 capIn,
                 capOut,
                 ppm);
        break;
    case XTAL_WRITE:
        // The stored arrays are updated first because phyrf_xtal_write receives them whole; PHY 1
        // gets the same pair when the extra chains exist.
        g_cap_in[phyId] = (uint16_t)capIn;
        g_cap_out[phyId] = (uint16_t)capOut;
        if (ext) {
            g_cap_in[1] = (uint16_t)capIn;
            g_cap_out[1] = (uint16_t)capOut;
        }
        phyrf_xtal_write(phy, band, g_cap_in, g_cap_out, ppm);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM: XTAL NEWXTALCALPROCHandler Write capIn=%d capOut=%d ppmOffset=%d\n",
                 capIn,
                 capOut,
                 ppm);
        break;
    // The burn passes three gates in turn: OTP support, the host's handshake and an empty word.
    // With hs 0 the status is not looked at; with hs 1 a burn needs sts 1, and sts 0 gives error
    // 7.
    case XTAL_W_OTP: {
        const uint32_t otp = phyrf_xtal_otp_supported(phy);
        if (otp == 0) {
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "FTM: XTAL [ERROR][TLV2_CTRL_W_OTP]OTP feature for XTAL CAL is not supported");
            err = FTM_XTAL_E_NO_OTP;
        } else if (hs == 0 || (hs == 1 && sts == 1)) {
            if (hs == 0)
                WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL Backward compatible Loop, pParms->hsVal=%d", hs);
            else
                WLAN_LOG(FTM_LOG_MODULE,
                         FTM_LOG_INFO,
                         "FTM: XTAL Success loop: pParms->hsVal=%d and pParms->xtalSts=%d \n",
                         hs,
                         sts);
            const uint32_t w = phyrf_xtal_otp_word(phy);
            // Stored before the word is checked, so the view shows the requested pair even when
            // the burn is refused.
            g_cal_word[phyId] = pack(capIn, capOut);
            // OTP bits can be programmed once, so a word with any of the 19 bits set is left as it
            // is and answered with error 2.
            if ((w & XTAL_WORD_MASK) != 0) {
                WLAN_LOG(FTM_LOG_MODULE,
                         FTM_LOG_INFO,
                         "FTM: XTAL [ERROR][TLV2_CTRL_W_OTP]OTP has data %d, %d",
                         cap_in_of(w),
                         cap_out_of(w));
                err = FTM_XTAL_E_OTP_HAS_DATA;
            } else {
                WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL [TLV2_CTRL_W_OTP]capIn=%d, capOut=%d", capIn, capOut);
                phyrf_xtal_otp_burn(phy, g_cal_word[phyId]);
            }
        } else if (hs == 1 && sts == 0) {
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "FTM: XTAL Failure Loop: pParms->hsVal=%d and pParms->xtalSts=%d \n",
                     hs,
                     sts);
            err = FTM_XTAL_E_HOST_FAIL;
        }
        log_range(capIn, capOut, ppm, err, otp);
        break;
    }
    case XTAL_GET: {
        // The request's values are dropped here. Without OTP support the zeros lead into the
        // register branch below.
        capIn = capOut = 0;
        g_xtalcal_otp_already_fused = 0;
        const uint32_t otp = phyrf_xtal_otp_supported(phy);
        if (otp != 0) {
            const uint32_t w = phyrf_xtal_otp_word(phy);
            capIn = cap_in_of(w);
            capOut = cap_out_of(w);
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL from OTP, newCapIn=%d, newCapOut=%d", capIn, capOut);
        }
        // All ones (1023 and 511) and all zeros both count as an empty OTP, and the registers
        // supply the settings. One zero half is not enough: the word 0x27F gives 639 and 0 and is
        // taken as stored data.
        if ((capIn == XTAL_CAP_IN_MASK && capOut == XTAL_CAP_OUT_MASK) || (capIn == 0 && capOut == 0)) {
            uint16_t in[PHYRF_XTAL_PHYS] = {}, out[PHYRF_XTAL_PHYS] = {};
            xtalCal_readReg(phy, in, out);
            capIn = in[shown];
            capOut = out[shown];
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL from register, newCapIn=%d, newCapOut=%d", capIn, capOut);
        } else if (otp != 0) {
            // Set only when the settings came from OTP, as the flag was cleared at the start of
            // this case. The next sub-command 0 evaluates it.
            g_xtalcal_otp_already_fused = 1;
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "FTM: XTAL TLV2_CTRL_GET_CAP_RANGE - g_xtalcal_otp_already_fused=%d \n",
                     g_xtalcal_otp_already_fused);
        }
        uint32_t otp_status = 0;
        (void)phyrf_xtal_range(phy, &otp_status);
        log_range(capIn, capOut, ppm, err, otp);
        break;
    }
    // Gives the OTP word as it stands, without the register fallback of sub-command 4: an empty
    // word is answered as 0 and 0 with error 0. Without OTP support the host gets its own values
    // back with error 5.
    case XTAL_R_OTP:
        if (phyrf_xtal_otp_supported(phy) == 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "[ERROR][TLV2_CTRL_R_OTP]OTP feature for XTAL CAL is not supported");
            err = FTM_XTAL_E_NO_OTP;
            break;
        } else {
            const uint32_t w = phyrf_xtal_otp_word(phy);
            capIn = cap_in_of(w);
            capOut = cap_out_of(w);
        }
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM: XTAL NEWXTALCALPROCHandler Read OTP capIn=%d capOut=%d ppmOffset=%d errCode=%d\n",
                 capIn,
                 capOut,
                 ppm,
                 err);
        break;
    case XTAL_DONE:
        // Ends what the start began: the tone goes off, then the calibration is marked as done.
        // g_xtal_done stays 1 until ftm_xtal_testing_reset.
        xtalCal_cwTone(phy, band, PHYRF_XTAL_TONE_OFF);
        phyrf_bdf_SetCalDone(phy, PHYRF_CAL_XTAL);
        g_xtal_done = 1;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL NEWXTALCALPROCHandler XTAL Done Stop CW Tone\n");
        break;
    default: break;
    }
    // The order is capIn minimum and maximum, then capOut minimum and maximum, matching parameters
    // 366 to 369. An override replaces all four together, so both arrays must keep this order and
    // size.
    uint32_t b[4] = {XTAL_CAP_IN_MIN, XTAL_CAP_IN_MAX, XTAL_CAP_OUT_MIN, XTAL_CAP_OUT_MAX};
    uint32_t over[4] = {};
    if (phyrf_xtal_range_override(phy, over) != 0) {
        memcpy(b, over, sizeof b);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM: XTAL override capin range = %d ~ %d, capout range = %d ~ %d",
                 b[0],
                 b[1],
                 b[2],
                 b[3]);
    }
    WLAN_LOG(
        FTM_LOG_MODULE, FTM_LOG_INFO, "FTM: XTAL send2HostXtalParms phyId=%d band=%d errCode=%d", phyId, band, err);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM: XTAL send2HostXtalParms capInMin=%d capInMax=%d capOutMin=%d capOutMax=%d capIn=%d capOut=%d",
             b[0],
             b[1],
             b[2],
             b[3],
             capIn,
             capOut);
    // The counts stand for 9 parameters and the 18 variadic values that carry them as id and
    // value. A new parameter must raise both, and each value needs the uintptr_t cast because a
    // variadic call does not convert it.
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_XTAL,
                                     9,
                                     18,
                                     (uintptr_t)FTM_P_PHY,
                                     (uintptr_t)phyId,
                                     (uintptr_t)42,
                                     (uintptr_t)band,
                                     (uintptr_t)FTM_P_STATUS,
                                     (uintptr_t)err,
                                     (uintptr_t)366,
                                     (uintptr_t)b[0],
                                     (uintptr_t)367,
                                     (uintptr_t)b[1],
                                     (uintptr_t)368,
                                     (uintptr_t)b[2],
                                     (uintptr_t)369,
                                     (uintptr_t)b[3],
                                     (uintptr_t)370,
                                     (uintptr_t)capIn,
                                     (uintptr_t)371,
                                     (uintptr_t)capOut);
    ftmTsDebugCmdExit(phyId, XTAL_EXIT_POINT, FTM_RSP_XTAL);
    ftm_send_reply(FTM_RSP_XTAL, seg);
}

// Returns a copy, so the caller can keep it while commands go on. The copy sizes are those of the
// globals: PHYRF_XTAL_PHYS must not exceed the 3 entries of the view's arrays.
ftm_xtal_view ftm_xtal_state(void)
{
    ftm_xtal_view v{};
    memcpy(v.calWord, g_cal_word, sizeof g_cal_word);
    memcpy(v.readWord, g_read_word, sizeof g_read_word);
    memcpy(v.hist, g_hist, sizeof g_hist);
    v.otpFused = g_xtalcal_otp_already_fused;
    v.done = g_xtal_done;
    return v;
}

void ftm_xtal_testing_reset(void)
{
    // The capIn and capOut arrays are not cleared here; dropping this flag makes the next command
    // fill them with the defaults again.
    g_seeded = false;
    memset(g_cal_word, 0, sizeof g_cal_word);
    memset(g_read_word, 0, sizeof g_read_word);
    memset(g_hist, 0, sizeof g_hist);
    g_xtalcal_otp_already_fused = g_xtal_done = 0;
}
