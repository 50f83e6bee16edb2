/*
 * F3 messages (ext and terse records, masks, drops, formatted messages), the
 * F3 trace ring, the message mask refresh, events and logs: the bytes they
 * leave in the diag buffer or write to the driver.
 */
#include "tests/core/diag_msg_test_util.h"

#include "core/dal/dalsys.h"

using namespace diag_test;

namespace {

// 4500 is 0x1194, which appears in the golden records as 0x94, 0x11.
constexpr uint16_t kSs = 4500;
// A level bit different from MSG_LEGACY_HIGH, which is 4 in the golden records, so that old and
// new masks can be told apart.
constexpr uint32_t kError = 0x8;

// File name and text share one string and are split at the colon: an ext record carries "a=%d
// b=%d" first and "f.c" after it.
const msg_const kTwoArgs = {0x1234, kSs, MSG_LEGACY_HIGH, "f.c:a=%d b=%d"};

// Takes ints so that lists can mix constants and computed values without narrowing errors; each is
// cut to its low byte.
std::vector<uint8_t> bytes(std::initializer_list<int> l)
{
    std::vector<uint8_t> v;
    for (int b : l)
        v.push_back((uint8_t)b);
    return v;
}

void append(std::vector<uint8_t> &v, const std::vector<uint8_t> &more)
{
    v.insert(v.end(), more.begin(), more.end());
}

void append_str(std::vector<uint8_t> &v, const char *s)
{
    // The terminating zero is copied too, as the records carry it after each string.
    v.insert(v.end(), s, s + strlen(s) + 1);
}

// 0x1122334455667788 in little-endian order, the clock value expected in the message records. Its
// low word, 0x55667788, is the one the timestamp hook marks.
const std::vector<uint8_t> kStampBytes = bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});

using DiagMsg = DiagChannel;

TEST_F(DiagMsg, ExtRecordGoldenBytes)
{
    enable_msg(kSs, MSG_LEGACY_HIGH);
    diag_msg_send2(&kTwoArgs, 0xAABBCCDDu, 5);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].hdr & 0xF, DIAGBUF_MPD_COMMITTED);
    // After the record code come timestamp type 0, two arguments and no drops to report. The stamp
    // takes eight bytes, line, subsystem and level another eight, so arguments start at offset 20.
    std::vector<uint8_t> want = bytes({0x79, 0, 2, 0});
    append(want, kStampBytes);
    append(want, bytes({0x34, 0x12, 0x94, 0x11, 0x04, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 5, 0, 0, 0}));
    append_str(want, "a=%d b=%d");
    append_str(want, "f.c");
    EXPECT_EQ(hex(recs[0].payload), hex(want));
}

TEST_F(DiagMsg, TerseRecordGoldenBytes)
{
    // The format field holds a plain number instead of the address of a string and must not be
    // dereferenced. The terse record sends the number itself, 7B 56 34 12, in place of the text
    // and the file name.
    const msg_const terse = {7, kSs, MSG_LEGACY_HIGH, reinterpret_cast<const char *>(0x1234567Bu)};
    enable_msg(kSs, MSG_LEGACY_HIGH);
    diag_msg_send_n(&terse, 3, 1u, 2u, 0x300u);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    std::vector<uint8_t> want = bytes({0x92, 0, 3, 0});
    append(want, kStampBytes);
    // The number sits between the level and the arguments, which moves the first argument from
    // offset 20 to 24.
    append(want, bytes({7, 0, 0x94, 0x11, 4, 0, 0, 0, 0x7B, 0x56, 0x34, 0x12, 1, 0, 0, 0, 2, 0, 0, 0,
                        0, 3, 0, 0}));
    EXPECT_EQ(hex(recs[0].payload), hex(want));
}

/* Timestamp type 2 and the hook's 10 bits in the first timestamp word. */
TEST_F(DiagMsg, TimestampHookMarksTheRecord)
{
    enable_msg(kSs, MSG_LEGACY_HIGH);
    // The hook gives 16 set bits, but only the low ten go into the stamp: 0x55667788 becomes
    // 0x556677FF, with the bits above them unchanged.
    diag_ts_hook = [] { return 0xFFFFu; };
    diag_msg_send0(&kTwoArgs);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].payload[1], 2);
    EXPECT_EQ(u32_at(recs[0].payload, 4), 0x55667788u | 0x3FFu);
}

