/*
 * The WMI layer's module record of the PCIe-radio image (see
 * wlan_wmi_module.h).
 */
#include "pcie_radio/wlan/wlan_wmi_module.h"

#include "pcie_radio/platform/cmnos/cmnos_assert.h"

// Fills the WMI module record with its ready flag, empty configuration and three operations, and
// implements those operations. The init operation binds the recovery timer to its handler, with
// wlan_wmi_recovery as the argument they share.
wmi_module_rec wmi_module_desc;
wlan_wmi_recovery_rec wlan_wmi_recovery;
uint32_t wlan_mgmt_rx_host_completed;

namespace {

constexpr uint32_t k_recovery_stop_type = 1;
constexpr uint32_t k_recovery_stop_line = 1697;

}  // namespace

uint32_t wlan_wmi_query_op(void) { return 2; }

void wlan_wmi_rx_complete_op(void *frame)
{
    if (frame == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_mgmt_rx_complete_from_host(frame);
}

void recovery_delay_timer_handle(cmnos_timer *, void *arg)
{
    wlan_wmi_recovery_rec *r = static_cast<wlan_wmi_recovery_rec *>(arg);
    if (r == nullptr)
        return;
    // Marked before the type test, so the record shows the expiry even when the assertion then
    // stops the image.
    r->fired = 1;
    if (r->type == k_recovery_stop_type)
        cmnos_assert_fail("wlan_wmi", "recovery_delay_timer_handle", k_recovery_stop_line);
}

void wlan_wmi_module_init_op(void)
{
    // Back to type 0 at each init, so a test type left from an earlier start cannot make the timer
    // stop the image.
    wlan_wmi_recovery.type = 0;
    wlan_wmi_recovery.fired = 0;
    cmnos_timer_setfn(&wlan_wmi_recovery.timer, recovery_delay_timer_handle, &wlan_wmi_recovery);
}

void wlan_wmi_module_desc_fill(volatile uint32_t *ready)
{
    wmi_module_desc.ready = ready;
    wmi_module_desc.cfg = {};
    wmi_module_desc.ops = {wlan_wmi_query_op, wlan_wmi_rx_complete_op, wlan_wmi_module_init_op};
}

void wlan_mgmt_rx_complete_from_host(void *frame)
{
    if (frame != nullptr)
        wlan_mgmt_rx_host_completed++;
}
