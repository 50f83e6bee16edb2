/*
 * The multi-link device services against an attached soc in a group of two
 * chips (this chip 0 with hardware link 0, the partner chip 1 with link 1),
 * the shared region on a buffer of the test and the multi-link block of the
 * hardware model.  The partner image is played by the test: it writes its
 * chip state word and its link's time-sync record in the device area, and
 * its messages reach the handlers as its channels deliver them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_mlo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/mlo_dev_msgs.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/mlo_ipc_partner.h"
#include "tests/support/timer_thread.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_mlo_dev_testing.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_umac_cmn.h"

namespace wal_test {
namespace {

using namespace mlo_dev_test;
using timer_thread_support::timer_thread;

constexpr uint64_t kRegionBus = 0x0000003140000000ull;
constexpr uint32_t kRegionBytes = 4u << 20;
alignas(4096) uint8_t g_region[kRegionBytes];

constexpr uint32_t kOwn = 0, kPartner = 1;
constexpr uint32_t kCapable = WAL_MLO_TS_CAPABLE, kMaster = WAL_MLO_TS_CAPABLE | WAL_MLO_TS_MASTER;
constexpr uint32_t kPeriod = 1000000;

uint32_t mac_reg(uint32_t off) { return hw_mlo::MAC_WINDOW + off; }

/* Log records since seq whose format starts with prefix. */
uint32_t nlogs(uint32_t seq, const char *prefix) { return (uint32_t)wlan_test::logs_since(seq, prefix).size(); }

class MloDev : public WalSocTest {
protected:
    void configure() override
    {
        using namespace mlo_cap_test;
        const wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, kOwn, 1), chip(1, 1, kPartner, 1)});
        platform_mlo_host_cap_parse(&c);
        ASSERT_EQ(platform_mlo_get_mode(), 3);
        memset(g_region, 0, sizeof(g_region));
        g_platform_mlo_cfg_buf.shmem_state = PLAT_MLO_SHMEM_MAPPED;
        g_platform_mlo_cfg_buf.cached_vaddr = (uint32_t)(uintptr_t)g_region;
        g_platform_mlo_cfg_buf.cached_size = platform_mlo_size_cached_regions();
        platform_mlo_window_set(0, kRegionBus, (uint32_t)(uintptr_t)g_region, kRegionBytes);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        ASSERT_TRUE(mlo_ipc_test::mac0_mlo_install(kOwn));
        wal_mlo_ipc_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{WLAN_THREAD_ID_HIF, "WLAN_HIF"}, {WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        soc = wal_soc_get();
        wal_mlo_host_steps_reset();
        area = wal_mlo_dev_area_get();
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(wal_mlo_own_link(), kOwn);
        ASSERT_NE(soc->mlo_flags & WAL_MLO_F_CRASH_HANDLING, 0u) << "a group of two chips handles crashes";
        ASSERT_EQ(area->link_ts[kOwn].flags, kCapable) << "the set-up marks its own link capable";
        wal_scratch_reg_map_clear();
        whal_set_global_state_word(0);
    }
    void TearDown() override
    {
        whal_set_global_state_word(0);
        wal_scratch_reg_map_clear();
        soc->mlo_partner_down = 0;
        soc->mlo_recovery_in_progress = 0;
        soc->mlo_crashed_chips = 0;
        soc->mlo_recovery_mode = 0;
        wal_mlo_host_steps_reset();
        wal_mlo_ipc_reset();
        mlo_ipc_test::mac0_mlo_uninstall();
        platform_mlo_window_set(0, 0, 0, 0);
        platform_mem_region_reset();
        WalSocTest::TearDown();
    }

    /* The partner's link as the time-sync master, this link a follower. */
    void partner_is_master(uint32_t period = kPeriod)
    {
        partner_ts_rec(area, kPartner, kMaster, period);
        area->master_elected = 1;
    }
    /* One time-sync interrupt with the local clock at local and the
     * master timestamp (the relayed offset) at master. */
    void ts_int(uint64_t local, uint64_t master, uint16_t ext = 0)
    {
        hw_mlo::master_ts_arrive(master, ext, false);
        hw_mac_xmit::set_global_tsf(local);
        rt.run([&] { wal_mlo_handle_mlo_ts_sync_int(pdev); });
    }
    wal_mlo_pdev_rec *rec() { return wal_mlo_pdev_rec_get(pdev); }

    wal_soc *soc = nullptr;
    wal_mlo_dev_area *area = nullptr;
    timer_thread rt{WLAN_THREAD_ID_RT0};
    timer_thread sched{WLAN_THREAD_ID_SCHED0};
};

/* ---- the soc's options -------------------------------------------------------------------- */

/* The option word comes from the configuration's five option bytes
 * (supported, role, chip index, chip count, shared areas), each field
 * taking only its own bits; with the shared areas a group of one chip
 * sets the WSI bridge's single-chip bit and a larger group clears it,
 * and the group topology is copied; without them, or without multi-link
 * support, the register is left alone and no topology kept, and an
 * unsupported image keeps no option at all. */
TEST_F(MloDev, TheSocOptionsComeFromTheConfigurationBytes)
{
    constexpr uint32_t kSingleChip = 1u << 6; /* of the bridge's first register */
    const struct row {
        const char *name;
        uint8_t opt[5]; /* supported, role, chip index, chip count, areas */
        uint32_t flags;
        int single_chip; /* -1: the register is left as it was */
        bool unsupported_log;
    } rows[] = {
        {"a group of two",
         {1, 2, 1, 2, 1},
         2u | 1u << 3 | 2u << 5 | WAL_MLO_F_SHMEM_AREAS | WAL_MLO_F_SUPPORTED,
         0,
         false},
        {"a group of one", {1, 0, 0, 1, 1}, 1u << 5 | WAL_MLO_F_SHMEM_AREAS | WAL_MLO_F_SUPPORTED, 1, false},
        {"bytes beyond their fields",
         {1, 0xFF, 0xFD, 0xF9, 0x80},
         7u | 1u << 3 | 1u << 5 | WAL_MLO_F_SHMEM_AREAS | WAL_MLO_F_SUPPORTED,
         1,
         false},
        {"no shared areas", {1, 0, 0, 1, 0}, 1u << 5 | WAL_MLO_F_SUPPORTED, -1, false},
        {"not supported", {0, 2, 1, 2, 1}, 0, -1, true},
    };
    wal_soc_attach_cfg *const cfg = soc->cfg;
    ASSERT_NE(cfg, nullptr);
    uint8_t saved[5];
    memcpy(saved, cfg->mlo_opt, sizeof(saved));
    const uint32_t saved_flags = soc->mlo_flags, saved_reg = hwio_read(WSIB_BASE);
    for (const row &r : rows) {
        for (uint32_t before : {0u, kSingleChip | 0x5u}) {
            SCOPED_TRACE(std::string(r.name) + (before != 0 ? ", the bit set before" : ", the bit clear before"));
            memcpy(cfg->mlo_opt, r.opt, sizeof(r.opt));
            hwio_write(WSIB_BASE, before);
            const uint32_t seq = wlan_log_mem_written();
            wal_mlo_soc_init(soc);
            EXPECT_EQ(soc->mlo_flags, r.flags);
            const uint32_t reg = hwio_read(WSIB_BASE);
            if (r.single_chip < 0)
                EXPECT_EQ(reg, before);
            else {
                EXPECT_EQ((reg & kSingleChip) != 0, r.single_chip == 1);
                EXPECT_EQ(reg & ~kSingleChip, before & ~kSingleChip) << "the other bits stay";
            }
            EXPECT_EQ(nlogs(seq, "MLO : wal_mlo_soc_init return. MLO not supported!!"), r.unsupported_log ? 1u : 0u);
            /* With the shared areas the topology of this chip's row: its
             * one partner chip, 1, with the partner's link. */
            const wal_mlo_dev_state *d = wal_mlo_dev_state_get();
            if (r.single_chip < 0)
                EXPECT_EQ(d->topo_count, 0u);
            else {
                ASSERT_EQ(d->topo_count, 1u);
                EXPECT_EQ(d->topo[0].chip_id, 1);
                EXPECT_NE(d->topo[0].valid, 0u);
                EXPECT_EQ(d->topo[0].hw_link_id[0], kPartner);
                EXPECT_EQ(d->topo[0].link_flags[0], 1u);
            }
        }
    }
    memcpy(cfg->mlo_opt, saved, sizeof(saved));
    soc->mlo_flags = saved_flags;
    hwio_write(WSIB_BASE, saved_reg);
}

