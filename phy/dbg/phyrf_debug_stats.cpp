/*
 * The PHY debug module's reports (see phyrf_debug_stats.h).
 *
 * Board-data words of the CTL record are read through the board-data view
 * of the common section: a field the image does not hold reads 0.  Host
 * input reaches this file only through the PRDD command, whose counts,
 * PHY ids and sub-commands are checked before any argument word is read.
 */
#include "phy/dbg/phyrf_debug_stats.h"

#include <cstdio>
#include <cstring>

#include "core/diag/diag_lsm.h"
#include "core/diag/diag_msg.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_phy.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define DBG_LOG_MODULE 67u
#define DBG_LOG_LEVEL 4u

/* Baseband command kinds the reports use. */
#define BB_DEBUG_KIND_RESET_STATS 9u
#define BB_XTAL_KIND_READY 1u
#define BB_PCSS_KIND_TOP 1u
#define BB_INIT_KIND_A 0u
#define BB_INIT_KIND_B 2u

#define PHY_RF_MODE_MAX 7u
#define CHAN_6G_FIRST_ABOVE 5920u
#define CTL_DOMAIN_MASK 0xF0u

/* Board-data offsets of the CTL power record (common section). */
#define BDF_OFF_CTL_HDR 0xB76u
#define BDF_OFF_PWR_A 0x46Au
#define BDF_OFF_PWR_B 0x46Cu
#define BDF_OFF_PWR_C 0x46Eu
#define BDF_OFF_PWR_D 0x470u
#define BDF_OFF_PWR_E 0x47Au
#define BDF_OFF_6G_BYTES 0x848u
#define BDF_OFF_U16_TABLE 0x84Cu
#define BDF_OFF_S16_TABLE 0x86Cu
#define BDF_OFF_AG_CAP_1_1 0xB7Eu
#define BDF_OFF_AG_CAP_2_1 0xB80u
#define BDF_OFF_AG_CAP_2_2 0xB81u
#define BDF_OFF_PACK_0 0xB82u
#define BDF_OFF_PACK_1 0xB83u
#define BDF_OFF_PACK_2 0xB7Cu
#define BDF_OFF_PACK_3 0xB7Du
#define BDF_OFF_TAIL_A 0xB84u
#define BDF_OFF_TAIL_B 0xB86u
#define BDF_TABLE_ENTRIES 16u
#define BDF_6G_BYTES 3u

/* Words of the reset statistics body. */
enum : uint32_t {
    RS_PHY = 1,
    RS_FREQ,
    RS_CF1,
    RS_CF2,
    RS_MODE,
    RS_FLAGS,
    RS_RESET_FLAGS = 8,
    RS_RESET_KIND,
    RS_RESET_FLAGS_COPY,
    RS_AGILE,
    RS_MODE_CHANGE,
    RS_HOME2,
    RS_RF_MODE,
    RS_ANI_CCA = 27,
    RS_EMLSR_ACTIVE = 33,
    RS_EMLSR_LISTEN,
    RS_FCS_MASK = 36,
};

/* Words of the CTL power body. */
enum : uint32_t {
    CP_TX_SETTING = 2,
    CP_BB_OPTION,
    CP_HDR,
    CP_DOMAIN,
    CP_PWR_A,
    CP_PWR_B,
    CP_PWR_C = 14,
    CP_PWR_D,
    CP_PWR_E = 22,
    CP_MAX_TX,
    CP_LIMIT_BEFORE,
    CP_6G = 25,
    CP_U16_TABLE = 28,
    CP_S16_TABLE = 44,
    CP_AG_CAP = 60,
    CP_PACKED = 100,
    CP_TAIL_A,
    CP_TAIL_B,
};

namespace {

uint32_t g_reset_stats_cache[PHYRF_MAX_PHYS][PHYRF_DBG_RESET_STATS_WORDS];
phyrf_debug_pktlog_ops g_pktlog;
phyrf_prdd_state g_prdd;

const char *const k_cal_ctx_names[PHYRF_CAL_CONTEXTS] = {
    "COLD_BOOT_CAL", "FULL_CHAN_SWITCH", "SCAN_CHAN_SWITCH", "DPD_SPLIT_CAL"};

uint32_t s16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; }
uint32_t s8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }

uint32_t rf_mode_word(void)
{
    const uint32_t m = phyrf_init_GetPhyRfMode();
    return m > PHY_RF_MODE_MAX ? 0u : m;
}

bool phy_ready(phyrf_phy_ctx *phy)
{
    if (hcaBbCmd_xtal(hcaPtrWord(phy), BB_XTAL_KIND_READY) == 0)
        return false;
    return phyrf_IsCalProfileBitSet(phy, 0) != 0;
}

/* The CTL regulatory domain of the current channel: the CTL record's
 * domain (its regulatory word's low byte masked to the group) up to
 * 5920 MHz, its 6 GHz byte (the word's second byte) above. */
uint32_t ctl_domain(uint32_t mhz)
{
    const phyrf_ctl_record *r = phyrf_regulatory_ctl_record();
    const uint32_t w = r != nullptr ? r->reg_word : 0u;
    if (mhz > CHAN_6G_FIRST_ABOVE)
        return (w >> 8) & 0xFFu;
    return w & CTL_DOMAIN_MASK;
}

}  // namespace

/* ---- host record bodies ------------------------------------------------------------ */

void phyrf_debug_GetResetStats(phyrf_phy_ctx *phy, uint32_t *body)
{
    if (phy == nullptr || body == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return;
    uint32_t *cache = g_reset_stats_cache[phy->phy_id];
    if (!phy_ready(phy)) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "GetResetStats Read during PHYOFF returning cached values");
        memcpy(body + 1, cache + 1, 4 * (PHYRF_DBG_RESET_STATS_WORDS - 1));
        return;
    }
    (void)hcaBbCmdSel_debug_D17(hcaPtrWord(body), g_ani_cca[phy->phy_id], BB_DEBUG_KIND_RESET_STATS);
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const phyrf_reset_struct *r = phyrf_reset_struct_get();
    body[RS_PHY] = phy->phy_id;
    body[RS_FREQ] = c.mhz;
    body[RS_CF1] = c.band_center_freq1;
    body[RS_CF2] = c.band_center_freq2;
    body[RS_MODE] = c.phy_mode;
    body[RS_FLAGS] = c.flags;
    body[RS_RESET_FLAGS] = r->resetFlags;
    body[RS_RESET_KIND] = r->resetKind;
    body[RS_RESET_FLAGS_COPY] = r->resetFlagsCopy;
    body[RS_AGILE] = r->agileScan;
    body[RS_MODE_CHANGE] = r->modeChange;
    body[RS_HOME2] = r->isHome2;
    body[RS_RF_MODE] = rf_mode_word();
    body[RS_ANI_CCA] = g_ani_cca[phy->phy_id];
    body[RS_EMLSR_ACTIVE] = r->eMlsrActiveCount;
    body[RS_EMLSR_LISTEN] = r->eMlsrListenCount;
    body[RS_FCS_MASK] = r->fcsEnableMask;
    memcpy(cache, body, 4 * PHYRF_DBG_RESET_STATS_WORDS);
}

void phyrf_debug_GetResetCounters(phyrf_phy_ctx *phy, uint32_t *body)
{
    if (phy == nullptr || body == nullptr)
        return;
    const phyrf_reset_struct *r = phyrf_reset_struct_get();
    body[1] = phy->phy_id;
    if (const phyrf_reset_state *st = phyrf_reset_state_get(phy)) {
        body[2] = st->cfActiveLow_Fail_cnt;
        body[3] = st->cfActiveLow_Pass_cnt;
        body[4] = st->phyOffThroughVregCnt;
    }
    body[5] = r->chanSwitchCnt;
    body[6] = r->resetCnt;
    body[7] = r->tempReCalCnt;
}

