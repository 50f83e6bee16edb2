/*
 * Multi-link block-ack: a three-link peer whose link 0 is this pdev's
 * (hardware link 1), link 1 on partner chip 1 (hardware link 4) and link 2
 * a further link (hardware link 2).  The inter-chip double is the far end
 * of each channel (mlo_ipc_far_end.h), which keeps the bodies this chip
 * sends; the partner's bodies go through the multi-link handler.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "tests/support/blockack_fixture.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send.h"

namespace {

using namespace blockack_test;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kOwnHw = 1, kPartnerHw = 4, kThirdHw = 2;

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        m[at + i] = (uint8_t)(v >> (8 * i));
}

class MlBlockAck : public BlockAck {
protected:
    mlo_ipc_test::far_end far1, far2, far1_rt, far2_rt;

    void SetUp() override
    {
        BlockAck::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t &s : soc->chip_state)
            s = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far1.open(pdev, 0, kPartnerHw);
        far2.open(pdev, 0, kThirdHw);
        far1_rt.open(pdev, 1, kPartnerHw);
        far2_rt.open(pdev, 1, kThirdHw);
        ml_link l2;
        l2.hw = kThirdHw, l2.vdev = 2;
        ml_links(kMlId, &l2);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(ml(), nullptr);
        drain();
    }
    void TearDown() override
    {
        far1.close();
        far2.close();
        far1_rt.close();
        far2_rt.close();
        BlockAck::TearDown();
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    /* Makes link idx the primary one (this pdev's link 0 then a secondary). */
    void primary(uint32_t idx)
    {
        ml()->id_word = (ml()->id_word & ~(7u << WAL_ML_ID_PRIMARY_IDX_SHIFT)) | idx << WAL_ML_ID_PRIMARY_IDX_SHIFT;
    }
    /* Bodies of type `type` sent towards a far end since the last call. */
    static std::vector<std::vector<uint8_t>> of_type(mlo_ipc_test::far_end &f, uint32_t type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto &m : f.take())
            if (m[0] == type)
                out.push_back(m);
        return out;
    }
    /* A partner's body, from link 1 (hardware link 4), for this ML peer. */
    static std::vector<uint8_t> partner(uint32_t type, uint32_t len, uint32_t tid)
    {
        std::vector<uint8_t> m(len, 0);
        m[0] = (uint8_t)type;
        m[1] = (uint8_t)(1u << kOwnHw);
        m[2] = (uint8_t)kPartnerHw;
        m[4] = (uint8_t)kMlId;
        m[6] = (uint8_t)tid;
        return m;
    }
    void partner_send(std::vector<uint8_t> m)
    {
        on_thread(kRt0, [&] { wal_ml_ba_ipc_recv_handler(pdev, m.data(), (uint32_t)m.size()); });
        drain();
    }
};

TEST_F(MlBlockAck, TwoStartsOnASecondaryLinkWithin50msSendOneStartRequest)
{
    primary(1);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    kora_sim::advance_ticks(19200ull * 49);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    auto sent = of_type(far1, ML_BA_TX_START_REQUEST);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(wal_mlo_ipc_sw_size(ML_BA_TX_START_REQUEST), ML_BA_SHORT_BYTES);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(m[1], 1u << kPartnerHw);
    EXPECT_EQ(m[2], kOwnHw);
    EXPECT_EQ(m[4] | m[5] << 8, kMlId);
    EXPECT_EQ(m[6], 2u);
    EXPECT_EQ(m[7], 1u) << "the primary link's index";
    EXPECT_EQ(st(2), WAL_BA_TX_IDLE) << "no negotiation on a secondary link";
    kora_sim::advance_ticks(19200ull * 1);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    EXPECT_EQ(of_type(far1, ML_BA_TX_START_REQUEST).size(), 1u) << "50 ms later it goes again";
}

TEST_F(MlBlockAck, ASessionUpOnThePrimarySendsTheSetUpToEachOtherLink)
{
    on_sched([&] { wal_ml_ba_tx_send_setup_block_ack(peer, 4, 0x123, 256, 1, 1); });
    EXPECT_EQ(wal_peer_get_tid(peer, 4)->tx->win[0], 256u) << "the own link's transmit path first";
    auto to1 = of_type(far1, ML_BA_TX_SEND_SETUP);
    auto to2 = of_type(far2, ML_BA_TX_SEND_SETUP);
    ASSERT_EQ(to1.size(), 1u);
    ASSERT_EQ(to2.size(), 1u);
    EXPECT_EQ(wal_mlo_ipc_sw_size(ML_BA_TX_SEND_SETUP), ML_BA_SETUP_BYTES);
    for (const auto *m : {&to1[0], &to2[0]}) {
        EXPECT_EQ((*m)[6], 4u);
        EXPECT_EQ(u32(*m, 8), 0x123u);
        EXPECT_EQ(u32(*m, 12), 256u);
        EXPECT_EQ(u32(*m, 16), 1u);
        EXPECT_EQ(u32(*m, 20), 1u);
    }
    EXPECT_EQ(to1[0][24], 1u);
    EXPECT_EQ(to2[0][24], 2u);
    const wal_ml_ba_rec *r = wal_ml_ba_rec_get(peer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tx_window, 256u);
    EXPECT_EQ(r->tx_flags, 3u);
}

