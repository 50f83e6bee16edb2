/*
 * The factory test's CTL engine commands (see ftm_ctl_test.h).
 */
#include "ftm/ftm_ctl_test.h"

#include <cstring>

#include "ftm/ftm_bdf_test.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponent_api.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

namespace v = ftm_vocab;

ftm_ctl_screen g_screen;

/* Reply parameters. */
enum : uint32_t {
    P_CHAINS = 6,
    P_MASK = 55,
    P_FREQ = 54,
    P_TEXT = 331,
    P_STREAMS = 351,
    P_BF = 466,
    P_REGION = 467,
    P_SORTED = 600,
    P_ENTRIES = 601,
    P_GROUP = 603,
    P_EXC = 604,
    P_VERSION = 605,
    P_FLAGS = 606,
    P_INFO_A = 607,
    P_INFO_B = 608,
    P_ENGINE = 609,
    P_MAX_BW = 610,
    P_CHAIN_WORD = 611,
    P_MAX_MCS = 612,
    P_FREQ_LIST = 613,
    P_SETS = 617,
    P_PER_CHAIN = 620,
    P_TOTAL = 621,
    P_OCB = 622,
    P_EXC2 = 624,
    P_APPLIED = 625,
    P_LIMIT = 626,
    P_SUB_BAND = 627,
    P_POWER_TYPE = 628,
    P_REGION_OUT = 629,
    P_GROUP_OUT = 630,
    P_OFFSET0 = 631,
    P_OFFSET1 = 632,
    P_ADJ = 643,
    P_INFO_C = 650,
    P_INFO_D = 651,
    P_NUM_FREQS = 492,
};

constexpr uint32_t k_engine_version = 1;
/* 215 reports 2 chains for 2.4 GHz (low byte) and 2 for 5/6 GHz. */
constexpr uint32_t k_chain_word = 0x0202u, k_max_bw = 160;
constexpr uint32_t k_freq_mask = 0x7FFFu, k_freq_flag = 0x8000u;
/* Exception entries keep frequencies from here up; below, sub-band
 * indices. */
constexpr uint32_t k_first_freq = 2400;
constexpr uint32_t k_2g_top = 4800, k_6g_from = 5899;
constexpr int32_t k_no_limit = PHYRF_CTL_NO_LIMIT;
constexpr uint8_t k_array_gain[FTM_CTL_ARRAY_GAINS] = {0, 0, 12, 19, 24, 28, 31, 34};
/* Groups of the 5/6 GHz band codes whose exact-frequency exception takes
 * the group adjustment too. */
constexpr uint8_t k_adj_groups[] = {1, 2, 7, 8, 10, 13, 17};
constexpr uint8_t k_wide_groups[] = {0, 1, 128, 160, 192};

using set = ftm_ctl_power_set;
constexpr set k_1[] = {{1, 0, 1}};
constexpr set k_2[] = {{1, 0, 1}, {2, 0, 2}, {2, 0, 1}, {2, 1, 1}};
constexpr set k_4w_7[] = {{4, 1, 1}, {4, 0, 1}, {3, 1, 1}, {3, 0, 1}, {2, 1, 1}, {2, 0, 1}, {1, 0, 1}};
constexpr set k_4w_5[] = {{4, 1, 1}, {4, 0, 1}, {2, 1, 1}, {2, 0, 1}, {1, 0, 1}};
constexpr set k_4_15[] = {{4, 1, 4},
                          {4, 0, 4},
                          {4, 1, 3},
                          {4, 0, 3},
                          {4, 1, 2},
                          {4, 1, 1},
                          {4, 0, 1},
                          {3, 1, 3},
                          {3, 1, 2},
                          {3, 0, 2},
                          {3, 0, 1},
                          {2, 1, 2},
                          {2, 1, 1},
                          {2, 0, 1},
                          {1, 0, 1}};
