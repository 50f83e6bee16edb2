/*
 * The registered tables of the layers above the platform that the debug
 * machinery calls (plat_dump_ops.h), and the rows that stand for a layer
 * not attached yet.  A table is published with release order, so a dump on
 * another thread that finds it finds its rows.
 */
#include "platform/debug/plat_dump_ops.h"

namespace {

bool no_phy_dump(void) { return false; }

int32_t no_capture(void *dst, uint32_t *len)
{
    (void)dst;
    *len = 0;
    return -1;
}

void no_crash_capture(uint64_t ticks) { (void)ticks; }

void no_profile(uint32_t profile, void *params)
{
    (void)profile;
    (void)params;
}

/* Word 10 is written by the tracer's PHY sequence even before the PHY is
 * up; the block stands in for the PHY's. */
uint32_t *no_cal_state(void)
{
    static uint32_t words[16];
    return words;
}

void nothing(void) {}

void no_trace_entry(const void *entry) { (void)entry; }

void no_index_dump(uint32_t *dst) { (void)dst; }

bool no_dev_stop(void) { return false; }

uint32_t no_pdevs(void) { return 0; }

wal_pdev *no_pdev(uint32_t idx)
{
    (void)idx;
    return nullptr;
}

void no_post(void *data, uint32_t type, uint32_t length)
{
    (void)data;
    (void)type;
    (void)length;
}

const plat_dump_phy_ops k_no_phy = {
    0, no_phy_dump, no_capture, no_crash_capture, no_profile, no_cal_state, no_trace_entry, nothing};
const plat_dump_mac_ops k_no_mac = {nothing, nothing, nothing, no_index_dump, nothing};
const plat_dump_wal_ops k_no_wal = {no_dev_stop, nothing, no_pdevs, no_pdev, nothing, no_post};

const plat_dump_phy_ops *g_phy_ops = &k_no_phy;
const plat_dump_mac_ops *g_mac_ops = &k_no_mac;
const plat_dump_wal_ops *g_wal_ops = &k_no_wal;

}  // namespace

void plat_dump_phy_ops_register(const plat_dump_phy_ops *ops)
{
    __atomic_store_n(&g_phy_ops, ops != nullptr ? ops : &k_no_phy, __ATOMIC_RELEASE);
}

void plat_dump_mac_ops_register(const plat_dump_mac_ops *ops)
{
    __atomic_store_n(&g_mac_ops, ops != nullptr ? ops : &k_no_mac, __ATOMIC_RELEASE);
}

void plat_dump_wal_ops_register(const plat_dump_wal_ops *ops)
{
    __atomic_store_n(&g_wal_ops, ops != nullptr ? ops : &k_no_wal, __ATOMIC_RELEASE);
}

const plat_dump_phy_ops *plat_dump_phy_ops_get(void) { return __atomic_load_n(&g_phy_ops, __ATOMIC_ACQUIRE); }

const plat_dump_mac_ops *plat_dump_mac_ops_get(void) { return __atomic_load_n(&g_mac_ops, __ATOMIC_ACQUIRE); }

const plat_dump_wal_ops *plat_dump_wal_ops_get(void) { return __atomic_load_n(&g_wal_ops, __ATOMIC_ACQUIRE); }
