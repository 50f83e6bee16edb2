/*
 * The baseband component object (hca_HwComponentBb.h): construction of
 * the sub-components, their release, and the routing of a command frame
 * by its id's range.
 *
 * Construction runs once, from the creation walk; a sub-component the
 * heap cannot give stops the construction there and marks the object
 * incomplete, and the creator then fails the walk, which releases the
 * object with what it holds.  Routing runs on the caller's thread.
 */
#include "phy/hca_HwComponentBb.h"

#include <cstddef>

#include "phy/hca_testing.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"

#define HCA_LOG_MODULE 3u
#define HCA_LOG_LEVEL 4u

hcaPcssConfig hcaPcssCfg;
HcaHwComponentBbBase_pcss *hcaCurPcss;

phyrf_phy_ctx *hcaBbPhyOfWord(uint32_t word)
{
    for (uint32_t i = 0; i < PHYRF_MAX_PHYS; i++) {
        phyrf_phy_ctx *c = phyrf_GetPhyCtx(i);
        if (c != nullptr && hcaPtrWord(c) == word)
            return c;
    }
    return nullptr;
}

namespace {

hcaBbReleaseLog g_release;

/* The baseband's id ranges, 0x200 ids each. */
constexpr uint32_t k_ani_first = 0x100, k_ani_last = 0x2FF, k_ani_proc_last = 0x116;
constexpr uint32_t k_rtt_first = 0x300, k_rtt_last = 0x4FF;
constexpr uint32_t k_reset_first = 0x500, k_reset_last = 0x6FF, k_reset_proc_last = 0x55B, k_reset2_last = 0x56C;
constexpr uint32_t k_init_first = 0x700, k_init_last = 0x8FF;
constexpr uint32_t k_phy_first = 0x900, k_phy_last = 0xAFF, k_phy_proc_last = 0x910;
constexpr uint32_t k_spectral_first = 0xB00, k_spectral_last = 0xCFF;
constexpr uint32_t k_debug_first = 0xD00, k_debug_last = 0xEFF, k_debug_proc_last = 0xD20;
constexpr uint32_t k_spur_first = 0xF00, k_spur_last = 0x10FF;
constexpr uint32_t k_pcss_first = 0x1100, k_pcss_last = 0x12FF, k_pcss_proc_last = 0x1122;
constexpr uint32_t k_dfs_first = 0x1500, k_dfs_last = 0x16FF;

uint32_t via(HcaProcessCmd *p, HcaHwSubComponent *sub, hcaCmdFrame *f)
{
    return p != nullptr ? p->route(sub, f) : HCA_CMD_UNKNOWN;
}

}  // namespace

void hcaBbSubReleased(uint32_t id)
{
    if (id >= HCA_BB_SUBS)
        return;
    g_release.count[id]++;
    if (g_release.n < HCA_BB_RELEASE_LOG)
        g_release.order[g_release.n] = id;
    g_release.n++;
}

hcaBbReleaseLog *hcaBbReleaseLogGet(void) { return &g_release; }

/* ---- sub-components ------------------------------------------------------------------------ */

HcaHwComponentBbSarpa_Lumo_reset::HcaHwComponentBbSarpa_Lumo_reset() : pcss(hcaCurPcss) {}

uint32_t HcaHwComponentBbSarpa_Lumo_Dfs::alloc(uint32_t size) { return hcaBbDfsAlloc(size); }

uint8_t hcaBbHwModeTable[HCA_HW_MODE_REPORT_BYTES] = {HCA_HW_MODE_ACTIVE};

/* ---- the interface layer -------------------------------------------------------------------- */

HcaHwComponentBb::HcaHwComponentBb()
    : desc{}, ani(nullptr), rtt(nullptr), pcssIf(nullptr), reset(nullptr), init(nullptr), phy(nullptr),
      spectral(nullptr), debug(nullptr), spurMit(nullptr), spare(nullptr), Dfs(nullptr), proc{}
{
    proc[HCA_PROC_ANI] = new HcaProcessCmdAni;
    proc[HCA_PROC_DEBUG] = new HcaProcessCmdDebug;
    proc[HCA_PROC_PCSSIF] = new HcaProcessCmdPcssIf;
    proc[HCA_PROC_PHY] = new HcaProcessCmdPhy;
    proc[HCA_PROC_RESET] = new HcaProcessCmdReset;
    proc[HCA_PROC_RESET_2] = new HcaProcessCmdReset_2;
}

HcaHwComponentBb::~HcaHwComponentBb()
{
    releaseSubs();
    for (HcaProcessCmd *&p : proc) {
        delete p;
        p = nullptr;
    }
}

template <typename T>
static void release(T *&field)
{
    if (field == nullptr)
        return;
    delete field;
    field = nullptr;
}

void HcaHwComponentBb::releaseSubs()
{
    release(ani);
    release(rtt);
    release(reset);
    release(init);
    release(phy);
    release(spectral);
    release(debug);
    release(spurMit);
    releasePcss();
    release(pcssIf);
    /* The spare field is never filled here: nothing of it to destroy. */
    spare = nullptr;
    release(Dfs);
}

uint32_t HcaHwComponentBb::queryPair(uint32_t word, uint32_t *out0, uint32_t *out1)
{
    (void)word;
    if (out0 != nullptr)
        *out0 = 0;
    if (out1 != nullptr)
        *out1 = 0;
    return 1;
}