TEST_F(DiagMsg, MaskDecidesWhatIsSent)
{
    struct Case {
        const char *name;
        uint16_t ss;
        // The level enabled for kSs, which need not be the subsystem the message is sent for; in
        // the third row that one is 200, which no mask row covers.
        uint32_t enabled;
        bool any;
        bool open;
        size_t want;
    } cases[] = {
        {"enabled", kSs, MSG_LEGACY_HIGH, true, true, 1},
        {"other level", kSs, MSG_LEGACY_LOW, true, true, 0},
        {"id in no row", 200, 0, true, true, 0},
        {"nothing enabled anywhere", kSs, MSG_LEGACY_HIGH, false, true, 0},
        {"channel closed", kSs, MSG_LEGACY_HIGH, true, false, 0},
    };
    for (const auto &c : cases) {
        // Wipes the previous case's record and sets head and tail back, so that records() finds
        // only what this case sends.
        memset(area + kDataOffset, 0, 64);
        cb()->iHead = 0;
    cb()->iTail = 0;
        enable_msg(kSs, c.enabled);
        // Done after enable_msg, so the level itself stays enabled and only the overall flag can
        // stop the message.
        if (!c.any)
            msg_any_enabled = 0;
        // The handle is kept and put back right after the send; a value below zero makes the
        // channel look closed for that one call.
        int32_t h = diag_kvi_handle;
        if (!c.open)
            diag_kvi_handle = -1;
        msg_const d = kTwoArgs;
        d.ss_id = c.ss;
        diag_msg_send1(&d, 1);
        diag_kvi_handle = h;
        EXPECT_EQ(records().size(), c.want) << c.name;
        // A message refused by the masks or by the closed channel is not a drop; the counter is
        // for messages that found no room.
        EXPECT_EQ(msg_drop_count, 0u) << c.name;
        enable_msg(kSs, 0);
    }
}

/* A full ring drops and counts; the next record reports at most 255 and
 * the count starts again. */
TEST_F(DiagMsg, ThreeHundredDropsAreReportedAs255)
{
    enable_msg(kSs, MSG_LEGACY_HIGH);
    // Makes the ring look almost full, so that each of the 300 sends below fails to get room.
    cb()->iHead = cb()->iSize - 100;
    for (int i = 0; i < 300; i++)
        diag_msg_send0(&kTwoArgs);
    EXPECT_EQ(msg_drop_count, 300u);
    EXPECT_EQ(msg_drop_total, 300u);
    // The drops are also counted in the control block of the shared buffer, beside the client's
    // own two counters.
    EXPECT_EQ(cb()->drop_count_p2, 300u);
    // Equal head and tail make the ring empty again, and the next message fits.
    cb()->iHead = 0;
    cb()->iTail = 0;
    diag_msg_send0(&kTwoArgs);
    diag_msg_send0(&kTwoArgs);
    auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    // The field is a single byte, so 300 is reported as 255. The other 45 are not carried over:
    // the second record reports 0. The running total keeps all 300.
    EXPECT_EQ(recs[0].payload[3], 255);
    EXPECT_EQ(recs[1].payload[3], 0);
    EXPECT_EQ(msg_drop_total, 300u);
}

/* Twelve arguments go into the record; the trace keeps nine. */
TEST_F(DiagMsg, TwelveArgumentsInRecordNineInTrace)
{
    DALSYS_InitMod();
    // Static, so the buffer handed to the trace outlives the test.
    static uint8_t ring[256];
    ASSERT_EQ(f3_trace_init(ring, sizeof ring), 1);
    // With SENT_ONLY the trace takes the message only because its level is enabled and it really
    // goes into the diag buffer.
    f3_trace_set_control(F3_TRACE_CTRL_ENABLE | F3_TRACE_CTRL_SENT_ONLY);
    f3_trace_set_detail(F3_TRACE_DETAIL_ARGS | F3_TRACE_DETAIL_NO_TS);
    const msg_const d = {1, kSs, MSG_LEGACY_HIGH, "x.c:twelve"};
    enable_msg(kSs, MSG_LEGACY_HIGH);
    diag_msg_send_n(&d, 12, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].payload[2], 12);
    // Arguments start at 20 with four bytes each, so the twelfth is at 20 + 44 = 64.
    EXPECT_EQ(u32_at(recs[0].payload, 20 + 4 * 11), 12u);
    EXPECT_EQ(recs[0].payload.size(), 20u + 48 + 7 + 4); /* "twelve", "x.c" */
    uint16_t ctrl = (uint16_t)(ring[4] | ring[5] << 8);
    // Bits 8 to 11 of the control word hold the number of traced arguments.
    EXPECT_EQ((ctrl >> 8) & 0xF, 9);
    // Ten bytes of magic, control word and descriptor address, then nine arguments of one byte
    // each, as none of them is above 255.
    EXPECT_EQ(f3_trace.write_off, 10u + 9);
}

