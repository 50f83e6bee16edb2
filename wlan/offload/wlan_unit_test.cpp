/*
 * The generic unit-test command and the offload unit-test dispatcher (see
 * wlan_unit_test.h).
 *
 * Everything the host sends is checked before use: a short fixed part or
 * a count above the array ends the command, the arguments are copied
 * (at most WLAN_UNIT_TEST_MAX_ARGS) so that a handler may rewrite them.
 */
#include "wlan/offload/wlan_unit_test.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "phy/phyrf_debug.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_run.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_unit_test.h"
#include "wal/wal_unit_test_cmd.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/coex/wlan_coex_unit_test.h"
#include "wlan/offload/wlan_cfr_unit_test.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/powersave/wlan_powersave_unit_test.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_scan_ut.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_twt_unit_test.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_config_test.h"

#define UT_LOG_MODULE 6u
#define UT_LOG_WARN 5u

namespace {

struct ut_row {
    uint32_t module_id;
    wlan_unit_test_fn fn;
};

/* Module 67: the PHY/RF layer's debug commands. */
void phy_debug_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    phyrf_debug_HalphyDebugDispatch(num_args, args);
}

/* Module 0x16 takes its commands and does nothing with them. */
void empty_unit_test(uint32_t, uint32_t *, uint32_t) {}

/* One row per unit-test module id of the image. */
ut_row g_modules[] = {
    {0x0, nullptr},
    {0x2, wlan_powersave_ap_unit_test},
    {0x4, nullptr},
    {0x8, wlan_twt_unit_test},
    {0x9, wlan_cfr_unit_test},
    {0xA, wlan_powersave_sta_unit_test},
    {0xB, nullptr},
    {0xD, nullptr},
    {0x11, nullptr},
    {0x12, wlan_coex_test},
    {0x16, empty_unit_test},
    {0x18, nullptr},
    {0x20, nullptr},
    {0x22, nullptr},
    {0x23, nullptr},
    {0x24, nullptr},
    {0x28, nullptr},
    {0x2A, nullptr},
    {0x2B, nullptr},
    {0x43, phy_debug_unit_test},
    {0x47, nullptr},
    {0x48, nullptr},
    {0x49, nullptr},
    {0x4B, nullptr},
    {0x4D, nullptr},
    {0x54, nullptr},
    {0x68, nullptr},
    {0x69, nullptr},
    {0x6A, nullptr},
    {0x6B, nullptr},
    {0x6C, nullptr},
    {0x6D, nullptr},
    {0x6E, nullptr},
    {0x6F, nullptr},
};
static_assert(sizeof g_modules / sizeof g_modules[0] == 34, "34 unit-test modules");

wlan_unit_test_fn g_groups[WLAN_OFFLOAD_UT_GROUP_LAST - WLAN_OFFLOAD_UT_GROUP_FIRST + 1];

using le::rd32;

ut_row *row_of(uint32_t module_id)
{
    for (ut_row &r : g_modules)
        if (r.module_id == module_id)
            return &r;
    return nullptr;
}

/* The beacon core only reads its arguments. */
void beacon_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    wlan_beacon_unit_test(num_args, args, vdev_id);
}

/* The scheduler's cases read their arguments only. */
void sched_unit_test(uint32_t num_args, uint32_t *args, uint32_t) { sched_algo_unit_test(num_args, args); }

/* The RU allocator's commands run on the pdev of the command's vdev; a
 * vdev id that names no vdev ends the command. */
void ru_alloc_ut(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    const wal_vdev *wv = v != nullptr ? v->wal_vdev_ptr : nullptr;
    if (wv == nullptr || wv->pdev == nullptr)
        return;
    ru_alloc_unit_test(num_args, args, wv->pdev->mac_id);
}

/* The host's unit-test command has no answer: what the vdev manager's
 * test entry refuses shows in its log only. */
void vdev_config_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    (void)wlan_vdev_config_test(num_args, args, vdev_id);
}

/* The receive control answers -1 for a command it refuses; the host's
 * unit-test command has no answer, so a refusal leaves an error trace. */
void rx_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    if (wal_rx_unit_test_cmd(num_args, args) != 0)
        cmnos_error_trace_record();
}

}  // namespace

