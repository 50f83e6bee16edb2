/*
 * ULog: log creation and sizes, the record layouts in the ring, overruns
 * and the reader, multipart messages, settings, and the host's diag
 * commands on logs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/init_fns.h"
#include "core/ulog/ulog_core.h"
#include "core/ulog/ulog_core_testing.h"
#include "core/ulog/ulog_diag.h"
#include "core/ulog/ulog_diag_testing.h"
#include "core/ulog/ulog_fmt.h"
#include "tests/core/diag_msg_test_util.h"

namespace {

constexpr uint32_t kFlags = ULOG_FLAG_NORMAL | ULOG_FLAG_LOCAL | ULOG_ALLOC_NOW;
constexpr uint64_t kTs = 0x1122334455667788ull;

uint64_t fixed_ts() { return kTs; }

std::string hexs(const uint8_t *p, uint32_t n)
{
    std::string s;
    char t[3];
    for (uint32_t i = 0; i < n; i++) {
        snprintf(t, sizeof t, "%02x", p[i]);
        s += t;
    }
    return s;
}

std::string le32(uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return hexs(b, 4);
}

const std::string kTsHex = "8877665544332211";

class ULog : public ::testing::Test {
protected:
    void SetUp() override { ulog_reset_for_test(); }
    void TearDown() override { ulog_reset_for_test(); }

    static ULogHandle make(const char *name, uint32_t size, uint32_t lock = ULOG_LOCK_OS)
    {
        ULogHandle h = nullptr;
        EXPECT_EQ(ulog_create(&h, name, size, kFlags, lock), 0);
        ulog_set_timestamp_fn(h, fixed_ts);
        return h;
    }
    static std::vector<uint8_t> read_all(ULogHandle h, int32_t *rc = nullptr, uint32_t cap = 4096)
    {
        std::vector<uint8_t> out(cap);
        uint32_t used = 0;
        int32_t r = ulog_read(h, cap, out.data(), &used, 0);
        if (rc != nullptr)
            *rc = r;
        out.resize(used);
        return out;
    }
    static std::string text(const std::vector<uint8_t> &rd)
    {
        char buf[4096];
        ulog_read_format(rd.data(), (uint32_t)rd.size(), buf, sizeof buf);
        return buf;
    }
};

TEST_F(ULog, RingSizeIsThePowerOfTwoAtOrBelowTheRequest)
{
    struct Case {
        uint32_t size, ring;
    } cases[] = {{100, 64}, {5000, 4096}, {64, 64}, {10, 64}, {0, 64}, {4096, 4096}, {4095, 2048}};
    int i = 0;
    for (const Case &c : cases) {
        std::string name = "size" + std::to_string(i++);
        ulog_log *l = ulog_from_handle(make(name.c_str(), c.size));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->buf_size, c.ring) << c.size;
        EXPECT_EQ(l->buf_mask, c.ring - 1);
        EXPECT_EQ(l->state & (ULOG_STATE_CREATED | ULOG_STATE_ENABLED | ULOG_STATE_BUF),
                  ULOG_STATE_CREATED | ULOG_STATE_ENABLED | ULOG_STATE_BUF);
        EXPECT_EQ(l->setting_hi, 80);
        EXPECT_EQ(l->setting_lo, 10);
        EXPECT_EQ(l->fifth_of_size, c.ring / 5);
    }
}

TEST_F(ULog, CreateChecksItsArguments)
{
    ULogHandle h = nullptr;
    struct Case {
        const char *name;
        uint32_t flags, lock;
        int32_t rc;
    } cases[] = {
        {"a", ULOG_FLAG_NORMAL | ULOG_ALLOC_NOW, 1, ULOG_ERR_BAD_ARG},             /* neither 0x4 nor 0x200 */
        {"a", ULOG_FLAG_ALT | ULOG_ALLOC_NOW, 1, ULOG_ERR_BAD_ARG},                /* neither kind of log */
        {"a", kFlags, 2, ULOG_ERR_NOT_SUPPORTED},
        {"a", kFlags, 7, ULOG_ERR_BAD_ARG},
        {"", kFlags, 1, ULOG_ERR_NAME},
        {nullptr, kFlags, 1, ULOG_ERR_NAME},
        {"abcdefghijklmnopqrstuvwx", kFlags, 1, ULOG_ERR_NAME},                     /* 24 characters */
        {"diagbuf", ULOG_FLAG_DIAGBUF | ULOG_FLAG_LOCAL, 1, ULOG_ERR_NOT_SUPPORTED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ulog_create(&h, c.name, 256, c.flags, c.lock), c.rc) << (c.name ? c.name : "null");
    EXPECT_EQ(ulog_create(nullptr, "a", 256, kFlags, 1), ULOG_ERR_BAD_ARG);
    EXPECT_EQ(ulog_list, nullptr);
    ULogHandle first = make("abcdefghijklmnopqrstuvw", 256);   /* 23 characters */
    EXPECT_EQ(ulog_create(&h, "abcdefghijklmnopqrstuvw", 1024, kFlags, 0), ULOG_ERR_ALREADY_EXISTS);
    EXPECT_EQ(h, first);
    EXPECT_EQ(ulog_find("abcdefghijklmnopqrstuvw"), first);
    EXPECT_EQ(ulog_find("nope"), nullptr);
    char name[ULOG_ERR_NAME_LEN];
    EXPECT_EQ(ULogCore_NameGet(first, name), 0);
    EXPECT_STREQ(name, "abcdefghijklmnopqrstuvw");
}

