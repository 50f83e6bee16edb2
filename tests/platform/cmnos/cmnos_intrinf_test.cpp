/*
 * Interrupt attachment: the configuration table, what each id registers
 * with the interrupt controller and in the routing registers, the arrival
 * statistics, the enabled mask, the multiplexer and ids out of range.
 *
 * In this process the controller is a recording interface table of the
 * test's own, handed to the module through its attach hook, so that every
 * flag and name the module passes can be checked without starting service
 * threads.  The path through the real controller and a WLAN thread runs in
 * cmnos_intrinf_e2e_test.cpp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dal/dal_interrupt.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/plat_test_util.h"

using ::testing::ExitedWithCode;

namespace {

/* ---- a recording controller ---------------------------------------------------- */

struct reg_call {
    DalDeviceHandle *h;
    uint32_t slot;      /* 9 common, 10 private, 13 done */
    uint32_t intr;
    DALISR isr;
    // Kept so that a test can call isr(ctx) itself, just as the controller would on an arrival.
    void *ctx;
    uint32_t flags;
    std::string name;
};

std::vector<reg_call> g_calls;
// Setting this to an error makes fake_attach fail, which the fatal test uses.
DALResult g_attach_result = DAL_SUCCESS;
// Handles are given out in order and never taken back. SetUp starts again at the first, so one
// test can attach at most 16.
DalDeviceHandle g_handles[16];
uint32_t g_handles_used;
// SetUp fills three slots and the rest stay null, so the module can call nothing but the two
// registrations and "done" on these handles.
DalSlotFn g_vtbl[DAL_LOCAL_VTBL_LEN];

// Records the arguments and reports success. The ISR is never called from here, so a test decides
// when an arrival happens.
DALResult fake_register_isr(uint32_t, DalDeviceHandle *h, DALInterruptID intr, DALISR isr, DALISRCtx ctx,
                            uint32_t flags)
{
    g_calls.push_back({h, 9, intr, isr, ctx, flags, ""});
    return DAL_SUCCESS;
}

DALResult fake_register_ist(uint32_t, DalDeviceHandle *h, DALInterruptID intr, DALISR isr, DALISRCtx ctx,
                            uint32_t flags, const char *name)
{
    // A std::string can't be built from a null pointer, so a missing name is recorded as a visible
    // marker.
    g_calls.push_back({h, 10, intr, isr, ctx, flags, name ? name : "(null)"});
    return DAL_SUCCESS;
}

DALResult fake_done(uint32_t, DalDeviceHandle *h, DALInterruptID intr)
{
    g_calls.push_back({h, 13, intr, nullptr, nullptr, 0, ""});
    return DAL_SUCCESS;
}

// Refuses a wrong device id or version and a 17th handle, so a module that asked for another
// device would fail its attach.
DALResult fake_attach(DALDEVICEID dev_id, uint32_t version, DalDeviceHandle **handle)
{
    if (dev_id != DALINTRCTRL_DEVICE_ID || version != DALINTRCTRL_VERSION || g_handles_used == 16)
        return DAL_ERROR;
    if (g_attach_result != DAL_SUCCESS)
        return g_attach_result;
    DalDeviceHandle *h = &g_handles[g_handles_used++];
    h->dwDalHandleId = DALDEVICE_LOCAL_HANDLE_ID;
    // The handle carries the test's own table, which is what brings calls made on it to the fakes
    // above.
    h->pVtbl = reinterpret_cast<const DalDevice *>(g_vtbl);
    h->dwVtblLen = DAL_LOCAL_VTBL_LEN;
    *handle = h;
    return DAL_SUCCESS;
}

// Memory for the module's allocations. Its start also serves as a stray ISR context in the
// out-of-range test.
alignas(64) uint8_t g_soc[1u << 20];

std::vector<uint32_t> g_inline_runs;
// An inline handler that notes the id it was run for, so a test can check both the order and the
// number of runs.
void inline_rec(uint32_t irq) { g_inline_runs.push_back(irq); }

