/*
 * The WLAN thread table and the thread start-up.
 *
 * The table, the pipe-to-bit map and the default pipe table are read in
 * this process.  Starting the threads leaves them running for good (and
 * the table's disabled words changed), so every start runs in a child of
 * its own: the child sets up the soc arena and the default pipe table,
 * runs the MAC core work-loop init, checks what it sees and ends with exit
 * code 0 when every check held.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/pktlog/pktlog.h"
#include "hostif/wmi/wmi_svc.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_init.h"
#include "sched/sched_algo_ul_tpc.h"
#include "tests/support/test_support.h"
#include "wal/wal_dfs.h"
#include "wal/wal_intr.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_peer_migrate.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_vdev_migrate.h"
#include "wlan/wlan_dev.h"

using ::testing::ExitedWithCode;

namespace {

/* ---- table and maps, in this process ---------------------------------------- */

struct row_case {
    const char *name;
    uint32_t id, priority, stack, disabled, word6, word7;
};

const row_case kRows[WLAN_THREAD_ROWS] = {
    {"WLAN BE", 2, 100, 5000, 0, 0x1, 0},      {"WLAN RT0", 1, 80, 10240, 0, 0xd, 2},
    {"WLAN TAC0", 6, 90, 4608, 0, 0xb, 1},     {"WLAN_TX_COMPL0", 7, 25, 4608, 1, 0xb, 1},
    {"WLAN_HIF", 0, 80, 4096, 0, 0x1, 0},      {"WLAN_TX_DE", 3, 100, 3072, 0, 0x1, 0},
    {"WLAN_TQM", 4, 95, 3072, 0, 0x1, 0},      {"WLAN_OFFLOADS", 5, 100, 3584, 1, 0x1, 0},
    {"WLAN_SCHED0", 8, 100, 6144, 0, 0xb, 1},  {"PKTGEN", 9, 110, 6144, 1, 0x1, 0},
    {"WLAN_MEM_DPD", 10, 110, 6144, 0, 0x1, 0}, {"WLAN_HI_PRI_TQM", 11, 70, 2048, 0, 0x1, 0},
};

TEST(CmnosThreadTbl, TableRowsInOrder)
{
    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        const wlan_thread_desc &d = wlan_thread_tbl[i];
        const row_case &c = kRows[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.thread_id, c.id);
        EXPECT_EQ(d.priority, c.priority);
        EXPECT_EQ(d.stack_bytes, c.stack);
        EXPECT_EQ(d.disabled, c.disabled);
        EXPECT_EQ(d.word6, c.word6);
        EXPECT_EQ(d.word7, c.word7);
        /* Rows that never start have no init function, except PKTGEN. */
        EXPECT_EQ(d.init == nullptr, c.id == 7 || c.id == 5);
    }
    EXPECT_EQ(wlan_thread_desc_enabled_count(), 9u);
}

TEST(CmnosThreadTbl, NamesById)
{
    const char *expected[WLAN_THREAD_NAME_IDS] = {
        "WLAN_HIF", "WLAN RT0", "WLAN BE", "WLAN_TX_DE", "WLAN_TQM", "WLAN_OFFLOADS",
        "WLAN TAC0", "WLAN_TX_COMPL0", "WLAN_SCHED0", "PKTGEN", nullptr, "WLAN_HI_PRI_TQM",
        "WLAN_TX_COMPL0", "WLAN_TXABORT_TQM_SYNC", nullptr, nullptr};
    for (uint32_t id = 0; id < WLAN_THREAD_NAME_IDS; id++) {
        SCOPED_TRACE(id);
        if (expected[id] == nullptr)
            EXPECT_EQ(wlan_thread_names[id], nullptr);
        else
            EXPECT_STREQ(wlan_thread_names[id], expected[id]);
    }
}

/* The threads share one handler table: no id the table lists is listed
 * twice by a thread or given two handlers by two threads. */
TEST(CmnosThreadTbl, EveryListedMessageIdHasOneHandler)
{
    const uint32_t id = wlan_thread_tbl_msg_conflict();
    EXPECT_EQ(id, (uint32_t)CMNOS_THREAD_MSG_MAX_ID) << "message id " << id << " has two handlers";
}

