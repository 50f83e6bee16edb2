// The PCIe-radio image's interrupt layer against a stand-in "IE" spec that
// records what GSLI asks of it: the ids the layer's start attaches and the
// configuration words GSLI sees, the refused ids, the shared SRNG MSIs of
// ids 3 to 8 (the MAC layer's ring-pending registers in the chip model),
// the SRNG MSI query and the re-arm after a handler.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/gsli/gsli.h"
#include "hw/hw_chip_ie.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/whal/whal_intr.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"

namespace {

struct op {
    char what; /* C config, E enable, A acknowledge, T trigger, G get-config */
    uint32_t intr;
    uint32_t word;
    bool operator==(const op &) const = default;
};
std::mutex g_lock;
std::vector<op> g_ops;
uint32_t g_attr[5] = {0, 0, 0x11223344, 0, 0x8F};

void note(char what, uint32_t intr, uint32_t word = 0)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_ops.push_back({what, intr, word});
}

std::vector<op> ops(char what)
{
    std::lock_guard<std::mutex> l(g_lock);
    std::vector<op> out;
    for (const op &o : g_ops)
        if (o.what == what)
            out.push_back(o);
    return out;
}

int32_t init_target(GSLIRecord *) { return 0; }
int32_t deinit(GSLIRecord *) { return 0; }
int32_t config(GSLIRecord *, uint32_t intr, uint32_t *w)
{
    note('C', intr, *w);
    return 0;
}
int32_t enable(GSLIRecord *, uint32_t intr)
{
    note('E', intr);
    return 0;
}
int32_t acknowledge(GSLIRecord *, uint32_t intr)
{
    note('A', intr);
    return 0;
}
int32_t trigger(GSLIRecord *, uint32_t intr)
{
    note('T', intr);
    return 0;
}
int32_t get_config(GSLIRecord *, uint32_t intr, uint32_t word, uint32_t *out)
{
    note('G', intr, word);
    *out = word < 5 ? g_attr[word] : 0;
    return 1;
}
const GSLISpec k_fake = {
    241, init_target, deinit, nullptr, nullptr, config, enable, nullptr, trigger, acknowledge, get_config};

/* A fresh layer over a fresh stand-in "IE", with the image's map. */
void fresh_layer()
{
    pcie_test::reset_chip();
    hw_chip::ie_reset();
    pcie_test::map_windows(0);
    plat_main_window = pcie_axi_base;
    gsli_init();
    GSLIRecord *rec = nullptr;
    ASSERT_EQ(RegisterGSLISpec(&k_fake, "IE", &rec), GSLI_SUCCESS);
    cmnos_intr_reset();
    cmnos_intr_map = cmnos_intr_map_tbl;
    cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
    std::lock_guard<std::mutex> l(g_lock);
    g_ops.clear();
    g_attr[2] = 0x11223344;
    g_attr[3] = 0;
    g_attr[4] = 0x8F;
}

struct CmnosIntrinf : ::testing::Test {
    void SetUp() override { fresh_layer(); }
    void TearDown() override
    {
        GSLI_Deregister("IE");
        cmnos_intr_reset();
    }
};

uint32_t slot_arg(uint32_t id)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cmnos_intr_state.slot[id]));
}

TEST_F(CmnosIntrinf, StartAttachesItsIdsAndRegistersTheMappedOnesUpToId37)
{
    cmnos_intr_infra_init();
    // cmnos id -> GSLI number, in the order of the start's list.
    const uint32_t want[][2] = {{14, 67},
                                {16, 64},
                                {1, 135},
                                {6, 147},
                                {7, 142},
                                {2, 108},
                                {10, 126},
                                {4, 110},
                                {23, 42},
                                {32, 6},
                                {34, 232},
                                {35, 233},
                                {22, 240},
                                {37, 200},
                                {17, 34},
                                {18, 73},
                                {19, 74}};
    auto configs = ops('C');
    ASSERT_EQ(configs.size(), std::size(want));
    uint64_t regs = 0;
    for (size_t i = 0; i < configs.size(); i++) {
        EXPECT_EQ(configs[i].intr, want[i][1]) << i;
        regs |= 1ull << want[i][0];
    }
    EXPECT_EQ(cmnos_intr_state.registered, regs);
    EXPECT_EQ(cmnos_intr_state.masked, 0u) << "each registered id was enabled";
    // Level types (selectors 1 and 2) carry bit 4; the edge type does not.
    EXPECT_EQ(configs[0].word, 0x13u) << "id 14: selector 1, GSLI type 3";
    EXPECT_EQ(configs[2].word, 0x02u) << "id 1: selector 4, GSLI type 2, not a level type";
    EXPECT_EQ(configs[14].word, 0x01u) << "id 17: selector 3, GSLI type 1";
    EXPECT_EQ(cmnos_intr_state.error, 0u);
}

