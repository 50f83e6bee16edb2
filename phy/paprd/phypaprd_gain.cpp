/*
 * The training packet's GLUT index and transmit gain (command 10) from the
 * settings' DPD GLUT range, and its DAC gain (command 11) with the warm
 * packet choice.  The chain and the TPC index come from the frame; a
 * chain above 1 or a GLUT offset outside 0..7 is refused.
 */
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_regs.h"

namespace {

constexpr uint32_t GLUT_ENTRY0 = 0x290640u;
constexpr uint32_t FCS_OFFSET = 0x2901A0u;

struct lastTrain {
    // 0xFF can never equal a masked table, chain or GLUT index, so the first training after a
    // reset counts as a new one.
    uint32_t table = 0xFF, chain = 0xFF, glut = 0xFF;
};
lastTrain g_last;

}  // namespace

void phy_paprd_gain_forget(void) { g_last = lastTrain(); }

// Returns 1 with glutIndex and tx_gain_idx stored, or 0 with state, registers and resp untouched.
// Command 11 uses both stored values, so this command has to run first.
uint32_t phy_paprd_device_GetGlutIdxFromTgtPwr_lumox(phyInput *in, const uint8_t *cmd, uint8_t *resp)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t ch = cmd[PAPRD_FRM_CHAIN], tpc = cmd[PAPRD_FRM_TPC_IDX];
    if (ch >= PAPRD_CHAINS) {
        PHYDEV_LOG("PAPRD: frame refused, chain %d", ch);
        return 0;
    }
    PHYDEV_LOG("ReadGlut tpcGLUTDpdRangeMode[%d] tpcGLUTIdxDpdRange %d DpdGlutEndIdx %d DpdExtGlutEndIdx %d",
               cs->tpcGLUTDpdRangeMode,
               cs->tpcGLUTIdxDpdRange,
               cs->DpdGlutEndIdx,
               cs->DpdExtGlutEndIdx);
    int32_t end;
    // Multiplying by 205 and shifting by 11 divides by about ten: 57 x 205 = 11685, and 11685 >>
    // 11 = 5.
    if (cs->tpcGLUTDpdRangeMode == 0)
        end = (int32_t)((cs->tpcGLUTIdxDpdRange * 205u) >> 11);
    else
        end = tpc <= 3 ? cs->DpdGlutEndIdx : cs->DpdExtGlutEndIdx;
    const int32_t st = (int32_t)tpc;
    PHYDEV_LOG("get glut form TgtPwr dpd_glut_end_idx %d", end);
    int32_t off;
    // Mode 0 takes the distance from the TPC index to the end, never below 0: end 5 and index 2
    // give 3, index 7 gives 0. Otherwise indices 3 and 7 land on their own end entry and lower
    // ones count back from it: end 5 and index 1 give 3.
    if (cs->tpcGLUTDpdRangeMode == 0)
        off = (end > st ? end : st) - st;
    else
        off = st > 3 ? end + st - 7 : end + st - 3;
    // Must precede the register accesses: a negative offset cast to unsigned would give a wild
    // address.
    if (off < 0 || off >= (int32_t)PAPRD_GLUTS) {
        PHYDEV_LOG("PAPRD: GLUT offset %d refused", off);
        return 0;
    }
    const uint32_t b = phyInBase(in);
    // The same offset goes into two neighbouring 4-bit fields, bits 15 to 18 and 19 to 22.
    cal_field(b + PAPRD_TRAIN_CTRL, 15, 4, (uint32_t)off);
    cal_field(b + PAPRD_TRAIN_CTRL, 19, 4, (uint32_t)off);
    const uint32_t fcs = (cal_rd(b + FCS_OFFSET) >> 1) & 1u;
    // Entries are 8 bytes apart, chains 0x80, and the second bank lies 0x200 higher. Chain 1,
    // offset 3 and the bank bit set give b + 0x2908D8.
    const uint32_t entry = cal_rd(b + GLUT_ENTRY0 + 0x80u * ch + (fcs ? 0x200u : 0u) + 8u * (uint32_t)off);
    const uint32_t gain = (entry >> 17) & 0x3Fu;
    PHYDEV_LOG("ReadGlut table_offset %d tpc_index %d dpd_glut_start_idx %d dpd_glut_end_idx %d fcs_sec_offset %d",
               off,
               tpc,
               st,
               end,
               fcs);
    s->glutIndex = (uint8_t)off;
    s->tx_gain_idx = (uint8_t)gain;
    if (resp != nullptr) {
        resp[5] = (uint8_t)gain;
        resp[6] = 0;
    }
    PHYDEV_LOG("MM_PAPRD:Chain = %d, tpc_index = %d, table_offset = %lu, glut_idx = %d, txgain_index = %d",
               ch,
               tpc,
               off,
               off,
               gain);
    return 1;
}

