// The host's data rings: the data entry's and the metadata's golden bytes,
// the release entry's decoding and its printed line, the frames the host
// builds, and the host half driving the model in one process (send, the
// model's release copies, reap freeing the buffers, full rings).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/data_ring_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"
#include "hw/hw_host_data.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_wbm.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes le_words(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

TEST(DataRingHostEntry, DataEntryAndMetadataGoldenBytes)
{
    uint8_t b[host::TCL_DATA_ENTRY_BYTES];
    memset(b, 0xEE, sizeof b);
    host::tcl_data_entry e;
    e.buf = 0x12B0001040ull;
    e.len = 0x1234;
    e.metadata = host::tcl_meta_v1_peer(0x2A);
    e.encap = 1;
    e.tid = 6;
    e.ml_link = 1;
    host::pack_tcl_data(b, e);
    EXPECT_EQ(bytes(b, b + sizeof b), le_words({0xB0001040, 0x12, 0xB00200A8, 0x11234, 0, 0, 0, 0}));

    /* Every field cut to its bits (bits 19-26 of word 2 stay clear), the flag off. */
    e = host::tcl_data_entry{0xFFFFFFFFFFFFull, 0xABCDE, 0xFFFFFFFF, 7, 0x1F, false, 7};
    host::pack_tcl_data(b, e);
    EXPECT_EQ(bytes(b, b + sizeof b), le_words({0xFFFFFFFF, 0xFF, 0x7807FFFF, 0x3BCDE, 0, 0, 0, 0}));

    const struct {
        uint32_t got, want;
    } meta[] = {
        {host::tcl_meta_v1_peer(1), 0x4},
        {host::tcl_meta_v1_peer(0x3FFF, true), 0xFFFE},
        {host::tcl_meta_v1_peer(0x4001), 0x4}, /* 14 bits */
        {host::tcl_meta_v1_vdev(40), 0xA1},
        {host::tcl_meta_v1_vdev(0xFF, true, true), 0x13FF},
    };
    for (const auto &m : meta)
        EXPECT_EQ(m.got, m.want);
}

TEST(DataRingHostEntry, ReleaseEntriesDecodeAndPrint)
{
    const struct {
        bytes in;
        uint64_t buf;
        uint32_t source, action, reason;
        const char *line;
    } rows[] = {
        {le_words({0xB0001000, 0x00, 0x2002, 0, 0, 0, 0, 0}),
         0xB0001000,
         2,
         host::REL_DROP,
         0,
         "tx release buffer 0xb0001000 drop (word 2 0x00002002) reason 0"},
        {le_words({0xB0002000, 0x05, 0x6002, 4, 0, 0, 0, 0}),
         0x5B0002000ull,
         2,
         host::REL_EXCEPTION,
         4,
         "tx release buffer 0x5b0002000 exception (word 2 0x00006002) reason DHCP inspection"},
        {le_words({0xB0003000, 0xF0000100, 0x6002, 7, 0xCAFE, 0x50012, 2, 0}),
         0xB0003000,
         2,
         host::REL_EXCEPTION,
         7,
         "tx release buffer 0xb0003000 exception (word 2 0x00006002) reason multi-link metadata 0x0000cafe "
         "peer 18 tid 5 link 2"},
        {le_words({0xB0004000, 0, 0xA002, 9, 0, 0, 0, 0}),
         0xB0004000,
         2,
         host::REL_REINJECT,
         9,
         "tx release buffer 0xb0004000 reinject (word 2 0x0000a002) reason 9"},
        {le_words({0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}),
         0,
         7,
         7,
         0xFFFFFFFF,
         "tx release buffer 0x0 action 7 (word 2 0xffffffff) reason 4294967295"},
    };
    for (const auto &r : rows) {
        host::wbm_release d;
        ASSERT_TRUE(host::decode_release(r.in.data(), r.in.size(), d));
        EXPECT_EQ(d.buf, r.buf);
        EXPECT_EQ(d.source, r.source);
        EXPECT_EQ(d.action, r.action);
        EXPECT_EQ(d.reason, r.reason);
        EXPECT_EQ(host::release_line(d), r.line);
    }
    host::wbm_release d;
    const bytes short_entry(31, 0);
    EXPECT_FALSE(host::decode_release(short_entry.data(), short_entry.size(), d));
    EXPECT_FALSE(host::decode_release(nullptr, 32, d));
}

TEST(DataRingHostEntry, FramesCarryTheirHeadersAndAValidIpChecksum)
{
    const uint8_t a[6] = {2, 0, 0, 0, 0, 1}, b[6] = {2, 0, 0, 0, 0, 2};
    const bytes arp = host::eth_arp_request(a, b);
    ASSERT_EQ(arp.size(), 42u);
    EXPECT_EQ(bytes(arp.begin(), arp.begin() + 22),
              (bytes{2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1, 0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1}));
    const bytes udp = host::eth_ipv4_udp(a, b, 68, 67);
    ASSERT_EQ(udp.size(), 14u + 36u);
    EXPECT_EQ(udp[23], 17);                                                      /* UDP */
    EXPECT_EQ(bytes(udp.begin() + 34, udp.begin() + 38), (bytes{0, 68, 0, 67})); /* ports */
    uint32_t sum = 0;
    for (size_t i = 14; i < 34; i += 2)
        sum += (uint32_t)udp[i] << 8 | udp[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

/* The host half against the model in one process. */
class DataRingHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "dataring-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        mem_ = hostlink::image_host_memory();
        alloc_ = std::make_unique<host::host_mem_alloc>(mem_);
        hw_srng::install();
        hw_tcl::install();
        hw_wbm::install();
        hw_host_data::install();
        hw_host_data::reset();
        dr_ = std::make_unique<host::data_ring_host>(mem_, *alloc_, [](uint32_t addr, uint32_t value) {
            uint8_t b[8];
            memcpy(b, &addr, 4);
            memcpy(b + 4, &value, 4);
            return hw_host_data::doorbell(b, sizeof b);
        });
    }
    void TearDown() override
    {
        dr_->close();
        hw_host_data::uninstall();
        hw_wbm::uninstall();
        hw_tcl::uninstall();
        hw_srng::uninstall();
        hostlink::image_stop();
    }
    std::string name_;
    hostlink::host_memory mem_;
    std::unique_ptr<host::host_mem_alloc> alloc_;
    std::unique_ptr<host::data_ring_host> dr_;
};

