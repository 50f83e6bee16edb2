// One host command of an end-to-end conversation, as a step: the command
// sent, its answer waited for (when it has one), then an echo behind it, so
// that whatever else the image sent on the way is caught: the events
// before the answer (or before the echo, for a command without answer)
// and those between the answer and the echo.  The periodic events and the
// rate report (is_unordered_event) are left out; every event goes to feed as well.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <cstring>

#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "tests/e2e/wlan_up.h"

namespace e2e {

struct wmi_step {
    std::string what;
    bool sent = false;
    std::vector<host::wmi_event> before;
    std::optional<host::wmi_event> answer;
    std::vector<host::wmi_event> after;
    bool echoed = false;
};

/* One row of a scripted conversation: what it is, the command with its
 * TLVs, and the event that answers it (0: none). */
struct wmi_step_row {
    const char *what;
    uint32_t cmd;
    std::vector<uint8_t> tlvs;
    uint32_t answer;
};

/* The create, start and up parameters of a station vdev joining bss. */
struct station_vdev {
    host::wmi_vdev_create_params create;
    host::wmi_vdev_start_params start;
    host::wmi_vdev_up_params up;

    station_vdev(uint32_t vdev_id, const uint8_t (&mac)[6], const uint8_t (&bss)[6], uint32_t aid = 1)
    {
        create.vdev_id = vdev_id;
        create.type = host::WMI_HOST_VDEV_TYPE_STA;
        memcpy(create.mac, mac, 6);
        start.vdev_id = vdev_id;
        up.vdev_id = vdev_id;
        up.aid = aid;
        memcpy(up.bssid, bss, 6);
    }
};

/* The create, start and up parameters of an access point vdev whose
 * address is its BSSID. */
struct ap_vdev {
    host::wmi_vdev_create_params create;
    host::wmi_vdev_start_params start;
    host::wmi_vdev_up_params up;

    ap_vdev(uint32_t vdev_id, const uint8_t (&mac)[6])
    {
        create.vdev_id = vdev_id;
        create.type = host::WMI_HOST_VDEV_TYPE_AP;
        memcpy(create.mac, mac, 6);
        start.vdev_id = vdev_id;
        up.vdev_id = vdev_id;
        memcpy(up.bssid, mac, 6);
    }
};

struct wmi_steps {
    std::vector<wmi_step> steps;
    std::string failure;
    std::function<void(const host::wmi_event &)> feed;

    /* Sends the command, waits for answer_id (0: none), then for an echo
     * behind it; false (failure set) when one of them did not come. */
    bool run(host::wmi_host &wmi, const char *what, uint32_t cmd_id, const std::vector<uint8_t> &tlvs,
             uint32_t answer_id, int step_ms, int events_ms)
    {
        wmi_step st;
        st.what = what;
        st.sent = wmi.send_cmd(cmd_id, tlvs, step_ms) == 0;
        auto into = [this](std::vector<host::wmi_event> &v) {
            return [this, &v](const host::wmi_event &x) {
                if (feed)
                    feed(x);
                if (!is_unordered_event(x.id))
                    v.push_back(x);
            };
        };
        if (st.sent && answer_id != 0) {
            host::wmi_event e;
            if (wmi.wait_event(answer_id, e, events_ms, into(st.before)))
                st.answer = e;
            if (st.answer && feed)
                feed(e);
        }
        if (st.sent) {
            host::wmi_tlv_builder t;
            t.add_u32(host::WMI_HOST_TAG_ECHO, {0xEC000000u + static_cast<uint32_t>(steps.size())});
            host::wmi_event e;
            st.echoed = wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), step_ms) == 0 &&
                        wmi.wait_event(host::WMI_HOST_ECHO, e, step_ms, into(answer_id != 0 ? st.after : st.before));
        }
        steps.push_back(st);
        if (!st.sent)
            failure = std::string(what) + ": not sent";
        else if (answer_id != 0 && !st.answer)
            failure = std::string(what) + ": no answer";
        else if (!st.echoed)
            failure = std::string(what) + ": no echo behind it";
        return failure.empty();
    }
    /* run, unless an earlier step failed: then nothing is sent. */
    bool then(host::wmi_host &wmi, const std::string &what, uint32_t cmd_id, const std::vector<uint8_t> &tlvs,
              uint32_t answer_id, int step_ms, int events_ms)
    {
        return failure.empty() && run(wmi, what.c_str(), cmd_id, tlvs, answer_id, step_ms, events_ms);
    }
    /* run for each row in turn, up to the first that fails. */
    bool run_all(host::wmi_host &wmi, const std::vector<wmi_step_row> &rows, int step_ms, int events_ms)
    {
        for (const wmi_step_row &r : rows)
            if (!run(wmi, r.what, r.cmd, r.tlvs, r.answer, step_ms, events_ms))
                return false;
        return true;
    }
    const wmi_step *find(const std::string &what) const
    {
        for (const wmi_step &s : steps)
            if (s.what == what)
                return &s;
        return nullptr;
    }
};

/* The events as lines, for a failure's message. */
inline std::string event_lines(const std::vector<host::wmi_event> &evts)
{
    std::string s;
    for (const host::wmi_event &e : evts)
        s += "\n  " + host::wmi_event_line(e) + " " + host::wmi_tlv_summary(e.payload.data(), e.payload.size());
    return s.empty() ? " none" : s;
}

}  // namespace e2e