TEST_F(DiagMsg, LongFormatIsCutTo512)
{
    static std::string text = "long.c:" + std::string(600, 'x');
    const msg_const d = {1, kSs, MSG_LEGACY_HIGH, text.c_str()};
    enable_msg(kSs, MSG_LEGACY_HIGH);
    diag_msg_send0(&d);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The fixed 20 bytes, 512 characters and their zero, then "long.c" and its zero: 540 in all.
    // Only the text is cut; the file name behind it stays whole.
    ASSERT_EQ(recs[0].payload.size(), 20u + 512 + 1 + 6 + 1);
    EXPECT_EQ(recs[0].payload[20 + 511], 'x');
    EXPECT_EQ(recs[0].payload[20 + 512], 0);
    EXPECT_EQ(std::string((const char *)&recs[0].payload[20 + 513]), "long.c");
}

TEST_F(DiagMsg, FormattedMessageCarriesTextAndBaseName)
{
    const msg_const_var d = {9, kSs, MSG_LEGACY_HIGH, "v=%d s=%s", "C:\\src\\diag\\file.c"};
    enable_msg(kSs, MSG_LEGACY_HIGH);
    diag_msg_send_var(&d, 7, "xy");
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The argument count is 0 although two were passed, because their values are already part of
    // the text.
    std::vector<uint8_t> want = bytes({0x79, 0, 0, 0});
    append(want, kStampBytes);
    append(want, bytes({9, 0, 0x94, 0x11, 4, 0, 0, 0}));
    append_str(want, "v=7 s=xy");
    // Everything up to the last backslash is dropped from the path.
    append_str(want, "file.c");
    EXPECT_EQ(hex(recs[0].payload), hex(want));
}

/* The image never opens the channel: every service returns at once and the
 * driver hears nothing. */
TEST(DiagClosed, EveryServiceReturnsAtOnce)
{
    // A plain test without the DiagChannel fixture: the handle must still have its closed default.
    ASSERT_LT(diag_kvi_handle, 0);
    rootpd_diag_reset();
    // With every mask bit set, the masks cannot be the reason for a refusal below; only the closed
    // channel can.
    memset(diag_event_mask, 0xFF, sizeof diag_event_mask);
    memset(diag_log_mask, 0xFF, sizeof diag_log_mask);
    const msg_const_var v = {1, kSs, MSG_LEGACY_HIGH, "x", "f.c"};
    // A log header in little-endian order: length 16, code 0x1010.
    uint8_t pkt[16] = {16, 0, 0x10, 0x10};
    diag_msg_send3(&kTwoArgs, 1, 2, 3);
    diag_msg_send_var(&v);
    EXPECT_EQ(event_report(1), 0u);
    EXPECT_EQ(log_alloc(0x1010, 20), nullptr);
    EXPECT_EQ(log_submit(pkt), 0u);
    EXPECT_EQ(log_status(0x1010), 0u);
    EXPECT_EQ(diagpkt_subsys_alloc(1, 2, 8), nullptr);
    EXPECT_EQ(diagpkt_subsys_alloc_v2(1, 2, 12), nullptr);
    diagpkt_err_rsp(DIAG_BAD_CMD_F, pkt, sizeof pkt);
    EXPECT_EQ(diag_lsm_msg_read_masks(), 0);
    EXPECT_EQ(diag_lsm_event_read_mask(1), 0);
    // The masks are global, so they are cleared again for the tests that follow.
    memset(diag_event_mask, 0, sizeof diag_event_mask);
    memset(diag_log_mask, 0, sizeof diag_log_mask);
    EXPECT_TRUE(rootpd_diag_take_calls().empty());
}

/* ---- F3 trace ----------------------------------------------------------------------- */

class F3Trace : public DiagChannel {
protected:
    uint8_t ring[64] = {};
    void SetUp() override
    {
        DALSYS_InitMod();
        DiagChannel::SetUp();
        ASSERT_EQ(f3_trace_init(ring, sizeof ring), 1);
        f3_trace_set_control(F3_TRACE_CTRL_ENABLE);
        // Bits 3 to 7 choose the traced levels; 0x1F << 3 is 0xF8 and takes all five.
        f3_trace_set_detail(F3_TRACE_DETAIL_ARGS | F3_TRACE_DETAIL_NO_TS | (0x1F << 3));
    }
};

