/*
 * The baseband's PHY debug sub-component (hca_HwComponentBb_debug.h): the
 * capture, playback and disable commands of ids 0xD00-0xD2B (start, stop,
 * the capture presets, the capture state with the banks in the capture
 * buffer, disable, the transmit gain, the reset statistics, re-arming, the stop recipe, the data TLVs'
 * clock, a PHY's debug switch, the PHYs' debug settings and their clearing, applying a capture configuration and the one
 * stored by the last, DAC playback, the chain gains, ADC capture, the
 * register-block write; the others answer 0),
 * each a PHY device recipe with its success or fail log, and the crash dump of the
 * PHYDBG banks through the chip layer's memory dump.
 *
 * The host's records (capture configuration, DAC playback with its 4096-
 * byte waveform, ADC capture) are read at the offsets below; a record
 * pointer is tested before use, and the waveform length is bounded by the
 * heap copy.  With g_phydbg_phy_disable set for the PHY the capture
 * operations only switch the PCSS debug clock off.
 */
#include "phy/hca_HwComponentBb_debug.h"

#include <cstdlib>
#include <cstring>

#include "core/chipinfo/chipinfo.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/hca_MemUtils.h"
#include "phy/phydev.h"
#include "phy/phydev_dbg.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_init.h"
#include "platform/log/wlan_log.h"

uint8_t g_phydbg_split_mode;
uint8_t g_phydbg_capture_config[PHYDBG_CFG_BYTES];
uint8_t g_phydbg_phy_debug[PHYRF_MAX_PHYS];

namespace {

/* The PHYs' debug settings as the PHY/RF layer last handed them (word 0
 * the event mask) and whether they are in force. */
struct vdss_settings {
    uint32_t w[PHYRF_PHYDBG_SETTING_WORDS];
    bool enabled;
};
vdss_settings g_vdss[PHYRF_MAX_PHYS];

constexpr uint32_t API_PHYDBG_DUMP = 70u, API_ADC = 71u, API_EVENT_MASK = 120u, API_PLAYBACK = 121u;
constexpr uint32_t API_TRIGGER = 122u, API_ACQUIRE = 124u, API_CAPTURE = 125u, API_PCSS_CLK = 128u;
constexpr uint32_t API_CLEAR_BANK = 130u, API_LOAD_BANK = 131u, API_CHAIN_GAINS = 135u, API_STOP = 136u;
constexpr uint32_t API_TX_GAIN = 137u, API_REG_BLOCK_WRITE = 21u;
constexpr uint32_t CLEAR_RECORD_WORDS = 11u;
constexpr uint32_t API_CAP_INFO = 138u;
constexpr uint32_t API_RESET_STATS = 117u;
/* The reset statistics' read-back in the host's record: seven words from
 * byte 68 (CCK filter, dynamic primary channel, CCA threshold, channel
 * number, software and hardware receive desense thresholds, the gain
 * table in use). */
constexpr uint32_t RESET_STATS_AT = 68u, RESET_STATS_WORDS = 7u, RESET_STATS_BYTES = 96u;
/* Polls of the capture state after which a running capture has taken its
 * samples. */
constexpr uint32_t CAP_INFO_SAMPLES = 400u;

/* The capture buffer: four banks of the chip's bank size, from the
 * component arena at the sub-component's creation.  The arena takes
 * nothing back, so a later creation keeps the buffer it already holds
 * while that is large enough and still the arena's. */
uint8_t *g_cap_buf;
uint32_t g_cap_held;
uint32_t g_cap_size;
constexpr uint32_t DUMP_RAN = 1u;
constexpr uint32_t RECIPE_BYTES = 264u;
constexpr uint32_t WAVE_ENTRY_BYTES = 6u;

#define DBG_LOG(fmt, ...) WLAN_LOG(3, 4, fmt __VA_OPT__(, ) __VA_ARGS__)
/* The recipe's success or fail text. */
#define RECIPE_LOG(name, ok, phy)                                                                                      \
    do {                                                                                                               \
        if (ok)                                                                                                        \
            DBG_LOG("PHYDBG: HWS " name " recipe success phyId: %d \n", (phy));                                        \
        else                                                                                                           \
            DBG_LOG("PHYDBG: HWS " name " recipe fail phyId: %d \n", (phy));                                           \
    } while (0)

/* The debug core's event-mask presets 1 to 4 and capture mode. */
struct debug_settings {
    uint32_t preset[4];
    uint32_t capture_mode;
};
debug_settings g_dbg = {{6, 10, 10, 62}, 0};
/* The init sub-component's answer that selects capture mode 3. */
constexpr uint32_t INIT_ANSWER_MODE3 = 3u;
constexpr uint32_t ALL_BANKS = 0xFu;

bool disabled(const phyrf_phy_ctx *h) { return g_phydbg_phy_disable[h->phy_id % PHYRF_MAX_PHYS] != 0; }

uint32_t call(phyrf_phy_ctx *h, uint32_t api, void *a1, void *a2 = nullptr)
{
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), a1, a2, api);
}

