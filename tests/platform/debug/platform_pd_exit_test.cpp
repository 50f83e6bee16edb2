/*
 * Protection-domain exit handling and the crash dump.
 *
 * The exit machinery is one-shot (the in-handler flag stays set, the
 * parking mutex is never given back), so every scenario runs in a child:
 * the stops end with the fatal exit code, the others print what they saw
 * and end with 0.  Each child lays arenas 0 and 3 over one buffer of its own
 * and enters that buffer in the memory-region table, as the platform
 * thread's start does with "WLAN_USER_POOL", so that the dump buffers get
 * bus addresses.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/debug/platform_dump_regions.h"
#include "platform/debug/platform_pd_exit.h"
#include "platform/mem/platform_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/dump_layers.h"
#include "tests/support/test_support.h"
#include "wal/wal_soc.h"
#include "whal/whal_crash.h"
#include "whal/whal_dev.h"
#include "whal/whal_timer.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kPool = 2u << 20;
alignas(64) uint8_t g_pool[kPool];

/* Arena 0 (the dump buffers) and arena 3 (the context) over g_pool, and the
 * pool in row 8 of the region table. */
void pool_setup()
{
    cmnos_allocram_arena_set(0, g_pool, kPool / 2, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_pool + kPool / 2, kPool / 2, 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_pool, kPool);
    hw_model::reset();
    test_support::dump_layers_register();
}

std::string progress_hist(const plat_pd_exit_ctx *c)
{
    std::string s;
    for (uint32_t i = 0; i < c->progress_hist_n && i < sizeof c->progress_hist; i++)
        s += (s.empty() ? "" : ",") + std::to_string(c->progress_hist[i]);
    return s;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t le64(const uint8_t *p) { return le32(p) | (uint64_t)le32(p + 4) << 32; }

bool mask_written()
{
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == PLAT_PD_EXIT_INTR_MASK_REG && w.value == 0xF7F7FFFFu)
            return true;
    return false;
}

/* ---- an assertion on a thread ------------------------------------------------------ */

kora_thread_t g_failing;

/* Runs after the exit handler's hook: what the dump left behind. */
void report_hook()
{
    const plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
    uint32_t captured = 0;
    const plat_dump_entry *t = plat_dump_table_get();
    for (uint32_t i = 0; i < PLAT_DUMP_TABLE_ENTRIES; i++)
        captured += t[i].state == PLAT_DUMP_STATE_CAPTURED;
    const uint8_t *first = c->index;
    fprintf(stderr,
            "owner=%s progress=%s mask=%s stop=%u in_progress=%u captured=%u stamped=%s entries=%u;",
            c->owner_tid == (uint8_t)kora_thread_get_id() && kora_thread_get_id() == g_failing ? "failing"
                                                                                                : "other",
            progress_hist(c).c_str(), mask_written() ? "written" : "not", whal_stop_code_get(),
            c->in_progress, captured,
            le64(first + PLAT_DUMP_IDX_OFF_T_END) >= le64(first + PLAT_DUMP_IDX_OFF_T_START) &&
                    c->exit_end >= c->exit_start
                ? "yes"
                : "no",
            c->entry_count);
}

void failing_thread(void *)
{
    g_failing = kora_thread_get_id();
    A_ASSERT(g_failing == 0);
}

TEST(PlatPdExit, AssertionOnAThreadDumpsOnThatThreadBeforeTheStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            pool_setup();
            /* Every interrupt source enabled: the handler clears bits 19 and 27. */
            hw_model::poke(PLAT_PD_EXIT_INTR_MASK_REG, 0xFFFFFFFFu);
            plat_pd_exit_ctx_create();
            cmnos_dbg_ring_push(report_hook);
            alignas(8) static uint8_t stack[16384];
            kora_thread_attr attr;
            kora_thread_attr_init(&attr);
            kora_thread_attr_set_name(&attr, "WLAN_RT0");
            kora_thread_attr_set_stack(&attr, stack, sizeof stack);
            kora_thread_t tid;
            kora_thread_create(&tid, &attr, failing_thread, nullptr);
            kora_thread_join(tid, nullptr);
            fprintf(stderr, "the failing thread returned\n");
            _exit(0);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^owner=failing progress=1,2,3,6,9,10,11 mask=written stop=117502 in_progress=1 "
        "captured=13 stamped=yes entries=1;$");
    expect_fatal_record(read_record(rec));
}

/* ---- the index ------------------------------------------------------------------------ */