/* At the soc's multi-link init this chip publishes two halfwords in the
 * shared region for its partners: its chip-type code (only in an enabled
 * group) and its sync state (also with the region but no enabled group);
 * without a multi-link configuration it writes neither.  A partner's
 * words are read from the region as the partner wrote them. */
TEST_F(MloDev, TheSocInitPublishesThisChipsTypeAndSyncWords)
{
    /* The region's halfwords 426 + chip and 430 + chip, little-endian. */
    auto half = [](uint32_t index) { return (uint32_t)(g_region[2 * index] | g_region[2 * index + 1] << 8); };
    const struct row {
        const char *name;
        uint8_t capable, group_tlv;
        uint32_t type, sync;
    } rows[] = {
        {"an enabled group", 1, 1, 0x504, 3},
        {"the region without an enabled group", 1, 0, 0, 3},
        {"no multi-link configuration", 0, 0, 0, 0},
    };
    platform_mlo_cfg &c = g_platform_mlo_cfg_buf;
    const uint8_t saved_capable = c.mlo_capable, saved_group = c.group_tlv;
    const uint32_t saved_flags = soc->mlo_flags;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        memset(g_region + 2 * 426, 0, 16);
        c.chip_type[kOwn] = c.chip_sync[kOwn] = 0;
        c.mlo_capable = r.capable;
        c.group_tlv = r.group_tlv;
        wal_mlo_soc_init(soc);
        EXPECT_EQ(half(426 + kOwn), r.type);
        EXPECT_EQ(half(430 + kOwn), r.sync);
        EXPECT_EQ(platform_mlo_chip_type(kOwn), r.type);
        EXPECT_EQ(platform_mlo_chip_sync(kOwn), r.sync);
        /* Nothing of the partner's words. */
        EXPECT_EQ(half(426 + kPartner), 0u);
        EXPECT_EQ(half(430 + kPartner), 0u);
    }
    c.mlo_capable = saved_capable;
    c.group_tlv = saved_group;
    wal_mlo_soc_init(soc);
    soc->mlo_flags = saved_flags;
    /* The partner image's words, as it wrote them in the region. */
    g_region[2 * (426 + kPartner)] = 0x05;
    g_region[2 * (426 + kPartner) + 1] = 0x05;
    g_region[2 * (430 + kPartner)] = 3;
    EXPECT_EQ(platform_mlo_chip_type(kPartner), 0x505u);
    EXPECT_EQ(platform_mlo_chip_sync(kPartner), 3u);
    memset(g_region + 2 * (426 + kPartner), 0, 2);
    memset(g_region + 2 * (430 + kPartner), 0, 2);
}

/* ---- layout -------------------------------------------------------------------------------- */

/* The device area every image of the group reads lies at a fixed place of
 * the region, field by field. */
TEST_F(MloDev, TheDeviceAreaIsLaidOutAsTheGroupShares)
{
    EXPECT_EQ((uintptr_t)area - (uintptr_t)g_region, 0x3000u);
    area->master_elected = 0x11111111u;
    area->chip_state[1] = 0x22222222u;
    area->link_ts[1].flags = 0x33333333u;
    area->link_ts[1].period_us = 0x44444444u;
    area->link_ts[1].intr_count = 0x55555555u;
    area->link_ts[1].avg_drift = (int16_t)0x6666;
    area->link_ts[1].hold = 0x77;
    area->link_time[2] = 0x8888888899999999ull;
    const uint8_t *b = (const uint8_t *)area;
    const std::vector<uint8_t> head(b, b + 8), rec1(b + 48, b + 48 + 16), time2(b + 144, b + 152);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b + 8, b + 12), (std::vector<uint8_t>{0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(rec1,
              (std::vector<uint8_t>{
                  0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x77, 0x00}));
    EXPECT_EQ(time2, (std::vector<uint8_t>{0x99, 0x99, 0x99, 0x99, 0x88, 0x88, 0x88, 0x88}));
}

/* The soc's multi-link queue table: every entry free and on the free list
 * in index order, as (previous, next) pairs ending in 0xFFFF; counts the
 * host gives beyond the table's bound, or none, leave it without entries. */
TEST_F(MloDev, TheQueueTableStartsWithEveryEntryOnTheFreeList)
{
    const struct row {
        uint32_t entries;
        std::vector<uint8_t> links;
    } rows[] = {
        {3, {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF}},
        {1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0, {}},
        {WAL_ML_QUEUE_MAX_ENTRIES + 1, {}},
        {0x10000u + 2, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.entries);
        wal_ml_queue_table *t = nullptr;
        wal_mlo_queue_table_alloc(&t, r.entries, 7, 0x5A);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->list_len, 7u);
        EXPECT_EQ(t->opt, 0x5Au);
        const uint32_t n = (uint32_t)r.links.size() / 4;
        EXPECT_EQ(t->entries, n);
        EXPECT_EQ(t->free_count, n);
        EXPECT_EQ(t->free_head, n != 0 ? 0u : WAL_ML_QUEUE_END);
        if (n == 0) {
            EXPECT_EQ(t->ents, nullptr);
            continue;
        }
        EXPECT_EQ(std::vector<uint8_t>((const uint8_t *)t->links, (const uint8_t *)t->links + 4 * n), r.links);
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(t->ents[i].owner, WAL_ML_QUEUE_END) << i;
    }
}