uint32_t rd32(const uint8_t *p, uint32_t at) { return phyRd32(p + at); }

void pcss_clk(phyrf_phy_ctx *h, uint32_t en)
{
    uint8_t rec[RECIPE_BYTES] = {};
    phyWr32(rec + 8, en);
    const bool ok = call(h, API_PCSS_CLK, rec) == 1;
    if (ok)
        DBG_LOG("PHYDBG: HWS phyDbgPcssClkConfig recipe success phyId: %d, pcss_dbg_clk_en: %d, g_phydbg_phy_disable: "
                "%d, g_mac_tracer_disable: %d \n",
                h->phy_id,
                en,
                g_phydbg_phy_disable[h->phy_id % PHYRF_MAX_PHYS],
                0u);
    else
        DBG_LOG("PHYDBG: HWS phyDbgPcssClkConfig recipe fail phyId: %d, pcss_dbg_clk_en: %d, g_phydbg_phy_disable: "
                "%d, g_mac_tracer_disable: %d \n",
                h->phy_id,
                en,
                g_phydbg_phy_disable[h->phy_id % PHYRF_MAX_PHYS],
                0u);
}

/* Capture steps: 1 the capture words, 2 start with two words, 4 stop. */
void capture_step(phyrf_phy_ctx *h, uint32_t step, const uint32_t *w)
{
    uint8_t rec[RECIPE_BYTES] = {};
    phyWr32(rec + 12, step);
    if (step == 1) {
        rec[24] = (uint8_t)w[0], rec[25] = (uint8_t)(w[0] >> 8);
        rec[40] = (uint8_t)w[1], rec[48] = (uint8_t)w[2], rec[52] = (uint8_t)w[3], rec[56] = (uint8_t)w[4];
    } else if (step == 2) {
        rec[36] = (uint8_t)w[0], rec[37] = (uint8_t)(w[0] >> 8);
        rec[44] = (uint8_t)w[1], rec[45] = (uint8_t)(w[1] >> 8);
    }
    RECIPE_LOG("phyDbgCapture", call(h, API_CAPTURE, rec) == 1, h->phy_id);
}

void event_mask_step(phyrf_phy_ctx *h, uint32_t step, uint32_t word)
{
    uint8_t rec[RECIPE_BYTES] = {};
    uint32_t vals[4] = {word, 0, 0, 0};
    rec[12] = (uint8_t)step;
    phyWr32(rec + 132, (uint32_t)(uintptr_t)vals);
    RECIPE_LOG("phyDbgConfigEventMask", call(h, API_EVENT_MASK, rec) == 1, h->phy_id);
}

void clear_bank(phyrf_phy_ctx *h, uint32_t mask)
{
    uint8_t rec[RECIPE_BYTES] = {};
    rec[149] = (uint8_t)(mask & 0xFu);
    RECIPE_LOG("phyDbgClearMemoryBank", call(h, API_CLEAR_BANK, rec) == 1, h->phy_id);
}

void acquire(phyrf_phy_ctx *h, const uint32_t w[6])
{
    uint8_t rec[RECIPE_BYTES] = {};
    for (uint32_t i = 0; i < 6; i++)
        phyWr32(rec + 8 + 4 * i, w[i]);
    RECIPE_LOG("phyDbgAcquireMutex", call(h, API_ACQUIRE, rec) == 1, h->phy_id);
}

