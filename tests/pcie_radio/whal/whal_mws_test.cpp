// The WCI-2 UARTs and MWS registers against the chip model's modem: the
// type-2 transmit's flush and overflow, the receive drain and its frame
// callback, the restore log's wrap, the UART divider by reported clock,
// the clock apply's commands, the configuration section, frame enables
// and the handler dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

std::vector<uint8_t> g_bytes;
uint32_t g_frames;
struct dcall {
    uint32_t x, y, id, slot;
    bool operator==(const dcall &) const = default;
};
std::vector<dcall> g_dispatched;

void on_byte(uint8_t b) { g_bytes.push_back(b); }
void on_frame() { g_frames++; }
uint32_t handler(uint32_t x, uint32_t y, uint32_t id, uint32_t slot)
{
    g_dispatched.push_back({x, y, id, slot});
    return x + 100;
}

struct CoexMws : pcie_coex::Coex {
    void SetUp() override
    {
        Coex::SetUp();
        g_bytes.clear();
        g_frames = 0;
        g_dispatched.clear();
        mws = with_mws();
        mws->byte_cb = on_byte;
        mws->frame_cb = on_frame;
        mws->tx_poll_limit = 4;
    }
    mws_ctx *mws = nullptr;
};

TEST_F(CoexMws, TypeTwoSendsFlushesOrReportsOverflow)
{
    EXPECT_EQ(WHAL_MWS_WCI2_TYPE2(0x41), 1u);
    EXPECT_EQ(hw_chip::coex_modem_type2(), (std::vector<uint8_t>{0x41}));
    hw_chip::coex_t2_hold_busy(true);
    EXPECT_EQ(WHAL_MWS_WCI2_TYPE2(0x42), 1u);
    EXPECT_EQ(WHAL_MWS_WCI2_TYPE2(0x43), 0u) << "the previous byte has not left";
    EXPECT_EQ(hw_chip::coex_modem_type2(), (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_EQ(hw_chip::coex_t2_flushes(), 1u);
    EXPECT_EQ(logs("WHAL_MWS_WCI2_TYPE2:[Tx]flush FIFO").size(), 1u);
    hw_chip::coex_t2_hold_busy(false);
    set(WCI2_T2_TX, 0);
    hw_chip::coex_t2_overflow(true);
    EXPECT_EQ(WHAL_MWS_WCI2_TYPE2(0x44), 0u);
    EXPECT_EQ(logs("WHAL_MWS_WCI2_TYPE2:[Tx] FIFO over flow").size(), 1u);
    hw_chip::coex_t2_overflow(false);
    hw_chip::coex_t2_fifo_count(9);
    EXPECT_EQ(whal_wci2_rx_count(1), 9u);
}

TEST_F(CoexMws, DrainPassesEveryByteAndFlagsAFrameWithoutItsEnd)
{
    struct kase {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t want;
    };
    const kase cases[] = {
        {"ends in 0x7E", {0x10, 0x20, 0x7E}, 0}, {"no end byte", {0x10, 0x20}, 1}, {"one byte", {0x55}, 1}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        g_bytes.clear();
        g_frames = 0;
        hw_chip::coex_modem_send(c.bytes);
        EXPECT_EQ(whal_wci2_rx_drain(), c.want);
        EXPECT_EQ(g_bytes, c.bytes);
        EXPECT_EQ(g_frames, c.want);
        EXPECT_EQ((mws->flags >> 4) & 1u, c.want);
        EXPECT_EQ(whal_wci2_rx_busy, 0u);
    }
    g_bytes.clear();
    hw_chip::coex_modem_extra_count(1);
    whal_wci2_rx_drain();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xEE})) << "an empty read passes 0xEE";
}

TEST_F(CoexMws, RestoreLogWrapsAfterItsLastEntry)
{
    mws->flags = 1u << 5;
    set(MWS_T1_SENT, 0x12345);
    for (uint32_t i = 0; i < 1024; i++)
        whal_mws_restore_log_add(i);
    EXPECT_EQ(mws->restore[1023].event_id, 1023u);
    EXPECT_EQ(mws->restore[1023].current, 0x2345u);
    EXPECT_EQ(mws->restore_index, 0u);
    mws->flags = 0;
    whal_mws_restore_log_add(5000);
    EXPECT_EQ(mws->restore[0].event_id, 5000u);
    EXPECT_EQ(mws->restore[0].current, 0xFFFFFFFFu) << "registers not in use";
    EXPECT_EQ(mws->restore_index, 1u);
}

