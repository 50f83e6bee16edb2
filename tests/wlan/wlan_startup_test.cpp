/*
 * The WLAN start-up: what wlan_main_init leaves behind (service bits,
 * dispatch list, thread messages, event-source bindings, the WLAN threads'
 * barrier, the transmit path's service-class table) and the registration
 * operations it calls.
 *
 * A start-up leaves threads running for good, so each one runs in a child
 * of its own (as the thread-table tests do): the child sets up its arenas,
 * runs the MAC core work-loop init in firmware mode 0, checks and ends with
 * exit code 0 when every check held.  The registrations themselves are
 * checked in this process on a device context of the test's own.
 */
#include <gtest/gtest.h>

#include "chips/int/phy.h"
#include "ftm/tcmd.h"
#include "ftm/wmi_ftm_attach.h"

#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_init.h"
#include "tests/support/test_support.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/sawf_cfg.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_main.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

using ::testing::ExitedWithCode;

namespace {

/* ---- registrations, in this process ------------------------------------------- */

std::set<uint32_t> services_of(const wlan_ctx &d)
{
    std::set<uint32_t> out;
    for (uint32_t id = 0; id <= WLAN_SVC_MAX_ID; id++) {
        if (wlan_wmi_service_is_set(&d, id))
            out.insert(id);
    }
    return out;
}

struct conditional_case {
    const char *what;
    uint32_t rtt_cfg;
    uint8_t pair[2];
    std::set<uint32_t> rtt;
    std::set<uint32_t> mgmt;
};

void wmi_stand_in_handler(void *, uint32_t, wmi_parsed_ent *, uint32_t) {}

/* A dispatch table of stand-in handlers for cmds, registered. */
struct stand_in_table {
    std::vector<wmi_dispatch_entry> entries;
    wmi_dispatch_tbl tbl{};
    explicit stand_in_table(std::initializer_list<uint32_t> cmds)
    {
        for (uint32_t c : cmds)
            entries.push_back({wmi_stand_in_handler, c, 0, 0});
        tbl.count = (uint32_t)entries.size();
        tbl.entries = entries.data();
        wmi_register_dispatch_table(&tbl);
    }
    ~stand_in_table() { wmi_dispatch_unregister(&tbl); }
};

/* A service stands for commands: it is announced only while each of them
 * has a handler in the dispatch tables.  The channel switch brings its own
 * table, so its service comes with its registration. */
TEST(WlanStartupRegister, ServicesAreAnnouncedOnlyWithTheirCommands)
{
    static wlan_ctx d;
    memset(&d, 0, sizeof d);
    wmi_dispatch_reset();
    wlan_rtt_wmi_register(&d);
    EXPECT_TRUE(services_of(d).empty()) << "no ranging command has a handler";
    {
        stand_in_table t({0x14003, 0x27003});
        memset(&d, 0, sizeof d);
        wlan_rtt_wmi_register(&d);
        EXPECT_EQ(services_of(d), (std::set<uint32_t>{12, 312, 314, 315}));
    }
    memset(&d, 0, sizeof d);
    wlan_csa_wmi_register(&d);
    EXPECT_EQ(services_of(d), (std::set<uint32_t>{20}));
    for (uint32_t cmd : {0x1a001u, 0x1a002u, 0x5036u})
        EXPECT_TRUE(wmi_dispatch_has_cmd(cmd)) << std::hex << cmd;
    wmi_dispatch_reset();
}

TEST(WlanStartupRegister, ConditionalServices)
{
    /* The ranging services with their commands served. */
    stand_in_table served({0x14003, 0x27003});
    const std::set<uint32_t> rtt_base = {12, 312, 314, 315};
    const std::set<uint32_t> rtt_az = {12, 312, 313, 314, 315, 356};
    const std::set<uint32_t> mgmt_base = {76, 123, 264};
    const std::set<uint32_t> mgmt_299 = {76, 123, 264, 299};
    const conditional_case cases[] = {
        {"defaults", 0, {0, 0}, rtt_base, mgmt_base},
        {"11az ranging", 1, {0, 0}, rtt_az, mgmt_base},
        {"other ranging word", 2, {1, 0}, rtt_base, mgmt_base},
        {"second byte only", 0, {0, 1}, rtt_base, mgmt_base},
        {"both bytes", 0xFFFFFFFFu, {1, 0x80}, rtt_base, mgmt_299},
    };
    for (const conditional_case &c : cases) {
        SCOPED_TRACE(c.what);
        static wlan_ctx d;
        memset(&d, 0, sizeof d);
        wlan_rtt_cfg_word_set(c.rtt_cfg);
        wlan_rtt_wmi_register(&d);
        EXPECT_EQ(services_of(d), c.rtt);
        memset(&d, 0, sizeof d);
        wlan_mgmt_txrx_cfg_pair_set(c.pair[0], c.pair[1]);
        wlan_mgmt_txrx_register(&d);
        EXPECT_EQ(services_of(d), c.mgmt);
    }
    wlan_rtt_cfg_word_set(0);
    wlan_mgmt_txrx_cfg_pair_set(0, 0);
}

/* The WMI init table: one entry, command 0x1, run in place (mode 0); its
 * handler records each command. */
TEST(WlanStartupRegister, WmiInitTableAndHandler)
{
    const wmi_dispatch_tbl *t = wlan_wmi_init_tbl_get();
    ASSERT_EQ(t->count, 1u);
    EXPECT_EQ(t->exec_mode, (uint32_t)WMI_EXEC_MODE_INLINE0);
    EXPECT_EQ(t->entries[0].cmd_id, 0x1u);
    EXPECT_EQ(t->entries[0].min_len, 0u);
    const uint32_t before = wlan_wmi_init_cmd_count();
    const uint32_t mark = wlan_log_mem_written();
    t->entries[0].handler(nullptr, 0x1, nullptr, 0);
    EXPECT_EQ(wlan_wmi_init_cmd_count(), before + 1);
    uint32_t logged = 0;
    for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
        wlan_log_mem_rec r{};
        if (wlan_log_mem_read(seq, &r) &&
            strcmp(wlan_log_desc_at(r.desc_index)->fmt, "wlan_wmi_init_cmd_hdlr: cmd 0x%x len %d") == 0)
            logged++;
    }
    EXPECT_EQ(logged, 1u);
}