/* Trigger words in their order of use. */
void trigger(phyrf_phy_ctx *h, const uint32_t w[5])
{
    uint8_t rec[RECIPE_BYTES] = {};
    phyWr32(rec + 88, w[0]);
    phyWr32(rec + 96, w[1]);
    rec[92] = (uint8_t)w[2], rec[93] = (uint8_t)(w[2] >> 8), rec[94] = (uint8_t)(w[2] >> 16);
    rec[80] = (uint8_t)w[3];
    rec[84] = (uint8_t)w[4], rec[85] = (uint8_t)(w[4] >> 8), rec[86] = (uint8_t)(w[4] >> 16);
    RECIPE_LOG("phyDbgConfigureTrigger", call(h, API_TRIGGER, rec) == 1, h->phy_id);
}

/* The module bits whose event-mask steps this chip runs, with the offset
 * of the module's first word. */
struct module_step {
    uint32_t bit, step, at;
};
constexpr module_step kSteps[] = {{6, 2, 308}, {9, 8, 504}, {10, 32, 544}, {14, 16, 712}};

void apply_capture_config(phyrf_phy_ctx *h, const uint8_t *r)
{
    if (r[PHYDBG_CFG_PACKED] != 0) {
        /* The packed form: one ADC capture record of the same words. */
        uint8_t rec[PHYDBG_CAP_BYTES] = {};
        for (uint32_t i = 0; i < 6; i++)
            phyWr32(rec + PHYDBG_CAP_MODE + 4 * i, rd32(r, 8 + 4 * i));
        for (uint32_t i = 0; i < 7; i++)
            phyWr32(rec + PHYDBG_CAP_TRIGGER + 4 * i, rd32(r, 36 + 4 * i));
        phyWr32(rec + PHYDBG_CAP_BANKS, rd32(r, 4));
        phyWr32(rec + PHYDBG_CAP_VALUE, rd32(r, 68));
        phyWr32(rec + PHYDBG_CAP_ENABLE, rd32(r, 72));
        phyWr32(rec + PHYDBG_CAP_LENGTH, rd32(r, 76));
        phyWr32(rec + PHYDBG_CAP_ADC_FIELD4, rd32(r, 80));
        RECIPE_LOG("phyDbgAdcCapture", call(h, API_ADC, rec) == 1, h->phy_id);
        return;
    }
    const uint32_t mask = rd32(r, 64);
    for (const module_step &s : kSteps)
        if (mask & (1u << s.bit))
            event_mask_step(h, s.step, rd32(r, s.at));
    clear_bank(h, rd32(r, 4));
    uint32_t m[6], t[5], c[5];
    for (uint32_t i = 0; i < 6; i++)
        m[i] = rd32(r, 8 + 4 * i);
    static const uint32_t kTrig[5] = {44, 52, 36, 48, 40};
    for (uint32_t i = 0; i < 5; i++)
        t[i] = rd32(r, kTrig[i]);
    for (uint32_t i = 0; i < 5; i++)
        c[i] = rd32(r, 64 + 4 * i);
    acquire(h, m);
    trigger(h, t);
    capture_step(h, 1, c);
    const uint32_t start[2] = {rd32(r, 92), rd32(r, 88)};
    capture_step(h, 2, start);
}

/* A capture preset: event-mask step 2 with preset 1's mask for preset 0,
 * step 8 with preset 2's for the others, then the mode words, the trigger
 * (9 for preset 1, else 6) and the capture words (0x200 for preset 1, else
 * 0x40; destination 15).  The init sub-component's answer 3 selects capture
 * mode 3. */
void capture_preset(phyrf_phy_ctx *h, uint32_t preset)
{
    const uint32_t answer = hcaBbCmd_init_705();
    if (disabled(h)) {
        pcss_clk(h, 0);
        return;
    }
    if (answer == INIT_ANSWER_MODE3)
        g_dbg.capture_mode = 3;
    if (preset == 0)
        event_mask_step(h, 2, g_dbg.preset[0]);
    else
        event_mask_step(h, 8, g_dbg.preset[1]);
    const uint32_t m[6] = {0, 2, 0, 0, 0, 12};
    acquire(h, m);
    const uint32_t t[5] = {preset == 1 ? 9u : 6u, 0, 0, 0, 0};
    trigger(h, t);
    const uint32_t c[5] = {preset == 1 ? 0x200u : 0x40u, 0, 0, 0, 15};
    capture_step(h, 1, c);
}

