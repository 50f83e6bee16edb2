/*
 * The WLAN firmware service of the PCIe-radio image (see zeph_platform.h).
 *
 * The service is described by the shared "wlfw" interface tables, so the
 * host's messages decode as they do for the integrated image.  Clients
 * connect into five slots and keep their slot, by client id, across a
 * reconnection.  The dispatcher serves no request: every request of a
 * known client is logged and answered by the layer with "not supported"
 * (0x5E); requests of a connection the service does not know are refused
 * with 3.  It keeps no event history and sends no indication.
 *
 * Everything here runs on the platform thread and takes no lock.
 */
#include "pcie_radio/platform/service/zeph_platform.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "platform/service/wlfw_service_v01.h"

wlfw_state_t wlfw_state;

namespace {

constexpr uint32_t k_not_served = 9;

bool slot_has_id(const wlfw_client &c) { return c.ind_reg[14 - 4] != 0; }

uint32_t slot_id(const wlfw_client &c)
{
    uint32_t id;
    memcpy(&id, &c.ind_reg[16 - 4], sizeof id);
    return id;
}

wlfw_client *slot_of(void *conn)
{
    for (wlfw_client &c : wlfw_state.clients)
        if (&c == conn && c.handle != 0)
            return &c;
    return nullptr;
}

}  // namespace

const zeph_idl_service_object *wlfw_service_obj(void) { return wlfw_get_service_object_v01(); }

int wlfw_client_connect_cb(zeph_csi_client_handle client, void *service_cookie, void **conn)
{
    (void)service_cookie;
    for (wlfw_client &c : wlfw_state.clients) {
        if (c.handle != 0 || slot_has_id(c))
            continue;
        c = wlfw_client{};
        c.handle = client;
        *conn = &c;
        PCIE_LOG(0, 5, "Client with handle 0x%x connected", client);
        return ZEPH_CSI_CB_NO_ERR;
    }
    return ZEPH_CSI_CB_NO_MEM;
}

void wlfw_client_disconnect_cb(void *conn, void *service_cookie)
{
    (void)service_cookie;
    wlfw_client *c = slot_of(conn);
    if (c == nullptr)
        return;
    if (slot_has_id(*c) && slot_id(*c) == WLFW_MODEM_CLIENT_ID)
        wlfw_state.modem_client = 0;
    PCIE_LOG(0, 5, "Client with handle 0x%x disconnected", c->handle);
    if (wlfw_state.num_clients > 0)
        wlfw_state.num_clients--;
    c->handle = 0;
}

int wlfw_process_req_cb(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len,
                        void *service_cookie)
{
    (void)service_cookie;
    wlfw_client *c = slot_of(conn);
    if (c == nullptr)
        return ZEPH_CSI_CB_INTERNAL_ERR;
    return wlfw_process_req_msg(c, txn, msg_id, req, req_len);
}

int wlfw_process_req_msg(wlfw_client *slot, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t req_len)
{
    (void)slot;
    (void)txn;
    (void)req;
    (void)req_len;
    PCIE_LOG(0, 5, "zeph_id 0x%x response value 0x%x", msg_id, k_not_served);
    return ZEPH_CSI_CB_UNSUPPORTED_ERR;
}