class CmnosIntr : public ::testing::Test {
protected:
    // The order matters: the table and the arena have to be ready and the attach hook in place
    // before cmnos_intr_init runs, or the module would go to the real controller.
    void SetUp() override
    {
        g_vtbl[DALINTRCTRL_SLOT_REGISTER_ISR] = reinterpret_cast<DalSlotFn>(fake_register_isr);
        g_vtbl[DALINTRCTRL_SLOT_REGISTER_IST] = reinterpret_cast<DalSlotFn>(fake_register_ist);
        g_vtbl[DALINTRCTRL_SLOT_INTERRUPT_DONE] = reinterpret_cast<DalSlotFn>(fake_done);
        g_calls.clear();
        g_inline_runs.clear();
        g_handles_used = 0;
        g_attach_result = DAL_SUCCESS;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        hw_model::intr_route_install();
        // The routing registers are cleared so that any bit found set later was set by the test.
        for (uint32_t g = 0; g < CMNOS_INTR_ROUTE_GROUPS; g++)
            hwio_write(CMNOS_INTR_ROUTE_REG(g), 0);
        cmnos_intr_ctrl_attach_set(fake_attach);
        cmnos_intr_init();
    }
    // Handlers and inline handlers are removed for every id in the table. Several handlers point
    // at locals of a finished test and must not stay bound.
    void TearDown() override
    {
        for (uint32_t id = 0; id < CMNOS_INTR_ROWS; id++) {
            cmnos_intr_handler_set(id, nullptr);
            cmnos_intr_pending_run(id, nullptr);
        }
        // Null takes the recording hook out again, after the module's last use in the test.
        cmnos_intr_ctrl_attach_set(nullptr);
    }

    /* Registrations (slots 9 and 10) in call order. */
    static std::vector<reg_call> regs()
    {
        // Leaves out the "done" calls of slot 13, so that the sizes and indices used by the tests
        // count registrations alone.
        std::vector<reg_call> out;
        for (const reg_call &c : g_calls)
            if (c.slot != 13)
                out.push_back(c);
        return out;
    }
};

/* ---- the table ------------------------------------------------------------------- */

struct row_case {
    uint32_t id, line, flags, route;
};
// Packs a routing group and a bit number into one value, the bit in the low five bits: RT(6, 21)
// is 192 + 21 = 213.
#define RT(g, b) (((g) << 5) | (b))
// In flags the low three bits are the trigger code, 0x8 asks for a private IST, 0x40 is its stack
// flag and 0x4000 the extra flag: 0x404C is code 4 with all three. The route doesn't follow from
// the line by a fixed offset (19 gives 9, 241 gives 213), so it has to be checked per row. Ids 4
// and 50 share one route bit.
const row_case kRows[] = {
    {1, 10, 0x0, RT(0, 0)},       {4, 19, 0x4, RT(0, 9)},       {5, 20, 0x4, RT(0, 10)},
    {6, 32, 0x1, RT(0, 0)},       {7, 33, 0x1, RT(0, 0)},       {8, 117, 0x4, RT(2, 18)},
    {9, 53, 0x1, RT(0, 0)},       {10, 54, 0x1, RT(0, 0)},      {11, 35, 0x49, RT(0, 0)},
    {12, 43, 0x49, RT(0, 0)},     {13, 34, 0x1, RT(0, 0)},      {14, 42, 0x1, RT(0, 0)},
    {15, 36, 0x1, RT(0, 0)},      {16, 44, 0x1, RT(0, 0)},      {17, 146, 0x4004, RT(3, 15)},
    {18, 145, 0x4, RT(3, 14)},    {19, 159, 0x404C, RT(3, 28)}, {20, 158, 0x4004, RT(3, 27)},
    {21, 119, 0x4004, RT(2, 20)}, {22, 163, 0x4004, RT(4, 0)},  {23, 137, 0x4004, RT(3, 6)},
    {24, 120, 0x4, RT(2, 21)},    {25, 121, 0x4, RT(2, 22)},    {26, 140, 0x4, RT(3, 9)},
    {27, 153, 0x4004, RT(3, 22)}, {28, 161, 0x4004, RT(3, 30)}, {29, 241, 0x4003, RT(6, 21)},
    {30, 242, 0x4003, RT(6, 22)}, {31, 243, 0x4003, RT(6, 23)}, {32, 244, 0x4003, RT(6, 24)},
    {33, 255, 0x4004, RT(7, 3)},  {34, 246, 0x4003, RT(6, 26)}, {35, 173, 0x1, RT(0, 0)},
    {36, 147, 0x4004, RT(3, 16)}, {37, 80, 0x3, RT(1, 13)},     {38, 81, 0x3, RT(1, 14)},
    {39, 82, 0x3, RT(1, 15)},     {40, 83, 0x3, RT(1, 16)},     {41, 88, 0x3, RT(1, 21)},
    {42, 89, 0x3, RT(1, 22)},     {43, 90, 0x3, RT(1, 23)},     {44, 91, 0x3, RT(1, 24)},
    {50, 22, 0x4, RT(0, 9)},      {51, 289, 0x1, RT(0, 0)},     {54, 50, 0x1, RT(0, 0)},
    {55, 51, 0x1, RT(0, 0)},      {56, 52, 0x1, RT(0, 0)},      {60, 92, 0x3, RT(1, 25)},
    {61, 93, 0x3, RT(1, 26)},     {62, 94, 0x3, RT(1, 27)},     {68, 38, 0x1, RT(0, 0)},
    {69, 39, 0x1, RT(0, 0)},      {70, 40, 0x1, RT(0, 0)},      {71, 41, 0x1, RT(0, 0)},
    {72, 46, 0x1, RT(0, 0)},      {73, 47, 0x1, RT(0, 0)},      {74, 48, 0x1, RT(0, 0)},
    {75, 49, 0x1, RT(0, 0)},
};
#undef RT

