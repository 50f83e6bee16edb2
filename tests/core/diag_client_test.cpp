/*
 * The diag client: the closed channel of the default image, the opening
 * sequence against the "/dev/diag" stand-in (methods, controls, the
 * receive thread, the diag id and the command registrations, with golden
 * bytes of the 32-byte records), init failures and their undoing, the
 * receive thread's service of requests and notification bits, the time
 * source, the mask permission, the named events and the packet pools.
 *
 * Tests open and close the channel in this process; the fixture closes
 * whatever a test left open, so every test starts closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/diag/diag_lsm.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diag_svc.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/osal/osal.h"
#include "core/rcinit/rcevt.h"
#include "host/diag_host.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/diag_drv.h"

namespace {

using bytes = std::vector<uint8_t>;

// Least significant byte first whatever the byte order of the machine, so u32le(8) is {8, 0, 0,
// 0}.
bytes u32le(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// Keeps the order of the calls, so the result can be compared with an expected opening sequence.
std::vector<uint32_t> methods(const std::vector<rootpd_diag_call> &calls)
{
    std::vector<uint32_t> m;
    for (const auto &c : calls)
        m.push_back(c.method);
    return m;
}

// Returns the first call of that method, or null. The pointer aims into the caller's vector, which
// must therefore stay alive and unchanged while the result is used.
const rootpd_diag_call *find_call(const std::vector<rootpd_diag_call> &calls, uint32_t method)
{
    for (const auto &c : calls)
        if (c.method == method)
            return &c;
    return nullptr;
}

std::vector<uint32_t> control_codes(const std::vector<rootpd_diag_control> &ctl)
{
    std::vector<uint32_t> v;
    for (const auto &c : ctl)
        v.push_back(c.code);
    return v;
}

// A thread counts only while it is live and carries the receive thread's name; the condition is
// added to n as 0 or 1.
size_t live_rx_threads(void)
{
    size_t n = 0;
    for (const auto &t : kora_sim::threads())
        n += t.live && t.name == "DIAG_LSM_RX";
    return n;
}

void post_and_settle(uint32_t bits)
{
    // Read before the bits are posted, so that the wait below can tell the thread's next wait from
    // the one it is in now. Read afterwards, the count could already include the wait that follows
    // the served bits.
    uint32_t w = rootpd_diag_waits();
    rootpd_diag_notify(bits);
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(rootpd_diag_wait_idle(w));
}

class DiagClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process 2 maps to the path "tarn/modem/wlan_pd" and to id 2, which the opening tests
        // expect in the driver calls and in the registration records.
        kora_sim::set_process_id(2);
        rcevt_init();
        close_all();
        /* The message, event and log tests of this process leave their
         * masks behind; start from none. */
        diag_lsm_event_deinit();
        diag_lsm_log_deinit();
        diag_lsm_msg_deinit();
        rootpd_diag_reset();
    }
    void TearDown() override
    {
        close_all();
        rootpd_diag_reset();
        // The time source test ends with time_get_sclk installed; the pointer is global and has to
        // go back for the tests that follow.
        diag_time_fn = time_get;
    }
    static void close_all()
    {
        // Inits are counted, so a test that opened twice needs two deinits. The loop ends because
        // a deinit lowers a non-zero count by one.
        while (diag_lsm_init_count > 0)
            Diag_LSM_DeInit();
    }
    /* Opens the channel and waits until the receive thread is waiting. */
    void open()
    {
        ASSERT_EQ(Diag_LSM_Init(), 1);
        // A count of 0 asks for the thread's first wait. Without this, a test that takes the
        // recorded calls right after the init could miss the registrations the thread makes on its
        // own.
        ASSERT_TRUE(rootpd_diag_wait_idle(0));
    }
};

}  // namespace

/* ---- the default image ----------------------------------------------------------- */

