/*
 * Binary log buffers caught where WMI is asked to upload them, for the
 * tests of the log and of the tool that decodes it.  DbglogCapture runs
 * thread 0 as "WLAN_HIF" (the thread that uploads) over a log started fresh
 * whose flush timer sends nothing on its own: a test sends the current
 * buffer with upload() or by calling the timer handler itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "kora/kora.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"

namespace dbglog_test {

/* What the upload observer caught; the semaphore counts the uploads. */
struct capture {
    std::mutex lock;
    std::vector<wmi_dbglog_call> calls;
    std::vector<std::vector<uint32_t>> words;
    kora_sem_t sent;
};
inline capture &cap()
{
    static capture c;
    return c;
}

inline void observe(const wmi_dbglog_call *c)
{
    {
        std::lock_guard<std::mutex> g(cap().lock);
        cap().calls.push_back(*c);
        cap().words.emplace_back(c->desc->buf, c->desc->buf + c->bytes / 4);
    }
    kora_sem_up(&cap().sent);
}

/* The log stopped, unsuppressed and resumed, as before its first start. */
inline void log_fresh()
{
    wlan_log_deinit();
    wlan_log_suppress = 0;
    wlan_log_suspend[0] = 0;
    wlan_log_suspend[1] = 0;
}

class DbglogCapture : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        log_fresh();
        {
            std::lock_guard<std::mutex> g(cap().lock);
            cap().calls.clear();
            cap().words.clear();
        }
        kora_sem_init(&cap().sent, 0);
        wmi_dbglog_observer_set(observe);
        def(0, "WLAN_HIF");
        start();
        wlan_log_init();
        /* Only an explicit timer call sends a buffer. */
        wlan_log_state.flush_period_ms = 3600u * 1000u;
    }
    void TearDown() override
    {
        wlan_log_deinit();
        Threads::TearDown();
        wmi_dbglog_observer_set(nullptr);
    }
    /* Sends the current buffer through thread 0; the call and the words
     * the host was given. */
    static wmi_dbglog_call upload(std::vector<uint32_t> *words = nullptr)
    {
        wlan_log_flush_timer_hdlr(&wlan_log_state.flush_timer, 0);
        kora_sem_down(&cap().sent);
        std::lock_guard<std::mutex> g(cap().lock);
        if (words != nullptr)
            *words = cap().words.back();
        return cap().calls.back();
    }
    static size_t uploads()
    {
        std::lock_guard<std::mutex> g(cap().lock);
        return cap().calls.size();
    }
};

}  // namespace dbglog_test
