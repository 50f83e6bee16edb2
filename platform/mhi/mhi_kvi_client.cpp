/*
 * Client of the root domain's "pcie_host" and "mhi" drivers.
 *
 * Both PCIe-attached images use it.  Who calls: pcie_osal_init asks
 * "pcie_host" for the root port; the MHI bring-ups (the PCIe-radio image's
 * and the attached radio's), the board-data version field of domain 2, the
 * interrupt engine, the copy-engine driver and the platform
 * register clients, devices and MSI vectors; the driver's callback threads
 * call the trampolines.  Registrations of clients, devices and closes come
 * one at a time from start-up and the platform thread, so their tables are
 * not locked; the MSI table is guarded by the client lock.  A trampoline
 * touches only its own slot.
 *
 * A slot is registered by address: the driver keeps the slot's and its
 * buffer's addresses and calls back with the slot's index, so slots never
 * move.  Anything the driver passes back (an index, a vector) is checked
 * before it is used; an index past the table stops the protection domain,
 * since the driver and this table no longer agree.
 */
#include "platform/mhi/mhi_kvi_client.h"

#include "core/err/err.h"
#include "kora/kora.h"

int32_t pcie_host_handle = -1;
uint32_t mhi_kvi_handle;
uint8_t mhi_kvi_opened;
mhi_kvi_cb_table_t mhi_kvi_cb_table;

namespace {

pcie_osal_sync mhi_client_lock;

enum : uint32_t {
    PCIE_HOST_ENUMERATE = 256,
    PCIE_HOST_GET_PCIE_INDEX = 259,
    PCIE_HOST_QUERY_260 = 260,
    PCIE_HOST_QUERY_261 = 261,
    PCIE_HOST_BDF_VER_GET = 263,
    PCIE_HOST_BDF_VER_SET = 264,
    MHI_REGISTER = 256,
    MHI_REGISTER_DEVICE = 257,
    MHI_REGISTER_CLOSE = 258,
    MHI_PAYLOAD_DEINIT = 259,
    MHI_TRANSFER_IMAGE = 357,
    MHI_GET_RESOURCES = 358,
    MHI_INT_REGISTER = 359,
    MHI_INT_UNREGISTER = 360,
    MHI_GET_MSI_CONFIG = 361,
    MHI_EE_CLIENT_NOTIFY = 363,
};

constexpr uint32_t k_log_slot = 2;
constexpr int8_t k_log_level = 4;

uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool pcie_host_open(void)
{
    if (pcie_host_handle >= 0)
        return true;
    int h = kora_kvi_open("pcie_host", nullptr, 0);
    if (h < 0)
        return false;
    pcie_host_handle = h;
    return true;
}

uint8_t mhi_invoke(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    return static_cast<uint8_t>(kora_kvi_handle_invoke(static_cast<int>(mhi_kvi_handle), method, args, nargs));
}

/* Fills a callback slot and marks it in use. */
template <class Slot>
void fill(Slot &s, mhi_trampoline tramp, uint32_t index, const mhi_cb_info *info)
{
    s.tramp = tramp;
    s.index = index;
    s.user_data = info->user_data;
    s.cb = info->cb;
    s.in_use = 1;
}

/* The slot's callback with its buffer, the user data in the first word. */
template <class Slot>
void call_back(Slot &s)
{
    if (s.cb == nullptr)
        return;
    s.buf.user_data = w(s.user_data);
    s.cb(&s.buf);
}

}  // namespace

/* ---- "pcie_host" ---------------------------------------------------------------- */

int pcie_host_enumerate(uint32_t pid)
{
    if (!pcie_host_open())
        return 1;
    const uint32_t a[1] = {pid};
    return static_cast<uint8_t>(kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_ENUMERATE, a, 1));
}

int pcie_host_get_pcie_index(uint32_t pid, uint8_t *index)
{
    if (!pcie_host_open())
        return 1;
    *index = 0;
    const uint32_t a[2] = {pid, w(index)};
    return kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_GET_PCIE_INDEX, a, 2);
}

int pcie_host_kvi_query_261(uint8_t pcie_instance, uint8_t *out)
{
    if (out == nullptr || !pcie_host_open())
        return 1;
    const uint32_t a[2] = {pcie_instance, w(out)};
    return kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_QUERY_261, a, 2);
}

int pcie_host_kvi_query_260(uint8_t in, uint8_t *out)
{
    if (out == nullptr || !pcie_host_open())
        return 1;
    const uint32_t a[2] = {in, w(out)};
    return kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_QUERY_260, a, 2);
}

int pcie_host_bdf_ver_get(uint32_t *out)
{
    if (out == nullptr || !pcie_host_open())
        return 1;
    const uint32_t a[1] = {w(out)};
    return kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_BDF_VER_GET, a, 1);
}

