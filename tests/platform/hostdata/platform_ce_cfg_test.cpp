/*
 * The copy-engine configuration: default map shape and record bytes, the
 * host's WLAN configuration request (applied whole or refused whole), the
 * start of the copy-engine layer and its stop when the start fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "platform/hostdata/platform_ce.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

/* Everything a configuration writes, to compare before and after. */
struct ce_snapshot {
    std::vector<uint8_t> bytes;
};

ce_snapshot snap()
{
    ce_snapshot s;
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++) {
        const auto *c = reinterpret_cast<const uint8_t *>(plat_ce_pipe_cfg_get(p));
        s.bytes.insert(s.bytes.end(), c, c + sizeof(plat_ce_pipe_cfg));
        uint32_t w[2] = {plat_ce_pipe_attr_get(p), plat_ce_pipe_flag_val_get(p)};
        const auto *b = reinterpret_cast<const uint8_t *>(w);
        s.bytes.insert(s.bytes.end(), b, b + sizeof(w));
    }
    for (uint32_t i = 0; i < PLAT_CE_SVC_MAP_CNT; i++) {
        const auto *m = reinterpret_cast<const uint8_t *>(plat_ce_svc_map_get(i));
        s.bytes.insert(s.bytes.end(), m, m + sizeof(plat_ce_svc_map));
    }
    return s;
}

/* A host's usual request: all 12 pipes (7 host-to-host and unused, 10 and
 * 11 empty) and its service map ending in a zero record. */
const plat_ce_pipe_req kHostPipes[] = {
    {0, 2, 32, 2048, 0},   {1, 1, 32, 2048, 0},   {2, 1, 32, 2048, 0}, {3, 2, 32, 2048, 0},
    {4, 2, 256, 256, 4},   {5, 1, 32, 2048, 0},   {6, 3, 32, 16384, 0}, {7, 4, 0, 0, 0},
    {8, 3, 32, 16384, 0},  {9, 1, 32, 2048, 0},   {10, 0, 0, 0, 0},    {11, 0, 0, 0, 0},
};
const plat_ce_svc_map kHostSvc[] = {
    {0x100, 2, 3}, {0x100, 1, 2}, {0x001, 2, 0}, {0x001, 1, 1}, {0x300, 2, 4},
    {0x300, 1, 1}, {0x600, 1, 5}, {0, 0, 0},
};
constexpr uint32_t kNPipes = sizeof(kHostPipes) / sizeof(kHostPipes[0]);
constexpr uint32_t kNSvc = sizeof(kHostSvc) / sizeof(kHostSvc[0]);

/* Leaves the tables as the platform thread leaves them, for the tests that
 * share this process. */
class PlatformCeCfg : public ::testing::Test {
protected:
    void TearDown() override { plat_ce_defaults_set(); }
};

TEST_F(PlatformCeCfg, DefaultMapHoldsNineteenRecordsThenTheTerminator)
{
    plat_ce_defaults_set();
    uint32_t n = 0;
    while (n < PLAT_CE_SVC_MAP_CNT && plat_ce_svc_map_get(n)->service_id != 0)
        n++;
    EXPECT_EQ(n, 19u);
    for (uint32_t i = 19; i < PLAT_CE_SVC_MAP_CNT; i++) {
        const plat_ce_svc_map *m = plat_ce_svc_map_get(i);
        EXPECT_EQ(m->service_id | m->dir | m->pipe, 0u) << i;
    }
    EXPECT_EQ(plat_ce_svc_map_get(PLAT_CE_SVC_MAP_CNT), nullptr);
}