TEST_F(CmnosIntr, TableRowsInUseAndEveryOtherRowUnused)
{
    bool used[CMNOS_INTR_ROWS] = {};
    for (const row_case &c : kRows) {
        SCOPED_TRACE(c.id);
        const cmnos_intr_cfg *r = cmnos_intr_cfg_get(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->line, c.line);
        EXPECT_EQ(r->flags, c.flags);
        EXPECT_EQ(r->route, c.route);
        EXPECT_EQ(r->attach_hook, 0u);
        used[c.id] = true;
    }
    for (uint32_t id = 0; id < CMNOS_INTR_ROWS; id++) {
        if (!used[id]) {
            EXPECT_EQ(cmnos_intr_cfg_get(id)->line, 0u) << id;
        }
    }
    // An id equal to the number of rows is already outside and gives null, as does the largest
    // 32-bit value.
    EXPECT_EQ(cmnos_intr_cfg_get(CMNOS_INTR_ROWS), nullptr);
    EXPECT_EQ(cmnos_intr_cfg_get(0xFFFFFFFF), nullptr);
}

TEST_F(CmnosIntr, TriggerPrivateIstAndStackFromTheRowFlags)
{
    // The trigger is not the row's code itself: code 1 becomes 2, code 3 becomes 4, and codes 0
    // and 4 both become 5.
    struct tc {
        uint32_t id, trigger, priv, stack;
    } cases[] = {
        {1, 5, 0, 0},  /* code 0 */
        {9, 2, 0, 0},  /* code 1 */
        {29, 4, 0, 0}, /* code 3 */
        {17, 5, 0, 0}, /* code 4 */
        {11, 2, 1, 0x40}, {19, 5, 1, 0x40},
        {45, 5, 0, 0}, /* unused row */
        {76, 5, 0, 0}, /* outside: reads as unused */
    };
    for (const tc &c : cases) {
        // Both outputs start at 7, a value no case expects, so a call that left one of them
        // unwritten would be noticed.
        uint32_t priv = 7, stack = 7;
        EXPECT_EQ(cmnos_intr_trigger_get(c.id, &priv, &stack), c.trigger) << c.id;
        EXPECT_EQ(priv, c.priv) << c.id;
        EXPECT_EQ(stack, c.stack) << c.id;
    }
}

/* ---- registration -------------------------------------------------------------- */

TEST_F(CmnosIntr, Id11GetsAPrivateIstNamedByItsLineWithPriority1AndA4KStack)
{
    ASSERT_EQ(cmnos_intr_attach(11, nullptr), 0);
    auto r = regs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].slot, 10u);
    EXPECT_EQ(r[0].intr, 35u);
    EXPECT_EQ(r[0].name, "WLAN_IST35");
    /* trigger 2 | stack 4 KiB | priority code 7 (Kora priority 1) */
    EXPECT_EQ(r[0].flags, 0x07000042u);
    EXPECT_EQ(r[0].isr, cmnos_intr_isr_entry);
    /* Its own handle, not the common one; the first IST takes index 1. */
    EXPECT_NE(r[0].h, cmnos_intr_ctrl_handle_get());
    EXPECT_EQ(r[0].h, cmnos_intr_ist_handle_get(1));
    // Attaching writes the IST's index into bits 8 to 13 of the row's flags, and the "done" call
    // further down has to reach that same IST. The table is therefore changed at run time.
    EXPECT_EQ((cmnos_intr_cfg_get(11)->flags >> 8) & 0x3F, 1u);
    // The mask 0xC0FF leaves out just those six index bits and shows that the rest of the row,
    // 0x49, is unchanged.
    EXPECT_EQ(cmnos_intr_cfg_get(11)->flags & 0xC0FF, 0x49u);

    /* The next private IST is a new index with a new handle. */
    ASSERT_EQ(cmnos_intr_attach(12, nullptr), 0);
    // regs() returns a copy of the calls so far, so it has to be fetched again after another
    // attach.
    r = regs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].name, "WLAN_IST43");
    EXPECT_EQ(r[1].h, cmnos_intr_ist_handle_get(2));
    EXPECT_NE(r[1].h, r[0].h);
    EXPECT_EQ((cmnos_intr_cfg_get(12)->flags >> 8) & 0x3F, 2u);

    /* Done goes through the id's own IST handle. */
    g_calls.clear();
    EXPECT_EQ(cmnos_intr_done(11), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].slot, 13u);
    // The handle of index 1 is expected although index 2 was created later: "done" follows the
    // id's own index, not the newest IST.
    EXPECT_EQ(g_calls[0].h, cmnos_intr_ist_handle_get(1));
    EXPECT_EQ(g_calls[0].intr, 35u);
}

