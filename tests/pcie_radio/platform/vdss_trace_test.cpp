// The trace port drivers against the chip model: the results before
// initialisation and without permission, the router's memory blocks and
// scatter-gather table, ports enabled hop by hop and disabled at their
// first hop, the controller operations' refusals, the first sink choice,
// the bounded flush, the missing main window and the address translation.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "chips/pcie/qdss.h"
#include "hw/hw_chip.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/pcie_trace.h"

using pcie_trace_test::fixture;
using pcie_trace_test::pages;
using pcie_trace_test::trace_init;

namespace {

// Runs the trace driver's calls and checks both their return codes and what they left in the
// simulated chip, read back through hw_chip. Tests that need a working driver call trace_init()
// first, with its default argument where tracing should be allowed. Memory blocks are added before
// the router is chosen as sink, because that choice programs its buffer registers from them. Ports
// and sinks reach the chip through the window based at pcie_axi_base, which one test takes away.
struct VdssTrace : fixture {};

// Reads the control register from the chip itself, so an expectation on it does not rest on what
// the driver reports.
uint32_t funnel(uint32_t i) { return hw_chip::reg_read(QDSS_FUNNEL_AT(i) + FUNNEL_CTRL); }

TEST_F(VdssTrace, EveryCallAnswersTwoBeforeInitialisationAndFiveWhenTracingIsNotAllowed)
{
    uint32_t out = 0;
    // One table serves both passes, so the same calls are judged in both states; the entries that
    // capture out by reference need it to outlive the table.
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"sink set", [] { return vdss_sink_set(0); }},
        {"sink get", [&] { return vdss_sink_get(&out); }},
        {"port enable", [] { return vdss_port_enable("port_phya"); }},
        {"port disable", [] { return vdss_port_disable("port_phya"); }},
        {"port state", [&] { return vdss_port_is_enabled("port_phya", &out); }},
        {"etm port", [] { return vdss_etm_port_set(1); }},
        {"memory add", [] { return vdss_etr_mem_add(0x4C000000u, 1, 8192); }},
        {"memory remove", [] { return vdss_etr_mem_remove(1); }},
        {"attach all", [] { return vdss_tmc_attach_all(true); }},
    };
    for (const auto &c : calls)
        EXPECT_EQ(c.second(), VDSS_ERR_NOT_INIT) << c.first;
    // Argument 0 initialises without the permission, so the refusal changes from "not initialised"
    // to "not allowed".
    trace_init(0);
    for (const auto &c : calls)
        EXPECT_EQ(c.second(), VDSS_ERR_NOT_ALLOWED) << c.first;
    EXPECT_EQ(vdss_trace_state(), 0u) << "the control state stays off-limits without permission";
    // Funnel 3 is where port_phya enters, so zero here shows that the refused enable wrote nothing
    // to it.
    EXPECT_EQ(funnel(3), 0u);
}

TEST_F(VdssTrace, MemoryBlocksCountTheirWholePagesAfterTheFirstBoundary)
{
    trace_init();
    struct row {
        uint32_t start, size;
        int want_rc;
        int32_t pages;
    };
    // A partial page at either end is lost. For 0x4C000010 and 8192 bytes the first boundary is
    // 0x4C001000 and the end 0x4C002010, which leaves 4112 bytes, so one page. 4095 bytes hold no
    // whole page and are refused, and the page count of an id that was not stored is -1.
    const row rows[] = {
        {0x4C000000u, 4095, VDSS_ERR_MEM, -1},
        {0x4C000000u, 4096, VDSS_OK, 1},
        {0x4C000010u, 8192, VDSS_OK, 1},
        {0x4C000FFFu, 4097, VDSS_OK, 1},
        {0x4C000000u, 65536, VDSS_OK, 16},
    };
    uint32_t id = 10;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.start << " " << std::dec << r.size);
        EXPECT_EQ(vdss_etr_mem_add(r.start, id, r.size), r.want_rc);
        EXPECT_EQ(vdss_etr_mem_pages(id), r.pages);
        // Advances after a refusal too, so the rows take ids 10 to 14 and the block removed below
        // as 11 is the 4096-byte one.
        id++;
    }
    EXPECT_EQ(vdss_etr_mem_remove(99), VDSS_ERR_MEM);
    EXPECT_EQ(vdss_etr_mem_remove(11), VDSS_OK);
    EXPECT_EQ(vdss_etr_mem_pages(11), -1);
}