struct index_row {
    const char *name;
    uint32_t size;
};
/* A register entry's size: the bytes of its regions. */
uint32_t span_bytes(const char *name)
{
    for (const plat_dump_span_list &l : PLAT_DUMP_SPAN_LISTS) {
        if (strcmp(l.name, name) != 0)
            continue;
        uint32_t n = 0;
        for (uint32_t i = 0; i < l.count; i++)
            n += l.spans[i].end - l.spans[i].start;
        return n;
    }
    return 0;
}
const index_row kIndex[] = {
    {"UMAC_REG", span_bytes("UMAC_REG")},
    {"CMEM", 0xC000},
    {"DMAC_REG", span_bytes("DMAC_REG")},
    {"PMAC0_REG", span_bytes("PMAC0_REG")},
    {"WLSX_REG", span_bytes("WLSX_REG")},
    {"PHYA0_REG", span_bytes("PHYA0_REG")},
    {"PHYA0_PHYTD1_REG", span_bytes("PHYA0_PHYTD1_REG")},
    {"PHYA0_RF_REG", span_bytes("PHYA0_RF_REG")},
    {"PHYDBG_A0", 0x10000},
    {"DYN_REG", 0},
};

/* The bus address each index entry must carry: its buffer's, through the
 * region table. */
uint64_t entry_buffer_paddr(const plat_dump_entry &e)
{
    const void *buf = e.kind == PLAT_DUMP_KIND_MEM ? e.mem_dst : e.dump_buf;
    return platform_virt_to_phys((uint32_t)(uintptr_t)buf);
}

TEST(PlatPdExit, IndexHasTenEntriesInTableOrderWithTheRegionTableAddresses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            const plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
            std::string out = "count=" + std::to_string(c->index_count) + ";";
            const plat_dump_entry *t = plat_dump_table_get();
            uint32_t row = 0;
            for (uint32_t i = 0; i < PLAT_DUMP_TABLE_ENTRIES; i++) {
                if (t[i].index_entry == nullptr)
                    continue;
                const uint8_t *p = c->index + row * PLAT_DUMP_INDEX_ENTRY_SIZE;
                if (t[i].index_entry != p)
                    out += "unlinked ";
                /* The entry's 56 bytes as they must be. */
                uint8_t want[PLAT_DUMP_INDEX_ENTRY_SIZE] = {};
                const index_row &r = kIndex[row < 10 ? row : 9];
                memcpy(want, r.name, strlen(r.name));
                uint64_t pa = entry_buffer_paddr(t[i]);
                for (int b = 0; b < 8; b++)
                    want[24 + b] = (uint8_t)(pa >> (8 * b));
                for (int b = 0; b < 4; b++)
                    want[32 + b] = (uint8_t)(r.size >> (8 * b));
                out += std::string((const char *)p) + (memcmp(p, want, sizeof want) == 0 ? "" : "(bytes differ)");
                out += pa >= (uintptr_t)g_pool && pa < (uintptr_t)g_pool + kPool ? " " : "(outside) ";
                row++;
            }
            fprintf(stderr, "%s\n", out.c_str());
            _exit(0);
        },
        ExitedWithCode(0),
        "^count=10;UMAC_REG CMEM DMAC_REG PMAC0_REG WLSX_REG PHYA0_REG PHYA0_PHYTD1_REG "
        "PHYA0_RF_REG PHYDBG_A0 DYN_REG \n$");
}

/* ---- who runs the dump ------------------------------------------------------------------ */

void call_handler(void *arg)
{
    plat_pd_exit_err_handler();
    *(volatile int *)arg = 1;
}

/* The owner: its second call returns at once. */
void call_handler_twice(void *arg)
{
    plat_pd_exit_err_handler();
    plat_pd_exit_err_handler();
    *(volatile int *)arg = 1;
}

kora_thread_t start(const char *name, uint8_t *stack, uint32_t size, volatile int *done,
                    void (*entry)(void *) = call_handler)
{
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_stack(&attr, stack, size);
    kora_thread_t tid = 0;
    kora_thread_create(&tid, &attr, entry, (void *)done);
    return tid;
}

