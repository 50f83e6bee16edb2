// The small peer and pdev operations: the IPv4/UDP header of the debug
// peer's frames as tshark decodes it, the access-category and MSDU queue
// tables at and past their ends, the indexed pool's bounds, the receive
// timestamp ring of a peer's data block on the virtual clock and a TID's
// multi-link link index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_ops.h"

namespace {

TEST(WalPeerOps, Ipv4HeaderDecodesAsUdpWithTheTotalLengthAndAZeroChecksum)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct hdr_case {
        uint32_t payload;
        uint32_t ident;
        uint32_t bytes;
    } cases[] = {{216, 0x00001234, 28}, {0, 0, 28}, {1000, 0x00000400, 20}, {65507, 0x12345678 & ~0x400u, 28}};
    std::vector<std::vector<uint8_t>> frames;
    for (const hdr_case &c : cases) {
        wal_peer_ip_ident_set(c.ident);
        std::vector<uint8_t> f(28 + 8, 0xEE);
        EXPECT_EQ(wal_peer_build_ipv4_hdr(f.data(), c.payload), c.bytes);
        f.resize(c.bytes);
        frames.push_back(f);
    }
    wal_peer_ip_ident_set(0);
    const std::string path = test_support::run_path("ipv4_hdr.pcap");
    /* Link type 228: raw IPv4. */
    ASSERT_TRUE(test_support::pcap_write_bytes(path, test_support::pcap_bytes(frames, 228)));
    const std::string out =
        test_support::shell_output("tshark -r " + path +
                                   " -T fields -E separator=, -e ip.version -e ip.hdr_len -e ip.len -e ip.proto "
                                   "-e ip.checksum -e udp.length 2>/dev/null");
    /* The UDP header's bytes 4-5 (its length field) carry the 0xBEEF marker;
     * the bare header has no UDP part, and a datagram longer than the
     * capture is not decoded past its IP header. */
    EXPECT_EQ(out,
              "4,20,244,17,0x0000,48879\n"
              "4,20,28,17,0x0000,48879\n"
              "4,20,1028,17,0x0000,\n"
              "4,20,65535,17,0x0000,\n");
}

TEST(WalPeerOps, Ipv4HeaderGoldenBytes)
{
    wal_peer_ip_ident_set(0x44332211);
    uint8_t b[28];
    ASSERT_EQ(wal_peer_build_ipv4_hdr(b, 216), 28u);
    wal_peer_ip_ident_set(0);
    const std::vector<uint8_t> golden = {0x45, 0, 0x00, 0xF4, 0x11, 0x22, 0x33, 0x44, 0, 17, 0,    0,    0, 0,
                                         0,    0, 0,    0,    0,    0,    0,    0,    0, 0,  0xBE, 0xEF, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b, b + 28), golden);
}

TEST(WalPeerOps, QueueTablesAnswerNoneOutsideThemAndForEmptySlots)
{
    wal_pdev pdev{};
    pdev.mac_id = 1;
    wal_pdev other{};
    other.mac_id = 7;
    wal_pdev_ac_queue_set(&pdev, 2, 3);
    wal_pdev_msduq_type_set(&pdev, 4, 2);
    struct q_case {
        const wal_pdev *p;
        uint32_t entry, ac, msduq;
    } cases[] = {
        {&pdev, 2, 3, 5},
        {&pdev, 4, 8, 2},
        {&pdev, 5, 8, 5},
        {&pdev, 7, 8, 5},
        {&pdev, 8, 8, 5},
        {&pdev, 0xFFFFFFFFu, 8, 5},
        {&other, 2, 8, 5},
        {nullptr, 2, 8, 5},
    };
    for (const q_case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(wal_pdev_ac_queue_get(c.p, c.entry), c.ac);
        EXPECT_EQ(wal_pdev_msduq_type_get(c.p, c.entry), c.msduq);
    }
    wal_pdev_ac_queue_set(&pdev, 2, 8);
}