TEST_F(CoexMws, DividerByReportedClock)
{
    struct kase {
        uint32_t clock;
        uint16_t want;
        bool logs_error;
    };
    const kase cases[] = {{48000000, 8192, false},
                          {26000000, 10240, false},
                          {50000000, 7867, true},
                          {0, 8192, false},
                          {19200000, 10240, false},
                          {29999, 8192, true},
                          {1, 8192, true}};
    hca_radio_component *r = with_radio();
    for (const kase &c : cases) {
        SCOPED_TRACE(c.clock);
        r->uart_clock = c.clock;
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(whal_wci2_uart_divider(), c.want);
        auto l = pcie_log::find(mark, "COEX_MWS_ERROR:  [Err] received invalid Uart clock value: %u");
        EXPECT_EQ(l.size(), c.logs_error ? 1u : 0u);
    }
    with_radio(false)->uart_clock = 26000000;
    EXPECT_EQ(whal_wci2_uart_divider(), 8192u) << "an invalid component's clock counts as 0";
}

TEST_F(CoexMws, ClockApplySendsNineCommandsThenSetsThePorts)
{
    hca_radio_component *r = with_radio();
    r->uart_clock = 48000000;
    mws->wci2_enable = 1;
    set(WCI2_PORT_CTRL, 1u << 11 | 3u << 7 | 2u);
    whal_wci2_uart_clock_apply();
    using p = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(radio_cmds(),
              (std::vector<p>{{0x10209, 1},
                              {0x1020B, 1},
                              {0x10206, 8192},
                              {0x10202, 0},
                              {0x10207, 1},
                              {0x10201, 1},
                              {0x10211, 1},
                              {0x10200, 1},
                              {0x10212, 1}}));
    EXPECT_EQ(reg(WCI2_CLK_CTRL) & 0xF, 15u);
    EXPECT_EQ(reg(WCI2_PORT_CTRL), 4u);
    EXPECT_EQ(reg(WCI2_PORT_A) & 0x106u, 0x104u);
    EXPECT_EQ(reg(WCI2_PORT_B) & 0x106u, 0x104u);
    auto w = engine_writes_in(WCI2_PORT_CTRL, WCI2_PORT_B + 4);
    ASSERT_EQ(w.size(), 10u) << "four on the port control, three on each port";
}

TEST_F(CoexMws, ConfigurationSectionInOrderAndTheMasksReset)
{
    mws->wci2_enable = 1;
    mws->port_first = 3;
    mws->port_second = 0x25;
    mws->mask_a = mws->mask_b = 7;
    whal_mws_wci2_config(0);
    EXPECT_EQ(mws->mask_a, 7u) << "no restore";
    std::vector<uint32_t> order;
    for (auto &p : engine_writes_in(WCI2_UART_CFG, WCI2_A220A4 + 16))
        order.push_back(p.first);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{WCI2_T2_STATUS,
                                     WCI2_A22060,
                                     WCI2_A22088,
                                     WCI2_PORTS,
                                     WCI2_UART_CFG,
                                     WCI2_UART_CFG,
                                     WCI2_PORT_CTRL,
                                     WCI2_CLK_CTRL,
                                     WCI2_A220A0,
                                     WCI2_A220A4,
                                     WCI2_A220A4 + 4,
                                     WCI2_A220A4 + 8,
                                     WCI2_A220A4 + 12}));
    EXPECT_EQ(reg(WCI2_A22088), 0x40000270u);
    EXPECT_EQ(reg(WCI2_PORTS) & 0x3FF, (0x13u | 0x15u << 5));
    EXPECT_EQ(reg(WCI2_UART_CFG) & 0x6FC00, 0x4C00u | 0x9000u);
    EXPECT_EQ(reg(WCI2_A220A4 + 12) & 0x3FFFFF, 0x20540Au);
    whal_mws_wci2_config(1);
    EXPECT_EQ(mws->mask_a, 0x1FE01000u);
    EXPECT_EQ(mws->mask_b, 0x1E00u);
    EXPECT_EQ(mws->mask_c, 0u);
    EXPECT_EQ(mws->mask_d, 0u);
}

