// The attached chip's own registers through the PCIe window: the host
// interrupt's three writes and the host peer's line, the interrupt
// engine's count and time stamps, the board-data version field with its
// locks and programming cycle, the temperature-sensor calibration fuses and
// the pin controller's packing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kora/kora.h"
#include "tests/support/ext_chip_rig.h"

namespace ext_attach_ops {

using ext_rig::win_access;

// Shared start for the fixture's tests: the log is emptied after the base set-up, so whatever that
// set-up recorded can't be counted in a test that compares the log as a whole.
struct AttachOps : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_ext::log_clear();
    }
};

TEST_F(AttachOps, AHostInterruptIsThreeWritesInOrderAndReachesTheHost)
{
    for (uint32_t i : {0u, 3u, 7u}) {
        SCOPED_TRACE(i);
        // Emptied for each i because the comparison below covers the whole log: an extra, missing
        // or reordered access fails it. The list of raised host interrupts outlives this clear,
        // which is why all three are still there after the loop.
        hw_ext::log_clear();
        pcie_send_ipc_spare_int(i);
        // For i = 3 the trigger write is 0x10 at offset 36 from its base, then index 96, then
        // sequence 4.
        const std::vector<win_access> want = {
            {EXT_PCIE_HOST_INT_TRIG + 12 * i, 1u << (i + 1), true},
            {EXT_PCIE_HOST_INT_INDEX, i * 32, true},
            {EXT_PCIE_HOST_INT_SEQ, i + 1, true},
        };
        EXPECT_EQ(ext_rig::window_log(), want);
    }
    EXPECT_EQ(hw_ext::host_interrupts(), (std::vector<uint32_t>{0, 3, 7}));
}

// The acknowledge and handler callbacks capture nothing, so they report through these two globals;
// the order is cleared before each row.
std::vector<std::string> g_ie_order;
uint64_t g_ie_handler_at;

TEST_F(AttachOps, TheInterruptEngineCountsStampsAndAcknowledgesFirstOnlyForTrigger1)
{
    struct row {
        uint8_t trigger, no_late_ack;
        std::vector<std::string> order;
    };
    // Trigger 1 acknowledges before the handler, whatever no_late_ack says. Triggers 0 and 2
    // acknowledge after it, and the row with no_late_ack set on trigger 0 gets no acknowledge at
    // all.
    const row rows[] = {
        {1, 0, {"ack", "handler"}},
        {0, 0, {"handler", "ack"}},
        {2, 0, {"handler", "ack"}},
        {0, 1, {"handler"}},
        {1, 1, {"ack", "handler"}},
    };
    ie_intr_ack = [](uint32_t) { g_ie_order.push_back("ack"); };
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.trigger));
        SCOPED_TRACE(int(r.no_late_ack));
        // A reference into the live table, so the count and stamps the service writes show up
        // here. Resetting the record for each row makes the count start from zero.
        ie_intr_rec &rec = ie_intr_tbl[5];
        rec = ie_intr_rec{};
        rec.trigger = r.trigger;
        rec.no_late_ack = r.no_late_ack;
        rec.handler = [](uint32_t) {
            g_ie_order.push_back("handler");
            /* The handler runs until the counter has moved on. */
            const uint64_t t0 = kora_cycles_get();
            // Leaving only on a changed counter makes g_ie_handler_at strictly later than t0, and
            // so later than the start stamp; otherwise the strict comparison below could fail on
            // two equal readings.
            while ((g_ie_handler_at = kora_cycles_get()) == t0) {
            }
        };
        g_ie_order.clear();
        const uint64_t before = kora_cycles_get();
        // Serviced twice to show that the count accumulates while the stamps are overwritten:
        // g_ie_handler_at then belongs to the second service.
        IE_ServiceInterrupt(5);
        IE_ServiceInterrupt(5);
        EXPECT_EQ(rec.count, 2u);
        EXPECT_GE(rec.start, before);
        // The end stamp is compared with the low 32 bits of the start, hence the cast.
        EXPECT_GE(rec.end, static_cast<uint32_t>(rec.start));
        /* The start stamp before the handler of the second service, the end
         * stamp after it. */
        EXPECT_LT(rec.start, g_ie_handler_at);
        EXPECT_GE(rec.end, static_cast<uint32_t>(g_ie_handler_at));
        std::vector<std::string> twice = r.order;
        twice.insert(twice.end(), r.order.begin(), r.order.end());
        EXPECT_EQ(g_ie_order, twice);
    }
    IE_ServiceInterrupt(IE_INTR_COUNT); /* past the table: nothing */
    // The hook is global, so it is taken out before another test can run with it.
    ie_intr_ack = nullptr;
}