/* Re-arms a capture: clears every bank and starts again with the stored
 * start words. */
void rearm(phyrf_phy_ctx *h)
{
    if (disabled(h)) {
        pcss_clk(h, 0);
        return;
    }
    clear_bank(h, ALL_BANKS);
    const uint32_t w[2] = {phyRd32(g_phydbg_capture_config + 92), phyRd32(g_phydbg_capture_config + 88)};
    capture_step(h, 2, w);
}

/* Data TLVs: the PCSS debug clock follows the enable (off while disabled);
 * split mode 0 captures every event into every bank. */
void set_data_tlvs(phyrf_phy_ctx *h, uint32_t value)
{
    const uint32_t en = value != 0 && !disabled(h) ? 1u : 0u;
    pcss_clk(h, en);
    const uint32_t mask = g_phydbg_split_mode == 0 ? 15u : 0u, dest = mask;
    if (en)
        DBG_LOG("phydbg : Enable Data TLVs");
    else
        DBG_LOG("phydbg : Disable Data TLVs");
    DBG_LOG("phydbg : capture_event_mask:0x%x capture_destination:0x%x", mask, dest);
}

void phydbg_disable(phyrf_phy_ctx *h)
{
    pcss_clk(h, 0);
    DBG_LOG("PHYDBG DISABLE: HcaHwComponentBbBase_debug::PHYDBG_disable");
}

/* Takes PHY phy's record of the layer's per-PHY table (one record of
 * PHYRF_PHYDBG_SETTING_WORDS words per PHY) as its debug settings, then
 * enables the data TLVs and re-arms the capture. */
void set_vdss_event_mask(const uint32_t *table, uint32_t phy)
{
    phyrf_phy_ctx *h = phy < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy) : nullptr;
    if (table == nullptr || h == nullptr)
        return;
    vdss_settings &v = g_vdss[phy];
    memcpy(v.w, table + phy * PHYRF_PHYDBG_SETTING_WORDS, sizeof v.w);
    v.enabled = true;
    DBG_LOG("phydbg VDSS: eventmask: %d", v.w[0]);
    set_data_tlvs(h, 15);
    rearm(h);
}

void clear_vdss_event_mask(phyrf_phy_ctx *h)
{
    vdss_settings &v = g_vdss[h->phy_id % PHYRF_MAX_PHYS];
    v.w[0] = 0;
    v.enabled = false;
    phydbg_disable(h);
}

/* The chain-gain record's fields: five byte pairs, three half-word pairs
 * and five word pairs (one entry per chain, the words' second entry from
 * the extension PHY). */
constexpr uint32_t kGainBytes[5] = {24, 26, 28, 30, 32};
constexpr uint32_t kGainHalves[3] = {34, 38, 42};
constexpr uint32_t kGainWords[5] = {48, 56, 64, 72, 80};
/* The pointer table the chip layer fills through. */
constexpr uint32_t GAIN_PTR_BYTES = 4, GAIN_PTR_HALVES = 24, GAIN_PTR_WORDS = 36, GAIN_PTR_TABLE = 56;

/* Reads the PHY's chain gains into out for its current receive chains. */
uint32_t read_chain_gains(phyrf_phy_ctx *h, uint8_t *out)
{
    if (out == nullptr)
        return 0;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    uint8_t in[RECIPE_BYTES] = {};
    in[0] = (uint8_t)rx, in[1] = (uint8_t)(rx >> 8);
    uint8_t ptrs[GAIN_PTR_TABLE] = {};
    for (uint32_t k = 0; k < 5; k++)
        phyWr32(ptrs + GAIN_PTR_BYTES + 4 * k, (uint32_t)(uintptr_t)(out + kGainBytes[k]));
    for (uint32_t k = 0; k < 3; k++)
        phyWr32(ptrs + GAIN_PTR_HALVES + 4 * k, (uint32_t)(uintptr_t)(out + kGainHalves[k]));
    for (uint32_t k = 0; k < 5; k++)
        phyWr32(ptrs + GAIN_PTR_WORDS + 4 * k, (uint32_t)(uintptr_t)(out + kGainWords[k]));
    const uint32_t ok = call(h, API_CHAIN_GAINS, in, ptrs) == 1;
    RECIPE_LOG("phyDbgReadChainGains", ok, h->phy_id);
    return ok;
}