TEST(CmnosThreadTbl, PipeToSignalBit)
{
    const uint32_t cases[][2] = {{0, 1},  {1, 2},   {2, 3},  {3, 12},  {4, 4},   {5, 51},  {6, 7},
                                 {7, 13}, {8, 52},  {9, 5},  {10, 6},  {11, 51}, {12, 255}, {0xFFFFFFFF, 255}};
    for (const auto &c : cases)
        EXPECT_EQ(wlan_thread_pipe_to_sig(c[0]), c[1]) << "pipe " << c[0];
}

TEST(PlatformCe, DefaultPipeTable)
{
    struct pipe_case {
        uint32_t dir, entries, bytes, flags, attr;
    };
    const pipe_case pipes[PLAT_CE_PIPES] = {
        {2, 32, 2048, 0x10, 0}, {1, 32, 2048, 0x10, 0},  {1, 64, 2048, 0x10, 0}, {2, 32, 2048, 0x20, 1},
        {2, 256, 256, 0x10, 0}, {1, 32, 2048, 0x10, 0},  {3, 32, 65535, 0x40, 0}, {0, 0, 0, 0, 0},
        {3, 32, 65535, 0x70, 0}, {1, 32, 2048, 0x10, 0}, {0, 0, 0, 0, 0},         {0, 0, 0, 0, 0},
    };
    plat_ce_defaults_set();
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++) {
        SCOPED_TRACE(p);
        const plat_ce_pipe_cfg *c = plat_ce_pipe_cfg_get(p);
        EXPECT_EQ(c->pipe, pipes[p].dir == 0 ? 0u : p);
        EXPECT_EQ(c->dir, pipes[p].dir);
        EXPECT_EQ(c->nentries, pipes[p].entries);
        EXPECT_EQ(c->nbytes_max, pipes[p].bytes);
        EXPECT_EQ(c->flags, pipes[p].flags);
        EXPECT_EQ(c->reserved, 0u);
        EXPECT_EQ(plat_ce_pipe_attr_get(p), pipes[p].attr);
    }
    EXPECT_EQ(plat_ce_pipe_cfg_get(PLAT_CE_PIPES), nullptr);
}

TEST(PlatformCe, DefaultServiceMap)
{
    const plat_ce_svc_map expected[] = {
        {0x104, 2, 3}, {0x104, 1, 2}, {0x102, 2, 3}, {0x102, 1, 2}, {0x101, 2, 3},
        {0x101, 1, 2}, {0x103, 2, 3}, {0x103, 1, 2}, {0x100, 2, 3}, {0x100, 1, 2},
        {0x001, 2, 0}, {0x001, 1, 1}, {0xFE00, 2, 0}, {0xFE00, 1, 1}, {0x300, 2, 4},
        {0x300, 1, 1}, {0x600, 1, 5}, {0x107, 1, 9}, {0x108, 1, 9}, {0, 0, 0},
    };
    plat_ce_defaults_set();
    for (uint32_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++) {
        SCOPED_TRACE(i);
        const plat_ce_svc_map *m = plat_ce_svc_map_get(i);
        EXPECT_EQ(m->service_id, expected[i].service_id);
        EXPECT_EQ(m->dir, expected[i].dir);
        EXPECT_EQ(m->pipe, expected[i].pipe);
    }
}

TEST(PlatformCe, ServiceFlagRule)
{
    struct flag_case {
        uint32_t svc, dir, flags_after, attr_after;
    };
    /* Pipe 7 starts clean each time; 0 flags mean the service left it. */
    const flag_case cases[] = {
        {0x100, 2, 0x20, 1}, {0x100, 1, 0x10, 0}, {0x101, 2, 0x10, 0}, {0x105, 2, 0, 0},
        {0x000, 2, 0, 0},    {0x001, 2, 0x10, 0}, {0x301, 1, 0x10, 0}, {0x302, 1, 0, 0},
        {0x500, 1, 0x10, 0}, {0x600, 1, 0x10, 0}, {0xFE00, 2, 0x10, 0}, {0xFE01, 2, 0, 0},
        {0x200, 2, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.svc);
        plat_ce_defaults_set();
        plat_ce_service_flags_apply(c.svc, c.dir, 7);
        EXPECT_EQ(plat_ce_pipe_cfg_get(7)->flags, c.flags_after);
        EXPECT_EQ(plat_ce_pipe_attr_get(7), c.attr_after);
    }
}

