/*
 * MHI bring-up of the radio chip and the transfer of the always-on core's
 * firmware (see mhi_bringup.h).
 *
 * Who calls: the init-group runner, once, on the start-up thread
 * (mhi_bringup_and_image_transfer); the root domain's callback thread
 * (mhi_test_cb, for the client's and the device's notifications, for the
 * life of the image); the interrupt controller's service thread
 * (mhi_bhi_isr).  The callback and the handler touch mhi_test_ctx without
 * a lock: each field has one writer, and the start-up thread reads the
 * device handle only once the callback has published dev_ready.
 *
 * The step blocks until the device is open: the callback signals the
 * step's event for every channel and status report as well, so the step
 * waits again until dev_ready says the device-ready notification has
 * opened the device and the driver has written its handle.
 *
 * Every failure stops the protection domain.  A delayed stop sleeps
 * 2000 ms first, then offers the text to the MHI client's log and stops
 * with it.
 * The temporary heap exists for domains 3 and up only (its offset into
 * "USER_PD_HEAP" is counted from domain 3), and it holds 0x30000 bytes: a
 * domain below 3, or an image that would not fit, stops the domain rather
 * than map before the region or transfer a cut image.
 */
#include "pcie_radio/platform/mhi/mhi_bringup.h"

#include "core/dal/dal_interrupt.h"
#include "core/err/err.h"
#include "core/stringl/stringl.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient.h"
#include "pcie_radio/platform/mhi/mhi_bringup_testing.h"
#include "pcie_radio/platform/startup/pcie_steps.h"

uint32_t mhi_bringup_enabled = 1;
mhi_test_ctx_t mhi_test_ctx = {{{0, 0}, {1, 0}}, {}, 0, 0, 0, {0, 0}, 0, 0, 0, {}, {}, 0};
DalDeviceHandle *mhi_bhi_intc;
uint8_t mhi_bhi_first_seen;
uint8_t mhi_enum_status;
const uint8_t *mhi_aonfw_start = aonfw_image_start;
const uint8_t *mhi_aonfw_end = aonfw_image_end;

