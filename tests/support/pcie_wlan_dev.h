// The PCIe-radio image's WLAN device in a test process: the PHY model, the
// PHY/RF answers and the firmware mode put back to the board's, a fresh
// device, and (for tests of what the device sends) the WMI service over
// the HTC rig on WLAN_HIF with the host's WMI endpoint connected, each
// sent event read back as {id, payload}.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_phy_dev.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_log_init.h"
#include "tests/support/htc_pipe_rig.h"

namespace pcie_dev {

/* The board's PHY model and answers, mission mode, no device. */
inline void fresh()
{
    wal_phy_dev_model_reset();
    ftmIf_caps = {};
    plat_ctx.fw_mode = 0;
    wlan_dev_forget();
    wlan_log_forget();
}

/* A device made from the model as it stands now. */
inline wlan_dev *made()
{
    wlan_dev_forget();
    return wlan_dev_init();
}

struct event {
    uint32_t id;
    std::vector<uint8_t> payload;
};

/* What the rig's HIF was given, as WMI events (HTC and WMI headers off). */
inline std::vector<event> events()
{
    std::vector<event> out;
    for (const htc_rig::sent &s : htc_rig::g.sends) {
        if (s.bytes.size() < HTC_PIPE_HDR + WMI_PCIE_HDR)
            continue;
        const uint8_t *w = s.bytes.data() + HTC_PIPE_HDR;
        const uint32_t id = (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16;
        out.push_back({id, std::vector<uint8_t>(s.bytes.begin() + HTC_PIPE_HDR + WMI_PCIE_HDR, s.bytes.end())});
    }
    return out;
}

inline std::vector<uint32_t> event_ids()
{
    std::vector<uint32_t> ids;
    for (const event &e : events())
        ids.push_back(e.id);
    return ids;
}

/* The WMI service on the rig, run as WLAN_HIF, its endpoint connected. */
struct wmi_on_rig {
    htc_rig::thread_as hif{0};
    htc_pipe_inst *htc = nullptr;
    wmi_on_rig()
    {
        htc_rig::lay();
        htc = htc_rig::ready();
        wmi_pcie_init(htc);
        const std::vector<uint8_t> connect = {2, 0, 0x00, 0x01, 0, 0x01, 0, 0};
        htc_pipe_recv(0, 0, htc_rig::host_frame(0, connect), htc);
        htc_rig::g.sends.clear();
        htc_rig::g.posted.clear();
    }
    ~wmi_on_rig()
    {
        memset(&wmi_ctx, 0, sizeof wmi_ctx);
        htc_rig::clear();
    }
    /* Gives every sent event back as the host had it. */
    void complete()
    {
        std::vector<htc_rig::sent> s;
        s.swap(htc_rig::g.sends);
        for (htc_rig::sent &x : s)
            htc_send_complete(x.chain, htc);
    }
};

}  // namespace pcie_dev
