// The small peer and pdev operations: the IPv4/UDP header of the debug
// peer's frames as tshark decodes it, the access-category and MSDU queue
// tables at and past their ends, and the indexed pool's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "wal/wal_pdev.h"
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

}  // namespace
