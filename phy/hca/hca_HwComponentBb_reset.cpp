/*
 * The baseband reset interface: its extension handler (methods 0x6D-0x70,
 * and a log record for the other ids up to the range's end), and the
 * reset sub-component's operations on the chip layer's input record:
 * 0x539 binds the caller's PHY handle and answers the address of the
 * global phyInput, 0x53A refreshes phyInput's band, bandwidth code, chain
 * masks and frequencies from the PHY's current channel.
 *
 * The first argument word of both is the PHY handle; a word that names no
 * PHY context of this image binds nothing (0x539 still answers the
 * record, 0x53A refreshes nothing and answers 0).  Run by the settings
 * engine on the thread that resets the MAC.
 *
 * The sub-component's other operations: the constant answers, the reset
 * mutex that 0x54B takes and 0x53C releases around a reset sequence, and
 * the CFO average (0x54F), whose bounds, weights and configuration word
 * the WLAN layer's debug command sets, and the PHY's readings: the noise
 * floor (0x518 {handle, in dBm}: dBm, or the half-dB word biased by 1024)
 * and a reading by selector (0x555 {handle, selector}), read from the
 * PHY's reading registers.
 */
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phydev_chip.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_timer.h"

#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"

#define HCA_RESET_LOG_MODULE 3u
#define HCA_RESET_LOG_LEVEL 4u

