/*
 * WLAN hardware register initialisation against the register model: the
 * restart driver's notification before the first register write, the whole
 * write sequence as the model's write log records it (golden), the fields
 * that keep their other bits, and a power domain that never comes up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/prd/wlsx_pd_user.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/platform_hw_reg.h"
#include "rootpd/prd.h"

namespace {

using hw_model::hw_write;

constexpr uint32_t W = 0xE5000000u;

/* The sequence from registers that all read 0, each write as the model
 * logged it (address, value written). */
const std::vector<hw_write> k_golden = {
    /* the first window values; PLL and reference-clock enables */
    {0xE5BBF000, 0x00021F48},
    {0xE5BBF014, 0x8D22C000},
    {0xE5BBF004, 0x00438300},
    {0xE5B901C4, 0x00000002},
    {0xE5B901C4, 0x00000003},
    {0xE5B90170, 0x00000004},
    {0xE5B90170, 0x00000404},
    /* PLL dividers, lock wait, clock gates */
    {0xE5B90090, 0x00001810},
    {0xE5B9008C, 0x00001428},
    {0xE5B901C4, 0x80000001},
    {0xE5B901C4, 0x80000005},
    {0xE5B90308, 0x0000001F},
    /* clock source fields */
    {0xE5B800F8, 0x00000000},
    {0xE5B800EC, 0x00000000},
    {0xE5B80114, 0x00000001},
    {0xE5B800FC, 0x00000001},
    {0xE5B800D0, 0x00000000},
    {0xE5B800E0, 0x00000003},
    {0xE5B80108, 0x00000003},
    {0xE5B80058, 0x00000000},
    {0xE5B80078, 0x00000003},
    {0xE5B8006C, 0x00000000},
    {0xE5B80080, 0x00000000},
    /* the two polled clock enables */
    {0xE5B80044, 0x00000100},
    {0xE5B80044, 0x00000107},
    {0xE5B80040, 0x00000001},
    {0xE5B800BC, 0x00000100},
    {0xE5B800BC, 0x00000101},
    {0xE5B800B8, 0x00000001},
    /* 22 clock branch enables */
    {0xE5B80100, 0x00000001},
    {0xE5B800D4, 0x00000001},
    {0xE5B80118, 0x00000001},
    {0xE5B800F0, 0x00000001},
    {0xE5B800F4, 0x00000001},
    {0xE5B800DC, 0x00000001},
    {0xE5B800E4, 0x00000001},
    {0xE5B800E8, 0x00000001},
    {0xE5B800B4, 0x00000001},
    {0xE5B8010C, 0x00000001},
    {0xE5B80098, 0x00000001},
    {0xE5B80094, 0x00000001},
    {0xE5B80064, 0x00000001},
    {0xE5B8007C, 0x00000001},
    {0xE5B80060, 0x00000001},
    {0xE5B8005C, 0x00000001},
    {0xE5B80084, 0x00000001},
    {0xE5B8008C, 0x00000001},
    {0xE5B80070, 0x00000001},
    {0xE5B80068, 0x00000001},
    {0xE5B80074, 0x00000001},
    {0xE5B80088, 0x00000001},
    /* 0xB60000 block fields */
    {0xE5B601E0, 0x00000001},
    {0xE5B601FC, 0x00000000},
    {0xE5B601AC, 0x00000000},
    {0xE5B600A4, 0x00000003},
    {0xE5B60090, 0x00000000},
    {0xE5B600AC, 0x00000000},
    {0xE5B600CC, 0x00000000},
    {0xE5B600EC, 0x00000000},
    {0xE5B6009C, 0x00000000},
    {0xE5B600DC, 0x00000003},
    {0xE5B60058, 0x00000000},
    {0xE5B6015C, 0x00000000},
    /* seven clocks of the 0xB60000 block */
    {0xE5B60148, 0x00000100},
    {0xE5B60148, 0x00000103},
    {0xE5B60144, 0x00000001},
    {0xE5B60044, 0x00000100},
    {0xE5B60044, 0x00000103},
    {0xE5B60040, 0x00000001},
    {0xE5B60204, 0x00000100},
    {0xE5B60204, 0x00000107},
    {0xE5B60200, 0x00000001},
    {0xE5B6010C, 0x00000100},
    {0xE5B6010C, 0x00000101},
    {0xE5B60108, 0x00000001},
    {0xE5B600B8, 0x00000100},
    {0xE5B600B8, 0x00000101},
    {0xE5B600B4, 0x00000001},
    {0xE5B60060, 0x00000100},
    {0xE5B60060, 0x00000107},
    {0xE5B6005C, 0x00000001},
    {0xE5B6208C, 0x00000002},
    {0xE5B62090, 0x00000002},
    {0xE5B60198, 0x00000100},
    {0xE5B60198, 0x00000103},
    {0xE5B60194, 0x00000001},
    {0xE5B61004, 0x00000000},
    /* branch enables, plain enables, last enable */
    {0xE5B60278, 0x00000001},
    {0xE5B60280, 0x00000001},
    {0xE5B6028C, 0x00000001},
    {0xE5B60288, 0x00000001},
    {0xE5B60284, 0x00000001},
    {0xE5B60248, 0x00000001},
    {0xE5B60258, 0x00000001},
    {0xE5B60240, 0x00000001},
    {0xE5B60234, 0x00000001},
    {0xE5B6023C, 0x00000001},
    {0xE5B60238, 0x00000001},
    {0xE5B60244, 0x00000001},
    {0xE5B601D4, 0x00000001},
    {0xE5B601F4, 0x00000001},
    {0xE5B601E8, 0x00000001},
    {0xE5B601E4, 0x00000001},
    {0xE5B601EC, 0x00000001},
    {0xE5B601F0, 0x00000001},
    {0xE5B601DC, 0x00000001},
    {0xE5B601F8, 0x00000001},
    {0xE5B601B8, 0x00000001},
    {0xE5B601B0, 0x00000001},
    {0xE5B60190, 0x00000001},
    {0xE5B600A8, 0x00000001},
    {0xE5B600D4, 0x00000001},
    {0xE5B600B0, 0x00000001},
    {0xE5B6007C, 0x00000001},
    {0xE5B600FC, 0x00000001},
    {0xE5B60104, 0x00000001},
    {0xE5B60098, 0x00000001},
    {0xE5B60094, 0x00000001},
    {0xE5B6008C, 0x00000001},
    {0xE5B600E8, 0x00000001},
    {0xE5B600E4, 0x00000001},
    {0xE5B60100, 0x00000001},
    {0xE5B60080, 0x00000001},
    {0xE5B60078, 0x00000001},
    {0xE5B60088, 0x00000001},
    {0xE5B600A0, 0x00000001},
    {0xE5B600F8, 0x00000001},
    {0xE5B600F4, 0x00000001},
    {0xE5B600D8, 0x00000001},
    {0xE5B60168, 0x00000001},
    {0xE5B6016C, 0x00000001},
    {0xE5B60160, 0x00000001},
    {0xE5B60140, 0x00000001},
    {0xE5B60250, 0x00000001},
    {0xE5B60254, 0x00000001},
    {0xE5B60124, 0x00000001},
    {0xE5B60174, 0x00000001},
    {0xE5B60170, 0x00000001},
    {0xE5B60218, 0x00000001},
    /* PLL off, reset release, 200 us, gate masks */
    {0xE5B90170, 0x00000000},
    {0xE5B9009C, 0x00000001},
    {0xE5B900D0, 0x00000B3F},
    {0xE5B900C0, 0x00000FFF},
    {0xE5B90014, 0x00000000},
    /* retention and power-domain timing fields */
    {0xE5B500C4, 0x00000219},
    {0xE5B500C8, 0x0007A120},
    {0xE5B500CC, 0x0000004F},
    {0xE5B500CC, 0x0000004F},
    {0xE5B500CC, 0x0000104F},
    {0xE5B500D4, 0x00000100},
    {0xE5B6012C, 0x00006000},
    {0xE5B6017C, 0x00006000},
    {0xE5B601C0, 0x00006000},
    {0xE5B60220, 0x00006000},
    {0xE5B60264, 0x00006000},
    {0xE5A40020, 0x00000002},
    {0xE5A40024, 0x00000001},
    {0xE5B601C0, 0x00003000},
    {0xE5B6017C, 0x80003000},
    {0xE5B6012C, 0x80003000},
    {0xE5B60220, 0x80003000},
    {0xE5B60264, 0x80003000},
    {0xE5B61030, 0x00000001},
    {0xE5B61030, 0x0000000F},
    {0xE5B682DC, 0x00000010},
    /* the power domains, then the pad and drive masks */
    {0xE5B601C0, 0x00003800},
    {0xE5B60220, 0x80003000},
    {0xE5B60264, 0x80003000},
    {0xE5B60220, 0x80003800},
    {0xE5B60264, 0x80003800},
    {0xE5B6017C, 0x80003000},
    {0xE5B6017C, 0x80003800},
    {0xE5B6012C, 0x80003000},
    {0xE5B6012C, 0x80003800},
    {0xE5A97648, 0x00000000},
    {0xE5B500D4, 0x00000000},
    {0xE5B500CC, 0x0000104F},
    {0xE5B500CC, 0x0000144F},
    {0xE5B50090, 0x00000001},
    {0xE5B50090, 0x00000001},
    {0xE5A8A098, 0x0000001F},
    {0xE5A8A09C, 0x0000001F},
    {0xE5A8A0A0, 0x0000001F},
    {0xE5A8A0A4, 0x0000001F},
    {0xE5A8A0A8, 0x0000001F},
    {0xE5A8A0AC, 0x0000001F},
    {0xE5A8A0B0, 0x0000001F},
    {0xE5A8A0B4, 0x0000001F},
    {0xE5A8A0B8, 0x0000001F},
    {0xE5A8A0BC, 0x0000001F},
    {0xE5A8A0C0, 0x0000001F},
    {0xE5A8A0C4, 0x0000001F},
    {0xE5A8A0C8, 0x0000001F},
    {0xE5A8A0CC, 0x0000001F},
    {0xE5A8A0D0, 0x0000001F},
    {0xE5A8A0D4, 0x0000001F},
    {0xE5A8A0D8, 0x0000001F},
    {0xE5A8A0DC, 0x0000001F},
    {0xE5A8A0E0, 0x0000001F},
    {0xE5A8A0E4, 0x0000001F},
    {0xE5A8A0E8, 0x0000001F},
    {0xE5A8A0EC, 0x0000001F},
    {0xE5A8A0F0, 0x0000001F},
    {0xE5A8A0F4, 0x0000001F},
    {0xE5A9F044, 0x00000000},
    {0xE59030C4, 0x0000001F},
    {0xE59030C8, 0x0000001F},
    {0xE59030CC, 0x0000001F},
    {0xE59030D0, 0x0000001F},
    {0xE59030D4, 0x0000001F},
    {0xE59030D8, 0x0000001F},
    {0xE59030DC, 0x0000001F},
    {0xE59030E0, 0x0000001F},
    {0xE5A40124, 0x00007C00},
    {0xE5A40128, 0x00007C00},
    {0xE5A4012C, 0x00007C00},
    {0xE5A40130, 0x00007C00},
    {0xE5A40134, 0x00007C00},
    {0xE5A40138, 0x00007C00},
    {0xE5A4013C, 0x00007C00},
    {0xE5A40140, 0x00007C00},
    /* 0xB6802C fields */
    {0xE5B6802C, 0x00100000},
    {0xE5B6802C, 0x00100000},
    {0xE5B6802C, 0x00900000},
    /* 0xBA0134 and the M3 reset bits */
    {0xE5BA0134, 0x00000000},
    {0xE5348010, 0x00000001},
    {0xE5348018, 0x00000001},
    /* the four control words, then the last window register */
    {0xA1028000, 0x00000105},
    {0xA1029000, 0x00000105},
    {0xA102A000, 0x00000105},
    {0xA1034000, 0x00000105},
    {0xE5B682F8, 0x00000008},
};

