/*
 * Bus-error monitors: the AHB time-out blocks' set-up and interrupt, the
 * fatal stop on a hung slave, and the NOC error logger.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "core/dal/dalprop.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/debug/abt.h"
#include "tests/platform/plat_test_util.h"

namespace {

using namespace plat_test;
using ::testing::ExitedWithCode;

// Ends a child without returning into the test runner. Failed expectations in a child are not
// counted by the parent, so they are turned into exit code 1. In the fatal cases, getting here
// means that the stop did not happen, and neither 0 nor 1 matches the fatal exit code.
[[noreturn]] void child_done()
{
    // _exit does not flush stdio buffers, so pending output has to be pushed out first.
    fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

/* Child side: the fatal descriptor and the text parameter 1 points to. */
void print_desc_and_name(const uint8_t *rec, size_t len)
{
    print_desc(rec, len);
    // A record too short to hold parameter 1 gets only its descriptor printed.
    if (len < EXIT_HEAD + ERR_PARAM1 + 4)
        return;
    // Copied bytewise because the record is a plain byte buffer with no promise of alignment. The
    // value is a 32-bit address that means something only inside the stopping process, so the text
    // must be printed here and not by the parent.
    uint32_t p1;
    memcpy(&p1, rec + EXIT_HEAD + ERR_PARAM1, sizeof(p1));
    const char *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(p1));
    fprintf(stderr, "slave=<%s>\n", name != nullptr ? name : "");
}

/* Child side: the device framework with the interrupt controller. */
void dal_setup()
{
    // The property list is built only if none is registered yet, so repeated calls do not register
    // it twice.
    if (devcfg_find_props(0) == nullptr) {
        devcfg_list_create();
        devcfg_register_image_props();
    }
    // The lists are emptied first so that the registration below starts from a known state.
    std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
    DALSYSCMN_SetDevCfgTables(&devcfg_image_props, &gDALModDriverInfoList);
    // A failed ASSERT leaves only this helper, not its caller. The failure still counts, because
    // child_done turns it into exit code 1.
    ASSERT_EQ(DALSYSCMN_RegisterModDriverList(), DAL_SUCCESS);
}

class BusErr : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        // Each block starts out identified; a test that wants one skipped overwrites that block's
        // id.
        for (uint32_t b = 0; b < hw_model::ABT_BLOCKS; b++)
            hw_model::abt_block_id_set(b, hw_model::ABT_ID_VALUE);
    }
    void TearDown() override
    {
        // The simulated process id outlives the fixture, so the 3 set by one test must be put back
        // to 2 for those that follow.
        kora_sim::set_process_id(2);
        for (uint32_t b = 0; b < hw_model::ABT_BLOCKS; b++)
            hw_model::abt_block_id_set(b, hw_model::ABT_ID_VALUE);
    }
};

TEST_F(BusErr, OtherProcessSetsUpNothing)
{
    kora_sim::set_process_id(3);
    // Emptied so that the log can hold only writes made by abt_init.
    hw_model::write_log_clear();
    abt_init();
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(abt_register_interrupt(abt_cfg_get()), 0);
    EXPECT_EQ(abt_intr_flags_get(), 0u);
}

TEST_F(BusErr, ImageConfigurationHasFourSlaves)
{
    // Other tests here rely on these values: the time-out of 128 is looked for in the debug
    // block's register at 0x0C, and the mask of 8 in the interrupt enable and clear registers.
    const abt_cfg *c = abt_cfg_get();
    ASSERT_EQ(c->slave_count, 4u);
    EXPECT_STREQ(c->slaves[2].name, "WLSX_DBG_TSLV");
    EXPECT_EQ(c->slaves[2].slave_bit, 2u);
    EXPECT_EQ(c->slaves[2].timeout_value, 128u);
    EXPECT_EQ(c->slaves[3].noc_entry, 1u);
    EXPECT_EQ(c->slaves[3].intr_mask, 8u);
    EXPECT_EQ(c->plat->intr_num, 6u);
    EXPECT_STREQ(c->plat->name, "UMACNOC");
}

