// The host's half of the copy-engine pipes against the copy-engine model,
// in one process across the real host link: the host library's rings in
// the shared host memory, its doorbells as CH_DOORBELL frames, completions
// as CH_INTR frames.  The firmware's half is the test's own ring driver
// (tests/support/hw_ce_fw.h), programmed through hwio.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "tests/support/hw_ce_fw.h"

namespace {

using namespace hw_ce;

class CeHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "cehost-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        /* The registers as at power-on, whatever a test before left. */
        hw_model::reset();
        install();
        reset();
        set_strict_dma(false);
        link_attach();
        ASSERT_TRUE(peer_.connect(name_, 10000));
        alloc_ = std::make_unique<host::host_mem_alloc>(peer_.memory());
        ce_ = std::make_unique<host::ce_host>(peer_, *alloc_);
        fw_.reserve(4);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < CE_COUNT; i++)
            ce_->pipe_close(i);
        // The closes are frames: wait until the model has taken them.
        sync();
        for (auto &f : fw_)
            f.teardown();
        ce_.reset();
        peer_.disconnect();
        link_detach();
        reset();
        uninstall();
        hostlink::image_stop();
    }
    // Every doorbell sent so far has reached the model: a write the host
    // cannot take (dropped) comes back in the drop count, in order.
    void sync()
    {
        uint32_t before = dropped_doorbells();
        ASSERT_TRUE(ce_->doorbell(0, 0));
        for (int i = 0; i < 100000 && dropped_doorbells() == before; i++)
            usleep(100);
        ASSERT_EQ(dropped_doorbells(), before + 1);
    }
    ce_test::fw_engine &fw(uint32_t n, uint32_t nsrc, uint32_t ndst, uint32_t max)
    {
        fw_.emplace_back();
        EXPECT_TRUE(fw_.back().setup(n, nsrc, ndst, max));
        return fw_.back();
    }
    std::string name_;
    hostlink::peer peer_;
    std::unique_ptr<host::host_mem_alloc> alloc_;
    std::unique_ptr<host::ce_host> ce_;
    std::vector<ce_test::fw_engine> fw_;
};