/* ---- time-sync master ------------------------------------------------------------------------ */

/* A pass of the check on "WLAN RT0" elects this chip's first link when no
 * link of the group is master, it takes part and its link is not marked
 * invalid; the election is one word that only one image can take. */
TEST_F(MloDev, TheCheckElectsThisLinkOnlyWhenNoLinkIsMaster)
{
    const struct row {
        const char *name;
        uint32_t partner_flags, own_flags, elected_word;
        bool setup; /* the host's multi-link set-up (this chip takes part) */
        bool logs_none, elects;
    } rows[] = {
        {"no master", kCapable, kCapable, 0, true, true, true},
        {"the partner is master", kMaster, kCapable, 1, true, false, false},
        {"a partner marked master but not capable", WAL_MLO_TS_MASTER, kCapable, 0, true, true, true},
        {"this link is an invalid master", kCapable, kCapable | WAL_MLO_TS_INVALID, 0, true, true, false},
        {"no set-up yet", kCapable, kCapable, 0, false, false, false},
        /* A word left set without a master (its image went): cleared and
         * taken again. */
        {"a stale election word", kCapable, kCapable, 1, true, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_host_steps_reset();
        partner_ts_rec(area, kPartner, r.partner_flags, kPeriod);
        partner_ts_rec(area, kOwn, r.own_flags, 0);
        area->master_elected = r.elected_word;
        const uint32_t seq = wlan_log_mem_written();
        rt.run([&] {
            if (r.setup)
                wal_mlo_setup(pdev);
            else
                wal_mlo_tsm_check();
        });
        EXPECT_EQ(nlogs(seq, "TSM: no chip is time_sync_master link_id : %d, chip_id : %d"), r.logs_none ? 1u : 0u);
        const auto made =
            wlan_test::logs_since(seq, "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master");
        ASSERT_EQ(made.size(), r.elects ? 1u : 0u);
        EXPECT_EQ((area->link_ts[kOwn].flags & WAL_MLO_TS_MASTER) != 0, r.elects);
        if (r.elects) {
            EXPECT_EQ(made[0].args, (std::vector<uint32_t>{kOwn, 0}));
            EXPECT_EQ(area->master_elected, 1u);
            EXPECT_EQ(area->link_ts[kOwn].period_us, kPeriod);
            EXPECT_TRUE(timer_listed(&rec()->relay_timer)) << "the master relays";
            EXPECT_TRUE(timer_listed(&rec()->offset_timer));
            /* A second pass finds the master and elects nobody. */
            const uint32_t again = wlan_log_mem_written();
            rt.run([] { wal_mlo_tsm_check(); });
            EXPECT_EQ(nlogs(again, "TSM: "), 0u);
        }
        rt.run([&] {
            (void)cmnos_timer_disarm(&rec()->relay_timer);
            (void)cmnos_timer_disarm(&rec()->offset_timer);
            (void)cmnos_timer_disarm(&soc->tsm_timer);
        });
    }
}

/* Marking this chip's link an invalid master takes back its master mark
 * and sets the invalid mark on a capable record only; the log names the
 * link either way, and the next check elects nobody for an invalid
 * link. */
TEST_F(MloDev, AnInvalidMasterLosesItsRoleAndIsNotElectedAgain)
{
    const struct row {
        const char *name;
        uint32_t before, after;
    } rows[] = {
        {"the master", kMaster, kCapable | WAL_MLO_TS_INVALID},
        {"a capable follower", kCapable, kCapable | WAL_MLO_TS_INVALID},
        {"already invalid", kCapable | WAL_MLO_TS_INVALID, kCapable | WAL_MLO_TS_INVALID},
        {"not capable", WAL_MLO_TS_MASTER, WAL_MLO_TS_MASTER},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_host_steps_reset();
        partner_ts_rec(area, kPartner, kCapable, kPeriod);
        partner_ts_rec(area, kOwn, r.before, kPeriod);
        area->master_elected = 0;
        rt.run([&] { wal_mlo_setup(pdev); });
        rt.run([&] {
            (void)cmnos_timer_disarm(&rec()->relay_timer);
            (void)cmnos_timer_disarm(&rec()->offset_timer);
        });
        area->link_ts[kOwn].flags = r.before;
        area->master_elected = 0;
        const uint32_t seq = wlan_log_mem_written();
        rt.run([] { wal_mlo_mark_as_invalid_time_sync_master(); });
        const auto l = wlan_test::logs_since(
            seq,
            " TSM: wal_mlo_mark_as_invalid_time_sync_master: resetting the master status and setting invalid master");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{kOwn, 0}));
        EXPECT_EQ(area->link_ts[kOwn].flags, r.after);
        if (r.after & WAL_MLO_TS_INVALID) {
            const uint32_t again = wlan_log_mem_written();
            rt.run([] { wal_mlo_tsm_check(); });
            EXPECT_EQ(nlogs(again, "TSM: no chip is time_sync_master link_id : %d, chip_id : %d"), 1u);
            EXPECT_EQ(nlogs(again, "TSM: wal_mlo_make_new_time_sync_master setting"), 0u);
            EXPECT_EQ(area->link_ts[kOwn].flags & WAL_MLO_TS_MASTER, 0u);
            EXPECT_EQ(area->master_elected, 0u);
        }
        rt.run([&] {
            (void)cmnos_timer_disarm(&rec()->relay_timer);
            (void)cmnos_timer_disarm(&rec()->offset_timer);
            (void)cmnos_timer_disarm(&soc->tsm_timer);
        });
    }
}

/* The check acts only on "WLAN RT0". */
TEST_F(MloDev, TheCheckElectsNobodyOnAnotherThread)
{
    timer_thread be{WLAN_THREAD_ID_BE};
    be.run([&] { wal_mlo_setup(pdev); });
    EXPECT_EQ(area->link_ts[kOwn].flags & WAL_MLO_TS_MASTER, 0u);
    be.run([&] { (void)cmnos_timer_disarm(&soc->tsm_timer); });
}

/* The master relays once a timer period when the next link of the chain
 * is capable and not master: one strobe of the relay register, logged. */