void phyrf_debug_GetCtlPowerInfo(phyrf_phy_ctx *phy, uint32_t *body)
{
    if (phy == nullptr || body == nullptr)
        return;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const phyrf_reset_struct *r = phyrf_reset_struct_get();
    const uint32_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    auto rd8 = [&v](uint32_t off) { return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, off); };
    auto rd16 = [&v](uint32_t off) { return phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, off); };
    body[1] = 0;
    body[CP_TX_SETTING] = r->txPowerSetting;
    body[CP_BB_OPTION] = r->bbOption;
    body[CP_HDR] = s16(rd16(BDF_OFF_CTL_HDR));
    body[CP_DOMAIN] = ctl_domain(mhz);
    body[CP_PWR_A] = s16(rd16(BDF_OFF_PWR_A));
    body[CP_PWR_B] = s16(rd16(BDF_OFF_PWR_B));
    body[CP_PWR_C] = s16(rd16(BDF_OFF_PWR_C));
    body[CP_PWR_D] = s16(rd16(BDF_OFF_PWR_D));
    body[CP_PWR_E] = rd16(BDF_OFF_PWR_E);
    body[CP_MAX_TX] = r->maxTxPower;
    body[CP_LIMIT_BEFORE] = r->limitBefore;
    if (mhz > CHAN_6G_FIRST_ABOVE)
        for (uint32_t i = 0; i < BDF_6G_BYTES; i++)
            body[CP_6G + i] = rd8(BDF_OFF_6G_BYTES + i);
    for (uint32_t i = 0; i < BDF_TABLE_ENTRIES; i++) {
        body[CP_U16_TABLE + i] = rd16(BDF_OFF_U16_TABLE + 2 * i);
        body[CP_S16_TABLE + i] = s16(rd16(BDF_OFF_S16_TABLE + 2 * i));
    }
    static const struct {
        uint32_t off, ntx, nss;
    } caps[] = {{BDF_OFF_AG_CAP_1_1, 1, 1}, {BDF_OFF_AG_CAP_2_1, 2, 1}, {BDF_OFF_AG_CAP_2_2, 2, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        body[CP_AG_CAP + i] = s8(rd8(caps[i].off));
        WLAN_LOG(DBG_LOG_MODULE,
                 DBG_LOG_LEVEL,
                 "CTL_ENGINE_Array_Gain_Cap[Ntx: %d][ Nss :%d] %d",
                 caps[i].ntx,
                 caps[i].nss,
                 (int32_t)body[CP_AG_CAP + i]);
    }
    body[CP_PACKED] =
        rd8(BDF_OFF_PACK_0) | rd8(BDF_OFF_PACK_1) << 8 | rd8(BDF_OFF_PACK_2) << 16 | rd8(BDF_OFF_PACK_3) << 24;
    body[CP_TAIL_A] = s16(rd16(BDF_OFF_TAIL_A));
    body[CP_TAIL_B] = s16(rd16(BDF_OFF_TAIL_B));
}

void phyrf_debug_ColdBootCal(phyrf_phy_ctx *phy, uint32_t *body)
{
    if (phy == nullptr || body == nullptr)
        return;
    constexpr uint32_t counts_word = 3, names_byte = 28;
    constexpr uint32_t slots_byte = names_byte + PHYRF_CAL_CONTEXTS * PHYRF_DBG_CAL_NAME_BYTES;
    constexpr uint32_t rec_words = sizeof(phyrf_cal_stat) / 4 - 1;
    uint8_t *b = reinterpret_cast<uint8_t *>(body);
    for (uint32_t ctx = 0; ctx < PHYRF_CAL_CONTEXTS; ctx++) {
        char *name = reinterpret_cast<char *>(b + names_byte + ctx * PHYRF_DBG_CAL_NAME_BYTES);
        memset(name, 0, PHYRF_DBG_CAL_NAME_BYTES);
        strncpy(name, k_cal_ctx_names[ctx], PHYRF_DBG_CAL_NAME_BYTES - 1);
        uint32_t used = 0;
        for (uint32_t type = 0; type < PHYRF_CAL_TYPES && used < PHYRF_DBG_CAL_SLOTS; type++) {
            const phyrf_cal_stat &s = phyrf_phy_calStats[ctx][type];
            if (s.active == 0)
                continue;
            uint8_t *slot = b + slots_byte + (ctx * PHYRF_DBG_CAL_SLOTS + used) * sizeof(phyrf_cal_stat);
            memcpy(slot, &s, 4 * rec_words);
            const uint32_t t = type;
            memcpy(slot + 4 * rec_words, &t, 4);
            used++;
        }
        body[counts_word + ctx] = used;
    }
}