constexpr set k_4_10a[] = {
    {4, 1, 4}, {4, 1, 1}, {4, 0, 1}, {3, 1, 3}, {3, 0, 3}, {3, 1, 1}, {3, 0, 1}, {2, 1, 2}, {2, 1, 1}, {1, 0, 1}};
constexpr set k_4_10b[] = {
    {4, 1, 4}, {4, 1, 3}, {4, 0, 3}, {4, 1, 2}, {4, 0, 2}, {4, 0, 1}, {2, 1, 2}, {2, 0, 2}, {2, 1, 1}, {1, 0, 1}};
constexpr set k_4_6[] = {{4, 1, 4}, {4, 1, 1}, {4, 0, 1}, {2, 1, 2}, {2, 1, 1}, {1, 0, 1}};

template <size_t N>
void use_sets(const set (&s)[N])
{
    static_assert(N <= FTM_CTL_POWER_SETS, "the screen holds the sets");
    memcpy(g_screen.sets, s, sizeof s);
    g_screen.n_sets = (uint8_t)N;
}

void fill_sets(uint32_t chains, uint32_t group, uint32_t selector)
{
    g_screen.n_sets = 0;
    memset(g_screen.sets, 0, sizeof g_screen.sets);
    bool wide = false;
    for (uint8_t g : k_wide_groups)
        wide = wide || g == group;
    if (chains == 1)
        use_sets(k_1);
    else if (chains == 2)
        use_sets(k_2);
    else if ((chains == 3 || chains == 4) && wide) {
        if (selector == 1 || selector == 3)
            use_sets(k_4w_7);
        else
            use_sets(k_4w_5);
    } else if (chains == 3 || chains == 4) {
        if (selector == 3)
            use_sets(k_4_15);
        else if (selector == 1)
            use_sets(k_4_10a);
        else if (selector == 2)
            use_sets(k_4_10b);
        else
            use_sets(k_4_6);
    }
}

void send(uint32_t code, const uint8_t *reply) { ftm_send_reply(code, reply); }

uintptr_t s32(int32_t x) { return (uintptr_t)(uint32_t)x; }

int32_t at_most_no_limit(int32_t x) { return x < k_no_limit ? x : k_no_limit; }

}  // namespace

const ftm_ctl_screen *ftm_ctl_screen_get(void) { return &g_screen; }

void bdfVersionTextHandler(void)
{
    (void)ftm_build_version_text();
    (void)ftm_IfSplitPhyId(0);
    send(FTM_RSP_VERSION_TEXT, ftm_SendRsp(FTM_RSP_VERSION_TEXT, 1, 2, (uintptr_t)P_TEXT, (uintptr_t)ftmDataBuf));
}

void getCtlExceptionTableSizeHandler(void)
{
    const uint32_t entries = phyrf_ctl_GetCtlExceptionTableSize();
    /* Sorted: the valid entries' frequency fields never go down. */
    uint32_t sorted = 1, last = 0;
    for (uint32_t i = 0; i < PHYRF_CTL_EXCEPTIONS; i++) {
        uint16_t f = 0;
        int8_t val = 0;
        phyrf_ctl_GetCtlExceptionParm(i, nullptr, nullptr, &f, &val);
        if (val == 0)
            continue;
        if (f < last)
            sorted = 0;
        last = f;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE: getCtlExceptionTableSizeHandler status %d valid_Exception_entries  %d "
             "exceptionTableFlag(sorted/unsorted) %d",
             0u,
             entries,
             sorted);
    send(FTM_RSP_CTL_EXC_SIZE,
         ftm_SendRsp(FTM_RSP_CTL_EXC_SIZE,
                     3,
                     6,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_ENTRIES,
                     (uintptr_t)entries,
                     (uintptr_t)P_SORTED,
                     (uintptr_t)sorted));
}

void getCtlExceptionValueHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    uint8_t region = 0, group = 0;
    uint16_t f = 0;
    int8_t val = 0;
    phyrf_ctl_GetCtlExceptionParm(v::field_get<FTM_CMD_CTL_EXC_GET, 602>(a), &region, &group, &f, &val);
    /* A frequency (not a sub-band index) goes back with bit 15, as the
     * host writes it. */
    const uint32_t freq = f >= k_first_freq ? (f & k_freq_mask) | k_freq_flag : f;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE getCtlExceptionValueHandler : status %d ctlExceptionValue %d freq %d",
             0u,
             (int32_t)val,
             freq);
    send(FTM_RSP_CTL_EXC_GET,
         ftm_SendRsp(FTM_RSP_CTL_EXC_GET,
                     5,
                     10,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_REGION,
                     (uintptr_t)region,
                     (uintptr_t)P_GROUP,
                     (uintptr_t)group,
                     (uintptr_t)P_EXC,
                     s32(val),
                     (uintptr_t)P_FREQ,
                     (uintptr_t)freq));
}

void setCtlExceptionValueHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t region = v::field_get<FTM_CMD_CTL_EXC_SET, 467>(a);
    const uint32_t group = v::field_get<FTM_CMD_CTL_EXC_SET, 603>(a);
    const uint32_t word = v::field_get<FTM_CMD_CTL_EXC_SET, 54>(a);
    const int32_t exc = (int8_t)v::field_get<FTM_CMD_CTL_EXC_SET, 604>(a);
    uint32_t field = word & k_freq_mask;
    if (word & k_freq_flag) {
        const uint32_t sb = phyrf_ctl_FindSubBand(field);
        if (sb < PHYRF_CTL_BLOCK_SUB_BANDS)
            field = sb;
    }
    (void)phyrf_ctl_SetCtlExceptionParm(region, group, field, exc);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE setCtlExceptionValueHandler Exception value %d ctl grp %d %d %d",
             exc,
             group,
             word & k_freq_mask,
             word);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "CTL_ENGINE setCtlExceptionValueHandler status %d ", 0u);
    ftm_send_cmd_ok_phy0(FTM_CMD_CTL_EXC_SET);
}

void setCtlInfoHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    phyrf_ctl_info info{};
    info.version = (uint16_t)v::field_get<FTM_CMD_CTL_INFO_SET, 605>(a);
    const uint32_t flags = v::field_get<FTM_CMD_CTL_INFO_SET, 606>(a);
    info.flag0 = flags & 1u;
    info.flags4_6 = (flags >> 4) & 7u;
    info.flag2 = (flags >> 2) & 1u;
    info.flag3 = (flags >> 3) & 1u;
    memcpy(info.a, a + v::field_offset(FTM_CMD_CTL_INFO_SET, P_INFO_A), sizeof info.a);
    memcpy(info.b, a + v::field_offset(FTM_CMD_CTL_INFO_SET, P_INFO_B), sizeof info.b);
    memcpy(info.c, a + v::field_offset(FTM_CMD_CTL_INFO_SET, P_INFO_C), sizeof info.c);
    memcpy(info.d, a + v::field_offset(FTM_CMD_CTL_INFO_SET, P_INFO_D), sizeof info.d);
    ftm_phy_rec *p = ftm_IfSplitPhyId(0);
    phyrf_ctl_SetInfo(p != nullptr ? (phyrf_phy_ctx *)p->phy_handle : nullptr, &info);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "CTL_ENGINE setCtlInfoHandler: status %d ", 0u);
    ftm_send_cmd_ok_phy0(FTM_CMD_CTL_INFO_SET);
}