namespace {

kora_mutex_t g_reset_mutex;

constexpr hcaBbCfoAvgCfg k_cfo_defaults = {{50, 100, 400}, {4, 8, 16}, 20, 32};
hcaBbCfoAvgCfg g_cfo_cfg = k_cfo_defaults;
hcaBbCfoAvgState g_cfo;

/* The weight above the last bound: the newest sample replaces the average. */
constexpr int64_t k_cfo_full_weight = 64;
/* The transceiver's board-data command of the channel's GPIO settings. */
constexpr uint32_t HCA_BB_TRX_APPLY_GPIO = 0x116D7u;
constexpr uint32_t k_cfo_log_bit = 0x80000000u;

/* Band index of a channel: 0 = 5 GHz, 1 = 2.4 GHz, 2 = 6 GHz. */
uint8_t band_index(uint32_t mhz)
{
    if (mhz <= 4800u)
        return 1;
    return mhz > 5920u ? 2 : 0;
}

/* The reading of selector sel of the PHY whose handle the caller passed
 * (the PHY/RF layer's own handle, not input from outside); -110 for a
 * selector it has none for or a PHY without registers. */
constexpr int32_t k_no_reading = -110;
uint32_t bb_reading(const phyrf_phy_ctx *h, uint32_t sel)
{
    if (h == nullptr || h->regs == 0 || sel >= PHY_BB_READINGS)
        return (uint32_t)k_no_reading;
    return hwio_read(h->regs + PHY_BB_READING_OFF + 4u * sel);
}

phyrf_phy_ctx *handle_of(const hcaCmdFrame *frame)
{
    if (frame->args == nullptr || frame->argBytes < 4)
        return nullptr;
    return hcaBbPhyOfWord(frame->args[0]);
}

void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

namespace {

/* Fills phyInput for a reset to chan with the given chain masks. */
void reset_phy_input_common(phyrf_phy_ctx *h, const wal_channel *c, uint16_t tx, uint16_t rx)
{
    phyInput *in = phyDevGetGlobalInput();
    hwsBind(h, 1);
    const hwsChannel ch{c->mhz, c->band_center_freq1, c->band_center_freq2, c->phy_mode, (uint16_t)c->flags};
    in->phyId = h->phy_id;
    in->phy_mode = (uint8_t)c->phy_mode;
    (void)hwsSetBwCode(&ch);
    in->txChMask = (uint8_t)tx;
    in->rxChMask = (uint8_t)rx;
    wr16(in->pri20_freq, c->mhz);
    wr16(in->band_center_freq1, c->band_center_freq1);
    wr16(in->band_center_freq2, c->band_center_freq2);
    in->bandCode = band_index(c->mhz);
    in->dynPriChn = phyPri20Position(in->bwCode, c->mhz, c->band_center_freq1, c->band_center_freq2);
    in->resetOpt27 = 1;
    in->resetOpt30[0] = 0;
    in->resetOpt30[1] = 0;
    in->optFlags[0] = 0;
    (void)hwsSetModeIndex();
    in->loadIniMask = 0;
    in->optFlags[3] = 0;
    in->optFlags[5] = 0;
    constexpr uint32_t k_dfs_flags = 0x104u;
    in->optFlags[1] = (c->flags & k_dfs_flags) != 0 ? 1 : 0;
    WLAN_LOG(HCA_RESET_LOG_MODULE,
             HCA_RESET_LOG_LEVEL,
             "ResetPhyInputCommon: phyId %d bw %d mhz %d freq %d/%d dynPriChan %d txCM 0x%x rxCM 0x%x DFS En",
             in->phyId,
             in->bwCode,
             c->mhz,
             c->band_center_freq1,
             c->band_center_freq2,
             in->dynPriChn,
             tx,
             rx,
             in->optFlags[1]);
    WLAN_LOG(HCA_RESET_LOG_MODULE,
             HCA_RESET_LOG_LEVEL,
             "ResetPhyInputCommon: conc %d isSBS %d NF %d pwrMask 0x%x loadIniMask 0x%x BDF/Board_ID = 0x%x",
             in->mode20,
             in->isSBS,
             (int8_t)in->optFlags[5],
             in->pwrMask,
             in->loadIniMask,
             (uint32_t)in->boardId[0] | (uint32_t)in->boardId[1] << 8);
}

/* 0x53A: the reset input of the PHY's current channel; answers the board
 * data image's address (1 when the board holds no image). */
uint32_t reset_input_common(phyrf_phy_ctx *h)
{
    phyInput *in = phyDevGetGlobalInput();
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    reset_phy_input_common(h, &phyrf_cs_state_get()->cur_chan, tx, rx);
    in->optFlags[2] = 1;
    constexpr uint8_t k_sscan_opt = 2;
    in->sscanOpt = k_sscan_opt;
    in->modeBytes[3] = 0;
    const uint32_t image = hcaTrxCmdSel_117xx(0);
    return image != 0 ? image : 1u;
}

/* 0x54F: folds cfo into the average, programs the PHY once the interval
 * has passed.  64-bit intermediates keep large offsets from overflowing;
 * the stored average saturates at the 32-bit range. */
uint32_t average_cfo(uint32_t handle, int32_t cfo)
{
    const uint64_t now = cmnos_time_ms();
    const uint64_t dt = now - g_cfo.lastMs;
    g_cfo.lastMs = now;
    int64_t c = k_cfo_full_weight;
    for (uint32_t i = 0; i < 3; i++)
        if (dt <= g_cfo_cfg.bound[i]) {
            /* A weight above the full one would overshoot the sample. */
            c = g_cfo_cfg.weight[i] < k_cfo_full_weight ? g_cfo_cfg.weight[i] : k_cfo_full_weight;
            break;
        }
    const int64_t old = g_cfo.avg64;
    int64_t next = old + (c * (64 * (int64_t)cfo - old)) / 64;
    if (next > INT32_MAX)
        next = INT32_MAX;
    if (next < INT32_MIN)
        next = INT32_MIN;
    g_cfo.avg64 = (int32_t)next;
    uint32_t programmed = 0;
    if (now - g_cfo.lastProgMs > (g_cfo_cfg.config & ~k_cfo_log_bit)) {
        g_cfo.lastProgMs = now;
        uint32_t args[4] = {handle, 1, (uint32_t)(g_cfo.avg64 / 64), g_cfo_cfg.phyArg};
        (void)hcaBbSend(0x90A, args, 4);
        programmed = 1;
    }
    if ((g_cfo_cfg.config & k_cfo_log_bit) != 0)
        WLAN_LOG(HCA_RESET_LOG_MODULE,
                 HCA_RESET_LOG_LEVEL,
                 "AVGCFO Print: delta_time %x, cur_cfo %x, old_cfo %x, new_cfo %x, %x, program to phy %x",
                 (uint32_t)dt,
                 (uint32_t)cfo,
                 (uint32_t)old,
                 (uint32_t)g_cfo.avg64,
                 (uint32_t)(g_cfo.avg64 / 64),
                 programmed);
    return programmed;
}

/* 0x503: phyInput's chain masks and bandwidth code from the PHY's
 * current channel.  The chain mask and crossbar stay as the reset's
 * static configuration programmed them (one programming per reset). */
uint32_t refresh_channel(phyrf_phy_ctx *h)
{
    phyInput *in = phyDevGetGlobalInput();
    hwsBind(h, 1);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    in->txChMask = (uint8_t)tx;
    in->rxChMask = (uint8_t)rx;
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const hwsChannel ch{c.mhz, c.band_center_freq1, c.band_center_freq2, c.phy_mode, (uint16_t)c.flags};
    (void)hwsSetBwCode(&ch);
    return 1;
}

/* PHY operation 201 (the spatial-reuse block) in mode: bytes 8-11 the
 * mode, 12 the switch, 19 the OBSS threshold, 20 the BSS colour. */
uint32_t spatial_reuse(phyrf_phy_ctx *h, uint32_t mode, uint32_t on, uint32_t obss, uint32_t colour)
{
    constexpr uint32_t k_api_sr = 201;
    uint8_t rec[24] = {};
    rec[8] = (uint8_t)mode;
    rec[12] = (uint8_t)on;
    rec[19] = (uint8_t)obss;
    rec[20] = (uint8_t)colour;
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), rec, nullptr, k_api_sr);
}

