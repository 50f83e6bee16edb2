/*
 * Crash-time services of the PHY/RF layer.
 *
 * It records the calls and their arguments; an ADT profile request runs
 * through the settings-sequence engine.  The debug-capture dump is the
 * baseband debug sub-component's crash dump of the PHYDBG banks.  Called
 * only by the thread that owns the exit; no locks.
 * The layer's attach registers PHY 0's crash-dump and trace sections with
 * the platform's debug machinery.
 */
#include "phy/phyrf_crash.h"

#include <cstring>

#include "phy/hca_HwComponentBb_debug.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds_engine.h"
#include "platform/debug/plat_dump_ops.h"

uint32_t phyrf_dump_enable[PHYRF_MAX_PHYS];

static phyrf_crash_state phyrf_crash_st;
static uint8_t phyrf_adt_profiles[4];

const phyrf_crash_state *phyrf_crash_state_get(void)
{
    return &phyrf_crash_st;
}

void phyrf_crash_capture(phyrf_phy_ctx *phy, uint64_t ticks, uint32_t arg)
{
    (void)phy;
    phyrf_crash_st.capture_calls++;
    phyrf_crash_st.capture_ticks = ticks;
    phyrf_crash_st.capture_arg = arg;
}

void phyrf_crash_finish(phyrf_phy_ctx *phy, uint32_t arg)
{
    (void)phy;
    phyrf_crash_st.finish_calls++;
    phyrf_crash_st.finish_arg = arg;
}

void *phyrf_adt_profile_table(void)
{
    return phyrf_adt_profiles;
}

int32_t phyrf_adt_RunProfile(void *ctx_or_table, uint32_t profile, void *params, uint32_t extra)
{
    phyrf_crash_st.profile_calls++;
    phyrf_crash_st.last_profile = profile;
    phyrf_hds_AdtRun(static_cast<phyrf_phy_ctx *>(ctx_or_table), profile, params, extra);
    return 0;
}

int32_t phyrf_debug_capture_dump(void *ctx, void *dst, uint32_t *len)
{
    if (dst == nullptr || len == nullptr)
        return -1;
    uint32_t out = 0;
    const uint32_t flags = debugCrashDump(static_cast<phyrf_phy_ctx *>(ctx), static_cast<uint8_t *>(dst), *len, &out);
    if (flags == 0) {
        memset(dst, 0, *len);
        return -1;
    }
    *len = out;
    return 0;
}

uint8_t *phyrf_debug_CaptureRegion(uint32_t *bytes)
{
    static uint8_t region[PHYRF_DEBUG_CAPTURE_SIZE];
    if (bytes != nullptr)
        *bytes = sizeof region;
    return region;
}

/* ---- the platform's dump sections ------------------------------------------------------ */

namespace {

bool dump_enabled(void) { return phyrf_dump_enable[0] != 0; }

int32_t capture_dump(void *dst, uint32_t *len) { return phyrf_debug_capture_dump(phyrf_GetPhyCtx(0), dst, len); }

/* The exit handler's order: the capture, the crash profile, the finish. */
void crash_capture(uint64_t ticks)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    phyrf_crash_capture(phy, ticks, 1);
    phyrf_adt_RunProfile(phyrf_adt_profile_table(), PHYRF_PROFILE_CRASH, nullptr, 0);
    phyrf_crash_finish(phy, 0);
}

void run_profile(uint32_t profile, void *params)
{
    (void)phyrf_adt_RunProfile(phyrf_adt_profile_table(), profile, params, 0);
}

void trace_entry_program(const void *entry) { phyrf_debug_trace_entry_program(0, entry, phyrf_GetPhyCtx(0), 1); }

void trace_stop(void) { hcaBbCmdSel_debug_D00(0, 5); }

static_assert(PHYRF_DEBUG_CAPTURE_SIZE <= PLAT_DUMP_PHY_CAPTURE_BYTES, "the crash dump holds the whole capture");

const plat_dump_phy_ops k_dump_ops = {PHYRF_DEBUG_CAPTURE_SIZE,
                                      dump_enabled,
                                      capture_dump,
                                      crash_capture,
                                      run_profile,
                                      phyrf_debug_GetColdBootCalState,
                                      trace_entry_program,
                                      trace_stop};

}  // namespace

void phyrf_dump_ops_register(void) { plat_dump_phy_ops_register(&k_dump_ops); }