TEST_F(F3Trace, RecordGoldenBytesAndArgumentWidth)
{
    struct Case {
        // The widest argument sets the width for both, so beside 0x100 the first argument, 1,
        // takes two bytes as well.
        uint32_t arg;
        uint32_t width;
    } cases[] = {{0xFF, 1}, {0x100, 2}, {0xFFFF, 2}, {0x10000, 3}, {0xFFFFFF, 3}, {0x1000000, 4}};
    for (const auto &c : cases) {
        // Starts each case at offset 0; control and detail are then set again, as after the init
        // in SetUp.
        f3_trace_init(ring, sizeof ring);
        f3_trace_set_control(F3_TRACE_CTRL_ENABLE);
        f3_trace_set_detail(F3_TRACE_DETAIL_ARGS | F3_TRACE_DETAIL_NO_TS | (0x1F << 3));
        const uint32_t args[2] = {1, c.arg};
        f3_trace_write(&kTwoArgs, args, 2, 0, 2);
        uint32_t addr = (uint32_t)(uintptr_t)&kTwoArgs;
        // Bits 8 to 11 hold the argument count, the bits from 4 the type, bits 2 and 3 the width
        // as 4 minus the bytes, bit 1 says no timestamp and bit 0 arguments. Width 2 gives 0x3000
        // + 0x200 + 0x20 + 8 + 3 = 0x322B.
        uint16_t ctrl = (uint16_t)(0x3000 | 2 << 8 | 2 << 4 | (4 - c.width) << 2 | 3);
        std::vector<uint8_t> want = bytes({0xB6, 0x6B, 0x5A, 0xA5, ctrl & 0xFF, ctrl >> 8, (int)(addr & 0xFF),
                                           (int)(addr >> 8 & 0xFF), (int)(addr >> 16 & 0xFF), (int)(addr >> 24)});
        // Both arguments are stored low byte first in the common width, so the record is 10 + 2 *
        // width bytes long: 14 for width 2.
        for (uint32_t a : args)
            for (uint32_t b = 0; b < c.width; b++)
                want.push_back((uint8_t)(a >> (8 * b)));
        EXPECT_EQ(hex(std::vector<uint8_t>(ring, ring + want.size())), hex(want)) << c.arg;
        EXPECT_EQ(f3_trace.write_off, want.size());
    }
}

/* With the timestamp the arguments start at 16. */
TEST_F(F3Trace, TimestampTakesSixBytes)
{
    f3_trace_set_detail(F3_TRACE_DETAIL_ARGS | (0x1F << 3));
    const uint32_t a = 0x42;
    f3_trace_write(&kTwoArgs, &a, 1, 0, 0);
    // Ten bytes of head, six of timestamp and one argument byte. The low control bits are then 1:
    // arguments present, and the no-timestamp bit clear.
    EXPECT_EQ(f3_trace.write_off, 17u);
    EXPECT_EQ(ring[16], 0x42);
    EXPECT_EQ(ring[4] & 3, 1);
}

TEST_F(F3Trace, FiltersWriteNothing)
{
    // Each row fails one condition. In the third, 0x1B lacks bit 2, which stands for the level of
    // kTwoArgs; in the second the message is marked as not sent.
    struct Case {
        const char *name;
        uint8_t control;
        uint8_t detail;
        uint32_t sent;
        uint32_t type;
        bool null_desc;
    } cases[] = {
        {"disabled", 0, F3_TRACE_DETAIL_NO_TS | 0xF8, 1, 0, false},
        {"only what was sent", F3_TRACE_CTRL_ENABLE | F3_TRACE_CTRL_SENT_ONLY, F3_TRACE_DETAIL_NO_TS, 0, 0, false},
        {"level not traced", F3_TRACE_CTRL_ENABLE, F3_TRACE_DETAIL_NO_TS | (0x1B << 3), 1, 0, false},
        {"type above 4", F3_TRACE_CTRL_ENABLE, F3_TRACE_DETAIL_NO_TS | 0xF8, 1, 5, false},
        {"no descriptor", F3_TRACE_CTRL_ENABLE, F3_TRACE_DETAIL_NO_TS | 0xF8, 1, 0, true},
    };
    for (const auto &c : cases) {
        f3_trace_set_control(c.control);
        f3_trace_set_detail(c.detail);
        f3_trace_write(c.null_desc ? nullptr : &kTwoArgs, nullptr, 0, c.sent, c.type);
        // The ring is not set up again between rows, so the offset stays 0 only if no row has
        // written anything.
        EXPECT_EQ(f3_trace.write_off, 0u) << c.name;
    }
    f3_trace_set_control(F3_TRACE_CTRL_ENABLE | F3_TRACE_CTRL_SENT_ONLY);
    // The counterpart to the rows above: with the sent flag at 1 the same filter lets a record
    // through, ten bytes without arguments.
    f3_trace_write(&kTwoArgs, nullptr, 0, 1, 0);
    EXPECT_EQ(f3_trace.write_off, 10u);
}

