// The attached chip's MSIs reach the image's interrupt engine over MHI:
// after the bring-up's MSI configuration the driver routes every MSI the
// chip writes to the doorbell, and an engine interrupt with a handler,
// bound by ie_intr_register, runs through IE_ServiceInterrupt on the
// driver's delivery, whether a ring endpoint or a summary source raised
// it.  A source without a handler, or an MSI the engine does not know,
// reaches no handler and moves no count.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "chips/int/umac.h"
#include "chips/int/window.h"
#include "ext_radio/whal/whal_dmcmn_ext.h"
#include "ext_radio/whal/whal_ext_hooks.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hw_tqm.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/ext_chip_rig.h"
#include "wal/device/wal_mac_panic.h"
#include "whal/whal_intr.h"

namespace ext_msi_delivery {

namespace {

std::mutex g_lock;
std::vector<uint32_t> g_ran;

void note(uint32_t n)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_ran.push_back(n);
}

std::vector<uint32_t> ran()
{
    rootpd_mhi_flush();
    std::lock_guard<std::mutex> l(g_lock);
    return g_ran;
}

uint32_t bound_slots()
{
    uint32_t n = 0;
    for (const mhi_msi_slot &s : mhi_kvi_cb_table.msi)
        n += s.in_use;
    return n;
}

struct MsiDelivery : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
        std::lock_guard<std::mutex> l(g_lock);
        g_ran.clear();
    }
    void TearDown() override
    {
        rootpd_mhi_flush();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ext_rig::fixture::TearDown();
    }
};

}  // namespace

TEST_F(MsiDelivery, EachSummarySourceRunsItsOwnHandlerOnce)
{
    const uint32_t sources[] = {EXT_IE_PMAC0, EXT_IE_PMAC1, EXT_IE_DMCMN, EXT_IE_COEX, EXT_IE_WSI};
    for (uint32_t n : sources)
        ASSERT_EQ(ie_intr_register(n, note, 1), 0);
    EXPECT_EQ(bound_slots(), 5u);
    for (uint32_t n : sources) {
        SCOPED_TRACE(n);
        const uint32_t before = ie_intr_tbl[n].count;
        ASSERT_TRUE(hw_ext::engine_raise(n));
        ASSERT_FALSE(ran().empty());
        EXPECT_EQ(ran().back(), n);
        EXPECT_EQ(ie_intr_tbl[n].count, before + 1);
    }
    EXPECT_EQ(ran(), std::vector<uint32_t>(std::begin(sources), std::end(sources)));
    EXPECT_EQ(hw_ext::msis_delivered(), 5u);
    /* The MSIs carry the driver's base vector plus the source. */
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(hw_ext::msis()[i].data, ROOTPD_MHI_MSI_BASE + sources[i]);
}

TEST_F(MsiDelivery, ARingEndpointSignalsTheEngineInterruptOfItsIndex)
{
    constexpr uint32_t k_group = 0xA3C304u;
    for (uint8_t id : {3, 4, 7, 13, 18}) {
        SCOPED_TRACE(static_cast<int>(id));
        const uint32_t n = IE_MsiRemap(whal_sring_msi_index[id - 1]);
        ASSERT_EQ(ie_intr_register(n, note, 0), 0);
        whal_sring r;
        memset(&r, 0, sizeof r);
        whal_sring_record_init(&r, id, 0, 16, 8, 0);
        whal_ring_params_init(&r.ep[0], WLSX_BASE_ADDR + k_group);
        whal_umac_sring_msi_config(&r, 0);
        const uint32_t before = ie_intr_tbl[n].count;
        ASSERT_TRUE(hw_ext::ring_msi(k_group));
        ASSERT_FALSE(ran().empty());
        EXPECT_EQ(ran().back(), n);
        EXPECT_EQ(ie_intr_tbl[n].count, before + 1);
    }
}