TEST_F(MloDev, TheMasterRelaysToTheNextCapableLink)
{
    const struct row {
        uint32_t next_flags;
        uint32_t relays;
    } rows[] = {{kCapable, 1}, {kMaster, 0}, {0, 0}, {kCapable | WAL_MLO_TS_INVALID, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.next_flags);
        hw_mlo::install();
        partner_ts_rec(area, kPartner, r.next_flags, 0);
        const uint32_t seq = wlan_log_mem_written();
        rt.run([&] { periodic_wal_mlo_fw_time_sync_relay(pdev); });
        EXPECT_EQ(hw_mlo::relays(), r.relays);
        const auto l = wlan_test::logs_since(seq, "mlo_dbg_ts_sync : periodic_wal_mlo_fw_time_sync_relay:");
        ASSERT_EQ(l.size(), r.relays);
        if (r.relays != 0) {
            EXPECT_EQ(l[0].args[0], kOwn);
            EXPECT_EQ(l[0].args[1], WLAN_THREAD_ID_RT0);
            EXPECT_EQ(l[0].args[2], kPartner);
        }
    }
}

/* ---- the drift estimator ----------------------------------------------------------------------- */

/* The follower's interrupts against a master relaying once a period: the
 * first takes the references; each later one takes a sample (the master
 * timestamp's move, scaled by period / local time when the local time is
 * at least two periods), keeps it when it lies within 30 % of the
 * average, and programs the compensation when |average| > 1. */
TEST_F(MloDev, TheDriftEstimatorKeepsSamplesWithinThirtyPercent)
{
    struct step {
        int64_t local_dt;
        int64_t master_dt;
    };
    const struct row {
        const char *name;
        std::vector<step> steps; /* after the first interrupt */
        uint32_t period;
        int16_t avg;
        uint32_t comp_period;
        int16_t dir;
        uint32_t comp_logs;
        uint8_t rejects;
    } rows[] = {
        {"one sample", {{kPeriod, 10}}, kPeriod, 10, kPeriod / 10, 1, 1, 0},
        {"a negative drift", {{kPeriod, -20}}, kPeriod, -20, kPeriod / 20, -1, 1, 0},
        {"exactly 30 % below", {{kPeriod, 10}, {kPeriod, 7}}, kPeriod, 8, kPeriod / 8, 1, 2, 0},
        {"exactly 30 % above", {{kPeriod, 10}, {kPeriod, 13}}, kPeriod, 11, kPeriod / 11, 1, 2, 0},
        {"just below the window", {{kPeriod, 10}, {kPeriod, 6}}, kPeriod, 10, kPeriod / 10, 1, 1, 1},
        {"just above the window", {{kPeriod, 10}, {kPeriod, 14}}, kPeriod, 10, kPeriod / 10, 1, 1, 1},
        {"negative, exactly 30 % beyond", {{kPeriod, -10}, {kPeriod, -13}}, kPeriod, -11, kPeriod / 11, -1, 2, 0},
        {"negative, beyond the window", {{kPeriod, -10}, {kPeriod, -14}}, kPeriod, -10, kPeriod / 10, -1, 1, 1},
        /* Three periods of local time: the move is scaled to one. */
        {"a late interrupt", {{3 * kPeriod, 34}}, kPeriod, 11, kPeriod / 11, 1, 1, 0},
        {"an average of 1 programs nothing", {{kPeriod, 1}}, kPeriod, 1, 0, 0, 0, 0},
        {"a sample beyond 16 bits", {{kPeriod, 40000}}, kPeriod, 0, 0, 0, 0, 1},
        /* The guards: no sample without a period or with a local clock
         * gone back, and no average from a ring of zero samples. */
        {"a zero period", {{kPeriod, 10}}, 0, 0, 0, 0, 0, 0},
        {"the local clock went back", {{-(int64_t)kPeriod, 10}}, kPeriod, 0, 0, 0, 0, 0},
        {"only zero samples", {{kPeriod, 0}, {kPeriod, 0}}, kPeriod, 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_host_steps_reset();
        partner_is_master(r.period);
        partner_ts_rec(area, kOwn, kCapable, 0);
        const uint32_t seq = wlan_log_mem_written();
        uint64_t local = 5000000, master = 1000;
        ts_int(local, master);
        for (const step &s : r.steps) {
            local += (uint64_t)s.local_dt;
            master += (uint64_t)s.master_dt;
            ts_int(local, master);
        }
        EXPECT_EQ(rec()->avg, r.avg);
        EXPECT_EQ(area->link_ts[kOwn].avg_drift, r.avg);
        EXPECT_EQ(rec()->comp_period, r.comp_period);
        EXPECT_EQ(rec()->dir, r.dir);
        EXPECT_EQ(rec()->rejects, r.rejects);
        EXPECT_EQ(area->link_ts[kOwn].period_us, r.period) << "the follower takes the master's period";
        const auto logs =
            wlan_test::logs_since(seq, "MLO : wal_mlo_handle_mlo_ts_sync_int: compensation period:%lu us:%d clks:%d");
        ASSERT_EQ(logs.size(), r.comp_logs);
        if (r.comp_logs != 0) {
            EXPECT_EQ(logs.back().args[0], r.comp_period);
            EXPECT_EQ(hwio_read(mac_reg(hw_mlo::COMP_PERIOD)), r.comp_period);
            EXPECT_EQ(hwio_read(mac_reg(hw_mlo::COMP_STEP)), (uint32_t)(uint16_t)r.dir);
        }
    }
}

/* Eleven samples in a row outside the window clear the ring and take the
 * rejected interrupt's timestamps as the new references: a sample like the
 * rejected ones is then kept. */
TEST_F(MloDev, TheEleventhRejectionRestartsTheEstimator)
{
    partner_is_master();
    uint64_t local = 5000000, master = 1000;
    ts_int(local, master);
    local += kPeriod;
    master += 10;
    ts_int(local, master);
    ASSERT_EQ(rec()->avg, 10);
    for (uint32_t i = 1; i <= 11; i++) {
        local += kPeriod;
        master += 100;
        ts_int(local, master);
        if (i < 11) {
            EXPECT_EQ(rec()->rejects, i);
            EXPECT_EQ(rec()->avg, 10) << i;
        }
    }
    EXPECT_EQ(rec()->rejects, 0u);
    EXPECT_EQ(rec()->avg, 0);
    EXPECT_EQ(area->link_ts[kOwn].avg_drift, 0);
    for (int16_t s : rec()->samples)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(rec()->last_master_ts, master);
    EXPECT_GE(rec()->local_ref, local) << "the local clock read at that interrupt";
    EXPECT_LT(rec()->local_ref, local + kPeriod);
    local += kPeriod;
    master += 100;
    ts_int(local, master);
    EXPECT_EQ(rec()->avg, 100);
}

/* A hold byte in the link's record keeps the average but programs no
 * compensation (the link is halted). */
TEST_F(MloDev, AHaltedLinkIsNotCompensated)
{
    partner_is_master();
    rt.run([&] { wal_mlo_link_halt(pdev, 1); });
    ts_int(5000000, 1000);
    ts_int(5000000 + kPeriod, 1010);
    EXPECT_EQ(rec()->avg, 10);
    EXPECT_EQ(rec()->comp_period, 0u);
}

/* The first interrupt publishes the link's multi-link time in its slot of
 * the region, writes the master timestamp into the host's scratch
 * registers of ids 10 and 11 and posts the 32-byte report (message 149)
 * to the host interface. */
TEST_F(MloDev, TheFirstInterruptPublishesTheTimeAndReportsToTheHost)
{
    const struct row {
        bool scratch;
    } rows[] = {{true}, {false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.scratch);
        wal_mlo_host_steps_reset();
        wal_scratch_reg_map_clear();
        partner_is_master();
        partner_ts_rec(area, kOwn, kCapable, 0);
        area->link_time[0] = 0;
        if (r.scratch) {
            ASSERT_EQ(wal_scratch_reg_alloc(3, WAL_SCRATCH_ID_MLO_LO), 0u);
            ASSERT_EQ(wal_scratch_reg_alloc(4, WAL_SCRATCH_ID_MLO_HI), 0u);
        }
        hwio_write(SOC_CMN_SCRATCH_REG_BASE + 12, 0);
        hwio_write(SOC_CMN_SCRATCH_REG_BASE + 16, 0);
        (void)take(WLAN_THREAD_ID_HIF);
        const uint32_t seq = wlan_log_mem_written();
        const uint64_t master = 0x0000001200345678ull;
        ts_int(7000000, master, 0xBEEF);
        EXPECT_EQ(area->link_ts[kOwn].intr_count, 1u);
        EXPECT_GE(area->link_time[0], 7000000u) << "slot 0: link 0 is the group's first valid link";
        EXPECT_EQ(nlogs(seq, "scratch registers have not been allocated by host for mlo offset"), r.scratch ? 0u : 1u);
        EXPECT_EQ(hwio_read(SOC_CMN_SCRATCH_REG_BASE + 12), r.scratch ? 0x00345678u : 0u);
        EXPECT_EQ(hwio_read(SOC_CMN_SCRATCH_REG_BASE + 16), r.scratch ? 0x12u : 0u);
        const std::vector<msg> got = take(WLAN_THREAD_ID_HIF);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, 149u);
        ASSERT_EQ(got[0].payload.size(), 32u);
        const uint8_t *p = got[0].payload.data();
        /* 0x28, pdev 0's bit 8, chip 0, MAC 0; then the local timestamp. */
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x28, 0x01, 0x00, 0x00}));
        EXPECT_GE(get64(p + 4), 7000000u);
        EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 32),
                  (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x00, 0x12, 0x00, 0x00, 0x00, 0xEF, 0xBE,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    }
}