TEST_F(DiagClient, TheClosedChannelNeverTouchesTheDriver)
{
    // A handle below zero is what closed means to the services called below, so the test is worth
    // nothing unless this holds first.
    ASSERT_LT(diag_kvi_handle, 0);
    ASSERT_EQ(diagmpd_buf, nullptr);
    static const msg_const m = {__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "diag_client_test:%d"};
    diag_msg_send_n(&m, 1, 5u);
    diag_msg_send1(&m, 5);
    EXPECT_EQ(diagpkt_alloc_code(0x4B, 8), nullptr);
    EXPECT_EQ(diagpkt_subsys_alloc(18, 107, 8), nullptr);
    diagpkt_err_rsp(DIAG_BAD_LEN_F, "abc", 3);
    EXPECT_EQ(diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0), nullptr);
    diagbuf_mpd_drain();
    diagbuf_mpd_flush();
    EXPECT_EQ(diag_lsm_control(DIAG_CTRL_TIME_SOURCE, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(diag_lsm_write("x", 1), 0);
    uint16_t id = 0;
    EXPECT_EQ(diag_lsm_get_delayed_rsp_id(&id), 0);
    EXPECT_EQ(diag_lsm_query_masks_enabled(), 0);
    static const diagpkt_user_table_entry_type e[] = {{1, 2, nullptr}};
    static const diagpkt_user_table_type t = {0, 255, 99, 1, 255, 0, 0xFFFFFFFF, e};
    diagpkt_tbl_reg(&t);   /* kept, but nothing is sent */
    // One check covers the whole list of services above: had one of them reached the driver, its
    // call would be in this recording.
    EXPECT_TRUE(rootpd_diag_take_calls().empty());
    EXPECT_EQ(rootpd_diag_opens(), 0u);
    EXPECT_EQ(live_rx_threads(), 0u);
    // The whole word is compared here, while the summary test on an open channel leaves bit 12
    // out.
    EXPECT_EQ(diag_lsm_mask_summary(), 0u);
}

/* ---- opening ------------------------------------------------------------------------ */

TEST_F(DiagClient, InitOpensTheChannelInOrderAndRegistersTheDiagServiceCommands)
{
    open();
    EXPECT_EQ(diag_lsm_init_count, 1u);
    EXPECT_GE(diag_kvi_handle, 0);
    EXPECT_EQ(rootpd_diag_opens(), 1u);
    auto calls = rootpd_diag_take_calls();
    std::vector<uint32_t> m = methods(calls);
    /* Map, event structures, mask-change registration (260), diag id,
     * then the receive thread's registrations (260) and its wait. */
    std::vector<uint32_t> head(m.begin(), m.begin() + 4);
    // Only these four are compared as a sequence. The receive thread's own 260 calls come after
    // them and are checked through the records they carry, further down.
    EXPECT_EQ(head, (std::vector<uint32_t>{264, 268, 260, 270}));
    const rootpd_diag_call *map = find_call(calls, 264);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->args[1], 32768u);
    EXPECT_EQ(map->args[2], 2u);
    const rootpd_diag_call *ev = find_call(calls, 268);
    ASSERT_NE(ev, nullptr);
    // The driver call carries 32-bit words, so the expected address is narrowed in the same way
    // before comparing.
    EXPECT_EQ(ev->args[0], (uint32_t)(uintptr_t)rootpd_diag_shared());
    EXPECT_EQ(ev->args[1], 2048u);
    EXPECT_EQ(ev->args[2], 2u);
    // The client works directly on the driver's shared memory and not on a copy, which is why
    // later tests can write fields through diagmpd_buf and have the receive thread see them.
    EXPECT_EQ(diagmpd_buf, (diagbuf_mpd_type *)rootpd_diag_shared());
    EXPECT_STREQ(rootpd_diag_id_path(), "tarn/modem/wlan_pd");
    EXPECT_EQ(diag_pd_id, 2u);

    /* The receive thread. */
    auto threads = kora_sim::threads();
    auto rx = std::find_if(threads.begin(), threads.end(),
                           [](const kora_sim::thread_info &t) { return t.live && t.name == "DIAG_LSM_RX"; });
    // find_if gives end() when no live thread matches, so the test has to stop here before rx is
    // dereferenced.
    ASSERT_NE(rx, threads.end());
    EXPECT_EQ(rx->priority, 197);

    /* Control 3: {u32 1, zeros, u32 process id at 24}. */
    auto ctl = rootpd_diag_take_controls();
    ASSERT_FALSE(ctl.empty());
    EXPECT_EQ(ctl[0].code, 3u);
    bytes reg3(32, 0);
    reg3[0] = 1;
    reg3[24] = 2;
    // All 32 bytes are compared, so the ones between the leading 1 and the process id must really
    // be zero.
    EXPECT_EQ(ctl[0].input, reg3);

    /* Control 1: one 32-byte record per command range. */
    auto regs = rootpd_diag_take_registrations();
    std::vector<std::vector<uint16_t>> ranges;   /* {cmd_code, lo, hi} */
    bool golden_seen = false;
    // One registration may hold several records back to back, so its size must be a multiple of 32
    // and the records are cut out by offset.
    for (const bytes &r : regs) {
        ASSERT_EQ(r.size() % 32, 0u);
        for (size_t off = 0; off < r.size(); off += 32) {
            const uint8_t *rec = &r[off];
            // The fields are 16-bit and little endian: command code at 4, subsystem at 6, first
            // and last subcommand at 8 and 10. The golden record has 0xFF, 0 at 4, which reads as
            // 255.
            ranges.push_back({(uint16_t)(rec[4] | rec[5] << 8), (uint16_t)(rec[8] | rec[9] << 8),
                              (uint16_t)(rec[10] | rec[11] << 8)});
            EXPECT_EQ(rec[6] | rec[7] << 8, 18);
            if ((rec[8] | rec[9] << 8) == 107) {
                /* count 3 of the table, code 255, subsystem 18, 107..107,
                 * processor 255, zeros, process id 2. */
                bytes want = {3, 0, 0, 0, 0xFF, 0, 18, 0, 107, 0, 107, 0, 0xFF, 0, 0, 0,
                              0, 0, 0, 0, 0,    0, 0,  0, 2,   0, 0,   0, 0,    0, 0, 0};
                EXPECT_EQ(bytes(rec, rec + 32), want);
                golden_seen = true;
            }
        }
    }
    // The golden comparison runs only for a record whose range starts at 107; this proves that it
    // was reached.
    EXPECT_TRUE(golden_seen);
    // Sorted because the order in which the tables are registered is not part of what is checked.
    // What remains is code 128 with 108, and code 255 with 107, with 144 to 145 and with 151.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::vector<uint16_t>>{
                          {128, 108, 108}, {255, 107, 107}, {255, 144, 145}, {255, 151, 151}}));
}