TEST_F(CmnosIntr, Id29RegistersEdgeWithTheExtraFlagAndSetsRouteBit21OfGroup6)
{
    // Cleared so that the last entry read below is certain to come from this attach.
    hw_model::write_log_clear();
    ASSERT_EQ(cmnos_intr_attach(29, nullptr), 0);
    auto r = regs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].slot, 9u);
    EXPECT_EQ(r[0].h, cmnos_intr_ctrl_handle_get());
    EXPECT_EQ(r[0].intr, 241u);
    // 4 is the trigger for code 3, and 0x10000 comes from the row's 0x4000 flag.
    EXPECT_EQ(r[0].flags, 0x10004u);
    EXPECT_EQ(hwio_read(CMNOS_INTR_ROUTE_REG(6)), 1u << 21);
    EXPECT_EQ(hw_model::intr_route_get(6), 1u << 21);
    // Spelled out, the address is 0xE5000000 + 0xBA0080 + 0x18 = 0xE5BA0098, the one found in the
    // write log below.
    EXPECT_EQ(CMNOS_INTR_ROUTE_REG(6), 0xE5000000u + 0xBA0080u + 4u * 6u);
    auto log = hw_model::write_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (hw_model::hw_write{0xE5BA0098u, 1u << 21}));
}

TEST_F(CmnosIntr, Id9RegistersLevelWithClientDoneAndClearsRouteBit0OfGroup0)
{
    // Starts with all bits set, because this id clears its route bit, and from 0 that would not
    // show.
    hwio_write(CMNOS_INTR_ROUTE_REG(0), 0xFFFFFFFFu);
    ASSERT_EQ(cmnos_intr_attach(9, nullptr), 0);
    auto r = regs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].slot, 9u);
    EXPECT_EQ(r[0].intr, 53u);
    // The low 2 is the trigger for code 1. Row 9 lacks the 0x4000 flag, yet 0x10000 is set here,
    // so for this kind of row it doesn't depend on that flag.
    EXPECT_EQ(r[0].flags, 0x03010002u);
    // Just bit 0 went to 0, which also proves that the other 31 bits were written back as they
    // were.
    EXPECT_EQ(hw_model::intr_route_get(0), 0xFFFFFFFEu);
    /* Done for a common id goes through the common handle. */
    g_calls.clear();
    EXPECT_EQ(cmnos_intr_done(9), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].h, cmnos_intr_ctrl_handle_get());
    EXPECT_EQ(g_calls[0].intr, 53u);
}

TEST_F(CmnosIntr, ControllerFlagsAndRouteBitsPerTriggerKind)
{
    // route_set tells which way the bit has to go: 1 for the ids that set their bit, 0 for the
    // code 1 row, which clears it.
    struct tc {
        uint32_t id, line, flags, group, bit, route_set;
    } cases[] = {
        {17, 146, 0x10005, 3, 15, 1}, /* code 4 + extra: edge, routed */
        {18, 145, 0x5, 3, 14, 1},     /* code 4, no extra */
        {37, 80, 0x4, 1, 13, 1},      /* code 3: trigger 4 */
        {1, 10, 0x5, 0, 0, 1},        /* code 0: trigger 5 */
        {35, 173, 0x03010002, 0, 0, 0},
        {33, 255, 0x10005, 7, 3, 1},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.id);
        g_calls.clear();
        // The register starts in the opposite state, 0 where the bit will be set and all ones
        // where it will be cleared, so a missing write can't pass.
        hwio_write(CMNOS_INTR_ROUTE_REG(c.group), c.route_set ? 0 : 0xFFFFFFFFu);
        // Registers without going through attach, so the flags and the route bit are shown not to
        // depend on a bound handler.
        ASSERT_EQ(cmnos_intr_register(c.id), 0);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].intr, c.line);
        EXPECT_EQ(g_calls[0].flags, c.flags);
        // Compares the whole register, so a change to a neighbouring bit fails too. For id 17 the
        // value is 1 << 15, for id 35 it is ~1.
        EXPECT_EQ(hw_model::intr_route_get(c.group), c.route_set ? 1u << c.bit : ~(1u << c.bit));
    }
}

