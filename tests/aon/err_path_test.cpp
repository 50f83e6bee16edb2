// The error path's own rules, with the kernel, the watchdog and the SOL
// handler replaced by a recording double: callback registration and order,
// a fatal error inside a callback, the texts kept in the error record, and
// the final wait's four results.  Every test starts from the error path's
// reset (its test seam) and leaves it reset.
#include <gtest/gtest.h>

#include <csetjmp>
#include <map>
#include <string>
#include <vector>

#include "aon/aon_hw.h"
#include "aon/err/err.h"
#include "aon/err/testing/err_testing.h"
#include "kora/aon/aonk.h"

namespace {

std::map<uint32_t, uint32_t> g_regs;
std::vector<std::string> g_events;
uint64_t g_now;
int g_sol_fired;
jmp_buf g_stop;

std::string record_text(uint32_t at, uint32_t room)
{
    std::string s;
    for (uint32_t i = 0; i < room; i++) {
        uint32_t off = aon_hw::ERR_RECORD + ((at + i) & ~3u);
        char c = static_cast<char>(g_regs[off] >> (8 * ((at + i) & 3u)));
        if (c == '\0')
            return s;
        s.push_back(c);
    }
    return s + "(no terminator)";
}

uint32_t record_u16(uint32_t at)
{
    uint32_t w = g_regs[aon_hw::ERR_RECORD + (at & ~3u)];
    return (w >> (8 * (at & 3u))) & 0xFFFF;
}

}  // namespace

// The kernel and the neighbours of the error path.
uint32_t aonk_reg_read(uint32_t offset) { return g_regs[offset]; }
void aonk_reg_write(uint32_t offset, uint32_t value) { g_regs[offset] = value; }
void aonk_reg_write_fx(uint32_t offset, uint32_t value)
{
    g_regs[offset] = value;
    if (offset == aon_hw::ERR_START)
        g_events.push_back("error path starts");
}
uint64_t aonk_now_us(void) { return g_now; }
void aonk_busywait_us(uint32_t us) { g_now += us; }
uint32_t aonk_thread_self(void) { return 7; }
void aonk_log(const char *, uint32_t, const uint32_t *) {}
int aonk_irq_enable(uint32_t, int) { return 0; }
void aonk_fatal(void) { longjmp(g_stop, 1); }
void dog_kick(void) { g_events.push_back("kick"); }
void dog_final_stage(void) { g_events.push_back("final stage"); }
int err_sol_fired(void) { return g_sol_fired; }

namespace {

void cb0() { g_events.push_back("cb0"); }
void cb1() { g_events.push_back("cb1"); }
void cb3() { g_events.push_back("cb3"); }
void cb4() { g_events.push_back("cb4"); }

const std::string k_long_file(60, 'f');
const std::string k_long_msg = std::string(90, 'm');
const std::string k_inner_msg = std::string(85, 'i');
const err_const_type k_inner = {321, k_inner_msg.c_str(), k_long_file.c_str()};

void cb2_fails()
{
    g_events.push_back("cb2");
    g_now += 5;
    err_fatal(&k_inner, 4, 5, 6);
}

/* Each test starts with the error path as the program's start leaves it
 * (no callback, no record) and the doubles' state empty, and leaves them
 * so. */
class AonErrPath : public ::testing::Test {
protected:
    static void clear()
    {
        err_reset_for_test();
        g_regs.clear();
        g_events.clear();
        g_now = 0;
        g_sol_fired = 0;
    }
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
};

}  // namespace

TEST_F(AonErrPath, CallbacksRunInSlotOrderUntilOneFailsAndTextsKeepTheirTerminator)
{
    EXPECT_EQ(err_crash_cb_register(nullptr), ERR_CB_NULL);
    for (err_cb_fn cb : {cb0, cb1, cb2_fails, cb3, cb4})
        ASSERT_EQ(err_crash_cb_register(cb), 0);
    EXPECT_EQ(err_crash_cb_register(cb0), ERR_CB_FULL);

    g_events.clear();
    g_now = 1000;
    const err_const_type outer = {123, k_long_msg.c_str(), k_long_file.c_str()};
    if (setjmp(g_stop) == 0)
        err_fatal(&outer, 1, 2, 3);

    const std::vector<std::string> want = {
        "kick", "error path starts", "kick", "cb0", "kick", "cb1", "kick", "cb2", "kick"};
    EXPECT_EQ(g_events, want) << "the fatal inside cb2 skips cb3 and cb4";
    EXPECT_EQ(record_u16(4), 321u) << "the inner error's line";
    EXPECT_EQ(record_u16(6), ERR_FLAG_RUNNING | ERR_FLAG_RECURSION);
    EXPECT_EQ(record_u16(174), 0x7u) << "slots 0 to 2 ran";
    EXPECT_EQ(g_regs[aon_hw::ERR_RECORD + 8], 4u);
    EXPECT_EQ(record_text(44, 50), std::string(49, 'f'));
    EXPECT_EQ(record_text(94, 80), std::string(79, 'i'));
    EXPECT_EQ(g_regs[aon_hw::ERR_RECORD + 20], 1005u) << "the inner error's time";
}

TEST_F(AonErrPath, TheFinalWaitEndsOnSolDumpOrTimeOut)
{
    struct row {
        const char *what;
        int sol_fired;
        uint32_t sol_level;
        uint32_t dump;
        uint32_t result;
        uint64_t waited_us;
    };
    const row rows[] = {
        {"SOL fired before", 1, 1, 0, ERR_WAIT_SOL_FIRED, 0},
        {"SOL pending", 0, 0, 0, ERR_WAIT_SOL_PENDING, 0},
        {"dump complete", 0, 1, aon_hw::DUMP_DONE, ERR_WAIT_DUMP_DONE, 0},
        {"another dump word", 0, 1, aon_hw::DUMP_DONE + 1, ERR_WAIT_TIMEOUT, 1000000},
        {"nobody answers", 0, 1, 0, ERR_WAIT_TIMEOUT, 1000000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_events.clear();
        g_now = 0;
        g_sol_fired = r.sol_fired;
        g_regs[aon_hw::gpio_in(aon_hw::GPIO_SOL)] = r.sol_level;
        g_regs[aon_hw::DUMP_STATUS] = r.dump;
        EXPECT_EQ(err_final_wait(), r.result);
        EXPECT_EQ(g_now, r.waited_us);
        EXPECT_EQ(g_events.back(), "final stage");
        if (r.result == ERR_WAIT_TIMEOUT) {
            size_t kicks = 0;
            for (const auto &e : g_events)
                kicks += e == "kick";
            EXPECT_EQ(kicks, 10u) << "a kick every 1000 polls";
        }
    }
}