TEST_F(DiagClient, ASecondInitOnlyCountsAndTheLastDeinitCloses)
{
    open();
    // Empties the recording of the first open, so that the check after the second init speaks of
    // that init alone.
    rootpd_diag_take_calls();
    ASSERT_EQ(Diag_LSM_Init(), 1);
    EXPECT_EQ(diag_lsm_init_count, 2u);
    EXPECT_TRUE(rootpd_diag_take_calls().empty());
    // The count goes from 2 to 1. The handle and the receive thread must survive and the driver
    // must hear nothing, since the first user still has the channel.
    EXPECT_EQ(Diag_LSM_DeInit(), 1);
    EXPECT_EQ(diag_lsm_init_count, 1u);
    EXPECT_GE(diag_kvi_handle, 0);
    EXPECT_TRUE(rootpd_diag_take_calls().empty());
    EXPECT_EQ(live_rx_threads(), 1u);

    // Drops the controls of the opening, so that the codes 4 and 2 found below can only come from
    // the close.
    rootpd_diag_take_controls();
    EXPECT_EQ(Diag_LSM_DeInit(), 1);
    EXPECT_EQ(diag_lsm_init_count, 0u);
    EXPECT_LT(diag_kvi_handle, 0);
    EXPECT_EQ(diagmpd_buf, nullptr);
    EXPECT_EQ(rootpd_diag_closes(), 1u);
    EXPECT_EQ(live_rx_threads(), 0u);
    // The close is checked for what it contains, method 263 and the two controls, and not for the
    // order in which they come.
    auto m = methods(rootpd_diag_take_calls());
    EXPECT_NE(std::find(m.begin(), m.end(), 263u), m.end());
    auto codes = control_codes(rootpd_diag_take_controls());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 4u), codes.end());   /* mask change off */
    EXPECT_NE(std::find(codes.begin(), codes.end(), 2u), codes.end());   /* tables off */
    EXPECT_EQ(Diag_LSM_DeInit(), 0);   /* nothing left to close */
    /* Closed again: sends return at once. */
    EXPECT_EQ(diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(diagpkt_alloc_code(0x4B, 8), nullptr);
}