/* Records of 10 bytes in a 64-byte ring: the seventh straddles the end and
 * continues at 0. */
TEST_F(F3Trace, RecordStraddlingTheEndWraps)
{
    f3_trace_set_detail(F3_TRACE_DETAIL_NO_TS | 0xF8);
    for (int i = 0; i < 6; i++)
        f3_trace_write(&kTwoArgs, nullptr, 0, 0, 0);
    // Six records take 60 of the 64 bytes, so nothing has wrapped yet.
    EXPECT_EQ(f3_trace.wrapped, 0u);
    // Wipes the start of the first record's magic, so the value found here afterwards can only
    // come from the wrapped record.
    ring[0] = 0;
    f3_trace_write(&kTwoArgs, nullptr, 0, 0, 0);
    EXPECT_EQ(f3_trace.wrapped, 1u);
    // 60 + 10 - 64 = 6: the four magic bytes fill the end of the ring, and control word and
    // address go on at 0.
    EXPECT_EQ(f3_trace.write_off, 6u);
    EXPECT_EQ(hex({ring + 60, ring + 64}), "b66b5aa5");
    /* Control word 0x300E: no arguments (width code 3), no timestamp. */
    EXPECT_EQ(ring[0], 0x0E);
    EXPECT_EQ(ring[1], 0x30);
}

TEST_F(F3Trace, InitRefusesNoBuffer)
{
    EXPECT_EQ(f3_trace_init(nullptr, 64), 0);
    EXPECT_EQ(f3_trace_init(ring, 0), 0);
    // SetUp made a good init; the refused calls must leave it in force.
    EXPECT_TRUE(f3_trace_is_init());
    EXPECT_EQ(std::string(f3_trace.name), "ORBIS");
}

/* ---- message masks from the driver ---------------------------------------------------- */

std::vector<uint8_t> mask_image(uint32_t fill)
{
    // The driver's layout: for each table row the first and last id as 16-bit values, then one
    // 32-bit mask for each id, both ends included. A row from 5 to 7 would take 4 + 3 * 4 = 16
    // bytes. Everything is low byte first.
    std::vector<uint8_t> img;
    for (const auto &row : msg_mask_tbl) {
        img.push_back((uint8_t)row.ssid_first);
        img.push_back((uint8_t)(row.ssid_first >> 8));
        img.push_back((uint8_t)row.ssid_last);
        img.push_back((uint8_t)(row.ssid_last >> 8));
        // The counter is an int, so even a row ending at 65535 would come to its end instead of
        // wrapping.
        for (int i = row.ssid_first; i <= row.ssid_last; i++)
            for (int b = 0; b < 4; b++)
                img.push_back((uint8_t)(fill >> (8 * b)));
    }
    return img;
}

TEST_F(DiagMsg, MaskImageOfWrongShapeKeepsOldMasks)
{
    ASSERT_EQ(diag_lsm_msg_init(), 1);
    auto good = mask_image(MSG_LEGACY_HIGH);
    ASSERT_EQ(good.size(), (size_t)MSG_MASK_IMAGE_SIZE);
    auto shifted = good;
    shifted[0] = 1; /* row 0 starts at 1 */
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        int result;
    } cases[] = {
        {"four bytes short", std::vector<uint8_t>(good.begin(), good.end() - 4), 0},
        {"empty", {}, 0},
        {"row range differs", shifted, 0},
        {"driver refuses", good, -1},
    };
    // The old state, kError for one id, shares no bit with the image, which sets MSG_LEGACY_HIGH
    // everywhere. Whichever of the two is found afterwards tells if the image was taken.
    enable_msg(kSs, kError);
    for (const auto &c : cases) {
        rootpd_diag_set_control_answer(DIAG_CTRL_MSG_MASK, c.result == -1 ? 0 : 1, c.image);
        diag_mask_change_flags = 0;
        EXPECT_EQ(diag_lsm_msg_read_masks(), 0) << c.name;
        EXPECT_EQ(diag_msg_enabled(kSs, kError), 1u) << c.name;
        // Id 0 lies in the first row, so this would show an image applied up to the place where it
        // turns out wrong; a bad image must change nothing.
        EXPECT_EQ(diag_msg_enabled(0, MSG_LEGACY_HIGH), 0u) << c.name;
        EXPECT_EQ(diag_mask_change_flags, 0) << c.name;
    }
    rootpd_diag_set_control_answer(DIAG_CTRL_MSG_MASK, 1, good);
    EXPECT_EQ(diag_lsm_msg_read_masks(), 1);
    EXPECT_EQ(diag_mask_change_flags, DIAG_MSG_MASK_CHANGED);
    EXPECT_EQ(diag_msg_enabled(kSs, MSG_LEGACY_HIGH), 1u);
    EXPECT_EQ(diag_msg_enabled(10505, MSG_LEGACY_HIGH), 1u);
    // The new image replaces the masks and is not merged into them: kError was set before and is
    // gone.
    EXPECT_EQ(diag_msg_enabled(kSs, kError), 0u);
    diag_lsm_msg_deinit();
}

