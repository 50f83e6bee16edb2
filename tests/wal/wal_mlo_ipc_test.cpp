/*
 * The multi-link message layer against an attached soc in a three-chip
 * group (this chip 0 with hardware link 0, partners on chips 1 and 2 with
 * links 1 and 2), with the shared region on a buffer of the test and the
 * multi-link block of the hardware model.  The partner on link 1 is
 * played by the same set-up run as link 1: its producer channels towards
 * link 0 lie in its area of the region as the partner image lays them,
 * and its doorbells arrive through the model's doorbell-in registers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_mlo.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/mlo_ipc_partner.h"
#include "tests/support/wal_mlo_ipc_msg_call_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

namespace wal_test {
namespace {

constexpr uint64_t kRegionBus = 0x0000003140000000ull;
constexpr uint32_t kRegionBytes = 4u << 20;
alignas(4096) uint8_t g_region[kRegionBytes];

constexpr uint32_t kOwn = 0, kPartner = 1, kOther = 2;
constexpr uint32_t kGroupThread[4] = {
    WLAN_THREAD_ID_RT0, WLAN_THREAD_ID_SCHED0, WLAN_THREAD_ID_TX_DE, WLAN_THREAD_ID_BE};

std::vector<uint8_t> bytes_of(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

/* Sends v as a sender's message record: the bytes, zero beyond them. */
uint32_t send_bytes(wal_mlo_ipc_desc *chan, const std::vector<uint8_t> &v)
{
    wal_mlo_ipc_msg m = {};
    memcpy(m.bytes, v.data(), std::min(v.size(), sizeof(m.bytes)));
    return wal_mlo_ipc_send(chan, &m);
}

void put32(std::vector<uint8_t> &v, size_t at, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = (uint8_t)(w >> (8 * i));
}

class MloIpc : public WalSocTest {
protected:
    void configure() override
    {
        using namespace mlo_cap_test;
        const wlfw_host_cap_req_msg c =
            cap_v1(0, 3, 0, {chip(0, 1, kOwn, 1), chip(1, 1, kPartner, 1), chip(2, 1, kOther, 1)});
        platform_mlo_host_cap_parse(&c);
        ASSERT_EQ(platform_mlo_get_mode(), 3);
        ASSERT_LE(platform_mlo_size_cached_regions(), kRegionBytes);
        memset(g_region, 0, sizeof(g_region));
        g_platform_mlo_cfg_buf.shmem_state = PLAT_MLO_SHMEM_MAPPED;
        g_platform_mlo_cfg_buf.cached_vaddr = (uint32_t)(uintptr_t)g_region;
        g_platform_mlo_cfg_buf.cached_size = platform_mlo_size_cached_regions();
        platform_mlo_window_set(0, kRegionBus, (uint32_t)(uintptr_t)g_region, kRegionBytes);
        /* The arenas hold the rings inside the chip. */
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        ASSERT_TRUE(mlo_ipc_test::mac0_mlo_install(kOwn));
        wal_mlo_ipc_reset();
        wal_mlo_ipc_seen_clear();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        soc = wal_soc_get();
        ASSERT_NE(soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS, 0u);
        ASSERT_EQ(wal_mlo_own_link(), kOwn);
    }
    void TearDown() override
    {
        soc->mlo_partner_down = 0;
        soc->mlo_recovery_in_progress = 0;
        soc->mlo_crashed_chips = 0;
        soc->mlo_recovery_mode = 0;
        wal_mlo_ipc_reset();
        wal_mlo_ipc_seen_clear();
        mlo_ipc_test::mac0_mlo_uninstall();
        platform_mlo_window_set(0, 0, 0, 0);
        platform_mem_region_reset();
        WalSocTest::TearDown();
    }

    /* The partner image on link 1: its link marked ready and its producer
     * channels built as its set-up builds them; then this image's own
     * set-up again. */
    void partner_up()
    {
        wal_mlo_link_state *st = wal_mlo_link_state_get(kPartner);
        ASSERT_NE(st, nullptr);
        memset(st, 0, sizeof(*st));
        st->chip = 1;
        st->hw_link_id = kPartner;
        st->flags = WAL_MLO_LINK_READY;
        partner_whal = whal_get_soc_ctx()[0];
        partner_whal.hw_link_id = kPartner;
        partner_pdev.mac_id = 0;
        partner_pdev.whal = &partner_whal;
        partner_pdev.soc = soc;
        wal_mlo_producer_sw_ipc_init(soc, &partner_pdev);
        wal_mlo_producer_sw_ipc_init(soc, pdev);
        ASSERT_EQ(wal_mlo_own_link(), kOwn);
    }
    /* Consumers set up and reception enabled, as the multi-link manager
     * does when the host configures multi-link. */
    void consumers_up()
    {
        wal_mlo_consumer_sw_ipc_init(pdev);
        soc->mlo_flags |= WAL_MLO_F_RX_READY;
    }
    /* The partner sends msg on its channel of kind towards this link and
     * rings its doorbell bit. */
    uint32_t partner_send(uint32_t kind, const std::vector<uint8_t> &msg)
    {
        const uint32_t st = send_bytes(partner_pdev.ipc_prod[kind][kOwn], msg);
        wal_mlo_link_state *ps = wal_mlo_link_state_get(kPartner);
        const uint32_t bit = wal_mlo_ipc_kind_doorbell_bit(kind);
        ps->db_sent[kOwn][bit]++;
        hw_mlo::ring(kPartner, 1u << bit);
        return st;
    }
    /* The doorbell interrupt served on the thread of group g. */
    void doorbell_on(uint32_t g)
    {
        on_thread(kGroupThread[g], [&] { wal_mlo_doorbell_process(pdev); });
    }
    static std::vector<uint8_t> msg_of(uint8_t type, uint8_t dest, uint8_t src, size_t n)
    {
        std::vector<uint8_t> m(n);
        m[0] = type;
        m[1] = dest;
        m[2] = src;
        for (size_t i = 4; i < n; i++)
            m[i] = (uint8_t)(0xA0 + i);
        return m;
    }

    wal_soc *soc = nullptr;
    whal_dev partner_whal{};
    wal_pdev partner_pdev{};
};

/* ---- layouts ------------------------------------------------------------------------------ */

/* The producer set-up lays a 72-byte descriptor per (kind, destination):
 * kind, transport 2 for another chip, the producer bit, the ring's bus
 * address, routing (MAC 0, destination link 1, doorbell bit of the kind),
 * the two chip numbers, the acknowledge word's bus address; the
 * consumer's set-up on the partner writes all ones into the acknowledge
 * word and sets the consumer bit. */
TEST_F(MloIpc, TheChannelDescriptorIsLaidOutAsTheGroupShares)
{
    wal_mlo_ipc_desc *c = wal_mlo_ipc_chan_get(pdev, 1, kPartner);
    ASSERT_NE(c, nullptr);
    const uint64_t desc_bus = kRegionBus + ((uintptr_t)c - (uintptr_t)g_region);
    const uint64_t ring_bus = c->ring_pa;
    ASSERT_GE(ring_bus, kRegionBus);
    ASSERT_LT(ring_bus, kRegionBus + kRegionBytes);
    std::vector<uint8_t> want(72, 0);
    put32(want, 0, 1);    /* kind */
    put32(want, 4, 2);    /* transport: between chips */
    put32(want, 8, 0x20); /* producer side initialised */
    put32(want, 16, (uint32_t)ring_bus);
    put32(want, 20, (uint32_t)(ring_bus >> 32));
    put32(want, 24, 0x010u);   /* MAC 0, destination link 1, doorbell bit 0 */
    put32(want, 28, 1u << 18); /* chips 0 and 1 */
    put32(want, 32, (uint32_t)(desc_bus + 40));
    put32(want, 36, (uint32_t)((desc_bus + 40) >> 32));
    EXPECT_EQ(bytes_of(c, 72), want);
    /* Its bus address is in this link's shared state at kind + 7 x link. */
    EXPECT_EQ(wal_mlo_link_state_get(kOwn)->desc_pa[1 + 7 * kPartner], desc_bus);
    /* Kind 0 rings bit 1 ("WLAN_SCHED0"), kind 2 bit 3, kind 3 bit 2. */
    EXPECT_EQ(wal_mlo_ipc_chan_get(pdev, 0, kPartner)->routing, 0x110u);
    EXPECT_EQ(wal_mlo_ipc_chan_get(pdev, 2, kPartner)->routing, 0x310u);
    EXPECT_EQ(wal_mlo_ipc_chan_get(pdev, 3, kOther)->routing, 0x220u);
    EXPECT_EQ(wal_mlo_ipc_chan_get(pdev, 3, kOther)->chips, 2u << 18);

    /* The partner's consumer set-up, played by this image on the
     * partner's channel towards it. */
    partner_up();
    consumers_up();
    const wal_mlo_ipc_desc *p = pdev->ipc_cons[1][kPartner];
    ASSERT_EQ(p, partner_pdev.ipc_prod[1][kOwn]);
    EXPECT_EQ(p->ack, 0xFFFFFFFFu);
    EXPECT_EQ(p->flags, 0x60u);
    EXPECT_EQ(p->chips, 1u << 15);
    EXPECT_EQ(p->routing, 0x000u);
}