TEST_F(ULog, RecordsInTheRingGoldenBytes)
{
    ULogHandle h = make("golden", 256);
    static const char fmt[] = "x %d";
    ASSERT_EQ(ulog_printf(h, 1, fmt, 5), 0);
    const uint8_t bytes[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_EQ(ulog_write_bytes(h, bytes, 3), 0);
    ASSERT_EQ(ulog_write_raw(h, bytes, 3), 0);
    const uint32_t words[2] = {0x01020304, 0xA0B0C0D0};
    ASSERT_EQ(ulog_write_words(h, words, 2), 0);
    const uint16_t elems[3] = {1, 2, 0xFFFF};
    static const char afmt[] = "%u,";
    ASSERT_EQ(ulog_write_array(h, (uint32_t)(uintptr_t)afmt, 2, 3, elems), 0);
    int32_t rc;
    auto rd = read_all(h, &rc);
    EXPECT_EQ(rc, 0);
    std::string want = le32(ULOG_REC_ARRAY << 16) +                                    /* read header */
                       "01001400" + kTsHex + le32((uint32_t)(uintptr_t)fmt) + "05000000" /* printf */
                       + "02000f00" + kTsHex + "aabbcc00"                                /* bytes, padded */
                       + "00000700" + "aabbcc00"                                         /* raw: no timestamp */
                       + "04001400" + kTsHex + "0403020" "1d0c0b0a0"                     /* words */
                       + "06001a00" + kTsHex + le32((uint32_t)(uintptr_t)afmt) + "03000200" + "01000200ffff0000";
    EXPECT_EQ(hexs(rd.data(), (uint32_t)rd.size()), want);
    EXPECT_EQ(text(rd), "0x1122334455667788: x 5\n"
                        "0x1122334455667788: AA BB CC \n"
                        "AA, BB, CC, \n"
                        "0x1122334455667788: 0x01020304 0xA0B0C0D0 \n"
                        "0x1122334455667788: 1,2,65535,\n");
}

TEST_F(ULog, PrintfTakesUpToTenArguments)
{
    ULogHandle h = make("args", 1024);
    static const char fmt[] = "%d";
    EXPECT_EQ(ulog_printf(h, 10, fmt, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
    EXPECT_EQ(ulog_printf(h, 11, fmt, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), -1);
    const uint32_t eleven[11] = {};
    EXPECT_EQ(ulog_printf_words(h, fmt, eleven, 11), -1);
    auto rd = read_all(h);
    ASSERT_EQ(rd.size(), 4u + 56u);   /* only the ten-argument record */
    EXPECT_EQ(hexs(rd.data() + 4, 4), "01003800");
}

TEST_F(ULog, StaticLogOfThreeSlotsReadsUnused)
{
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_static_create(&h, "static3", 3, ULOG_FLAG_LOCAL, ULOG_LOCK_NONE), 0);
    ulog_log *l = ulog_from_handle(h);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->buf_size, 256u);
    EXPECT_EQ(l->static_slots, 3u);
    auto rd = read_all(h);
    ASSERT_EQ(rd.size(), 4u + 3 * 56u);
    for (int s = 0; s < 3; s++)
        EXPECT_EQ(hexs(rd.data() + 4 + 56 * s, 4), "01003800") << s;
    std::string t = text(rd);
    EXPECT_EQ(t.substr(20, 7), "unused\n");
    size_t n = 0;
    for (size_t at = t.find("unused"); at != std::string::npos; at = t.find("unused", at + 1))
        n++;
    EXPECT_EQ(n, 3u);
    /* Slot counts beyond the limits and the largest ring. */
    EXPECT_EQ(ulog_static_create(&h, "static0", 0, ULOG_FLAG_LOCAL, 0), ULOG_ERR_BAD_ARG);
    EXPECT_EQ(ulog_static_create(&h, "static1171", 1171, ULOG_FLAG_LOCAL, 0), ULOG_ERR_BAD_ARG);
    ASSERT_EQ(ulog_static_create(&h, "static1170", 1170, ULOG_FLAG_LOCAL, 0), 0);
    EXPECT_EQ(ulog_from_handle(h)->buf_size, 65536u);
}

TEST_F(ULog, StaticWriteRewritesOneSlot)
{
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_static_create(&h, "static", 3, ULOG_FLAG_LOCAL, ULOG_LOCK_NONE), 0);
    ulog_set_timestamp_fn(h, fixed_ts);
    static const char fmt[] = "slot %d of %d";
    ASSERT_EQ(ulog_static_write(h, 1, 2, fmt, 1, 3), 0);
    std::string t = text(read_all(h));
    EXPECT_NE(t.find("0x1122334455667788: slot 1 of 3\n"), std::string::npos) << t;
}