TEST_F(VdssTrace, SeveralBlocksGiveTheRouterAScatterGatherTableInTheirFirstPages)
{
    trace_init();
    // 1,026 whole pages over two blocks: two table pages, 1,024 data pages.
    pages a(600 * 4096), b(426 * 4096 + 100);
    ASSERT_EQ(vdss_etr_mem_add(a.addr(), 1, 600 * 4096), VDSS_OK);
    ASSERT_EQ(vdss_etr_mem_add(b.addr(), 2, 426 * 4096 + 100), VDSS_OK);
    ASSERT_EQ(vdss_sink_set(VDSS_SINK_ETR), VDSS_OK);
    // Numbers the pages across both blocks: 599 is the last of a, 600 the first of b. The table
    // itself takes pages 0 and 1.
    auto page = [&](uint32_t i) { return i < 600 ? a.addr(i * 4096) : b.addr((i - 600) * 4096); };
    EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETR + TMC_DBALO), page(0));
    EXPECT_NE(hw_chip::reg_read(QDSS_TMC_ETR + TMC_AXICTL) & TMC_AXICTL_SG, 0u);
    // Table page 0: data pages 2.. in entries 0-1022, the link in 1023.
    EXPECT_EQ(a.word(0), (page(2) >> 8) | 2u);
    // An entry is the page address shifted right by 8 with a tag in the low bits, which page
    // alignment leaves free. Entry i holds page i + 2, so entry 1022 holds page 1024 and one data
    // page is left for the second table page.
    EXPECT_EQ(a.word(4 * 1022), (page(1024) >> 8) | 2u);
    EXPECT_EQ(a.word(4 * 1023), (page(1) >> 8) | 3u);
    // Table page 1: the last data page, marked last.
    EXPECT_EQ(a.word(4096), (page(1025) >> 8) | 1u);
    EXPECT_EQ(a.word(4096 + 4), 0u);
    // One block alone is given as it is, in words.
    ASSERT_EQ(vdss_etr_mem_remove(2), VDSS_OK);
    // The removal alone reprograms the router, with no new sink choice. 600 pages of 4096 bytes
    // are 600 * 1024 four-byte words.
    EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETR + TMC_DBALO), a.addr());
    EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETR + TMC_RSZ), 600u * 1024);
    EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETR + TMC_AXICTL) & TMC_AXICTL_SG, 0u);
}

TEST_F(VdssTrace, PortsEnableEveryHopAndDisableOnlyTheirFirst)
{
    trace_init();
    ASSERT_EQ(vdss_port_enable("port_phya"), VDSS_OK);
    ASSERT_EQ(vdss_port_enable("port_phyb"), VDSS_OK);
    // Each port has its own input bit here: port_phya bit 2, port_phyb bit 3.
    EXPECT_EQ(funnel(3), (1u << 2) | (1u << 3));
    ASSERT_EQ(vdss_port_disable("port_phya"), VDSS_OK);
    EXPECT_EQ(funnel(3), 1u << 3);
    // The later hops stay open: funnels 1 and 2 keep their bits after the disable, so port_phyb's
    // path is not cut along with port_phya.
    EXPECT_EQ(funnel(1), 1u << 3);
    EXPECT_EQ(funnel(2), 1u << 1);
    // Starts at a value that is neither answer, so a call that returns success without writing it
    // fails the check.
    uint32_t on = 9;
    ASSERT_EQ(vdss_port_is_enabled("port_phyb", &on), VDSS_OK);
    EXPECT_EQ(on, 1u);
    ASSERT_EQ(vdss_port_is_enabled("port_phya", &on), VDSS_OK);
    EXPECT_EQ(on, 0u);
    // Each funnel is locked again after its hop.
    for (uint32_t f : {1u, 2u, 3u}) {
        uint32_t lsr = 0;
        ASSERT_TRUE(hw_chip::qdss_host_read(QDSS_FUNNEL_AT(f) + QDSS_LSR, &lsr));
        EXPECT_EQ(lsr, QDSS_LSR_LOCKED) << f;
    }
    EXPECT_EQ(vdss_port_enable("port_umac_event"), VDSS_ERR_FAIL) << "an unknown port enables nothing";
    EXPECT_EQ(funnel(0), 0u);
}