TEST_F(MsiDelivery, NothingUnboundOrUnknownReachesAHandler)
{
    ASSERT_EQ(ie_intr_register(EXT_IE_DMCMN, note, 1), 0);
    struct row {
        const char *name;
        uint32_t n;
        void (*handler)(uint32_t);
    };
    const row refused[] = {
        {"past the table", IE_INTR_COUNT, note},
        {"no handler", EXT_IE_COEX, nullptr},
        {"bound already", EXT_IE_DMCMN, note},
    };
    for (const row &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ie_intr_register(c.n, c.handler, 1), -1);
        EXPECT_EQ(bound_slots(), 1u);
    }
    /* A source nobody bound, one past the engine's sources, and an MSI
     * the engine does not know: no delivery, no count. */
    EXPECT_FALSE(hw_ext::engine_raise(EXT_IE_COEX));
    EXPECT_FALSE(hw_ext::engine_raise(EXT_IE_SOURCES));
    ie_msi_isr(ie_msi_cfg.data_base + IE_INTR_COUNT, nullptr);
    ie_msi_isr(ie_msi_cfg.data_base - 1, nullptr);
    EXPECT_TRUE(ran().empty());
    for (const ie_intr_rec &r : ie_intr_tbl)
        EXPECT_EQ(r.count, 0u);
}

TEST_F(MsiDelivery, TheWsiStatusRaisesItsSourceOnlyForAnEnabledNewBit)
{
    ASSERT_EQ(ie_intr_register(EXT_IE_WSI, note, 1), 0);
    hwio_write(ext_rig::k_v + EXT_WSI_S1_ENABLE, 0x2u);
    hwio_write(ext_rig::k_v + EXT_WSI_P_ENABLE, 0x2u);
    struct row {
        uint32_t s1, p;
        size_t runs; /* handler runs after the row */
    };
    const row rows[] = {
        {0x1, 0, 0}, /* not enabled */
        {0x2, 0, 1}, /* S1 bit 1 */
        {0x2, 0, 1}, /* already set: no new MSI */
        {0, 0x2, 2}, /* P bit 1 */
    };
    for (const row &c : rows) {
        hw_ext::wsi_raise(c.s1, c.p);
        EXPECT_EQ(ran().size(), c.runs) << c.s1 << " " << c.p;
    }
    /* Cleared by writing ones, the bit raises again. */
    hwio_write(ext_rig::k_v + EXT_WSI_S1_STATUS, 0x2u);
    hw_ext::wsi_raise(0x2, 0);
    EXPECT_EQ(ran().size(), 3u);
}

}  // namespace ext_msi_delivery