TEST(PlatformCe, ServiceIndexBeyondTheMapWritesNothing)
{
    plat_ce_defaults_set();
    plat_set_one_ce_service_map_cfg(32, 0x999, 1, 1);
    EXPECT_EQ(plat_ce_svc_map_get(32), nullptr);
    for (uint32_t i = 19; i < PLAT_CE_SVC_MAP_CNT; i++)
        EXPECT_EQ(plat_ce_svc_map_get(i)->service_id, 0u) << i;
}

/* ---- start-up, in children --------------------------------------------------- */

alignas(64) uint8_t g_soc[CMNOS_ALLOCRAM_HIST_AREA + 0x100000];
/* The event trace ring's records live in arena 1; the WMI service's
 * context and the extended service-ready buffer in arena 0. */
alignas(64) uint8_t g_arena1[0x100000];
alignas(64) uint8_t g_arena0[0x100000];

void child_prepare(uint8_t fw_mode)
{
    /* The death test shows the child's stderr: let the failures go there. */
    dup2(STDERR_FILENO, STDOUT_FILENO);
    cmnos_allocram_arena_init(g_soc, sizeof(g_soc), 3 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena1, sizeof(g_arena1), 1 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_arena0, sizeof(g_arena0), 0 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    plat_ce_defaults_set();
    platform_set_fw_mode(fw_mode);
}

[[noreturn]] void child_end()
{
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

bool is_table_name(const std::string &n)
{
    for (const row_case &c : kRows) {
        if (n == c.name)
            return true;
    }
    return false;
}

/* Checks the RTOS threads and blocks the start-up made against the rows. */
void check_started_threads(const std::set<uint32_t> &started_ids)
{
    std::map<std::string, kora_sim::thread_info> seen;
    for (const auto &t : kora_sim::threads()) {
        if (is_table_name(t.name)) {
            EXPECT_EQ(seen.count(t.name), 0u) << "created twice: " << t.name;
            seen[t.name] = t;
        }
    }
    EXPECT_EQ(seen.size(), started_ids.size());
    EXPECT_EQ(cmnos_thread_count(), started_ids.size());
    for (const row_case &c : kRows) {
        SCOPED_TRACE(c.name);
        bool started = started_ids.count(c.id) != 0;
        cmnos_thread_blk *blk = cmnos_thread_find_by_name(c.name);
        ASSERT_EQ(seen.count(c.name) != 0, started);
        ASSERT_EQ(blk != nullptr, started);
        if (!started)
            continue;
        const kora_sim::thread_info &t = seen[c.name];
        EXPECT_TRUE(t.live);
        EXPECT_EQ(t.priority, (int32_t)c.priority);
        EXPECT_EQ(t.stack_size, c.stack);
        EXPECT_EQ(blk->thread_id, c.id);
        EXPECT_EQ(blk->kora_tid, (uint32_t)t.id);
        EXPECT_EQ(blk->stack_size, c.stack);
        /* The RTOS thread gets the 8-aligned start; the whole stack carries
         * the usage-check pattern. */
        EXPECT_EQ(t.stack_addr % 8, 0u);
        EXPECT_EQ(t.stack_addr, (uint32_t)(uintptr_t)blk->stack + (c.stack - blk->stack_size));
        uint32_t not_pattern = 0;
        for (uint32_t i = 0; i < c.stack; i++)
            not_pattern += blk->stack[i] != CMNOS_THREAD_STACK_MAGIC_PATTERN;
        EXPECT_EQ(not_pattern, 0u);
        EXPECT_EQ(blk->word6, c.word6);
        EXPECT_EQ(blk->word7, c.word7);
        EXPECT_EQ(cmnos_thread_get_by_id(c.id), blk);
        EXPECT_EQ(cmnos_sig_tbls[c.id].priority, c.priority);
    }
}

const std::set<uint32_t> kNineIds = {0, 1, 2, 3, 4, 6, 8, 10, 11};

void child_NineThreadsStart()
{
    child_prepare(0);
    mac_core_work_loop_init();
    check_started_threads(kNineIds);
    child_end();
}

TEST(CmnosThreadTblStart, NineThreadsStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_NineThreadsStart(), ExitedWithCode(0), "");
}

void child_FirmwareModeOneAlsoStartsPktgen()
{
    child_prepare(1);
    mac_core_work_loop_init();
    std::set<uint32_t> ten = kNineIds;
    ten.insert(WLAN_THREAD_ID_PKTGEN);
    check_started_threads(ten);
    child_end();
}

TEST(CmnosThreadTblStart, FirmwareModeOneAlsoStartsPktgen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_FirmwareModeOneAlsoStartsPktgen(), ExitedWithCode(0), "");
}

