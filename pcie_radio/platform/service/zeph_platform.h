/*
 * The WLAN firmware service "wlfw" of the PCIe-radio image (service 0x45,
 * instance 0x51): the state it keeps and the callbacks the platform thread
 * registers with the service-message layer.  The layer runs every callback
 * on the platform thread, woken through its signal bit 0.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "kora/kora.h"

#define WLFW_CLIENT_SLOTS 5u
#define WLFW_MODEM_CLIENT_ID 0x444D4F4Eu
#define WLFW_CFG_WORD 0xEA600019u

/* One client slot: the handle (0 = free), the copy of its last indication
 * registration from offset 4 (client-id valid byte at slot offset 14, the
 * client id at 16) and its firmware status mask at offset 56. */
struct wlfw_client {
    zeph_csi_client_handle handle;
    uint8_t ind_reg[52];
    uint64_t fw_status_mask;
};
static_assert(sizeof(wlfw_client) == 64, "client slot of 64 bytes");

struct wlfw_state_t {
    zeph_csi_service_handle handle;
    zeph_csi_os_params os_params;
    uint32_t instance_id;
    wlfw_client clients[WLFW_CLIENT_SLOTS];
    uint8_t num_clients;
    uint32_t modem_client;
    uint32_t fw_status_extra;
    uint32_t cfg_word;
    kora_mutex_t lock;
    kora_mutex_t send_lock;
    kora_signal_t sig;
};
extern wlfw_state_t wlfw_state;

/* The service's interface description. */
const zeph_idl_service_object *wlfw_service_obj(void);

int wlfw_client_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn);
void wlfw_client_disconnect_cb(void *conn, void *service_cookie);
int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len,
                        void *service_cookie);
/* The dispatcher: 0 when a handler answered, 4 for an id it does not
 * serve (the layer then answers "not supported"). */
int wlfw_process_req_msg(wlfw_client *slot, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len);