namespace ext_msi_delivery {

namespace {

/* A thread block whose signal object outlives the test process's tests:
 * the interrupt bound to it stays bound to a live object. */
struct bound_thread {
    kora_signal64_t sig{};
    cmnos_thread_blk blk{};
    bound_thread()
    {
        kora_signal64_init(&sig);
        blk.sig = &sig;
        blk.thread_id = 1;
    }
};
bound_thread &g_thread = *new bound_thread;

alignas(4096) uint8_t g_intr_arena[0x10000];

/* A line for the DMCMN summary (any the kernel has). */
constexpr uint32_t k_dmcmn_line = 50;
/* The TQM status rings' lines as the attached image wires them, and the
 * DMCMN summary's. */
const std::vector<hw_ext::line_msi> k_status_lines = {
    {hw_tqm::LINE_STATUS0, true, TQM_GROUP7 - WLSX_BASE_ADDR},
    {hw_tqm::LINE_STATUS1, true, TQM_GROUP6 - WLSX_BASE_ADDR},
    {k_dmcmn_line, false, EXT_IE_DMCMN},
};

struct RingSignal : ::testing::Test {
    void SetUp() override
    {
        ext_rig::install(ext_rig::k_slot_b, ext_rig::k_v, ext_rig::k_p, true, k_status_lines);
        platform_target_reg_base_init();
        clear_msi_regs();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
        ext_ie_routes_bind();
        kora_signal64_clear(&g_thread.sig, ~0ull);
    }
    void TearDown() override
    {
        rootpd_mhi_flush();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        clear_msi_regs();
        ext_rig::uninstall();
    }
    /* Both status rings' endpoint MSI registers, whatever ran before. */
    static void clear_msi_regs()
    {
        for (uint32_t g : {TQM_GROUP7, TQM_GROUP6})
            for (uint32_t r : {EXT_SRNG_MSI_ADDR_LO, EXT_SRNG_MSI_ADDR_HI, EXT_SRNG_MSI_DATA})
                hw_model::poke(g + r, 0);
    }
    /* Ring id's record with its hardware producer at group. */
    static whal_sring status_ring(uint8_t id, uint32_t group)
    {
        whal_sring r;
        memset(&r, 0, sizeof r);
        whal_sring_record_init(&r, id, 0, 16, 8, 0);
        whal_ring_params_init(&r.ep[0], group);
        return r;
    }
};

}  // namespace

// An entry the model posts on TQM status ring 7 pulses the ring's line; the
// attached chip turns it into the MSI its endpoint was programmed with, the
// engine counts its interrupt and the delivery raises the signal bit the
// ring's cmnos interrupt is bound to, without the line reaching the
// controller.  Ring 6's endpoint, never programmed, writes no MSI: its
// entry raises nothing.
TEST_F(RingSignal, AnEntryOnTheTqmStatusRingRaisesTheSignalBitItsRingIsBoundTo)
{
    constexpr uint32_t k_bit = 23;
    uint32_t cmnos_id = 0xFF;
    for (uint32_t i = 0; i < ext_ie_ring_route_count; i++)
        if (ext_ie_ring_routes[i].source == 7)
            cmnos_id = ext_ie_ring_routes[i].cmnos_id;
    ASSERT_NE(cmnos_id, 0xFFu);
    cmnos_thread_irq_bind(cmnos_id, &g_thread.blk, k_bit);

    whal_sring r7 = status_ring(7, TQM_GROUP7);
    whal_umac_sring_msi_config(&r7, 0);
    const uint32_t n = IE_MsiRemap(whal_sring_msi_index[6]);
    ASSERT_EQ(ie_intr_tbl[n].handler, ext_ie_deliver);
    const uint32_t count = ie_intr_tbl[n].count, arrivals = cmnos_thread_intr_arrivals(cmnos_id);

    ASSERT_TRUE(hw_model::pulse_line(hw_tqm::LINE_STATUS0));
    rootpd_mhi_flush();
    EXPECT_EQ(ie_intr_tbl[n].count, count + 1);
    EXPECT_EQ(cmnos_thread_intr_arrivals(cmnos_id), arrivals + 1);
    EXPECT_EQ(kora_signal64_get(&g_thread.sig), 1ull << k_bit);
    ASSERT_FALSE(hw_ext::msis().empty());
    EXPECT_EQ(hw_ext::msis().back().data, r7.ep[0].hw.msi_data);

    /* Ring 6: its line is the chip's too, but its endpoint has no MSI. */
    kora_signal64_clear(&g_thread.sig, ~0ull);
    const size_t msis = hw_ext::msis().size();
    const uint32_t n6 = IE_MsiRemap(whal_sring_msi_index[5]);
    const uint32_t count6 = ie_intr_tbl[n6].count;
    ASSERT_TRUE(hw_model::pulse_line(hw_tqm::LINE_STATUS1));
    rootpd_mhi_flush();
    EXPECT_EQ(hw_ext::msis().size(), msis);
    EXPECT_EQ(ie_intr_tbl[n6].count, count6);
    EXPECT_EQ(kora_signal64_get(&g_thread.sig), 0u);
}

// A DMCMN status raised by the model drives the DMCMN summary's line,
// which the attached chip signals as its engine's DMCMN MSI: the engine
// counts it and the delivery raises the signal bit the DMCMN interrupt is
// bound to.  Its handler then runs this build's DMCMN pass: a source-9
// status of bit 11 is an error here (counted and acknowledged, the line
// falls), where the integrated pass ignores it.
TEST_F(RingSignal, TheDmcmnSummaryArrivesAsItsMsiAndItsHandlerRunsThisBuildsPass)
{
    constexpr uint32_t k_bit = 24, k_src = 9, k_bit11 = 0x800u;
    const uint32_t st = hw_model::DMCMN_INTR_BASE + 4 * k_src;
    /* The families this test installs go again, whatever its outcome: the
     * other tests read the UMAC and DMCMN words as plain registers. */
    struct families {
        ~families()
        {
            hw_model::soc_intr_dmcmn_line(0xFFFFFFFFu);
            hw_model::soc_intr_remove();
            whal_intr_forget();
        }
    } const guard;
    ASSERT_TRUE(hw_model::soc_intr_install());
    hw_model::soc_intr_dmcmn_line(k_dmcmn_line);
    memset(g_intr_arena, 0, sizeof g_intr_arena);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_intr_arena, sizeof g_intr_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
    whal_intr_forget();
    whal_intr_attach();
    whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    ASSERT_NE(s, nullptr);
    s->enable = 0xFFFF;
    cmnos_thread_irq_bind(EXT_CMNOS_DMCMN_IRQ, &g_thread.blk, k_bit);
    ASSERT_EQ(ie_intr_tbl[EXT_IE_DMCMN].handler, ext_ie_deliver);

    for (bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "attached pass" : "integrated pass");
        kora_signal64_clear(&g_thread.sig, ~0ull);
        const uint32_t count = ie_intr_tbl[EXT_IE_DMCMN].count, counted = s->count[k_src];
        hw_model::poke(st + hw_model::DMCMN_INTR_ENABLE_DIST, 0xFFFFFFFFu);
        ASSERT_TRUE(hw_model::raise(st, k_bit11));
        rootpd_mhi_flush();
        EXPECT_EQ(ie_intr_tbl[EXT_IE_DMCMN].count, count + 1);
        EXPECT_EQ(kora_signal64_get(&g_thread.sig), 1ull << k_bit);
        ASSERT_FALSE(hw_ext::msis().empty());
        EXPECT_EQ(hw_ext::msis().back().data, ie_msi_cfg.data_base + EXT_IE_DMCMN);

        wal_dmcmn_error_build = attached ? whal_dmcmn_err_intr_handler : nullptr;
        (void)wal_dmcmn_error_hdlr(nullptr);
        wal_dmcmn_error_build = nullptr;
        EXPECT_EQ(s->count[k_src], counted + (attached ? 1u : 0u));
        if (attached) {
            EXPECT_EQ(hw_model::peek(st), 0u);
            EXPECT_FALSE(hw_model::line_asserted(k_dmcmn_line));
        }
        hw_model::poke(st, 0);
        hw_model::poke(st + hw_model::DMCMN_INTR_ENABLE_DIST, 0);
    }
}