TEST(PlatPdExit, LaterEntrantsParkExceptTheOwnerAndTheErrorThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
            alignas(8) static uint8_t stacks[3][16384];
            static volatile int done[3];
            /* The first caller owns the exit and returns when done; its
             * second call returns at once. */
            kora_thread_join(start("WLAN_RT0", stacks[0], sizeof stacks[0], &done[0], call_handler_twice),
                             nullptr);
            uint32_t progress_after_owner = c->progress;
            /* The error thread returns at once. */
            kora_thread_join(start("err_ex_pd_2", stacks[1], sizeof stacks[1], &done[1]), nullptr);
            /* Another thread parks on the mutex taken at creation: wait
             * until it is blocked there. */
            start("WLAN_FAST_TX", stacks[2], sizeof stacks[2], &done[2]);
            while (__atomic_load_n(&c->park.state, __ATOMIC_ACQUIRE) != 2)
                usleep(1000);
            fprintf(stderr, "owner=%d progress=%u err_thread=%d parked=%d entries=%u flag=%u\n", done[0],
                    progress_after_owner, done[1], done[2] == 0, c->entry_count, c->in_handler);
            _exit(0);
        },
        ExitedWithCode(0), "^owner=1 progress=11 err_thread=1 parked=1 entries=4 flag=1\n$");
}

/* The handler marks the PHY's crash register once per image, however often
 * it runs. */
TEST(PlatPdExit, ThePhyCrashMarkerIsWrittenOnceAcrossTwoRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            whal_get_soc_ctx()[0].phy_ctx = phyrf_GetPhyCtx(0); /* as the WHAL attach gives it */
            hw_model::write_log_clear();
            plat_pd_exit_err_handler();
            plat_pd_exit_err_handler();
            whal_pd_exit_marker();
            uint32_t marks = 0;
            uint32_t value = 0;
            for (const hw_model::hw_write &w : hw_model::write_log())
                if (w.addr == 0xE5348020u) {
                    marks++;
                    value = w.value;
                }
            fprintf(stderr, "marks=%u value=0x%x progress=%u\n", marks, value, plat_pd_exit_ctx_get()->progress);
            _exit(0);
        },
        ExitedWithCode(0),
        "^marks=1 value=0x1cafe progress=11\n$");
}

TEST(PlatPdExit, WithoutTheContextTheHandlerAndCallbacksReturn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            plat_pd_exit_err_handler();
            plat_pd_exit_type2_cb(0);
            plat_dump_walk(1);
            fprintf(stderr, "returned ctx=%s\n", plat_pd_exit_ctx_get() == nullptr ? "none" : "set");
            _exit(0);
        },
        ExitedWithCode(0), "^returned ctx=none\n$");
}

/* ---- "DYN_REG" ---------------------------------------------------------------------------- */

struct dyn_case {
    const char *what;
    uint32_t lengths[3];
    uint32_t want_size;
};

class PlatPdExitDyn : public ::testing::TestWithParam<dyn_case> {};

TEST_P(PlatPdExitDyn, RunTimeRegionsFillTheReservedBuffer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const dyn_case &k = GetParam();
    char want[96];
    snprintf(want, sizeof want, "^size=%u state=2 same_buffer=1 words=ok\n$", k.want_size);
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            const plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
            uint32_t chip = 0x7E0000u;
            for (uint32_t len : k.lengths) {
                if (len == 0)
                    continue;
                for (uint32_t off = 0; off < len && off < 64; off += 4)
                    hw_model::poke(PLAT_WLSX_WINDOW + chip + off, chip + off);
                plat_dyn_region_add(chip, len);
                chip += 0x1000u;
            }
            plat_pd_exit_err_handler();
            const plat_dump_entry &e = plat_dump_table_get()[12];
            const uint8_t *idx = e.index_entry;
            const uint32_t *w = (const uint32_t *)e.dump_buf;
            bool words = e.dump_size == 0 || (w[0] == 0x7E0000u && w[1] == 0x7E0004u);
            fprintf(stderr, "size=%u state=%u same_buffer=%d words=%s\n", le32(idx + PLAT_DUMP_IDX_OFF_SIZE),
                    e.state, e.dump_buf == c->dyn_reserve && le64(idx + PLAT_DUMP_IDX_OFF_PADDR) == e.dump_paddr,
                    words ? "ok" : "wrong");
            _exit(0);
        },
        ExitedWithCode(0), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatPdExitDyn,
    ::testing::Values(dyn_case{"empty", {0, 0, 0}, 0}, dyn_case{"two regions", {8, 6, 0}, 16},
                      /* the second does not fit what is left of the reserve: refused */
                      dyn_case{"too large", {16, PLAT_DYN_REG_RESERVE, 0}, 16},
                      dyn_case{"whole reserve", {PLAT_DYN_REG_RESERVE, 4, 0}, PLAT_DYN_REG_RESERVE}),
    [](const ::testing::TestParamInfo<dyn_case> &i) {
        std::string n = i.param.what;
        for (char &ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

/* ---- PHY capture -------------------------------------------------------------------------- */

struct phy_case {
    uint32_t flag;
    const char *want;
};

class PlatPdExitPhy : public ::testing::TestWithParam<phy_case> {};

TEST_P(PlatPdExitPhy, PhyCaptureRunsOnlyWithTheDumpFlagAndTheRegistersAreDumpedEither)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const phy_case &k = GetParam();
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            phyrf_dump_enable[0] = k.flag;
            plat_pd_exit_err_handler();
            const phyrf_crash_state *s = phyrf_crash_state_get();
            const plat_dump_entry &umac = plat_dump_table_get()[3];
            fprintf(stderr, "capture=%u/%u profile=%u/%u finish=%u/%u umac=%u\n", s->capture_calls,
                    s->capture_arg, s->profile_calls, s->last_profile, s->finish_calls, s->finish_arg,
                    umac.state);
            _exit(0);
        },
        ExitedWithCode(0), k.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatPdExitPhy,
                         ::testing::Values(phy_case{0, "^capture=0/0 profile=0/0 finish=0/0 umac=2\n$"},
                                           phy_case{1, "^capture=1/1 profile=1/41 finish=1/0 umac=2\n$"}));