TEST_F(CmnosIntrinf, Id15RegistersWithItsPriorityAndWithoutBit4)
{
    cmnos_intr_infra_init_gsli();
    EXPECT_EQ(cmnos_intr_attach(15, nullptr, nullptr), 0);
    auto c = ops('C');
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].intr, 61u);
    EXPECT_EQ(c[0].word, 3u | 0x40u | (0x40u << 6));
}

TEST_F(CmnosIntrinf, IdsWithoutARegistrationRegisterNothing)
{
    cmnos_intr_infra_init_gsli();
    struct refuse {
        uint32_t id;
        int result;
    };
    const refuse cases[] = {{0, 0}, {38, 0}, {42, 0}, {48, 0}, {58, -1}, {0xFFFFFF, -1}, {0x1000000, 0}};
    for (const refuse &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cmnos_intr_attach(c.id, nullptr, nullptr), c.result);
        EXPECT_EQ(cmnos_intr_enable(c.id), 0);
    }
    EXPECT_TRUE(ops('C').empty());
    EXPECT_TRUE(ops('E').empty());
    EXPECT_EQ(cmnos_intr_state.registered, 0u);
    uint32_t addr[2] = {7, 7}, data = 7;
    cmnos_gsli_srng_msi_config(42, addr, &data);
    EXPECT_EQ(addr[0] + addr[1] + data, 21u) << "an unregistered id leaves the outputs";
}

TEST_F(CmnosIntrinf, AHandlerAttachEnablesAMaskedIdOnce)
{
    cmnos_intr_infra_init_gsli();
    int marker = 0;
    cmnos_intr_attach(14, nullptr, nullptr);
    size_t enables = ops('E').size();
    EXPECT_EQ(cmnos_intr_attach(14, &marker, &marker), 0);
    EXPECT_EQ(ops('E').size(), enables + 1);
    EXPECT_EQ(cmnos_intr_handler_get(14), &marker);
    EXPECT_EQ(cmnos_intr_attach(14, &marker, nullptr), 0);
    EXPECT_EQ(ops('E').size(), enables + 1) << "enabled already";
}

TEST_F(CmnosIntrinf, SharedSrngMsisRaiseTheSignalOfTheIdOwningEachPendingRing)
{
    cmnos_intr_infra_init();
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    for (uint32_t id = 3; id <= 8; id++)
        ASSERT_EQ(cmnos_intr_thread_bind(id, 2, &sig, id), 0);
    ASSERT_EQ(cmnos_intr_thread_bind(14, 2, &sig, 14), 0);
    struct ring_regs {
        uint32_t flag, count;
    };
    const ring_regs rings[6] = {{0xA3C118, 0xA3C124},
                                {0xA3C170, 0xA3C17C},
                                {0xA3C380, 0xA3C38C},
                                {0xA3C3D8, 0xA3C3E4},
                                {0xA34924, 0xA34930},
                                {0xA3497C, 0xA34988}};
    struct shared_case {
        uint32_t id;
        std::vector<uint32_t> pending_rings;
        uint64_t expect;
    };
    const shared_case cases[] = {
        {3, {4, 5}, 1ull << 3 | 1ull << 4},
        {4, {5}, 1ull << 4},
        {3, {}, 0},
        {5, {3}, 1ull << 5},
        {6, {2}, 1ull << 6},
        {7, {1}, 1ull << 8},
        {8, {0}, 1ull << 7},
        {7, {0, 1}, 1ull << 7 | 1ull << 8},
        {5, {4, 5}, 0},
    };
    for (const shared_case &c : cases) {
        SCOPED_TRACE(c.id);
        for (uint32_t r = 0; r < 6; r++)
            hw_chip::set_ring_pending(rings[r].flag, rings[r].count, 0);
        for (uint32_t r : c.pending_rings)
            hw_chip::set_ring_pending(rings[r].flag, rings[r].count, 0x10003);
        kora_signal64_clear(&sig, ~0ull);
        cmnos_intr_gsli_isr(slot_arg(c.id), 0);
        EXPECT_EQ(kora_signal64_get(&sig), c.expect);
    }
    EXPECT_EQ(whal_ring_pending_kind1(5), 3u) << "the low 16 bits of the count";
    kora_signal64_clear(&sig, ~0ull);
    ASSERT_EQ(GSLI_Dispatch(cmnos_intr_state.gsli, 67), GSLI_SUCCESS);
    EXPECT_EQ(kora_signal64_get(&sig), 1ull << 14) << "id 14 through GSLI's dispatch";
}