TEST_F(CmnosIntr, AttachAllRegistersTheStandardSetInOrderAndEnablesIt)
{
    cmnos_intr_attach_all();
    const uint32_t lines[] = {53, 36, 146, 158, 153, 161, 119, 163, 137, 147, /* set 1 */
                              80, 81, 82, 83, 88, 89, 90, 91,                 /* 37-44 */
                              38, 39, 40, 41, 46, 47, 48, 49};                /* 68-75 */
    // The order is compared as well as the set. The first ten lines belong to ids 9, 15, 17, 20,
    // 27, 28, 21, 22, 23 and 36.
    auto r = regs();
    ASSERT_EQ(r.size(), sizeof(lines) / sizeof(lines[0]));
    for (size_t i = 0; i < r.size(); i++)
        EXPECT_EQ(r[i].intr, lines[i]) << i;
    // The mask and the registrations don't cover the same ids. Ids 0, 3 and 45 to 48 are enabled
    // although their rows have no line, while 68 to 75 are registered but have no bit in a 64-bit
    // mask.
    uint64_t expect = 0;
    for (uint32_t id : {9, 15, 17, 20, 27, 28, 21, 22, 23, 36, 3, 0})
        expect |= 1ULL << id;
    for (uint32_t id = 37; id <= 48; id++)
        expect |= 1ULL << id;
    EXPECT_EQ(cmnos_intr_enabled_mask_get(), expect);
    /* The common handle was attached once and kept. */
    EXPECT_EQ(g_handles_used, 1u);
}

TEST_F(CmnosIntr, RowWithoutLineBindsTheHandlerButRegistersNothing)
{
    // Just its address is used, to recognise the handler that was bound, so it needs no value.
    int token;
    EXPECT_EQ(cmnos_intr_attach(45, &token), 0);
    EXPECT_TRUE(regs().empty());
    EXPECT_EQ(cmnos_intr_handler_get(45), &token);
}

TEST_F(CmnosIntr, LineRewriteChangesWhatIsRegistered)
{
    // Rewrites the row in the table, and register then reads the line from there.
    cmnos_intr_line_set(9, 57);
    ASSERT_EQ(cmnos_intr_register(9), 0);
    ASSERT_EQ(regs().size(), 1u);
    EXPECT_EQ(regs()[0].intr, 57u);
    // Puts the usual line back, as other tests compare row 9 with 53.
    cmnos_intr_line_set(9, 53);
}

/* ---- enable ------------------------------------------------------------------- */

TEST_F(CmnosIntr, EnableSetsOnlyIdsBelow64)
{
    EXPECT_EQ(cmnos_intr_enable(5), 0);
    EXPECT_EQ(cmnos_intr_enable(63), 0);
    // Kept as the reference for the calls below, which have to succeed without changing a bit.
    uint64_t before = cmnos_intr_enabled_mask_get();
    EXPECT_EQ(before, (1ULL << 5) | (1ULL << 63));
    // Ids 64 to 75 are inside the table, so enabling them gives 0 and not -1, but the 64-bit mask
    // has no place for them.
    EXPECT_EQ(cmnos_intr_enable(70), 0);
    EXPECT_EQ(cmnos_intr_enable(64), 0);
    EXPECT_EQ(cmnos_intr_enabled_mask_get(), before);
    /* A pin goes to the multiplexer and changes nothing here. */
    EXPECT_EQ(cmnos_intr_enable(CMNOS_INTMUX_PIN(0, 12, 3)), 0);
    EXPECT_EQ(cmnos_intr_enabled_mask_get(), before);
    EXPECT_TRUE(g_calls.empty()) << "enable never touches the controller";
}

/* ---- ids out of range ------------------------------------------------------------- */

const char *log_format(const wlan_log_mem_rec &r)
{
    // __start_wlan_log_desc is the linker's symbol for the start of the descriptor section. A
    // record holds an index into that array instead of the text.
    return __start_wlan_log_desc[r.desc_index].fmt;
}

/* Records since seq with this format. */
std::vector<wlan_log_mem_rec> logged_since(uint32_t seq, const char *fmt)
{
    // Walks the sequence numbers from seq up to the newest and keeps the records with this format.
    // A record that can't be read any more is skipped, as are messages of other kinds.
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(log_format(r), fmt) == 0)
            out.push_back(r);
    }
    return out;
}