TEST_F(CoexMws, FrameEnablesPerKind)
{
    struct kase {
        uint32_t kind, a, b;
        uint32_t bits, w0, w1;
    };
    const kase cases[] = {{0, 1, 0x11, 1u << 6 | 1u << 5, 0x11, 0},
                          {0, 0, 0x12, 1u << 6, 0x12, 0},
                          {1, 1, 0x13, 1u << 4 | 1u << 3, 0, 0x13},
                          {2, 1, 0x14, 1u << 2 | 1u << 1, 0, 0}};
    mws->flags = 1u << 5;
    for (const kase &c : cases) {
        SCOPED_TRACE(c.kind);
        set(WCI2_FRAME_EN, 0x81);
        whal_mws_frame_enable(c.kind, c.a, c.b);
        EXPECT_EQ(reg(WCI2_FRAME_EN), 0x81u | c.bits);
        EXPECT_EQ(reg(WCI2_FRAME_W0), c.w0);
        EXPECT_EQ(reg(WCI2_FRAME_W1), c.w1);
    }
    set(WCI2_FRAME_EN, 0);
    whal_mws_frame_enable(3, 1, 1);
    EXPECT_EQ(reg(WCI2_FRAME_EN), 0u) << "other kinds change nothing";
    mws->flags = 0;
    whal_mws_frame_enable(0, 1, 1);
    EXPECT_EQ(reg(WCI2_FRAME_EN), 0u) << "registers not in use";
}

TEST_F(CoexMws, DispatchCallsTheFirstMatchingSlotWithYOnlyOnce)
{
    mws->slot[0] = {40, nullptr};
    mws->slot[1] = {40, handler};
    mws->slot[2] = {40, handler};
    mws->slot[3] = {33, handler};
    whal_mws_dispatch(1u << 1 | 1u << 8, 32, 5, 9);
    EXPECT_EQ(g_dispatched, (std::vector<dcall>{{5, 9, 33, 3}, {105, 0, 40, 1}}));
}

TEST_F(CoexMws, MasksGateControlAndStatus)
{
    mws->mask_a = 0xF0;
    mws->mask_b = 0xFFFFFFFF;
    mws->mask_c = 0x0F;
    mws->mask_d = 0x3;
    whal_mws_set_masks(0xFF, 0xFFFF, 0xFF, 0xFF);
    EXPECT_EQ(reg(MWS_CTL0), 0xF0u);
    EXPECT_EQ(reg(MWS_CTL1), 0xFFFFu);
    EXPECT_EQ(reg(MWS_CTL2), 0x0Fu);
    EXPECT_EQ(reg(MWS_CTL3), 0x3u);
    set(MWS_STAT0, 0xFF);
    set(MWS_STAT1, 0xFFFFFFFF);
    set(MWS_STAT2, 0xFFFF);
    set(MWS_STAT3, 0xFF);
    uint32_t a, b, c, d;
    whal_mws_get_status(&a, &b, &c, &d);
    EXPECT_EQ(a, 0xF0u);
    EXPECT_EQ(b, 0x1FFFu);
    EXPECT_EQ(c, 0x0Fu);
    EXPECT_EQ(d, 0x3u);
}

}  // namespace

namespace {

TEST_F(CoexMws, TypeOneSendsWithABoundedPollAndDropsOnABusyRegister)
{
    whal_wci2_tx_type1(0x31);
    EXPECT_EQ(hw_chip::coex_modem_type1(), (std::vector<uint8_t>{0x31}));
    EXPECT_EQ(mws->t1_total, 1u);
    /* The byte never leaves: the poll ends at its limit, and the next byte
     * finds the register busy and is dropped. */
    hw_chip::coex_t1_hold_busy(true);
    whal_wci2_tx_type1(0x32);
    whal_wci2_tx_type1(0x33);
    hw_chip::coex_t1_hold_busy(false);
    EXPECT_EQ(hw_chip::coex_modem_type1(), (std::vector<uint8_t>{0x31, 0x32}));
    EXPECT_EQ(mws->t1_total, 2u);
    g_mws_ctx = nullptr;
    set(WCI2_T1_TX, 0);
    whal_wci2_tx_type1(0x34);
    EXPECT_EQ(hw_chip::coex_modem_type1().size(), 2u) << "no context: nothing sent";
}

TEST_F(CoexMws, PollDrainsOnlyAfterAFrameWithoutItsEndAndPollAnyAlways)
{
    hw_chip::coex_modem_send({0x10, 0x7E});
    whal_wci2_rx_poll();
    EXPECT_TRUE(g_bytes.empty()) << "flag bit 4 clear";
    whal_wci2_rx_poll_any();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x10, 0x7E}));
    g_bytes.clear();
    hw_chip::coex_modem_send({0x22});
    EXPECT_EQ(whal_wci2_rx_drain(), 1u);
    hw_chip::coex_modem_send({0x7E});
    whal_wci2_rx_poll();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x22, 0x7E}));
    EXPECT_EQ(mws->flags & 1u << 4, 0u) << "the end byte came";
}

