// The image's binary log beside a conversation of steps: while a step_log
// lives, every event the steps see is fed to a log sink that decodes the
// image's records through its descriptor table; drain() takes the buffers
// still on their way and gives the decoded lines.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host_vdev.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace e2e {

/* Decodes the log buffers that came, then polls the log endpoint every
 * poll_ms and decodes again until done() holds or ms milliseconds passed
 * (without done, for the whole time).  True when done() held. */
inline bool drain_until(host_session &h, host::dbglog_sink &sink, int ms, const std::function<bool()> &done = nullptr,
                        int poll_ms = 100)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    sink.drain(*h.htc);
    while (!(done && done())) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        h.htc->poll(poll_ms);
        sink.drain(*h.htc);
    }
    return true;
}

/* Lines of a decoded log that contain what. */
inline size_t count_lines(const std::vector<std::string> &lines, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(what) != std::string::npos;
    return n;
}

/* drain_until the decoded log holds n lines with what. */
inline bool drain_until_lines(host_session &h, host::dbglog_sink &sink, int ms, const std::string &what, size_t n = 1)
{
    return drain_until(h, sink, ms, [&] { return count_lines(sink.lines(), what) >= n; });
}

struct step_log {
    host::dbglog_sink sink;
    wmi_steps &run;

    step_log(const char *image, wmi_steps &r) : sink(image), run(r)
    {
        run.feed = [this](const host::wmi_event &e) { sink.on_event(e.id, e.payload); };
    }
    ~step_log() { run.feed = nullptr; }
    step_log(const step_log &) = delete;
    step_log &operator=(const step_log &) = delete;

    /* False (run.failure set) when the image's descriptor table is unreadable. */
    bool ok()
    {
        if (sink.ok())
            return true;
        run.failure = "image's descriptor table: " + sink.table_error();
        return false;
    }
    /* Polls the log endpoint for seconds, then the decoded lines. */
    std::vector<std::string> drain(host_session &h, int seconds)
    {
        (void)drain_until(h, sink, seconds * 1000);
        return sink.lines();
    }
    /* Takes vdev down, which flushes the image's log, and then drains the
     * log for three seconds into *lines; false (run.failure set) when the
     * down or its flush did not come. */
    bool down_and_drain(host::wmi_host &wmi, host_session &h, uint32_t vdev, int step_ms, int events_ms,
                        std::vector<std::string> *lines)
    {
        if (!run.run(wmi,
                     "vdev down",
                     host::WMI_HOST_CMD_VDEV_DOWN,
                     host::wmi_vdev_down_tlvs(vdev),
                     host::DBGLOG_HOST_EVT_FLUSH_COMPLETE,
                     step_ms,
                     events_ms))
            return false;
        *lines = drain(h, 3);
        return true;
    }
};

/* Index of the first line at or after from holding what, or npos. */
inline size_t find_line(const std::vector<std::string> &log, size_t from, const std::string &what)
{
    for (size_t i = from; i < log.size(); i++)
        if (log[i].find(what) != std::string::npos)
            return i;
    return std::string::npos;
}

}  // namespace e2e
