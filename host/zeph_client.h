/*
 * The host peer's ZEPH client: talks to a ZEPH service of the image through
 * the host's router node (host/svc_link.h).
 *
 * It finds the service by name {service id, instance word}, sends requests
 * encoded with the same codec the image decodes with (core/zeph/zeph_idl.h),
 * and receives responses and indications, decoding each by its direction
 * (control flags 2 response, 4 indication).  Raw sends exist so that tests
 * and wlanhost can put any bytes on the wire.  The image is not trusted: a
 * message whose header does not add up is kept as received but never
 * decoded.  One thread at a time uses a client (it reads the link itself).
 */
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/zeph/zeph_idl.h"
#include "host/svc_link.h"

namespace host {

constexpr uint32_t ZEPH_ANY_INSTANCE = 0xFFFFFFFFu;

struct zeph_message {
    hostlink::svc_addr src;
    std::vector<uint8_t> raw; /* the whole message as received */
    bool header_ok = false;   /* 7 bytes or more and a matching payload length */
    uint8_t ctrl = 0;
    uint16_t txn_id = 0;
    uint16_t msg_id = 0;
    std::vector<uint8_t> payload;
};

/* Header + payload, little-endian. */
std::vector<uint8_t> zeph_pack(uint8_t ctrl, uint16_t txn_id, uint16_t msg_id,
                               const std::vector<uint8_t> &payload);
zeph_message zeph_unpack(const std::vector<uint8_t> &raw);

class zeph_client {
public:
    zeph_client(svc_link &link, const zeph_idl_service_object *svc);

    /* Looks the service up by its id and instance; false on time-out or
     * when no server of that name exists. */
    bool find_service(uint32_t instance, int timeout_ms);
    hostlink::svc_addr server() const { return server_; }
    hostlink::svc_addr self() const { return self_; }

    /* Any bytes to the server. */
    bool send_raw(const std::vector<uint8_t> &bytes, bool confirm = false);
    /* Encodes a request and sends it with the next transaction id; 0 or the
     * codec's error (or -1 when the link refused). */
    int send_request(uint16_t msg_id, const void *req, uint32_t req_len, uint16_t *txn_out);
    int send_request_payload(uint16_t msg_id, const std::vector<uint8_t> &payload,
                             uint16_t *txn_out);

    /* The next message for this client; false on time-out. */
    bool recv(zeph_message &out, int timeout_ms);
    /* The response of txn_id (control flags 2); what arrives meanwhile is
     * kept for recv. */
    bool wait_response(uint16_t txn_id, zeph_message &out, int timeout_ms);

    /* Decodes a response or indication into its message structure. */
    int decode(const zeph_message &m, void *c_struct, uint32_t len) const;
    /* The result TLV (type 2) of a response; false when there is none. */
    static bool result_of(const zeph_message &m, uint16_t &result, uint16_t &error);

private:
    bool pull(zeph_message &out, int timeout_ms);

    svc_link &link_;
    const zeph_idl_service_object *svc_;
    hostlink::svc_addr self_;
    hostlink::svc_addr server_;
    uint16_t next_txn_ = 1;
    std::deque<zeph_message> held_;
};

}  // namespace host