TEST_F(MlBlockAck, AReceiveSetUpBeforeAllLinksExistIsStoredNotSent)
{
    ml()->links[2].link_word &= ~WAL_ML_LINK_VALID;
    tid(peer, 9);
    for (uint32_t t : {3u, 9u}) {
        on_thread(kRt0, [&] {
            wal_ba_rx_evt e = {(uint16_t)(64u | 0x8000u), 1, 40, WAL_BA_RX_EV_START, 0};
            wal_ml_rx_setup_block_ack(peer, t, &e);
        });
    }
    EXPECT_TRUE(far1_rt.take().empty());
    EXPECT_TRUE(far2_rt.take().empty());
    const wal_ml_ba_rec *r = wal_ml_ba_rec_get(peer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rx[3].valid, 1u);
    EXPECT_EQ(r->rx[3].ssn, 40u);
    EXPECT_EQ(r->rx[3].window, 64u);
    EXPECT_EQ(r->rx[3].start, 1u);
    EXPECT_EQ(r->rx[3].marker, 0xFFu);
    for (uint32_t t = 0; t < 8; t++) {
        if (t != 3) {
            EXPECT_EQ(r->rx[t].valid, 0u) << t;
        }
    }
    /* With every link there, it goes to the other valid link on the
     * receive-path channel. */
    ml()->links[2].link_word |= WAL_ML_LINK_VALID;
    on_thread(kRt0, [&] {
        wal_ba_rx_evt e = {(uint16_t)(64u | 0x8000u), 1, 41, WAL_BA_RX_EV_START, 0};
        wal_ml_rx_setup_block_ack(peer, 3, &e);
    });
    auto sent = of_type(far1_rt, ML_BA_RX_SETUP_RT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(u32(sent[0], 8), 41u);
    EXPECT_EQ(u32(sent[0], 12), 64u);
    EXPECT_EQ(u32(sent[0], 16), 1u);
    EXPECT_EQ(sent[0][20], 1u);
}

TEST_F(MlBlockAck, AnUnknownTypeIsIgnoredAfterItsLog)
{
    const uint32_t seq = wlan_log_mem_written();
    const int traces = trace_index();
    partner_send(partner(9, 28, 1));
    const auto l = logs_since(seq, "MLO_BA_LOG wal_ml_ba_ipc_recv_handler msg_type %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 9u);
    EXPECT_EQ(trace_index(), traces);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(MlBlockAck, APartnersSetUpIsCheckedBeforeItReachesTheTransmitPath)
{
    struct row {
        const char *name;
        uint32_t len;
        uint32_t tid;
        uint32_t link;
        uint32_t window;
        uint32_t want; /* TID 5's window after it, 0: unchanged */
    };
    const row rows[] = {
        {"a window above 1024 is taken as 1024", 28, 5, 0, 5000, 1024},
        {"a TID above 15 is dropped", 28, 16, 0, 64, 0},
        {"a short body is dropped", 27, 5, 0, 64, 0},
        {"a link index above 3 is dropped", 28, 5, 4, 64, 0},
        {"a window of 64 is taken", 28, 5, 0, 64, 64},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t before = wal_peer_get_tid(peer, 5)->tx->win[0];
        std::vector<uint8_t> m = partner(ML_BA_TX_SEND_SETUP, r.len, r.tid);
        put32(m, 8, 7);
        put32(m, 12, r.window);
        put32(m, 16, 1);
        if (r.len > 24)
            m[24] = (uint8_t)r.link;
        partner_send(m);
        EXPECT_EQ(wal_peer_get_tid(peer, 5)->tx->win[0], r.want != 0 ? r.want : before);
    }
}

TEST_F(MlBlockAck, AnErrorCountOf11TearsTheSessionDownOnThePrimary)
{
    /* On a secondary link the teardown goes to the primary. */
    primary(1);
    on_sched([&] { wal_ml_ba_tx_send_setup_block_ack(peer, 0, 0, 64, 1, 0); });
    (void)far1.take();
    for (int i = 0; i < 10; i++)
        wal_ba_tid_err_count_add(peer, 0);
    on_sched([&] { wal_ba_tid_err_check(peer, 0); });
    EXPECT_TRUE(of_type(far1, ML_BA_TEARDOWN).empty()) << "10 is not yet over the limit";
    wal_ba_tid_err_count_add(peer, 0);
    on_sched([&] { wal_ba_tid_err_check(peer, 0); });
    auto td = of_type(far1, ML_BA_TEARDOWN);
    ASSERT_EQ(td.size(), 1u);
    EXPECT_EQ(td[0][6], 0u);
    EXPECT_EQ(td[0][7], 1u);
    EXPECT_EQ(wal_ba_tid_err_count(peer, 0), 0u) << "the count is cleared";
}

/* On a peer that is not multi-link (the primary's own case) the session
 * ends here with DELBA reason 37. */
TEST_F(BlockAck, AnErrorCountOf11TearsTheSessionDownWithReason37)
{
    establish(3);
    for (int i = 0; i < 11; i++)
        wal_ba_tid_err_count_add(peer, 3);
    on_sched([&] { wal_ba_tid_err_check(peer, 3); });
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 1u << 11 | 3u << 12);
    EXPECT_EQ(d->p[1], 37u);
    complete(WAL_BA_ACTION_DELBA, d->p[0], 0);
    EXPECT_EQ(st(3), WAL_BA_TX_IDLE);
}

}  // namespace