/* ---- the copy itself and the type-2 callback --------------------------------------------- */

/* Before the PHY, the MAC and the WAL attach the exit still runs to its
 * end: their sections are left out (no PHY capture however the PHY's dump
 * word reads, no stop mark, an empty PHY capture entry) and the platform's
 * own entries are copied. */
TEST(PlatPdExit, BeforeTheLayersAttachTheExitLeavesOutTheirSections)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            test_support::dump_layers_forget();
            plat_pd_exit_ctx_create();
            phyrf_dump_enable[0] = 1;
            const plat_dump_entry *t = plat_dump_table_get();
            const plat_dump_entry *phydbg = nullptr;
            for (uint32_t i = 0; i < PLAT_DUMP_TABLE_ENTRIES; i++)
                if (strcmp(t[i].name, "PHYDBG_A0") == 0)
                    phydbg = &t[i];
            memset(phydbg->mem_dst, 0xA5, 16);
            plat_pd_exit_err_handler();
            const plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
            const phyrf_crash_state *s = phyrf_crash_state_get();
            fprintf(stderr,
                    "progress=%s capture=%u stop=%u umac=%u phydbg=%02x group4=%u\n",
                    progress_hist(c).c_str(),
                    s->capture_calls,
                    whal_stop_code_get(),
                    t[3].state,
                    ((const uint8_t *)phydbg->mem_dst)[0],
                    plat_dump_group_accessible(4));
            _exit(0);
        },
        ExitedWithCode(0),
        "^progress=1,2,3,6,9,10,11 capture=0 stop=0 umac=2 phydbg=a5 group4=1\n$");
}

TEST(PlatPdExit, RegisterAndMemoryEntriesCopyTheWindowWordsBackToBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            const plat_dump_entry *t = plat_dump_table_get();
            const plat_dump_region *r = (const plat_dump_region *)t[3].regions;
            /* Last word of UMAC region 0 and first of region 1; CMEM's last word. */
            hw_model::poke(r[0].win_addr + r[0].end - 4, 0x11111111u);
            hw_model::poke(r[1].win_addr + r[1].start, 0x22222222u);
            hw_model::poke(0xE5100000u + 0xC000u - 4, 0x33333333u);
            plat_pd_exit_err_handler();
            const uint32_t *umac = (const uint32_t *)t[3].dump_buf;
            const uint32_t *cmem = (const uint32_t *)t[4].mem_dst;
            const uint32_t words0 = (r[0].end - r[0].start) / 4;
            fprintf(stderr,
                    "umac=%08x,%08x cmem=%08x window=%s\n",
                    umac[words0 - 1],
                    umac[words0],
                    cmem[0xC000 / 4 - 1],
                    r[1].win_addr == PLAT_DUMP_UMAC_REGS[1].block ? "block" : "other");
            _exit(0);
        },
        ExitedWithCode(0),
        "^umac=11111111,22222222 cmem=33333333 window=block\n$");
}

TEST(PlatPdExit, TypeTwoCallbackFindsNoClassTwoEntryAndRecordsItsSteps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pool_setup();
            plat_pd_exit_ctx_create();
            plat_pd_exit_type2_cb(0);
            const plat_pd_exit_ctx *c = plat_pd_exit_ctx_get();
            uint32_t touched = 0;
            for (uint32_t i = 0; i < PLAT_DUMP_TABLE_ENTRIES; i++)
                touched += plat_dump_table_get()[i].t_end != 0 || plat_dump_table_get()[i].state != 0;
            fprintf(stderr, "cb2=%u touched=%u progress=%u\n", c->cb2_progress, touched, c->progress);
            _exit(0);
        },
        ExitedWithCode(0), "^cb2=6 touched=0 progress=0\n$");
}

