/*
 * Client of the root domain's PCIe host driver ("pcie_host") and MHI host
 * driver ("mhi"), reached through KVI.
 *
 * The MHI driver calls back into this protection domain through the
 * trampolines of fixed callback slots: the image hands it a slot's address
 * and the slot's notification buffer; the driver writes a notification into
 * the buffer and calls the slot's trampoline with the slot's index word.
 * Wrappers of "mhi" methods return the low 8 bits of the method's result
 * (0 success).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pcie/pcie_osal.h"

/* The record the driver fills before it calls a trampoline. */
struct mhi_notification {
    uint32_t user_data; /* the slot's user data, put in by the trampoline */
    uint8_t type;       /* 1 channel state, 3 device event, 8 and 16 status reports */
    uint8_t status;     /* 0 success */
    uint8_t pad0[2];
    uint32_t dev_id[2]; /* device identity */
    uint32_t channel;   /* type 1 */
    uint8_t event;      /* type 3: 0 device ready, 5 connection opened, 6 closed */
    uint8_t pad1[3];
    uint32_t status_value; /* types 8 and 16 */
    uint8_t status_value2;
    uint8_t pad2[3];
};
static_assert(sizeof(mhi_notification) == 32, "notification record");
static_assert(offsetof(mhi_notification, dev_id) == 8 && offsetof(mhi_notification, channel) == 16 &&
                  offsetof(mhi_notification, event) == 20 && offsetof(mhi_notification, status_value) == 24 &&
                  offsetof(mhi_notification, status_value2) == 28,
              "notification fields");

typedef void (*mhi_cb_fn)(mhi_notification *n);
struct mhi_cb_info {
    void *user_data;
    mhi_cb_fn cb;
};
typedef void (*mhi_msi_handler)(uint32_t vector, void *arg);
typedef void (*mhi_trampoline)(uint32_t index);

#define MHI_CB_SLOTS 15
#define MHI_MSI_SLOTS 32
#define MHI_NO_VECTOR 32
#define MHI_CLIENT_WLAN 0x110Bu

struct mhi_cb_slot {
    mhi_trampoline tramp;
    uint32_t index;
    void *user_data;
    mhi_cb_fn cb;
    mhi_notification buf;
    uint8_t in_use;
};
struct mhi_dev_slot {
    mhi_trampoline tramp;
    uint32_t index;
    void *user_data;
    mhi_cb_fn cb;
    mhi_notification buf;
    uint32_t *handle;
    uint8_t in_use;
};
struct mhi_msi_slot {
    mhi_trampoline tramp;
    uint32_t index;
    mhi_msi_handler handler;
    void *arg;
    uint32_t vector;
    uint8_t in_use;
};
struct mhi_kvi_cb_table_t {
    mhi_cb_slot client[MHI_CB_SLOTS];
    mhi_dev_slot device[MHI_CB_SLOTS];
    mhi_cb_slot close[MHI_CB_SLOTS];
    mhi_msi_slot msi[MHI_MSI_SLOTS];
};
extern mhi_kvi_cb_table_t mhi_kvi_cb_table;

/* The resources of a device (method 358): the second window's base, the
 * main window's base, the chip's bus window. */
struct mhi_resources {
    uint32_t second_window;
    uint32_t reserved0;
    uint32_t main_window;
    uint32_t reserved1;
    uint32_t bar_lo;
    uint32_t bar_hi;
    uint32_t bar_size;
    uint32_t reserved2;
};
static_assert(sizeof(mhi_resources) == 32, "resource record");
/* The resources record of a device of the attached chip (method 358, 48
 * bytes): its register space's bus and virtual address, the bytes mapped,
 * and what the platform reports to the host (a second address and a word). */
struct mhi_dev_resources {
    uint64_t bus_addr;
    uint64_t virt_addr;
    uint32_t mapped;
    uint32_t reserved[3];
    uint64_t second_addr;
    uint32_t host_word;
    uint32_t reserved2;
};
static_assert(sizeof(mhi_dev_resources) == 48, "attached resources record");
struct mhi_msi_config {
    uint32_t msi_word;
    uint32_t base_vector;
};

/* Handles: "pcie_host" -1 until opened; "mhi" valid while mhi_kvi_opened. */
extern int32_t pcie_host_handle;
extern uint32_t mhi_kvi_handle;
extern uint8_t mhi_kvi_opened;

/* ---- "pcie_host" (opened on first use; a failed open answers 1) ---- */
int pcie_host_enumerate(uint32_t pid);
int pcie_host_get_pcie_index(uint32_t pid, uint8_t *index);
/* The enumeration under its second name. */
inline constexpr auto &pcie_host_kvi_invoke = pcie_host_enumerate;
/* Queries 261 (the root's byte for a PCIe instance) and 260 (whether the
 * chip's boot code waits for the boot marker: byte 1): 0 and *out written,
 * 1 for a null out or when the driver cannot be opened, else the driver's
 * status. */
int pcie_host_kvi_query_261(uint8_t pcie_instance, uint8_t *out);
int pcie_host_kvi_query_260(uint8_t in, uint8_t *out);
/* The board-data version field as the root domain keeps it (263 get, 264
 * set), for protection domain 2: 0, 1 for a null out or no driver, else
 * the driver's status. */
int pcie_host_bdf_ver_get(uint32_t *out);
int pcie_host_bdf_ver_set(uint32_t value);

/* ---- "mhi" ---- */
/* Opens the driver and creates the client lock; nothing in protection
 * domain 2 or when already open.  Init group 0, step 3. */
void mhi_kvi_open(void);
uint8_t mhi_register(uint32_t client_id, const mhi_cb_info *info);
inline constexpr auto &mhi_client_register = mhi_register;
uint8_t mhi_register_device(const uint32_t *dev_id, const mhi_cb_info *info, uint32_t *handle);
uint8_t mhi_register_close(uint32_t handle, const mhi_cb_info *info);
/* Releases an earlier payload of domain pid (method 259); 1 when the
 * driver is not open. */
uint8_t mhi_payload_deinit(uint32_t pid);
inline constexpr auto &mhi_kvi_close = mhi_payload_deinit;
uint8_t mhi_transfer_image(uint32_t handle, uint64_t pa, uint32_t bytes);
uint8_t mhi_get_resources(uint32_t handle, mhi_resources *out);
uint8_t mhi_get_resources(uint32_t handle, mhi_dev_resources *out);
uint8_t mhi_get_msi_config(uint32_t handle, mhi_msi_config *out);
uint8_t mhi_ee_client_notify(const uint32_t *dev_id);
/* Binds vector to handler(vector, arg) through a free MSI slot; a full
 * table or a refused binding stops the protection domain.  Returns 0. */
uint8_t mhi_int_register(uint32_t handle, uint32_t vector, mhi_msi_handler handler, void *arg, uint32_t flags);
/* Unbinds vector; an unknown vector or a refused unbinding stops the
 * protection domain.  The slot's vector reads MHI_NO_VECTOR afterwards. */
uint8_t mhi_int_unregister(uint32_t handle, uint32_t vector);

/* ---- trampolines, called by the driver with a slot's index ---- */
void mhi_kvi_client_register_cb(uint32_t index);
void mhi_kvi_client_dev_cb(uint32_t index);
void mhi_kvi_client_close_cb(uint32_t index);
void mhi_kvi_client_msi_cb(uint32_t index);