void getCtlInfoHandler(void *)
{
    const phyrf_ctl_info *i = phyrf_ctl_GetInfo(nullptr);
    const uint32_t flags = (uint32_t)(i->flag0 & 1u) | (uint32_t)(i->flag2 & 1u) << 2 | (uint32_t)(i->flag3 & 1u) << 3 |
                           (uint32_t)(i->flags4_6 & 7u) << 4;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE getCtlInfoHandler status %d ctlEngineVersion %d",
             0u,
             k_engine_version);
    send(FTM_RSP_CTL_INFO_GET,
         ftm_SendRsp(FTM_RSP_CTL_INFO_GET,
                     8,
                     24,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_ENGINE,
                     (uintptr_t)k_engine_version,
                     (uintptr_t)P_VERSION,
                     (uintptr_t)i->version,
                     (uintptr_t)P_FLAGS,
                     (uintptr_t)flags,
                     (uintptr_t)P_INFO_A,
                     (uintptr_t)PHYRF_CTL_INFO_A,
                     (uintptr_t)0,
                     (uintptr_t)i->a,
                     (uintptr_t)P_INFO_B,
                     (uintptr_t)PHYRF_CTL_INFO_B,
                     (uintptr_t)0,
                     (uintptr_t)i->b,
                     (uintptr_t)P_INFO_C,
                     (uintptr_t)PHYRF_CTL_INFO_A,
                     (uintptr_t)0,
                     (uintptr_t)i->c,
                     (uintptr_t)P_INFO_D,
                     (uintptr_t)PHYRF_CTL_INFO_A,
                     (uintptr_t)0,
                     (uintptr_t)i->d));
}

void getCtlSupportedInfoHandler(void *)
{
    /* The board's widest channel among the present modes, 160 MHz when it
     * names none; the chain word it answers gives way to the fixed one. */
    uint16_t max_bw = k_max_bw, board_chains = 0;
    const uint32_t status = bdf_GetCtlSupportedInfo(g_screen.region, hcaPtrWord(&max_bw), hcaPtrWord(&board_chains));
    if (status != 0 || max_bw == 0)
        max_bw = k_max_bw;
    const uint32_t word = k_chain_word;
    g_screen.chains_2g = (uint8_t)(word & 0xFFu);
    g_screen.chains_5g = (uint8_t)(word >> 8);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE getCtlSupportedInfoHandler ctlNumTXChain %d supportMaxBW %d status %d",
             word,
             (uint32_t)max_bw,
             0u);
    send(FTM_RSP_CTL_SUPPORTED,
         ftm_SendRsp(FTM_RSP_CTL_SUPPORTED,
                     3,
                     6,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_MAX_BW,
                     (uintptr_t)max_bw,
                     (uintptr_t)P_CHAIN_WORD,
                     (uintptr_t)word));
}

void getCtlSupportedChannsHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t k_max_mcs = 14;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE: getCtlSupportedChannsHandler  phyId %d freqList[0] %d pParms->bandCode %d wlanInstance %d",
             v::field_get<FTM_CMD_CTL_CHANNS, 166>(a),
             v::field_get<FTM_CMD_CTL_CHANNS, 613>(a, 0),
             v::field_get<FTM_CMD_CTL_CHANNS, 615>(a),
             (uint32_t)ftm_tlv2_phy_selector());
    /* The CTL block holds rules over frequency ranges, not frequencies
     * per width: no frequency joins the list. */
    uint16_t freqs[FTM_CTL_CHANNS_MAX] = {};
    const uint32_t n = 0;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE GetCTLSupportedChanns: cntFreqs %d ,ctl_region %d ",
             n,
             (uint32_t)g_screen.region);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE: getCtlSupportedChannsHandler status %d supportMaxMcs %d numFreq %d",
             0u,
             k_max_mcs,
             n);
    send(FTM_RSP_CTL_CHANNS,
         ftm_SendRsp(FTM_RSP_CTL_CHANNS,
                     4,
                     10,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_MAX_MCS,
                     (uintptr_t)k_max_mcs,
                     (uintptr_t)P_NUM_FREQS,
                     (uintptr_t)n,
                     (uintptr_t)P_FREQ_LIST,
                     (uintptr_t)FTM_CTL_CHANNS_MAX,
                     (uintptr_t)0,
                     (uintptr_t)freqs));
}

void setCtlTpcTestScreenHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    g_screen.region = (uint8_t)v::field_get<FTM_CMD_CTL_SCREEN, 467>(a);
    g_screen.group = (uint8_t)v::field_get<FTM_CMD_CTL_SCREEN, 603>(a);
    g_screen.freq = (uint16_t)v::field_get<FTM_CMD_CTL_SCREEN, 54>(a);
    g_screen.bw = (uint16_t)v::field_get<FTM_CMD_CTL_SCREEN, 229>(a);
    g_screen.selector = (uint16_t)v::field_get<FTM_CMD_CTL_SCREEN, 614>(a);
    g_screen.band_code = (uint8_t)v::field_get<FTM_CMD_CTL_SCREEN, 615>(a);
    g_screen.rate = (uint16_t)v::field_get<FTM_CMD_CTL_SCREEN, 616>(a);
    g_screen.wds = (uint8_t)v::field_get<FTM_CMD_CTL_SCREEN, 642>(a);
    (void)ftm_IfSplitPhyId(0);
    const uint32_t chains = (g_screen.freq & k_freq_mask) <= k_2g_top ? g_screen.chains_2g : g_screen.chains_5g;
    fill_sets(chains, g_screen.group, g_screen.selector);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE: setCtlTpcTestScreenHandler status %d powerSetIndex %d",
             0u,
             (uint32_t)g_screen.n_sets);
    send(FTM_RSP_CTL_SCREEN,
         ftm_SendRsp(FTM_RSP_CTL_SCREEN,
                     2,
                     4,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_SETS,
                     (uintptr_t)g_screen.n_sets));
}

void getCtlTpcFtmDataHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t index = v::field_get<FTM_CMD_CTL_TPC_DATA, 618>(a);
    uint32_t chains = v::field_get<FTM_CMD_CTL_TPC_DATA, 6>(a);
    uint32_t bf = v::field_get<FTM_CMD_CTL_TPC_DATA, 466>(a);
    uint32_t streams = v::field_get<FTM_CMD_CTL_TPC_DATA, 351>(a);
    if (v::field_get<FTM_CMD_CTL_TPC_DATA, 619>(a) != 0) {
        if (index >= g_screen.n_sets) {
            WLAN_LOG(
                FTM_LOG_MODULE, FTM_LOG_INFO, "CTL_ENGINE getCtlTpcFtmDataHandler: power set %d not stored", index);
            ftm_send_cmd_status(FTM_CMD_CTL_TPC_DATA, 0, FTM_ST_NOT_ALLOWED);
            return;
        }
        chains = g_screen.sets[index].chains;
        bf = g_screen.sets[index].bf;
        streams = g_screen.sets[index].streams;
    }
    /* The chain count indexes the array-gain table. */
    if (chains >= FTM_CTL_ARRAY_GAINS) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "CTL_ENGINE getCtlTpcFtmDataHandler: chains %d out of range", chains);
        ftm_send_cmd_status(FTM_CMD_CTL_TPC_DATA, 0, FTM_ST_NOT_ALLOWED);
        return;
    }
    const uint32_t f = g_screen.freq & k_freq_mask;
    const uint32_t found = phyrf_ctl_FindSubBand(f);
    uint32_t sb = found < PHYRF_CTL_BLOCK_SUB_BANDS ? found : 0u;
    const uint32_t p = (g_screen.group >> 5) & 3u;
    if (f > k_6g_from) {
        sb += p == 3 ? 4u : p == 2 ? 8u : 0u;
        const bool wds = g_screen.wds == 1 && p == 2;
        if (wds)
            sb += 8;
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "CTL_ENGINE Powertype %d wds %d ctlgrp %d",
                 wds ? 3 : (int32_t)p - 1,
                 (uint32_t)g_screen.wds,
                 (uint32_t)g_screen.group);
    }
    ftm_phy_rec *rec = ftm_IfSplitPhyId(0);
    phyrf_phy_ctx *phy = rec != nullptr ? (phyrf_phy_ctx *)rec->phy_handle : nullptr;
    const phyrf_ctl_compute_req req = {
        g_screen.region, g_screen.group, f, g_screen.bw, g_screen.rate, chains, bf, streams, p};
    phyrf_ctl_compute_out out{};
    (void)phyrf_ctl_Compute(phy, &req, &out);
    const int32_t exc1 = phyrf_ctl_TrxCmd117B5(phy, f, g_screen.group, g_screen.region, 1);
    const int32_t exc2 = phyrf_ctl_TrxCmd117B5(phy, sb, g_screen.group, g_screen.region, 2);
    const int32_t applied = exc1 != 0 ? exc1 : exc2;
    int32_t per_chain = at_most_no_limit(out.limit - applied - out.offset[0] - out.offset[1]);
    bool adj_group = false;
    for (uint8_t g : k_adj_groups)
        adj_group = adj_group || g == (g_screen.group & 0x1Fu);
    int32_t adj = 0;
    if (exc1 != 0 && (g_screen.band_code == 2 || g_screen.band_code == 3) && adj_group) {
        adj = out.group_adj;
        per_chain -= adj;
    }
    const int32_t total = at_most_no_limit(per_chain + k_array_gain[chains]);
    const uint32_t mask = chains == 1 ? 1u : chains == 2 ? 3u : 0u;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "CTL_ENGINE getCtlTpcFtmDataHandler perChain %d total %d exception %d",
             per_chain,
             total,
             applied);
    send(FTM_RSP_CTL_TPC_DATA,
         ftm_SendRsp(FTM_RSP_CTL_TPC_DATA,
                     19,
                     38,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_BF,
                     (uintptr_t)bf,
                     (uintptr_t)P_MASK,
                     (uintptr_t)mask,
                     (uintptr_t)P_STREAMS,
                     (uintptr_t)streams,
                     (uintptr_t)P_CHAINS,
                     (uintptr_t)chains,
                     (uintptr_t)P_PER_CHAIN,
                     s32(per_chain),
                     (uintptr_t)P_TOTAL,
                     s32(total),
                     (uintptr_t)P_EXC,
                     s32(exc1),
                     (uintptr_t)P_EXC2,
                     s32(exc2),
                     (uintptr_t)P_APPLIED,
                     s32(applied),
                     (uintptr_t)P_ADJ,
                     s32(adj),
                     (uintptr_t)P_OCB,
                     s32(out.ocb),
                     (uintptr_t)P_LIMIT,
                     s32(out.limit),
                     (uintptr_t)P_SUB_BAND,
                     (uintptr_t)sb,
                     (uintptr_t)P_POWER_TYPE,
                     (uintptr_t)p,
                     (uintptr_t)P_REGION_OUT,
                     (uintptr_t)g_screen.region,
                     (uintptr_t)P_GROUP_OUT,
                     (uintptr_t)g_screen.group,
                     (uintptr_t)P_OFFSET0,
                     s32(out.offset[0]),
                     (uintptr_t)P_OFFSET1,
                     s32(out.offset[1])));
}

void getCtlTpcFtmDataStandaloneHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t region = v::field_get<FTM_CMD_CTL_STANDALONE, 467>(a);
    const uint32_t group = v::field_get<FTM_CMD_CTL_STANDALONE, 603>(a);
    const uint32_t non_ofdma = v::field_get<FTM_CMD_CTL_STANDALONE, 619>(a);
    const uint32_t f = v::field_get<FTM_CMD_CTL_STANDALONE, 54>(a) & k_freq_mask;
    const uint32_t bw = v::field_get<FTM_CMD_CTL_STANDALONE, 229>(a);
    const uint32_t streams = v::field_get<FTM_CMD_CTL_STANDALONE, 351>(a);
    const uint32_t rate = v::field_get<FTM_CMD_CTL_STANDALONE, 616>(a);
    const uint32_t bf = v::field_get<FTM_CMD_CTL_STANDALONE, 466>(a);
    const uint32_t chains = v::field_get<FTM_CMD_CTL_STANDALONE, 6>(a);
    const uint32_t verbose = v::field_get<FTM_CMD_CTL_STANDALONE, 604>(a);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM->CtlEngine getCtlTpcFtmDataStandaloneHandler ctlRd=%d,ctlGroup=%d,ctlEbw=%d,ctlNonOfdmaType=%d,"
             "rateBitIndex=%d, ctlVerbose=%d\n",
             region,
             group,
             bw,
             non_ofdma,
             rate,
             verbose);
    if (chains >= FTM_CTL_ARRAY_GAINS) {
        ftm_send_cmd_status(FTM_CMD_CTL_STANDALONE, 0, FTM_ST_NOT_ALLOWED);
        return;
    }
    ftm_phy_rec *rec = ftm_IfSplitPhyId(0);
    phyrf_phy_ctx *phy = rec != nullptr ? (phyrf_phy_ctx *)rec->phy_handle : nullptr;
    const phyrf_ctl_compute_req req = {region, group, f, bw, rate, chains, bf, streams, (group >> 5) & 3u};
    phyrf_ctl_compute_out out{};
    (void)phyrf_ctl_Compute(phy, &req, &out);
    const int32_t exc1 = phyrf_ctl_TrxCmd117B5(phy, f, group, region, 1);
    const int32_t exc2 = phyrf_ctl_TrxCmd11646_k1(phy, group, region, 0);
    const int32_t applied = exc1 != 0 ? exc1 : exc2;
    if (applied != 0)
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM->CtlEngine used exception value in BDF, ctlExceptionValueApplied = %d, ctlExceptionValue = %d, "
                 "ctlExceptionValue2 = %d",
                 applied,
                 exc1,
                 exc2);
    /* 127 is no limit. */
    const int32_t limit = out.limit >= PHYRF_CTL_INVALID ? k_no_limit : out.limit;
    const int32_t per_chain = at_most_no_limit(limit - applied);
    const int32_t total = at_most_no_limit(per_chain + k_array_gain[chains]);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM->CtlEngine ctlPerChainPower=%d, ctlExceptionValue=%d, ctlFinalTotalPower=%d, r2pPower=%d",
             per_chain,
             applied,
             total,
             total);
    send(FTM_RSP_CTL_STANDALONE,
         ftm_SendRsp(FTM_RSP_CTL_STANDALONE,
                     6,
                     12,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)P_PER_CHAIN,
                     s32(per_chain),
                     (uintptr_t)P_TOTAL,
                     s32(total),
                     (uintptr_t)P_EXC,
                     s32(exc1),
                     (uintptr_t)P_EXC2,
                     s32(exc2),
                     (uintptr_t)P_APPLIED,
                     s32(applied)));
}

void ftm_ctl_register_handlers(void)
{
    ftm_handlers.ftmCmd100Handler = bdfVersionTextHandler;
    ftm_handlers.getCtlExceptionTableSizeHandler = getCtlExceptionTableSizeHandler;
    ftm_handlers.getCtlExceptionValueHandler = getCtlExceptionValueHandler;
    ftm_handlers.setCtlExceptionValueHandler = setCtlExceptionValueHandler;
    ftm_handlers.setCtlInfoHandler = setCtlInfoHandler;
    ftm_handlers.getCtlInfoHandler = getCtlInfoHandler;
    ftm_handlers.getCtlSupportedInfoHandler = getCtlSupportedInfoHandler;
    ftm_handlers.setCtlTpcTestScreenHandler = setCtlTpcTestScreenHandler;
    ftm_handlers.getCtlSupportedChannsHandler = getCtlSupportedChannsHandler;
    ftm_handlers.getCtlTpcFtmDataHandler = getCtlTpcFtmDataHandler;
    ftm_handlers.getCtlTpcFtmDataStandaloneHandler = getCtlTpcFtmDataStandaloneHandler;
}

void ftm_ctl_testing_reset(void)
{
    g_screen = ftm_ctl_screen{};
    phyrf_ctl_info_forget();
}