TEST_F(MloIpc, TheMessageHeaderIsFourBytes)
{
    const wal_mlo_msg_hdr h = {47, 1u << 2, 0x08u | 5u, 0x3C};
    const uint8_t want[4] = {47, 0x04, 0x0D, 0x3C};
    EXPECT_EQ(memcmp(&h, want, 4), 0);
    EXPECT_EQ(WAL_MLO_MSG_SRC_LINK(h.src), 5u);
}

/* The software transport posts the type's size from the table to the
 * thread and message id of the descriptor. */
TEST_F(MloIpc, TheSoftwareTransportCopiesTheTypesPayloadSize)
{
    wal_mlo_ipc_desc sw;
    wal_mlo_ipc_sw_desc_init(&sw, 0, WLAN_THREAD_ID_SCHED0, WAL_MLO_IPC_MSG_SCHED);
    EXPECT_EQ(sw.flags, WAL_MLO_IPC_F_PROD);
    struct row {
        uint8_t type;
        uint32_t size;
    } rows[] = {{0, 40}, {33, 24}, {48, 64}, {62, 24}, {63, 4}, {65, 4}, {66, 4}};
    for (const row &r : rows) {
        SCOPED_TRACE((int)r.type);
        const std::vector<uint8_t> m = msg_of(r.type, 1u << kOwn, kPartner, 68);
        EXPECT_EQ(send_bytes(&sw, m), WAL_MLO_IPC_OK);
        const std::vector<msg> got = take(WLAN_THREAD_ID_SCHED0);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, WAL_MLO_IPC_MSG_SCHED);
        ASSERT_EQ(got[0].payload.size(), r.size);
        EXPECT_TRUE(std::equal(got[0].payload.begin(), got[0].payload.end(), m.begin()));
    }
    /* The message's handler dispatches what it carries. */
    const std::vector<uint8_t> m = msg_of(10, 1u << kOwn, kPartner, 4);
    wal_mlo_ipc_dispatch_sched(nullptr, (void *)m.data(), 4);
    EXPECT_EQ(wal_mlo_ipc_seen_get(10).count, 1u);
}

/* ---- drops ---------------------------------------------------------------------------------- */

/* While a partner is down or a recovery runs: recovery state 3 drops only
 * what goes to a crashed chip, state 2 everything; counted per sending
 * MAC and kind. */
TEST_F(MloIpc, RecoveryDropsFollowTheRecoveryState)
{
    struct row {
        const char *name;
        uint32_t down, in_progress, state, crashed;
        bool to_partner_dropped, to_other_dropped;
    } rows[] = {
        {"no recovery", 0, 0, 3, 0x2, false, false},
        {"state 3, partner down", 0x2, 0, 3, 0x2, true, false},
        {"state 3, recovery running", 0, 1, 3, 0x2, true, false},
        {"state 2", 0x2, 0, 2, 0, true, true},
        {"state 1", 0x2, 0, 1, 0x2, false, false},
    };
    const std::vector<uint8_t> m = msg_of(40, 1u << kPartner, kOwn, 12);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        soc->mlo_partner_down = r.down;
        soc->mlo_recovery_in_progress = r.in_progress;
        soc->mlo_recovery_mode = r.state;
        soc->mlo_crashed_chips = r.crashed;
        const wal_mlo_ipc_stats before = pdev->mlo_ipc_stats;
        EXPECT_EQ(send_bytes(wal_mlo_ipc_chan_get(pdev, 1, kPartner), m),
                  r.to_partner_dropped ? WAL_MLO_IPC_E_DROPPED : WAL_MLO_IPC_OK);
        EXPECT_EQ(send_bytes(wal_mlo_ipc_chan_get(pdev, 1, kOther), m),
                  r.to_other_dropped ? WAL_MLO_IPC_E_DROPPED : WAL_MLO_IPC_OK);
        EXPECT_EQ(pdev->mlo_ipc_stats.recovery_drops[0][1] - before.recovery_drops[0][1],
                  (r.to_partner_dropped ? 1u : 0u) + (r.to_other_dropped ? 1u : 0u));
        EXPECT_EQ(memcmp(pdev->mlo_ipc_stats.recovery_drops[0] + 2, before.recovery_drops[0] + 2, 5 * 4), 0);
    }
    /* A descriptor of a kind above 6 is never counted. */
    soc->mlo_partner_down = 0x2;
    soc->mlo_recovery_mode = 2;
    wal_mlo_ipc_desc odd = *wal_mlo_ipc_chan_get(pdev, 1, kPartner);
    odd.kind = 7;
    const wal_mlo_ipc_stats before = pdev->mlo_ipc_stats;
    EXPECT_NE(send_bytes(&odd, m), WAL_MLO_IPC_OK);
    EXPECT_EQ(memcmp(&before, &pdev->mlo_ipc_stats, sizeof(before)), 0);
}

/* A ring of 512 slots holds 511 messages: the next is dropped and counted
 * per MAC and kind; once the partner drained it the next goes through. */
TEST_F(MloIpc, AFullRingDropsAndTheNextAfterADrainGoesThrough)
{
    partner_up();
    consumers_up();
    const std::vector<uint8_t> m = msg_of(10, 1u << kOwn, kPartner, 44);
    wal_mlo_ipc_desc *c = partner_pdev.ipc_prod[0][kOwn];
    for (uint32_t i = 0; i < WAL_MLO_IPC_RING_SLOTS - 1; i++)
        ASSERT_EQ(send_bytes(c, m), WAL_MLO_IPC_OK) << i;
    EXPECT_EQ(send_bytes(c, m), WAL_MLO_IPC_E_FULL);
    EXPECT_EQ(pdev->mlo_ipc_stats.ring_full_drops[0][0], 1u);
    hw_mlo::ring(kPartner, 1u << 1);
    doorbell_on(1);
    EXPECT_EQ(wal_mlo_ipc_rx_get(0)->count, WAL_MLO_IPC_RING_SLOTS - 1);
    EXPECT_EQ(send_bytes(c, m), WAL_MLO_IPC_OK);
    EXPECT_EQ(pdev->mlo_ipc_stats.ring_full_drops[0][0], 1u);
}

/* ---- doorbells --------------------------------------------------------------------------------- */

/* Destination 7 counts one doorbell for every ready link but this
 * image's own and rings each; a bit above 4 rings the value 0. */
