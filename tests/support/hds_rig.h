// Shared builders of the settings-sequence tests: the engine as the PHY/RF
// start-up leaves it (component objects made, the engine attached, the
// editor empty), recording settings installed in the working tables, and
// the frames the baseband object was handed.
#pragma once

#include <cstdint>
#include <utility>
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
#include "platform/platform_init.h"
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

/* Empties the HDT working tables: no setting has an operation or hooks,
 * every list is empty and no profile has an override (the engine's
 * mechanics tests install their own recording settings). */
inline void hdt_tables_clear()
{
    for (uint32_t i = 0; i < HDS_NUM_HDT_SETTINGS; i++) {
        const bool ftm_only = i == 4 || i == 40 || i == 119;
        phyrf_hds_hdtSettings[i] = hdsSetting{nullptr, (int16_t)(ftm_only ? HDS_CHG_FTM : 0xFFFFu), 0, 0};
        phyrf_hds_hdtPreHooks[i] = nullptr;
        phyrf_hds_hdtPostHooks[i] = nullptr;
        phyrf_hds_hdtCategory[i] = 0;
    }
    static const uint8_t empty[] = {HDS_SEQ_END};
    for (uint32_t p = 0; p < HDS_NUM_HDT_PROFILES; p++) {
        phyrf_hds_hdtProfiles[p] = hdsProfile{empty, 0, {}};
        phyrf_hds_hdtOverrides[p] = nullptr;
    }
}

/* The engine afresh: objects made, engine attached, editor empty, the
 * channel and contexts of a fresh start; the HDT tables empty unless
 * defaults is set (then as the attach copied them). */
inline void lay(bool defaults = false)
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
    if (!defaults)
        hdt_tables_clear();
    calls().clear();
    for (uint32_t i = 0; i < 256; i++) {
        statuses()[i] = 1;
        spend_ticks()[i] = 0;
    }
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
}

/* The platform's started flag at a given value for the life of the
 * object (the settings marked to wait for the platform's start read it);
 * the value found before is put back after. */
class platform_started {
public:
    explicit platform_started(uint8_t v = 1) : saved_(platformStarted) { platformStarted = v; }
    ~platform_started() { platformStarted = saved_; }
    platform_started(const platform_started &) = delete;
    platform_started &operator=(const platform_started &) = delete;

private:
    uint8_t saved_;
};

/* The engine's working tables as its attach copies them from the
 * defaults, for the life of the object; the tables found before are put
 * back after (for tests of callers of the engine, whose executable may not
 * have attached it). */
class attached {
public:
    attached()
    {
        save(true);
        (void)phyrf_hds_Attach();
    }
    ~attached() { save(false); }
    attached(const attached &) = delete;
    attached &operator=(const attached &) = delete;

private:
    template <typename T, size_t N>
    static void keep(T (&live)[N], T (&copy)[N], bool out)
    {
        for (size_t i = 0; i < N; i++)
            (out ? copy[i] : live[i]) = out ? live[i] : copy[i];
    }
    void save(bool out)
    {
        keep(phyrf_hds_hdtSettings, hdt_, out);
        keep(phyrf_hds_adtSettings, adt_, out);
        keep(phyrf_hds_hdtProfiles, hdt_profiles_, out);
        keep(phyrf_hds_adtProfiles, adt_profiles_, out);
        keep(phyrf_hds_hdtPreHooks, hdt_pre_, out);
        keep(phyrf_hds_hdtPostHooks, hdt_post_, out);
        keep(phyrf_hds_adtPreHooks, adt_pre_, out);
        keep(phyrf_hds_adtPostHooks, adt_post_, out);
        keep(phyrf_hds_hdtOverrides, hdt_over_, out);
        keep(phyrf_hds_adtOverrides, adt_over_, out);
        keep(phyrf_hds_hdtCategory, hdt_cat_, out);
        (out ? run_ : phyrf_hds_runRecord) = out ? phyrf_hds_runRecord : run_;
        (out ? ctx_ : phyrf_hds_ctx) = out ? phyrf_hds_ctx : ctx_;
    }
    hdsSetting hdt_[HDS_NUM_HDT_SETTINGS], adt_[HDS_NUM_ADT_SETTINGS];
    hdsProfile hdt_profiles_[HDS_NUM_HDT_PROFILES], adt_profiles_[HDS_NUM_ADT_PROFILES];
    hdsHdtOp hdt_pre_[HDS_NUM_HDT_SETTINGS], hdt_post_[HDS_NUM_HDT_SETTINGS];
    hdsAdtOp adt_pre_[HDS_NUM_ADT_SETTINGS], adt_post_[HDS_NUM_ADT_SETTINGS];
    hdsHdtOp hdt_over_[HDS_NUM_HDT_PROFILES];
    hdsAdtOp adt_over_[HDS_NUM_ADT_PROFILES];
    uint8_t hdt_cat_[HDS_NUM_HDT_SETTINGS];
    hdsRunRecord run_;
    hdsContext ctx_;
};

/* The context and run of profile p on freq (2.4 GHz chain mask 1 class 0
 * unless given). */
inline uint32_t run(uint32_t p, uint32_t freq = 2437, uint32_t chains = 1, uint32_t cls = 0, uint32_t ftm = 0)
{
    phyrf_hds_SetContext(p, cls, freq, chains, ftm);
    return phyrf_hds_RunSequence(phyrf_GetPhyCtx(0));
}

/* ---- the chip layer as the default settings reach it ---- */

/* One API call a recorder slot saw: its id, the first bytes of its a1
 * record (as long as the id's record, 4 by default) and how many frames
 * the baseband object had received before it. */
struct api_call {
    uint32_t id;
    std::vector<uint8_t> a1;
    uint32_t bb_frames_before;
};
inline std::vector<api_call> &api_calls()
{
    static std::vector<api_call> c;
    return c;
}
inline uint32_t api_record_bytes(uint32_t id)
{
    switch (id) {
    case 0: return 24;
    case 39:
    case 247:
    case 251: return 1;
    case 233: return 2;
    case 221:
    case 243: return 8;
    case 102: return 12;
    case 204: return 16;
    default: return 4;
    }
}
template <uint32_t S>
uint32_t api_rec(void *, void *a1, void *)
{
    api_call c{S, {}, hcaJournalGet(HCA_COMP_BB)->n};
    if (a1 != nullptr) {
        const uint8_t *b = static_cast<const uint8_t *>(a1);
        c.a1.assign(b, b + api_record_bytes(S));
    }
    api_calls().push_back(c);
    return 1;
}
template <uint32_t... S>
phyDevOpTable api_rec_table(std::integer_sequence<uint32_t, S...>)
{
    phyDevOpTable t{};
    const phyDevOp ops[] = {&api_rec<S>...};
    for (uint32_t s = 0; s <= PHYDEV_API_MAX; s++)
        t.op[s] = ops[s];
    return t;
}
/* Every API id answers 1 and is recorded; the operations themselves do
 * not run. */
inline const phyDevOpTable *api_recorders()
{
    static const phyDevOpTable t = api_rec_table(std::make_integer_sequence<uint32_t, PHYDEV_API_MAX + 1>{});
    return &t;
}
inline std::vector<uint32_t> api_ids()
{
    std::vector<uint32_t> out;
    for (const api_call &c : api_calls())
        out.push_back(c.id);
    return out;
}

}  // namespace hds_rig