TEST_F(CmnosIntr, IdsOutOfRangeGiveMinusOneAndAWarning)
{
    // 76 is the first id past the table, whose last row is 75. The others lie further out.
    const uint32_t ids[] = {76, 255, 0x1000, 0xFFFFFF};
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(cmnos_intr_attach(id, nullptr), -1);
        EXPECT_EQ(cmnos_intr_register(id), -1);
        EXPECT_EQ(cmnos_intr_enable(id), -1);
        EXPECT_EQ(cmnos_intr_done(id), -1);
        auto recs = logged_since(seq, "cmnos_intr error: interrupt id %u out of range");
        // One warning for each of the four refused calls, so none of them fails silently or logs
        // twice.
        ASSERT_EQ(recs.size(), 4u);
        for (const auto &r : recs) {
            EXPECT_EQ(r.nargs, 1u);
            EXPECT_EQ(r.args[0], id);
            // In the record's code the level takes five bits from bit 4 and the module seven bits
            // from bit 9.
            EXPECT_EQ((r.code >> 4) & 0x1F, CMNOS_INTR_LOG_LEVEL);
            EXPECT_EQ((r.code >> 9) & 0x7F, CMNOS_INTR_LOG_MODULE);
        }
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(cmnos_intr_enabled_mask_get(), 0u);
    /* Pins are not ids: attaching one is ignored without a warning. */
    uint32_t seq = wlan_log_mem_written();
    // Returns 0 and not -1, although the value is far from any row.
    EXPECT_EQ(cmnos_intr_attach(CMNOS_INTMUX_PIN(0, 9, 1), nullptr), 0);
    EXPECT_TRUE(logged_since(seq, "cmnos_intr error: interrupt id %u out of range").empty());
    EXPECT_TRUE(g_calls.empty());
    /* An arrival for an id outside the table (a stray context) is dropped. */
    cmnos_intr_isr(76);
    EXPECT_EQ(cmnos_intr_glob_stats_get()->total, 0u);
    // The context is not one that the module registered. A normal arrival returns null as well, so
    // the unchanged total is what shows that it was dropped.
    EXPECT_EQ(cmnos_intr_isr_entry(&g_soc[0]), nullptr);
    EXPECT_EQ(cmnos_intr_glob_stats_get()->total, 0u);
}

/* ---- arrivals ----------------------------------------------------------------- */

class CmnosIntrClock : public CmnosIntr {
protected:
    void SetUp() override
    {
        // The base has to come first, as it initialises the module. TearDown undoes the two in
        // reverse order.
        CmnosIntr::SetUp();
        kora_sim::set_virtual_clock(true);
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(false);
        CmnosIntr::TearDown();
    }
    static uint64_t us(uint64_t n) { return kora_us_to_ticks(n); }
};

// The limits are 20, 50 and 100 us, and each belongs to the counter above it: 19 falls into
// counter 0, 20 into counter 1, and from 100 on everything goes to counter 3.
TEST_F(CmnosIntrClock, ArrivalSpacingPicksTheIntervalCounter)
{
    struct tc {
        uint64_t spacing_us;
        uint32_t counter;
    } cases[] = {{10, 0}, {19, 0}, {20, 1}, {49, 1}, {50, 2}, {99, 2}, {100, 3}, {1000, 3}};
    // With an inline handler installed the arrivals are served at once instead of being left
    // waiting.
    cmnos_intr_pending_run(9, inline_rec);
    for (const tc &c : cases) {
        SCOPED_TRACE(c.spacing_us);
        cmnos_intr_ctrl_attach_set(fake_attach);
        // Initialises again for each case, which is why the arrival count below can be exactly 2
        // every time.
        cmnos_intr_init();
        kora_sim::advance_ticks(us(1000));
        cmnos_intr_isr(9);
        const cmnos_intr_stats *s = cmnos_intr_stats_get(9);
        uint32_t first[4];
        // The first arrival is itself counted in one of the counters, so the values after it are
        // saved and just the growth caused by the second is compared.
        memcpy(first, s->intervals, sizeof(first));
        kora_sim::advance_ticks(us(c.spacing_us));
        cmnos_intr_isr(9);
        EXPECT_EQ(s->arrivals, 2u);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(s->intervals[i] - first[i], i == c.counter ? 1u : 0u) << "counter " << i;
    }
}