TEST_F(VdssTrace, ControllerOperationsRefuseWhatTheirModeOrKindDoesNotAllow)
{
    trace_init();
    ASSERT_EQ(vdss_sink_set(VDSS_SINK_ETR), VDSS_OK);
    // Indexes 0 to 2 are the valid controllers, which is why index 3 is refused further down.
    const int32_t cx = vdss_tmc_index(0), etr = vdss_tmc_index(1), wlsx = vdss_tmc_index(2);
    uint8_t buf[64];
    uint32_t n = 0, v = 0;
    int32_t idx = 0;
    EXPECT_EQ(vdss_tmc_read(cx, buf, sizeof buf, &n), VDSS_TMC_ERR_READ_MODE) << "hardware FIFO";
    EXPECT_EQ(vdss_tmc_set_mode(cx, 3), VDSS_TMC_ERR_MODE);
    EXPECT_EQ(vdss_tmc_set_buffer(wlsx, 0x4C000000u, 16), VDSS_TMC_ERR_NOT_ETR);
    // 4096 is the first offset past a 4 KB register block; the TMC_DBALO read below shows that the
    // same controller does answer for an ordinary register.
    for (uint32_t off : {TMC_RRD, TMC_RWD, 4096u})
        EXPECT_EQ(vdss_tmc_reg_read(etr, off, &v), VDSS_TMC_ERR_INDEX) << off;
    EXPECT_EQ(vdss_tmc_reg_read(etr, TMC_DBALO, &v), 0);
    EXPECT_EQ(vdss_tmc_attach("DALDEVICEID_NOPE", &idx), VDSS_TMC_ERR_NAME);
    EXPECT_EQ(vdss_tmc_set_mode(3, 0), VDSS_TMC_ERR_INDEX);
    // In circular mode the on-chip buffer reads until its RAM runs dry.
    ASSERT_EQ(vdss_sink_set(VDSS_SINK_ETB), VDSS_OK);
    const uint32_t words[] = {0x11111111u, 0x22222222u, 0x33333333u};
    ASSERT_TRUE(hw_chip::qdss_chip_tmc_ram_load(QDSS_TMC_ETB_CX, words, 3));
    ASSERT_EQ(vdss_tmc_read(cx, buf, sizeof buf, &n), 0);
    // Three words give 12 bytes although the buffer has room for 64; byte 4 is the first of the
    // second word.
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(buf[4], 0x22);
}

TEST_F(VdssTrace, TheFirstSinkChoiceSucceedsAndAFlushPollsAtMost99Times)
{
    trace_init();
    EXPECT_EQ(vdss_sink_set(VDSS_SINK_ETB), VDSS_OK) << "the full attach sets the sink from 0xFF to 0 first";
    uint32_t sink = 9;
    ASSERT_EQ(vdss_sink_get(&sink), VDSS_OK);
    EXPECT_EQ(sink, VDSS_SINK_ETB);
    // Keeps the controller from ever reporting completion, so the flush has to end at its poll
    // limit.
    ASSERT_TRUE(hw_chip::qdss_chip_tmc_hold_busy(QDSS_TMC_ETB_CX, true));
    // Counted as a difference, since choosing the sink may already have read the status register.
    const uint32_t before = hw_chip::qdss_chip_sts_reads(QDSS_TMC_ETB_CX);
    EXPECT_EQ(vdss_tmc_flush(vdss_tmc_index(0), 2), VDSS_ERR_FAIL);
    EXPECT_LE(hw_chip::qdss_chip_sts_reads(QDSS_TMC_ETB_CX) - before, 100u);
    // The bit must be cleared on the failing path as well, or the timed-out flush would leave it
    // set in the controller.
    EXPECT_EQ(hw_chip::reg_read(QDSS_TMC_ETB_CX + TMC_FFCR) & TMC_FFCR_STOPONFL, 0u) << "stop-on-flush cleared";
    ASSERT_TRUE(hw_chip::qdss_chip_tmc_hold_busy(QDSS_TMC_ETB_CX, false));
    // The same controller flushes normally once it is released, so the timeout has no lasting
    // effect.
    EXPECT_EQ(vdss_tmc_flush(vdss_tmc_index(0), 3), 0);
}

TEST_F(VdssTrace, WithoutTheMainWindowEveryMappingFails)
{
    trace_init();
    // Cleared after initialisation, so the failures below come from the mapping and not from an
    // uninitialised driver.
    pcie_axi_base = 0;
    uint32_t va = 0;
    EXPECT_EQ(vdss_window_map(QDSS_TMC_ETR, &va), VDSS_ERR_FAIL);
    EXPECT_EQ(vdss_sink_set(VDSS_SINK_ETB), VDSS_ERR_FAIL);
    EXPECT_EQ(vdss_port_enable("port_phya"), VDSS_ERR_FAIL);
}

TEST_F(VdssTrace, AddressesTranslateByTheDomainsFixedRules)
{
    // Each translated range is tested at its first and last address and just past its end, where
    // the address comes back unchanged. The second range adds 0xD9000000 modulo 2^32: 0x0D0FFFFF
    // becomes 0xE60FFFFF, while 0x0D100000 stays as it is. No trace_init() is needed for this
    // call.
    const uint32_t rows[][2] = {
        {0x04000000u, 0xA4000000u},
        {0x049FFFFFu, 0xA49FFFFFu},
        {0x04A00000u, 0x04A00000u},
        {0x0C000000u, 0xE5000000u},
        {0x0D0FFFFFu, 0xE60FFFFFu},
        {0x0D100000u, 0x0D100000u},
        {0x00000000u, 0xE0000000u},
        {0x009FFFFFu, 0xE09FFFFFu},
        {0x00A00000u, 0x00A00000u},
        {0x13C47000u, 0x13C47000u},
    };
    for (const auto &r : rows)
        EXPECT_EQ(vdss_addr_translate(r[0]), r[1]) << std::hex << r[0];
}

}  // namespace
