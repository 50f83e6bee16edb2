/*
 * What the host's log event is given for one uploaded buffer: the length
 * is the buffer's fill in bytes, never more than the 1500 bytes of a
 * buffer, and the records dropped while the buffer was current travel with
 * it (as the event's argument and in the word before the records' header).
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "kora/kora.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"

namespace {

std::mutex g_lock;
std::vector<wmi_dbglog_call> g_calls;
std::vector<std::vector<uint32_t>> g_words;
kora_sem_t g_sent;

void observe(const wmi_dbglog_call *c)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_calls.push_back(*c);
        g_words.emplace_back(c->desc->buf, c->desc->buf + c->bytes / 4);
    }
    kora_sem_up(&g_sent);
}

class DbglogUpload : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        wlan_log_deinit();
        wlan_log_suppress = 0;
        wlan_log_suspend[0] = 0;
        wlan_log_suspend[1] = 0;
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_calls.clear();
            g_words.clear();
        }
        kora_sem_init(&g_sent, 0);
        wmi_dbglog_observer_set(observe);
        def(0, "WLAN_HIF");
        start();
        wlan_log_init();
        wlan_log_state.flush_period_ms = 3600u * 1000u;
    }
    void TearDown() override
    {
        wlan_log_deinit();
        Threads::TearDown();
        wmi_dbglog_observer_set(nullptr);
    }
};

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

        wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
        kora_sem_down(&g_sent);
        wmi_dbglog_call call;
        std::vector<uint32_t> words;
        {
            std::lock_guard<std::mutex> g(g_lock);
            ASSERT_EQ(g_calls.size(), ++sent) << c.name;
            call = g_calls.back();
            words = g_words.back();
        }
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