int pcie_host_bdf_ver_set(uint32_t value)
{
    if (!pcie_host_open())
        return 1;
    const uint32_t a[1] = {value};
    return kora_kvi_handle_invoke(pcie_host_handle, PCIE_HOST_BDF_VER_SET, a, 1);
}

/* ---- "mhi" ------------------------------------------------------------------------- */

void mhi_kvi_open(void)
{
    if (kora_process_get_id() == 2 || mhi_kvi_opened)
        return;
    mhi_kvi_handle = static_cast<uint32_t>(kora_kvi_open("mhi", nullptr, 0));
    pcie_osal_sync_init(&mhi_client_lock, 0);
    mhi_kvi_opened = 1;
}

uint8_t mhi_register(uint32_t client_id, const mhi_cb_info *info)
{
    if (info == nullptr)
        return 1;
    if (!mhi_kvi_opened)
        mhi_kvi_open();
    for (uint32_t i = 0; i < MHI_CB_SLOTS; i++) {
        mhi_cb_slot &s = mhi_kvi_cb_table.client[i];
        if (s.in_use)
            continue;
        fill(s, mhi_kvi_client_register_cb, i, info);
        const uint32_t a[3] = {client_id | static_cast<uint32_t>(kora_process_get_id()) << 28, w(&s.buf), w(&s)};
        uint8_t r = mhi_invoke(MHI_REGISTER, a, 3);
        if (r != 0)
            s.in_use = 0;
        return r;
    }
    return 1;
}

uint8_t mhi_register_device(const uint32_t *dev_id, const mhi_cb_info *info, uint32_t *handle)
{
    if (dev_id == nullptr || info == nullptr || handle == nullptr)
        return 1;
    for (uint32_t i = 0; i < MHI_CB_SLOTS; i++) {
        mhi_dev_slot &s = mhi_kvi_cb_table.device[i];
        if (s.in_use)
            continue;
        fill(s, mhi_kvi_client_dev_cb, i, info);
        const uint32_t a[4] = {w(dev_id), w(handle), w(&s.buf), w(&s)};
        uint8_t r = mhi_invoke(MHI_REGISTER_DEVICE, a, 4);
        if (r != 0) {
            s.in_use = 0;
            return r;
        }
        s.handle = handle;
        return 0;
    }
    return 1;
}

uint8_t mhi_register_close(uint32_t handle, const mhi_cb_info *info)
{
    if (handle > MHI_CB_SLOTS - 1 || info == nullptr || info->cb == nullptr)
        return 1;
    for (uint32_t i = 0; i < MHI_CB_SLOTS; i++) {
        mhi_dev_slot &d = mhi_kvi_cb_table.device[i];
        mhi_cb_slot &c = mhi_kvi_cb_table.close[i];
        if (!d.in_use || d.handle == nullptr || *d.handle != handle || c.in_use)
            continue;
        fill(c, mhi_kvi_client_close_cb, handle, info);
        const uint32_t a[3] = {handle, w(&c.buf), w(&c)};
        uint8_t r = mhi_invoke(MHI_REGISTER_CLOSE, a, 3);
        if (r != 0) {
            c.in_use = 0;
            return r;
        }
        d.in_use = 0;
        d.handle = nullptr;
        return 0;
    }
    return 1;
}

uint8_t mhi_payload_deinit(uint32_t pid)
{
    if (!mhi_kvi_opened)
        return 1;
    const uint32_t a[1] = {pid};
    return mhi_invoke(MHI_PAYLOAD_DEINIT, a, 1);
}

uint8_t mhi_transfer_image(uint32_t handle, uint64_t pa, uint32_t bytes)
{
    const uint32_t a[4] = {handle, static_cast<uint32_t>(pa), static_cast<uint32_t>(pa >> 32), bytes};
    return mhi_invoke(MHI_TRANSFER_IMAGE, a, 4);
}

uint8_t mhi_get_resources(uint32_t handle, mhi_resources *out)
{
    const uint32_t a[2] = {handle, w(out)};
    return mhi_invoke(MHI_GET_RESOURCES, a, 2);
}

uint8_t mhi_get_resources(uint32_t handle, mhi_dev_resources *out)
{
    const uint32_t a[2] = {handle, w(out)};
    return mhi_invoke(MHI_GET_RESOURCES, a, 2);
}

uint8_t mhi_get_msi_config(uint32_t handle, mhi_msi_config *out)
{
    const uint32_t a[2] = {handle, w(out)};
    return mhi_invoke(MHI_GET_MSI_CONFIG, a, 2);
}

uint8_t mhi_ee_client_notify(const uint32_t *dev_id)
{
    const uint32_t a[1] = {w(dev_id)};
    return mhi_invoke(MHI_EE_CLIENT_NOTIFY, a, 1);
}