TEST_F(MloIpc, DoorbellsAreCountedPerDestinationAndBit)
{
    partner_up();
    const wal_mlo_link_state *own = wal_mlo_link_state_get(kOwn);
    hw_mlo::install();
    wal_mlo_ipc_ring_doorbell(0, WAL_MLO_IPC_ALL_LINKS, 4);
    EXPECT_EQ(own->db_sent[kPartner][4], 1u);
    EXPECT_EQ(own->db_sent[kOther][4], 0u) << "link 2 is not ready";
    EXPECT_EQ(own->db_sent[kOwn][4], 0u);
    wal_mlo_link_state_get(kOther)->flags = WAL_MLO_LINK_READY;
    wal_mlo_ipc_ring_doorbell(0, WAL_MLO_IPC_ALL_LINKS, 4);
    EXPECT_EQ(own->db_sent[kPartner][4], 2u);
    EXPECT_EQ(own->db_sent[kOther][4], 1u);
    wal_mlo_ipc_ring_doorbell(0, kPartner, 2);
    wal_mlo_ipc_ring_doorbell(0, kPartner, 5);
    EXPECT_EQ(own->db_sent[kPartner][2], 1u);
    const std::vector<hw_mlo::doorbell> want = {
        {kPartner, 0x10}, {kPartner, 0x10}, {kOther, 0x10}, {kPartner, 0x4}, {kPartner, 0}};
    EXPECT_EQ(hw_mlo::doorbells_out(), want);
}

/* Before reception is enabled a doorbell only raises the early-doorbell
 * counter: nothing is read, the partner's doorbell stays pending. */
TEST_F(MloIpc, ADoorbellBeforeReceptionOnlyCountsEarly)
{
    partner_up();
    wal_mlo_consumer_sw_ipc_init(pdev);
    ASSERT_EQ(partner_send(1, msg_of(47, 1u << kOwn, kPartner, 44)), WAL_MLO_IPC_OK);
    doorbell_on(0);
    EXPECT_EQ(pdev->mlo_ipc_stats.early_doorbells, 1u);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 0u);
    EXPECT_NE(hwio_read(WHAL_PMAC0_REGS + WHAL_MLO_DB_IN(kPartner)), 0u);
    soc->mlo_flags |= WAL_MLO_F_RX_READY;
    doorbell_on(0);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 1u);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + WHAL_MLO_DB_IN(kPartner)), 0u);
    /* Counted as received from the partner, never above what it sent. */
    EXPECT_EQ(wal_mlo_link_state_get(kOwn)->db_recv[kPartner][0], 1u);
    hw_mlo::ring(kPartner, 1u << 0);
    doorbell_on(0);
    EXPECT_EQ(wal_mlo_link_state_get(kOwn)->db_recv[kPartner][0], 1u);
}

/* Each kind arrives on the thread of its doorbell group, with the bytes
 * the partner sent; a doorbell of another group's bit does nothing here. */
TEST_F(MloIpc, EachKindIsDrainedByItsDoorbellGroup)
{
    partner_up();
    consumers_up();
    struct row {
        uint32_t kind, group, thread;
        uint8_t type;
    } rows[] = {{0, 1, WLAN_THREAD_ID_SCHED0, 10},
                {1, 0, WLAN_THREAD_ID_RT0, 45},
                {2, 3, WLAN_THREAD_ID_BE, 65},
                {3, 2, WLAN_THREAD_ID_TX_DE, 63}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.kind);
        const std::vector<uint8_t> m = msg_of(r.type, 1u << kOwn, kPartner, wal_mlo_ipc_slot_bytes(r.kind));
        ASSERT_EQ(partner_send(r.kind, m), WAL_MLO_IPC_OK);
        doorbell_on((r.group + 1) % 4);
        EXPECT_EQ(wal_mlo_ipc_rx_get(r.kind)->count, 0u) << "another group's thread";
        doorbell_on(r.group);
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(r.kind);
        ASSERT_EQ(rx->count, 1u);
        EXPECT_EQ(rx->last_thread, r.thread);
        EXPECT_EQ(bytes_of(rx->last, m.size()), m);
        const wal_mlo_ipc_seen t = wal_mlo_ipc_seen_get(r.type);
        EXPECT_EQ(t.count, 1u);
        EXPECT_EQ(t.thread, r.thread);
        EXPECT_EQ(wal_mlo_link_state_get(kOwn)->db_recv[kPartner][wal_mlo_ipc_kind_doorbell_bit(r.kind)], 1u);
    }
}

/* Bit 4 from a partner is the broadcast doorbell: with the partner's chip
 * down it starts the partner-crash handling (recovery state 2: the
 * multi-link recovery); bits 0-3 only drain. */
TEST_F(MloIpc, TheBroadcastDoorbellStartsThePartnerCrashHandling)
{
    partner_up();
    consumers_up();
    soc->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE2;
    soc->mlo_partner_down = 1u << 1;
    const uint32_t seq = wlan_log_mem_written();
    hw_mlo::ring(kPartner, 0x1);
    doorbell_on(0);
    EXPECT_EQ(pdev->mlo_bcast_crash.count, 0u) << "bit 0 only drains";
    EXPECT_EQ(soc->mlo_recovery_in_progress, 0u);
    hw_mlo::ring(kPartner, 0x10);
    doorbell_on(0);
    EXPECT_EQ(log_count(seq, "MLO : wal_mlo_doorbell_process_bcast_msg %d"), 1u);
    EXPECT_EQ(pdev->mlo_bcast_crash.count, 1u);
    EXPECT_EQ(pdev->mlo_bcast_crash.src_link, kPartner);
    EXPECT_EQ(pdev->mlo_bcast_crash.bits, 0x10u);
    EXPECT_EQ(soc->mlo_recovery_in_progress, 1u);
    EXPECT_EQ(log_count(seq, "wal_mlo_recovery: MLO RECOVERY STARTED"), 1u);
    /* Without a partner down the broadcast doorbell is only logged. */
    soc->mlo_partner_down = 0;
    hw_mlo::ring(kPartner, 0x10);
    doorbell_on(0);
    EXPECT_EQ(pdev->mlo_bcast_crash.count, 1u);
    EXPECT_EQ(pdev->mlo_bcast_crash.bits, 0x10u);
}

/* Data beyond the valid doorbell bits is a WSI corruption (the WHAL drops
 * it); a valid bit above 4 (bit 31) that the group's mask takes records
 * an error trace. */
TEST_F(MloIpc, APendingBitAbove4IsTraced)
{
    partner_up();
    consumers_up();
    whal_mlo_set_doorbell_mask(pdev->whal, 0, 0x80000011u);
    const uint32_t traces = wlan_test::trace_idx();
    hw_mlo::ring(kPartner, 0x80000001u);
    doorbell_on(0);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(pdev->mlo_ipc_stats.bad_doorbells, 1u);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 0u) << "an empty ring drains nothing";
    wal_mlo_doorbell_enable(pdev, 0);
}

/* ---- dispatch ---------------------------------------------------------------------------------- */