int32_t wlan_unit_test_register(uint32_t module_id, wlan_unit_test_fn fn)
{
    ut_row *r = row_of(module_id);
    if (r == nullptr)
        return -1;
    r->fn = fn;
    return 0;
}

int32_t wlan_offload_unit_test_register(uint32_t group, wlan_unit_test_fn fn)
{
    if (group < WLAN_OFFLOAD_UT_GROUP_FIRST || group > WLAN_OFFLOAD_UT_GROUP_LAST)
        return -1;
    g_groups[group - WLAN_OFFLOAD_UT_GROUP_FIRST] = fn;
    return 0;
}

void wlan_unit_test_gen_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((rd32(hdr) & 0xFFFFu) < 12u) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = rd32(hdr + 4), module_id = rd32(hdr + 8), num_args = rd32(hdr + 12);
    uint32_t have = tlvs[1].value != nullptr ? tlvs[1].count : 0u;
    if (have > WLAN_UNIT_TEST_MAX_ARGS)
        have = WLAN_UNIT_TEST_MAX_ARGS;
    if (num_args > have) {
        WLAN_LOG(UT_LOG_MODULE, UT_LOG_WARN, "UNIT_TEST_GEN  0x%x 0x%x", num_args, have);
        return;
    }
    const ut_row *r = row_of(module_id);
    if (r == nullptr || r->fn == nullptr)
        return;
    uint32_t args[WLAN_UNIT_TEST_MAX_ARGS] = {};
    const uint8_t *a = static_cast<const uint8_t *>(tlvs[1].value);
    for (uint32_t i = 0; i < num_args; i++)
        args[i] = rd32(a + 4u * i);
    r->fn(num_args, args, vdev_id);
}

void wlan_offload_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    if (num_args == 0 || args == nullptr)
        return;
    const uint32_t group = args[0] >> 16, type = args[0] & 0xFFFFu;
    args[0] = type;
    WLAN_LOG(UT_LOG_MODULE, UT_LOG_WARN, "Offload unit test input: vdevid:%d, group=%d, type=%d", vdev_id, group, type);
    if (group < WLAN_OFFLOAD_UT_GROUP_FIRST || group > WLAN_OFFLOAD_UT_GROUP_LAST)
        return;
    const wlan_unit_test_fn fn = g_groups[group - WLAN_OFFLOAD_UT_GROUP_FIRST];
    if (fn != nullptr)
        fn(num_args, args, vdev_id);
}

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry k_entries[] = {
    E(wlan_unit_test_gen_cmd, WMI_UNIT_TEST_CMDID),
};
#undef E

static wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_unit_test_wmi_register(void)
{
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_OFFLOAD, wlan_offload_unit_test);
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_BEACON, beacon_unit_test);
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_VDEV, vdev_config_test);
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_RX, rx_unit_test);
    (void)wlan_unit_test_register(WAL_UNIT_TEST_MODULE, wal_unit_test);
    (void)wlan_unit_test_register(SCHED_UT_MODULE, sched_unit_test);
    (void)wlan_unit_test_register(RU_ALLOC_UT_MODULE, ru_alloc_ut);
    (void)wlan_unit_test_register(WAL_UT_CMD_MODULE, unit_test_cmd);
    (void)wlan_unit_test_register(WLAN_DCS_UT_MODULE, wlan_dcs_unit_test);
    (void)wlan_unit_test_register(WLAN_SCAN_UT_MODULE, wlan_scan_unit_test);
    (void)wlan_offload_unit_test_register(WLAN_OFFLOAD_UT_GROUP_QUIET_AP, wlan_quiet_ie_ap_unit_test);
    (void)wlan_offload_unit_test_register(WLAN_OFFLOAD_UT_GROUP_QUIET_STA, wlan_quiet_ie_sta_unit_test);
    (void)wlan_offload_unit_test_register(WLAN_OFFLOAD_UT_GROUP_SMPS, wlan_smps_unit_test);
    (void)wlan_offload_unit_test_register(WLAN_OFFLOAD_UT_GROUP_PMF, wlan_pmf_unit_test);
    wmi_register_dispatch_table(&g_tbl);
}

const wmi_dispatch_tbl *wlan_unit_test_wmi_tbl_get(void) { return &g_tbl; }
