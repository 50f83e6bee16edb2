// The hardware scheduler's trace events as the event tracer keeps them: a
// post (type 1), a ring reset by unpause and by flush (type 2, the flush
// only for queues in its trace mask), a stale FES shadow head and its end
// (type 6) and a time-out set (type 8), each with its id's type, module,
// thread and MAC bits and its payload; and the flush emptying the rings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

struct entry {
    uint32_t header;
    std::vector<uint8_t> payload;
    uint32_t word(uint32_t i) const
    {
        uint32_t v;
        memcpy(&v, payload.data() + 4 * i, 4);
        return v;
    }
};

struct WhalHwschTrace : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_hwsch_reset();
        htc_rig::lay();
        ASSERT_EQ(evt_trace_init(0x20000000), 0);
        evt_trace.ctrl->module_enable = ~0u;
        for (uint8_t &l : evt_trace.ctrl->module_level)
            l = 0xFF;
        for (uint32_t q = 0; q < 18; q++) {
            hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_HEAD + 4 * q, 0);
            hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_TAIL + 4 * q, 0);
        }
        mem_.assign(8 * WHAL_HWSCH_CMD_BYTES, 0);
        for (uint32_t q : {3u, 4u})
            whal_hwsch_ring_setup(q, mem_.data() + 4 * WHAL_HWSCH_CMD_BYTES * (q - 3), 4);
        seq0_ = evt_trace.local->seq;
    }
    void TearDown() override
    {
        whal_hwsch_reset();
        htc_rig::clear();
    }
    /* The entries written since SetUp (or the last call). */
    std::vector<entry> taken()
    {
        std::vector<entry> out;
        for (uint32_t s = seq0_ + 1; s <= evt_trace.local->seq; s++) {
            const uint8_t *e = evt_trace.local->buf + (s & (EVT_TRACE_LOCAL - 1)) * EVT_TRACE_ENTRY;
            entry x;
            memcpy(&x.header, e, 4);
            x.payload.assign(e + 8, e + EVT_TRACE_ENTRY);
            out.push_back(x);
        }
        seq0_ = evt_trace.local->seq;
        return out;
    }
    static uint32_t type_of(const entry &e) { return (e.header >> 16) & 0xFFFu; }
    whal_dev *dev_ = nullptr;
    std::vector<uint8_t> mem_;
    uint32_t seq0_ = 0;
};

TEST_F(WhalHwschTrace, TheEventIdCarriesTypeModuleThreadAndMac)
{
    struct kase {
        uint8_t id_bits;
        uint32_t type, want_mac;
    };
    const kase cases[] = {{0x00, 1, 0}, {0x02, 8, 2}, {0xC3, 7, 3}};
    for (const kase &c : cases) {
        dev_->id_bits = c.id_bits;
        const uint32_t id = whal_hwsch_evt_id(dev_, c.type);
        EXPECT_EQ(id & 0xFFu, 0xCu);
        EXPECT_EQ(id >> 16 & 0xFFFu, c.type);
        EXPECT_EQ(id >> 28 & 3u, c.want_mac);
        EXPECT_EQ(id >> 8 & 0x1Fu, 0x1Fu) << "a thread that is no WLAN thread: all five id bits";
    }
    dev_->id_bits = 0;
}

TEST_F(WhalHwschTrace, PostUnpauseFlushAndTimeoutEachTraceTheirEvent)
{
    whal_hwsch_cmd c{};
    (void)whal_hwsch_make_sched_id(&c, dev_, 3, 0, 5, 0, false);
    c.hw[1] = 0xE; /* bits 0-1: 2, bits 2-3: 3 */
    hw_chip::mac_sched_hold(3, true);
    whal_hwsch_post_cmd(dev_, 3, &c, 0);
    auto ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_POST);
    EXPECT_EQ(ev[0].header & 0xFFu, 0xCu);
    EXPECT_EQ((words{ev[0].word(0), ev[0].word(1), ev[0].word(2), ev[0].word(3), ev[0].word(4), ev[0].word(5)}),
              (words{3, c.hw[0], 2, 3, 1, 0}));

    /* The flush empties both rings, tracing only queue 3. */
    whal_hwsch_post_cmd(dev_, 4, &c, 0);
    (void)taken();
    whal_hwsch_flush_rings(dev_, 1u << 3 | 1u << 4, 1u << 3);
    ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_RESET);
    EXPECT_EQ((words{ev[0].word(0), ev[0].word(1), ev[0].word(2), ev[0].word(3), ev[0].word(4), ev[0].word(5)}),
              (words{3, 0, 0, 0xFFFF, 0xFFFF, 1}));
    for (uint32_t q : {3u, 4u}) {
        EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev_, q), 0u) << q;
        EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + MAC_HWSCH_HEAD + 4 * q), 0u) << q;
    }

    /* An unpause with the requeue flag: its reset event. */
    whal_hwsch_unpause_ring(dev_, 4, 8);
    ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_RESET);
    EXPECT_EQ(ev[0].word(0), 4u);
    EXPECT_EQ(ev[0].word(5), 1u) << "flags bit 3";

    whal_hwsch_set_timeout(dev_, 0x1234, true);
    ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_TIMEOUT);
    const std::vector<uint8_t> want = {1, 0, 0, 0, 0, 0, 0x34, 0x12};
    EXPECT_EQ(std::vector<uint8_t>(ev[0].payload.begin(), ev[0].payload.begin() + 8), want);
    hw_chip::mac_sched_hold(3, false);
}

TEST_F(WhalHwschTrace, AStaleShadowHeadAndItsEndTraceTheFesConfiguration)
{
    std::vector<uint32_t> ring(16, 0);
    volatile uint32_t shadow = 0x20DA;
    whal_hwsch_fes_setup(ring.data(), 16, &shadow);
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_HEAD, 0);
    uint32_t *tlv = nullptr;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    auto ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_FES_CFG);
    uint16_t v[2];
    memcpy(v, ev[0].payload.data(), 4);
    EXPECT_EQ(v[0], 0u) << "the hardware head";
    EXPECT_EQ(v[1], 0x20DAu) << "the shadow head";
    /* Still waiting: no second event; the hardware reaching the shadow ends
     * the wait with one. */
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_TRUE(taken().empty());
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_HEAD, 0);
    shadow = 0;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    ev = taken();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(type_of(ev[0]), WHAL_HWSCH_EVT_FES_CFG);
    /* Walking on: no event. */
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_TRUE(taken().empty());
}

}  // namespace