/* The firmware modes besides 0 and 1 (above): 5 starts what 0 does; 2
 * starts only the host interface (no device context, no WMI table, no
 * thread); any other mode is logged and starts nothing. */
struct mode_case {
    uint8_t mode;
    bool wlan;
    bool logged;
};
const mode_case kModes[] = {{5, true, false}, {2, false, false}, {3, false, true}, {0x7F, false, true}};

void child_ModeGate(const mode_case &c)
{
    child_prepare(c.mode);
    /* Over copy engines, where the modes without the WLAN layer show the
     * host interface's start; the WLAN layer's HTC needs the hardware
     * model, which the end-to-end tests bring. */
    if (!c.wlan)
        plat_hif_mode = PLAT_HIF_MODE_CE;
    const uint32_t mark = wlan_log_mem_written();
    mac_core_work_loop_init();
    if (!c.wlan) {
        EXPECT_EQ(g_hif_ops.init != nullptr, !c.logged);
    }
    check_started_threads(c.wlan ? kNineIds : std::set<uint32_t>{});
    EXPECT_EQ(g_pdev_p != nullptr, c.wlan);
    EXPECT_EQ(wmi_svc_ctx_get() != nullptr, c.wlan);
    uint32_t invalid_logs = 0;
    for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
        wlan_log_mem_rec r{};
        if (!wlan_log_mem_read(seq, &r))
            continue;
        if (strcmp(wlan_log_desc_at(r.desc_index)->fmt, "mac_core_work_loop_init: invalid wlan_driver_mode 0x%x") != 0)
            continue;
        invalid_logs++;
        EXPECT_EQ(r.nargs, 1u);
        EXPECT_EQ(r.args[0], c.mode);
    }
    EXPECT_EQ(invalid_logs, c.logged ? 1u : 0u);
    if (!c.wlan) {
        /* Nothing waits in the list: the WMI service's own tables come first. */
        wmi_svc_init(nullptr);
        std::vector<uint32_t> first_ids;
        for (wmi_dispatch_tbl *t = wmi_svc_ctx_get()->tbl_head; t; t = t->next)
            first_ids.push_back(t->entries[0].cmd_id);
        EXPECT_EQ(first_ids, (std::vector<uint32_t>{0x1d001, 0x1d008}));
    }
    child_end();
}

TEST(CmnosThreadTblStart, ModeGate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const mode_case &c : kModes) {
        SCOPED_TRACE((int)c.mode);
        EXPECT_EXIT(child_ModeGate(c), ExitedWithCode(0), "");
    }
}

/* A stack allocation that does not start on 8 bytes: the RTOS thread gets
 * the next 8-byte boundary and that many bytes less; the pattern covers the
 * whole allocation. */
void idle_init(void *arg)
{
    (void)arg;
}