TEST_F(ULog, StaticWriteBeyondTheSlotsStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_static_create(&h, "static", 3, ULOG_FLAG_LOCAL, ULOG_LOCK_NONE), 0);
    EXPECT_EXIT(ulog_static_write(h, 3, 0, "x"), ::testing::ExitedWithCode(3), "");
}

TEST_F(ULog, AnOverrunIsReportedOnceAndReadingGoesOnFromTheOldest)
{
    ULogHandle h = make("overrun", 64);
    static const char fmt[] = "n %d";
    for (uint32_t i = 0; i < 2; i++)
        ASSERT_EQ(ulog_printf(h, 1, fmt, i), 0);   /* 20 bytes each */
    int32_t rc;
    auto rd = read_all(h, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rd.size(), 44u);
    for (uint32_t i = 2; i < 8; i++)   /* the reader is lapped */
        ASSERT_EQ(ulog_printf(h, 1, fmt, i), 0);
    rd = read_all(h, &rc);
    EXPECT_EQ(rc, ULOG_ERR_OVERRUN);
    EXPECT_EQ(rd[0] & ULOG_RD_CAUGHT_UP, ULOG_RD_CAUGHT_UP);
    EXPECT_EQ(text(rd), "0x1122334455667788: n 5\n0x1122334455667788: n 6\n0x1122334455667788: n 7\n");
    rd = read_all(h, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rd.size(), 4u);
    EXPECT_EQ(rd[0], 0);
    ASSERT_EQ(ulog_printf(h, 1, fmt, 8), 0);
    rd = read_all(h, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text(rd), "0x1122334455667788: n 8\n");
}

