/*
 * The reset path's fixed-kind wrappers of the baseband selectors and the
 * DFS operating channel (see phyrf_reset.h).  Each wrapper sends its one
 * command frame; the callers run on the thread that owns the PHY.
 */
#include <cstring>

#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_util.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define RESET_CMD_DFS_FLAGS 0x104u
#define RESET_REG_NO_ACCESS 0x80u
#define RESET_REG_AWAKE 0x01u

namespace {

phyrf_reset_ext g_ext;
uint32_t g_dfs_prog_flags;
uint16_t g_dfs_op_freq;
// Until a channel is recorded, and again after phyrf_reset_cmds_reset,
// phyrf_reset_DfsOperatingChan reports frequency 0 with MODE_UNKNOWN.
uint32_t g_dfs_op_mode = MODE_UNKNOWN;

// The command calls take the PHY handle as a 32-bit word, not as a pointer, so each wrapper
// converts it here.
uint32_t w(const phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

}  // namespace

phyrf_reset_ext *phyrf_reset_ext_get(void) { return &g_ext; }

uint32_t phyrf_reset_BbDfsCmd1509(phyrf_phy_ctx *phy, uint32_t enable)
{
    if (enable == 0)
        return 0;
    // Either bit of the mask is enough: current channel flags of 0x004, 0x100 or 0x104 all send 1.
    const uint32_t dfs = (phyrf_cs_state_get()->cur_chan.flags & RESET_CMD_DFS_FLAGS) != 0 ? 1u : 0u;
    return hcaBbCmd_dfs_1509(w(phy), dfs);
}

uint32_t phyrf_reset_BbResetCmd55F_k1(phyrf_phy_ctx *phy)
{
    // Only bit 7 set together with bit 0 clear blocks the command: 0x80 returns 0 at once, while
    // 0x81 and 0x00 both send. A caller cannot tell this 0 from a command that itself returned 0.
    if ((g_ext.reg_access & (RESET_REG_NO_ACCESS | RESET_REG_AWAKE)) == RESET_REG_NO_ACCESS)
        return 0;
    return hcaBbCmdSel_reset_55F(w(phy), 1, 1);
}

uint32_t phyrf_reset_BbResetCmd501_k7(phyrf_phy_ctx *phy, uint32_t p1) { return hcaBbCmdSel_reset_501(w(phy), p1, 7); }
uint32_t phyrf_reset_BbResetCmd501_k9(phyrf_phy_ctx *phy, uint32_t p1) { return hcaBbCmdSel_reset_501(w(phy), p1, 9); }

uint32_t phyrf_reset_BbResetCmd54E_k1(phyrf_phy_ctx *phy, uint32_t p1, uint32_t p2)
{
    return hcaBbCmd_reset_54E(w(phy), p1, p2, 1);
}

// Records the mode and centre frequency in either case. Without PHYRF_DFS_OP_F_UPDATE the call
// ends with the SET bit raised and the mode-change bit as it was; with it, the mode-change bit is
// worked out afresh against the current channel and the SET bit is cleared before the return.
void phyrf_reset_SetDfsOperatingChan(const wal_channel *chan, uint32_t flags)
{
    if (chan == nullptr)
        return;
    g_dfs_op_mode = chan->phy_mode;
    g_dfs_op_freq = chan->band_center_freq1;
    g_dfs_prog_flags |= PHYRF_DFS_PROG_SET;
    if ((flags & PHYRF_DFS_OP_F_UPDATE) == 0)
        return;
    const wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    // All conditions must hold: a known new mode, a current channel that is a home channel in 4801
    // to 5920 MHz inclusive, a different mode there, and firmware mode 0. A home channel at 5180
    // MHz with another mode gives true; the same at 5955 MHz gives false, and a mode-change bit
    // left from an earlier call is then cleared.
    const bool change = chan->phy_mode != MODE_UNKNOWN && (cur.flags & PHYRF_RESET_F_HOME) != 0 &&
                        cur.phy_mode != chan->phy_mode && cur.mhz >= 4801 && cur.mhz <= 5920 &&
                        platform_get_fw_mode() == 0;
    g_dfs_prog_flags =
        change ? (g_dfs_prog_flags | PHYRF_DFS_PROG_MODE_CHANGE) : (g_dfs_prog_flags & ~PHYRF_DFS_PROG_MODE_CHANGE);
    g_dfs_prog_flags &= ~PHYRF_DFS_PROG_SET;
}

uint32_t phyrf_reset_DfsProgFlags(void) { return g_dfs_prog_flags; }

void phyrf_reset_DfsOperatingChan(uint16_t *freq, uint32_t *mode)
{
    if (freq != nullptr)
        *freq = g_dfs_op_freq;
    if (mode != nullptr)
        *mode = g_dfs_op_mode;
}

void phyrf_reset_cmds_reset2(void);

void phyrf_reset_cmds_reset(void)
{
    // The state cleared by this call is defined further down the file, out of sight here, hence
    // the separate function and its forward declaration.
    phyrf_reset_cmds_reset2();
    g_ext = phyrf_reset_ext{};
    g_dfs_prog_flags = 0;
    g_dfs_op_freq = 0;
    g_dfs_op_mode = MODE_UNKNOWN;
}

/* ---- chain translation, test chains, crystal tone, RSSI parameters, CFIR ---------------------------- */

#define RESET_CMDS_LOG_MODULE 12u
#define RESET_CMDS_LOG_INFO 3u
#define RESET_LPI_OPT_BIT (1u << 25)
#define RESET_LPI_OPT_FLAGS 0x310000u
#define RESET_RSSI_LOG_BIT (1u << 10)

namespace {

uint32_t g_xlate_map;
uint8_t g_xlate_enable;
uint8_t g_xtal_gain_index;
uint32_t g_rssi_conv_word;
wal_channel g_glut_copy[PHYRF_GLUT_COPIES];

// Counts bits 0 to 3 only, so higher bits never add a chain: 0x13 gives 2.
uint32_t chains_of(uint32_t m)
{
    uint32_t n = 0;
    for (uint32_t b = 0; b < 4; b++)
        n += (m >> b) & 1u;
    return n;
}

}  // namespace

void phyrf_reset_SetChainTranslation(uint32_t map, uint8_t enable)
{
    g_xlate_map = map;
    g_xlate_enable = enable;
}

// Rewrites the mask in place. With map 0x76543201, fields 0 and 1 are swapped and the rest map to
// themselves, so mask 0x5 becomes 0x6: bit 0 moves to bit 1 and bit 2 stays.
void phyrf_reset_TranslateChainMask(uint16_t *mask)
{
    if (mask == nullptr || g_xlate_enable == 0)
        return;
    uint32_t out = 0;
    // Bits 8 and up of the input are dropped. Two fields that name the same destination merge into
    // one bit, so the result can hold fewer chains than the input.
    for (uint32_t i = 0; i < 8; i++)
        if ((*mask >> i) & 1u)
            out |= 1u << ((g_xlate_map >> (4 * i)) & 0xFu);
    *mask = (uint16_t)(out & 0xFFu);
    WLAN_LOG(RESET_CMDS_LOG_MODULE, RESET_CMDS_LOG_INFO, "Translated chainmask 0x%x ", (uint32_t)*mask);
}

uint32_t phyrf_reset_CheckTestChains(phyrf_phy_ctx *phy, uint16_t mask, int8_t nss, uint32_t kind)
{
    if (phy == nullptr || kind > 1)
        return 0;
    const uint32_t supported = kind == 0 ? phyrf_reset_BbResetCmd50A_k0(w(phy)) : phyrf_reset_BbResetCmd50A_k2(w(phy));
    const uint32_t chains = chains_of(supported & mask);
    // The cast keeps the comparison signed. Against an unsigned count a negative nss would turn
    // into a huge number and be refused; as written, zero and negative values pass. With supported
    // chains 0x3 and mask 0x5 one chain is left, so nss 2 is refused.
    if (nss > (int32_t)chains) {
        WLAN_LOG(RESET_CMDS_LOG_MODULE,
                 RESET_CMDS_LOG_INFO,
                 "CheckTestChains: nss %d above the %d chains of mask 0x%x",
                 (int32_t)nss,
                 chains,
                 (uint32_t)mask);
        return 0;
    }
    return 1;
}

uint32_t phyrf_reset_RunXtalCal(phyrf_phy_ctx *phy, uint8_t p1, uint8_t mode, uint16_t gain_index)
{
    // Any other mode leaves the stored index alone, yet the command is still sent. The store keeps
    // only the low byte (0x123 is kept as 0x23), while the command gets all 16 bits.
    if (mode == PHYRF_XTAL_MODE_RESET)
        g_xtal_gain_index = 0;
    else if (mode == PHYRF_XTAL_MODE_SET)
        g_xtal_gain_index = (uint8_t)gain_index;
    return hcaTrxCmd_10A02(w(phy), p1, mode, gain_index);
}

uint8_t phyrf_reset_XtalGainIndex(void) { return g_xtal_gain_index; }

void phyrf_reset_SetRssiConversionWord(uint32_t word) { g_rssi_conv_word = word; }

// For some kinds the buffer is input as well as output: kind 0 reads out[4] and kind 7 reads
// out[1], so the caller must fill those bytes first. Kinds 0 and 1 write four bytes, lowest byte
// first, and kind 4 leaves the buffer untouched.
void phyrf_reset_GetRssiDbmConversionParms(phyrf_phy_ctx *phy, uint32_t kind, uint8_t *out)
{
    if (out == nullptr || kind > 7)
        return;
    switch (kind) {
    case 0: {
        // Starting at zero gives defined output bytes even if the copy stores nothing.
        int32_t word = 0;
        (void)phyrf_cal_CopyCalStats(phy, 0xA00, out[4], &word);
        for (uint32_t i = 0; i < 4; i++)
            out[i] = (uint8_t)((uint32_t)word >> (8 * i));
        break;
    }
    case 1:
        for (uint32_t i = 0; i < 4; i++)
            out[i] = (uint8_t)(g_rssi_conv_word >> (8 * i));
        break;
    case 2: out[0] = (uint8_t)hcaTrxCmdSel_1168F(w(phy), 1); break;
    case 3: {
        const uint16_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
        out[0] = (uint8_t)hcaTrxCmd_1164B(w(phy), mhz);
        if (g_halphy_debug_mask & RESET_RSSI_LOG_BIT)
            WLAN_LOG(RESET_CMDS_LOG_MODULE,
                     RESET_CMDS_LOG_INFO,
                     "phyrf_reset_GetRssiDbmConversionParms :: RSSI Channel offset %d , current channel %d",
                     (int32_t)(int8_t)out[0],
                     (uint32_t)mhz);
        break;
    }
    case 4: break;
    case 5: out[0] = out[1] = 0; break;
    case 6: (void)hcaTrxCmdSel_11640(w(phy), hcaPtrWord(out), PHYRF_RSSI_PARMS_BYTES, 1); break;
    // The range check above leaves only kind 7 for this case.
    default: out[0] = (uint8_t)hcaTrxCmdSel_1179D(w(phy), out[1], 1); break;
    }
}

uint32_t phyrf_reset_CfirEnable(phyrf_phy_ctx *phy, const uint8_t request[4])
{
    if (request == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0)
        return 0;
    // Bits 0, 1 and 2 of the first request byte are spread to block bytes 0, 1 and 5, and the
    // other three bytes go to 2, 3 and 4. A request of {0x05, a, b, c} becomes {1, 0, a, b, c, 1,
    // 0}. The seventh byte gives the status its own room behind the six parameters.
    uint8_t block[7] = {(uint8_t)(request[0] & 1u),
                        (uint8_t)((request[0] >> 1) & 1u),
                        request[1],
                        request[2],
                        request[3],
                        (uint8_t)((request[0] >> 2) & 1u),
                        0 /* the status byte */};
    (void)phyrf_adt_RunProfile(phy, PHYRF_CFIR_ADT_PROFILE, block, 0);
    return 1;
}

void phyrf_reset_SetCustomerLpiOpt(phyrf_phy_ctx *phy, uint32_t value)
{
    if (phy == nullptr)
        return;
    phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    // The bit has the sense of "off": value 1 makes phyrf_reset_LpiChainLimit return 0. It is
    // stored before the power is set again, so a check made during that call sees the new choice.
    d->flags = (value & 1u) != 0 ? d->flags | RESET_LPI_OPT_BIT : d->flags & ~RESET_LPI_OPT_BIT;
    WLAN_LOG(RESET_CMDS_LOG_MODULE, RESET_CMDS_LOG_INFO, "lpi_chain_limit Customer_LPI_Optimization : %d", value & 1u);
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint32_t home = (phyrf_cs_state_get()->cur_chan.flags & PHYRF_RESET_F_HOME) != 0 ? 1u : 0u;
    phyrf_bdf_SetTransmitPower(phy, rs->txPowerSetting, 0, rs->bdfPowerArg, RESET_LPI_OPT_FLAGS, home);
    // The copy follows the new limit only on a home channel; away from home it keeps its earlier
    // value.
    if (home)
        rs->maxTxPowerCopy = rs->maxTxPower;
}

uint32_t phyrf_reset_LpiChainLimit(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    const uint16_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    if (mhz < PHYRF_LPI_FIRST_MHZ || mhz > PHYRF_LPI_LAST_MHZ)
        return 0;
    // The type is read once, so both tests below judge the same value.
    const uint8_t type = g_phyrf_power_type6G;
    if (phyrf_reset_struct_get()->lpiChainLimitOff != 0 ||
        (phyrf_reset_GetDebugConfig()->flags & RESET_LPI_OPT_BIT) != 0 || type == PHYRF_POWER_TYPE_SP ||
        type == PHYRF_POWER_TYPE_3 || platform_get_fw_mode() == 1) {
        WLAN_LOG(RESET_CMDS_LOG_MODULE, RESET_CMDS_LOG_INFO, "lpi_chain_limit Current LPI Optimization : disabled");
        return 0;
    }
    // Types above 3 end here, without either log line.
    if (type != PHYRF_POWER_TYPE_LPI && type != PHYRF_POWER_TYPE_VLP)
        return 0;
    WLAN_LOG(RESET_CMDS_LOG_MODULE, RESET_CMDS_LOG_INFO, "lpi_chain_limit Current LPI Optimization : enabled");
    return 1;
}

wal_channel *phyrf_reset_GlutCopy(uint32_t i) { return i < PHYRF_GLUT_COPIES ? &g_glut_copy[i] : nullptr; }

// Returns a pointer into the static table, not a copy, so writes through it change the stored
// record. Off the home channel the scan slot 2 is used whatever the table index; on it, an index
// above 1 falls back to slot 0.
wal_channel *phyrf_reset_GetGLUTChannelCopy(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return nullptr;
    if ((phyrf_cs_state_get()->cur_chan.flags & PHYRF_RESET_F_HOME) == 0)
        return &g_glut_copy[2];
    const uint32_t idx = phyrf_reset_struct_get()->cur_tbl_idx;
    return &g_glut_copy[idx < 2 ? idx : 0];
}

void phyrf_reset_cmds_reset2(void)
{
    g_xlate_map = 0;
    g_xlate_enable = 0;
    g_xtal_gain_index = 0;
    g_rssi_conv_word = 0;
    // The records are cleared in place, so pointers handed out earlier stay valid but now show an
    // empty channel.
    for (wal_channel &c : g_glut_copy)
        c = wal_channel{};
}

/* ---- the hardware modes' capability records and their PPE thresholds -------------------------------- */

namespace {

// Reading byte by byte, lowest first, needs no alignment: bytes 0x34, 0x12 give 0x1234.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The identity block of a capability record (16 zero bytes without one). */
void identity_of(const uint8_t *caps, uint8_t out[PHYRF_HWM_IDENTITY_BYTES])
{
    const uint32_t addr = rd32(caps + PHYRF_HWM_CAPS_IDENTITY);
    if (addr == 0) {
        memset(out, 0, PHYRF_HWM_IDENTITY_BYTES);
        return;
    }
    memcpy(out, hcaWordPtr<const uint8_t>(addr), PHYRF_HWM_IDENTITY_BYTES);
}

/* One band's check: returns 1 when the thresholds were rewritten. */
uint32_t update_band(uint8_t *caps, uint32_t masks_at, uint32_t ppet_at, bool five)
{
    phyrf_ppet_record r;
    memcpy(&r, caps + ppet_at, sizeof r);
    const uint16_t m0 = rd16(caps + masks_at), m1 = rd16(caps + masks_at + 2);
    // The thresholds stay as they are when the record holds a single stream (numNss_m1 is 0) or
    // when the band's two masks differ, as there is then no one chain count to match.
    if (r.numNss_m1 == 0 || m0 != m1)
        return 0;
    const uint32_t chains = chains_of(m1);
    if (five)
        WLAN_LOG(RESET_CMDS_LOG_MODULE,
                 RESET_CMDS_LOG_INFO,
                 "PPET  numNss_m1 %d, nss_5g %d, chainmask %x, numchains %d",
                 r.numNss_m1,
                 r.numNss_m1 + 1,
                 (uint32_t)m1,
                 chains);
    else
        WLAN_LOG(RESET_CMDS_LOG_MODULE,
                 RESET_CMDS_LOG_INFO,
                 "PPET  numNss_m1 %d, nss_2g %d, chainmask %x, numchains %d",
                 r.numNss_m1,
                 r.numNss_m1 + 1,
                 (uint32_t)m1,
                 chains);
    // The field holds the stream count minus one. With numNss_m1 1, masks of 0x3 give two chains
    // and nothing changes; masks of 0x1 give one chain and the record is rewritten.
    if (r.numNss_m1 + 1u == chains)
        return 0;
    // The update works on the local copy, which then goes back byte-wise into the table.
    phyrf_reset_UpdatePpet(chains, rd32(caps + PHYRF_HWM_CAPS_WIDTH), &r);
    memcpy(caps + ppet_at, &r, sizeof r);
    return 1;
}

}  // namespace

const uint8_t *phyrf_reset_GetHwModeCaps(uint32_t m)
{
    const uint8_t *rec = phyrf_GetHwModeRecord(m);
    // The null test comes before the offset is added, otherwise a missing record would look like a
    // valid pointer.
    return rec != nullptr ? rec + PHYRF_HWM_CAPS_AT : nullptr;
}

uint32_t phyrf_reset_HwModesDiffer(uint32_t a, uint32_t b)
{
    // Modes that cannot be compared, by range or for lack of a record, count as different.
    if (a >= HCA_HW_MODES || b >= HCA_HW_MODES)
        return 1;
    const uint8_t *ca = phyrf_reset_GetHwModeCaps(a), *cb = phyrf_reset_GetHwModeCaps(b);
    if (ca == nullptr || cb == nullptr)
        return 1;
    uint8_t ia[PHYRF_HWM_IDENTITY_BYTES], ib[PHYRF_HWM_IDENTITY_BYTES];
    identity_of(ca, ia);
    identity_of(cb, ib);
    if (memcmp(ia, ib, sizeof ia) != 0)
        return 1;
    // The compared bytes include both bands' thresholds, so phyrf_reset_UpdatePpetForHwModes can
    // change the answer for a pair of modes.
    return memcmp(ca, cb, PHYRF_HWM_CAPS_BYTES) != 0 ? 1u : 0u;
}

void phyrf_reset_UpdatePpetForHwModes(void)
{
    // The flag gathers over the whole loop: once one mode was rewritten, the log lines of the
    // later modes show 1 too.
    uint32_t updated = 0;
    for (uint32_t m = 0; m < HCA_HW_MODES; m++) {
        const uint8_t *rec = phyrf_GetHwModeRecord(m);
        if (rec == nullptr || (rec[0] & PHYRF_HWM_PRESENT_BIT) == 0)
            continue;
        /* The baseband's table, written in place as the baseband reads it. */
        uint8_t *caps = const_cast<uint8_t *>(rec) + PHYRF_HWM_CAPS_AT;
        // Both bands are checked in turn, whatever the first one returned.
        updated |= update_band(caps, PHYRF_HWM_CAPS_MASKS_2G, PHYRF_HWM_CAPS_PPET_2G, false);
        updated |= update_band(caps, PHYRF_HWM_CAPS_MASKS_5G, PHYRF_HWM_CAPS_PPET_5G, true);
        WLAN_LOG(RESET_CMDS_LOG_MODULE,
                 RESET_CMDS_LOG_INFO,
                 "PPET updated = %d (1=YES,0=NO) phyId %d rf_mode %d",
                 updated,
                 0u,
                 m);
    }
}