TEST_F(MloIpc, DispatchSelectsTheHandlerByKindAndType)
{
    struct row {
        const char *name;
        void (*dispatch)(void *, void *, uint16_t);
        uint8_t type;
        uint8_t src;
        bool recorded; /* reaches a recording handler */
        bool traced;   /* records an error trace */
        bool bad;      /* dropped and counted as out of range */
    } rows[] = {
        /* The multi-link device's ping and timer-offset types reach their
         * handlers. */
        {"kind 0 type 11", wal_mlo_ipc_dispatch_sched, 11, 1, false, false, false},
        {"kind 0 type 12", wal_mlo_ipc_dispatch_sched, 12, 1, false, false, false},
        {"kind 1 type 47", wal_mlo_ipc_dispatch_rt, 47, 1, false, false, false},
        {"kind 0 type 2", wal_mlo_ipc_dispatch_sched, 2, 1, true, true, false},
        {"kind 0 type 3", wal_mlo_ipc_dispatch_sched, 3, 1, true, true, false},
        {"kind 0 type 10", wal_mlo_ipc_dispatch_sched, 10, 1, true, true, false},
        /* The key types reach their handlers, which drop a message naming
         * no station with an error trace. */
        {"kind 1 type 42", wal_mlo_ipc_dispatch_rt, 42, 1, false, true, false},
        {"kind 1 type 39", wal_mlo_ipc_dispatch_rt, 39, 1, false, true, false},
        {"kind 1 type 40", wal_mlo_ipc_dispatch_rt, 40, 1, false, true, false},
        {"kind 1 type 43", wal_mlo_ipc_dispatch_rt, 43, 1, true, true, false},
        {"kind 0 type 22", wal_mlo_ipc_dispatch_sched, 22, 1, false, true, false},
        {"kind 0 type 30", wal_mlo_ipc_dispatch_sched, 30, 1, false, true, false},
        {"kind 1 type 35", wal_mlo_ipc_dispatch_rt, 35, 1, false, false, false},
        {"kind 1 type 37", wal_mlo_ipc_dispatch_rt, 37, 1, false, false, false},
        /* The primary UMAC migration's types, the abort (56) among them,
         * reach its handler, which drops a message naming no station with
         * an error trace. */
        {"kind 1 type 56", wal_mlo_ipc_dispatch_rt, 56, 1, false, true, false},
        {"kind 1 type 49", wal_mlo_ipc_dispatch_rt, 49, 1, false, true, false},
        {"kind 1 type 53", wal_mlo_ipc_dispatch_rt, 53, 1, false, true, false},
        {"kind 1 type 29", wal_mlo_ipc_dispatch_rt, 29, 1, false, true, false},
        {"kind 1 type 33", wal_mlo_ipc_dispatch_rt, 33, 1, true, false, false},
        {"kind 1 type 60", wal_mlo_ipc_dispatch_rt, 60, 1, false, false, false},
        {"kind 2 type 65", wal_mlo_ipc_dispatch_be, 65, 1, true, false, false},
        {"kind 2 type 64", wal_mlo_ipc_dispatch_be, 64, 1, false, false, false},
        {"kind 3 type 63", wal_mlo_ipc_dispatch_txde, 63, 1, true, false, false},
        {"kind 3 type 59", wal_mlo_ipc_dispatch_txde, 59, 1, false, true, false},
        {"type 67", wal_mlo_ipc_dispatch_sched, 67, 1, false, true, true},
        {"type 255", wal_mlo_ipc_dispatch_rt, 255, 1, false, true, true},
        {"source link 6", wal_mlo_ipc_dispatch_be, 65, 6, false, true, true},
        {"source link 7", wal_mlo_ipc_dispatch_txde, 63, 0xFF, false, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_ipc_reset();
        wal_mlo_ipc_seen_clear();
        std::vector<uint8_t> m = msg_of(r.type, 1u << kOwn, r.src, 68);
        const uint32_t traces = wlan_test::trace_idx();
        r.dispatch(pdev, m.data(), 68);
        uint32_t bad = 0, count = 0;
        for (uint32_t k = 0; k < 4; k++) {
            bad += wal_mlo_ipc_rx_get(k)->bad;
            count += wal_mlo_ipc_rx_get(k)->count;
        }
        EXPECT_EQ(bad, r.bad ? 1u : 0u);
        EXPECT_EQ(count, r.bad ? 0u : 1u);
        EXPECT_EQ(wlan_test::traces_since(traces), r.traced ? 1u : 0u);
        EXPECT_EQ(wal_mlo_ipc_seen_get(r.type).count == 1, r.recorded);
    }
}

/* The TQM path's types 24 and 27 are ignored; 23, 29 and 66 reach their
 * handlers; a destination bit above 5 is fatal. */
TEST_F(MloIpc, TheTqmPathDispatchesByTypeAndDestination)
{
    /* Type 23 reaches the TID creation, which traces a message that short;
     * 25 and 26 their handlers, which record the message and trace one
     * that short too; 29 the migration's TQM sync, which traces a message
     * naming no station; 66 its recording handler. */
    struct row {
        uint8_t type;
        bool recorded, traced;
    } rows[] = {{23, false, true},
                {24, false, false},
                {25, true, true},
                {26, true, true},
                {27, false, false},
                {29, false, true},
                {66, true, false}};
    for (const row &r : rows) {
        SCOPED_TRACE((int)r.type);
        wal_mlo_ipc_reset();
        wal_mlo_ipc_seen_clear();
        const std::vector<uint8_t> m = msg_of(r.type, 1u << kOwn, kPartner, 8);
        const uint32_t traces = wlan_test::trace_idx();
        wal_mlo_tqm_ipc_dispatch(m.data(), 8);
        EXPECT_EQ(wal_mlo_ipc_seen_get(r.type).count, r.recorded ? 1u : 0u);
        EXPECT_EQ(wlan_test::traces_since(traces), r.traced ? 1u : 0u);
    }
    /* On "WLAN RT0" with the local-delivery switch a TQM-path message is
     * delivered at once. */
    wal_mlo_ipc_reset();
    wal_mlo_ipc_seen_clear();
    soc->mlo_tqm_local_delivery = 1;
    const std::vector<uint8_t> m = msg_of(25, 1u << kOwn, kOwn, 8);
    wal_mlo_ipc_msg rec = {};
    memcpy(rec.bytes, m.data(), m.size());
    on_thread(WLAN_THREAD_ID_RT0, [&] { EXPECT_EQ(wal_mlo_tqm_ipc_send(0, &rec, 1), WAL_MLO_IPC_OK); });
    EXPECT_EQ(wal_mlo_ipc_seen_get(25).count, 1u);
    EXPECT_EQ(wal_mlo_ipc_seen_get(25).len, 60u) << "the handler gets the whole TQM command";
    soc->mlo_tqm_local_delivery = 0;
}

using MloIpcDeath = MloIpc;

TEST_F(MloIpcDeath, TqmPathDestinationAbove5IsFatal)
{
    const std::vector<uint8_t> m = msg_of(23, 1u << 6, kPartner, 8);
    PLAT_EXPECT_STOP(wal_mlo_tqm_ipc_dispatch(m.data(), 8),
                     "msg=<MLO : TQM-path message to link %d> file=<ar_wal_mlo_ipc>");
}

TEST_F(MloIpcDeath, ConsumerAndDoorbellWorkOnAnotherMacIsFatal)
{
    wal_pdev other = *pdev;
    other.mac_id = 1;
    const char *where = "msg=<MLO : multi-link IPC on MAC %d, not MAC 0> file=<ar_wal_mlo_ipc>";
    PLAT_EXPECT_STOP(wal_mlo_consumer_sw_ipc_init(&other), where);
    PLAT_EXPECT_STOP(wal_mlo_consumer_hw_ipc_init(&other), where);
    PLAT_EXPECT_STOP(wal_mlo_doorbell_process(&other), where);
    PLAT_EXPECT_STOP(wal_mlo_ftm_ping_process(&other), where);
    PLAT_EXPECT_STOP(wal_mlo_ipc_kick_rings(1), where);
}

/* ---- set-up refusals and what a partner writes ------------------------------------------------- */

TEST_F(MloIpc, WithoutMultiLinkTheConsumerSetUpBuildsNothing)
{
    partner_up();
    const uint32_t flags = soc->mlo_flags;
    soc->mlo_flags &= ~WAL_MLO_F_SUPPORTED;
    const uint32_t seq = wlan_log_mem_written();
    wal_mlo_consumer_sw_ipc_init(pdev);
    wal_mlo_consumer_hw_ipc_init(pdev);
    EXPECT_EQ(log_count(seq, "MLO : wal_mlo_consumer_sw_ipc_init return. MLO not supported!!"), 1u);
    EXPECT_EQ(log_count(seq, "MLO : wal_mlo_consumer_hw_ipc_init return. MLO not supported!!"), 1u);
    for (auto &k : pdev->ipc_cons)
        for (wal_mlo_ipc_desc *c : k)
            EXPECT_EQ(c, nullptr);
    EXPECT_EQ(partner_pdev.ipc_prod[0][kOwn]->ack, 0u);
    soc->mlo_flags = flags;
}

/* The own link's shared state not ready: both set-ups log the link and
 * build nothing. */
TEST_F(MloIpc, AnOwnLinkNotReadyIsNotValid)
{
    partner_up();
    wal_mlo_link_state_get(kOwn)->flags = 0;
    const uint32_t seq = wlan_log_mem_written();
    wal_mlo_consumer_sw_ipc_init(pdev);
    const auto recs = logs_since(seq, "MLO : wal_mlo_consumer_sw_ipc_init return. Src link %d not valid!!");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].args[0], kOwn);
    EXPECT_EQ(pdev->ipc_cons[0][kPartner], nullptr);
    wal_pdev fresh{};
    fresh.whal = pdev->whal;
    wal_mlo_producer_sw_ipc_init(soc, &fresh);
    EXPECT_EQ(log_count(seq, "MLO : wal_mlo_producer_sw_ipc_init return. Src link %d not valid!!"), 1u);
    EXPECT_EQ(fresh.ipc_prod[0][kPartner], nullptr);
}