TEST(WalPeerOps, IndexedPoolTakesIndexesBelowItsCountOnly)
{
    static uint8_t bufs[4][16];
    wal_pool_indexed_set(&bufs[0][0], 4, 16);
    EXPECT_EQ(wal_pool_buf_by_index(0), nullptr);
    EXPECT_EQ(wal_pool_buf_by_index(1), &bufs[1][0]);
    EXPECT_EQ(wal_pool_buf_by_index(3), &bufs[3][0]);
    EXPECT_EQ(wal_pool_buf_by_index(4), nullptr) << "the count itself is one past the end";
    EXPECT_EQ(wal_pool_buf_by_index(0xFFFFFFFFu), nullptr);
    wal_pool_indexed_set(nullptr, 0, 0);
    EXPECT_EQ(wal_pool_buf_by_index(1), nullptr);
}

/* Each record takes the next of the eight entries, wrapping after the
 * last, with its value and the time it was made; a caller context with bit
 * 4 set, or no data block, records nothing. */
TEST(WalPeerOps, ReceiveTimestampRingAdvancesModuloEightWithValueAndTime)
{
    const bool was = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    static uint8_t data[WAL_PEER_DATA_BYTES];
    memset(data, 0, sizeof(data));
    auto entry = [&](uint32_t i) {
        const uint8_t *e = data + WAL_PEER_DATA_RX_TS_OFF + 16 * i;
        uint64_t t = 0;
        memcpy(&t, e + 8, 8);
        return std::pair<uint8_t, uint64_t>(e[0], t);
    };
    std::vector<uint64_t> times;
    for (uint32_t n = 0; n < 10; n++) {
        kora_sim::advance_ticks(1920); /* 100 us */
        times.push_back(cmnos_time_us());
        wal_peer_rx_ts_ring_record(0, data, (uint8_t)(0x10 + n));
    }
    /* Records 1-10 went to entries 1..7, 0, 1, 2. */
    const struct {
        uint32_t entry;
        uint32_t record;
    } want[] = {{3, 2}, {4, 3}, {7, 6}, {0, 7}, {1, 8}, {2, 9}};
    for (const auto &w : want) {
        SCOPED_TRACE(w.entry);
        EXPECT_EQ(entry(w.entry), std::make_pair((uint8_t)(0x10 + w.record), times[w.record]));
    }
    EXPECT_EQ(data[WAL_PEER_DATA_RX_TS_IDX_OFF], 2u);

    uint8_t before[WAL_PEER_DATA_BYTES];
    memcpy(before, data, sizeof(before));
    wal_peer_rx_ts_ring_record(WAL_PEER_RX_TS_CTX_SKIP | 0x1, data, 0x99);
    EXPECT_EQ(memcmp(before, data, sizeof(before)), 0) << "bit 4 of the caller's flags";
    wal_peer_rx_ts_ring_record(0, nullptr, 0x99);
    wal_peer_rx_ts_ring_record(~WAL_PEER_RX_TS_CTX_SKIP & 0xFFu, data, 0x77);
    EXPECT_EQ(entry(3).first, 0x77u) << "other flag bits record";
    kora_sim::set_virtual_clock(was);
}

TEST(WalPeerOps, MultiLinkLinkIndexOfATidComesFromItsInfoHalfwordOnLinksOnly)
{
    qcache_peer link{}, single{};
    link.qpeer_flags = QPEER_F_ML_LINK;
    const struct {
        const char *what;
        qcache_peer *owner;
        uint16_t info;
        uint32_t idx;
    } rows[] = {
        {"link, index 2", &link, (uint16_t)(2u << 13 | 5u << 5 | 3u), 2},
        {"link, index 0", &link, (uint16_t)(5u << 5), 0},
        {"link, index 7", &link, (uint16_t)(7u << 13), 7},
        {"single-link peer", &single, (uint16_t)(2u << 13), WAL_PEER_ML_LINK_IDX_NONE},
        {"no owner", nullptr, (uint16_t)(2u << 13), WAL_PEER_ML_LINK_IDX_NONE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        wal_tid t{};
        t.owner = r.owner;
        t.tid_info = r.info;
        EXPECT_EQ(wal_peer_ml_link_idx(&t), r.idx);
    }
    EXPECT_EQ(wal_peer_ml_link_idx(nullptr), WAL_PEER_ML_LINK_IDX_NONE);
}

}  // namespace