std::mutex g_isr_lock;
std::vector<uint32_t> g_isr_sources;
void isr_note(uint32_t source)
{
    std::lock_guard<std::mutex> l(g_isr_lock);
    g_isr_sources.push_back(source);
}
std::vector<uint32_t> isr_sources()
{
    std::lock_guard<std::mutex> l(g_isr_lock);
    return g_isr_sources;
}

/* An id with a routine of its own is serviced where it arrives: the
 * service routine runs the routine with the id and raises no signal, even
 * for an id the thread layer bound; the id is registered with GSLI once
 * and enabled.  Taken away, or replaced by a later attach, the id raises
 * its bound signal again.  The shared SRNG ids and ids past the table
 * take no routine. */
TEST_F(CmnosIntrinf, AnIdWithItsOwnRoutineRunsItInTheServiceRoutineInsteadOfASignal)
{
    cmnos_intr_infra_init_gsli();
    {
        std::lock_guard<std::mutex> l(g_isr_lock);
        g_isr_sources.clear();
    }
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    ASSERT_EQ(cmnos_intr_thread_bind(15, 6, &sig, 1), 0);
    const uint32_t gsli = cmnos_intr_map_tbl[15].gsli;
    ASSERT_EQ(cmnos_intr_isr_attach(15, isr_note), 0);
    const std::vector<op> enables = ops('E');
    ASSERT_FALSE(enables.empty());
    for (const op &e : enables)
        EXPECT_EQ(e.intr, gsli);
    EXPECT_EQ(cmnos_intr_state.masked & 1ull << 15, 0u) << "enabled";
    ASSERT_EQ(cmnos_intr_isr_attach(15, isr_note), 0); /* a later WLAN start */
    EXPECT_EQ(ops('C').size(), 1u) << "registered once";
    EXPECT_EQ(ops('C')[0].intr, gsli);
    EXPECT_EQ(ops('E'), enables) << "nothing more the second time";
    EXPECT_EQ(cmnos_intr_handler_get(15), reinterpret_cast<void *>(isr_note));
    const uint32_t arrivals = cmnos_intr_state.arrivals[15];
    cmnos_intr_gsli_isr(slot_arg(15), gsli);
    EXPECT_EQ(isr_sources(), std::vector<uint32_t>({15}));
    EXPECT_EQ(kora_signal64_get(&sig), 0u) << "no signal for a serviced id";
    EXPECT_EQ(cmnos_intr_state.arrivals[15], arrivals + 1);

    struct away {
        const char *what;
        void (*take)();
    };
    const away ways[] = {
        {"taken away", [] { ASSERT_EQ(cmnos_intr_isr_attach(15, nullptr), 0); }},
        {"a later attach with a handler", [] { ASSERT_EQ(cmnos_intr_attach(15, &g_isr_lock, nullptr), 0); }},
    };
    for (const away &w : ways) {
        SCOPED_TRACE(w.what);
        ASSERT_EQ(cmnos_intr_isr_attach(15, isr_note), 0);
        w.take();
        kora_signal64_clear(&sig, ~0ull);
        cmnos_intr_gsli_isr(slot_arg(15), gsli);
        EXPECT_EQ(kora_signal64_get(&sig), 1ull << 1);
        EXPECT_EQ(isr_sources().size(), 1u);
    }
    for (uint32_t id : {3u, 5u, 8u, 58u, 0xFFFFFFu})
        EXPECT_EQ(cmnos_intr_isr_attach(id, isr_note), -1) << id;
    EXPECT_EQ(ops('C').size(), 1u);
    kora_signal64_destroy(&sig);
}

TEST_F(CmnosIntrinf, AnInterruptBeforeItsBindingIsDeliveredAtTheBinding)
{
    cmnos_intr_infra_init();
    cmnos_intr_gsli_isr(slot_arg(16), 0);
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    ASSERT_EQ(cmnos_intr_thread_bind(16, 1, &sig, 9), 0);
    EXPECT_EQ(kora_signal64_get(&sig), 1ull << 9);
    EXPECT_EQ(cmnos_intr_thread_bind(16, 10, &sig, 9), -1);
    EXPECT_EQ(cmnos_intr_thread_bind(58, 1, &sig, 9), -1);
}