/* ---- packet-log ANI record ---------------------------------------------------------- */

void phyrf_debug_PktlogAniFill(phyrf_phy_ctx *phy, uint8_t rec[PHYRF_DBG_PKTLOG_ANI_BYTES])
{
    if (phy == nullptr || rec == nullptr)
        return;
    memset(rec, 0, PHYRF_DBG_PKTLOG_ANI_BYTES);
    rec[0] = phy->phy_id;
    rec[1] = (uint8_t)phyrf_ani_GetOfdmLevel(phy);
    for (uint32_t i = 0; i < PHYRF_DBG_PKTLOG_ANI_WORDS; i++) {
        const uint32_t w = hcaBbCmd_ani_10F(hcaPtrWord(phy), i);
        memcpy(rec + 4 + 4 * i, &w, 4);
    }
}

void phyrf_debug_set_pktlog_ops(const phyrf_debug_pktlog_ops *ops)
{
    g_pktlog = ops != nullptr ? *ops : phyrf_debug_pktlog_ops{};
}

void phyrf_debug_PktlogAniStats(void)
{
    if (g_pktlog.enabled == nullptr || g_pktlog.alloc == nullptr || g_pktlog.post == nullptr || !g_pktlog.enabled())
        return;
    for (uint32_t id = 0; id < PHYRF_MAX_PHYS; id++) {
        phyrf_phy_ctx *phy = phyrf_GetPhyCtx(id);
        if (phy == nullptr || !phyrf_IsCalProfileBitSet(phy, 0))
            continue;
        uint8_t *rec = g_pktlog.alloc(PHYRF_DBG_PKTLOG_ANI_TYPE, PHYRF_DBG_PKTLOG_ANI_BYTES);
        if (rec == nullptr)
            return;
        phyrf_debug_PktlogAniFill(phy, rec);
        g_pktlog.post(rec, id);
    }
}

/* ---- PRDD ------------------------------------------------------------------------------ */

#define PRDD_SUBCMD_MAX 5u
#define PRDD_ALL_PHYS 255u
#define PRDD_ROTATION_START 3u
#define PRDD_PWR_MIN_START 200
#define PRDD_PWR_MAX_START (-200)
#define PRDD_LIM_HI 127u
#define PRDD_LIM_LO ((uint8_t)-127)
#define PRDD_HOME_FLAG 0x8u
#define PRDD_OFF_THREAD_STATUS 1u