TEST_F(AttachOps, TheVersionFieldsLocksAndProgrammingCycle)
{
    struct row {
        const char *name;
        bool write_locked;
        hw_ext::prog_fault fault;
        int want;
        uint32_t field_after;
    };
    // Only the lock keeps the field from changing: a cycle that never finishes or reports an error
    // returns its code, yet the new low half is already in the field.
    const row rows[] = {
        {"programmed", false, hw_ext::prog_fault::none, 0, 0xABCD1234u},
        {"locked", true, hw_ext::prog_fault::none, 5, 0xABCD0000u},
        {"never done", false, hw_ext::prog_fault::never_done, 14, 0xABCD1234u},
        {"error bit", false, hw_ext::prog_fault::error, 13, 0xABCD1234u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The upper half is non-zero to show that the write merges: 0xABCD0000 with 0x1234 gives
        // 0xABCD1234.
        hw_ext::window_poke(EXT_PCIE_BDF_VER, 0xABCD0000u);
        hw_ext::window_poke(EXT_PCIE_WRITE_LOCK, r.write_locked ? EXT_PCIE_LOCK_BIT : 0);
        // A non-zero mask, so that a cycle which left it at 0 would be noticed after the exit
        // sequence.
        hw_ext::window_poke(EXT_PCIE_PROG_INT_MASK, 0x3E22B6Cu ^ 0x5A5A5A5Au);
        hw_ext::window_poke(EXT_PCIE_PROG_STATUS, 0);
        hw_ext::set_prog_fault(r.fault);
        hw_ext::log_clear();
        EXPECT_EQ(plat_bdf_ver_write(0x1234), r.want);
        EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_BDF_VER), r.field_after);
        const std::vector<win_access> log = ext_rig::window_log();
        if (r.write_locked) {
            /* The lock's read alone. */
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].ofs, EXT_PCIE_WRITE_LOCK);
            continue;
        }
        // The exit sequence ran: programming off, the mask restored, the
        // configuration idle.
        EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_PROG_INT_MASK), 0x3E22B6Cu ^ 0x5A5A5A5Au);
        EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_PROG_CMD), 0u);
        EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_PROG_ENABLE) & EXT_PCIE_PROG_ENABLE_BIT, 0u);
        EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_PROG_CFG), EXT_PCIE_PROG_CFG_ARM_BIT);
        size_t polls = 0;
        // Counts only reads of the status register. A cycle that never finishes uses up the whole
        // poll limit; success and the error bit both end at the first read.
        for (const win_access &a : log)
            polls += !a.write && a.ofs == EXT_PCIE_PROG_STATUS;
        EXPECT_EQ(polls, r.fault == hw_ext::prog_fault::never_done ? PLAT_BDF_VER_POLLS : 1u);
    }
    hw_ext::set_prog_fault(hw_ext::prog_fault::none);
    // Reading: null out, locked, the low 16 bits.
    uint32_t v = 0;
    EXPECT_EQ(plat_bdf_ver_read(nullptr), 1);
    hw_ext::window_poke(EXT_PCIE_READ_LOCK, EXT_PCIE_LOCK_BIT);
    EXPECT_EQ(plat_bdf_ver_read(&v), 5);
    hw_ext::window_poke(EXT_PCIE_READ_LOCK, 0);
    // Reads what the last row of the loop left, 0xABCD1234, so this check depends on that row
    // having written the field.
    EXPECT_EQ(plat_bdf_ver_read(&v), 0);
    EXPECT_EQ(v, 0x1234u);
}

// The bad interleaving: one cycle saves 0x77 and writes 0, the other saves that 0, the first
// restores 0x77 and the second then restores 0. The version field isn't checked, since either
// thread may finish last.
TEST_F(AttachOps, TwoProgrammingCyclesAtOnceKeepTheMaskTheyFound)
{
    hw_ext::window_poke(EXT_PCIE_PROG_INT_MASK, 0x77u);
    std::thread other([] { EXPECT_EQ(plat_bdf_ver_write(0x1111), 0); });
    EXPECT_EQ(plat_bdf_ver_write(0x2222), 0);
    other.join();
    /* Without the cycle's lock one cycle saves the 0 the other wrote. */
    EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_PROG_INT_MASK), 0x77u);
}

// Installs its own image slot instead of using the fixture, and must uninstall it at the end. The
// empty log shows that set and get touch no register here; the value is held by the root domain's
// driver.
TEST(AttachOpsDomain2, GetAndSetGoToTheRootDomainsDriver)
{
    static const fw_image_slot k_pd2 = {2, 0, 0, 0, 0x18000000u, 2};
    ext_rig::install(k_pd2);
    hw_ext::log_clear();
    EXPECT_EQ(plat_bdf_ver_set(0x4321), 0);
    uint32_t v = 0;
    EXPECT_EQ(plat_bdf_ver_get(&v), 0);
    EXPECT_EQ(v, 0x4321u);
    EXPECT_EQ(rootpd_pcie_host_bdf_ver(), 0x4321u);
    EXPECT_TRUE(hw_ext::log().empty());
    ext_rig::uninstall();
}