uint8_t mhi_int_register(uint32_t handle, uint32_t vector, mhi_msi_handler handler, void *arg, uint32_t flags)
{
    pcie_osal_sync_enter(&mhi_client_lock);
    for (uint32_t i = 0; i < MHI_MSI_SLOTS; i++) {
        mhi_msi_slot &s = mhi_kvi_cb_table.msi[i];
        if (s.in_use)
            continue;
        s.tramp = mhi_kvi_client_msi_cb;
        s.index = i;
        s.handler = handler;
        s.arg = arg;
        s.vector = vector;
        s.in_use = 1;
        const uint32_t a[4] = {handle, vector, flags, w(&s)};
        if (mhi_invoke(MHI_INT_REGISTER, a, 4) != 0) {
            s.in_use = 0;
            s.vector = MHI_NO_VECTOR;
            s.handler = nullptr;
            pcie_osal_sync_leave(&mhi_client_lock);
            mhi_client_log(
                k_log_slot, k_log_level, 1, "mhi_int_register: Interrupt registration failed for %d", vector);
            ERR_FATAL("mhi_int_register: Interrupt registration failed for %d", vector, 0, 0);
        }
        pcie_osal_sync_leave(&mhi_client_lock);
        return 0;
    }
    pcie_osal_sync_leave(&mhi_client_lock);
    mhi_client_log(k_log_slot, k_log_level, 1, "mhi_int_register: Invalid vector number %d", vector);
    ERR_FATAL("mhi_int_register: Invalid vector number %d", vector, 0, 0);
}

uint8_t mhi_int_unregister(uint32_t handle, uint32_t vector)
{
    pcie_osal_sync_enter(&mhi_client_lock);
    for (uint32_t i = 0; i < MHI_MSI_SLOTS; i++) {
        mhi_msi_slot &s = mhi_kvi_cb_table.msi[i];
        if (!s.in_use || s.vector != vector)
            continue;
        const uint32_t a[2] = {handle, vector};
        if (mhi_invoke(MHI_INT_UNREGISTER, a, 2) != 0) {
            pcie_osal_sync_leave(&mhi_client_lock);
            mhi_client_log(
                k_log_slot, k_log_level, 1, "mhi_int_unregister: Interrupt de-registration failed for %d", vector);
            ERR_FATAL("mhi_int_unregister: Interrupt de-registration failed for %d", vector, 0, 0);
        }
        s.vector = MHI_NO_VECTOR;
        s.handler = nullptr;
        s.arg = nullptr;
        s.in_use = 0;
        pcie_osal_sync_leave(&mhi_client_lock);
        return 0;
    }
    pcie_osal_sync_leave(&mhi_client_lock);
    mhi_client_log(k_log_slot, k_log_level, 1, "mhi_int_unregister: Invalid vector number %d", vector);
    ERR_FATAL("mhi_int_unregister: Invalid vector number %d", vector, 0, 0);
}

/* ---- trampolines --------------------------------------------------------------- */

void mhi_kvi_client_register_cb(uint32_t index)
{
    if (index > MHI_CB_SLOTS - 1) {
        mhi_client_log(k_log_slot, k_log_level, 1, "mhi_kvi_client_register_cb: Invalid index %d", index);
        ERR_FATAL("mhi_kvi_client_register_cb: Invalid index %d", index, 0, 0);
    }
    call_back(mhi_kvi_cb_table.client[index]);
}

void mhi_kvi_client_dev_cb(uint32_t index)
{
    if (index > MHI_CB_SLOTS - 1) {
        mhi_client_log(k_log_slot, k_log_level, 1, "mhi_kvi_client_dev_cb: Invalid index %d", index);
        ERR_FATAL("mhi_kvi_client_dev_cb: Invalid index %d", index, 0, 0);
    }
    call_back(mhi_kvi_cb_table.device[index]);
}

void mhi_kvi_client_close_cb(uint32_t index)
{
    if (index > MHI_CB_SLOTS - 1) {
        mhi_client_log(k_log_slot, k_log_level, 1, "mhi_kvi_client_close_cb: Invalid index %d", index);
        ERR_FATAL("mhi_kvi_client_close_cb: Invalid index %d", index, 0, 0);
    }
    mhi_cb_slot &s = mhi_kvi_cb_table.close[index];
    s.in_use = 0;
    call_back(s);
}

void mhi_kvi_client_msi_cb(uint32_t index)
{
    if (index > MHI_MSI_SLOTS - 1) {
        mhi_client_log(k_log_slot, k_log_level, 1, "mhi_kvi_client_msi_cb: Invalid index %d", index);
        ERR_FATAL("mhi_kvi_client_msi_cb: Invalid index %d", index, 0, 0);
    }
    const mhi_msi_slot &s = mhi_kvi_cb_table.msi[index];
    if (s.handler != nullptr)
        s.handler(s.vector, s.arg);
}