/* Device services in their order; announced again, nothing changes. */
TEST(WlanStartupRegister, DeviceServices)
{
    static wlan_ctx d;
    memset(&d, 0, sizeof d);
    wlan_pdev_wmi_register(&d);
    const std::set<uint32_t> want = {77, 120, 220, 235, 322, 330};
    EXPECT_EQ(services_of(d), want);
    wlan_pdev_wmi_register(&d);
    EXPECT_EQ(services_of(d), want);
    wmi_dispatch_reset();
}

TEST(WlanStartupRegister, ServiceClassIdsBelow26AreValid)
{
    const std::pair<uint32_t, bool> cases[] = {
        {0, true}, {1, true}, {25, true}, {26, false}, {255, false}, {0xFFFFFFFFu, false}};
    for (const auto &[id, valid] : cases)
        EXPECT_EQ(sawf_svc_class_id_valid(id), valid) << id;
}

TEST(WlanStartupRegister, MessageIdPastTheTableStopsTheImage)
{
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(wlan_thread_comm_func_register(CMNOS_THREAD_MSG_MAX_ID, cmnos_msg_fn_call(wlan_vdev_rt_msg_hdlr)),
                ExitedWithCode(3),
                "");
    test_support::read_record(rec);
}

TEST(WlanStartupRegister, MessageHandlerTakesArgumentZero)
{
    const uint32_t id = CMNOS_THREAD_MSG_MAX_ID - 1;
    cmnos_comm_fn saved = cmnos_comm_fn_tbl[id];
    cmnos_comm_fn_tbl[id].arg = &saved;
    wlan_thread_comm_func_register(id, cmnos_msg_fn_call(wlan_vdev_rt_done_msg_hdlr));
    EXPECT_EQ(cmnos_comm_fn_tbl[id].handler, (void *)wlan_vdev_rt_done_msg_hdlr);
    EXPECT_EQ(cmnos_comm_fn_tbl[id].arg, nullptr);
    cmnos_comm_fn_tbl[id] = saved;
}