void child_MisalignedStackIsAlignedAndShrunk()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    /* A soc arena of 4-byte alignment: one word puts the next allocation,
     * the stack, 4 bytes off. */
    cmnos_allocram_arena_init(g_soc, sizeof(g_soc), 3 | (1u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_threads_init(1);
    uint8_t *probe = (uint8_t *)cmnos_allocram_soc_arena(4);
    if (((uintptr_t)probe + 4) % 8 == 0)
        cmnos_allocram_soc_arena(4);
    const uint32_t bytes = 1000;
    cmnos_thread_blk *blk = cmnos_thread_create("MISALIGNED", 3, 100, bytes, idle_init, 1, 0);
    EXPECT_EQ((uintptr_t)blk % 8, 0u) << "the block's 64-bit words sit on 8 bytes";
    const uintptr_t stack_at = (uintptr_t)blk->stack;
    if (stack_at % 8 == 0) { ADD_FAILURE() << "the test needs a misaligned stack"; child_end(); }
    const uint32_t skip = (uint32_t)(8 - stack_at % 8);
    EXPECT_EQ(blk->stack_size, bytes - skip);
    bool found = false;
    for (const auto &t : kora_sim::threads()) {
        if (t.name != "MISALIGNED")
            continue;
        found = true;
        EXPECT_EQ(t.stack_addr, (uint32_t)(stack_at + skip));
        EXPECT_EQ(t.stack_size, bytes - skip);
    }
    EXPECT_TRUE(found);
    uint32_t not_pattern = 0;
    for (uint32_t i = 0; i < bytes; i++)
        not_pattern += blk->stack[i] != CMNOS_THREAD_STACK_MAGIC_PATTERN;
    EXPECT_EQ(not_pattern, 0u);
    child_end();
}

TEST(CmnosThreadTblStart, MisalignedStackIsAlignedAndShrunk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_MisalignedStackIsAlignedAndShrunk(), ExitedWithCode(0), "");
}

/* {pipe -> bit} of the dispatched rows a thread holds. */
std::map<uint32_t, uint32_t> pipe_rows(uint32_t thread_id)
{
    std::map<uint32_t, uint32_t> out;
    const cmnos_sig_tbl &t = cmnos_sig_tbls[thread_id];
    for (uint32_t i = 0; i < t.disp_count; i++) {
        /* "WLAN RT0" serves the pipe on its pause signal through the pause row. */
        if (t.disp[i].handler == hif_ce_pipe_service || t.disp[i].handler == wlan_thread_rt0_pause_sig)
            out[(uint32_t)(uintptr_t)t.disp[i].arg] = t.disp[i].bit;
    }
    return out;
}

/* Each pipe row is also a row of the thread's order array, carrying the
 * pipe's bit. */
uint32_t rows_with_bit(uint32_t thread_id, uint32_t bit)
{
    const cmnos_sig_tbl &t = cmnos_sig_tbls[thread_id];
    uint32_t n = 0;
    for (uint32_t i = 0; i < t.row_count; i++)
        n += t.rows[t.order[i]].bit == bit;
    return n;
}

void child_DefaultPipeTableBindings()
{
    child_prepare(0);
    mac_core_work_loop_init();
    const std::map<uint32_t, uint32_t> hif = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {5, 51}, {8, 52}, {9, 5}};
    const std::map<uint32_t, uint32_t> rt0 = {{3, 12}, {8, 52}};
    const std::map<uint32_t, uint32_t> be = {{6, 7}, {8, 52}};
    EXPECT_EQ(pipe_rows(WLAN_THREAD_ID_HIF), hif);
    EXPECT_EQ(pipe_rows(WLAN_THREAD_ID_RT0), rt0);
    EXPECT_EQ(pipe_rows(WLAN_THREAD_ID_BE), be);
    for (const auto &[pipe, bit] : hif)
        EXPECT_EQ(rows_with_bit(WLAN_THREAD_ID_HIF, bit), 1u) << "pipe " << pipe;
    EXPECT_EQ(rows_with_bit(WLAN_THREAD_ID_RT0, 12), 1u);
    /* Pipe 3's row on "WLAN RT0" is the pause row: bit 12 is also the
     * thread's pause signal. */
    const cmnos_sig_tbl &rt = cmnos_sig_tbls[WLAN_THREAD_ID_RT0];
    for (uint32_t i = 0; i < rt.disp_count; i++)
        if (rt.disp[i].bit == 12)
            EXPECT_EQ(rt.disp[i].handler, wlan_thread_rt0_pause_sig);
    /* No other thread serves a pipe. */
    for (uint32_t id : {3u, 4u, 6u, 8u, 10u, 11u})
        EXPECT_TRUE(pipe_rows(id).empty()) << "thread " << id;
    child_end();
}

TEST(CmnosThreadTblStart, DefaultPipeTableBindings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_DefaultPipeTableBindings(), ExitedWithCode(0), "");
}

/* Every id of the threads' lists and of the WLAN main init has a handler;
 * no other id has one. */
