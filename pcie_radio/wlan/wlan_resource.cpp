/*
 * The WLAN module init and resource init of the PCIe-radio image (see
 * wlan_resource.h).
 */
#include "pcie_radio/wlan/wlan_resource.h"

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"

namespace {

// Brings up the event tracer and then reports its remote ring to the host in a 12-byte event,
// whose words put32 lays down in little-endian order. The module init passes its arguments on and
// drops the result.
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

int wlan_resource_init(wlan_dev *, const uint8_t *, uint32_t, uint32_t, const uint8_t *)
{
    // Has to come first: the event below reads the ring's address from the tracer's control
    // record.
    if (evt_trace_init(0) != 0)
        return -1;
    wmi_evt_desc *ev = _WMI_AllocEvent_Ext(3, 12);
    if (ev == nullptr) {
        PCIE_LOG(18, 4, "wlan_resource_init: no event buffer for the trace memory");
        return 0;
    }
    // With tag 0x18D the word is 0x018D0008; the length 8 counts the two words after it.
    put32(ev->data, (uint32_t)WMI_PCIE_TAG_TRACE_MEM << 16 | 8u);
    put32(ev->data + 4, (uint32_t)evt_trace.ctrl->remote_phys);
    put32(ev->data + 8, EVT_TRACE_REMOTE_BYTES);
    wmi_event_send(ev, WMI_PCIE_EVT_TRACE_MEM, 12);
    return 0;
}

uint32_t wlan_module_init(wlan_dev *dev, uint32_t, const uint8_t *, const uint8_t *hw_mode, uint32_t hw_mode_len,
                          uint32_t n_freq, const uint8_t *freq)
{
    (void)wlan_resource_init(dev, hw_mode, hw_mode_len, n_freq, freq);
    return 0;
}