/* A chain of range compares, in the order of the interfaces. */
uint32_t HcaHwComponentBb::processCmd(hcaCmdFrame *frame)
{
    hcaJournalNote(HCA_COMP_BB, frame);
    const uint32_t id = frame->cmdId;
    if (id >= k_ani_first && id <= k_ani_last)
        return id <= k_ani_proc_last ? via(proc[HCA_PROC_ANI], ani, frame) : hcaIfaceHandler(HCA_IF_ANI, ani, frame);
    if (id >= k_rtt_first && id <= k_rtt_last)
        return hcaIfaceHandler(HCA_IF_RTT, rtt, frame);
    if (id >= k_reset_first && id <= k_reset_last) {
        if (id == k_reset_first)
            return reset != nullptr ? hcaPtrWord(reset->hwModeTable) : HCA_CMD_UNKNOWN;
        if (id <= k_reset_proc_last)
            return via(proc[HCA_PROC_RESET], reset, frame);
        return id <= k_reset2_last ? via(proc[HCA_PROC_RESET_2], reset, frame) : hcaBbResetExt(reset, frame);
    }
    if (id >= k_init_first && id <= k_init_last)
        return init != nullptr ? hcaBbInitCmd(init, frame) : HCA_CMD_UNKNOWN;
    if (id >= k_phy_first && id <= k_phy_last)
        return id <= k_phy_proc_last ? via(proc[HCA_PROC_PHY], phy, frame) : hcaIfaceHandler(HCA_IF_PHY, phy, frame);
    if (id >= k_spectral_first && id <= k_spectral_last)
        return hcaIfaceHandler(HCA_IF_SPECTRAL, spectral, frame);
    if (id >= k_debug_first && id <= k_debug_last)
        return id <= k_debug_proc_last ? via(proc[HCA_PROC_DEBUG], debug, frame)
                                       : hcaIfaceHandler(HCA_IF_DEBUG, debug, frame);
    if (id >= k_spur_first && id <= k_spur_last)
        return hcaIfaceHandler(HCA_IF_SPURMIT, spurMit, frame);
    if (id >= k_pcss_first && id <= k_pcss_last)
        return id <= k_pcss_proc_last ? via(proc[HCA_PROC_PCSSIF], pcssIf, frame)
                                      : hcaIfaceHandler(HCA_IF_PCSSIF, pcssIf, frame);
    if (id >= k_dfs_first && id <= k_dfs_last)
        return hcaIfaceHandler(HCA_IF_DFS, Dfs, frame);
    return HCA_CMD_UNKNOWN;
}

/* ---- the generation and chip layers ------------------------------------------------------------ */

/* The target's layout of the object: the descriptor after the table
 * pointer, the sub-component words, the processors, the mix-in's table
 * pointer and the PCSS link. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(HcaHwComponentBbSarpa_Lumo, desc) == 4, "descriptor words follow the table pointer");
static_assert(offsetof(HcaHwComponentBbSarpa_Lumo, ani) == 24 && offsetof(HcaHwComponentBbSarpa_Lumo, rtt) == 28 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, pcssIf) == 32 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, reset) == 36 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, init) == 40 && offsetof(HcaHwComponentBbSarpa_Lumo, phy) == 44 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, spectral) == 48 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, debug) == 52 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, spurMit) == 56 &&
                  offsetof(HcaHwComponentBbSarpa_Lumo, spare) == 60 && offsetof(HcaHwComponentBbSarpa_Lumo, Dfs) == 64,
              "sub-component fields in order");
static_assert(offsetof(HcaHwComponentBbSarpa_Lumo, proc) == 68 && offsetof(HcaHwComponentBbSarpa_Lumo, pcss) == 96 &&
                  sizeof(HcaHwComponentBbSarpa_Lumo) == 100,
              "processors, mix-in table and the PCSS link close the object");
#pragma GCC diagnostic pop

/* The PCSS link is released in its place among the others, so the
 * release runs here, while this layer's field is still in reach. */
HcaHwComponentBbBase::~HcaHwComponentBbBase() { releaseSubs(); }

void HcaHwComponentBbBase::releasePcss() { release(pcss); }

HcaHwComponentBbSarpa_Lumo::HcaHwComponentBbSarpa_Lumo(const uint32_t words[HCA_DESC_WORDS])
{
    for (uint32_t i = 0; i < HCA_DESC_WORDS; i++)
        desc[i] = words[i];
    create_subs();
}

void HcaHwComponentBbSarpa_Lumo::create_subs()
{
    for (HcaProcessCmd *p : proc)
        if (p == nullptr)
            return;
    pcss = new HcaHwComponentBbSarpa_Lumo_pcss;
    hcaPcssCfg.present = 1;
    hcaPcssCfg.ringSetOffset = 1;
    hcaPcssCfg.ringSet = 1;
    hcaPcssCfg.bufSize1 = HCA_PCSS_BUF_BYTES;
    hcaPcssCfg.bufSize2 = HCA_PCSS_BUF_BYTES;
    if ((ani = new HcaHwComponentBbSarpa_Lumo_ani) == nullptr)
        return;
    rtt = new HcaHwComponentBbSarpa_Lumo_rtt;
    hcaCurPcss = pcss;
    if ((reset = new HcaHwComponentBbSarpa_Lumo_reset) == nullptr)
        return;
    init = new (hcaFlagged) HcaHwComponentBbSarpa_Lumo_init;
    if ((phy = new HcaHwComponentBbSarpa_Lumo_phy) == nullptr)
        return;
    spectral = new HcaHwComponentBbSarpa_Lumo_spectral;
    debug = new HcaHwComponentBbSarpa_Lumo_debug;
    if ((spurMit = new HcaHwComponentBbSarpa_Lumo_spurMit) == nullptr)
        return;
    pcssIf = new HcaHwComponentBbBase_pcssIf(pcss);
    Dfs = new HcaHwComponentBbSarpa_Lumo_Dfs;
}