TEST_F(ULog, ReadsStopBeforeARecordThatDoesNotFit)
{
    ULogHandle h = make("small", 256);
    static const char fmt[] = "%d %d %d";
    ASSERT_EQ(ulog_printf(h, 3, fmt, 1, 2, 3), 0);   /* 28 bytes */
    ASSERT_EQ(ulog_printf(h, 3, fmt, 4, 5, 6), 0);
    std::vector<uint8_t> out(40);
    uint32_t used = 0;
    EXPECT_EQ(ulog_read(h, 3, out.data(), &used, 0), ULOG_ERR_OUT_TOO_SMALL);
    EXPECT_EQ(ulog_read(h, 40, out.data(), &used, 0), 0);
    EXPECT_EQ(used, 32u);
    EXPECT_EQ(ulog_read(h, 20, out.data(), &used, 0), 0);   /* can never fit */
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(out[0] & ULOG_RD_TOO_BIG, ULOG_RD_TOO_BIG);
    EXPECT_EQ(ulog_read(h, 40, out.data(), &used, 0), 0);
    EXPECT_EQ(used, 32u);
}

TEST_F(ULog, BadHandlesAndDisabledLogsWriteNothing)
{
    ULogHandle h = make("gate", 256);
    static const char fmt[] = "x";
    ulog_log fake{};
    fake.self = &fake;   /* looks like a log but is in no list */
    for (ULogHandle bad : {(ULogHandle) nullptr, (ULogHandle)&fake, (ULogHandle)0x1000}) {
        EXPECT_EQ(ulog_printf(bad, 0, fmt), ULOG_ERR_BAD_HANDLE);
        EXPECT_EQ(ulog_enable(bad), ULOG_ERR_BAD_HANDLE);
        EXPECT_EQ(ulog_resize(bad, 128), ULOG_ERR_BAD_HANDLE);
        EXPECT_EQ(ulog_set_memory(bad, 0, &fake, 64), ULOG_ERR_BAD_HANDLE);
        EXPECT_EQ(ulog_get_user_word(bad), 0u);
        EXPECT_EQ(ulog_is_enabled(bad), 0u);
    }
    ASSERT_EQ(ulog_disable(h), 0);
    EXPECT_EQ(ulog_is_enabled(h), 0u);
    EXPECT_EQ(ulog_printf(h, 0, fmt), -1);
    ASSERT_EQ(ulog_enable(h), 0);
    EXPECT_EQ(ulog_printf(h, 0, fmt), 0);
    EXPECT_EQ(read_all(h).size(), 4u + 16u);
    /* Too big for the ring. */
    std::vector<uint8_t> big(300, 1);
    EXPECT_EQ(ulog_write_bytes(h, big.data(), 300), -1);
    EXPECT_EQ(ulog_write_bytes(h, big.data(), 1013), -1);
}

TEST_F(ULog, ResizeResetsTheRing)
{
    ULogHandle h = make("resize", 128);
    static const char fmt[] = "x";
    ASSERT_EQ(ulog_printf(h, 0, fmt), 0);
    ASSERT_EQ(ulog_resize(h, 1000), 0);
    ulog_log *l = ulog_from_handle(h);
    EXPECT_EQ(l->buf_size, 512u);
    EXPECT_EQ(l->write_ctl->write, 0u);
    EXPECT_EQ(read_all(h).size(), 4u);
    ASSERT_EQ(ulog_printf(h, 0, fmt), 0);
    EXPECT_EQ(read_all(h).size(), 20u);
}

TEST_F(ULog, SwitchingTheLockKindIsLogged)
{
    ULogHandle h = make("lock", 256, ULOG_LOCK_NONE);
    ASSERT_EQ(ulog_set_lock_kind(h, ULOG_LOCK_INT), 0);
    ulog_log *l = ulog_from_handle(h);
    EXPECT_EQ(l->lock_kind, ULOG_LOCK_INT);
    EXPECT_NE(l->lock, nullptr);
    EXPECT_EQ(text(read_all(h)), "0x1122334455667788: **** Switched lock to 3 ****\n");
    ASSERT_EQ(ulog_set_lock_kind(h, ULOG_LOCK_INT), 0);   /* no change: nothing logged */
    EXPECT_EQ(read_all(h).size(), 4u);
}