/* The ANI defaults the hardware holds after a reset: the four OFDM
 * threshold bytes and the enable bits the ANI hardware's off switch
 * restores, and the EDCCA words the offsets build on. */
void save_ani_defaults(phyrf_phy_ctx *h)
{
    phyrf_ani_hw *s = phyrf_ani_hw_get(h->phy_id);
    if (s == nullptr)
        return;
    const uint32_t id = h->phy_id;
    WLAN_LOG(HCA_RESET_LOG_MODULE, HCA_RESET_LOG_LEVEL, "ANI_DUMP_PHYID%d SAVE ANI DEFAULTS \n", id);
    auto field = [h](uint32_t which) {
        uint32_t w[2] = {hcaPtrWord(h), which};
        const uint32_t v = hcaBbSend(0x10C, w, 2);
        return v != HCA_CMD_UNKNOWN ? v : 0u;
    };
    const uint32_t thr = field(0);
    for (uint32_t i = 0; i < 4; i++)
        s->offRestore[i] = (uint8_t)(thr >> (8u * i));
    WLAN_LOG(HCA_RESET_LOG_MODULE,
             HCA_RESET_LOG_LEVEL,
             "ANI_DUMP_PHYID%d SAVE ANI DEFAULTS THR1A_DB=%x THR1B_DB=%x THR1C_DB=%x THR1D_DB=%x\n",
             id,
             thr & 0xFFu,
             (thr >> 8) & 0xFFu,
             (thr >> 16) & 0xFFu,
             thr >> 24);
    const uint32_t en = field(2);
    s->offRestore[4] = (uint8_t)(en & 0xFu);
    s->offRestore[5] = (uint8_t)(en >> 5);
    s->offRestore[6] = s->offRestore[7] = 0;
    WLAN_LOG(HCA_RESET_LOG_MODULE,
             HCA_RESET_LOG_LEVEL,
             "ANI_DUMP_PHYID%d SAVE ANI DEFAULTS THR1A_EN=%x THR1B_EN=%x THR1C_EN=%x THR1D_EN=%x\n",
             id,
             en & 1u,
             (en >> 1) & 1u,
             (en >> 2) & 1u,
             (en >> 3) & 1u);
    /* The EDCCA block: ED_A, ED_B, ED_C at +4, +8, +12, their upper
     * words at +24, +28, +32 of the answer. */
    constexpr uint32_t k_api_edcca_read = 150;
    uint8_t req[4], ans[36] = {};
    phyWr32(req, phyInBase(phyDevGetGlobalInput()));
    hwsBind(h, 1);
    (void)phyDevApiCall(phyDevGetGlobalInput(), req, ans, k_api_edcca_read);
    s->edA = phyRd32(ans + 4);
    s->edB = phyRd32(ans + 8);
    s->edC = phyRd32(ans + 12);
    s->edAU = ans[24];
    s->edBU = ans[28];
    s->edCU = ans[32];
}

/* 0x53C: the ANI defaults saved. */
void post_reset(phyrf_phy_ctx *h) { save_ani_defaults(h); }

/* Ids that answer a constant 0 or 1. */
bool in_list(uint32_t id, const uint16_t *ids, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (ids[i] == id)
            return true;
    return false;
}
constexpr uint16_t k_zero_ids[] = {0x504,
                                   0x525,
                                   0x527,
                                   0x52F,
                                   0x532,
                                   0x534,
                                   0x554,
                                   0x556,
                                   0x558,
                                   0x55A,
                                   0x55D,
                                   0x55E,
                                   0x561,
                                   0x562,
                                   0x564,
                                   0x566,
                                   0x567,
                                   0x56B,
                                   0x56C};
constexpr uint16_t k_one_ids[] = {0x52C, 0x541, 0x568};

}  // namespace