/* ---- timer offsets ------------------------------------------------------------------------------ */

/* The record this chip sends holds the master timestamp first and, with no
 * global offset, again in its fourth time; a partner's record lands in the
 * slot of the partner's chip. */
TEST_F(MloDev, TimeRecordsAreWrittenAndTakenPerChip)
{
    hw_mlo::master_ts_arrive(0x0102030405060708ull, 0, false);
    rt.run([&] { wal_mlo_timer_offset_send(pdev); });
    const uint8_t *own = wal_mlo_dev_state_get()->time_rec[0];
    EXPECT_EQ(get64(own), 0x0102030405060708ull);
    EXPECT_EQ(get64(own + 24), 0x0102030405060708ull);
    const std::vector<uint8_t> m = timer_offset(kPartner, kOwn, 0x40);
    rt.run([&] { wal_mlo_ipc_dispatch_rt(pdev, (void *)m.data(), (uint16_t)m.size()); });
    EXPECT_EQ(std::vector<uint8_t>(wal_mlo_dev_state_get()->time_rec[1], wal_mlo_dev_state_get()->time_rec[1] + 40),
              std::vector<uint8_t>(m.begin() + 4, m.begin() + 44));
    EXPECT_EQ(wal_mlo_dev_state_get()->offset_rx, 1u);
}

/* ---- bad input ------------------------------------------------------------------------------------ */

/* Partner messages naming a link out of range, this image's own link or a
 * link no chip serves, or cut short, are dropped and counted per type; a
 * reply echoing a request never sent is no reply. */