namespace {

constexpr uint32_t k_log_slot = 2;
constexpr int8_t k_log_level = 4;
constexpr uint32_t k_fatal_delay_ms = 2000;
constexpr uint32_t k_enumerate_wait_ms = 10;

/* Chip registers. */
constexpr uint32_t k_msi_word_reg = 0x820;
constexpr uint32_t k_bhi_enable_reg = 0x864;
constexpr uint32_t k_bhi_enable = 64;
constexpr uint32_t k_bhi_mask_reg = 0x868;
constexpr uint32_t k_bhi_status_reg = 0x86C;

constexpr uint32_t k_trigger_level_high = 2;
constexpr uint32_t k_heap_attr = 0x10003;
constexpr uint32_t k_heap_perm = 0x14;

enum : uint8_t { NOTE_CHANNEL = 1, NOTE_DEVICE = 3, NOTE_STATUS = 8, NOTE_STATUS2 = 16 };
enum : uint8_t { DEV_READY = 0, DEV_CONNECTED = 5, DEV_DISCONNECTED = 6 };

/* Sleeps, logs and stops with the text: the delayed stop of the step. */
#define MHI_FATAL_DELAYED(nargs, fmt, a, b, c)                                                                         \
    do {                                                                                                               \
        pcie_osal_sleep(k_fatal_delay_ms, 0);                                                                          \
        mhi_client_log(k_log_slot, k_log_level, nargs, fmt, a, b, c);                                                  \
        ERR_FATAL(fmt, a, b, c);                                                                                       \
    } while (0)

uint32_t chip_reg(uint32_t off) { return pcie_axi_base + off; }

void channel_state(mhi_test_ctx_t *c, const mhi_notification *n)
{
    if (n->status != 0)
        MHI_FATAL_DELAYED(3, "TEST FATAL: mhi_test_cb: op %d chan %u has status %d", n->type, n->channel, n->status);
    uint32_t rec;
    if (n->channel == c->chan[0].id)
        rec = 0;
    else if (n->channel == c->chan[1].id)
        rec = 1;
    else
        return;
    c->chan[rec].opened = 1;
    c->opened |= 1u << rec;
    pcie_osal_event_signal(&c->event);
}

void device_event(mhi_test_ctx_t *c, const mhi_notification *n)
{
    if (n->status != 0)
        return;
    switch (n->event) {
    case DEV_READY: {
        c->dev_id[0] = n->dev_id[0];
        c->dev_id[1] = n->dev_id[1];
        const mhi_cb_info info = {c, mhi_test_cb};
        uint8_t r = mhi_register_device(c->dev_id, &info, &c->handle);
        if (r != 0)
            MHI_FATAL_DELAYED(1, "TEST FATAL: mhi_register_device failed with %d", r, 0, 0);
        __atomic_store_n(&c->dev_ready, 1, __ATOMIC_RELEASE);
        pcie_osal_event_signal(&c->event);
        return;
    }
    case DEV_CONNECTED:
        c->connections = static_cast<int32_t>(static_cast<uint32_t>(c->connections) + 1);
        pcie_osal_event_reset(&c->event);
        return;
    case DEV_DISCONNECTED: {
        int32_t before = c->connections;
        c->connections = static_cast<int32_t>(static_cast<uint32_t>(before) - 1);
        if (c->connections == 0)
            pcie_osal_event_signal(&c->event);
        if (before <= 0)
            MHI_FATAL_DELAYED(1, "TEST FATAL: Invalid channel disconnect count %d", c->connections, 0, 0);
        return;
    }
    default: return;
    }
}

/* Steps 8 to 12: the MSI setting, the resources and the boot-interface
 * interrupt. */
void bind_boot_interface(void)
{
    mhi_test_ctx_t &c = mhi_test_ctx;
    uint8_t r = mhi_get_msi_config(c.handle, &c.msi);
    if (r != 0)
        MHI_FATAL_DELAYED(1, "TEST FATAL: mhi_get_msi_config failed with %d", r, 0, 0);
    hwio_write(chip_reg(k_msi_word_reg), c.msi.msi_word);
    r = mhi_get_resources(c.handle, &c.res);
    if (r != 0)
        MHI_FATAL_DELAYED(1, "TEST FATAL: mhi_get_resources failed with %d", r, 0, 0);
    hwio_write(chip_reg(k_bhi_enable_reg), k_bhi_enable);
    if (mhi_bhi_intc == nullptr && DAL_DeviceAttach(DALINTRCTRL_DEVICE_ID, &mhi_bhi_intc) != DAL_SUCCESS)
        MHI_FATAL_DELAYED(0, "TEST FATAL: PCIE_MSI_BHI_INT_VEC interrupt handler attach failed", 0, 0, 0);
    uint32_t vector = c.msi.base_vector + PCIE_MSI_BHI_INT_VEC;
    if (mhi_bhi_intc != nullptr &&
        DalInterruptController_RegisterISR(mhi_bhi_intc, vector, mhi_bhi_isr, c.dev_id, k_trigger_level_high) !=
            DAL_SUCCESS)
        MHI_FATAL_DELAYED(0, "TEST FATAL: PCIE_MSI_BHI_INT_VEC registration failed", 0, 0, 0);
}

/* Steps 13 to 16: the temporary heap, the copy and the transfer. */
void transfer_image(int pid)
{
    if (pid < MHI_PD_HEAP_FIRST_PD)
        ERR_FATAL("PD Temp Heap: no heap for PD %d", pid, 0, 0);
    uint32_t va = MHI_PD_HEAP_VA + static_cast<uint32_t>(pid) * MHI_PD_HEAP_BYTES;
    uint64_t offset = static_cast<uint64_t>(pid - MHI_PD_HEAP_FIRST_PD) * MHI_PD_HEAP_BYTES;
    uint32_t got = kora_mem_region_map_fixed("USER_PD_HEAP", va, MHI_PD_HEAP_BYTES, k_heap_attr, k_heap_perm, offset);
    if (got != va)
        ERR_FATAL("PD Temp Heap mapping failed:0x%0x", got, 0, 0);
    uint32_t bytes = static_cast<uint32_t>(mhi_aonfw_end - mhi_aonfw_start);
    if (bytes > MHI_PD_HEAP_BYTES)
        ERR_FATAL("aonfw image of 0x%x bytes exceeds the PD Temp Heap of 0x%x bytes", bytes, MHI_PD_HEAP_BYTES, 0);
    memscpy(reinterpret_cast<void *>(static_cast<uintptr_t>(va)), MHI_PD_HEAP_BYTES, mhi_aonfw_start, bytes);
    uint64_t pa = pcie_osal_va_to_pa(va);
    uint8_t r = mhi_transfer_image(mhi_test_ctx.handle, pa, bytes);
    if (r != 0)
        ERR_FATAL("mhi_transfer_image failed with %d,Heap:0x%x, size:0x%x", r, static_cast<uint32_t>(pa), bytes);
}

}  // namespace

