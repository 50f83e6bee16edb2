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
#include "platform/log/wlan_log.h"

#define HCA_LOG_MODULE 3u
#define HCA_LOG_LEVEL 4u

hcaPcssConfig hcaPcssCfg;
HcaHwComponentBbBase_pcss *hcaCurPcss;

namespace {

hcaBbReleaseLog g_release;

/* Ranges of the baseband object, 0x200 ids each from 0x100. */
constexpr uint32_t k_range_first = 0x100;
constexpr uint32_t k_range_width = 0x200;
enum bb_range : uint32_t {
    R_ANI,
    R_RTT,
    R_RESET,
    R_INIT,
    R_PHY,
    R_SPECTRAL,
    R_DEBUG,
    R_SPURMIT,
    R_PCSSIF,
    R_NONE,
    R_DFS,
    R_COUNT
};
constexpr uint32_t k_dfs_alloc_op = 7;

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

uint32_t HcaProcessCmd::route(HcaHwComponentBb *bb, hcaCmdFrame *frame)
{
    (void)bb;
    (void)frame;
    return HCA_CMD_UNKNOWN;
}

/* The first reset processor names the input-record operations; every
 * other id of both is unknown. */
uint32_t HcaProcessCmdReset::route(HcaHwComponentBb *bb, hcaCmdFrame *frame)
{
    (void)bb;
    if (frame->cmdId == HCA_BB_RESET_GET_INPUT || frame->cmdId == HCA_BB_RESET_REFRESH_INPUT)
        return hcaBbResetInputCmd(frame);
    WLAN_LOG(HCA_LOG_MODULE, HCA_LOG_LEVEL, "Error: processCmd ID of %u, unknown state", frame->cmdId);
    return HCA_CMD_UNKNOWN;
}

uint32_t HcaProcessCmdReset_2::route(HcaHwComponentBb *bb, hcaCmdFrame *frame)
{
    (void)bb;
    WLAN_LOG(HCA_LOG_MODULE, HCA_LOG_LEVEL, "Error: processCmd ID of %u, unknown state", frame->cmdId);
    return HCA_CMD_UNKNOWN;
}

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

uint32_t HcaHwComponentBb::processCmd(hcaCmdFrame *frame)
{
    hcaJournalNote(HCA_COMP_BB, frame);
    const uint32_t id = frame->cmdId;
    if (id < k_range_first || id >= k_range_first + R_COUNT * k_range_width)
        return HCA_CMD_UNKNOWN;
    const uint32_t range = (id - k_range_first) / k_range_width;
    const uint32_t op = (id - k_range_first) % k_range_width;
    HcaProcessCmd *p = nullptr;
    switch (range) {
    case R_INIT: return init != nullptr ? hcaBbInitCmd(init, id, frame->args) : HCA_CMD_UNKNOWN;
    case R_DFS:
        if (op == k_dfs_alloc_op && Dfs != nullptr && frame->args != nullptr)
            return Dfs->alloc(frame->args[0]);
        return HCA_CMD_UNKNOWN;
    case R_ANI: p = proc[HCA_PROC_ANI]; break;
    case R_DEBUG: p = proc[HCA_PROC_DEBUG]; break;
    case R_PCSSIF: p = proc[HCA_PROC_PCSSIF]; break;
    case R_PHY: p = proc[HCA_PROC_PHY]; break;
    case R_RESET: p = proc[op < 0x100 ? HCA_PROC_RESET : HCA_PROC_RESET_2]; break;
    default: return HCA_CMD_UNKNOWN;
    }
    return p != nullptr ? p->route(this, frame) : HCA_CMD_UNKNOWN;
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