/* The capture state and the banks: a capture still running after its
 * samples stops when stop asks for it; the banks go into the capture
 * buffer.  Returns the buffer and in *out_size its size (0 while the
 * split mode is on); null when the state cannot be read. */
uint32_t get_csr_cap_info(phyrf_phy_ctx *h, uint32_t stop, uint32_t *out_size)
{
    if (out_size != nullptr)
        *out_size = 0;
    if (disabled(h)) {
        pcss_clk(h, 0);
        return 0;
    }
    uint8_t rec[RECIPE_BYTES] = {};
    uint8_t info[4] = {};
    const bool ok = call(h, API_CAP_INFO, rec, info) == 1;
    RECIPE_LOG("phyDbgGetCsrCapInfo", ok, h->phy_id);
    uint8_t *buf = g_cap_buf;
    if (!ok || buf == nullptr)
        return 0;
    const bool running = info[0] != 0;
    const uint32_t polls = phyRd16(info + 2);
    if (running && polls >= CAP_INFO_SAMPLES && stop != 0) {
        const uint32_t none[5] = {};
        capture_step(h, 4, none);
    }
    uint32_t n = 0;
    (void)debugCrashDump(h, buf, g_cap_size, &n);
    if (out_size != nullptr)
        *out_size = g_phydbg_split_mode == 0 ? n : 0u;
    return hcaPtrWord(buf);
}

/* The PHY's reset statistics read back into the host's record (its
 * bytes 68 to 95; the rest is the caller's).  The record comes first and
 * the CCA value second, as the PHY/RF layer's statistics send them; the
 * image's one PHY is read. */
void get_reset_stats(uint8_t *record)
{
    phyrf_phy_ctx *h = phyrf_GetPhyCtx(0);
    if (record == nullptr || h == nullptr)
        return;
    if (h->regs == 0) {
        /* No register window: nothing to read. */
        DBG_LOG("phyGetResetStats recipe failed \n");
        return;
    }
    uint8_t rec[RECIPE_BYTES] = {};
    uint8_t out[RESET_STATS_BYTES] = {};
    if (call(h, API_RESET_STATS, rec, out) != 1) {
        DBG_LOG("phyGetResetStats recipe failed \n");
        return;
    }
    memcpy(record + RESET_STATS_AT, out + RESET_STATS_AT, RESET_STATS_WORDS * 4u);
    uint32_t v[RESET_STATS_WORDS];
    for (uint32_t i = 0; i < RESET_STATS_WORDS; i++)
        v[i] = phyRd32(out + RESET_STATS_AT + 4u * i);
    DBG_LOG("phyGetResetStats recipe success cck_fir_settings: %d, phy_dyn_pri_chan: %d, cca_threshold: %d, chan_num: "
            "%d,            rxdesense_thresh_sw: %d, rxdesense_thresh_hw: %d, cur_table_index: %d\n",
            v[0],
            v[1],
            v[2],
            v[3],
            v[4],
            v[5],
            v[6]);
}

/* Forces the transmit gain index of the chains in mask (chains 0-3). */
uint32_t tx_gain_ctrl(phyrf_phy_ctx *h, uint32_t mask, uint32_t gain)
{
    uint8_t rec[RECIPE_BYTES] = {};
    rec[0] = (uint8_t)(mask & 0xFu);
    rec[2] = (uint8_t)gain;
    const bool ok = call(h, API_TX_GAIN, rec) == 1;
    if (ok)
        DBG_LOG("PHYDBG: HWS phyDbgTxGainCtrl recipe success phyId: %d, chain_mask: %d, gain_idx: %d \n",
                h->phy_id,
                mask,
                gain);
    else
        DBG_LOG("PHYDBG: HWS phyDbgTxGainCtrl recipe fail phyId: %d, chain_mask: %d, gain_idx: %d \n",
                h->phy_id,
                mask,
                gain);
    return ok;
}

/* The host's DAC playback record. */
constexpr uint32_t PB_EN = 8, PB_BANK = 12, PB_BOTH = 16, PB_FIFO = 20, PB_LOOP = 24, PB_LEN = 28, PB_CHMASK = 32;
constexpr uint32_t PB_MODE = 36, PB_WAVE_PRESENT = 40, PB_GAIN = 44, PB_TONE = 48, PB_WAVE = 136;