TEST_F(DiagClient, InitFailuresPrintTheirMessageAndUndoEverything)
{
    // Listed in the order in which the opening runs its steps, so each later kind has more to
    // undo: a failed map leaves an open driver behind, a failed diag id also the mapped buffer,
    // the event structures and the mask registration.
    enum fail_kind { OPEN, MAP, EVENTS, MASK_REG, DIAG_ID };
    struct row {
        fail_kind kind;
        // Compared whole, newlines included, and these differ from row to row: the event structs
        // message has no trailing newline, the mask registration message no leading one.
        const char *text;
    } rows[] = {
        {OPEN, " \nDiag_LSM_Init : KVI open failed\n"},
        {MAP, "\nDiag_LSM_Init : Failed to get buffer pointer from Guest OS\n"},
        {EVENTS, "\nDiag_LSM_Init : Failed to setup event structs"},
        {MASK_REG, "Diag_LSM_Init : registerformaskchange failed\n"},
        {DIAG_ID, "Diag_LSM_Init : request_diagID failed\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // Also takes back the failure arranged for the previous row; otherwise the refused open of
        // the first row would stop the second one before its map call.
        rootpd_diag_reset();
        switch (r.kind) {
        case OPEN: rootpd_diag_fail_open(KORA_ENOTFOUND); break;
        case MAP: rootpd_diag_fail_method(264, -1); break;
        case EVENTS: rootpd_diag_fail_method(268, -1); break;
        // The mask registration travels as control 3 inside method 260, so it is made to fail
        // through the control's answer, result 0 without output, and not through the method.
        case MASK_REG: rootpd_diag_set_control_answer(3, 0, {}); break;
        // For the diag id request an answer of 0 already counts as failure, where the map and
        // event calls above fail with -1.
        case DIAG_ID: rootpd_diag_fail_method(270, 0); break;
        }
        // The capture spans nothing but the init, so the text can be compared for equality and not
        // just searched.
        testing::internal::CaptureStdout();
        int rc = Diag_LSM_Init();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, r.text);
        EXPECT_EQ(diag_lsm_init_count, 0u);
        EXPECT_LT(diag_kvi_handle, 0);
        EXPECT_EQ(diagmpd_buf, nullptr);
        // Equality fits the refused open as well as the later failures: whatever counts as an open
        // needs its close, and nothing may be closed twice.
        EXPECT_EQ(rootpd_diag_closes(), rootpd_diag_opens());
        EXPECT_EQ(live_rx_threads(), 0u);
    }
    /* After the failures a clean init works. */
    rootpd_diag_reset();
    open();
}

TEST_F(DiagClient, PdIdsComeFromTheFirstKnownPathComponent)
{
    struct row {
        // Components are compared whole, so "wlan_pd_x" and "wlan_p" both miss and the result is
        // 0. In "root_pd/wlan_pd" the first known component wins, which gives 6 and not 2. An
        // empty path, a lone slash and null give 0 too.
        const char *path;
        uint8_t id;
    } rows[] = {
        {"tarn/modem/wlan_pd", 2}, {"tarn/modem/wlan_pd1", 3}, {"tarn/modem/wlan_pd2", 4},
        {"audio_pd", 1},           {"x/sensor_pd/y", 5},       {"root_pd/wlan_pd", 6},
        {"tarn/modem/wlan", 0},    {"wlan_pd_x/wlan_p", 0},    {"", 0},
        {"/", 0},                  {nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.path ? r.path : "null");
        EXPECT_EQ(diag_lsm_get_pd_id(r.path), r.id);
    }
    // Processes 2, 3 and 4 each have a path of their own; process 7 gets the path of process 2 and
    // with it id 2.
    struct pid_row {
        int pid;
        const char *path;
        uint8_t id;
    } pids[] = {{2, "tarn/modem/wlan_pd", 2}, {3, "tarn/modem/wlan_pd1", 3},
                {4, "tarn/modem/wlan_pd2", 4}, {7, "tarn/modem/wlan_pd", 2}};
    for (const pid_row &p : pids) {
        kora_sim::set_process_id(p.pid);
        EXPECT_STREQ(diag_lsm_pd_path(), p.path);
        diag_lsm_set_pd_id();
        EXPECT_EQ(diag_pd_id, p.id);
    }
    kora_sim::set_process_id(2);
}

/* ---- the receive thread -------------------------------------------------------------- */