/* ---- the start-up, in children --------------------------------------------------- */

alignas(64) uint8_t g_soc[CMNOS_ALLOCRAM_HIST_AREA + 0x100000];
alignas(64) uint8_t g_arena1[0x100000];
alignas(64) uint8_t g_arena0[0x100000];

void child_start()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    cmnos_allocram_arena_init(g_soc, sizeof(g_soc), 3 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena1, sizeof(g_arena1), 1 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena0, sizeof(g_arena0), 0 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    plat_ce_defaults_set();
    platform_set_fw_mode(0);
}

[[noreturn]] void child_end()
{
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

#define START_UP_TEST(name)                                                                                            \
    void child_##name();                                                                                               \
    TEST(WlanStartup, name)                                                                                            \
    {                                                                                                                  \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                                \
        EXPECT_EXIT(child_##name(), ExitedWithCode(0), "");                                                            \
    }                                                                                                                  \
    void child_##name()

/* Every service the start-up announces; 299, 313 and 356 wait for their
 * configuration. */
START_UP_TEST(ServiceBitsAfterStartUp)
{
    child_start();
    mac_core_work_loop_init();
    const std::vector<uint32_t> expected = {
        77,  120, 220, 235, 322, 330, 39,  99,  79,  92,  396, 19,  76,  123, 264, 4,   5,   27,  28,  6,   31, 9,
        10,  3,   180, 81,  154, 244, 117, 295, 323, 336, 352, 393, 113, 55,  0,   266, 23,  150, 33,  140, 84, 153,
        268, 199, 376, 354, 269, 271, 168, 198, 226, 255, 256, 251, 407, 411, 311, 12,  312, 314, 315, 20};
    ASSERT_NE(g_pdev_p, nullptr);
    for (uint32_t id : expected)
        EXPECT_TRUE(wlan_wmi_service_is_set(g_pdev_p, id)) << "service " << id;
    /* 299, 313 and 356 wait for their configuration. */
    for (uint32_t id : {299u, 313u, 356u})
        EXPECT_FALSE(wlan_wmi_service_is_set(g_pdev_p, id)) << "service " << id;
    child_end();
}

/* Every service the start-up announces for commands has each of them in
 * the WMI dispatch tables the host's commands reach. */
START_UP_TEST(AnnouncedServicesAreServed)
{
    child_start();
    mac_core_work_loop_init();
    ASSERT_NE(g_pdev_p, nullptr);
    const wlan_wmi_svc_claim *c = nullptr;
    const uint32_t n = wlan_wmi_service_claims(&c);
    EXPECT_GE(n, 5u) << "ranging and the channel switch claim their services";
    for (uint32_t i = 0; i < n; i++) {
        if (!wlan_wmi_service_is_set(g_pdev_p, c[i].svc))
            continue;
        for (uint32_t k = 0; k < c[i].n; k++)
            EXPECT_TRUE(wmi_dispatch_has_cmd(c[i].cmds[k]))
                << "service " << c[i].svc << " is announced without command 0x" << std::hex << c[i].cmds[k];
    }
    child_end();
}

struct tbl_row {
    uint32_t first_id;
    uint32_t count;
    uint32_t exec_mode;
    bool operator==(const tbl_row &o) const
    {
        return first_id == o.first_id && count == o.count && exec_mode == o.exec_mode;
    }
};

std::vector<tbl_row> dispatch_list()
{
    std::vector<tbl_row> out;
    for (wmi_dispatch_tbl *t = wmi_svc_ctx_get()->tbl_head; t; t = t->next)
        out.push_back({t->entries[0].cmd_id, t->count, t->exec_mode});
    return out;
}

/* The WMI service's tables, the WMI init table (mode 0, in place on
 * "WLAN RT0"), the multiple-parameter and device tables, the resource
 * manager's table, the vdev table, the peer table, the coex configuration
 * table, the scan table, the
 * ranging table, the unit-test table, the two management tables, the station and access-point power-save tables,
 * the PMF offload's table, the TDMA table, the beacon offload's table, the BSS colour
 * table, the SMPS table, the station channel-switch table,
 * the thermal table, the factory test's table (served on "WLAN BE"), the airtime-fairness table, the latency table, then
 * the TWT table, the CFR filter table, and last the service-class table; a second
 * registration changes nothing. */
START_UP_TEST(DispatchListInStepOrder)
{
    child_start();
    mac_core_work_loop_init();
    ASSERT_NE(wmi_svc_ctx_get(), nullptr);
    const std::vector<tbl_row> want = {
        {0x1d001, 1, 1}, {0x1d008, 1, 1},  {0x1, 1, 0},     {0x1d01f, 1, 1}, {0x4001, 79, 1}, {0x21001, 3, 1},
        {0x5001, 50, 1}, {0x6001, 28, 1},  {0x29003, 2, 1}, {0x3001, 5, 1},  {0x27001, 4, 1}, {0x1f003, 1, 1},
        {0x7001, 7, 1},  {0x7008, 3, 1},   {0x9001, 4, 1},  {0xe001, 1, 1},  {0x8001, 5, 1},  {0x35001, 1, 1},
        {0x3a001, 3, 1}, {0xa001, 8, 1},   {0x2a001, 2, 1}, {0x4c001, 1, 1}, {0x7003, 5, 1},  {0x700c, 2, 1},
        {0x22001, 2, 1}, {0x1a001, 3, 1},  {0x1e003, 1, 1}, {0x1d017, 3, 1}, {0x1d002, 1, 2}, {0x5015, 6, 1},
        {0x47001, 2, 1}, {0x3e001, 10, 1}, {0x44001, 1, 1}, {0x49001, 2, 1}};
    EXPECT_EQ(dispatch_list(), want);
    /* The test-command context's receive and send operations. */
    EXPECT_EQ(tcmdCtx.rx_op, &ftm_parse_unifiedcmd);
    EXPECT_EQ(tcmdCtx.tx_op, &ftm_send_unified_event);
    wmi_dispatch_tbl *init = wlan_wmi_init_tbl_get();
    EXPECT_EQ(init->lowest_id, 0x1u);
    EXPECT_EQ(init->highest_id, 0x1u);
    wmi_register_dispatch_table(init);
    EXPECT_EQ(dispatch_list(), want);
    EXPECT_EQ(wlan_peer_wmi_tbl_get()->next->entries[0].cmd_id, 0x29003u);
    EXPECT_EQ(wmi_svc_ctx_get()->tbl_tail->entries[0].cmd_id, 0x49001u);
    child_end();
}

/* The 76 binding words start from unbound whatever they held; the nine
 * bindings name thread and bit.  The thread inits bind the MAC interrupts
 * they serve through the WAL themselves, later. */
const std::set<uint32_t> kWalBound = {
    29, 30, 31, 32, 33, 34, 35, 38, 39, PHY_PCSS_SPECTRAL_IRQ, PHY_PCSS_WIFIRADAR_IRQ, PHY_PCSS_CFR_IRQ};

START_UP_TEST(SignalBindings)
{
    child_start();
    cmnos_intr_binding_word_set(40, 0x00020005);
    cmnos_intr_binding_word_set(9, 0);
    mac_core_work_loop_init();
    const std::pair<uint32_t, uint32_t> bound[] = {
        {0, 0x00010003},
        {9, 0x00020000},
        {10, 0x00020001},
        {13, 0x00020002},
        {14, 0x00020003},
        {15, 0x00010000},
        {23, 0x00050001},
        {54, 0x0001001F},
        {55, 0x00010020},
    };
    std::set<uint32_t> seen;
    for (const auto &[src, word] : bound) {
        EXPECT_EQ(cmnos_intr_binding_word_get(src), word) << "source " << src;
        seen.insert(src);
    }
    for (uint32_t src = 0; src < CMNOS_INTR_MAX; src++) {
        if (seen.count(src) || kWalBound.count(src))
            continue;
        EXPECT_EQ(cmnos_intr_binding_word_get(src), 0xFFFFFFFFu) << "source " << src;
    }
    child_end();
}

/* What the start-up creates besides its tables: the WAL's records, the
 * service-class table with its id check, the DFS callback, the buffer for
 * the extended service-ready event and the threads' barrier. */
START_UP_TEST(RecordsAndHooks)
{
    child_start();
    mac_core_work_loop_init();
    EXPECT_NE(wal_channel_change_hw_ctx_get(), nullptr);
    EXPECT_NE(wal_local_frames_get(), nullptr);
    EXPECT_NE(wlan_buf_ctx_get(), nullptr);
    EXPECT_NE(g_pdev_p->ext_cap_buf, nullptr);
    wal_sawf_ctx *sawf = wal_sawf_ctx_get();
    ASSERT_NE(sawf->svc_class, nullptr);
    EXPECT_EQ(sawf->id_valid, sawf_svc_class_id_valid);
    EXPECT_TRUE(wmi_dispatch_has_cmd(WMI_SAWF_SVC_CLASS_CFG_CMDID));
    EXPECT_TRUE(wmi_dispatch_has_cmd(WMI_SAWF_SVC_CLASS_DISABLE_CMDID));
    EXPECT_EQ(sawf->svc_class[0].svc_class_id, 0u);
    for (uint32_t id = 1; id < WAL_SAWF_SVC_CLASS_RECS - 1; id++)
        EXPECT_EQ(sawf->svc_class[id].svc_class_id, id);
    EXPECT_EQ(sawf->svc_class[WAL_SAWF_SVC_CLASS_RECS - 1].svc_class_id, 0u) << "record 254 keeps id 0";
    /* Once per image: a second call keeps the table. */
    wal_sawf_svc_class *t = sawf->svc_class;
    wal_htt_stats_init();
    EXPECT_EQ(sawf->svc_class, t);
    EXPECT_EQ(wal_dfs_ctx_get(nullptr)->radar_cb, wlan_phyerr_radar_event);
    /* The thread messages of the vdev manager. */
    EXPECT_EQ(cmnos_comm_fn_tbl[8].handler, (void *)wlan_vdev_rt_msg_hdlr);
    EXPECT_EQ(cmnos_comm_fn_tbl[35].handler, (void *)wlan_vdev_rt_done_msg_hdlr);
    EXPECT_EQ(cmnos_comm_fn_tbl[125].handler, (void *)wlan_vdev_delete_all_peer_conf_msg_hdlr);
    EXPECT_EQ(cmnos_comm_fn_tbl[195].handler, (void *)wlan_vdev_send_sched_mode_probe_resp);
    child_end();
}

/* The WLAN threads' barrier is set up for the threads created (nine in
 * mode 0), the start-up's global barrier for two parties. */
START_UP_TEST(BarriersCountTheirParties)
{
    child_start();
    mac_core_work_loop_init();
    EXPECT_EQ(cmnos_thread_count(), 9u);
    EXPECT_EQ(wlan_main_threads_barrier()->barrier.threshold, 9u);
    EXPECT_EQ(cmnos_global_barrier()->barrier.threshold, 2u);
    child_end();
}

/* The log texts the start-up writes for the offloads it registers. */
START_UP_TEST(RegistrationLogs)
{
    child_start();
    const uint32_t mark = wlan_log_mem_written();
    mac_core_work_loop_init();
    std::vector<std::string> texts;
    for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
        wlan_log_mem_rec r{};
        if (!wlan_log_mem_read(seq, &r))
            continue;
        std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt.find("register") != std::string::npos)
            texts.push_back(fmt);
    }
    const std::vector<std::string> want = {"MGMT_TX_WMI_FROM_HOST register %d %d",
                                           "MGMT_TX_WMI_FROM_HOST register %d %d",
                                           "MGMT_TX_WMI_FROM_HOST register %d %d",
                                           " register - WMI_SERVICE_REGULATORY_DB ",
                                           " register - WMI_SERVICE_DFS_PHYERR_OFFLOAD "};
    EXPECT_EQ(texts, want);
    child_end();
}

}  // namespace
