// The binary log beside a conversation of wmi_steps: every event of the
// steps also goes to a log sink of the image's descriptor table, the vdev's
// down flushes the log, and the lines that came are collected after a
// short drain.  count_of counts the lines holding a text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host_vdev.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace e2e {

struct log_steps {
    wmi_steps &run;
    host::dbglog_sink sink;

    log_steps(wmi_steps &r, const char *image) : run(r), sink(image)
    {
        run.feed = [this](const host::wmi_event &e) { sink.on_event(e.id, e.payload); };
    }
    ~log_steps() { run.feed = nullptr; }
    log_steps(const log_steps &) = delete;
    log_steps &operator=(const log_steps &) = delete;

    /* False (failure set) when the image's descriptor table was not read. */
    bool ok()
    {
        if (sink.ok())
            return true;
        run.failure = "image's descriptor table: " + sink.table_error();
        return false;
    }
    /* The step "vdev down" of vdev, answered by the log's flush, then the
     * log records that follow within three seconds; false when the step
     * failed. */
    bool down_and_collect(host::wmi_host &wmi, host::htc_host &htc, uint32_t vdev, int step_ms, int events_ms,
                          std::vector<std::string> &lines)
    {
        if (!run.run(wmi,
                     "vdev down",
                     host::WMI_HOST_CMD_VDEV_DOWN,
                     host::wmi_vdev_down_tlvs(vdev),
                     host::DBGLOG_HOST_EVT_FLUSH_COMPLETE,
                     step_ms,
                     events_ms))
            return false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            htc.poll(100);
            sink.drain(htc);
        }
        lines = sink.lines();
        return true;
    }
};

inline size_t count_of(const std::vector<std::string> &log, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : log)
        n += l.find(what) != std::string::npos;
    return n;
}

}  // namespace e2e
