// The multi-link peers of a pdev in the host's HTT statistics, asked for
// as the host asks (an extended statistics request of type 41 over HTT)
// and read back by the host peer: the three TLVs of a station laid by hand
// (golden bytes), which peers take part, and a reply that runs out of room.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "host/htt_host_ml_peer.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "tests/support/htt_link.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ml_peer_control.h"
#include "whal/whal_dev.h"

using namespace wal_test;

namespace {

using bytes = std::vector<uint8_t>;

/* The station's record: two links of its four valid (link 0 on this
 * image's hardware link 0, link 2 on chip 1's hardware link 2). */
void lay_station(wal_ml_peer &ml, wal_ml_peer_mlo &mlo)
{
    ml = wal_ml_peer{};
    mlo = wal_ml_peer_mlo{};
    ml.id_word = 0x1edc448eu; /* 2 links, id 0x123, primary 1 on chip 2, 3 configured, bits 22-28 */
    ml.chip_bitmap = 0x35;
    ml.flags = 0x22;
    ml.emlsr = 1;
    ml.mlo = &mlo;
    const uint8_t mld[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x07};
    memcpy(mlo.mld_mac, mld, 6);
    mlo.assoc_ipc = 0xC3;
    mlo.prio_word = 0x1C5;
    mlo.mld_ast_index = 0x1FF;
    ml.links[0] = {WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_PRIMARY | WAL_ML_LINK_LOST | WAL_ML_LINK_EMLSR,
                   7u | 1u << 16 | 0xABu << 24,
                   WAL_ML_LINK_STATE_PRIMARY};
    ml.links[1] = {WAL_ML_LINK_ACTIVE, 8u, 0x11111111u}; /* not valid */
    ml.links[2] = {WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 1u << WAL_ML_LINK_CHIP_SHIFT | 2u << WAL_ML_LINK_HW_SHIFT |
                       2u << WAL_ML_LINK_IDX_SHIFT | WAL_ML_LINK_CONFIGURED | WAL_ML_LINK_EMLSR,
                   9u,
                   WAL_ML_LINK_STATE_OTHER};
    ml.links[3] = {0, 0xFFFFu, 0};
}

/* The station's TLVs as the host expects them, with the EMLSR mark of the
 * reporting pdev's link (word 3 bit 23). */
bytes station_tlvs(bool emlsr_on_pdev)
{
    bytes b = {0x9f, 0x40, 0x01, 0x00, 0x02, 0x4d, 0x53, 0x00, 0x00, 0x07, 0x00, 0x00, 0x8e, 0x44, 0xdc, 0x1d,
               0x05, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0x43, 0xf1, 0x1f, 0x00,
               0xa1, 0xc0, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0xff, 0xff, 0x01, 0x9e,
               0xa1, 0xc0, 0x00, 0x00, 0x13, 0x00, 0x49, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1e};
    if (!emlsr_on_pdev)
        b[14] &= 0x7F;
    return b;
}

class MlPeerHttStats : public WalHandPeerTest, protected htt_link::rig {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        if (HasFatalFailure())
            return;
        saved_soc_ = *wal_soc_get();
        start();
        connect();
        wal_htt_stats_reset_state();
        wal_htt_stats_handlers_init();
        whal_.mac_id = 0;
        whal_.hw_link_id = 2;
        pdev_.whal = &whal_;
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 1;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i == 0 ? &pdev_ : nullptr;
        pdev_.vdev_list_head = &vdev_;
        vdev_.peer_head = &peer_;
        lay_station(ml_, mlo_);
        q_.ml_peer = &ml_;
        q_.qpeer_flags = QPEER_F_ML_LINK;
    }
    void TearDown() override
    {
        wal_htt_stats_max_len_set(0);
        wal_htt_stats_reset_state();
        stop();
        *wal_soc_get() = saved_soc_;
        WalHandPeerTest::TearDown();
    }
    /* One type-41 request for pdev 1; each confirmation's raw message. */
    std::vector<bytes> ask()
    {
        settle();
        host::htt_ext_stats_fields f;
        f.type = host::HTT_HOST_STATS_ML_PEERS;
        f.cookie = 0x0102030405060708ull;
        h2t(host::htt_ext_stats_req_msg(f));
        std::vector<bytes> out = t2h();
        settle();
        return out;
    }
    static host::htt_stats_conf conf_of(const bytes &m)
    {
        host::htt_stats_conf c;
        EXPECT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), c));
        EXPECT_FALSE(c.truncated);
        return c;
    }
    static bytes tlv_bytes(const bytes &m) { return m.size() > 16 ? bytes(m.begin() + 16, m.end()) : bytes(); }

    wal_soc saved_soc_{};
    whal_dev whal_{};
    wal_ml_peer ml_{};
    wal_ml_peer_mlo mlo_{};
};

