/*
 * A board-data transceiver for the transmit power calibration: it answers
 * the calibration's commands from a board the caller lays out (channel
 * lists, calibration points, power estimates, chain masks, power-save
 * settings, green-TX groups, one-point channels, the PDADC and thermal
 * readings), keeps every frame it is handed, and passes every other
 * command to the object behind it.  Shared by the tests and the sweep's
 * fuzz target.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ftm/ftm_tpc_cal.h"
#include "phy/hca_HwComponent.h"
#include "phy/phyrf_tpccal.h"

namespace tpc_cal_rig {

/* The board the transceiver answers from. */
struct board {
    std::vector<uint16_t> chans[TPC_CAL_BANDS];
    std::vector<uint8_t> bins[TPC_CAL_BANDS]; /* with fbin set */
    bool fbin = false;
    phyrf_tpc_points pts[TPC_CAL_BANDS] = {};
    phyrf_tpc_pwr_est est[TPC_CAL_BANDS] = {};
    uint16_t chainMask[TPC_CAL_CHAINS] = {1, 2};
    uint8_t psat[TPC_CAL_BANDS] = {0xFF, 0xFF, 0xFF};
    uint8_t psMode[TPC_CAL_BANDS] = {};
    uint16_t psSwitch[TPC_CAL_BANDS] = {}, psSel[TPC_CAL_BANDS] = {};
    uint32_t gtx[2] = {};        /* by band flag: 0 = 5 GHz, 1 = 2.4 GHz */
    uint64_t gainGrp[2][4] = {}; /* by band flag and group */
    uint16_t glutGrp[2][4] = {};
    uint32_t glutInfo[2] = {};
    phyrf_opc_chans opc;
    uint8_t pdadcMode = 0;
    uint8_t pdadc[TPC_CAL_CHAINS] = {100, 100};
    uint8_t rfSettings[8] = {}; /* the RF settings record the PDADC mode is read from */
    board() { memset(&opc, 0xFF, sizeof opc); }
};
inline board g_board;

struct frame {
    uint32_t id;
    std::vector<uint8_t> args;
    uint32_t word(uint32_t i) const
    {
        uint32_t w = 0;
        if (args.size() >= 4u * (i + 1))
            memcpy(&w, args.data() + 4 * i, 4);
        return w;
    }
};
inline std::vector<frame> g_frames;

class board_trx final : public HcaHwComponent {
public:
    HcaHwComponent *next = nullptr;
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        frame k{f->cmdId, {}};
        if (f->args != nullptr)
            k.args.assign(reinterpret_cast<const uint8_t *>(f->args),
                          reinterpret_cast<const uint8_t *>(f->args) + f->argBytes);
        g_frames.push_back(k);
        uint32_t r = 0;
        if (answer(k, &r))
            return r;
        return next != nullptr ? next->processCmd(f) : HCA_CMD_UNKNOWN;
    }
    uint32_t queryPair(uint32_t a, uint32_t *o0, uint32_t *o1) override
    {
        return next != nullptr ? next->queryPair(a, o0, o1) : 1u;
    }