uint32_t playback(phyrf_phy_ctx *h, uint32_t en, const uint8_t *r, bool loaded)
{
    static uint8_t rec[PHYDBG_PB_BYTES];
    memset(rec, 0, sizeof rec);
    phyWr32(rec + PHYDBG_PB_EN, en);
    if (r != nullptr) {
        phyWr32(rec + PHYDBG_PB_BANK, r[PB_BANK] & 0xFu);
        phyWr32(rec + PHYDBG_PB_BOTH_SPLIT, rd32(r, PB_BOTH));
        phyWr32(rec + PHYDBG_PB_FIFO_TH, rd32(r, PB_FIFO));
        phyWr32(rec + PHYDBG_PB_LOOP, rd32(r, PB_LOOP));
        phyWr32(rec + PHYDBG_PB_DEPTH, rd32(r, PB_LEN));
        phyWr32(rec + PHYDBG_PB_CHMASK, rd32(r, PB_CHMASK));
        phyWr32(rec + PHYDBG_PB_GAIN, rd32(r, PB_GAIN));
        phyWr32(rec + PHYDBG_PB_TONE_MHZ, rd32(r, PB_TONE));
        phyWr32(rec + PHYDBG_PB_LOADED, loaded ? 1u : 0u);
    }
    const uint32_t ok = call(h, API_PLAYBACK, rec) == 1;
    RECIPE_LOG("phyDbgDacPlayback", ok, h->phy_id);
    return ok;
}

uint32_t dac_playback(phyrf_phy_ctx *h, const uint8_t *r)
{
    if (r == nullptr)
        return 0;
    const uint32_t mode = rd32(r, PB_MODE);
    if (mode >= 1 && mode <= 3)
        return 0;
    const uint32_t en = rd32(r, PB_EN);
    if (en == 0)
        return playback(h, 0, nullptr, false);
    if (en != 1)
        return 0;
    (void)playback(h, 0, nullptr, false);
    bool loaded = false;
    if (rd32(r, PB_WAVE_PRESENT) == 0) {
        uint8_t *wave = static_cast<uint8_t *>(malloc(PHYDBG_PB_WAVE_BYTES));
        if (wave == nullptr) {
            DBG_LOG("PHYDBG: DacPlayback: no heap for the waveform, nothing played");
            return 0;
        }
        memcpy(wave, r + PB_WAVE, PHYDBG_PB_WAVE_BYTES);
        /* The length counts 6-byte entries of the copy: no more than it holds. */
        uint32_t len = rd32(r, PB_LEN);
        if (len > PHYDBG_PB_WAVE_BYTES / WAVE_ENTRY_BYTES) {
            DBG_LOG("PHYDBG: DacPlayback: length %d past the waveform's %d entries",
                    len,
                    PHYDBG_PB_WAVE_BYTES / WAVE_ENTRY_BYTES);
            len = PHYDBG_PB_WAVE_BYTES / WAVE_ENTRY_BYTES;
        }
        uint8_t rec[RECIPE_BYTES] = {};
        rec[149] = r[PB_BANK] & 0xFu;
        phyWr32(rec + 150, (uint32_t)(uintptr_t)wave);
        rec[154] = (uint8_t)len, rec[155] = (uint8_t)(len >> 8);
        RECIPE_LOG("phyDbgLoadDacMemoryBank", call(h, API_LOAD_BANK, rec) == 1, h->phy_id);
        free(wave);
        loaded = true;
    }
    return playback(h, 1, r, loaded);
}