/* A descriptor address that translates to nothing (the translation's
 * 0xDEADC0D1), or to memory outside the region, or a descriptor of
 * another kind, is no channel: nothing is read through it. */
TEST_F(MloIpc, APartnersDescriptorAddressIsCheckedBeforeUse)
{
    partner_up();
    wal_mlo_link_state *ps = wal_mlo_link_state_get(kPartner);
    const uint64_t good = ps->desc_pa[2 + 7 * kOwn];
    const uint64_t bad[] = {0x00000000DEADC0D1ull,
                            kRegionBus + kRegionBytes,
                            kRegionBus + kRegionBytes - 8,
                            ps->desc_pa[1 + 7 * kOwn],
                            good + 4};
    for (uint64_t pa : bad) {
        SCOPED_TRACE(pa);
        ps->desc_pa[2 + 7 * kOwn] = pa;
        EXPECT_EQ(wal_mlo_ipc_channel_lookup(2, kPartner, kOwn), nullptr);
    }
    ps->desc_pa[2 + 7 * kOwn] = 0x00000000DEADC0D1ull;
    consumers_up();
    EXPECT_EQ(pdev->ipc_cons[2][kPartner], nullptr);
    EXPECT_NE(pdev->ipc_cons[1][kPartner], nullptr);
    ps->desc_pa[2 + 7 * kOwn] = good;
    EXPECT_NE(wal_mlo_ipc_channel_lookup(2, kPartner, kOwn), nullptr);
    /* A set-up again after the partner published an address that
     * translates to nothing no longer drains the channel it had. */
    wal_mlo_consumer_sw_ipc_init(pdev);
    ASSERT_NE(pdev->ipc_cons[2][kPartner], nullptr);
    ps->desc_pa[2 + 7 * kOwn] = 0x00000000DEADC0D1ull;
    wal_mlo_consumer_sw_ipc_init(pdev);
    EXPECT_EQ(pdev->ipc_cons[2][kPartner], nullptr);
}

/* A ring record whose words lie outside the region, or that says it keeps
 * virtual addresses, is not drained. */
TEST_F(MloIpc, APartnersRingRecordIsCheckedBeforeUse)
{
    partner_up();
    consumers_up();
    wal_mlo_ipc_desc *c = partner_pdev.ipc_prod[1][kOwn];
    ASSERT_EQ(partner_send(1, msg_of(47, 1u << kOwn, kPartner, 44)), WAL_MLO_IPC_OK);
    auto *r = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
    const uint64_t head = r->head_pa;
    r->head_pa = 0x00000000DEADC0D1ull;
    doorbell_on(0);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 0u);
    r->head_pa = head;
    r->shared = 0;
    hw_mlo::ring(kPartner, 1);
    doorbell_on(0);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 0u);
    r->shared = 1;
    hw_mlo::ring(kPartner, 1);
    doorbell_on(0);
    EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, 1u);
}

/* A ring whose first slot lies on its own record's addresses: the message
 * written into the slot rewrites them, and the send does not read them
 * again; the next send finds no ring the record's addresses name. */
TEST_F(MloIpc, ASendWhoseSlotLiesOnItsRingRecordDoesNotReadTheRecordAgain)
{
    partner_up();
    consumers_up();
    wal_mlo_ipc_desc *c = partner_pdev.ipc_prod[1][kOwn];
    auto *r = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->shared, 1u);
    /* The slot the send reserves covers the record's physical addresses. */
    const auto *h = (const ring_if_head *)(uintptr_t)platform_phys_to_virt(r->head_pa);
    ASSERT_NE(h, nullptr);
    r->base_pa = c->ring_pa + offsetof(ring_if, base_pa) - (uint64_t)(h->reserve % r->slots) * r->entry_size;
    std::vector<uint8_t> m = msg_of(47, 1u << kOwn, kPartner, 44);
    m.resize(r->entry_size);
    std::fill(m.begin() + 8, m.end(), 0xA5);
    const uint64_t head = r->head_pa;
    EXPECT_EQ(partner_send(1, m), WAL_MLO_IPC_OK);
    EXPECT_NE(r->head_pa, head) << "the slot did not cover the record";
    EXPECT_EQ(partner_send(1, m), WAL_MLO_IPC_E_BAD);
}

/* The partner lays its ring of kind 1 towards this link again, as its
 * restart does, and this image's multi-link set-up runs again, as the
 * recovery runs it: in place (indexes back at 0), somewhere else in the
 * partner's area (the descriptor names a new record), or with only its
 * slots somewhere else (the record names new slots).  The next message
 * the partner sends arrives once, with its bytes, from the new place; the
 * old place is not used again by either side. */
TEST_F(MloIpc, AfterThePartnerLaysItsRingAgainTheNextMessageComesFromTheNewPlace)
{
    struct relay {
        const char *what;
        std::function<void(wal_mlo_ipc_desc *c, ring_if *r, mlo_ipc_test::bus_bump &spare)> lay;
    };
    const relay cases[] = {
        {"in place", [this](wal_mlo_ipc_desc *, ring_if *, mlo_ipc_test::bus_bump &) { partner_up(); }},
        {"a new record",
         [](wal_mlo_ipc_desc *c, ring_if *, mlo_ipc_test::bus_bump &spare) {
             ring_if_params p = {};
             p.entry_size = wal_mlo_ipc_slot_bytes(1);
             p.entries = 7;
             p.arena = RING_IF_ARENA_CALLBACK_MIN;
             p.alloc = mlo_ipc_test::bus_bump::alloc;
             p.alloc_ctx = &spare;
             p.options = RING_IF_OPT_REMOTE | RING_IF_OPT_SHARED | RING_IF_OPT_CACHE;
             c->ring_pa = mlo_ipc_test::bus_of(ring_if_init(&p));
             wal_mlo_producer_ipc_init(c);
         }},
        {"new slots",
         [](wal_mlo_ipc_desc *, ring_if *r, mlo_ipc_test::bus_bump &spare) {
             void *slots = mlo_ipc_test::bus_bump::alloc(&spare, (uint32_t)r->slots * r->entry_size, 8);
             ASSERT_NE(slots, nullptr);
             memset(slots, 0, (size_t)r->slots * r->entry_size);
             r->base_pa = mlo_ipc_test::bus_of(slots);
             r->base = (uint32_t)r->base_pa;
         }},
    };
    for (const relay &k : cases) {
        SCOPED_TRACE(k.what);
        wal_mlo_ipc_reset();
        wal_mlo_ipc_seen_clear();
        partner_up();
        consumers_up();
        const uint32_t base = wal_mlo_ipc_rx_get(1)->count;
        const std::vector<uint8_t> first = msg_of(47, 1u << kOwn, kPartner, 68);
        ASSERT_EQ(partner_send(1, first), WAL_MLO_IPC_OK);
        doorbell_on(0);
        ASSERT_EQ(wal_mlo_ipc_rx_get(1)->count, base + 1);
        wal_mlo_ipc_desc *c = partner_pdev.ipc_prod[1][kOwn];
        auto *r = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
        ASSERT_NE(r, nullptr);
        /* The spare end of the partner's area. */
        mlo_ipc_test::bus_bump spare;
        spare.reset(g_region + WAL_MLO_CHAN_AREA_OFF + 2 * WAL_MLO_CHAN_AREA_BYTES - 0x10000, 0x10000);
        k.lay(c, r, spare);
        if (HasFatalFailure())
            return;
        consumers_up();
        ASSERT_EQ(pdev->ipc_cons[1][kPartner], c);
        auto *now = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
        ASSERT_NE(now, nullptr);
        const auto *h = (const ring_if_head *)(uintptr_t)platform_phys_to_virt(now->head_pa);
        const auto *t = (const ring_if_tail *)(uintptr_t)platform_phys_to_virt(now->tail_pa);
        const auto *slots = (const uint8_t *)(uintptr_t)platform_phys_to_virt(now->base_pa);
        ASSERT_TRUE(h != nullptr && t != nullptr && slots != nullptr);
        const uint32_t at = h->commit;
        std::vector<uint8_t> next = msg_of(47, 1u << kOwn, kPartner, 68);
        std::fill(next.begin() + 4, next.end(), 0x5C);
        ASSERT_EQ(partner_send(1, next), WAL_MLO_IPC_OK);
        doorbell_on(0);
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(1);
        EXPECT_EQ(rx->count, base + 2);
        EXPECT_EQ(bytes_of(rx->last, next.size()), next);
        EXPECT_EQ(pdev->mlo_ipc_stats.bad_rings, 0u);
        /* The message went through the new place's slot, and the drain
         * released it there. */
        EXPECT_EQ(h->commit, (at + 1) % now->slots);
        EXPECT_EQ(t->release, h->commit);
        EXPECT_EQ(bytes_of(slots + (size_t)at * now->entry_size, next.size()), next);
    }
}