TEST_F(DiagClient, RequestsAreDispatchedAndOversizedOrUnknownOnesGetNoResponse)
{
    open();
    rootpd_diag_take_packets();
    rootpd_diag_take_calls();
    /* Echo of the test family: {0x4B, 18, 107, sub 2, data}. */
    const bytes echo = {0x4B, 18, 107, 0, 2, 0, 0xAB, 0xCD};
    // Taken anew before each request, so that each wait covers exactly that request. Only once the
    // thread is waiting again does an empty packet list mean that no response was sent.
    uint32_t w = rootpd_diag_waits();
    rootpd_diag_post_request(echo, 5000);    /* the driver claims more than fits */
    ASSERT_TRUE(rootpd_diag_wait_idle(w));
    EXPECT_TRUE(rootpd_diag_take_packets().empty());
    w = rootpd_diag_waits();
    rootpd_diag_post_request({0x4B, 99, 1, 0, 0, 0});   /* nobody registered subsystem 99 */
    ASSERT_TRUE(rootpd_diag_wait_idle(w));
    EXPECT_TRUE(rootpd_diag_take_packets().empty());
    w = rootpd_diag_waits();
    rootpd_diag_post_request(echo);
    ASSERT_TRUE(rootpd_diag_wait_idle(w));
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    /* Type-3 packet: u32 3, 8 zero bytes, the magic, allocated and used
     * lengths, 8 reserved bytes, the payload, 0xDE 0xAD. */
    bytes want = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xD0, 0xAD, 0xDE};
    // Both lengths are 8, the size of the echo. The packet comes to 16 + 4 + 4 + 8 + 8 + 2 = 42
    // bytes.
    for (uint8_t b : u32le(8))
        want.push_back(b);
    for (uint8_t b : u32le(8))
        want.push_back(b);
    want.insert(want.end(), 8, 0);
    want.insert(want.end(), echo.begin(), echo.end());
    want.push_back(0xDE);
    want.push_back(0xAD);
    EXPECT_EQ(pkts[0], want);
    auto m = methods(rootpd_diag_take_calls());
    // Method 257 appears once for each posted request, the two without a response included, so all
    // three did reach the receive thread.
    EXPECT_EQ(std::count(m.begin(), m.end(), 257u), 3);
    EXPECT_EQ(std::count(m.begin(), m.end(), 262u), 1);   /* only the handled one */
}

TEST_F(DiagClient, TheTimeSourceAppliesOnlyAWholeSuccessfulAnswer)
{
    open();
    // A byte of 1 selects time_get_sclk and 0 selects time_get. The first two rows start from the
    // other function so that the switch shows; the rest must keep what was set, whichever it is,
    // which is why the last row starts from time_get_sclk.
    struct row {
        int result;
        bytes out;
        diag_time_fn_type before;
        diag_time_fn_type after;
    } rows[] = {
        {1, {1}, time_get, time_get_sclk},
        {1, {0}, time_get_sclk, time_get},
        {0, {1}, time_get, time_get},          /* the control failed */
        {1, {}, time_get, time_get},           /* no byte came back */
        {1, {2}, time_get, time_get},          /* refused */
        {1, {9}, time_get_sclk, time_get_sclk},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        SCOPED_TRACE(i);
        const row &r = rows[i];
        diag_time_fn = r.before;
        rootpd_diag_set_control_answer(DIAG_CTRL_TIME_SOURCE, r.result, r.out);
        // Called directly, with no notification involved; the block after the loop takes the same
        // step through the receive thread.
        diag_lsm_read_time_source();
        EXPECT_EQ(diag_time_fn, r.after);
    }
    /* The receive thread reads it on bit 7. */
    diag_time_fn = time_get;
    // The answer has to be in place before the bit is posted, because the thread asks the driver
    // as soon as it serves the bit.
    rootpd_diag_set_control_answer(DIAG_CTRL_TIME_SOURCE, 1, {1});
    post_and_settle(DIAG_NOTIFY_TIME_SOURCE);
    EXPECT_EQ(diag_time_fn, time_get_sclk);
}

TEST_F(DiagClient, MaskPermissionEnablesMasksAndRereadsThem)
{
    open();
    // Discards the controls of the opening, so that the first one taken after the loop belongs to
    // the first query.
    rootpd_diag_take_controls();
    struct row {
        int result;
        bytes out;
        // The query succeeds only with a result other than 0 and a first byte that is not 0. The
        // byte is stored as it came, so the last row returns 1 while masks_enabled becomes 5.
        int want;
    } rows[] = {{0, {1}, 0}, {1, {}, 0}, {1, {0}, 0}, {1, {5}, 1}};
    for (const row &r : rows) {
        // Cleared for each row, so a value found afterwards was stored by this row's query.
        diagmpd_buf->masks_enabled = 0;
        rootpd_diag_set_control_answer(DIAG_CTRL_MASK_PERMISSION, r.result, r.out);
        EXPECT_EQ(diag_lsm_query_masks_enabled(), r.want);
        EXPECT_EQ(diagmpd_buf->masks_enabled, r.want ? r.out[0] : 0);
        EXPECT_EQ(diagbuf_mpd_masks_enabled(), diagmpd_buf->masks_enabled);
    }
    auto ctl = rootpd_diag_take_controls();
    ASSERT_FALSE(ctl.empty());
    const char *path = "tarn/modem/wlan_pd";
    // The path is sent with its terminating zero, hence the extra byte.
    EXPECT_EQ(ctl[0].input, bytes(path, path + strlen(path) + 1));

    /* Bit 8 with permission: every mask is read again. */
    diagmpd_buf->masks_enabled = 0;
    rootpd_diag_set_control_answer(DIAG_CTRL_MASK_PERMISSION, 1, {1});
    post_and_settle(DIAG_NOTIFY_MASK_PERMISSION);
    auto codes = control_codes(rootpd_diag_take_controls());
    // The permission query comes first, then the event and log masks twice each, once for each
    // stream, and the message masks once.
    EXPECT_EQ(codes, (std::vector<uint32_t>{17, 5, 5, 6, 6, 7}));
    /* Mask bits are ignored while masks are not enabled. */
    diagmpd_buf->masks_enabled = 0;
    post_and_settle(DIAG_NOTIFY_EVENT_MASK | DIAG_NOTIFY_LOG_MASK | DIAG_NOTIFY_MSG_MASK);
    EXPECT_TRUE(rootpd_diag_take_controls().empty());
    // With masks enabled the log bit alone causes two log reads and touches neither event nor
    // message masks.
    diagmpd_buf->masks_enabled = 1;
    post_and_settle(DIAG_NOTIFY_LOG_MASK);
    EXPECT_EQ(control_codes(rootpd_diag_take_controls()), (std::vector<uint32_t>{6, 6}));
}