int mhi_bringup_and_image_transfer(void)
{
    int pid = kora_process_get_id();
    if (pid == 2 || mhi_bringup_enabled == 0)
        return 0;
    if (mhi_payload_deinit(static_cast<uint32_t>(pid)) != 0)
        MHI_FATAL_DELAYED(0, "TEST FATAL: MHI payload deinit failed", 0, 0, 0);
    pcie_osal_sleep(k_enumerate_wait_ms, 0);
    mhi_enum_status = static_cast<uint8_t>(pcie_host_enumerate(static_cast<uint32_t>(pid)));
    if (mhi_enum_status != 0)
        ERR_FATAL("PCIE enumerate failure PID:%d STS:%d", pid, mhi_enum_status, 0);

    mhi_test_ctx_t &c = mhi_test_ctx;
    pcie_osal_event_init(&c.event);
    const mhi_cb_info info = {&c, mhi_test_cb};
    uint8_t r = mhi_register(MHI_CLIENT_WLAN, &info);
    if (r != 0)
        MHI_FATAL_DELAYED(1, "TEST FATAL: mhi_register failed with %d", r, 0, 0);
    do {
        pcie_osal_event_wait(&c.event);
    } while (__atomic_load_n(&c.dev_ready, __ATOMIC_ACQUIRE) == 0);

    bind_boot_interface();
    transfer_image(pid);
    chipinfo_local_init(pcie_axi_base);
    return 0;
}

void mhi_test_cb(mhi_notification *n)
{
    auto *c = reinterpret_cast<mhi_test_ctx_t *>(static_cast<uintptr_t>(n->user_data));
    switch (n->type) {
    case NOTE_CHANNEL: channel_state(c, n); return;
    case NOTE_DEVICE: device_event(c, n); return;
    case NOTE_STATUS:
    case NOTE_STATUS2:
        c->status = n->status;
        c->value = n->status_value;
        c->value2 = n->status_value2;
        pcie_osal_event_signal(&c->event);
        return;
    default: return;
    }
}

void *mhi_bhi_isr(void *dev_id)
{
    uint32_t status = hwio_read(chip_reg(k_bhi_status_reg));
    hwio_write(chip_reg(k_bhi_mask_reg), hwio_read(chip_reg(k_bhi_mask_reg)) | status);
    hwio_write(chip_reg(k_bhi_status_reg), status);
    hwio_write(chip_reg(k_bhi_mask_reg), 0);
    if (!mhi_bhi_first_seen) {
        mhi_bhi_first_seen = 1;
        return nullptr;
    }
    if (mhi_ee_client_notify(static_cast<const uint32_t *>(dev_id)) != 0)
        MHI_FATAL_DELAYED(0, "TEST FATAL: EE client notification failed", 0, 0, 0);
    return nullptr;
}