TEST_F(CeHost, OpeningAPipePostsEveryReceiveBufferButOne)
{
    hw_model::write_log_clear();
    ASSERT_TRUE(ce_->pipe_open(2, {0, 16, 512}));
    sync();
    std::vector<uint32_t> hp;
    for (const auto &w : hw_model::write_log())
        if (w.addr == host_reg(2, H_DST_HP))
            hp.push_back(w.value);
    ASSERT_EQ(hp.size(), 1u);
    EXPECT_EQ(hp[0], 15u * 2);
    // The DEST entries hold the receive buffers, max_len apart, in host memory.
    const uint8_t *d = peer_.memory().at(ce_->dst_ring_bus(2), 16 * DST_ENTRY_SIZE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(unpack_dst(d + 8).addr - unpack_dst(d).addr, 512u);
    EXPECT_NE(peer_.memory().at((uint32_t)unpack_dst(d).addr, 512), nullptr);
}

TEST_F(CeHost, SendArgumentsAndAFullRing)
{
    ASSERT_TRUE(ce_->pipe_open(3, {8, 0, 100}));
    char buf[200] = {};
    EXPECT_EQ(ce_->send(12, buf, 1, 0), 3);
    EXPECT_EQ(ce_->send(2, buf, 1, 0), 3) << "pipe not open";
    EXPECT_EQ(ce_->send(3, buf, 101, 0), 4);
    EXPECT_EQ(ce_->send(3, buf, 60, 0, F_GATHER), 0);
    EXPECT_EQ(ce_->send(3, buf, 41, 0), 4) << "the gather's total counts";
    EXPECT_EQ(ce_->send(3, buf, 40, 0), 0);
    // No firmware buffer on engine 3: the ring fills at 7 entries.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(ce_->send(3, buf, 1, 0), 0);
    EXPECT_EQ(ce_->send_free(3), 0u);
    EXPECT_EQ(ce_->send(3, buf, 1, 0), 2);
    EXPECT_FALSE(ce_->pipe_open(3, {16, 0, 100})) << "a pipe keeps its shape";
    EXPECT_FALSE(ce_->pipe_open(4, {6, 0, 100}));
    EXPECT_FALSE(ce_->pipe_open(4, {8, 0, 0}));
}

TEST_F(CeHost, PipeTableDirectionsPickTheRings)
{
    struct row {
        uint32_t pipe, dir;
        bool ok, src, dst;
    } rows[] = {{5, 1, true, false, true}, {6, 2, true, true, false}, {7, 3, true, true, true},
                {8, 0, false, false, false}, {9, 4, false, false, false}};
    for (const auto &r : rows) {
        EXPECT_EQ(ce_->pipe_open_dir(r.pipe, r.dir, 32, 256), r.ok) << r.pipe;
        EXPECT_EQ(ce_->src_ring_bus(r.pipe) != 0, r.src) << r.pipe;
        EXPECT_EQ(ce_->dst_ring_bus(r.pipe) != 0, r.dst) << r.pipe;
    }
    EXPECT_FALSE(ce_->pipe_open_dir(10, 2, 24, 256)) << "not a power of two";
}

TEST_F(CeHost, MessagesGoDownAndComeBackInOrderWithTheirBytes)
{
    const uint32_t max = 1024;
    auto &down = fw(3, 0, 32, max);  // the firmware receives on engine 3
    auto &up = fw(2, 32, 0, max);    // and sends on engine 2
    ASSERT_TRUE(ce_->pipe_open(3, {32, 0, max}));
    ASSERT_TRUE(ce_->pipe_open(2, {0, 32, max}));
    down.post_all();
    sync();

    std::mt19937 rng(13);
    std::vector<std::string> sent, back;
    const int count = 150;
    for (int i = 0; i < count; i++) {
        std::string m(rng() % (max + 1), '\0');
        for (auto &c : m)
            c = (char)rng();
        ASSERT_EQ(ce_->send(3, m.data(), (uint32_t)m.size(), (uint16_t)i), 0);
        sent.push_back(m);
        uint32_t pipe = 99;
        while (pipe != 3)
            ASSERT_TRUE(ce_->wait_irq(20000, &pipe));
        // The firmware's receive handler sends each message back up.
        down.reap([&](uint32_t idx, status_entry st) {
            EXPECT_EQ(st.meta, (uint16_t)i);
            ASSERT_TRUE(up.send(down.rx_buf(idx), st.len, st.meta));
        });
        down.post_all();
        std::vector<host::ce_host::rx> got;
        ce_->reap(2, got);
        for (auto &r : got) {
            EXPECT_EQ(r.meta, (uint16_t)back.size());
            back.emplace_back(r.data.begin(), r.data.end());
        }
    }
    ASSERT_EQ(back.size(), sent.size());
    for (int i = 0; i < count; i++)
        EXPECT_EQ(back[i], sent[i]) << "message " << i;
    EXPECT_EQ(get_counters(3).down, (uint32_t)count);
    EXPECT_EQ(get_counters(2).up, (uint32_t)count);
    EXPECT_EQ(get_counters(3).truncated + get_counters(2).truncated, 0u);
}

// The host's half in the image's own process: its register writes reach the
// model straight away and waiting for an interrupt runs the image's side,
// so a message goes down, comes back and is taken without the link; drop
// takes completed receives without reading them.
TEST_F(CeHost, InProcessHalfDrivesTheModelWithoutTheLink)
{
    const uint32_t max = 512;
    auto &down = fw(5, 0, 16, max);
    auto &up = fw(4, 16, 0, max);
    int pumps = 0;
    host::ce_host::in_process io;
    io.doorbell_fn = [](uint32_t addr, uint32_t value) {
        uint8_t b[8];
        for (int i = 0; i < 4; i++) {
            b[i] = (uint8_t)(addr >> (8 * i));
            b[4 + i] = (uint8_t)(value >> (8 * i));
        }
        return doorbell(b, sizeof b);
    };
    io.pump_fn = [&] {
        pumps++;
        down.reap([&](uint32_t idx, status_entry st) { EXPECT_TRUE(up.send(down.rx_buf(idx), st.len, st.meta)); });
        down.post_all();
    };
    host::ce_host h(peer_.memory(), *alloc_, io);
    ASSERT_TRUE(h.pipe_open(5, {16, 0, max}));
    ASSERT_TRUE(h.pipe_open(4, {0, 16, max}));
    down.post_all();
    const uint32_t frames_before = dropped_doorbells();

    for (uint32_t i = 0; i < 40; i++) {
        std::string m(1 + i * 7 % max, (char)('a' + i % 26));
        ASSERT_EQ(h.send(5, m.data(), (uint32_t)m.size(), (uint16_t)i), 0);
        ASSERT_TRUE(h.wait_irq(0));
        std::vector<host::ce_host::rx> got;
        ASSERT_EQ(h.reap(4, got), 1u) << i;
        EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), m);
        EXPECT_EQ(got[0].meta, (uint16_t)i);
    }
    for (uint32_t i = 0; i < 3; i++)
        ASSERT_EQ(h.send(5, "xyz", 3, 0), 0);
    ASSERT_TRUE(h.wait_irq(0));
    EXPECT_EQ(h.drop(4), 3u);
    EXPECT_EQ(h.drop(4), 0u);
    EXPECT_EQ(pumps, 41);
    EXPECT_EQ(get_counters(5).down, 43u);
    EXPECT_EQ(get_counters(4).up, 43u);
    EXPECT_EQ(dropped_doorbells(), frames_before);
    h.pipe_close(4);
    h.pipe_close(5);
}

TEST_F(CeHost, HostGatherArrivesAsOneTransfer)
{
    auto &down = fw(3, 0, 8, 256);
    ASSERT_TRUE(ce_->pipe_open(3, {8, 0, 256}));
    down.post_all();
    ASSERT_EQ(ce_->send(3, "head-", 5, 1, F_GATHER), 0);
    ASSERT_EQ(ce_->send(3, "tail", 4, 2, F_BIT9), 0);
    uint32_t pipe = 99;
    ASSERT_TRUE(ce_->wait_irq(20000, &pipe));
    EXPECT_EQ(pipe, 3u);
    std::string got;
    status_entry last{};
    EXPECT_EQ(down.reap([&](uint32_t i, status_entry st) {
        got.assign((char *)down.rx_buf(i), st.len);
        last = st;
    }), 1u);
    EXPECT_EQ(got, "head-tail");
    EXPECT_EQ(last.meta, 2);
    EXPECT_EQ(last.flags, F_BIT9);
    EXPECT_EQ(ce_->send_free(3), 7u);
}

}  // namespace