TEST_F(DiagClient, NamedEventsAreRaisedForChangedMasksAndTheirBitsCleared)
{
    const char *names[] = {"diag:event_mask_change", "diag:log_mask_change", "diag:msg_mask_change"};
    uint32_t before[3];
    // Earlier tests in this process may have raised the same events, so only the increase is
    // checked.
    for (int i = 0; i < 3; i++)
        before[i] = rcevt_getcount_name(names[i]);
    // The log bit is left out on purpose: its event must keep its count while the other two go up
    // by one.
    diag_mask_change_flags = DIAG_EVENT_MASK_CHANGED | DIAG_MSG_MASK_CHANGED;
    diag_lsm_raise_mask_events();
    EXPECT_EQ(diag_mask_change_flags, 0u);
    EXPECT_EQ(rcevt_getcount_name(names[0]), before[0] + 1);
    EXPECT_EQ(rcevt_getcount_name(names[1]), before[1]);
    EXPECT_EQ(rcevt_getcount_name(names[2]), before[2] + 1);
}

TEST_F(DiagClient, BufferingStreamAndDrainTimerFollowTheirBits)
{
    open();
    // The field in the shared buffer is written before the bit is posted, since the thread reads
    // it when it serves the bit.
    diagmpd_buf->buffering_stream = 0;
    post_and_settle(DIAG_NOTIFY_BUFFERING);
    EXPECT_EQ(diagdiag_buffering_mode, 0u);
    diagmpd_buf->buffering_stream = 1;
    post_and_settle(DIAG_NOTIFY_BUFFERING);
    EXPECT_EQ(diagdiag_buffering_mode, 1u);

    // Long enough for the timer to be still running when the remaining time is read; a short
    // period could run out first. The period of 0 further down stops it.
    diagmpd_buf->drain_period = 60000;
    post_and_settle(DIAG_NOTIFY_DRAIN_TIMER);
    EXPECT_GT(osal_get_remaining(&diagmpd_buf->drain_timer), 0u);
    diagmpd_buf->drain_period = 0;
    post_and_settle(DIAG_NOTIFY_DRAIN_TIMER);
    EXPECT_EQ(osal_get_remaining(&diagmpd_buf->drain_timer), 0u);
}

TEST_F(DiagClient, PacketPoolsServeUpTo2000BytesThenTheHeap)
{
    open();
    for (uint32_t pool : {DIAGPKT_POOL_EVENT, DIAGPKT_POOL_RSP}) {
        SCOPED_TRACE(pool);
        std::vector<void *> bufs;
        // Takes all ten buffers of the pool at the largest size it serves, so the pool is empty
        // from here on.
        for (int i = 0; i < 10; i++)
            bufs.push_back(diagpkt_alloc(2000, pool));
        void *big = diagpkt_alloc(2001, pool);    /* never from a pool */
        void *extra = diagpkt_alloc(16, pool);    /* all ten in use */
        std::vector<void *> sorted = bufs;
        std::sort(sorted.begin(), sorted.end());
        // With the addresses in order, a distance of at least 2000 between neighbours proves that
        // no two buffers overlap.
        for (size_t i = 1; i < sorted.size(); i++)
            EXPECT_GE((uint8_t *)sorted[i] - (uint8_t *)sorted[i - 1], 2000);
        for (void *p : {big, extra}) {
            ASSERT_NE(p, nullptr);
            // An address between the lowest and the highest pool buffer would mean that the block
            // came from the pool after all.
            EXPECT_TRUE(p < sorted.front() || p > sorted.back());
        }
        memset(big, 0x5A, 2001);
        diagpkt_pool_free(big, pool);
        diagpkt_pool_free(extra, pool);
        diagpkt_pool_free(bufs[3], pool);
        // bufs[3] is the only free buffer, so a request that fits must get this very address. The
        // pointer is still in bufs, and the loop below frees it once along with the others.
        EXPECT_EQ(diagpkt_alloc(100, pool), bufs[3]);   /* back in the pool */
        for (void *p : bufs)
            diagpkt_pool_free(p, pool);
    }
}