namespace {

const msg_const_var k_prdd_line = {__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "%s", FW_SRC_NAME};

phyrf_prdd_slot *slot_of(uint32_t freq)
{
    for (phyrf_prdd_slot &s : g_prdd.slot)
        if (s.freq == freq && freq != 0)
            return &s;
    return nullptr;
}

uint32_t slot_take(uint32_t freq)
{
    g_prdd.rotation = (uint16_t)((g_prdd.rotation + 1) % PHYRF_PRDD_REPORT_MAX);
    phyrf_prdd_slot &s = g_prdd.slot[g_prdd.rotation];
    memset(&s, 0, sizeof(s));
    s.freq = (uint16_t)freq;
    return g_prdd.rotation;
}

void top_fill(phyrf_phy_ctx *phy)
{
    phyrf_prdd_top &t = g_prdd.top;
    memset(&t, 0, sizeof(t));
    t.pcss = hcaBbCmdSel_pcssIf_1111(hcaPtrWord(phy), BB_PCSS_KIND_TOP);
    t.init0 = hcaBbCmdSel_init_706(BB_INIT_KIND_A);
    t.init2 = hcaBbCmdSel_init_706(BB_INIT_KIND_B);
    t.bdf_value = t.init2;
    t.flags = masterCalDbExist() ? 1u : 0u;
    (void)hcaBbCmdSel_reset_51D(hcaPtrWord(phy), hcaPtrWord(t.reset_if), sizeof(t.reset_if), 0);
    t.ffff = 0xFFFFu;
    g_prdd.top_filled = 1;
}

void hex_str(const void *data, uint32_t len, const char *header, uint32_t headerSz)
{
    constexpr uint32_t hexStrSize = PHYRF_PRDD_HEX_LINE;
    A_ASSERT(headerSz < hexStrSize);
    char line[hexStrSize];
    const uint32_t head = headerSz > 0 ? headerSz - 1 : 0;
    memcpy(line, header, head);
    uint32_t at = head;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i + 4 <= len; i += 4) {
        if (at > PHYRF_PRDD_LINE_BREAK) {
            line[at - 1] = 0;
            diag_msg_send_var(&k_prdd_line, line);
            at = head;
        }
        uint32_t w;
        memcpy(&w, p + i, 4);
        at += (uint32_t)snprintf(line + at, hexStrSize - at, "0x%08lx ", (unsigned long)w);
    }
    if (at > head)
        at--; /* the trailing blank */
    line[at] = 0;
    diag_msg_send_var(&k_prdd_line, line);
}

void print_top(void)
{
    static const char top_hdr[] = "PRDD - Top: ";
    hex_str(&g_prdd.top, sizeof(g_prdd.top), top_hdr, sizeof(top_hdr));
    for (uint32_t id = 0; id < PHYRF_MAX_PHYS; id++) {
        char hdr[24];
        const int n = snprintf(hdr, sizeof hdr, "PRDD - PHY%d ", (int)id);
        hex_str(&g_prdd.phy[id], sizeof(g_prdd.phy[id]), hdr, (uint32_t)n + 1);
    }
}

/* Prints the slot when either sub-record holds an update; true then. */
bool print_slot(const phyrf_prdd_slot &s)
{
    if (s.home.seq == 0 && s.off_home.seq == 0)
        return false;
    WLAN_LOG(DBG_LOG_MODULE,
             DBG_LOG_LEVEL,
             "PRDD - %d MHz, phy%d, 1swT %d ms",
             (uint32_t)s.freq,
             (uint32_t)s.phy_id,
             (uint32_t)s.first_switch_ms);
    static const char sub_hdr[] = "PRDD -   ";
    hex_str(&s.off_home, PHYRF_PRDD_SUB_PRINTED, sub_hdr, sizeof(sub_hdr));
    hex_str(&s.home, PHYRF_PRDD_SUB_PRINTED, sub_hdr, sizeof(sub_hdr));
    for (uint32_t m = 0; m < PHYRF_PRDD_STATUS_WORDS; m++)
        if (s.status[m] != 0)
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD -   module%d 0x%08lx", m, s.status[m]);
    return true;
}

void point_fields(phyrf_prdd_sub &u)
{
    g_prdd.p_nf = &u.nf;
    g_prdd.p_dfs = &u.dfs;
    g_prdd.p_lim_a = &u.lim_a;
    g_prdd.p_lim_b = &u.lim_b;
    g_prdd.p_lim_c = &u.lim_c;
    g_prdd.p_ani_min = &u.ani_min;
    g_prdd.p_ani_max = &u.ani_max;
    g_prdd.p_ani2_min = &u.ani2_min;
    g_prdd.p_ani2_max = &u.ani2_max;
    g_prdd.p_pwr_min = &u.pwr_min;
    g_prdd.p_pwr_max = &u.pwr_max;
}

void clear_pointers(void)
{
    g_prdd.p_nf = g_prdd.p_dfs = nullptr;
    g_prdd.p_lim_a = g_prdd.p_lim_b = g_prdd.p_lim_c = nullptr;
    g_prdd.p_ani_min = g_prdd.p_ani_max = g_prdd.p_ani2_min = g_prdd.p_ani2_max = nullptr;
    g_prdd.p_pwr_min = g_prdd.p_pwr_max = nullptr;
}