TEST_F(MlPeerHttStats, AStationsThreeKindsOfTlvInTheirLayout)
{
    const struct row {
        const char *name;
        uint32_t hw_link;
        bool emlsr_on_pdev;
    } rows[] = {
        {"the pdev carries the station's EMLSR link", 2, true},
        {"the pdev's link is none of the station's", 5, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        whal_.hw_link_id = (uint8_t)r.hw_link;
        const std::vector<bytes> m = ask();
        ASSERT_EQ(m.size(), 1u);
        const host::htt_stats_conf c = conf_of(m[0]);
        EXPECT_EQ(c.type, host::HTT_HOST_STATS_ML_PEERS);
        EXPECT_EQ(c.status, 0u);
        EXPECT_TRUE(c.done);
        EXPECT_EQ(tlv_bytes(m[0]), station_tlvs(r.emlsr_on_pdev)) << htt_link::hex(tlv_bytes(m[0]), " ");
    }
    /* The host peer reads the fields back. */
    const host::htt_stats_conf c = conf_of(ask()[0]);
    ASSERT_EQ(c.tlvs.size(), 4u);
    host::htt_ml_peer_details d;
    ASSERT_TRUE(host::htt_ml_peer_decode(c.tlvs[0], d));
    EXPECT_EQ(d.ml_peer_id, 0x123u);
    EXPECT_EQ(d.num_links, 2u);
    EXPECT_EQ(d.primary_idx, 1u);
    EXPECT_EQ(d.primary_chip, 2u);
    EXPECT_EQ(d.configured, 3u);
    EXPECT_EQ(d.local_links, 2u);
    EXPECT_TRUE(d.in_use && d.emlsr && d.id_bit22 && d.id_bit23);
    host::htt_ml_link_info l;
    ASSERT_TRUE(host::htt_ml_link_decode(c.tlvs[3], l));
    EXPECT_EQ(l.chip, 1u);
    EXPECT_EQ(l.hw_link, 2u);
    EXPECT_EQ(l.link_idx, 2u);
    EXPECT_EQ(l.sw_peer_id, 9u);
    EXPECT_EQ(host::htt_ml_peer_lines(c.tlvs[1]),
              std::vector<std::string>{"ml peer ext: assoc_rcvd 0x3 prio 0x5 mld_ast 0x1ff"});
}

TEST_F(MlPeerHttStats, OnlyLiveMultiLinkEntriesOfThePdevsVdevsAreReported)
{
    /* A second vdev of the pdev with a second station of one link. */
    wal_vdev vdev2{};
    vdev2.vdev_id = 2;
    vdev2.pdev = &pdev_;
    kora_rmutex_init(&vdev2.peer_evt_lock);
    wal_peer peer2{};
    qcache_peer q2{};
    place(peer2, q2, 11, QPEER_T_QOS);
    peer2.vdev = &vdev2;
    vdev_.next = &vdev2;
    vdev2.peer_head = &peer2;
    wal_ml_peer ml2{};
    ml2.id_word = 1u | 5u << WAL_ML_ID_ID_SHIFT;
    ml2.links[1] = {WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_IDX_SHIFT, 11u | 2u << 16, 0};
    q2.ml_peer = &ml2;
    q2.qpeer_flags = QPEER_F_ML_LINK;

    const struct row {
        const char *name;
        uint32_t flags, type_flags;
        bool has_record;
        bool first_reported;
    } rows[] = {
        {"a multi-link link", QPEER_F_ML_LINK, QPEER_T_QOS, true, true},
        {"not a multi-link entry", 0, QPEER_T_QOS, true, false},
        {"being deleted", QPEER_F_ML_LINK | QPEER_F_DELETE_IN_PROGRESS, QPEER_T_QOS, true, false},
        {"delete confirmed", QPEER_F_ML_LINK | QPEER_F_DELETE_CONFIRMED, QPEER_T_QOS, true, false},
        {"type bit 31", QPEER_F_ML_LINK, QPEER_T_QOS | 1u << 31, true, false},
        {"no record", QPEER_F_ML_LINK, QPEER_T_QOS, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        q_.qpeer_flags = r.flags;
        q_.type_flags = r.type_flags;
        q_.ml_peer = r.has_record ? &ml_ : nullptr;
        const std::vector<bytes> m = ask();
        ASSERT_EQ(m.size(), 1u);
        const host::htt_stats_conf c = conf_of(m[0]);
        EXPECT_EQ(c.status, 0u);
        std::vector<uint32_t> ids;
        for (const host::htt_stats_tlv &t : c.tlvs) {
            host::htt_ml_peer_details d;
            if (host::htt_ml_peer_decode(t, d))
                ids.push_back(d.ml_peer_id);
        }
        EXPECT_EQ(ids, r.first_reported ? (std::vector<uint32_t>{0x123, 5}) : (std::vector<uint32_t>{5}));
        /* The second station: its details, extra words, and its one link. */
        ASSERT_GE(c.tlvs.size(), 3u);
        host::htt_ml_link_info l;
        ASSERT_TRUE(host::htt_ml_link_decode(c.tlvs.back(), l));
        EXPECT_EQ(l.sw_peer_id, 11u);
        EXPECT_EQ(l.vdev_id, 2u);
        EXPECT_EQ(l.link_idx, 1u);
    }
    /* A pdev without a multi-link peer answers complete with no TLV. */
    q_.qpeer_flags = 0;
    q2.qpeer_flags = 0;
    const std::vector<bytes> m = ask();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(conf_of(m[0]).status, 0u);
    EXPECT_TRUE(conf_of(m[0]).done);
    EXPECT_TRUE(conf_of(m[0]).tlvs.empty());
    vdev_.next = nullptr;
    wal_soc_peer_state_get()->slots[11].entry = nullptr;
}

TEST_F(MlPeerHttStats, ATlvWithoutRoomEndsTheReplyWithMoreData)
{
    /* No buffer takes the first TLV: one message, partial and done. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 20);
    std::vector<bytes> m = ask();
    ASSERT_EQ(m.size(), 1u);
    host::htt_stats_conf c = conf_of(m[0]);
    EXPECT_EQ(c.status, 1u);
    EXPECT_TRUE(c.done);
    EXPECT_TRUE(c.tlvs.empty());

    /* Buffers of the first TLV's size: it goes alone, the extra words and
     * the first link share the next, the second link the last; every
     * message but the last says more comes, the last is complete. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 24);
    m = ask();
    ASSERT_EQ(m.size(), 3u);
    const size_t per_msg[] = {1, 2, 1};
    bytes all;
    for (size_t i = 0; i < m.size(); i++) {
        SCOPED_TRACE(i);
        c = conf_of(m[i]);
        EXPECT_EQ(c.tlvs.size(), per_msg[i]);
        EXPECT_EQ(c.done, i + 1 == m.size());
        EXPECT_EQ(c.status, i + 1 == m.size() ? 0u : 1u);
        const bytes t = tlv_bytes(m[i]);
        all.insert(all.end(), t.begin(), t.end());
    }
    EXPECT_EQ(all, station_tlvs(true));
}

}  // namespace