/* A partner's ring record (or its descriptor's ring words, or the
 * translations of its addresses) spoiled right after both sides used it:
 * the partner's send is refused with nothing committed, the drain takes
 * nothing, each is counted, and the message waiting on the ring is
 * dispatched once the record is whole again.  Memory this image maps
 * outside the multi-link region is no place for a partner's ring. */
TEST_F(MloIpc, ARecordSpoiledAfterItsFirstUseIsRefusedAndCounted)
{
    partner_up();
    consumers_up();
    wal_mlo_ipc_desc *c = partner_pdev.ipc_prod[1][kOwn];
    auto *r = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
    ASSERT_NE(r, nullptr);
    const auto *h = (const ring_if_head *)(uintptr_t)platform_phys_to_virt(r->head_pa);
    ASSERT_NE(h, nullptr);
    const uint64_t region_end = kRegionBus + kRegionBytes;
    /* Mapped memory outside the region, at a bus address of its own. */
    alignas(64) static uint8_t outside[64 * 1024];
    constexpr uint64_t kOutsideBus = 0x0000003200000000ull;
    const mem_region saved_row = mem_region_tbl[MEM_REGION_EDPD];
    platform_mem_region_row_set(
        MEM_REGION_EDPD,
        mem_region{.vaddr = (uint32_t)(uintptr_t)outside, .paddr = kOutsideBus, .size = sizeof(outside)});
    struct restore_row {
        mem_region row;
        ~restore_row() { platform_mem_region_row_set(MEM_REGION_EDPD, row); }
    } restore{saved_row};
    ASSERT_EQ(platform_phys_to_virt(kOutsideBus), (uint32_t)(uintptr_t)outside);
    ASSERT_LE((uint32_t)r->slots * r->entry_size, sizeof(outside));
    struct spoil {
        const char *what;
        std::function<void(wal_mlo_ipc_desc &, ring_if &)> apply;
        std::function<void()> undo;
    };
    const spoil cases[] = {
        {"another kind's slot size", [](wal_mlo_ipc_desc &, ring_if &x) { x.entry_size = wal_mlo_ipc_slot_bytes(0); }},
        {"one slot", [](wal_mlo_ipc_desc &, ring_if &x) { x.slots = 1; }},
        {"no slots", [](wal_mlo_ipc_desc &, ring_if &x) { x.slots = 0; }},
        {"slots past the region", [](wal_mlo_ipc_desc &, ring_if &x) { x.slots = 0xFFFF; }},
        {"slots running over the region's end",
         [&](wal_mlo_ipc_desc &, ring_if &x) { x.base_pa = region_end - x.entry_size; }},
        {"a head record off its alignment", [](wal_mlo_ipc_desc &, ring_if &x) { x.head_pa += 2; }},
        {"a tail record that translates to nothing", [](wal_mlo_ipc_desc &, ring_if &x) { x.tail_pa = 0xDEADC0D1u; }},
        {"an attribute word over the region's end",
         [&](wal_mlo_ipc_desc &, ring_if &x) { x.cons_attr_pa = region_end - 4; }},
        {"slots in mapped memory outside the region", [](wal_mlo_ipc_desc &, ring_if &x) { x.base_pa = kOutsideBus; }},
        {"a head record in mapped memory outside the region",
         [](wal_mlo_ipc_desc &, ring_if &x) {
             memcpy(outside, (const void *)(uintptr_t)platform_phys_to_virt(x.head_pa), sizeof(ring_if_head));
             x.head_pa = kOutsideBus;
         }},
        {"the record itself in mapped memory outside the region",
         [](wal_mlo_ipc_desc &d, ring_if &x) {
             memcpy(outside, &x, sizeof(x));
             d.ring_pa = kOutsideBus;
         }},
        {"virtual addresses", [](wal_mlo_ipc_desc &, ring_if &x) { x.shared = 0; }},
        {"the hardware transport", [](wal_mlo_ipc_desc &d, ring_if &) { d.transport = WAL_MLO_IPC_XPORT_HW; }},
        {"a record address off its alignment", [](wal_mlo_ipc_desc &d, ring_if &) { d.ring_pa += 4; }},
        /* The region's window at another bus address: the record's
         * addresses translate to nothing any more. */
        {"the region's window moved",
         [](wal_mlo_ipc_desc &, ring_if &) {
             platform_mlo_window_set(0, kRegionBus + kRegionBytes, (uint32_t)(uintptr_t)g_region, kRegionBytes);
         },
         [] { platform_mlo_window_set(0, kRegionBus, (uint32_t)(uintptr_t)g_region, kRegionBytes); }},
    };
    uint32_t got = 0;
    for (const spoil &k : cases) {
        SCOPED_TRACE(k.what);
        /* Both sides use the ring, then a message waits on it. */
        ASSERT_EQ(partner_send(1, msg_of(47, 1u << kOwn, kPartner, 68)), WAL_MLO_IPC_OK);
        doorbell_on(0);
        ASSERT_EQ(wal_mlo_ipc_rx_get(1)->count, ++got);
        std::vector<uint8_t> waiting = msg_of(47, 1u << kOwn, kPartner, 68);
        std::fill(waiting.begin() + 4, waiting.end(), (uint8_t)got);
        ASSERT_EQ(partner_send(1, waiting), WAL_MLO_IPC_OK);
        const wal_mlo_ipc_desc desc = *c;
        const ring_if rec = *r;
        const uint32_t commit = h->commit;
        const uint32_t bad = pdev->mlo_ipc_stats.bad_rings;
        k.apply(*c, *r);
        EXPECT_EQ(send_bytes(c, msg_of(47, 1u << kOwn, kPartner, 68)), WAL_MLO_IPC_E_BAD);
        EXPECT_EQ(h->commit, commit);
        hw_mlo::ring(kPartner, 1);
        doorbell_on(0);
        EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, got);
        EXPECT_EQ(pdev->mlo_ipc_stats.bad_rings, bad + 2);
        if (k.undo)
            k.undo();
        *c = desc;
        *r = rec;
        hw_mlo::ring(kPartner, 1);
        doorbell_on(0);
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(1);
        ASSERT_EQ(rx->count, ++got);
        EXPECT_EQ(bytes_of(rx->last, waiting.size()), waiting);
    }
}

/* Past the room for kept copies (a channel of kind 1 to this link for
 * every slot and more, each set up), a channel whose record has no kept
 * copy still carries its message from the partner's send to the drain,
 * and a record spoiled then is refused and counted, as with one. */