TEST_F(CoexMws, LowFieldWritesOnAChangeOnly)
{
    struct kase {
        uint32_t value;
        uint32_t want;
    };
    mws->port_first = 0;
    for (const kase &c : {kase{3, 0x13}, kase{15, 0x1F}, kase{20, 4}, kase{31, 15}}) {
        SCOPED_TRACE(c.value);
        set(WCI2_PORTS, 0xFFFFFFE0u);
        whal_mws_set_low_field(c.value);
        EXPECT_EQ(reg(WCI2_PORTS), 0x7FE0u | c.want) << "bits 5-14 kept, 15-31 cleared";
        EXPECT_EQ(mws->port_first, c.value);
    }
    hw_model::write_log_clear();
    whal_mws_set_low_field(31);
    EXPECT_TRUE(writes_to(WCI2_PORTS).empty()) << "the value it has";
}

TEST_F(CoexMws, RegisterReadsAndTheMaskWordsWrittenBack)
{
    set(WCI2_DIR0_STATUS, 0xFE);
    set(WCI2_DIR1_STATUS, 0xFF);
    EXPECT_EQ(whal_mws_dir_status(0), 0u);
    EXPECT_EQ(whal_mws_dir_status(1), 1u);
    set(MWS_STATUS8, 0x1234);
    set(MWS_COUNTER, 0xABCDEF);
    EXPECT_EQ(whal_mws_read_status(), 0x34u);
    EXPECT_EQ(whal_mws_read_counter(), 0xCDEFu);
    whal_mws_irq_mask_init();
    EXPECT_EQ(reg(WCI2_IRQ_MASK0), 0x1FFFFu);
    EXPECT_EQ(reg(WCI2_IRQ_MASK1), 0x3FFu);
    mws->mask_a = 0x11;
    mws->mask_b = 0x22;
    mws->mask_c = 0x33;
    mws->mask_d = 0x44;
    whal_mws_restore_masks();
    EXPECT_EQ(reg(MWS_CTL0), 0x11u);
    EXPECT_EQ(reg(MWS_CTL1), 0x22u);
    EXPECT_EQ(reg(MWS_CTL2), 0x33u);
    EXPECT_EQ(reg(MWS_CTL3), 0x44u);
    whal_mws_set_mode(7);
    EXPECT_EQ(mws->mode, 7u);
}

TEST_F(CoexMws, WithoutAContextNothingIsWritten)
{
    g_mws_ctx = nullptr;
    hw_model::write_log_clear();
    EXPECT_EQ(whal_mws_dir_status(0), 255u);
    EXPECT_EQ(WHAL_MWS_WCI2_TYPE2(0x41), 0u);
    whal_mws_frame_enable(0, 1, 5);
    whal_mws_set_masks(1, 1, 1, 1);
    whal_mws_restore_masks();
    whal_mws_set_low_field(3);
    whal_mws_wci2_config(1);
    whal_mws_uart_ports_setup();
    whal_mws_restore_log_add(1);
    EXPECT_EQ(whal_wci2_rx_drain(), 0u);
    EXPECT_FALSE(hw_write_log::wrote_in(plat_main_window + COEX_BLOCK_FIRST, plat_main_window + COEX_BLOCK_END));
    EXPECT_EQ(hw_chip::rri_runs(), 0u);
}

}  // namespace

namespace {

TEST_F(CoexMws, ADrainTakesAtMostAFullFifoFromAModemThatNeverStops)
{
    std::vector<uint8_t> full(510, 0x31);
    full.push_back(0x7E);
    hw_chip::coex_modem_send(full);
    EXPECT_EQ(whal_wci2_rx_drain(), 0u);
    EXPECT_EQ(g_bytes, full) << "a full FIFO in one drain";

    g_bytes.clear();
    hw_chip::coex_modem_endless(true);
    EXPECT_EQ(whal_wci2_rx_drain(), 1u) << "stopped inside a frame";
    EXPECT_EQ(g_bytes.size(), 512u);
    EXPECT_EQ(g_frames, 1u);
    whal_wci2_rx_poll();
    EXPECT_EQ(g_bytes.size(), 1024u) << "the next poll goes on";
    EXPECT_EQ(whal_wci2_rx_busy, 0u);
    hw_chip::coex_modem_endless(false);
}

}  // namespace