TEST_F(AttachOps, CalibrationModeForEveryFuseValueAndTheSensorOffsets)
{
    const uint32_t want_mode[8] = {0, 3, 1, 2, 2, 0, 4, 0};
    for (uint32_t f = 0; f < 8; f++) {
        SCOPED_TRACE(f);
        // The fuse value sits in bits 1 to 3, and every other bit is set to show it is ignored: f
        // = 6 pokes 0xFFFFFFFD and must give mode 4.
        hw_ext::window_poke(EXT_PCIE_TSENS_FUSE0, f << 1 | 1u | 0xFFFFFFF0u);
        EXPECT_EQ(tsens_fuse_get_cal_mode(0), want_mode[f]);
        EXPECT_EQ(tsens_fuse_get_cal_mode(1), 0u);
    }
    // Each sensor's offset from its own bits: sensor s gets the value s + 3.
    struct at {
        uint32_t reg, shift;
    };
    // Sensors 8 and 9 are swapped in the last word, at shifts 20 and 15. The values 3 to 12 are
    // all different, so reading a neighbour's field fails.
    const at bits[10] = {{EXT_PCIE_TSENS_FUSE0, 24},
                         {EXT_PCIE_TSENS_FUSE1, 1},
                         {EXT_PCIE_TSENS_FUSE1, 6},
                         {EXT_PCIE_TSENS_FUSE1, 11},
                         {EXT_PCIE_TSENS_FUSE1, 16},
                         {EXT_PCIE_TSENS_FUSE2, 0},
                         {EXT_PCIE_TSENS_FUSE2, 5},
                         {EXT_PCIE_TSENS_FUSE2, 10},
                         {EXT_PCIE_TSENS_FUSE2, 20},
                         {EXT_PCIE_TSENS_FUSE2, 15}};
    // Fills the base bits, 4 to 23, around which sensor 0's offset is then added at bit 24. The
    // two bases come out as 0 and 0x2AF.
    uint32_t words[3] = {0x00ABC000u & 0x00FFFFF0u, 0, 0};
    for (uint32_t s = 0; s < 10; s++)
        words[bits[s].reg == EXT_PCIE_TSENS_FUSE0   ? 0
              : bits[s].reg == EXT_PCIE_TSENS_FUSE1 ? 1
                                                    : 2] |= (s + 3) << bits[s].shift;
    hw_ext::window_poke(EXT_PCIE_TSENS_FUSE0, words[0]);
    hw_ext::window_poke(EXT_PCIE_TSENS_FUSE1, words[1]);
    hw_ext::window_poke(EXT_PCIE_TSENS_FUSE2, words[2]);
    for (uint32_t s = 0; s < 10; s++)
        EXPECT_EQ(tsens_fuse_get_sensor_offset(0, s), s + 3) << s;
    EXPECT_EQ(tsens_fuse_get_sensor_offset(0, 10), 0u);
    EXPECT_EQ(tsens_fuse_get_sensor_offset(1, 0), 0u);
    EXPECT_EQ(tsens_fuse_get_base(0, 0), (words[0] >> 4) & 0x3FFu);
    EXPECT_EQ(tsens_fuse_get_base(0, 1), (words[0] >> 14) & 0x3FFu);
}

TEST_F(AttachOps, PinPackingAndItsRefusals)
{
    struct row {
        uint32_t pin, word;
        uint32_t want;
    };
    // Each row sets a single field, so a misplaced one shows. For pin 5, bit 9 of the word moves
    // to bit 14 and the pin number goes in from bit 4: 0x4050.
    const row rows[] = {
        {0, 0x3Cu, 0xFu},                                                 /* function */
        {5, 0x200u, 5u << 4 | 1u << 14},                                  /* direction */
        {7, 0x3u, 7u << 4 | 3u << 15},                                    /* pull */
        {EXT_PIN_COUNT - 1, 0x1C0u, (EXT_PIN_COUNT - 1) << 4 | 7u << 17}, /* drive */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.pin);
        hw_ext::window_poke(EXT_PCIE_PIN_CFG + 32 * r.pin, r.word);
        // Only bit 1 is set, so an output of 1 proves that bit is the one read, not bit 0.
        hw_ext::window_poke(EXT_PCIE_PIN_IO + 32 * r.pin, 2u);
        uint32_t out = 0;
        EXPECT_EQ(tlmm_pin_get_config(nullptr, r.pin, &out), 0);
        EXPECT_EQ(out, r.want);
        EXPECT_EQ(tlmm_pin_get_output(nullptr, r.pin, &out), 0);
        EXPECT_EQ(out, 1u);
    }
    uint32_t out = 0;
    // Cleared so that the empty log at the end proves a null result pointer or a pin past the last
    // is refused before any register is touched.
    hw_ext::log_clear();
    EXPECT_EQ(tlmm_pin_get_config(nullptr, 1, nullptr), -1);
    EXPECT_EQ(tlmm_pin_get_output(nullptr, 1, nullptr), -1);
    EXPECT_EQ(tlmm_pin_get_config(nullptr, EXT_PIN_COUNT, &out), -1);
    EXPECT_EQ(tlmm_pin_get_output(nullptr, EXT_PIN_COUNT, &out), -1);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_attach_ops