// Runs in a child because the set-up changes process-wide state: the driver lists and the
// interrupt flags, which OtherProcessSetsUpNothing expects to be 0. Masking the low 12 bits of a
// write's address gives its 4 KiB block, so a write to any register of the unidentified block 1 is
// caught.
TEST_F(BusErr, InitProgramsGoodBlocksAndRegistersInterruptSix)
{
    // In this style the child starts the test binary afresh and runs just this test, so the device
    // framework is set up in a clean process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dal_setup();
            /* The APB slave's block does not identify itself. */
            hw_model::abt_block_id_set(1, 0x12345678);
            abt_init();
            const uint32_t dbg = hw_model::ABT_BLOCK_BASE + 0x2000;
            EXPECT_EQ(hw_model::peek(dbg + 0x0C), 128u);
            EXPECT_EQ(hw_model::peek(dbg + 0x10), 1u);
            EXPECT_EQ(hw_model::peek(dbg + 0x18), 1u);
            EXPECT_EQ(hw_model::peek(dbg + 0x1C), 1u);
            EXPECT_EQ(hw_model::peek(dbg + 0x04), 2u);
            const uint32_t apb = hw_model::ABT_BLOCK_BASE + 0x1000;
            for (const hw_model::hw_write &w : hw_model::write_log())
                EXPECT_NE(w.addr & ~0xFFFu, apb) << "a block that is not identified is left alone";
            /* Status enables: bits 10, 9 and 2; the NOC entry's mask. */
            EXPECT_EQ(hw_model::peek(ABT_STATUS_EN0), (1u << 10) | (1u << 9) | (1u << 2));
            EXPECT_EQ(hw_model::peek(ABT_INTR_ENABLE) & 8u, 8u);
            EXPECT_EQ(abt_intr_flags_get(), (1u << 24) | 2u);
            /* The NOC logger was programmed. */
            EXPECT_EQ(hw_model::peek(NOC_ERR_REG_BASE + NOC_ERR_FAULTEN), 1u);
            EXPECT_EQ(hw_model::peek(NOC_ERR_REG_BASE + NOC_ERR_LOGMASK), 0xFFu);
            child_done();
        },
        ExitedWithCode(0), "");
}

TEST_F(BusErr, IsrWithoutTimeoutChecksNocAndAcknowledges)
{
    /* Slave 1's status bit is set but its block is not identified: skipped. */
    hw_model::abt_block_id_set(1, 0);
    // The first argument picks the block and the second the status bit, so the handler sees bit 9
    // pending for block 1.
    hw_model::abt_block_timeout(1, 9);
    // Returning at all is part of the test: with the block skipped and no NOC error pending, the
    // handler must not stop the system.
    abt_isr();
    EXPECT_EQ(hw_model::peek(ABT_INTR_CLEAR) & 8u, 8u);
    EXPECT_EQ(hw_model::peek(hw_model::ABT_BLOCK_BASE + 0x1000 + 0x20), 1u) << "not cleared";
}

// The recorded message keeps its %s unexpanded, so the slave's name is found only through
// parameter 1. The exit hook follows that pointer while the child is still alive.
TEST_F(BusErr, HungDebugSlaveStopsWithItsName)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_desc_and_name);
            hw_model::abt_block_timeout(2, 2);
            abt_isr();
            child_done();
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<ABTimeout: AHB Bus hang is detected, Slave: %s !!!> file=<abt>\nslave=<WLSX_DBG_TSLV>");
    host::exit_record r = read_record(rec);
    EXPECT_EQ(r.status, EXIT_STATUS);
    EXPECT_EQ(r.u32(ERR_FLAGS), FLAGS_RECORDED);
}

/* ---- NOC ------------------------------------------------------------------------------- */

uint32_t cb_not_fatal(const uint32_t *) { return 0; }
// Its answer differs from that of cb_not_fatal, so the test can tell which of the two was asked.
uint32_t cb_other(const uint32_t *) { return 1; }

// The slot belongs to the first callback until that same callback is deregistered: a second
// registration returns 0, and so does deregistering a function that does not hold the slot.
TEST_F(BusErr, NocCallbackSlotTakesOne)
{
    EXPECT_EQ(noc_error_cb_register(cb_not_fatal), 1);
    EXPECT_EQ(noc_error_cb_register(cb_other), 0);
    EXPECT_EQ(noc_error_cb_deregister(cb_other), 0);
    /* The first callback decides: not fatal, the logger is cleared. */
    hw_model::poke(NOC_ERR_REG_BASE + NOC_ERR_ERRVLD, 1);
    // Runs in the test process itself, since a callback answering 0 must let the check return.
    noc_error_check();
    EXPECT_EQ(hw_model::peek(NOC_ERR_REG_BASE + NOC_ERR_ERRCLR), 1u);
    // Frees the slot as well, because the next test needs it empty; deregistering once more finds
    // nothing and returns 0.
    EXPECT_EQ(noc_error_cb_deregister(cb_not_fatal), 1);
    EXPECT_EQ(noc_error_cb_deregister(cb_not_fatal), 0);
}

TEST_F(BusErr, NocErrorWithoutCallbackIsFatal)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            hw_model::poke(NOC_ERR_REG_BASE + NOC_ERR_ERRLOG1_LO, 0x1111);
            hw_model::poke(NOC_ERR_REG_BASE + NOC_ERR_ERRLOG2_LO, 0x2222);
            hw_model::poke(NOC_ERR_REG_BASE + NOC_ERR_ERRVLD, 1);
            noc_error_check();
            child_done();
        },
        ExitedWithCode(EXIT_CODE_FATAL), "desc line=[0-9]+ msg=<NOC ERROR DETECTED.> file=<abt>\n");
    host::exit_record r = read_record(rec);
    EXPECT_EQ(r.status, EXIT_STATUS);
    // Parameter 1 is the NOC's index, and parameters 2 and 3 carry the low words of error logs 1
    // and 2 written in the child.
    EXPECT_EQ(r.u32(ERR_PARAM1), 0u) << "NOC index";
    EXPECT_EQ(r.u32(ERR_PARAM2), 0x1111u);
    EXPECT_EQ(r.u32(ERR_PARAM3), 0x2222u);
}

}  // namespace