/* Whether a pointer field still lies in the slot (a cleared slot's
 * pointers are dropped with it). */
bool points_into(const phyrf_prdd_slot &s)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(g_prdd.p_nf);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&s);
    return p != nullptr && p >= b && p < b + sizeof(s);
}

void slot_clear(phyrf_prdd_slot &s)
{
    if (points_into(s))
        clear_pointers();
    memset(&s, 0, sizeof(s));
}

}  // namespace

const phyrf_prdd_state *phyrf_prdd_state_get(void) { return &g_prdd; }

void phyrf_debug_PrddInit(uint32_t mode)
{
    memset(&g_prdd, 0, sizeof(g_prdd));
    g_prdd.mode = mode;
    g_prdd.rotation = PRDD_ROTATION_START;
    for (uint32_t &c : g_prdd.capture_all)
        c = 1;
}

uint32_t phyrf_debug_PrddUpdateBasicInfo(phyrf_phy_ctx *phy, uint32_t reset_flags, uint32_t full, uint32_t *out_slot)
{
    if (g_prdd.enable == 0 || phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return 0;
    if (!g_prdd.top_filled)
        top_fill(phy);
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const uint32_t freq = c.band_center_freq1;
    phyrf_prdd_slot *s = slot_of(freq);
    if (s == nullptr) {
        if (g_prdd.mode == 0 || !g_prdd.capture_all[phy->phy_id])
            return 0;
        s = &g_prdd.slot[slot_take(freq)];
    }
    const uint32_t idx = (uint32_t)(s - g_prdd.slot);
    A_ASSERT(idx < PHYRF_PRDD_REPORT_MAX);
    s->freq = (uint16_t)freq;
    s->phy_id = 0;
    const bool home = (c.flags & PRDD_HOME_FLAG) != 0;
    phyrf_prdd_sub &u = home ? s->home : s->off_home;
    if (home)
        g_prdd.phy[phy->phy_id].last_home_freq = (uint16_t)freq;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    u.chan_param = tx;
    u.rf_mode = (uint8_t)rf_mode_word();
    u.chan_flags = c.flags;
    u.bdf_value = rx;
    u.t_last = 0;
    u.bw_class = (uint8_t)phyrf_bw_class(c.phy_mode, c.flags, c.band_center_freq2);
    u.phy_mode = c.phy_mode;
    if (full) {
        if (u.seq != 0) {
            u.prev_seq[u.ring_idx % 4] = u.seq;
            u.ring_idx = (uint8_t)((u.ring_idx + 1) % 4);
        }
        u.updates++;
        u.reset_flags = reset_flags;
        g_prdd.seq++;
        if (g_prdd.seq == 0)
            g_prdd.seq = 1;
        u.seq = g_prdd.seq;
        u.pwr_min = PRDD_PWR_MIN_START;
        u.pwr_max = PRDD_PWR_MAX_START;
        const uint8_t lvl = (uint8_t)phyrf_ani_GetOfdmLevel(phy);
        u.ani_min = u.ani_max = u.ani2_min = u.ani2_max = lvl;
        u.lim_a = PRDD_LIM_HI;
        u.lim_b = PRDD_LIM_LO;
        u.lim_c = PRDD_LIM_HI;
        point_fields(u);
    } else {
        s->status[PRDD_OFF_THREAD_STATUS] |= 1u << 1;
    }
    if (out_slot != nullptr)
        *out_slot = idx;
    return 1;
}

void phyrf_debug_PrddResetTime(uint32_t freq, uint32_t reset_us, uint32_t counter, uint32_t value)
{
    if (g_prdd.enable == 0)
        return;
    phyrf_prdd_slot *s = slot_of(freq);
    if (s == nullptr) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - channel %d is not found in phy%d", freq, 0u);
        return;
    }
    phyrf_prdd_sub &u = s->home.seq >= s->off_home.seq ? s->home : s->off_home;
    if (reset_us != 0) {
        uint32_t t = (reset_us + 500u) / 1000u;
        if (t == 0)
            t = 1;
        if (t > 0xFFFFu)
            t = 0xFFFFu;
        if (s->first_switch_ms == 0)
            s->first_switch_ms = (uint16_t)t;
        if (u.t_first == 0) {
            u.t_first = u.t_min = u.t_max = (uint16_t)t;
        } else {
            u.t_last = (uint16_t)t;
            if (t < u.t_min)
                u.t_min = (uint16_t)t;
            if (t > u.t_max)
                u.t_max = (uint16_t)t;
        }
    }
    phyrf_prdd_phy &p = g_prdd.phy[0];
    if (counter > p.last_counter)
        u.counter_incs++;
    p.last_counter = (uint16_t)counter;
    p.companion = (uint16_t)value;
    print_top();
    (void)print_slot(*s);
}