TEST_F(MloIpc, PastTheRoomForKeptCopiesEachUseChecksTheRecord)
{
    partner_up();
    consumers_up();
    /* Link 2's area, which no channel of this rig uses. */
    mlo_ipc_test::bus_bump mem;
    mem.reset(g_region + WAL_MLO_CHAN_AREA_OFF + 2 * WAL_MLO_CHAN_AREA_BYTES, WAL_MLO_CHAN_AREA_BYTES);
    std::vector<wal_mlo_ipc_desc *> chans;
    while (wal_mlo_ipc_kept_count() < wal_mlo_ipc_kept_room() && chans.size() < 2 * wal_mlo_ipc_kept_room()) {
        wal_mlo_ipc_desc *c = mlo_ipc_test::partner_channel(mem, 1, kOwn, 1, 0, 3);
        ASSERT_NE(c, nullptr);
        chans.push_back(c);
    }
    ASSERT_EQ(wal_mlo_ipc_kept_count(), wal_mlo_ipc_kept_room());
    /* Some more, so that one has its probe run full. */
    for (uint32_t i = 0; i < 16; i++) {
        chans.push_back(mlo_ipc_test::partner_channel(mem, 1, kOwn, 1, 0, 3));
        ASSERT_NE(chans.back(), nullptr);
    }
    wal_mlo_ipc_desc *const mine = pdev->ipc_cons[1][kPartner];
    const uint32_t bad = pdev->mlo_ipc_stats.bad_rings;
    uint32_t got = wal_mlo_ipc_rx_get(1)->count;
    for (wal_mlo_ipc_desc *c : chans) {
        pdev->ipc_cons[1][kPartner] = c;
        std::vector<uint8_t> m = msg_of(47, 1u << kOwn, kPartner, 68);
        std::fill(m.begin() + 4, m.end(), (uint8_t)got);
        ASSERT_EQ(send_bytes(c, m), WAL_MLO_IPC_OK);
        hw_mlo::ring(kPartner, 1);
        doorbell_on(0);
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(1);
        ASSERT_EQ(rx->count, ++got);
        ASSERT_EQ(bytes_of(rx->last, m.size()), m);
        auto *r = (ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
        ASSERT_NE(r, nullptr);
        const ring_if rec = *r;
        r->slots = 0;
        EXPECT_EQ(send_bytes(c, m), WAL_MLO_IPC_E_BAD);
        hw_mlo::ring(kPartner, 1);
        doorbell_on(0);
        EXPECT_EQ(wal_mlo_ipc_rx_get(1)->count, got);
        *r = rec;
    }
    EXPECT_EQ(pdev->mlo_ipc_stats.bad_rings, bad + 2 * chans.size());
    pdev->ipc_cons[1][kPartner] = mine;
}

/* ---- recovery operations --------------------------------------------------------------------- */

/* The rings towards a ready partner that hold messages ring again; the
 * broadcast doorbells the partner has not taken are rung again. */
TEST_F(MloIpc, RecoveryRingsTheDoorbellsAgain)
{
    partner_up();
    const std::vector<uint8_t> m = msg_of(40, 1u << kPartner, kOwn, 12);
    ASSERT_EQ(send_bytes(wal_mlo_ipc_chan_get(pdev, 1, kPartner), m), WAL_MLO_IPC_OK);
    hw_mlo::install();
    wal_mlo_ipc_kick_rings(0);
    EXPECT_EQ(hw_mlo::doorbells_out(), (std::vector<hw_mlo::doorbell>{{kPartner, 0x1}}));
    hw_mlo::install();
    wal_mlo_ipc_ring_doorbell(0, kPartner, 4);
    wal_mlo_bcast_doorbell_resend(pdev);
    wal_mlo_link_state_get(kPartner)->db_recv[kOwn][4] = 1;
    wal_mlo_bcast_doorbell_resend(pdev);
    EXPECT_EQ(hw_mlo::doorbells_out(), (std::vector<hw_mlo::doorbell>{{kPartner, 0x10}, {kPartner, 0x10}}));
}

/* ---- hardware-programmed channels ------------------------------------------------------------ */

/* The register groups of the model's multi-link ring row: A the source
 * end, B the destination end. */
uint32_t ring_reg(uint32_t row, bool dest_end, uint32_t off)
{
    const hw_srng::mlo_ring &m = hw_srng::mlo_rings()[row];
    return (dest_end ? m.group_b : m.group_a) + off;
}

/* Kinds 4-6 get one channel towards each link of each partner chip the
 * soc's link entries list: transport 3, published in the own link's
 * state, the producer end of this chip's multi-link ring of the kind
 * programmed on the side of the partner's entry; a commit rings no
 * doorbell.  The partner's channels towards this link are taken by the
 * hardware consumer set-up, once. */
TEST_F(MloIpc, HardwareChannelsAreProgrammedAtBothEnds)
{
    /* One entry per partner chip: the chip, the far chip of kinds 4-6,
     * its link mask. */
    ASSERT_EQ(soc->num_link_entries, 2u);
    EXPECT_EQ(bytes_of(soc->link_entries[0], 6), (std::vector<uint8_t>{1, 1, 1, 1, 0x2, 0}));
    EXPECT_EQ(bytes_of(soc->link_entries[1], 6), (std::vector<uint8_t>{2, 2, 2, 2, 0x4, 0}));

    /* The partner on link 1 builds its channels from its own entries. */
    uint8_t own_entries[WAL_SOC_LINK_ENTRIES][6];
    memcpy(own_entries, soc->link_entries, sizeof(own_entries));
    const uint8_t partner_entries[2][6] = {{0, 0, 0, 0, 0x1, 0}, {2, 2, 2, 2, 0x4, 0}};
    memset(soc->link_entries, 0, sizeof(soc->link_entries));
    memcpy(soc->link_entries, partner_entries, sizeof(partner_entries));
    partner_up();
    memcpy(soc->link_entries, own_entries, sizeof(own_entries));
    wal_mlo_producer_sw_ipc_init(soc, pdev);

    for (uint32_t kind = 4; kind <= 6; kind++) {
        SCOPED_TRACE(kind);
        for (uint32_t side = 0; side < 2; side++) {
            const uint32_t dest = side == 0 ? kPartner : kOther;
            const uint32_t row = 2 * (kind - 4) + side;
            wal_mlo_ipc_desc *c = wal_mlo_ipc_chan_get(pdev, kind, dest);
            ASSERT_NE(c, nullptr);
            const uint64_t desc_bus = kRegionBus + ((uintptr_t)c - (uintptr_t)g_region);
            std::vector<uint8_t> want(72, 0);
            put32(want, 0, kind);
            put32(want, 4, 3);    /* hardware-programmed */
            put32(want, 8, 0x20); /* producer side initialised */
            put32(want, 16, (uint32_t)c->ring_pa);
            put32(want, 20, (uint32_t)(c->ring_pa >> 32));
            put32(want, 24, dest << 4);                      /* MAC 0, the link, no doorbell bit */
            put32(want, 28, soc->mlo_link_chip[dest] << 18); /* chips 0 and the partner's */
            put32(want, 32, (uint32_t)(desc_bus + 40));
            put32(want, 36, (uint32_t)((desc_bus + 40) >> 32));
            EXPECT_EQ(bytes_of(c, 72), want);
            EXPECT_EQ(wal_mlo_link_state_get(kOwn)->desc_pa[kind + 7 * dest], desc_bus);
            /* The producer end of the ring on the side of the partner's
             * entry: the ring's bus address, 11-word entries, the routing
             * fields, enabled. */
            const auto *r = (const ring_if *)(uintptr_t)platform_phys_to_virt(c->ring_pa);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x00)), (uint32_t)r->base_pa);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x04)), (uint32_t)(r->base_pa >> 32) | (11u * r->slots) << 8);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x08)), 11u);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x14)), (uint32_t)r->head_pa);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x1C)), (uint32_t)r->tail_pa);
            EXPECT_EQ(hwio_read(ring_reg(row, false, 0x84)), dest << 4);
            EXPECT_NE(hwio_read(ring_reg(row, false, 0x10)) & 0x40u, 0u);
        }
    }

    /* A message on a hardware channel is committed for the hardware and
     * rings nothing. */
    hw_mlo::install();
    wal_mlo_ipc_desc *c4 = wal_mlo_ipc_chan_get(pdev, 4, kPartner);
    ASSERT_EQ(send_bytes(c4, msg_of(23, 1u << kPartner, kOwn, 44)), WAL_MLO_IPC_OK);
    EXPECT_TRUE(hw_mlo::doorbells_out().empty());
    EXPECT_TRUE(ring_if_has_pending((ring_if *)(uintptr_t)platform_phys_to_virt(c4->ring_pa)));

    /* The consumer set-up takes the partner's channel of each kind towards
     * this link: all ones in the acknowledge word, the consumer bit, and
     * the destination end of the ring on the partner's side (entry 0). */
    wal_mlo_consumer_hw_ipc_init(pdev);
    EXPECT_NE(soc->mlo_flags & WAL_MLO_F_HW_CHAN_INIT, 0u);
    for (uint32_t kind = 4; kind <= 6; kind++) {
        SCOPED_TRACE(kind);
        wal_mlo_ipc_desc *p = wal_mlo_ipc_channel_lookup(kind, kPartner, kOwn);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->flags, 0x60u);
        EXPECT_EQ(p->ack, 0xFFFFFFFFu);
        EXPECT_EQ(p->chips, 1u << 15);
        const auto *r = (const ring_if *)(uintptr_t)platform_phys_to_virt(p->ring_pa);
        ASSERT_NE(r, nullptr);
        const uint32_t row = 2 * (kind - 4);
        EXPECT_EQ(hwio_read(ring_reg(row, true, 0x00)), (uint32_t)r->base_pa);
        EXPECT_EQ(hwio_read(ring_reg(row, true, 0x1C)), (uint32_t)r->tail_pa);
        EXPECT_NE(hwio_read(ring_reg(row, true, 0x10)) & 0x40u, 0u);
        /* Link 2 is not ready: its destination end stays as it was. */
        EXPECT_EQ(hwio_read(ring_reg(row + 1, true, 0x00)), 0u);
    }
    /* Once set up, the hardware channels are not set up again. */
    wal_mlo_ipc_desc *p4 = wal_mlo_ipc_channel_lookup(4, kPartner, kOwn);
    p4->ack = 0;
    wal_mlo_consumer_hw_ipc_init(pdev);
    EXPECT_EQ(p4->ack, 0u);
    /* A partner's kind-5 descriptor that names another transport is no
     * hardware channel: its ring is not programmed. */
    wal_mlo_ipc_channel_lookup(5, kPartner, kOwn)->transport = 2;
    hwio_write(ring_reg(0, true, 0x00), 0);
    hwio_write(ring_reg(2, true, 0x00), 0);
    soc->mlo_flags &= ~WAL_MLO_F_HW_CHAN_INIT;
    wal_mlo_consumer_hw_ipc_init(pdev);
    EXPECT_NE(hwio_read(ring_reg(0, true, 0x00)), 0u);
    EXPECT_EQ(hwio_read(ring_reg(2, true, 0x00)), 0u);
}

