/*
 * What the host's log event is given for one uploaded buffer: the length
 * is the buffer's fill in bytes, never more than the 1500 bytes of a
 * buffer, and the records dropped while the buffer was current travel with
 * it (as the event's argument and in the word before the records' header).
 */
#include <gtest/gtest.h>

#include <vector>

#include "hostif/wmi/wmi.h"
#include "kora/kora.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "tests/platform/log/dbglog_capture.h"

namespace {

using namespace dbglog_test;

class DbglogUpload : public DbglogCapture {};

struct upload_case {
    const char *name;
    uint32_t records;      /* zero-argument records logged first */
    uint32_t fill_to;      /* then the fill is moved here (0: left alone) */
    uint32_t drops;        /* records logged while the next buffer is in flight */
    uint32_t bytes;
};

TEST_F(DbglogUpload, EventLengthIsTheFillCappedAt1500WithTheDroppedCount)
{
    const upload_case cases[] = {
        {"one record", 1, 0, 0, (12 + 3) * 4},
        {"three records", 3, 0, 0, (12 + 9) * 4},
        {"full buffer", 0, 375, 0, 1500},
        {"full buffer with two dropped", 0, 375, 2, 1500},
        {"one record then one dropped", 1, 0, 1, (12 + 3) * 4},
    };
    wlan_log_state_t &S = wlan_log_state;
    size_t sent = 0;
    for (const upload_case &c : cases) {
        uint32_t cur = S.current;
        uint32_t next = (cur + 1) % WLAN_LOG_NUM_BUFS;
        for (uint32_t i = 0; i < c.records; i++)
            wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
        if (c.fill_to != 0)
            S.bufs[cur].fill = c.fill_to;
        if (c.drops != 0) {
            /* The next buffer stands for one the host still holds, and
             * this one is made to look full so a record needs the next. */
            uint32_t keep = S.bufs[cur].fill;
            S.bufs[next].in_flight = 1;
            S.bufs[cur].fill = WLAN_LOG_BUF_WORDS;
            for (uint32_t i = 0; i < c.drops; i++)
                wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
            S.bufs[next].in_flight = 0;
            S.bufs[cur].fill = keep;
        }
        ASSERT_EQ(S.bufs[cur].dropped, c.drops) << c.name;

        std::vector<uint32_t> words;
        wmi_dbglog_call call = upload(&words);
        ASSERT_EQ(uploads(), ++sent) << c.name;
        EXPECT_EQ(call.desc, &S.bufs[cur]) << c.name;
        EXPECT_EQ(call.bytes, c.bytes) << c.name;
        EXPECT_EQ(call.dropped, c.drops) << c.name;
        ASSERT_GE(words.size(), 5u);
        EXPECT_EQ(words[4], c.drops) << c.name << ": the word before the records";
        EXPECT_EQ(S.current, next) << c.name;
        /* The host's completion gives the buffer back empty. */
        call.done(call.desc);
        EXPECT_EQ(S.bufs[cur].fill, 12u) << c.name;
        EXPECT_EQ(S.bufs[cur].dropped, 0u) << c.name;
        EXPECT_EQ(S.in_flight_count, 0u) << c.name;
    }
}

}  // namespace