void phyrf_debug_PrddTxPower(phyrf_phy_ctx *phy, int32_t power)
{
    (void)phy;
    if (g_prdd.enable == 0 || g_prdd.p_pwr_min == nullptr)
        return;
    if (power < *g_prdd.p_pwr_min)
        *g_prdd.p_pwr_min = (int16_t)power;
    if (power > *g_prdd.p_pwr_max)
        *g_prdd.p_pwr_max = (int16_t)power;
}

void phyrf_debug_PrddAniLevel(phyrf_phy_ctx *phy, uint32_t level)
{
    (void)phy;
    if (g_prdd.enable == 0 || g_prdd.p_ani_min == nullptr)
        return;
    if (level < *g_prdd.p_ani_min)
        *g_prdd.p_ani_min = (uint8_t)level;
    if (level > *g_prdd.p_ani_max)
        *g_prdd.p_ani_max = (uint8_t)level;
}

void phyrf_debug_PrddDfsSummary(const uint32_t words[6], uint32_t value)
{
    if (words == nullptr)
        return;
    memcpy(g_prdd.dfs_summary, words, 6 * 4);
    g_prdd.dfs_summary[6] = value;
    static const char hdr[] = "PRDD-DFS_SUMMARY ";
    hex_str(g_prdd.dfs_summary, sizeof(g_prdd.dfs_summary), hdr, sizeof(hdr));
}

void phyrf_debug_PrddDfsFft(const uint32_t *words, uint32_t count, uint32_t long_fft)
{
    if (words == nullptr)
        return;
    uint32_t *dst = long_fft == 1 ? g_prdd.dfs_long : g_prdd.dfs_short;
    const uint32_t cap = long_fft == 1 ? 6u : 5u;
    memcpy(dst, words, 4 * (count < cap ? count : cap));
    static const char hl[] = "PRDD-DFS_LONG_FFT ";
    static const char hs[] = "PRDD-DFS_SHORT_FFT ";
    if (long_fft == 1)
        hex_str(dst, 4 * cap, hl, sizeof(hl));
    else
        hex_str(dst, 4 * cap, hs, sizeof(hs));
}

void phyrf_debug_PrddPrintAHexStr(const void *data, uint32_t len, const char *header, uint32_t header_size)
{
    if (data == nullptr || header == nullptr)
        return;
    hex_str(data, len, header, header_size);
}

/* ---- the PRDD command ---------------------------------------------------------------------- */

namespace {

void cmd_show(uint32_t n, const uint32_t *a, uint32_t first, uint32_t last)
{
    if (n == 2) {
        print_top();
        bool any = false;
        for (const phyrf_prdd_slot &s : g_prdd.slot)
            any = print_slot(s) || any;
        if (!any)
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "No PRDD report");
        return;
    }
    for (uint32_t id = first; id <= last; id++) {
        bool any = false;
        for (const phyrf_prdd_slot &s : g_prdd.slot)
            if (s.phy_id == id && (n < 4 || s.freq == a[3]))
                any = print_slot(s) || any;
        if (!any)
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - No report for phy%u at %u MHz", id, n == 4 ? a[3] : 0u);
    }
}