/* ---- events ----------------------------------------------------------------------------- */

using DiagEvent = DiagChannel;

void enable_event(int stream, uint32_t id)
{
    // Streams count from 1, the mask array from 0. Event 17 is byte 2, bit 1.
    diag_event_mask[stream - 1][id / 8] |= (uint8_t)(1u << (id % 8));
}

TEST_F(DiagEvent, LastIdIs3252)
{
    // The mask has bits up to 3255 (407 bytes), and all are set here, so the refusal of 3253 comes
    // from the limit on the id and not from a clear bit.
    memset(diag_event_mask, 0xFF, sizeof diag_event_mask);
    EXPECT_EQ(event_report(3252), 1u);
    EXPECT_EQ(event_report(3253), 0u);
    EXPECT_EQ(event_report(0xFFFF), 0u);
    EXPECT_EQ(rootpd_diag_take_packets().size(), 1u);
}

TEST_F(DiagEvent, PacketGoldenBytes)
{
    enable_event(1, 486);
    enable_event(2, 486);
    const uint32_t tag = 0xCAFEF00D;
    const uint8_t payload[3] = {0xA1, 0xA2, 0xA3};
    /* The high half of the id is not checked and is sent as given. */
    ASSERT_EQ(event_report_payload_ext(0x000501E6, 3, payload, 1, &tag), 1u);
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    // Byte 13 is the set of streams, 1 | 2 = 3, and byte 14 the number of tags. The tag follows at
    // 16 and the id at 20; its low half, 0x01E6, is 486.
    std::vector<uint8_t> want = bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0x0D, 0xF0, 0xFE, 0xCA,
                                       0xE6, 0x01, 0x05, 0x00});
    /* The event's timestamp is the time read, not the message clock. */
    std::vector<uint8_t> got = pkts[0];
    // 24 bytes up to the id, eight of timestamp, the payload length and three payload bytes. The
    // timestamp is not compared.
    ASSERT_EQ(got.size(), 36u);
    EXPECT_EQ(hex({got.begin(), got.begin() + 24}), hex(want));
    EXPECT_EQ(hex({got.begin() + 32, got.end()}), "03a1a2a3");
}

TEST_F(DiagEvent, StreamsTagsAndRefusals)
{
    enable_event(2, 17);
    EXPECT_EQ(event_status(17), 2);
    // event_enabled gives 0 for an event that only stream 2 wants, yet the report below is sent;
    // event_status is the one that names the streams.
    EXPECT_EQ(event_enabled(17), 0u);
    ASSERT_EQ(event_report(17), 1u);
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(pkts[0][13], 2);
    // The 36 bytes of the tagged golden packet less its three payload bytes, so leaving out the
    // tag does not shorten the packet.
    EXPECT_EQ(pkts[0].size(), 33u);

    const uint8_t big[256] = {};
    const uint32_t tag = 1;
    EXPECT_EQ(event_report(18), 0u) << "no stream enables it";
    // Event 17 is enabled, so these four fail on their arguments alone: a tag count without tags,
    // two tags, a length that does not fit the one-byte field, and a length without data.
    EXPECT_EQ(event_report_tagged(17, 1, nullptr), 0u);
    EXPECT_EQ(event_report_tagged(17, 2, &tag), 0u);
    EXPECT_EQ(event_report_payload(17, 256, big), 0u);
    EXPECT_EQ(event_report_payload(17, 4, nullptr), 0u);
    EXPECT_TRUE(rootpd_diag_take_packets().empty());
    EXPECT_EQ(event_report_payload(17, 255, big), 1u);
}