TEST_F(CmnosIntrinf, TheSrngMsiQueryAsksAttributes3Then2Then4)
{
    cmnos_intr_infra_init();
    uint32_t addr[2] = {1, 1}, data = 1;
    cmnos_gsli_srng_msi_config(3, addr, &data);
    std::vector<op> want = {{'G', 110, 3}, {'G', 110, 2}, {'G', 110, 4}};
    EXPECT_EQ(ops('G'), want) << "id 3 shares id 4's MSI";
    EXPECT_EQ(addr[0], 0x11223344u);
    EXPECT_EQ(addr[1], 0u);
    EXPECT_EQ(data, 0x8Fu);
}

TEST_F(CmnosIntrinf, ReArmAfterAHandlerAcknowledgesLevelIdsUnlessTheResultIs4)
{
    cmnos_intr_infra_init_gsli();
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    cmnos_intr_thread_bind(14, 2, &sig, 5); /* level */
    cmnos_intr_thread_bind(17, 2, &sig, 6); /* edge */
    cmnos_intr_thread_bind(15, 2, &sig, 7); /* level with priority */
    cmnos_intr_rearm(2, 5, 4);
    EXPECT_TRUE(ops('A').empty()) << "result 4 leaves it disabled";
    cmnos_intr_rearm(2, 5, 0);
    cmnos_intr_rearm(2, 6, 0);
    cmnos_intr_rearm(2, 7, 0);
    cmnos_intr_rearm(2, 8, 0);
    EXPECT_EQ(ops('A'), std::vector<op>({{'A', 67, 0}}));
    EXPECT_EQ(cmnos_intr_is_level(14), 1);
    EXPECT_EQ(cmnos_intr_is_level(17), 0);
    EXPECT_EQ(cmnos_intr_is_level(15), 0);
}

TEST_F(CmnosIntrinf, ASoftwareTriggerGoesToTheIdsGsliNumber)
{
    cmnos_intr_infra_init_gsli();
    cmnos_gsli_isr_trigger(18);
    EXPECT_EQ(ops('T'), std::vector<op>({{'T', 73, 0}}));
}

TEST(CmnosIntrinfDeath, FailuresStopThroughTheAssertionPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        auto s = pcie_test::fatal_child(
            [] {
                fresh_layer();
                g_attr[4] = 0;
                pcie_assert::print_on_assert();
                cmnos_intr_infra_init();
                uint32_t addr[2], data;
                cmnos_gsli_srng_msi_config(7, addr, &data);
            },
            pcie_assert::asserted("cmnos_intrinf", "cmnos_gsli_srng_msi_config", 515));
        pcie_assert::expect_assert_stop(s, 515);
    }
    {
        auto s = pcie_test::fatal_child(
            [] {
                fresh_layer();
                GSLI_Deregister("IE");
                pcie_assert::print_on_assert();
                cmnos_intr_infra_init();
            },
            pcie_assert::asserted("cmnos_intrinf", "cmnos_intr_infra_init_gsli", 1279));
        pcie_assert::expect_assert_stop(s, 1279);
    }
}

}  // namespace

namespace {

TEST_F(CmnosIntrinf, TheWalsBindRegistersItsInterruptOnceEnablesItAndKeepsItsHandler)
{
    cmnos_intr_infra_init_gsli();
    cmnos_thread_blk blk{};
    blk.thread_id = 1;
    void *const parked = reinterpret_cast<void *>(1);
    cmnos_intr_handler_set(WAL_INTR_UMAC, parked);
    wal_intr_bind(WAL_INTR_UMAC, &blk, WAL_SIG_UMAC_INTR);
    const size_t enables = ops('E').size();
    EXPECT_GT(enables, 0u);
    wal_intr_bind(WAL_INTR_UMAC, &blk, WAL_SIG_UMAC_INTR); /* the threads start again at a mode change */
    const auto configs = ops('C');
    ASSERT_EQ(configs.size(), 1u) << "registered once";
    EXPECT_EQ(configs[0].intr, cmnos_intr_map_tbl[WAL_INTR_UMAC].gsli);
    EXPECT_EQ(cmnos_intr_state.registered, 1ull << WAL_INTR_UMAC);
    EXPECT_EQ(cmnos_intr_state.masked, 0u) << "enabled";
    EXPECT_EQ(ops('E').size(), enables) << "nothing more the second time";
    EXPECT_EQ(cmnos_intr_handler_get(WAL_INTR_UMAC), parked);
}

}  // namespace