/* ---- the TQM path ------------------------------------------------------------------------------- */

/* Away from the local deliveries, a TQM-path message is posted as a raw
 * command on the calling thread's TQM command queue, with the source link
 * and the destination chip in the command number, and counted; a thread
 * without a queue for it counts the message as unsent. */
TEST_F(MloIpc, TheTqmPathPostsOnTheCallingThreadsQueue)
{
    std::vector<uint8_t> m = msg_of(23, 1u << kPartner, kOwn, 60);
    wal_mlo_ipc_msg rec = {};
    memcpy(rec.bytes, m.data(), m.size());
    struct row {
        const char *name;
        uint32_t thread;
        wal_tqm_cmdq *queue; /* the queue the message takes, null: none */
    };
    std::vector<row> rows = {{"WLAN_TQM", WAL_TQM_THREAD, wal_tqm_cmdq_of_thread(WAL_TQM_THREAD, 0)},
                             {"WLAN_TX_DE", WLAN_THREAD_ID_TX_DE, wal_tqm_cmdq_of_thread(WLAN_THREAD_ID_TX_DE, 0)},
                             {"WLAN_SCHED0", WLAN_THREAD_ID_SCHED0, sched_algo_tqm_cmdq(pdev)},
                             {"WLAN BE", WLAN_THREAD_ID_BE, nullptr}};
    if (pdev->owner != nullptr)
        rows.push_back({"the pdev's owner", pdev->owner->thread_id, wal_tqm_cmdq_of_thread(pdev->owner->thread_id, 0)});
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bool posted = r.queue != nullptr;
        wal_tqm_cmdq *q = r.queue;
        const uint32_t at = posted ? ring_if_get_commit_idx(q->rif) : 0;
        const wal_mlo_ipc_stats before = pdev->mlo_ipc_stats;
        uint32_t res = 0xFF;
        on_thread(r.thread, [&] {
            EXPECT_EQ(wal_mlo_tqm_queue_for_chip(pdev, 1), q);
            res = wal_mlo_tqm_ipc_send(1, &rec, 1u << 1);
        });
        EXPECT_EQ(res, posted ? WAL_MLO_IPC_OK : WAL_MLO_IPC_E_BAD);
        EXPECT_EQ(pdev->mlo_ipc_stats.tqm_sent - before.tqm_sent, posted ? 1u : 0u);
        EXPECT_EQ(pdev->mlo_ipc_stats.tqm_unsent - before.tqm_unsent, posted ? 0u : 1u);
        if (!posted)
            continue;
        ASSERT_EQ(ring_if_get_commit_idx(q->rif), (at + 1) % q->rif->slots);
        const auto *cmd = (const wal_tqm_cmd *)ring_if_entry_addr(q->rif, at);
        EXPECT_EQ(cmd->type, WAL_TQM_RAW_CMD);
        EXPECT_EQ(bytes_of(cmd->u.raw, 60), m);
        EXPECT_EQ((cmd->id.word >> WAL_TQM_NUM_DST_CHIP_SHIFT) & 7u, 1u);
        EXPECT_EQ((cmd->id.word >> WAL_TQM_NUM_SRC_LINK_SHIFT) & 7u, kOwn);
        EXPECT_EQ((cmd->id.word >> WAL_TQM_NUM_SUB_SHIFT) & 0x1Fu, 1u << 1);
    }
    /* Recovery state 2 drops it before any queue. */
    soc->mlo_partner_down = 0x2;
    soc->mlo_recovery_mode = 2;
    on_thread(WLAN_THREAD_ID_TX_DE, [&] { EXPECT_EQ(wal_mlo_tqm_ipc_send(1, &rec, 2), WAL_MLO_IPC_E_DROPPED); });
}

/* ---- factory test ------------------------------------------------------------------------------- */

TEST_F(MloIpc, AFactoryTestPingIsAnswered)
{
    partner_up();
    const uint8_t mode = platform_get_fw_mode();
    platform_set_fw_mode(1);
    wal_mlo_doorbell_enable(pdev, 0);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + WHAL_MLO_DB_MASK(0)), 0x311u);
    hw_mlo::install();
    const uint32_t seq = wlan_log_mem_written();
    hw_mlo::ring(kPartner, 0x101);
    on_thread(WLAN_THREAD_ID_RT0, [&] { wal_mlo_ftm_ping_process(pdev); });
    EXPECT_EQ(log_count(seq, "FTM_MLO this is a request - sending reply to src chip = %d"), 1u);
    EXPECT_EQ(hw_mlo::doorbells_out(), (std::vector<hw_mlo::doorbell>{{kPartner, 0x201}}));
    EXPECT_EQ(pdev->mlo_ipc_stats.ftm_requests[kPartner], 1u);
    /* A reply without an outstanding ping. */
    hw_mlo::ring(kPartner, 0x201);
    on_thread(WLAN_THREAD_ID_RT0, [&] { wal_mlo_ftm_ping_process(pdev); });
    EXPECT_EQ(log_count(seq, "FTM_MLO Ping failure - reply has exceeded the time limit of 100 milli seconds"), 1u);
    EXPECT_EQ(pdev->mlo_ipc_stats.ftm_responses[kPartner], 0u);
    platform_set_fw_mode(mode);
    wal_mlo_doorbell_enable(pdev, 0);
}

}  // namespace
}  // namespace wal_test