TEST_F(DataRingHost, SentBuffersComeBackByTheirReleasesAndFreeTheirSlots)
{
    ASSERT_FALSE(dr_->open(6, 4));
    ASSERT_TRUE(dr_->open(4, 4, 256));
    const bytes frame(100, 0x5A);
    host::tcl_data_entry f;
    f.to_fw = false; /* kept by the TCL: the model only counts it */
    uint64_t bufs[3] = {};
    for (uint64_t &b : bufs)
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), f, &b), 0);
    EXPECT_EQ(dr_->shadow(0), 3u);
    EXPECT_EQ(dr_->shadow(3), 3u);
    EXPECT_EQ(dr_->in_flight(), 0u);
    EXPECT_EQ(0, memcmp(mem_.at((uint32_t)bufs[2], 100), frame.data(), 100));

    /* Frames for the firmware wait while ring 2 is not up: the data ring
     * fills (three of four entries) and the buffers stay with the host. */
    f.to_fw = true;
    for (uint64_t &b : bufs)
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), f, &b), 0);
    EXPECT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), f), 2);
    EXPECT_EQ(dr_->in_flight(), 3u);
    const bytes big(300, 1);
    EXPECT_EQ(dr_->send(big.data(), 257, f), 3);
    EXPECT_EQ(dr_->send(frame.data(), 0, f), 3);

    /* WBM's releases name two of them and one unknown buffer. */
    for (uint64_t a : {bufs[1], (uint64_t)0xB7000000u, bufs[0]}) {
        const uint32_t e[8] = {(uint32_t)a, 0, 0x2002, 0, 0, 0, 0, 0};
        ASSERT_TRUE(hw_host_data::release(e, 8));
    }
    std::vector<host::wbm_release> out;
    EXPECT_EQ(dr_->reap(out), 3u);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].buf, bufs[1]);
    EXPECT_EQ(out[2].buf, bufs[0]);
    EXPECT_EQ(dr_->unknown(), 1u);
    EXPECT_EQ(dr_->in_flight(), 1u);
    /* The host's TP moved: the ring takes more. */
    for (int i = 0; i < 3; i++) {
        const uint32_t e[8] = {(uint32_t)bufs[2], 0, 0x6002, 4, 0, 0, 0, 0};
        ASSERT_TRUE(hw_host_data::release(e, 8));
    }
    out.clear();
    EXPECT_EQ(dr_->reap(out), 3u);
    EXPECT_EQ(out[0].action, (uint32_t)host::REL_EXCEPTION);
    EXPECT_EQ(dr_->in_flight(), 0u);
    /* The second names the unflagged frame the TCL read from that buffer
     * before, which may come back; the third a free buffer. */
    EXPECT_EQ(dr_->unknown(), 2u);
}

/* A frame never gets the buffer of one still on the hardware's queues
 * while another buffer is free, whether the release of an unflagged frame
 * comes before or after the next send sees the TCL read its entry. */
TEST_F(DataRingHost, AFrameNeverSharesABufferWithOneStillQueuedWhileAnotherIsFree)
{
    const struct {
        const char *name;
        bool release_before_next_send;
    } rows[] = {
        {"released before the next send", true},
        {"released after the next send", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        dr_ = std::make_unique<host::data_ring_host>(mem_, *alloc_, [](uint32_t addr, uint32_t value) {
            uint8_t b[8];
            memcpy(b, &addr, 4);
            memcpy(b + 4, &value, 4);
            return hw_host_data::doorbell(b, sizeof b);
        });
        ASSERT_TRUE(dr_->open(4, 4, 256));
        const bytes frame(100, 0x5A);
        host::tcl_data_entry kept;
        kept.to_fw = false;
        std::vector<host::wbm_release> out;
        const auto release = [&](uint64_t buf) {
            const uint32_t e[8] = {(uint32_t)buf, 0, 0x1, 0, 0, 0, 0, 0};
            ASSERT_TRUE(hw_host_data::release(e, 8));
        };
        /* One frame stays queued; one comes back at once. */
        uint64_t queued[3] = {}, back = 0;
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), kept, &queued[0]), 0);
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), kept, &back), 0);
        if (r.release_before_next_send) {
            release(back);
            ASSERT_EQ(dr_->reap(out), 1u);
        }
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), kept, &queued[1]), 0);
        if (!r.release_before_next_send) {
            release(back);
            ASSERT_EQ(dr_->reap(out), 1u);
        }
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), kept, &queued[2]), 0);
        /* A frame for the firmware, released at once there, next to three
         * on the hardware's queues: it has a buffer of its own. */
        host::tcl_data_entry flagged;
        uint64_t marker = 0;
        ASSERT_EQ(dr_->send(frame.data(), (uint32_t)frame.size(), flagged, &marker), 0);
        for (uint64_t q : queued)
            EXPECT_NE(marker, q);
        EXPECT_NE(queued[1], queued[0]);
        EXPECT_NE(queued[2], queued[0]);
        EXPECT_NE(queued[2], queued[1]);
        EXPECT_EQ(dr_->unknown(), 0u);
        dr_->close();
    }
}

}  // namespace