TEST_F(DiagEvent, ShortWriteCountsADrop)
{
    enable_event(1, 5);
    uint32_t before = event_drop_count;
    // The driver answers 10, fewer bytes than the packet has, and a partly written event counts as
    // lost.
    rootpd_diag_fail_method(ROOTPD_DIAG_WRITE, 10);
    EXPECT_EQ(event_report(5), 0u);
    EXPECT_EQ(event_drop_count, before + 1);
}

TEST_F(DiagEvent, MaskOfWrongLengthKeepsOldMask)
{
    enable_event(1, 9);
    // One byte short and all ones: had it been taken, event 10 would be on.
    rootpd_diag_set_control_answer(DIAG_CTRL_EVENT_MASK, 1, std::vector<uint8_t>(406, 0xFF));
    EXPECT_EQ(diag_lsm_event_read_mask(1), 0);
    EXPECT_EQ(event_status(10), 0);
    EXPECT_EQ(event_status(9), 1);
    // 0x04 in each byte sets bit 2, so event 2 becomes enabled, and only for stream 2, the one
    // being read.
    rootpd_diag_set_control_answer(DIAG_CTRL_EVENT_MASK, 1, std::vector<uint8_t>(407, 0x04));
    EXPECT_EQ(diag_lsm_event_read_mask(2), 1);
    EXPECT_EQ(diag_mask_change_flags & DIAG_EVENT_MASK_CHANGED, DIAG_EVENT_MASK_CHANGED);
    EXPECT_EQ(event_status(2), 2);
    diag_lsm_event_update_any(2);
    EXPECT_EQ(diag_lsm_event_summary() & 2, 2u);
}

/* ---- logs ---------------------------------------------------------------------------------- */

using DiagLog = DiagChannel;

void enable_log(int stream, uint16_t code)
{
    /* Equipment 1 starts at byte 1 (equipment 0 owns one byte). */
    ASSERT_EQ(code >> 12, 1);
    uint32_t item = code & 0xFFF;
    // Code 0x1010 is item 16, so byte 1 + 2 = 3, bit 0.
    diag_log_mask[stream - 1][1 + item / 8] |= (uint8_t)(1u << (item % 8));
}

TEST_F(DiagLog, ShortestLogIs13)
{
    enable_log(1, 0x115F);
    // Twelve bytes are just the log's own header; a log needs at least one byte behind it.
    EXPECT_EQ(log_alloc(0x115F, 12), nullptr);
    void *log = log_alloc(0x115F, 13);
    ASSERT_NE(log, nullptr);
    static_cast<uint8_t *>(log)[12] = 0x5A;
    log_commit(log);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The record puts four bytes in front of the log, with the length at 2. The log's own header
    // repeats the length and adds the code, so log byte 12 is found at 16 and the record is 17
    // bytes long.
    std::vector<uint8_t> want = bytes({0x10, 0, 13, 0, 13, 0, 0x5F, 0x11});
    EXPECT_EQ(hex({recs[0].payload.begin(), recs[0].payload.begin() + 8}), hex(want));
    EXPECT_EQ(recs[0].payload[16], 0x5A);
    EXPECT_EQ(recs[0].payload.size(), 17u);
    // Bits 11 and 12 of the buffer header hold the streams that want the record.
    EXPECT_EQ((recs[0].hdr >> 11) & 3, 1);
    EXPECT_EQ(last_log, log);
}

TEST_F(DiagLog, LengthLimits)
{
    enable_log(1, 0x1001);
    EXPECT_EQ(log_alloc(0x1001, 15901), nullptr);
    void *log = log_alloc(0x1001, 15900);
    ASSERT_NE(log, nullptr);
    log_free(log);
    std::vector<uint8_t> pkt(15901 + 4, 0);
    // 15901 is 0x3E1D, stored as 1D, 3E, followed by the code 0x1001. The code is enabled, so the
    // length alone makes the submit fail, at the same limit as in log_alloc.
    pkt[0] = 15901 & 0xFF;
    pkt[1] = 15901 >> 8;
    pkt[2] = 0x01;
    pkt[3] = 0x10;
    EXPECT_EQ(log_submit(pkt.data()), 0u);
}