TEST_F(CmnosIntrClock, TwoArrivals10UsApartCountOnceInTheFirstCounterAndReachTheDispatch)
{
    cmnos_intr_pending_run(9, inline_rec);
    kora_sim::advance_ticks(us(500));
    cmnos_intr_isr(9);
    // Virtual time stands still between the arrival and this read, so t1 is exactly the tick the
    // ISR saw.
    uint64_t t1 = kora_timer_get_ticks();
    kora_sim::advance_ticks(us(10));
    cmnos_intr_isr(9);
    uint64_t t2 = kora_timer_get_ticks();
    const cmnos_intr_stats *s = cmnos_intr_stats_get(9);
    EXPECT_EQ(s->id, 9u);
    EXPECT_EQ(s->arrivals, 2u);
    EXPECT_EQ(s->intervals[0], 1u);
    EXPECT_EQ(s->intervals[3], 1u) << "the first arrival is far from time 0";
    EXPECT_EQ(s->last_tick, t2);
    const cmnos_intr_glob_stats *g = cmnos_intr_glob_stats_get();
    EXPECT_EQ(g->total, 2u);
    // The index names the entry to be written next, so after two arrivals it is 2 while the
    // entries in use are 0 and 1.
    EXPECT_EQ(g->hist_idx, 2u);
    EXPECT_EQ(g->hist[0].id, 9u);
    EXPECT_EQ(g->hist[0].tick_lo, (uint32_t)t1);
    EXPECT_EQ(g->hist[1].tick_lo, (uint32_t)t2);
    EXPECT_EQ(g_inline_runs, (std::vector<uint32_t>{9, 9}));
    // Arrivals are counted per id, so the neighbouring id stays at 0.
    EXPECT_EQ(cmnos_intr_stats_get(10)->arrivals, 0u);
}

TEST_F(CmnosIntrClock, HistoryWrapsAfter100Arrivals)
{
    cmnos_intr_pending_run(10, inline_rec);
    kora_sim::advance_ticks(us(1000));
    for (uint32_t i = 0; i < 101; i++) {
        // One tick between arrivals gives the entries different times, and it is short enough for
        // counter 0.
        kora_sim::advance_ticks(1);
        cmnos_intr_isr(10);
    }
    const cmnos_intr_glob_stats *g = cmnos_intr_glob_stats_get();
    EXPECT_EQ(g->total, 101u);
    // Arrivals 1 to 100 fill entries 0 to 99, the 101st overwrites entry 0 and the index moves on
    // to 1. The total does not wrap.
    EXPECT_EQ(g->hist_idx, 1u);
    EXPECT_EQ(g->hist[0].tick_lo, (uint32_t)kora_timer_get_ticks());
    // 100 and not 101, as the first arrival came 1000 us or more after time 0 and was counted
    // elsewhere.
    EXPECT_EQ(cmnos_intr_stats_get(10)->intervals[0], 100u);
}

// The ISR is the same function for each registration, so the context alone tells the ids apart.
// One id uses the common handle and the other a private IST, to cover both ways of registering.
TEST_F(CmnosIntr, IsrEntryMapsTheRegisteredContextToItsId)
{
    ASSERT_EQ(cmnos_intr_attach(29, nullptr), 0);
    ASSERT_EQ(cmnos_intr_attach(11, nullptr), 0);
    auto r = regs();
    ASSERT_EQ(r.size(), 2u);
    cmnos_intr_pending_run(29, inline_rec);
    cmnos_intr_pending_run(11, inline_rec);
    EXPECT_EQ(r[0].isr(r[0].ctx), nullptr);
    EXPECT_EQ(r[1].isr(r[1].ctx), nullptr);
    EXPECT_EQ(r[1].isr(r[1].ctx), nullptr);
    EXPECT_EQ(cmnos_intr_stats_get(29)->arrivals, 1u);
    EXPECT_EQ(cmnos_intr_stats_get(11)->arrivals, 2u);
    EXPECT_EQ(g_inline_runs, (std::vector<uint32_t>{29, 11, 11}));
}

/* An arrival that nothing serves waits for the inline handler installed
 * next, which runs it at once on the installing thread; forgotten, it is
 * gone, and the handler serves only the arrivals after it. */
TEST_F(CmnosIntr, AnUnservedArrivalRunsTheNextInlineHandlerUnlessForgotten)
{
    struct tc {
        const char *name;
        bool forget;
        std::vector<uint32_t> runs_at_install;
    } cases[] = {{"kept", false, {12}}, {"forgotten", true, {}}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes out the inline handler of the case before, as otherwise the triggers below would
        // be served at once.
        cmnos_intr_pending_run(12, nullptr);
        g_inline_runs.clear();
        cmnos_intr_trigger(12);
        // A second arrival before any handler exists doesn't add a second run: the pending state
        // is a mark, not a count, so installing runs the handler once.
        cmnos_intr_trigger(12);
        EXPECT_TRUE(g_inline_runs.empty());
        if (c.forget)
            cmnos_intr_pending_forget();
        // Installing has a side effect: a pending arrival runs inside this call, before it
        // returns.
        cmnos_intr_pending_run(12, inline_rec);
        EXPECT_EQ(g_inline_runs, c.runs_at_install);
        cmnos_intr_trigger(12);
        // Expects the runs from the install plus one for the last trigger, so the earlier arrival
        // is not served again.
        std::vector<uint32_t> after = c.runs_at_install;
        after.push_back(12);
        EXPECT_EQ(g_inline_runs, after);
    }
}