TEST_F(MloDev, PartnerMessagesWithBadLinksOrLengthsAreDropped)
{
    const struct row {
        const char *name;
        std::vector<uint8_t> m;
        uint32_t len;
        uint32_t slot; /* the counter of the type */
        bool dropped;
    } rows[] = {
        {"request from link 6", ping_req(6, kOwn, 1, 0), 44, 0, true},
        {"request from link 7", ping_req(7, kOwn, 1, 0), 44, 0, true},
        {"request from the own link", ping_req(kOwn, kOwn, 1, 0), 44, 0, true},
        {"request from a link no chip serves", ping_req(3, kOwn, 1, 0), 44, 0, true},
        {"request cut short", ping_req(kPartner, kOwn, 1, 0), 4, 0, true},
        {"a good request", ping_req(kPartner, kOwn, 1, 0), 44, 0, false},
        {"reply from link 7", ping_resp(7, kOwn, 0, 0, 0), 44, 1, true},
        {"reply cut short", ping_resp(kPartner, kOwn, 0, 0, 0), 20, 1, true},
        {"reply to a request never sent", ping_resp(kPartner, kOwn, 5, 0, 0), 44, 1, true},
        {"record of link 6", timer_offset(6, kOwn, 1), 68, 2, true},
        {"record of link 0x100", timer_offset(0x100, kOwn, 1), 68, 2, true},
        {"record of the own chip", timer_offset(kOwn, kOwn, 1), 68, 2, true},
        {"record cut short", timer_offset(kPartner, kOwn, 1), 43, 2, true},
        {"a good record", timer_offset(kPartner, kOwn, 1), 68, 2, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const wal_mlo_dev_state before = *wal_mlo_dev_state_get();
        const uint8_t type = r.m[0];
        sched.run([&] {
            if (type == 47)
                wal_mlo_timer_offset_rx(pdev, r.m.data(), r.len);
            else if (type == 11)
                wal_mlo_wsi_ping_req_rx(pdev, r.m.data(), r.len);
            else
                wal_mlo_wsi_ping_resp_rx(pdev, r.m.data(), r.len);
        });
        EXPECT_EQ(wal_mlo_dev_state_get()->bad_msgs[r.slot], before.bad_msgs[r.slot] + (r.dropped ? 1u : 0u));
        if (type == 47)
            EXPECT_EQ(wal_mlo_dev_state_get()->offset_rx, before.offset_rx + (r.dropped ? 0u : 1u));
    }
}

/* Chip state words and link records a partner left in any state are read
 * as they are, never beyond the area: a state other than running counts
 * as down, only state 1 as crashed. */
TEST_F(MloDev, ChipStateWordsAreReadByTheirLowByte)
{
    const struct row {
        uint32_t word;
        uint32_t down, crashed;
    } rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {0x201, 1, 1}, {0xFFFFFFFFu, 1, 0}, {0x300, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        soc->mlo_partner_down = 0;
        soc->mlo_crashed_chips = 0;
        area->chip_state[1] = r.word;
        EXPECT_EQ(wal_mlo_partner_chip_down(), r.down);
        EXPECT_EQ(wal_mlo_crashed_chip_count(0), r.crashed);
    }
    EXPECT_EQ(wal_mlo_chip_state_get(4), WAL_MLO_CHIP_RUNNING) << "a chip beyond the group";
    /* A partner running again is no longer down. */
    area->chip_state[1] = 2;
    EXPECT_EQ(wal_mlo_partner_chip_down(), 1u);
    area->chip_state[1] = 0;
    EXPECT_EQ(wal_mlo_partner_chip_down(), 0u);
}

/* ---- the WSI ping --------------------------------------------------------------------------------- */

class MloDevPing : public MloDev {
protected:
    void SetUp() override
    {
        MloDev::SetUp();
        if (HasFatalFailure())
            return;
        partner_ts_rec(area, kPartner, kCapable, 0);
        sched.run([&] { wal_mlo_wsi_ping_start(pdev); });
    }
    void TearDown() override
    {
        sched.run([&] { wal_mlo_wsi_ping_stop(pdev); });
        MloDev::TearDown();
    }
    /* One timer period (the timer leaves its list as it runs); the
     * requests the log shows. */
    uint32_t period()
    {
        const uint32_t seq = wlan_log_mem_written();
        sched.run([&] {
            (void)cmnos_timer_disarm(&rec()->ping_timer);
            wal_mlo_wsi_ping_timer(&rec()->ping_timer, pdev->mac_id);
        });
        return nlogs(seq, "WSI_DBG ping_req_send ");
    }
    void reply(uint32_t seq)
    {
        const std::vector<uint8_t> m = ping_resp(kPartner, kOwn, seq, 0, 0);
        sched.run([&] { wal_mlo_wsi_ping_resp_rx(pdev, m.data(), (uint32_t)m.size()); });
    }
};

/* Once every pinged link has seven or more unanswered pings, each period
 * records one loss event until a reply arrives (the losses counted only
 * after a first reply cleared the connection-bad mark). */
TEST_F(MloDevPing, EachPeriodWithOnlyLosingLinksRecordsOneLoss)
{
    const struct row {
        const char *name;
        uint32_t periods;
        std::vector<uint32_t> replies_after; /* periods after which the last request is answered */
        uint32_t losses;
    } rows[] = {
        {"no reply ever", 20, {}, 0},
        {"answered once, then silent for 7", 8, {1}, 0},
        {"answered once, then silent for 8", 9, {1}, 1},
        {"answered once, then silent for 12", 13, {1}, 5},
        {"silent, then answered again", 15, {1, 12}, 4},
        {"always answered", 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        sched.run([&] { wal_mlo_wsi_ping_stop(pdev); });
        sched.run([&] { wal_mlo_wsi_ping_start(pdev); });
        wal_mlo_dev_state_get()->ping = wal_mlo_ping_dbg{};
        for (uint32_t p = 1; p <= r.periods; p++) {
            EXPECT_EQ(period(), 1u);
            for (uint32_t a : r.replies_after)
                if (a == p)
                    reply(rec()->ping_sent[kPartner]);
        }
        EXPECT_EQ(rec()->ping_sent[kPartner], r.periods);
        EXPECT_EQ(wal_mlo_dev_state_get()->ping.loss_count, r.losses);
    }
}

/* The first reply after the first period's bad mark logs the end-to-end
 * success once; every reply logs its round trip. */
TEST_F(MloDevPing, TheFirstReplyAfterABadPeriodPassesTheConnection)
{
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(period(), 1u);
    EXPECT_EQ(nlogs(seq, "WSI_DBG WSI connection is bad, End-to-End ping failed \n"), 1u);
    EXPECT_EQ(rec()->conn_bad, 1u);
    seq = wlan_log_mem_written();
    reply(1);
    EXPECT_EQ(nlogs(seq, "WSI_DBG WSI connection is good, End-to-End ping passed \n"), 1u);
    EXPECT_EQ(nlogs(seq, "WSI_DBG WSI connection is good , Ping is successful"), 1u);
    EXPECT_EQ(rec()->conn_good, 1u);
    EXPECT_EQ(period(), 1u);
    seq = wlan_log_mem_written();
    reply(2);
    EXPECT_EQ(nlogs(seq, "WSI_DBG WSI connection is good, End-to-End ping passed \n"), 0u);
    EXPECT_EQ(nlogs(seq, "WSI_DBG WSI connection is good , Ping is successful"), 1u);
}

/* What keeps the timer from pinging: the recovery state, a crashed chip,
 * the MAC layer's global state word; each request carries the next
 * sequence number of its link. */
TEST_F(MloDevPing, RecoveryAndTheGlobalStateStopThePings)
{
    const struct row {
        const char *name;
        uint32_t recovery_state, chip_word, crashed, global;
        uint32_t requests;
        const char *log;
    } rows[] = {
        {"running", 0, 0, 0, 0, 1, nullptr},
        {"global state word set", 0, 0, 0, 1, 0, nullptr},
        {"partner down, recovery state 2", 2, 1, 0, 0, 0, nullptr},
        {"partner crashed, recovery state 3",
         3,
         1,
         1u << 1,
         0,
         0,
         "wal_mlo_recovery ML_PING_REQ_timer_handle crashed chip is : %d"},
        {"partner going down", 0, 2, 0, 0, 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        soc->mlo_recovery_mode = r.recovery_state;
        soc->mlo_partner_down = 0;
        soc->mlo_crashed_chips = r.crashed;
        area->chip_state[1] = r.chip_word;
        whal_set_global_state_word(r.global);
        const uint32_t before = rec()->ping_sent[kPartner];
        const uint32_t seq = wlan_log_mem_written();
        const auto sent = period();
        EXPECT_EQ(sent, r.requests);
        EXPECT_EQ(rec()->ping_sent[kPartner], before + r.requests);
        if (r.requests != 0) {
            const auto l = wlan_test::logs_since(seq, "WSI_DBG ping_req_send ");
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{11, kOwn, kPartner, before + 1}));
        }
        if (r.log != nullptr)
            EXPECT_EQ(nlogs(seq, r.log), 1u);
        whal_set_global_state_word(0);
        area->chip_state[1] = 0;
    }
}

/* A request is answered unless the requester's chip crashed in recovery
 * state 3, any request in recovery state 2 while a partner is down, or the
 * global state word is set: those are counted. */
TEST_F(MloDevPing, RequestsFromACrashedChipAreCountedNotAnswered)
{
    const struct row {
        const char *name;
        uint32_t recovery_state, chip_word, crashed, global;
        bool answered;
        uint32_t crash_drops, state_drops;
    } rows[] = {
        {"running", 0, 0, 0, 0, true, 0, 0},
        {"crashed in state 3", 3, 1, 1u << 1, 0, false, 1, 0},
        {"crashed chip unknown in state 3", 3, 1, 0, 0, true, 0, 0},
        {"state 2 with a partner down", 2, 1, 0, 0, false, 1, 0},
        {"global state word", 0, 0, 0, 1, false, 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const wal_mlo_dev_state before = *wal_mlo_dev_state_get();
        soc->mlo_recovery_mode = r.recovery_state;
        soc->mlo_partner_down = 0;
        soc->mlo_crashed_chips = r.crashed;
        area->chip_state[1] = r.chip_word;
        whal_set_global_state_word(r.global);
        const uint32_t seq = wlan_log_mem_written();
        const std::vector<uint8_t> m = ping_req(kPartner, kOwn, 9, 1234);
        sched.run([&] { wal_mlo_wsi_ping_req_rx(pdev, m.data(), (uint32_t)m.size()); });
        const auto l = wlan_test::logs_since(seq, "WSI_DBG ping_reply_send ");
        ASSERT_EQ(l.size(), r.answered ? 1u : 0u);
        if (r.answered)
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{12, kOwn, kPartner, 9}));
        EXPECT_EQ(wal_mlo_dev_state_get()->ping_req_crash_drops[1], before.ping_req_crash_drops[1] + r.crash_drops);
        EXPECT_EQ(wal_mlo_dev_state_get()->ping_req_state_drops, before.ping_req_state_drops + r.state_drops);
        whal_set_global_state_word(0);
        area->chip_state[1] = 0;
    }
}