/* Notification calls seen when the first register write arrived. */
size_t g_prd_calls_at_first_write;
bool g_first_write_seen;

bool first_reg_write(uint32_t, uint32_t, void *)
{
    if (!g_first_write_seen) {
        g_first_write_seen = true;
        g_prd_calls_at_first_write = rootpd_prd_calls().size();
    }
    return false;   /* stored as a plain register */
}

class HwRegInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_model::wlss_installed());
        if (wlsx_pd_handle >= 0)
            kora_kvi_close(wlsx_pd_handle);
        rootpd_prd_reset();
        wlsx_pd_user_init();
        hw_model::reset();
        g_first_write_seen = false;
        g_prd_calls_at_first_write = 0;
    }
    void TearDown() override
    {
        for (uint32_t off : {0xB60220u, 0xB60264u, 0xB6017Cu, 0xB6012Cu})
            hw_model::wlss_power_hold_off(W + off, false);
        hw_model::remove_block(W + 0xBBF000u);
        kora_kvi_close(wlsx_pd_handle);
        wlsx_pd_handle = -1;
        rootpd_prd_reset();
        hw_model::reset();
    }
};

/* Prints the log in the table's form (for a deliberate change of the
 * sequence: HW_REG_GOLDEN_PRINT=1). */
void maybe_print(const std::vector<hw_write> &log)
{
    if (getenv("HW_REG_GOLDEN_PRINT") == nullptr)
        return;
    for (const hw_write &w : log)
        printf("    {0x%08X, 0x%08X},\n", w.addr, w.value);
}