TEST_F(ULog, MultipartMessagesFormatTheirPartsInPlace)
{
    ULogHandle h = make("multi", 512);
    static const char outer[] = "a %m b %d";
    static const char inner[] = "part %d";
    ASSERT_EQ(ulog_multipart_begin(h), 0);
    ASSERT_EQ(ulog_printf(h, 1, outer, 9), 0);
    ASSERT_EQ(ulog_printf(h, 1, inner, 7), 0);
    /* Until the end, readers see nothing. */
    EXPECT_EQ(read_all(h).size(), 4u);
    ASSERT_EQ(ulog_multipart_end(h), 0);
    auto rd = read_all(h);
    ASSERT_EQ(rd.size(), 4u + 12u + 20u + 20u);
    EXPECT_EQ(hexs(rd.data() + 4, 4), "07003400");   /* 12 + 20 + 20 */
    EXPECT_EQ(text(rd), "0x1122334455667788: a part 7 b 9\n");
}

TEST_F(ULog, SettingsOutputsMemoryAndQueries)
{
    ULogHandle h = make("settings", 256);
    EXPECT_EQ(ulog_register_output(3, [](uint32_t a) -> int32_t { return (int32_t)a + 1; }), 0);
    EXPECT_EQ(ulog_register_output(3, [](uint32_t) -> int32_t { return 0; }), ULOG_ERR_ALREADY_REGISTERED);
    EXPECT_EQ(ulog_call_output(3, 41), 42);
    EXPECT_EQ(ulog_call_output(4, 0), ULOG_ERR_NOT_FOUND_LOG);
    EXPECT_EQ(ulog_set_buffer_thresholds(h, 90, 10), 0);
    EXPECT_EQ(ulog_set_buffer_thresholds(h, 101, 10), ULOG_ERR_BAD_ARG);
    EXPECT_EQ(ulog_set_buffer_thresholds(h, 50, 50), ULOG_ERR_BAD_ARG);
    ASSERT_EQ(ulog_set_buffering(h, 1), 0);
    EXPECT_EQ(ulog_from_handle(h)->buffer_threshold, 256u * 10 / 100);
    ASSERT_EQ(ulog_set_buffering(h, 0), 0);
    EXPECT_EQ(ulog_from_handle(h)->buffer_threshold, 256u * 65 / 100);
    ulog_set_user_word(h, 0xABCD);
    EXPECT_EQ(ulog_get_user_word(h), 0xABCDu);
    uint32_t v = 1;
    struct Q {
        uint32_t item;
        int32_t rc;
        uint32_t value;
    } qs[] = {{0, 0, 0}, {4, 0, 0}, {1, 0, sizeof(ulog_log)}, {2, 0, 8}, {3, 0, sizeof(ulog_read_ctl)},
              {256, 0, 0}, {5, -1, 0}};
    for (const Q &q : qs) {
        v = 0;
        EXPECT_EQ(ulog_query(h, q.item, &v), q.rc) << q.item;
        if (q.rc == 0) {
            EXPECT_EQ(v, q.value) << q.item;
        }
    }
    /* Caller memory: once per kind, and big enough. */
    ULogHandle h2 = nullptr;
    ASSERT_EQ(ulog_create(&h2, "callermem", 100, ULOG_FLAG_NORMAL | ULOG_FLAG_LOCAL, 0), 0);
    static uint8_t ring[200];
    static ulog_write_ctl wc;
    static ulog_read_ctl rc;
    EXPECT_EQ(ulog_set_memory(h2, 0, ring, 63), -1);
    EXPECT_EQ(ulog_set_memory(h2, 0, ring, sizeof ring), 0);
    EXPECT_EQ(ulog_set_memory(h2, 0, ring, sizeof ring), -1);
    EXPECT_EQ(ulog_set_memory(h2, 2, &wc, 4), -1);
    EXPECT_EQ(ulog_set_memory(h2, 2, &wc, sizeof wc), 0);
    EXPECT_EQ(ulog_set_memory(h2, 3, &rc, sizeof rc), 0);
    EXPECT_EQ(ulog_set_memory(h2, 4, &rc, 0), 0);
    EXPECT_EQ(ulog_from_handle(h2)->buf_size, 128u);
    ASSERT_EQ(ulog_enable(h2), 0);
    static const char fmt[] = "x";
    EXPECT_EQ(ulog_printf(h2, 0, fmt), 0);
    EXPECT_EQ(wc.write, 16u);
    /* Names, from an index. */
    char names[3 * ULOG_ERR_NAME_LEN];
    uint32_t count = 0, size = 0;
    ASSERT_EQ(ulog_list_names(0, &count, names, sizeof names, &size), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(names, "callermem");   /* newest first */
    EXPECT_STREQ(names + ULOG_ERR_NAME_LEN, "settings");
    ASSERT_EQ(ulog_list_names(1, &count, names, ULOG_ERR_NAME_LEN, &size), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(size, (uint32_t)ULOG_ERR_NAME_LEN);
    EXPECT_EQ(ulog_name_invalid("ok"), 0u);
    EXPECT_EQ(ulog_name_invalid(nullptr), 1u);
}

/* ---- diag commands --------------------------------------------------------------------- */

class ULogDiag : public diag_test::DiagChannel {
protected:
    void SetUp() override
    {
        DiagChannel::SetUp();
        ulog_reset_for_test();
        ulogdiag_forget_handles();
        ulog_diag_init();
        rootpd_diag_take_calls();
    }
    void TearDown() override
    {
        diagpkt_tbl_dereg(&ulogdiag_table);
        ulog_reset_for_test();
        ulogdiag_forget_handles();
        DiagChannel::TearDown();
    }
    static std::vector<uint8_t> req(uint16_t n, std::vector<uint32_t> words = {})
    {
        std::vector<uint8_t> r = {0x4B, 77, (uint8_t)(0x900 + n), (uint8_t)((0x900 + n) >> 8)};
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++)
                r.push_back((uint8_t)(w >> (8 * i)));
        return r;
    }
    static std::vector<uint8_t> ask(std::vector<uint8_t> r)
    {
        diagpkt_dispatch(r.data(), (uint32_t)r.size());
        auto rs = responses();
        EXPECT_EQ(rs.size(), 1u);
        return rs.empty() ? std::vector<uint8_t>() : rs[0];
    }
    static std::vector<uint8_t> find(const char *name)
    {
        std::vector<uint8_t> r = req(ULOGDIAG_FIND);
        r.insert(r.end(), name, name + strlen(name) + 1);
        return ask(r);
    }
};

TEST_F(ULogDiag, PingFindAndReadGoldenBytes)
{
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_create(&h, "wlan", 256, kFlags, ULOG_LOCK_OS), 0);
    ulog_set_timestamp_fn(h, fixed_ts);
    static const char fmt[] = "v=%d";
    ASSERT_EQ(ulog_printf(h, 1, fmt, 42), 0);
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_PING))), "4b4d0009" "01000000" "00000000");
    EXPECT_EQ(diag_test::hex(find("wlan")), "4b4d0109" "01000000" "00000000");
    EXPECT_EQ(diag_test::hex(find("none")), "4b4d0109" "00000000" "0d000000");
    auto r = ask(req(ULOGDIAG_READ, {1, ULOGDIAG_READ_TEXT}));
    const std::string line = "0x1122334455667788: v=42\n";
    ASSERT_EQ(r.size(), 13u + line.size());
    EXPECT_EQ(diag_test::hex(std::vector<uint8_t>(r.begin(), r.begin() + 12)),
              "4b4d0509" "00000000" + le32((uint32_t)line.size()));
    EXPECT_EQ(std::string(r.begin() + 12, r.begin() + 12 + line.size()), line);
    EXPECT_EQ(r.back(), 0);
}