/* ---- group accessibility -------------------------------------------------------------------- */

void child_group_accessibility()
{
    test_support::dump_layers_register();
    std::string out;
    auto ask = [&out](uint32_t g) { out += std::to_string(plat_dump_group_accessible(g)); };
    /* PHY dump flag clear: only the groups that need no PHY. */
    for (uint32_t g = 0; g <= 13; g++)
        ask(g);
    out += " ";
    phyrf_dump_enable[0] = 1;
    const uint32_t a = PLAT_WLSX_WINDOW + 0xB50220u;
    const uint32_t b = PLAT_WLSX_WINDOW + 0xB5022Cu;
    /* PHY off (state 0): group 9 readable, 10 not. */
    hw_model::poke(b, 0);
    ask(9);
    ask(10);
    /* State 1 with bit 4 set: 10 readable, 9 not. */
    hw_model::poke(b, 1);
    hw_model::poke(a, 0x10);
    ask(9);
    ask(10);
    /* State 3: neither. */
    hw_model::poke(b, 3);
    ask(9);
    ask(10);
    out += " ";
    /* Group 11 answers 2 once (state 2, bit 4 clear), then 11 and 12 say 1. */
    hw_model::poke(b, 2);
    hw_model::poke(a, 0);
    ask(11);
    ask(11);
    ask(12);
    fprintf(stderr, "%s\n", out.c_str());
    _exit(0);
}

TEST(PlatPdExit, GroupAccessibilityFollowsThePhyFlagAndPowerState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_group_accessibility(), ExitedWithCode(0), "^12221121211112 211211 211\n$");
}

TEST(PlatPdExit, StopMarkStoresItsCodeOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uint32_t before = whal_stop_code_get();
            whal_stop_mark();
            whal_stop_mark();
            fprintf(stderr, "before=%u after=%u marked=%u\n", before, whal_stop_code_get(), whal_stop_marked());
            _exit(0);
        },
        ExitedWithCode(0), "^before=0 after=117502 marked=1\n$");
}

}  // namespace

/* ---- the MAC drain before the dump ---------------------------------------------------- */

/* Whether another thread finds MAC 0's mutex taken. */
static bool mac_mutex_taken()
{
    bool taken = false;
    test_support::task t;
    t.start([&] {
        kora_rmutex_t *m = whal_mac_mutex_get(0);
        taken = kora_rmutex_try_lock(m) != KORA_EOK;
        if (!taken)
            kora_rmutex_unlock(m);
    });
    t.join();
    return taken;
}

/* The freeze marks the device stopping, then waits for the MACs' pending
 * operations: it takes MAC 0's locks once they drain, and gives up without
 * them when they never do, so a MAC that hangs cannot hold up the dump. */
TEST(PlatPdExitFreeze, TakesTheMacLocksOnlyOnceTheMacsDrained)
{
    test_support::dump_layers layers;
    wal_soc *soc = wal_soc_get();
    const uint32_t attached = soc->attached, pdevs = soc->num_pdevs, flags = soc->dev_state_flags;
    soc->attached = 1;
    soc->num_pdevs = 1;
    /* The waits sleep on the clock: it runs on its own here, whatever
     * earlier tests left it as. */
    const bool virtual_clock = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(false);

    /* Never drains: no locks, after the bounded wait. */
    soc->dev_state_flags = 0;
    soc->mac_pending_ops = 3;
    EXPECT_FALSE(plat_pd_exit_hw_freeze());
    EXPECT_TRUE(soc->dev_state_flags & WAL_SOC_DEV_STOPPING);
    EXPECT_FALSE(mac_mutex_taken());

    /* Drains while the freeze waits: the locks are taken. */
    soc->mac_pending_ops = 1;
    test_support::task drain;
    drain.start([soc] {
        test_support::real_sleep_ms(12);
        soc->mac_pending_ops = 0;
    });
    EXPECT_TRUE(plat_pd_exit_hw_freeze());
    drain.join();
    EXPECT_TRUE(mac_mutex_taken());
    whal_mac_mutex_unlock_by_id(0);
    whal_unlock(0);
    EXPECT_FALSE(mac_mutex_taken());

    /* Without a pdev there is nothing to drain or lock. */
    soc->num_pdevs = 0;
    EXPECT_FALSE(plat_pd_exit_hw_freeze());

    soc->attached = attached;
    soc->num_pdevs = pdevs;
    soc->dev_state_flags = flags;
    kora_sim::set_virtual_clock(virtual_clock);
}