TEST_F(HwRegInit, NotifiesTheRestartDriverThenWritesTheGoldenSequence)
{
    ASSERT_TRUE(hw_model::add_block({"first", W + 0xBBF000u, 4, nullptr, first_reg_write, nullptr}));

    EXPECT_EQ(platform_hw_reg_init(), 1u);

    std::vector<rootpd_prd_call> calls = rootpd_prd_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, (uint32_t)ROOTPD_PRD_NOTIFY);
    EXPECT_TRUE(calls[0].args.empty());
    ASSERT_TRUE(g_first_write_seen);
    EXPECT_EQ(g_prd_calls_at_first_write, 1u) << "the notification goes before any register";

    std::vector<hw_write> log = hw_model::write_log();
    maybe_print(log);
    ASSERT_EQ(log.size(), k_golden.size());
    for (size_t i = 0; i < log.size(); i++)
        ASSERT_EQ(log[i], k_golden[i]) << "write " << i << std::hex << " at 0x" << log[i].addr;

    /* The landmarks of the sequence, by position. */
    EXPECT_EQ(log[0], (hw_write{W + 0xBBF000u, 0x21F48u}));
    EXPECT_EQ(log[1], (hw_write{W + 0xBBF014u, 0x8D22C000u}));
    EXPECT_EQ(log[2], (hw_write{W + 0xBBF004u, 0x438300u}));
    const std::vector<hw_write> tail = {
        {W + 0xBA0134u, 0},          {W + 0x348010u, 1},          {W + 0x348018u, 1},
        {0xA1028000u, 0x105},        {0xA1029000u, 0x105},        {0xA102A000u, 0x105},
        {0xA1034000u, 0x105},        {0xE5B682F8u, 8},
    };
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(std::vector<hw_write>(log.end() - (long)tail.size(), log.end()), tail);
}

