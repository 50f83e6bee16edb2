/*
 * The platform step of the PCIe-radio image's start-up and the platform
 * thread's first step.
 *
 * platform_thread_init does not start the platform thread "wlan_platform"
 * nor register the WLAN firmware service; it returns at once, and the
 * image serves no host after start-up.
 *
 * plat_mhi_get_windows (the platform thread's first step) registers with
 * the MHI client, waits until the device is open and reads the chip's
 * register windows from its resources.  plat_mhi_status_cb runs on the
 * root domain's callback thread and only raises bits of the platform's MHI
 * signal object.  Every MHI failure here stops the domain.
 */
#include "pcie_radio/platform/platform_thread.h"

#include "core/err/err.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mhi/mhi_kvi_client.h"
#include "pcie_radio/platform/startup/pcie_steps.h"

plat_mhi_ctx_t plat_mhi_ctx;

void platform_thread_init(void) {}

void plat_mhi_status_cb(mhi_notification *n)
{
    if (n == nullptr)
        ERR_FATAL("Device CB payload NULL ERROR", 0, 0, 0);
    plat_mhi_ctx_t &c = plat_mhi_ctx;
    if (n->type == 1) {
        kora_signal_set(&c.signal, PLAT_MHI_SIG_CHANNEL);
        return;
    }
    if (n->type != 3)
        return;
    if (n->status != 0)
        ERR_FATAL("MHI failed!", 0, 0, 0);
    if (n->event == 1) {
        if (!c.state1_seen) {
            c.state1_seen = 1;
            kora_signal_set(&c.signal, PLAT_MHI_SIG_STATE1);
        }
        return;
    }
    if (n->event != 0)
        return;
    c.dev_id[0] = n->dev_id[0];
    c.dev_id[1] = n->dev_id[1];
    const mhi_cb_info info = {nullptr, plat_mhi_status_cb};
    uint8_t r = mhi_register_device(c.dev_id, &info, &c.handle);
    if (r != 0)
        ERR_FATAL("mhi_register_device failed with %d", r, 0, 0);
    kora_signal_set(&c.signal, PLAT_MHI_SIG_OPEN);
}

void plat_mhi_get_windows(void)
{
    plat_mhi_ctx_t &c = plat_mhi_ctx;
    kora_signal_init(&c.signal);
    const mhi_cb_info info = {nullptr, plat_mhi_status_cb};
    if (mhi_register(MHI_CLIENT_WLAN, &info) != 0)
        ERR_FATAL("mhi_register failed !", 0, 0, 0);
    kora_signal_wait(&c.signal, PLAT_MHI_SIG_OPEN);
    kora_signal_clear(&c.signal, PLAT_MHI_SIG_OPEN);
    if (mhi_get_resources(c.handle, &c.res) != 0)
        ERR_FATAL("mhi_get_resources failed!", 0, 0, 0);
    plat_second_window = c.res.second_window;
    plat_main_window = c.res.main_window;
}