TEST_F(DiagClient, MaskSummaryStartsClearAndF3TraceIsSetUp)
{
    open();
    EXPECT_EQ(diag_lsm_mask_summary() & ~(1u << 12), 0u);
    EXPECT_EQ(f3_trace_is_init(), 1);
}

TEST_F(DiagClient, MaskReadsFeedTheSummaryAndRaiseTheNamedEvents)
{
    open();
    uint32_t ev_before = rcevt_getcount_name("diag:event_mask_change");
    uint32_t log_before = rcevt_getcount_name("diag:log_mask_change");
    bytes ev(407, 0), lg(918, 0);
    // Byte 3, bit 4 is event 28 (3 * 8 + 4). One set bit is enough to show in the summary, but 407
    // and 918 bytes are the exact sizes the readers accept.
    ev[3] = 0x10;
    lg[0] = 0x01;
    /* The stand-in answers both streams alike. */
    rootpd_diag_set_control_answer(DIAG_CTRL_EVENT_MASK, 1, ev);
    rootpd_diag_set_control_answer(DIAG_CTRL_LOG_MASK, 1, lg);
    rootpd_diag_set_control_answer(DIAG_CTRL_MASK_PERMISSION, 1, {1});
    post_and_settle(DIAG_NOTIFY_MASK_PERMISSION);
    EXPECT_EQ(diag_lsm_mask_summary() & 0x36u, 0x36u);   /* bits 1, 2, 4, 5 */
    // Both streams were read, yet the event is raised once, because the two share one changed
    // flag.
    EXPECT_EQ(rcevt_getcount_name("diag:event_mask_change"), ev_before + 1);
    EXPECT_EQ(rcevt_getcount_name("diag:log_mask_change"), log_before + 1);
    EXPECT_EQ(diag_mask_change_flags & (DIAG_EVENT_MASK_CHANGED | DIAG_LOG_MASK_CHANGED), 0u);

    /* An event mask of the wrong size keeps the old one. */
    rootpd_diag_set_control_answer(DIAG_CTRL_EVENT_MASK, 1, bytes(406, 0));
    post_and_settle(DIAG_NOTIFY_EVENT_MASK);
    // 0x24 is bits 2 and 5. They are left from the good 407-byte answer; the new one is a byte
    // short and all zero, so taking it would have cleared them.
    EXPECT_EQ(diag_lsm_mask_summary() & 0x24u, 0x24u);
}

/* ---- the host diag tool's masks and a sender that opens on first use ------------------ */

namespace {

/* The client's message masks back to none, through the reader itself. */
void clear_message_masks(void)
{
    // Level 0 sets no bit for any subsystem. Going through the reader, the image replaces whatever
    // masks are there.
    rootpd_diag_set_control_answer(DIAG_CTRL_MSG_MASK, 1, host::diag_msg_mask_image(0xFFFF, 0));
    (void)diag_lsm_msg_read_masks();
    diag_lsm_msg_update_any(1);
}

}  // namespace

/* The host tool's mask image is one the client's reader takes whole, and it
 * enables exactly the levels of the one subsystem it names. */