// Decides whether the coming training sends warm packets, by comparing table, chain and GLUT index
// with the previous call. warmpacket_cnt is reset here but not counted up.
void phy_core_PaprdWarmPacketSupport(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t t = s->tableIndex & 7u, ch = s->txChain & 1u, g = s->glutIndex & 7u;
    const bool on = (cs->dpdWarmPktEnable >> g) & 1u;
    PHYDEV_LOG("dpdWarmPktEnable %d: dpdWarmPktEnable 0x%x txChain %d tableIndex %d glutIndex=%d",
               on,
               cs->dpdWarmPktEnable,
               ch,
               t,
               g);
    const bool same = g_last.table == t && g_last.chain == ch && g_last.glut == g;
    if (on) {
        if (same) {
            // A repeat of the same training keeps warm packets only until the count reaches the
            // maximum.
            s->warmpacketsupport = s->warmpacket_cnt < s->max_warmpackets ? 1u : 0u;
        } else {
            s->warmpacketsupport = 1;
            s->warmpacket_cnt = 0;
        }
        PHYDEV_LOG("warmpacketsupport %d: warmpacket_cnt %d max_warmpackets %d tlbidx %d s:%x ch:%d",
                   s->warmpacketsupport,
                   s->warmpacket_cnt,
                   s->max_warmpackets,
                   t,
                   in->phyId,
                   ch);
    } else {
        s->warmpacketsupport = 0;
        // A change of chain or GLUT index reloads the starting gain; a change of the table alone
        // keeps the adapted one.
        if (g_last.chain != ch || g_last.glut != g)
            s->dpdDynDacgain = s->paprdType == 0 ? cs->ldpdDacGain[0][ch][g] : cs->edpdDacGain[0][ch][g];
    }
    // Stored last, since the comparisons above need the previous values.
    g_last = {t, ch, g};
}

// Depends on tx_gain_idx and glutIndex from command 10, and on txChain, tableIndex and paprdType
// being set for the current training.
void phy_paprd_device_SetTrainingDacGain(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t b = phyInBase(in);
    // Comes first because it may reload dpdDynDacgain, which the gain choice below reads.
    phy_core_PaprdWarmPacketSupport(in);
    cal_set(b + PAPRD_TRAIN_CTRL, 1u << 5);
    cal_field(b + PAPRD_TRAIN_GAIN, 24, 6, s->tx_gain_idx);
    const uint32_t half = phyInFreq1(in) >= 5945 ? 1u : 0u;
    const uint32_t ch = s->txChain & 1u, g = s->glutIndex & 7u;
    const bool memless = s->paprdType == 0;
    // The enable bit is looked up by table index for memoryless DPD but by GLUT index for memory
    // DPD.
    const bool adap =
        memless ? ((cs->memlessAdapDacMask >> (s->tableIndex & 7u)) & 1u) : ((cs->edpdAdapDacGainEnable >> g) & 1u);
    const int32_t tbl = memless ? cs->ldpdDacGain[half][ch][g] : cs->edpdDacGain[half][ch][g];
    // An adapted gain may lower the table value but not raise it: with a table gain of 2, an
    // adapted -4 gives -4 and an adapted 5 gives 2.
    int32_t gain = adap ? (s->dpdDynDacgain < tbl ? s->dpdDynDacgain : tbl) : tbl;
    // A recalibration takes the dynamic gain as it stands, even above the table value; only the
    // maximum below still limits it.
    if (s->DynDacRecalStatus) {
        gain = s->dpdDynDacgain;
    } else if (s->warmpacketsupport) {
        s->dpdDynDacgain = cs->dpdWarmPktDacGain[half][ch][g];
    }
    const int32_t lim = cs->dacGainMax[ch][g];
    if (gain > lim) {
        PHYDEV_LOG("PAPRD: dpdDacGain limited to max value: %d from %d", lim, gain);
        gain = lim;
    }
    cal_clr(b + PAPRD_TPC_FORCE_CTRL_L, (1u << 17) | (1u << 18));
    // The gain is signed and is written as an 8-bit two's complement value: -3 becomes 0xFD.
    cal_field(b + PAPRD_TRAIN_GAIN, 16, 8, (uint32_t)gain & 0xFFu);
    // Keeps the gain after limiting, so the next adaptive call compares with what was really
    // programmed.
    s->dpdDynDacgain = (int8_t)gain;
    PHYDEV_LOG("MM_PAPRD: tx_gain_idx = %d phyId %d dpdDacGain %d txChain %d table_index %d",
               s->tx_gain_idx,
               in->phyId,
               gain,
               ch,
               s->tableIndex);
}