TEST_F(DiagLog, Code0xE000IsNeverEnabled)
{
    // With every bit set, only the number of items each equipment has decides. The rows sit on
    // both sides of the limits: for equipment 1 the last item is 0xCB7, and equipment 0 has just
    // item 0.
    memset(diag_log_mask, 0xFF, sizeof diag_log_mask);
    struct Case {
        uint16_t code;
        uint32_t want;
    } cases[] = {{0xE000, 0}, {0xF123, 0}, {0x0000, 1}, {0x0008, 0}, {0x1CB7, 1}, {0x1CB8, 0},
                 {0xD1FF, 1}, {0xD200, 0}, {0xA38A, 1}, {0xA38B, 0}, {0xBA01, 1}, {0xBA02, 0}, {0x0001, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(log_status(c.code), c.want) << std::hex << c.code;
    EXPECT_EQ(log_alloc(0xE000, 20), nullptr);
}

TEST_F(DiagLog, StreamTwoOnlyCarriesMaskTwo)
{
    enable_log(2, 0x1010);
    uint8_t pkt[16] = {16, 0, 0x10, 0x10};
    // The caller's packet is already complete, so the record is the four leading bytes followed by
    // the packet unchanged.
    ASSERT_EQ(log_submit(pkt), 1u);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ((recs[0].hdr >> 11) & 3, 2);
    EXPECT_EQ(recs[0].hdr & 0xF, DIAGBUF_MPD_COMMITTED);
    std::vector<uint8_t> want = bytes({0x10, 0, 16, 0});
    want.insert(want.end(), pkt, pkt + sizeof pkt);
    EXPECT_EQ(hex(recs[0].payload), hex(want));
}

TEST_F(DiagLog, ShortenSetsBothLengths)
{
    enable_log(1, 0x1010);
    void *log = log_alloc(0x1010, 40);
    ASSERT_NE(log, nullptr);
    // A length above the present one is ignored; the call can only shorten.
    log_shorten(log, 60);
    EXPECT_EQ(log_get_length(log), 40);
    log_shorten(log, 20);
    EXPECT_EQ(log_get_length(log), 20);
    EXPECT_EQ(log_get_code(log), 0x1010);
    log_commit(log);
    auto recs = records();
    ASSERT_GE(recs.size(), 1u);
    // Four leading bytes and the 20 that are left of the log. The length in the leading bytes
    // follows the one in the log's header.
    EXPECT_EQ(recs[0].payload.size(), 24u);
    EXPECT_EQ(recs[0].payload[2], 20);
}

TEST_F(DiagLog, IdPrefixedLogCommitsBoth)
{
    enable_log(1, 0x1010);
    uint32_t id = 0xABCD;
    // Hands the id through unchanged, so the bits expected in the log's timestamp can be worked
    // out from it.
    diag_log_ts_hook = [](uint32_t v) { return v; };
    void *log = log_alloc_ext(0x1010, 20, 1, &id);
    ASSERT_NE(log, nullptr);
    log_commit(log);
    diag_log_ts_hook = nullptr;
    auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    // The record before the log: the id's size, 4, in the length field, then 0xABCD low byte
    // first. The single log_commit has to commit this one as well as the log.
    EXPECT_EQ(hex(recs[0].payload), "10010400cdab0000");
    EXPECT_EQ(recs[0].hdr & 0xF, DIAGBUF_MPD_COMMITTED);
    EXPECT_EQ(recs[1].hdr & 0xF, DIAGBUF_MPD_COMMITTED);
    // The log's timestamp starts at 8, after the leading bytes, length and code. Its low ten bits
    // carry those of the id, 0xABCD & 0x3FF = 0x3CD.
    EXPECT_EQ(u32_at(recs[1].payload, 8) & 0x3FF, 0xABCDu & 0x3FF);
}

TEST_F(DiagLog, MaskOfWrongLengthKeepsOldMask)
{
    enable_log(1, 0x1010);
    // All zeros and a byte short: had it been taken, the log code would be off. The same zeros at
    // the full 918 bytes do switch it off below.
    rootpd_diag_set_control_answer(DIAG_CTRL_LOG_MASK, 1, std::vector<uint8_t>(917, 0));
    EXPECT_EQ(diag_lsm_log_read_mask(1), 0);
    EXPECT_EQ(log_status(0x1010), 1u);
    rootpd_diag_set_control_answer(DIAG_CTRL_LOG_MASK, 1, std::vector<uint8_t>(918, 0));
    EXPECT_EQ(diag_lsm_log_read_mask(1), 1);
    EXPECT_EQ(log_status(0x1010), 0u);
    EXPECT_EQ(diag_mask_change_flags & DIAG_LOG_MASK_CHANGED, DIAG_LOG_MASK_CHANGED);
}

}  // namespace