void child_MessageIdsRegistered()
{
    const std::vector<uint32_t> lists[] = {
        {0, 3, 4, 14, 15, 19, 31, 36, 37, 65, 66, 67, 115, 117, 119, 120, 127, 143, 151, 174},
        {4,   9,   14,  15,  30,  31,  32,  38,  40,  41,  42,  55,  56,  57,  59,  60,
         72,  85,  86,  92,  114, 121, 122, 123, 124, 126, 130, 131, 135, 142, 146, 147,
         150, 152, 153, 172, 175, 180, 181, 182, 184, 186, 187, 188, 191, 194, 196},
        {4, 14, 15, 27, 28, 29, 37, 39, 50, 71, 82, 83, 84, 105, 106, 107, 108, 128, 166},
        {20, 34, 43, 50, 58, 62, 63, 70, 97, 99, 100, 149, 154, 155, 162, 185},
        {30, 36, 37, 78, 109, 110, 144, 147, 177, 183},
        {50, 176, 192},
        {4,   31,  39,  50,  53,  68,  75,  76,  95,  112, 113, 138, 139, 141,
         157, 158, 164, 165, 167, 168, 169, 170, 171, 173, 189, 190, 197},
        /* the vdev manager's, registered by the WLAN main init */
        {8, 35, 125, 195},
        /* the peer manager's delete confirmation, deferred association
         * confirmation and unknown-sender deauthentication, registered by
         * the WLAN main init */
        {10, 45, 136},
        /* the access-point power save's relay from the WAL, registered by
         * the WLAN main init */
        {6},
        /* the WLAN coex policy's deferred calls, registered by the WLAN
         * main init */
        {12},
        /* the packet log's ring-channel reap, registered by the "WLAN TAC0"
         * init */
        {21},
    };
    std::set<uint32_t> ids;
    for (const auto &l : lists)
        ids.insert(l.begin(), l.end());
    child_prepare(0);
    mac_core_work_loop_init();
    for (uint32_t id = 0; id < CMNOS_THREAD_MSG_MAX_ID; id++) {
        EXPECT_EQ(cmnos_comm_fn_tbl[id].handler != nullptr, ids.count(id) != 0) << "message id " << id;
        EXPECT_EQ(cmnos_comm_fn_tbl[id].arg, nullptr) << "message id " << id;
    }
    EXPECT_EQ(cmnos_comm_fn_tbl[PKTLOG_REAP_MSG].handler, reinterpret_cast<void *>(pktlog_ring_reap_msg_handler));
    /* The moves between pdevs: one handler of each of their messages on
     * every thread that answers them. */
    EXPECT_EQ(cmnos_comm_fn_tbl[WAL_VDEV_MIGRATE_MSG_ID].handler, reinterpret_cast<void *>(wal_vdev_migrate_msg_hdlr));
    EXPECT_EQ(cmnos_comm_fn_tbl[WAL_VDEV_MIGRATE_SYNC_MSG_ID].handler,
              reinterpret_cast<void *>(wal_vdev_migrate_sync_msg_hdlr));
    EXPECT_EQ(cmnos_comm_fn_tbl[WAL_PEER_MIGRATE_MSG_ID].handler, reinterpret_cast<void *>(wal_peer_migrate_msg_hdlr));
    /* The anchor migration's rendezvous, on "WLAN_TX_DE" and the scheduler
     * thread alike. */
    EXPECT_EQ(cmnos_comm_fn_tbl[WAL_ML_ANCHOR_SYNC_MSG_ID].handler,
              reinterpret_cast<void *>(wal_ml_peer_anchor_sync_hdlr));
    /* The messages that cross threads reach the handler their senders
     * mean, whichever thread registered last. */
    struct meant {
        uint32_t id;
        void *handler;
    };
    const meant kMeant[] = {
        /* "WLAN BE": the receive recovery request, a data message */
        {WAL_RX_RECOVERY_REQ_MSG_ID, reinterpret_cast<void *>(ul_dbg_fake_qdepth_config)},
        /* listed by "WLAN TAC0" and "WLAN_SCHED0": the radar's suspend */
        {WAL_DFS_SUSPEND_MSG_ID, reinterpret_cast<void *>(wal_dfs_suspend_msg_hdlr)},
        /* the pdev's thread: the manual uplink trigger's users */
        {WAL_RX_MANUAL_UL_MSG_ID, reinterpret_cast<void *>(sched_algo_manual_ul_trig_rx_userinfo_evt)},
    };
    for (const meant &m : kMeant)
        EXPECT_EQ(cmnos_comm_fn_tbl[m.id].handler, m.handler) << "message id " << m.id;
    child_end();
}