TEST_F(DiagClient, TheHostToolsMaskImageEnablesTheLevelsOfItsSubsystemOnly)
{
    open();
    // The first two fields go into the image, the ask fields are what the client is then queried
    // for. The rows cover a level that was not set, the subsystem next to the one named, subsystem
    // 0 as the lowest id, and 0xFFFF, which enables nothing for WLAN.
    struct row {
        uint16_t ssid;
        uint32_t levels;
        uint16_t ask_ssid;
        uint32_t ask_level;
        uint32_t enabled;
    };
    const row rows[] = {
        {host::DIAG_SSID_WLAN, MSG_LEGACY_HIGH, MSG_SSID_WLAN, MSG_LEGACY_HIGH, 1},
        {host::DIAG_SSID_WLAN, MSG_LEGACY_HIGH, MSG_SSID_WLAN, MSG_LEGACY_LOW, 0},
        {host::DIAG_SSID_WLAN, host::DIAG_LEVELS_ALL, MSG_SSID_WLAN, MSG_LEGACY_FATAL, 1},
        {host::DIAG_SSID_WLAN, host::DIAG_LEVELS_ALL, MSG_SSID_WLAN + 1, MSG_LEGACY_HIGH, 0},
        {0, MSG_LEGACY_LOW, 0, MSG_LEGACY_LOW, 1},
        {0xFFFF, host::DIAG_LEVELS_ALL, MSG_SSID_WLAN, MSG_LEGACY_HIGH, 0},
    };
    for (const row &r : rows) {
        const bytes image = host::diag_msg_mask_image(r.ssid, r.levels);
        EXPECT_EQ(image.size(), (size_t)MSG_MASK_IMAGE_SIZE);
        rootpd_diag_set_control_answer(DIAG_CTRL_MSG_MASK, 1, image);
        // Each read replaces the masks of the row before, so the rows need no clearing in between.
        ASSERT_EQ(diag_lsm_msg_read_masks(), 1) << r.ssid;
        EXPECT_EQ(diag_msg_enabled(r.ask_ssid, r.ask_level), r.enabled) << r.ssid << " " << r.ask_ssid;
    }
    clear_message_masks();
}

/* A sender that opens the channel on first use: the driver's masks count
 * from its first message on, which reaches the driver as a record the host
 * tool reads back; a second use opens nothing more. */
TEST_F(DiagClient, OpeningForMessagesReadsTheMasksAtOnceAndOpensOnce)
{
    // Set before the open, because the masks are read during it: the first message already has to
    // find its level enabled.
    rootpd_diag_set_control_answer(
        DIAG_CTRL_MSG_MASK, 1, host::diag_msg_mask_image(host::DIAG_SSID_WLAN, host::DIAG_LEVELS_ALL));
    /* An image that does not allow it keeps the channel closed. */
    diag_lsm_open_on_demand = 0;
    EXPECT_EQ(diag_lsm_open_for_messages(), 0);
    EXPECT_EQ(rootpd_diag_opens(), 0u);
    diag_lsm_open_on_demand = 1;
    ASSERT_EQ(diag_lsm_open_for_messages(), 1);
    EXPECT_EQ(rootpd_diag_opens(), 1u);
    static const msg_const_var line = {__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "%s", "a/b:prdd.cpp"};
    diag_msg_send_var(&line, "0x00000001 0x00000002");
    // Unlike a second Diag_LSM_Init, a repeated call does not raise the count, which is still 1
    // below; a single deinit therefore closes the channel.
    ASSERT_EQ(diag_lsm_open_for_messages(), 1);
    EXPECT_EQ(rootpd_diag_opens(), 1u);
    EXPECT_EQ(diag_lsm_init_count, 1u);
    diagbuf_mpd_drain();
    const auto recs = rootpd_diag_take_records();
    ASSERT_EQ(recs.size(), 1u);
    host::diag_ext_msg m;
    ASSERT_TRUE(host::diag_ext_msg_decode(recs[0].data(), recs[0].size(), m));
    EXPECT_EQ(m.ssid, MSG_SSID_WLAN);
    EXPECT_EQ(m.line, line.line);
    EXPECT_EQ(m.text, "0x00000001 0x00000002");
    // Only the base name travels, and a colon ends a directory part just as a slash does:
    // "a/b:prdd.cpp" becomes "prdd.cpp".
    EXPECT_EQ(m.file, "prdd.cpp");
    EXPECT_EQ(host::diag_ext_msg_line(m), "diag: 0x00000001 0x00000002");
    clear_message_masks();
    // The flag is global and neither SetUp nor TearDown touches it, so the test puts it back
    // itself.
    diag_lsm_open_on_demand = 0;
}

/* The driver refusing the open leaves the channel closed and says so. */
TEST_F(DiagClient, OpeningForMessagesOnARefusedOpenStaysClosed)
{
    // The refusal has to be arranged before the first use; the flag below allows the open, so only
    // the driver can be the reason for the 0.
    rootpd_diag_fail_open(-1);
    diag_lsm_open_on_demand = 1;
    EXPECT_EQ(diag_lsm_open_for_messages(), 0);
    EXPECT_LT(diag_kvi_handle, 0);
    EXPECT_EQ(diag_lsm_init_count, 0u);
    diag_lsm_open_on_demand = 0;
    rootpd_diag_fail_open(0);
}