// The chip's routes stay inside the engine's table: every routed source
// and every MSI-capable ring's interrupt is bound once, to the delivery,
// and each route's engine interrupt maps to its own cmnos interrupt; an
// engine interrupt without a route, or past the table, maps to none.
TEST_F(RingSignal, EveryRouteIsBoundOnceAndArrivesAsItsOwnInterrupt)
{
    std::set<uint32_t> bound;
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        bound.insert(ext_ie_routes[i].source);
    for (uint32_t id = 1; id <= WHAL_SRING_MSI_IDS; id++)
        if (WHAL_SRING_MSI_RINGS >> (id - 1) & 1u)
            bound.insert(IE_MsiRemap(whal_sring_msi_index[id - 1]));
    uint32_t slots = 0;
    for (const mhi_msi_slot &s : mhi_kvi_cb_table.msi)
        slots += s.in_use;
    EXPECT_EQ(slots, bound.size());
    for (uint32_t n = 0; n < IE_INTR_COUNT; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ie_intr_tbl[n].handler != nullptr, bound.count(n) == 1);
    }
    /* A second bind changes nothing. */
    ext_ie_routes_bind();
    slots = 0;
    for (const mhi_msi_slot &s : mhi_kvi_cb_table.msi)
        slots += s.in_use;
    EXPECT_EQ(slots, bound.size());
    /* Each route's engine interrupt maps to its own cmnos interrupt. */
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        EXPECT_EQ(ext_ie_cmnos[ext_ie_routes[i].source], ext_ie_routes[i].cmnos_id) << i;
    for (uint32_t i = 0; i < ext_ie_ring_route_count; i++) {
        const uint8_t id = ext_ie_ring_routes[i].source;
        EXPECT_EQ(ext_ie_cmnos[IE_MsiRemap(whal_sring_msi_index[id - 1])], ext_ie_ring_routes[i].cmnos_id) << +id;
    }
    std::set<uint32_t> ids;
    for (uint32_t n = 0; n < IE_INTR_COUNT; n++)
        if (ext_ie_cmnos[n] != 0xFF)
            EXPECT_TRUE(ids.insert(ext_ie_cmnos[n]).second) << n;
    EXPECT_EQ(ids.size(), ext_ie_route_count + ext_ie_ring_route_count);
    /* Past the table: no arrival anywhere. */
    uint32_t total = 0;
    for (uint32_t id = 0; id < CMNOS_INTR_MAX; id++)
        total += cmnos_thread_intr_arrivals(id);
    ext_ie_deliver(IE_INTR_COUNT);
    ext_ie_deliver(0xFFFFFFFFu);
    uint32_t after = 0;
    for (uint32_t id = 0; id < CMNOS_INTR_MAX; id++)
        after += cmnos_thread_intr_arrivals(id);
    EXPECT_EQ(after, total);
}

}  // namespace ext_msi_delivery
