// Shared builders of the settings-sequence tests: the engine as the PHY/RF
// start-up leaves it (component objects made, the engine attached, the
// editor empty), recording settings installed in the working tables, and
// the frames the baseband object was handed.
#pragma once

#include <cstdint>
#include <vector>

#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_hds_testing.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/hca_rig.h"

namespace hds_rig {

/* One call of a recording setting: its id, the running flag of phyInput
 * (byte 82) it saw and the parameter record (ADT). */
struct call {
    uint32_t id;
    uint8_t running;
    const void *params;
};
inline std::vector<call> &calls()
{
    static std::vector<call> c;
    return c;
}
/* The status each recording setting answers (default 1). */
inline uint32_t *statuses()
{
    static uint32_t s[256];
    return s;
}
/* Ticks of the virtual clock a recording setting spends (0: none). */
inline uint64_t *spend_ticks()
{
    static uint64_t t[256];
    return t;
}

template <uint32_t S>
uint32_t hdt_op(phyrf_phy_ctx *, phyInput *in)
{
    calls().push_back({S, in != nullptr ? in->hdsRunning : (uint8_t)0xFF, nullptr});
    if (spend_ticks()[S] != 0)
        kora_sim::advance_ticks(spend_ticks()[S]);
    return statuses()[S];
}
/* A hook: recorded as id 1000 + S. */
template <uint32_t S>
uint32_t hdt_hook(phyrf_phy_ctx *, phyInput *)
{
    calls().push_back({1000 + S, 0, nullptr});
    return 1;
}

/* Installs recording setting S with rerun mask mask (category cat). */
template <uint32_t S>
void install(int16_t mask = 0, uint8_t cat = 0)
{
    phyrf_hds_hdtSettings[S] = hdsSetting{reinterpret_cast<void *>(&hdt_op<S>), mask, 0, 0};
    phyrf_hds_hdtCategory[S] = cat;
}
template <uint32_t S>
void hooks_on()
{
    phyrf_hds_hdtSettings[S].hooksOn = 1;
    phyrf_hds_hdtPreHooks[S] = &hdt_hook<S>;
    phyrf_hds_hdtPostHooks[S] = &hdt_hook<S>;
}

/* Gives HDT profile p the list (ended by 0xFF); the list must outlive
 * the test. */
inline void list(uint32_t p, const uint8_t *l) { phyrf_hds_hdtProfiles[p].sequence = l; }

/* The ids the recording settings saw, in order. */
inline std::vector<uint32_t> ids()
{
    std::vector<uint32_t> out;
    for (const call &c : calls())
        out.push_back(c.id);
    return out;
}

/* The command ids the baseband object was handed since the last clear. */
inline std::vector<uint32_t> bb_frames()
{
    std::vector<uint32_t> out;
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
        out.push_back(j->f[i].cmdId);
    return out;
}

inline uint32_t traces_now() { return (uint32_t)cmnos_error_trace_get()->index; }

/* The engine afresh: objects made, engine attached, editor empty, the
 * channel and contexts of a fresh start. */
inline void lay()
{
    hca_rig::components_lay();
    phyrf_cs_state_init();
    phyrf_reset_state_init();
    phyrf_hds_editor_forget();
    phyrf_dbgLogMask = 0;
    phyrf_forcedCtx = 0;
    phyrf_agileActive = 0;
    phyrf_curCallingCtx = 11;
    phyrf_hds_debugTrigger = hdsDebugTrigger{-1, 0, -1, 255};
    phyrf_hds_Attach();
    calls().clear();
    for (uint32_t i = 0; i < 256; i++) {
        statuses()[i] = 1;
        spend_ticks()[i] = 0;
    }
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
}

/* The context and run of profile p on freq (2.4 GHz chain mask 1 class 0
 * unless given). */
inline uint32_t run(uint32_t p, uint32_t freq = 2437, uint32_t chains = 1, uint32_t cls = 0, uint32_t ftm = 0)
{
    phyrf_hds_SetContext(p, cls, freq, chains, ftm);
    return phyrf_hds_RunSequence(phyrf_GetPhyCtx(0));
}

}  // namespace hds_rig