/* ---- multiplexer ---------------------------------------------------------------- */

std::vector<std::pair<int, void *>> g_mux_runs;
// The number says which function ran and the pointer which argument it got, so a mixed-up pair
// would show.
void mux_a(void *arg) { g_mux_runs.push_back({1, arg}); }
void mux_b(void *arg) { g_mux_runs.push_back({2, arg}); }

TEST_F(CmnosIntr, MultiplexerRunsEveryEnabledInputBehindItsParent)
{
    g_mux_runs.clear();
    int a0, a1;
    // Input 63 is attached first and 3 second, yet 3 is expected to run first below: the order
    // follows the input number, not the order of attaching. Attaching also enables the input.
    EXPECT_EQ(cmnos_intmux_dsr_attach(CMNOS_INTMUX_PIN(0, 12, 63), mux_b, &a1), 0);
    EXPECT_EQ(cmnos_intmux_dsr_attach(CMNOS_INTMUX_PIN(0, 12, 3), mux_a, &a0), 0);
    cmnos_intmux_rec *m = cmnos_intmux_get();
    EXPECT_EQ(m->enabled, (1ULL << 3) | (1ULL << 63));
    EXPECT_EQ(cmnos_intr_handler_get(12), m) << "the parent's handler is the multiplexer";
    EXPECT_EQ(cmnos_intmux_dsr(cmnos_intr_handler_get(12)), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    ASSERT_EQ(g_mux_runs.size(), 2u);
    EXPECT_EQ(g_mux_runs[0], (std::pair<int, void *>{1, &a0}));
    EXPECT_EQ(g_mux_runs[1], (std::pair<int, void *>{2, &a1}));
    // Enabling an input that is already enabled succeeds and leaves the mask as it was.
    EXPECT_EQ(cmnos_intmux_enable(CMNOS_INTMUX_PIN(0, 12, 3)), 0);
    EXPECT_EQ(m->enabled, (1ULL << 3) | (1ULL << 63));
}

TEST_F(CmnosIntr, MultiplexerRefusesBadPinsAndTakesOrdinaryIds)
{
    g_mux_runs.clear();
    int arg;
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(cmnos_intmux_dsr_attach(CMNOS_INTMUX_PIN(0, 12, 5), nullptr, &arg), -1);
    auto recs = logged_since(seq, "cmnos_intmux_dsr_attach error: handler = %p, pinum = %p, pparg=%p");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].nargs, 3u);
    // The first logged argument is the handler, null here, which is why the call was refused.
    EXPECT_EQ(recs[0].args[0], 0u);
    EXPECT_EQ(cmnos_intmux_dsr_attach(CMNOS_INTMUX_PIN(1, 12, 5), mux_a, &arg), -1) << "group 1";
    EXPECT_EQ(cmnos_intmux_dsr_attach(CMNOS_INTMUX_PIN(0, 12, 64), mux_a, &arg), -1) << "input 64";
    EXPECT_EQ(cmnos_intmux_get()->enabled, 0u);
    // A refused pin must not bind the multiplexer to the parent id either, so id 12 still has no
    // handler.
    EXPECT_EQ(cmnos_intr_handler_get(12), nullptr);
    /* An ordinary id binds the argument as the id's handler. */
    EXPECT_EQ(cmnos_intmux_dsr_attach(14, mux_a, &arg), 0);
    // For an ordinary id the argument becomes the handler, and mux_a is not stored as an input.
    EXPECT_EQ(cmnos_intr_handler_get(14), &arg);
    // No input is enabled, so the dispatch has nothing to run, and mux_a stays uncalled although
    // it was passed several times.
    cmnos_intmux_dsr(cmnos_intmux_get());
    EXPECT_TRUE(g_mux_runs.empty());
}

/* ---- fatal paths ------------------------------------------------------------------ */

TEST(CmnosIntrFatal, FailedControllerAttachStopsTheImage)
{
    // In this style the child starts the test binary again and runs this test alone, so the module
    // is not yet initialised there. The fixture's SetUp has not run either, but the attach fails
    // before the empty table could be used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            g_attach_result = DAL_ERROR;
            cmnos_intr_ctrl_attach_set(fake_attach);
            cmnos_intr_init();
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "desc line=1293 msg=<Assertion r == DAL_SUCCESS failed> file=<cmnos_intrinf>\n");
    // Checked in the parent after the child has ended, as the record is what remains of the
    // child's state.
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

}  // namespace