private:
    template <typename T>
    static void put(uint32_t word, const T &v)
    {
        if (T *p = hcaWordPtr<T>(word))
            *p = v;
    }
    static uint8_t byte(const frame &k, uint32_t at) { return k.args.size() > at ? k.args[at] : 0; }
    static bool answer(const frame &k, uint32_t *r)
    {
        board &b = g_board;
        switch (k.id) {
        case PHYRF_TRX_CMD_TPC_CHANS: {
            const uint32_t band = byte(k, 4);
            if (band >= TPC_CAL_BANDS)
                return true;
            const bool has = b.fbin ? !b.bins[band].empty() : !b.chans[band].empty();
            if (has) {
                put<uint32_t>(k.word(2), b.fbin ? hcaPtrWord(b.bins[band].data()) : hcaPtrWord(b.chans[band].data()));
                put<uint32_t>(k.word(3), (uint32_t)(b.fbin ? b.bins[band].size() : b.chans[band].size()));
            }
            put<uint32_t>(k.word(4), b.fbin ? 1u : 0u);
            return true;
        }
        case PHYRF_TRX_CMD_TPC_POINTS:
        case PHYRF_TRX_CMD_TPC_PWR_EST: {
            const uint32_t band = byte(k, 12);
            if (band < TPC_CAL_BANDS)
                put<uint32_t>(k.word(2),
                              k.id == PHYRF_TRX_CMD_TPC_POINTS ? hcaPtrWord(&b.pts[band]) : hcaPtrWord(&b.est[band]));
            return true;
        }
        case PHYRF_TRX_CMD_POWER_SAVE: {
            const uint32_t band = byte(k, 16);
            if (band < TPC_CAL_BANDS) {
                put<uint32_t>(k.word(1), b.psMode[band]);
                put<uint32_t>(k.word(2), b.psSwitch[band]);
                put<uint32_t>(k.word(3), b.psSel[band]);
            }
            return true;
        }
        case PHYRF_TRX_CMD_PSAT_RELAX: *r = b.psat[byte(k, 4) % TPC_CAL_BANDS]; return true;
        case PHYRF_TRX_CMD_GREEN_TX: *r = b.gtx[byte(k, 4) & 1u]; return true;
        case PHYRF_TRX_CMD_GTX_GAIN_GRP: {
            const uint32_t flag = byte(k, 0) & 1u, half = byte(k, 1);
            if (half >= 1 && half <= 8) {
                const uint64_t m = b.gainGrp[flag][(half - 1) % 4];
                *r = (uint32_t)(half <= 4 ? m : m >> 32);
            }
            return true;
        }
        case PHYRF_TRX_CMD_GTX_GLUT_GRP: {
            const uint32_t flag = byte(k, 0) & 1u, g = byte(k, 1);
            *r = g >= 1 && g <= 4 ? b.glutGrp[flag][g - 1] : 0u;
            return true;
        }
        case PHYRF_TRX_CMD_GTX_GLUT_INFO: *r = b.glutInfo[byte(k, 0) & 1u]; return true;
        case PHYRF_TRX_CMD_GTX_EXT_TGT: *r = 0; return true;
        case PHYRF_TRX_CMD_OPC_CHANS:
            for (uint32_t i = 1; i <= 3; i++)
                if (uint32_t *p = hcaWordPtr<uint32_t>(k.word(i)))
                    *p = hcaPtrWord(i == 1 ? b.opc.g2 : i == 2 ? b.opc.g5 : b.opc.g6);
            return true;
        case PHYRF_TRX_CMD_RF_SETTINGS_REC:
            b.rfSettings[4] = b.pdadcMode;
            *r = hcaPtrWord(b.rfSettings);
            return true;
        case PHYRF_TRX_CMD_READ_PDADC:
            if (uint8_t *p = hcaWordPtr<uint8_t>(k.word(3)))
                memcpy(p, b.pdadc, sizeof b.pdadc);
            return true;
        case 0x116B2u: /* the chain mask of a chain */ {
            const uint32_t c = byte(k, 4);
            *r = c < TPC_CAL_CHAINS ? b.chainMask[c] : 0u;
            return true;
        }
        default: return false;
        }
    }
};

/* The frames of id the board transceiver was handed. */
inline std::vector<frame> frames_of(uint32_t id)
{
    std::vector<frame> v;
    for (const frame &f : g_frames)
        if (f.id == id)
            v.push_back(f);
    return v;
}

/* A board of one 5 GHz channel, one chain and n rising points. */
inline board one_channel(uint32_t n, uint16_t mhz = 5180)
{
    board b;
    b.chans[TPC_CAL_BAND_5G] = {mhz};
    b.pts[TPC_CAL_BAND_5G].num = (uint8_t)n;
    for (uint32_t i = 0; i < TPC_CAL_POINTS; i++) {
        b.pts[TPC_CAL_BAND_5G].gainIdx[i] = (uint8_t)(10 + i);
        b.pts[TPC_CAL_BAND_5G].dacGain[i] = (int8_t)(-(int32_t)i);
        b.pts[TPC_CAL_BAND_5G].paCfg[i] = (uint8_t)(i % 4);
    }
    b.pts[TPC_CAL_BAND_5G].glutTgtPwr[0] = 400;
    b.est[TPC_CAL_BAND_5G].num = 2;
    b.est[TPC_CAL_BAND_5G].pwr[0] = 44;
    b.est[TPC_CAL_BAND_5G].pwr[1] = 48;
    b.chainMask[1] = 0;
    return b;
}

}  // namespace tpc_cal_rig
