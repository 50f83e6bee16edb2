/*
 * The WLAN main init of the PCIe-radio image (see wlan_main.h).  Runs on
 * the platform thread when the platform starts WLAN.
 */
#include "pcie_radio/wlan/wlan_main.h"

#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"

namespace {

/* The loop's image-wide hooks: events 2 and 3 of the running thread, for
 * the signal being handled. */
void pre_handler(uint32_t thread_id, uint32_t signal) { wlan_thread_notify_bit(thread_id, 2, signal); }
void post_handler(uint32_t thread_id, uint32_t signal) { wlan_thread_notify_bit(thread_id, 3, signal); }

}  // namespace

void wlan_main_init(void)
{
    uint32_t started = 0;
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.not_started == 0)
            started++;
    }
    cmnos_thread_pre_hdlr_hook = pre_handler;
    cmnos_thread_post_hdlr_hook = post_handler;
    cmnos_threads_init(started);
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.not_started == 0)
            cmnos_thread_create(d.name, d.id, d.priority, d.stack_bytes, d.init, d.word_a, d.word_b);
    }
}