/* The host's ADC capture record: count, mode word, bit width. */
uint32_t adc_capture(phyrf_phy_ctx *h, const uint8_t *r)
{
    if (disabled(h)) {
        pcss_clk(h, 0);
        DBG_LOG("Phydbg disabled. Skipping ADC capture");
        return 0;
    }
    if (r == nullptr)
        return 0;
    DBG_LOG("Configuring and starting ADC Capture");
    uint32_t count = rd32(r, 0);
    if (count == 0)
        count = 1;
    const uint32_t width = rd32(r, 8);
    DBG_LOG("dbg_capture_conf.bitWidth %d\n", width);
    uint8_t rec[PHYDBG_CAP_BYTES] = {};
    const uint32_t dest = g_phydbg_split_mode == 0 ? 15u : 3u;
    phyWr32(rec + PHYDBG_CAP_MODE + 16, dest); /* bank select */
    phyWr32(rec + PHYDBG_CAP_ENABLE, 1);
    phyWr32(rec + PHYDBG_CAP_LENGTH, count);
    phyWr32(rec + PHYDBG_CAP_ADC_MODE, 2);
    phyWr32(rec + PHYDBG_CAP_ADC_FIELD3, width == 12 ? 4u : 0u);
    phyWr32(rec + PHYDBG_CAP_ADC_CHAIN, width == 12 || width == 10 ? 1u : 0u);
    phyWr32(rec + PHYDBG_CAP_ADC_FIELD4, dest);
    const uint32_t ok = call(h, API_ADC, rec) == 1;
    RECIPE_LOG("phyDbgAdcCapture", ok, h->phy_id);
    return ok;
}

}  // namespace

HcaHwComponentBbSarpa_Lumo_debug::HcaHwComponentBbSarpa_Lumo_debug()
{
    const uint32_t bank =
        (chipinfo_get() & 0xFFFFu) == PHYDBG_CHIP_VERSION_SMALL ? PHYDBG_CRASH_BANK_SMALL : PHYDBG_CRASH_BANK_LARGE;
    const uint32_t want = bank * PHYDBG_BANKS;
    /* A buffer its allocator has handed out again since (an arena set up
     * anew) is not kept; one no arena has room for is not taken, and the
     * capture then reads nothing rather than the creation stopping the
     * image. */
    if (!hcaMemHolds(g_cap_buf, g_cap_held) || g_cap_held < want) {
        g_cap_buf = static_cast<uint8_t *>(hcaMemTryAlloc(want));
        g_cap_held = g_cap_buf != nullptr ? want : 0u;
    }
    g_cap_size = want;
}

uint32_t HcaHwComponentBbBase_debug::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    if (frame->cmdId == 0xD1C) {
        get_reset_stats(nargs > 0 ? hcaWordPtr<uint8_t>(a[0]) : nullptr);
        return 0;
    }
    /* The commands that name their PHY by number. */
    if (frame->cmdId == 0xD15) {
        set_vdss_event_mask(nargs > 0 ? hcaWordPtr<const uint32_t>(a[0]) : nullptr, nargs > 1 ? a[1] : PHYRF_MAX_PHYS);
        return 0;
    }
    if (frame->cmdId == 0xD0E || frame->cmdId == 0xD18) {
        const uint32_t phy = nargs > 0 ? a[0] : PHYRF_MAX_PHYS;
        phyrf_phy_ctx *p = phy < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy) : nullptr;
        if (p == nullptr)
            return 0;
        if (frame->cmdId == 0xD18)
            return read_chain_gains(p, nargs > 1 ? hcaWordPtr<uint8_t>(a[1]) : nullptr);
        g_phydbg_phy_debug[phy] = 1;
        if (phy == 0)
            set_data_tlvs(p, 15);
        return 0;
    }
    phyrf_phy_ctx *h = nargs > 0 ? hcaBbPhyOfWord(a[0]) : nullptr;
    if (h == nullptr)
        return 0;
    const uint8_t *rec = nargs > 1 ? hcaWordPtr<const uint8_t>(a[1]) : nullptr;
    const uint32_t none[5] = {};
    switch (frame->cmdId) {
    case 0xD00:
        if (!disabled(h)) {
            const uint32_t w[2] = {phyRd32(g_phydbg_capture_config + 92), phyRd32(g_phydbg_capture_config + 88)};
            capture_step(h, 2, w);
        }
        return 0;
    case 0xD01:
        if (!disabled(h))
            capture_step(h, 4, none);
        return 0;
    case 0xD05:
        if (disabled(h))
            pcss_clk(h, 0);
        return 0;
    case 0xD0C:
        if (!disabled(h)) {
            const uint32_t st = call(h, API_STOP, nullptr);
            DBG_LOG("PHYDBG: HWS PHYDBG stop recipe Status %d phyId:%d \n", st, h->phy_id);
            if (st == 1)
                capture_step(h, 4, none);
        }
        return 0;
    case 0xD02: capture_preset(h, nargs > 1 ? a[1] : 0u); return 0;
    case 0xD03: return get_csr_cap_info(h, nargs > 2 ? a[2] : 0u, nargs > 3 ? hcaWordPtr<uint32_t>(a[3]) : nullptr);
    case 0xD0A: (void)tx_gain_ctrl(h, nargs > 1 ? a[1] : 0u, nargs > 2 ? a[2] : 0u); return 0;
    case 0xD0B: rearm(h); return 0;
    case 0xD0D: set_data_tlvs(h, nargs > 1 ? a[1] : 0u); return 0;
    case 0xD11:
        if (disabled(h)) {
            pcss_clk(h, 0);
            return 0;
        }
        apply_capture_config(h, g_phydbg_capture_config);
        return 0;
    case 0xD12:
        if (disabled(h)) {
            pcss_clk(h, 0);
            return 0;
        }
        if (rec == nullptr)
            return 0;
        memcpy(g_phydbg_capture_config, rec, PHYDBG_CFG_BYTES);
        apply_capture_config(h, rec);
        return 0;
    case 0xD13: phydbg_disable(h); return 0;
    case 0xD14:
        if (disabled(h)) {
            pcss_clk(h, 0);
            return 0;
        }
        return dac_playback(h, rec);
    case 0xD16: clear_vdss_event_mask(h); return 0;
    case 0xD1B:
        /* An 11-word record the host hands back cleared. */
        if (nargs > 1 && a[1] != 0)
            memset(hcaWordPtr<uint8_t>(a[1]), 0, CLEAR_RECORD_WORDS * 4u);
        return 0;
    case 0xD1F: return adc_capture(h, rec);
    case 0xD25: {
        /* A register-block write: the two words after the PHY handed to
         * its device operation (in this chip it only logs the band). */
        uint8_t in[RECIPE_BYTES] = {};
        phyWr32(in + 8, nargs > 1 ? a[1] : 0u);
        phyWr32(in + 12, nargs > 2 ? a[2] : 0u);
        (void)call(h, API_REG_BLOCK_WRITE, in);
        return 0;
    }
    default: return 0;
    }
}