TEST_F(HwRegInit, FieldWritesKeepTheOtherBits)
{
    struct row {
        uint32_t off, before, after;
    };
    const row rows[] = {
        {0xB90090, 0xFFFF0000u, 0xFFFF1810u},   /* bits 0-15 = 6160 */
        {0xB800F8, 0xFFFFFFFFu, 0xFFFFFFF0u},   /* bits 0-3 = 0 */
        {0xB80058, 0xFFFFFFFFu, 0xFFFFFE00u},   /* bits 0-8 = 0 */
        {0xB601E0, 0xFFFFFFFEu, 0xFFFFFFFDu},   /* bits 0-1 = 1 */
        {0xB6208C, 0xFFFFFFFFu, 0xFFFFFFFBu},   /* bits 1-2 = 1 */
        {0xB6802C, 0x00000008u, 0x00900000u},   /* bits 19-21 = 2, bit 3 off, bits 22-25 = 2 */
        {0xA8A098, 0xFFFFFFFFu, 0x000003FFu},   /* (v & 0x3E0) | 0x1F */
        {0x9030E0, 0xFFFFFFFFu, 0x000007DFu},   /* (v & 0x7C0) | 0x1F */
        {0xA40140, 0xFFFFFFFFu, 0x00007C1Fu},   /* (v & 0x1F) | 0x7C00 */
        {0xA97648, 0xFFFFFFFFu, 0x00000FFEu},   /* &= 0xFFE */
        {0xB50090, 0xFFFFFFFFu, 0x000000FDu},   /* bit 0 set, then &= 0xFD */
    };
    for (const row &r : rows)
        hw_model::poke(W + r.off, r.before);
    platform_hw_reg_init();
    for (const row &r : rows)
        EXPECT_EQ(hwio_read(W + r.off), r.after) << std::hex << "0x" << r.off;
}

TEST_F(HwRegInit, PowerDomainThatNeverComesUpStillGetsItsEnableBit)
{
    ASSERT_TRUE(hw_model::wlss_power_hold_off(W + 0xB6017Cu, true));
    platform_hw_reg_init();

    std::vector<hw_write> log = hw_model::write_log();
    auto at = [&](uint32_t addr) {
        for (size_t i = 0; i < log.size(); i++)
            if (log[i].addr == addr && (log[i].value & (1u << 11)) != 0)
                return (long)i;
        return -1L;
    };
    long held = at(W + 0xB6017Cu);
    long next = at(W + 0xB6012Cu);
    ASSERT_GE(held, 0) << "bit 11 set although the domain stayed off";
    EXPECT_GT(next, held) << "the next domain follows";
    EXPECT_EQ(hwio_read(W + 0xB6017Cu) >> 31, 0u);
    EXPECT_EQ(hwio_read(W + 0xB6017Cu) & (1u << 11), 1u << 11);
    EXPECT_EQ(hwio_read(W + 0xB6012Cu) >> 31, 1u);
    EXPECT_EQ(log.back(), (hw_write{0xE5B682F8u, 8})) << "the sequence went on to its end";
}

}  // namespace