uint32_t hcaBbResetInputCmd(hcaCmdFrame *frame)
{
    phyrf_phy_ctx *h = handle_of(frame);
    if (frame->cmdId == HCA_BB_RESET_GET_INPUT) {
        if (h != nullptr)
            hwsBind(h, 1);
        return hcaPtrWord(phyDevGetGlobalInput());
    }
    return h != nullptr ? reset_input_common(h) : 0u;
}

kora_mutex_t *hcaBbResetMutex(void) { return &g_reset_mutex; }
hcaBbCfoAvgCfg *hcaBbCfoAvgCfgGet(void) { return &g_cfo_cfg; }
hcaBbCfoAvgState *hcaBbCfoAvgStateGet(void) { return &g_cfo; }
void hcaBbCfoAvgReset(void)
{
    g_cfo_cfg = k_cfo_defaults;
    g_cfo = hcaBbCfoAvgState{};
}

uint32_t HcaHwComponentBbSarpa_Lumo_reset::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    const uint32_t id = frame->cmdId;
    constexpr uint32_t k_reset_caps = 0x78787B7Bu, k_rx_gain_unit = 15360u, k_ofdma_users = 16u;
    switch (id) {
    case HCA_BB_RESET_GET_INPUT:
    case HCA_BB_RESET_REFRESH_INPUT: return hcaBbResetInputCmd(frame);
    case 0x505: return k_reset_caps;
    case 0x503:
        if (phyrf_phy_ctx *h = handle_of(frame))
            return refresh_channel(h);
        return 0;
    case 0x51F:
    case 0x522:
    case 0x545:
        if (phyrf_phy_ctx *h = handle_of(frame)) {
            const uint32_t mode = id == 0x51F ? 0u : id == 0x522 ? 2u : 1u;
            return spatial_reuse(h, mode, a[1], a[2], a[3]);
        }
        return 0;
    case 0x546:
        if (phyrf_phy_ctx *h = handle_of(frame)) {
            constexpr uint32_t k_api_status = 140, k_status_at = 41;
            uint8_t rec[4] = {}, out[64] = {};
            hwsBind(h, 1);
            (void)phyDevApiCall(phyDevGetGlobalInput(), rec, out, k_api_status);
            return out[k_status_at] == 1 ? 1u : 0u;
        }
        return 0;

    case 0x517:
        /* (handle, out word, out word): the second takes the OFDMA users
         * the baseband serves in one PPDU. */
        if (nargs < 3 || a[2] == 0)
            return 0;
        *reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(a[2])) = k_ofdma_users;
        return 1;
    case 0x518: /* (handle, in dBm) */
        return bb_reading(nargs > 1 ? hcaWordPtr<phyrf_phy_ctx>(a[0]) : nullptr,
                          a[1] != 0 ? PHY_BB_SEL_NF_DBM : PHY_BB_SEL_NF_WORD);
    case 0x555: /* (handle, selector) */
        return bb_reading(nargs > 1 ? hcaWordPtr<phyrf_phy_ctx>(a[0]) : nullptr, nargs > 1 ? a[1] : PHY_BB_READINGS);
    case 0x519: return k_rx_gain_unit;
    case 0x54B: (void)kora_mutex_lock(&g_reset_mutex); return 0;
    case 0x53C:
        /* The post-reset steps end the sequence 0x54B began: the board's
         * GPIO settings of the channel (handle, channel), then the ANI
         * defaults. */
        if (phyrf_phy_ctx *h = handle_of(frame)) {
            if (nargs > 1 && a[1] != 0) {
                uint32_t w[3] = {a[0], a[1], 0};
                (void)hcaTrxSend(HCA_BB_TRX_APPLY_GPIO, w, 3);
            }
            post_reset(h);
        }
        (void)kora_mutex_unlock(&g_reset_mutex);
        return 0;
    case 0x54F: /* (handle, cfo) */ return average_cfo(a[0], (int32_t)a[1]);
    default: break;
    }
    if (in_list(id, k_zero_ids, sizeof k_zero_ids / sizeof k_zero_ids[0]))
        return 0;
    if (in_list(id, k_one_ids, sizeof k_one_ids / sizeof k_one_ids[0]))
        return 1;
    /* The operations without a body give no answer: their callers keep
     * the values the PHY/RF layer holds (the microcode counters of 0x55F
     * and the reset-off answer of 0x54D among them). */
    return HCA_CMD_UNKNOWN;
}

HCA_LOGGING_EXT_HANDLER(hcaBbResetExt, HCA_IF_RESET, 0x571u, 0x6FFu, 0x571u)