void clear_all(void)
{
    for (phyrf_prdd_phy &p : g_prdd.phy)
        p.last_counter = p.companion = 0;
    if (g_prdd.mode == 2)
        g_prdd.mode = 1;
    g_prdd.enable = 0;
    clear_pointers();
    for (uint32_t &c : g_prdd.capture_all)
        c = 1;
    g_prdd.rotation = PRDD_ROTATION_START;
    g_prdd.seq = 0;
    memset(g_prdd.slot, 0, sizeof(g_prdd.slot));
}

void clear_freq(uint32_t id, uint32_t freq, bool all_of_phy)
{
    for (phyrf_prdd_slot &s : g_prdd.slot)
        if (s.freq != 0 && s.phy_id == id && (all_of_phy || s.freq == freq))
            slot_clear(s);
}

}  // namespace

void phyrf_debug_PrddCmd(uint32_t n, const uint32_t *a)
{
    if (a == nullptr || n < 2) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid number of args in PRDD command (should be >= 2 args)");
        return;
    }
    const uint32_t sub = a[1];
    if (sub > PRDD_SUBCMD_MAX) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid PRDD command (should be 0..%d)", PRDD_SUBCMD_MAX);
        return;
    }
    /* The report's lines go out on the diag channel, opened on the first
     * PRDD command: the show prints there, and so does every reset while
     * the report is enabled. */
    (void)diag_lsm_open_for_messages();
    const uint32_t phy_arg = n > 2 ? a[2] : PRDD_ALL_PHYS;
    if (sub != 5 && n != 2 && phy_arg != PRDD_ALL_PHYS && phy_arg >= PHYRF_MAX_PHYS) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid phyId - should be 0..%lu", PHYRF_MAX_PHYS - 1u);
        return;
    }
    const bool all = n == 2 || phy_arg == PRDD_ALL_PHYS;
    const uint32_t first = all ? 0u : phy_arg;
    const uint32_t last = all ? PHYRF_MAX_PHYS - 1u : phy_arg;
    if (sub <= 3 && n > 4) {
        WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid number of args (should be %d..%d)", 2u, 4u);
        return;
    }
    switch (sub) {
    case 0:
        for (uint32_t id = first; id <= last; id++)
            if (phyrf_GetPhyCtx(id) != nullptr)
                g_prdd.enable = n == 4 ? a[3] : 1u;
        return;
    case 1: cmd_show(n, a, first, last); return;
    case 2:
        if (all) {
            for (uint32_t &c : g_prdd.capture_all)
                c = n == 2 ? 1u : 0u;
            if (n == 2)
                return;
        }
        for (uint32_t id = first; id <= last; id++) {
            if (phyrf_GetPhyCtx(id) == nullptr)
                continue;
            if (n == 4) {
                g_prdd.capture_all[id] = 0;
                if (slot_of(a[3]) == nullptr)
                    (void)slot_take(a[3] & 0xFFFFu);
            } else {
                g_prdd.capture_all[id] = 1;
            }
        }
        return;
    case 3:
        if (all && n != 4) {
            clear_all();
            return;
        }
        for (uint32_t id = first; id <= last; id++)
            if (phyrf_GetPhyCtx(id) != nullptr)
                clear_freq(id, n == 4 ? a[3] : 0u, n == 3);
        return;
    case 4:
        if (n != 5) {
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid number of args (should be %d..%d)", 5u, 5u);
            return;
        }
        for (uint32_t id = first; id <= last; id++)
            clear_freq(id, a[3], false);
        if (phyrf_GetPhyCtx(first) != nullptr && slot_of(a[4]) == nullptr) {
            g_prdd.capture_all[first] = 0;
            (void)slot_take(a[4] & 0xFFFFu);
        }
        return;
    default:
        if (n != 3) {
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Invalid number of args (should be %d..%d)", 3u, 3u);
            return;
        }
        if (a[2] == 0) {
            WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, "PRDD - Not enough memory to support fixed mode");
            return;
        }
        g_prdd.mode = a[2];
        return;
    }
}