TEST_F(ULogDiag, HostHandlesAndRequestsAreChecked)
{
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_create(&h, "a", 256, kFlags, ULOG_LOCK_OS), 0);
    ASSERT_EQ(ulog_create(&h, "b", 256, kFlags, ULOG_LOCK_OS), 0);
    EXPECT_EQ(diag_test::u32_at(find("b"), 4), 1u);
    EXPECT_EQ(diag_test::u32_at(find("a"), 4), 2u);
    EXPECT_EQ(diag_test::u32_at(find("b"), 4), 1u);
    /* Unknown host handles reach the operations as no log. */
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_ENABLE, {7}))), "4b4d0209" "09000000");
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_RESIZE, {0, 1024}))), "4b4d0309" "09000000");
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_DISABLE, {1}))), "4b4d0709" "00000000");
    EXPECT_EQ(ulog_is_enabled(h), 0u);
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_ENABLE, {1}))), "4b4d0209" "00000000");
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_RESIZE, {1, 1024}))), "4b4d0309" "00000000");
    EXPECT_EQ(ulog_from_handle(h)->buf_size, 1024u);
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_TRANSPORT_A, {1, 5}))), "4b4d0a09" "10000000");
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_TRANSPORT_B, {1, 0xFFFFFFFF}))), "4b4d0b09" "02000000");
    EXPECT_EQ(diag_test::hex(ask(req(ULOGDIAG_CALL_OUTPUT, {99, 0}))), "4b4d0c09" "05000000");
    /* Reads of an unknown handle answer error 19; unsupported commands 20;
     * short requests 21. */
    EXPECT_EQ(ask(req(ULOGDIAG_READ, {9, 1}))[0], DIAG_BAD_CMD_F);
    EXPECT_EQ(ask(req(ULOGDIAG_UNSUPPORTED_A, {1}))[0], DIAG_BAD_PARM_F);
    EXPECT_EQ(ask(req(ULOGDIAG_UNSUPPORTED_B, {1}))[0], DIAG_BAD_PARM_F);
    EXPECT_EQ(ask(req(ULOGDIAG_RESIZE, {1}))[0], DIAG_BAD_LEN_F);
    EXPECT_EQ(ask(req(ULOGDIAG_FIND))[0], DIAG_BAD_LEN_F);
    /* A name without its zero is cut at 23 characters, never read beyond
     * the request. */
    std::vector<uint8_t> r = req(ULOGDIAG_FIND);
    r.insert(r.end(), 40, 'b');
    EXPECT_EQ(diag_test::u32_at(ask(r), 8), (uint32_t)ULOGDIAG_NOT_FOUND);
}

TEST_F(ULogDiag, ListNamesAndFields)
{
    ULogHandle h = nullptr;
    ASSERT_EQ(ulog_create(&h, "one", 256, kFlags, ULOG_LOCK_OS), 0);
    ASSERT_EQ(ulog_create(&h, "two", 256, kFlags, ULOG_LOCK_OS), 0);
    auto r = ask(req(ULOGDIAG_LIST, {0}));
    ASSERT_EQ(r.size(), 20u + 48u);
    EXPECT_EQ(diag_test::u32_at(r, 12), 2u);
    EXPECT_EQ(diag_test::u32_at(r, 16), 48u);
    EXPECT_STREQ((const char *)r.data() + 20, "two");
    EXPECT_STREQ((const char *)r.data() + 44, "one");
    EXPECT_EQ(ask(req(ULOGDIAG_LIST, {5})).size(), 20u);
    find("one");
    r = ask(req(ULOGDIAG_FIELDS, {1}));
    ASSERT_EQ(r.size(), 1036u);
    EXPECT_EQ(std::string((const char *)r.data() + 12).substr(0, 20), "name: one\nsize: 256\n");
}

}  // namespace