TEST_F(PlatformCeCfg, RecordBytesAreLittleEndianWordsInOrder)
{
    plat_ce_defaults_set();
    /* Pipe 8: {8, 3, 32, 65535, 0x70, 0}. */
    const uint8_t pipe8[24] = {8, 0, 0, 0, 3, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(plat_ce_pipe_cfg_get(8), pipe8, sizeof(pipe8)), 0);
    /* Pipe 4: {4, 2, 256, 256, 0x10, 0}. */
    const uint8_t pipe4[24] = {4, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(plat_ce_pipe_cfg_get(4), pipe4, sizeof(pipe4)), 0);
    /* Map record 12: {0xFE00, 2, 0}. */
    const uint8_t svc12[12] = {0x00, 0xFE, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(plat_ce_svc_map_get(12), svc12, sizeof(svc12)), 0);
    /* Map record 17: {0x107, 1, 9}. */
    const uint8_t svc17[12] = {0x07, 0x01, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(memcmp(plat_ce_svc_map_get(17), svc17, sizeof(svc17)), 0);
}

TEST_F(PlatformCeCfg, ShorthandWritersFillDirectionAndPipe)
{
    plat_ce_defaults_set();
    plat_set_ce_svc_h2t_pipe3(20, 0x111);
    plat_set_ce_svc_t2h_pipe2(21, 0x112);
    plat_set_ce_svc_pipe0(22, 0x113, 2);
    plat_set_ce_svc_t2h_pipe1(23, 0x114);
    const uint32_t want[4][3] = {{0x111, 2, 3}, {0x112, 1, 2}, {0x113, 2, 0}, {0x114, 1, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        const plat_ce_svc_map *m = plat_ce_svc_map_get(20 + i);
        EXPECT_EQ(m->service_id, want[i][0]);
        EXPECT_EQ(m->dir, want[i][1]);
        EXPECT_EQ(m->pipe, want[i][2]);
    }
}

TEST_F(PlatformCeCfg, HostRequestReplacesTheTables)
{
    plat_ce_defaults_set();
    ASSERT_EQ(plat_ce_wlan_cfg_apply(kHostPipes, kNPipes, kHostSvc, kNSvc), PLAT_CE_CFG_OK);

    struct want {
        uint32_t dir, entries, bytes, flags, attr;
    };
    const want w[PLAT_CE_PIPES] = {
        {2, 32, 2048, 0x10, 0}, {1, 32, 2048, 0x10, 0},  {1, 32, 2048, 0x10, 0}, {2, 32, 2048, 0x20, 1},
        {2, 256, 256, 0x14, 0}, {1, 32, 2048, 0x10, 0},  {3, 32, 65535, 0x40, 0}, {4, 0, 0, 0, 0},
        {3, 32, 65535, 0x70, 0}, {1, 32, 2048, 0, 0},     {0, 0, 0, 0, 0},         {0, 0, 0, 0, 0},
    };
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++) {
        SCOPED_TRACE(p);
        const plat_ce_pipe_cfg *c = plat_ce_pipe_cfg_get(p);
        EXPECT_EQ(c->pipe, p);
        EXPECT_EQ(c->dir, w[p].dir);
        EXPECT_EQ(c->nentries, w[p].entries);
        EXPECT_EQ(c->nbytes_max, w[p].bytes);
        EXPECT_EQ(c->flags, w[p].flags);
        EXPECT_EQ(c->reserved, 0u);
        EXPECT_EQ(plat_ce_pipe_attr_get(p), w[p].attr);
    }
    for (uint32_t i = 0; i < PLAT_CE_SVC_MAP_CNT; i++) {
        SCOPED_TRACE(i);
        plat_ce_svc_map z = {0, 0, 0};
        const plat_ce_svc_map &e = i < kNSvc ? kHostSvc[i] : z;
        EXPECT_EQ(memcmp(plat_ce_svc_map_get(i), &e, sizeof(e)), 0);
    }
}

TEST_F(PlatformCeCfg, DataServiceDirectionPicksTheServingThread)
{
    struct svc_case {
        uint32_t dir, flag_val, attr;
    };
    /* 2 is host to target: the real-time thread; 1 target to host: standard. */
    const svc_case cases[] = {{2, 0x20, 1}, {1, 0x10, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        const plat_ce_svc_map svc[] = {{0x100, c.dir, 3}};
        const plat_ce_pipe_req pipes[] = {{3, c.dir, 32, 2048, 0}};
        ASSERT_EQ(plat_ce_wlan_cfg_apply(pipes, 1, svc, 1), PLAT_CE_CFG_OK);
        EXPECT_EQ(plat_ce_pipe_flag_val_get(3), c.flag_val);
        EXPECT_EQ(plat_ce_pipe_attr_get(3), c.attr);
        EXPECT_EQ(plat_ce_pipe_cfg_get(3)->flags, c.flag_val);
    }
}

TEST_F(PlatformCeCfg, ServiceZeroLeavesItsPipeAlone)
{
    const plat_ce_svc_map svc[] = {{0, 2, 5}};
    const plat_ce_pipe_req pipes[] = {{5, 1, 32, 2048, 0x1}};
    ASSERT_EQ(plat_ce_wlan_cfg_apply(pipes, 1, svc, 1), PLAT_CE_CFG_OK);
    EXPECT_EQ(plat_ce_pipe_flag_val_get(5), 0u);
    EXPECT_EQ(plat_ce_pipe_cfg_get(5)->flags, 0x1u);
}

TEST_F(PlatformCeCfg, FixedPipesWhateverTheHostSends)
{
    /* The host names neither 6 nor 8, then both with odd values and flags. */
    const plat_ce_pipe_req odd[] = {{6, 1, 8, 64, 0x8000}, {8, 2, 4, 128, 0x1}};
    const struct {
        const plat_ce_pipe_req *p;
        uint32_t n;
    } reqs[] = {{nullptr, 0}, {odd, 2}};
    for (const auto &r : reqs) {
        SCOPED_TRACE(r.n);
        ASSERT_EQ(plat_ce_wlan_cfg_apply(r.p, r.n, nullptr, 0), PLAT_CE_CFG_OK);
        for (uint32_t p : {6u, 8u}) {
            const plat_ce_pipe_cfg *c = plat_ce_pipe_cfg_get(p);
            EXPECT_EQ(c->dir, 3u);
            EXPECT_EQ(c->nentries, 32u);
            EXPECT_EQ(c->nbytes_max, 65535u);
            EXPECT_EQ(c->flags, p == 6 ? 0x40u : 0x70u);
        }
    }
}

TEST_F(PlatformCeCfg, FullServiceListIsTaken)
{
    plat_ce_svc_map svc[PLAT_CE_CFG_SVC_MAX];
    for (uint32_t i = 0; i < PLAT_CE_CFG_SVC_MAX; i++)
        svc[i] = {0x1000 + i, 1, i % PLAT_CE_PIPES};
    ASSERT_EQ(plat_ce_wlan_cfg_apply(kHostPipes, kNPipes, svc, PLAT_CE_CFG_SVC_MAX), PLAT_CE_CFG_OK);
    EXPECT_EQ(plat_ce_svc_map_get(23)->service_id, 0x1000u + 23);
    EXPECT_EQ(plat_ce_svc_map_get(24)->service_id, 0u);
}

/* Each bad request is refused and the previous configuration stays whole. */
TEST_F(PlatformCeCfg, BadRequestIsRefusedAndNothingChanges)
{
    struct bad_case {
        const char *what;
        uint32_t pipe_idx;          /* entry of kHostPipes to spoil, or 99 */
        plat_ce_pipe_req pipe;
        uint32_t svc_idx;           /* entry of kHostSvc to spoil, or 99 */
        plat_ce_svc_map svc;
        uint32_t npipes, nsvc;
        int rc;
    };
    const bad_case cases[] = {
        {"pipe 12 after good pipes", 11, {12, 1, 32, 2048, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"pipe 0xFFFFFFFF", 5, {0xFFFFFFFFu, 1, 32, 2048, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"pipe direction 5", 2, {2, 5, 32, 2048, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"entries not a power of two", 1, {1, 1, 48, 2048, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"entries too many", 1, {1, 1, 16384, 2048, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"transfer too long", 0, {0, 2, 32, 65536, 0}, 99, {}, kNPipes, kNSvc, PLAT_CE_CFG_EBADPIPE},
        {"service pipe 12", 99, {}, 6, {0x600, 1, 12}, kNPipes, kNSvc, PLAT_CE_CFG_EBADSVC},
        {"service direction 4", 99, {}, 0, {0x100, 4, 3}, kNPipes, kNSvc, PLAT_CE_CFG_EBADSVC},
        {"13 pipes", 99, {}, 99, {}, PLAT_CE_PIPES + 1, kNSvc, PLAT_CE_CFG_ECOUNT},
        {"25 services", 99, {}, 99, {}, kNPipes, PLAT_CE_CFG_SVC_MAX + 1, PLAT_CE_CFG_ECOUNT},
        {"huge service count", 99, {}, 99, {}, kNPipes, 0xFFFFFFFFu, PLAT_CE_CFG_ECOUNT},
    };
    /* Room for the counts that must be refused before anything is read. */
    plat_ce_pipe_req pipes[PLAT_CE_PIPES + 1];
    plat_ce_svc_map svc[PLAT_CE_CFG_SVC_MAX + 1];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        memset(pipes, 0, sizeof(pipes));
        memset(svc, 0, sizeof(svc));
        memcpy(pipes, kHostPipes, sizeof(kHostPipes));
        memcpy(svc, kHostSvc, sizeof(kHostSvc));
        if (c.pipe_idx != 99)
            pipes[c.pipe_idx] = c.pipe;
        if (c.svc_idx != 99)
            svc[c.svc_idx] = c.svc;

        plat_ce_defaults_set();
        ce_snapshot before = snap();
        EXPECT_EQ(plat_ce_wlan_cfg_apply(pipes, c.npipes, svc, c.nsvc), c.rc);
        EXPECT_EQ(snap().bytes, before.bytes);
    }
}

TEST_F(PlatformCeCfg, MissingListWithACountIsRefused)
{
    plat_ce_defaults_set();
    ce_snapshot before = snap();
    EXPECT_EQ(plat_ce_wlan_cfg_apply(nullptr, 1, kHostSvc, kNSvc), PLAT_CE_CFG_ECOUNT);
    EXPECT_EQ(plat_ce_wlan_cfg_apply(kHostPipes, kNPipes, nullptr, 3), PLAT_CE_CFG_ECOUNT);
    EXPECT_EQ(snap().bytes, before.bytes);
}

/* ---- starting the copy-engine layer ---------------------------------------------- */

struct start_call {
    int calls;
    const plat_ce_pipe_cfg *pipes;
    const plat_ce_svc_map *svc;
    uint64_t a0, a1;
    uint32_t count, arg5, arg6;
    uint32_t pipe3_flags;
};
start_call g_start;
int g_start_rc;

int fake_start(const plat_ce_pipe_cfg *pipes, const plat_ce_svc_map *svc, uint64_t a0, uint64_t a1, uint32_t count,
               uint32_t arg5, uint32_t arg6)
{
    g_start = {g_start.calls + 1, pipes, svc, a0, a1, count, arg5, arg6, pipes[3].flags};
    return g_start_rc;
}

struct hook_guard {
    plat_ce_start_fn saved = ce_start_hook;
    ~hook_guard() { ce_start_hook = saved; }
};

TEST_F(PlatformCeCfg, StartHandsTheTablesAndSetsTheReadyMask)
{
    hook_guard guard;
    plat_ce_defaults_set();
    g_start = {};
    g_start_rc = 0;
    ce_start_hook = fake_start;
    kora_signal_t sig;
    ASSERT_EQ(kora_signal_init(&sig), 0);

    const plat_ce_config cfg = {{0x1122334455667788ull, 0xA0B0C0D0E0F00102ull}, 12};
    platform_ce(&cfg, &sig);

    EXPECT_EQ(g_start.calls, 1);
    EXPECT_EQ(g_start.pipes, plat_ce_pipe_cfg_get(0));
    EXPECT_EQ(g_start.svc, plat_ce_svc_map_get(0));
    EXPECT_EQ(g_start.a0, 0x1122334455667788ull);
    EXPECT_EQ(g_start.a1, 0xA0B0C0D0E0F00102ull);
    EXPECT_EQ(g_start.count, 12u);
    EXPECT_EQ(g_start.arg5, 2u);
    EXPECT_EQ(g_start.arg6, 0u);
    EXPECT_EQ(g_start.pipe3_flags, 0x20u);
    EXPECT_EQ(kora_signal_get(&sig), 2u);
    kora_signal_destroy(&sig);
}

void start_and_stop(plat_ce_start_fn hook)
{
    errPdInit();
    print_desc_on_exit();
    plat_ce_defaults_set();
    g_start_rc = 5;
    ce_start_hook = hook;
    const plat_ce_config cfg = {{1, 2}, 12};
    platform_ce(&cfg, nullptr);
    fprintf(stderr, "start returned\n");
    exit(0);
}

TEST_F(PlatformCeCfg, FailingOrMissingStartStopsTheImage)
{
    const plat_ce_start_fn hooks[] = {fake_start, nullptr};
    for (plat_ce_start_fn h : hooks) {
        SCOPED_TRACE(h == nullptr ? "no start routine" : "start fails");
        hook_guard guard;
        std::string rec = arm_exit_record();
        EXPECT_EXIT(start_and_stop(h), ExitedWithCode(EXIT_CODE_FATAL),
                    "desc line=[0-9]+ msg=<Assertion ce_ctrl.status == 0 failed> file=<platform_ce_start>\n");
        expect_fatal_record(read_record(rec));
    }
}

/* ---- ring defaults for the WAL --------------------------------------------------- */

TEST_F(PlatformCeCfg, RingDefaults)
{
    plat_ce_ring_ent tbl[PLAT_CE_RING_CNT];
    plat_ce_ring_ent soc[PLAT_CE_RING_CNT];
    for (uint32_t i = 0; i < PLAT_CE_RING_CNT; i++) {
        tbl[i] = {0xEEEE, 0xDDDD, 0xCCCC};
        soc[i] = {0xEEEE, 0xDDDD, 0xCCCC};
    }
    plat_ce_ring_defaults(tbl, soc);
    for (uint32_t i = 0; i < PLAT_CE_RING_CNT; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tbl[i].w0, i < 15 ? i : 16u);
        EXPECT_EQ(tbl[i].w1, 0xDDDDu);
        EXPECT_EQ(soc[i].w0, 0xB500FCu + 4 * i);
        EXPECT_EQ(soc[i].w1, 0xDDDDu);
        EXPECT_EQ(soc[i].w2, 0u);
    }
    plat_ce_ring_defaults(nullptr, nullptr);
}

}  // namespace