/* ---- crash and recovery --------------------------------------------------------------------------- */

/* The partner's crash seen by the check on "WLAN RT0": the master role
 * moves to this link when the crashed chip's link was master and this
 * link is the next eligible one (without a master the same pass elects
 * this link); the recovery starts once (recovery state 2, one crashed
 * chip). */
TEST_F(MloDev, APartnerCrashMovesTheMasterAndStartsTheRecovery)
{
    const struct row {
        const char *name;
        uint32_t partner_flags, own_flags;
        bool moves, own_master;
    } rows[] = {
        {"the partner was master", kMaster, kCapable, true, true},
        {"the partner was not master", kCapable, kCapable, false, true},
        {"this link is an invalid master", kMaster, kCapable | WAL_MLO_TS_INVALID, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_host_steps_reset();
        soc->mlo_recovery_in_progress = 0;
        soc->mlo_crashed_chips = 0;
        soc->mlo_partner_down = 0;
        soc->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE2;
        partner_ts_rec(area, kPartner, r.partner_flags, kPeriod);
        partner_ts_rec(area, kOwn, r.own_flags, 0);
        area->master_elected = 1;
        area->chip_state[1] = WAL_MLO_CHIP_CRASHED;
        const uint32_t seq = wlan_log_mem_written();
        rt.run([&] { wal_mlo_setup(pdev); });
        rt.run([] { wal_mlo_tsm_check(); });
        EXPECT_EQ(nlogs(seq, "TSM: wal_dev_mlo_handle_partner_chip_crash reset old chip time sync master flag"),
                  r.moves ? 1u : 0u);
        EXPECT_EQ((area->link_ts[kOwn].flags & WAL_MLO_TS_MASTER) != 0, r.own_master);
        if (r.moves)
            EXPECT_EQ(area->link_ts[kPartner].flags & WAL_MLO_TS_MASTER, 0u) << "the old master's flag is cleared";
        EXPECT_EQ(nlogs(seq, "wal_mlo_recovery: MLO RECOVERY STARTED"), 1u) << "once, though two passes ran";
        EXPECT_EQ(soc->mlo_recovery_in_progress, 1u);
        EXPECT_EQ(soc->mlo_crashed_chips, 1u << 1);
        EXPECT_EQ(wal_mlo_recovery_count(), 1u);
        /* The end of the recovery answers the crashed chips. */
        EXPECT_EQ(wal_mlo_recovery_done(), 1u);
        EXPECT_EQ(soc->mlo_recovery_in_progress, 0u);
        area->chip_state[1] = 0;
        EXPECT_EQ(wal_mlo_recovery_done(), 0u) << "a chip running again leaves the bitmap";
        rt.run([&] {
            (void)cmnos_timer_disarm(&rec()->relay_timer);
            (void)cmnos_timer_disarm(&rec()->offset_timer);
            (void)cmnos_timer_disarm(&soc->tsm_timer);
        });
    }
}

/* A crashed partner's chip word seen on a later pass of the check on
 * "WLAN RT0", with the partner marked crashed and down: running again
 * (a new image came up on its chip) and no recovery running, the pass
 * lets it go from the crashed chips and the partner-down word, once;
 * while a recovery runs it stays marked; still crashed it starts the
 * recovery; going down keeps it down. */
TEST_F(MloDev, APartnerRunningAgainIsLetGoOnceNoRecoveryRuns)
{
    const struct row {
        const char *name;
        uint32_t word, recovering;
        uint32_t crashed, down, back_logs, started;
    } rows[] = {
        {"running again, no recovery", WAL_MLO_CHIP_RUNNING, 0, 0, 0, 1, 0},
        {"running again during the recovery", WAL_MLO_CHIP_RUNNING, 1, 1u << 1, 1u << 1, 0, 0},
        {"still crashed", 0x201, 0, 1u << 1, 1u << 1, 0, 1},
        {"going down", WAL_MLO_CHIP_GOING_DOWN, 0, 1u << 1, 1u << 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_host_steps_reset();
        soc->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE2;
        area->chip_state[1] = WAL_MLO_CHIP_CRASHED;
        ASSERT_EQ(wal_mlo_partner_chip_down(), 1u);
        ASSERT_EQ(wal_mlo_crashed_chip_count(0), 1u);
        soc->mlo_recovery_in_progress = r.recovering;
        area->chip_state[1] = r.word;
        const uint32_t seq = wlan_log_mem_written();
        rt.run([] { wal_mlo_tsm_check(); });
        rt.run([] { wal_mlo_tsm_check(); });
        EXPECT_EQ(soc->mlo_crashed_chips, r.crashed);
        EXPECT_EQ(soc->mlo_partner_down, r.down);
        const auto back = wlan_test::logs_since(seq, "wal_mlo_recovery: partner chip ");
        EXPECT_EQ(back.size(), r.back_logs) << "once, though two passes ran";
        if (!back.empty())
            EXPECT_EQ(back[0].args, (std::vector<uint32_t>{1, 0})) << "the chip, then the crashed chips left";
        EXPECT_EQ(nlogs(seq, "wal_mlo_recovery: MLO RECOVERY STARTED"), r.started);
        area->chip_state[1] = 0;
        soc->mlo_recovery_in_progress = 0;
        soc->mlo_crashed_chips = 0;
        soc->mlo_partner_down = 0;
    }
}

/* An image coming up on a chip whose word a crashed image left (crashed
 * or going down, with its recovery state) marks it running, with this
 * image's recovery state; the partners' words are left as they are. */
TEST_F(MloDev, TheSetUpMarksThisChipRunningOverTheWordItsPredecessorLeft)
{
    for (const uint32_t left : {0x301u, 0x102u, 0u}) {
        SCOPED_TRACE(left);
        area->chip_state[0] = left;
        area->chip_state[1] = WAL_MLO_CHIP_CRASHED;
        soc->mlo_recovery_mode = 0;
        wal_mlo_soc_setup(soc, pdev);
        EXPECT_EQ(area->chip_state[0], (uint32_t)WAL_MLO_CHIP_RUNNING);
        EXPECT_EQ(area->chip_state[1], (uint32_t)WAL_MLO_CHIP_CRASHED);
        EXPECT_EQ(wal_mlo_chip_state_get(0), WAL_MLO_CHIP_RUNNING);
    }
    area->chip_state[1] = 0;
}

/* This chip's crash (from the error path) marks its state word 1 with the
 * recovery state, writes 16 into the time-sync control of its capable
 * link and 1 into the host's scratch register of id 14; going down marks
 * state 2. */
TEST_F(MloDev, OwnCrashAndGoingDownMarkThisChipForThePartners)
{
    const struct row {
        bool scratch;
        uint32_t recovery_state, recovering;
        uint32_t word;
    } rows[] = {{true, 3, 0, 0x301}, {false, 2, 0, 0x201}, {true, 3, 1, 0x101}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        area->chip_state[0] = 0;
        hwio_write(mac_reg(hw_mlo::TSYNC_CTRL), 0);
        wal_scratch_reg_map_clear();
        if (r.scratch)
            ASSERT_EQ(wal_scratch_reg_alloc(5, 14), 0u);
        hwio_write(SOC_CMN_SCRATCH_REG_BASE + 20, 0);
        soc->mlo_recovery_mode = r.recovery_state;
        soc->mlo_recovery_in_progress = r.recovering;
        const uint32_t seq = wlan_log_mem_written();
        wal_ml_crash_notify();
        EXPECT_EQ(area->chip_state[0], r.word);
        EXPECT_EQ(hwio_read(mac_reg(hw_mlo::TSYNC_CTRL)), 16u);
        EXPECT_EQ(hwio_read(SOC_CMN_SCRATCH_REG_BASE + 20), r.scratch ? 1u : 0u);
        EXPECT_EQ(nlogs(seq, "scratch registers have not been allocated by host for 'T6 crash reason'"),
                  r.scratch ? 0u : 1u);
        /* Marked once: a second crash leaves the word. */
        area->chip_state[0] = 0x1;
        hwio_write(mac_reg(hw_mlo::TSYNC_CTRL), 0);
        wal_mlo_crash_reason_set();
        EXPECT_EQ(hwio_read(mac_reg(hw_mlo::TSYNC_CTRL)), 0u);
        wal_mlo_chip_going_down();
        EXPECT_EQ(area->chip_state[0] & 0xFFu, WAL_MLO_CHIP_GOING_DOWN);
    }
    soc->mlo_recovery_in_progress = 0;
}

using MloDevDeath = MloDev;

/* A partner crash with recovery state 1, or with two crashed chips, goes to
 * the platform's crash path, which stops the image. */
TEST_F(MloDevDeath, APartnerCrashWithoutRecoveryGoesToThePlatform)
{
    const char *stop = "msg=<Assertion !partner_chip_crash_ind failed> file=<platform_mlo>";
    soc->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE1;
    area->chip_state[1] = WAL_MLO_CHIP_CRASHED;
    PLAT_EXPECT_STOP(wal_dev_mlo_handle_partner_chip_crash(1), stop);
    soc->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE2;
    area->chip_state[2] = WAL_MLO_CHIP_CRASHED;
    PLAT_EXPECT_STOP(wal_dev_mlo_handle_partner_chip_crash(1), stop);
    /* One crashed chip in recovery state 2: the recovery, no stop. */
    area->chip_state[2] = 0;
    wal_dev_mlo_handle_partner_chip_crash(1);
    EXPECT_EQ(soc->mlo_recovery_in_progress, 1u);
    area->chip_state[1] = 0;
}

/* ---- the multi-link start ---------------------------------------------------------------------- */

/* The ready runs the start: the WSI rings (2, 63, 2, 63 to the four
 * registers in that order, option bit 12), the timers, the 500 ms partner
 * time-sync timer and, on the master's link, the ping start on the
 * scheduler thread. */
TEST_F(MloDev, TheReadyRunsTheMultiLinkStartInOrder)
{
    rt.run([&] { wal_mlo_setup(pdev); });
    ASSERT_NE(area->link_ts[kOwn].flags & WAL_MLO_TS_MASTER, 0u);
    (void)take(WLAN_THREAD_ID_SCHED0);
    hw_model::write_log_clear();
    rt.run([&] { wal_mlo_ready(pdev); });
    std::vector<hw_model::hw_write> wsi;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr >= SOC_CFG_WSI_S1_STATUS && w.addr <= SOC_CFG_WSI_P_STATUS)
            wsi.push_back(w);
    EXPECT_EQ(wsi,
              (std::vector<hw_model::hw_write>{{SOC_CFG_WSI_P_STATUS, 2},
                                               {SOC_CFG_WSI_S1_STATUS, 63},
                                               {SOC_CFG_WSI_P_ENABLE, 2},
                                               {SOC_CFG_WSI_S1_ENABLE, 63}}));
    EXPECT_NE(soc->mlo_flags & (1u << 12), 0u);
    EXPECT_TRUE(timer_listed(&rec()->partner_ts_timer));
    EXPECT_EQ(rec()->partner_ts_timer.period, kora_us_to_ticks(500000));
    const std::vector<msg> got = take(WLAN_THREAD_ID_SCHED0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 157u);
    /* The partner time-sync timer publishes the link's time in its slot. */
    area->link_time[0] = 0;
    rt.run([&] { wal_mlo_partner_time_sync(&rec()->partner_ts_timer, pdev->mac_id); });
    EXPECT_NE(area->link_time[0], 0u);
    rt.run([&] {
        (void)cmnos_timer_disarm(&rec()->relay_timer);
        (void)cmnos_timer_disarm(&rec()->offset_timer);
        (void)cmnos_timer_disarm(&rec()->partner_ts_timer);
        (void)cmnos_timer_disarm(&soc->tsm_timer);
    });
}

}  // namespace
}  // namespace wal_test