const uint32_t *phydbg_vdss_settings(uint32_t phy, bool *enabled)
{
    if (phy >= PHYRF_MAX_PHYS)
        return nullptr;
    if (enabled != nullptr)
        *enabled = g_vdss[phy].enabled;
    return g_vdss[phy].w;
}

uint32_t debugCrashDump(phyrf_phy_ctx *phy, uint8_t *dst, uint32_t cap, uint32_t *outSize)
{
    if (outSize != nullptr)
        *outSize = 0;
    if (phy == nullptr || dst == nullptr || outSize == nullptr)
        return 0;
    uint32_t flags = DUMP_RAN;
    if (g_phydbg_split_mode > 7)
        g_phydbg_split_mode = 0;
    const uint32_t banks = g_phydbg_split_mode == 0 ? PHYDBG_BANKS : PHYDBG_BANKS / 2u;
    const uint32_t bank =
        (chipinfo_get() & 0xFFFFu) == PHYDBG_CHIP_VERSION_SMALL ? PHYDBG_CRASH_BANK_SMALL : PHYDBG_CRASH_BANK_LARGE;
    if (bank * banks > cap) {
        DBG_LOG("PHYDBG: crash dump needs %d bytes, the entry holds %d", bank * banks, cap);
        return 0;
    }
    memset(dst, 0, bank * banks);
    for (uint32_t b = 0; b < banks; b++) {
        uint8_t req[PHYDBG_DUMP_REQ_BYTES] = {};
        phyWr32(req + PHYDBG_DUMP_TYPE, 0);
        phyWr32(req + PHYDBG_DUMP_BANK, b);
        phyWr32(req + PHYDBG_DUMP_DEST, (uint32_t)(uintptr_t)(dst + b * bank));
        phyWr32(req + PHYDBG_DUMP_SIZE, bank);
        uint8_t n[4] = {};
        (void)call(phy, API_PHYDBG_DUMP, req, n);
        if (phyRd32(n) != 0)
            flags |= 1u << (1 + b);
    }
    *outSize = bank * banks;
    return flags;
}