TEST(CmnosThreadTblStart, MessageIdsRegistered)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_MessageIdsRegistered(), ExitedWithCode(0), "");
}

/* Rows bound to an interrupt whose handler was stored before the threads
 * started take that handler as their argument. */
struct stored_case {
    uint32_t thread_id, bit, irq;
};
const stored_case kStored[] = {{2, 0, 9}, {6, 1, 11}, {1, 0, 15}, {1, 31, 54}, {1, 32, 55}};

uint32_t stored_handler(void *arg)
{
    (void)arg;
    return 0;
}

void child_RowsTakeStoredInterruptHandlers()
{
    child_prepare(0);
    void *handlers[CMNOS_INTR_MAX] = {};
    for (const stored_case &c : kStored) {
        handlers[c.irq] = (void *)((uintptr_t)stored_handler + c.irq);
        cmnos_intr_handler_set(c.irq, handlers[c.irq]);
    }
    mac_core_work_loop_init();
    for (const stored_case &c : kStored) {
        SCOPED_TRACE(c.irq);
        const cmnos_sig_tbl &t = cmnos_sig_tbls[c.thread_id];
        uint32_t found = 0;
        for (uint32_t i = 0; i < t.row_count; i++) {
            if (t.rows[i].bit != c.bit)
                continue;
            found++;
            EXPECT_EQ(t.rows[i].arg, handlers[c.irq]);
        }
        EXPECT_EQ(found, 1u);
    }
    child_end();
}

TEST(CmnosThreadTblStart, RowsTakeStoredInterruptHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_RowsTakeStoredInterruptHandlers(), ExitedWithCode(0), "");
}

/* Rows served in registration order start with bit 60 (where a thread has
 * one) and bit 59; bit 27 of "WLAN RT0" has two rows. */
void child_RowsStartWithSetUpAndPark()
{
    child_prepare(0);
    mac_core_work_loop_init();
    for (uint32_t id : kNineIds) {
        SCOPED_TRACE(id);
        const cmnos_sig_tbl &t = cmnos_sig_tbls[id];
        bool has_setup = id != WLAN_THREAD_ID_MEM_DPD;
        uint32_t first = t.rows[t.order[0]].bit;
        uint32_t second = t.rows[t.order[1]].bit;
        EXPECT_EQ(first, has_setup ? 60u : 59u);
        if (has_setup) {
            EXPECT_EQ(second, 59u);
        }
        EXPECT_EQ(rows_with_bit(id, 54), 1u);
        EXPECT_EQ(rows_with_bit(id, 56), 1u);
        EXPECT_EQ(rows_with_bit(id, 57), id == WLAN_THREAD_ID_MEM_DPD ? 0u : 1u);
    }
    EXPECT_EQ(rows_with_bit(WLAN_THREAD_ID_RT0, 27), 2u);
    child_end();
}

TEST(CmnosThreadTblStart, RowsStartWithSetUpAndPark)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_RowsStartWithSetUpAndPark(), ExitedWithCode(0), "");
}

/* Interrupt bindings appear once the threads are past their set-up. */
struct irq_case {
    uint32_t thread_id, bit, irq;
};
const irq_case kIrqs[] = {
    {2, 0, 9},   {2, 15, 71}, {1, 0, 15}, {1, 31, 54}, {1, 32, 55}, {1, 28, 68}, {1, 5, 33},
    {3, 0, 17},  {3, 11, 70}, {3, 6, 31}, {3, 8, 35},  {4, 2, 20},  {4, 1, 27},  {8, 14, 69},
    {11, 1, 28},
};

uint32_t bound_count()
{
    uint32_t n = 0;
    for (const irq_case &c : kIrqs)
        n += cmnos_thread_irq_of_bit(c.thread_id, c.bit) == c.irq;
    return n;
}

void child_InterruptBindings()
{
    child_prepare(0);
    mac_core_work_loop_init();
    /* The threads bind after their set-up, the thread's row before the
     * WAL's binding word: give them their turn to finish both. */
    auto all_bound = [] {
        return bound_count() == sizeof(kIrqs) / sizeof(kIrqs[0]) &&
               cmnos_intr_binding_word_get(33) == WAL_INTR_BINDING(1, 5) &&
               cmnos_intr_binding_word_get(35) == WAL_INTR_BINDING(3, 8) &&
               cmnos_intr_binding_word_get(31) == WAL_INTR_BINDING(3, 6);
    };
    for (int i = 0; i < 10000 && !all_bound(); i++)
        test_support::real_sleep_ms(1);
    for (const irq_case &c : kIrqs)
        EXPECT_EQ(cmnos_thread_irq_of_bit(c.thread_id, c.bit), c.irq)
            << "thread " << c.thread_id << " bit " << c.bit;
    /* Bound through the WAL: the binding word names thread and bit. */
    EXPECT_EQ(cmnos_intr_binding_word_get(33), WAL_INTR_BINDING(1, 5));
    EXPECT_EQ(cmnos_intr_binding_word_get(35), WAL_INTR_BINDING(3, 8));
    EXPECT_EQ(cmnos_intr_binding_word_get(31), WAL_INTR_BINDING(3, 6));
    child_end();
}

TEST(CmnosThreadTblStart, InterruptBindings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_InterruptBindings(), ExitedWithCode(0), "");
}

/* ---- the start barrier ---------------------------------------------------------- */

kora_sem_t g_gate;
volatile uint32_t g_gate_entered;
volatile uint32_t g_start_returned;

/* "WLAN_HIF" stops in its first pipe query, before its set-up. */
cmnos_sig_handler_t gated_query(uint32_t pipe)
{
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_HIF && !g_gate_entered) {
        __atomic_store_n(&g_gate_entered, 1u, __ATOMIC_RELEASE);
        kora_sem_down(&g_gate);
    }
    (void)pipe;
    return hif_ce_pipe_service;
}
const hif_ce_ops g_gated_ops = {gated_query};

bool fifo_ready(const char *name)
{
    cmnos_thread_blk *blk = cmnos_thread_find_by_name(name);
    return blk != nullptr && __atomic_load_n(&blk->main_fifo.buf, __ATOMIC_ACQUIRE) != nullptr;
}

bool all_but_hif_set_up()
{
    for (const row_case &c : kRows) {
        if (c.disabled == 0 && c.id != WLAN_THREAD_ID_HIF && !fifo_ready(c.name))
            return false;
    }
    return __atomic_load_n(&g_gate_entered, __ATOMIC_ACQUIRE) != 0;
}


void child_NoThreadPassesSetUpBeforeAllReachedIt()
{
    child_prepare(0);
    kora_sem_init(&g_gate, 0);
    hif_ce_ops_register(&g_gated_ops);
    test_support::task creator;
    creator.start([] {
        mac_core_work_loop_init();
        __atomic_store_n(&g_start_returned, 1u, __ATOMIC_RELEASE);
    }, "creator");
    for (int i = 0; i < 20000 && !all_but_hif_set_up(); i++)
        test_support::real_sleep_ms(1);
    ASSERT_TRUE(all_but_hif_set_up());
    /* Eight threads wait in their set-up: a broken barrier would let
     * them bind their interrupts now. */
    test_support::real_sleep_ms(20);
    EXPECT_EQ(bound_count(), 0u);
    EXPECT_FALSE(fifo_ready("WLAN_HIF"));
    EXPECT_EQ(__atomic_load_n(&g_start_returned, __ATOMIC_ACQUIRE), 0u);

    kora_sem_up(&g_gate);
    creator.join();
    EXPECT_EQ(g_start_returned, 1u);
    EXPECT_TRUE(fifo_ready("WLAN_HIF"));
    for (int i = 0; i < 10000 && bound_count() != sizeof(kIrqs) / sizeof(kIrqs[0]); i++)
        test_support::real_sleep_ms(1);
    EXPECT_EQ(bound_count(), sizeof(kIrqs) / sizeof(kIrqs[0]));
    child_end();
}

TEST(CmnosThreadTblStart, NoThreadPassesSetUpBeforeAllReachedIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_NoThreadPassesSetUpBeforeAllReachedIt(), ExitedWithCode(0), "");
}

}  // namespace
