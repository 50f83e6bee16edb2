/*
 * The host peer's ZEPH client (see zeph_client.h).  Messages for other host
 * ports that the link hands this client are put back in the link's own stash
 * so that several clients can share one link without stealing each other's
 * answers; two links (two images driven from two threads) share nothing.
 */
#include "host/zeph_client.h"

#include <algorithm>
#include <chrono>

namespace host {

namespace {

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The header is 7 bytes: control, transaction id, message id and payload length, the last three of
// 16 bits each. Transaction 0x0102, message 0x20 and three payload bytes give 00 02 01 20 00 03 00
// before the payload. The length field can express at most 65535 bytes.
std::vector<uint8_t> zeph_pack(uint8_t ctrl, uint16_t txn_id, uint16_t msg_id,
                               const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> out = {ctrl,
                                static_cast<uint8_t>(txn_id),
                                static_cast<uint8_t>(txn_id >> 8),
                                static_cast<uint8_t>(msg_id),
                                static_cast<uint8_t>(msg_id >> 8),
                                static_cast<uint8_t>(payload.size()),
                                static_cast<uint8_t>(payload.size() >> 8)};
    out.resize(7 + payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + 7);
    return out;
}

zeph_message zeph_unpack(const std::vector<uint8_t> &raw)
{
    zeph_message m;
    m.raw = raw;
    if (raw.size() < 7)
        return m;
    m.ctrl = raw[0];
    m.txn_id = get16(&raw[1]);
    m.msg_id = get16(&raw[3]);
    uint16_t plen = get16(&raw[5]);
    // The length must match exactly, so both a cut message and one with trailing bytes are
    // refused. The ids are already filled in at this point, but payload stays empty and header_ok
    // false.
    if (plen != raw.size() - 7)
        return m;
    m.payload.assign(raw.begin() + 7, raw.end());
    m.header_ok = true;
    return m;
}

// The link is held by reference and the service object by pointer, so both must outlive the
// client. The port opened here is the address by which pull picks out this client's messages.
zeph_client::zeph_client(svc_link &link, const zeph_idl_service_object *svc)
    : link_(link), svc_(svc), self_(link.open_port())
{
}

bool zeph_client::find_service(uint32_t instance, int timeout_ms)
{
    std::vector<hostlink::svc_server> servers;
    if (!link_.lookup(svc_->service_id, instance, servers, timeout_ms) || servers.empty())
        return false;
    // The first match wins. This address is where every send goes, so the lookup has to succeed
    // before requests are sent; a failed lookup leaves the earlier address in place.
    server_ = servers.front().addr;
    return true;
}

bool zeph_client::send_raw(const std::vector<uint8_t> &bytes, bool confirm)
{
    return link_.send(self_, server_, bytes.data(), bytes.size(), confirm);
}

int zeph_client::send_request(uint16_t msg_id, const void *req, uint32_t req_len,
                              uint16_t *txn_out)
{
    uint32_t max_len = 0;
    int32_t rc = zeph_idl_get_max_msg_len(svc_, ZEPH_IDL_REQUEST, msg_id, &max_len);
    if (rc != 0)
        return rc;
    // The buffer is sized for the largest form of the message and cut to the encoded length
    // afterwards. An encoding error returns before a transaction id is used up.
    std::vector<uint8_t> payload(max_len);
    uint32_t n = 0;
    rc = zeph_idl_encode(svc_, ZEPH_IDL_REQUEST, msg_id, req, req_len, payload.data(), max_len, &n);
    if (rc != 0)
        return rc;
    payload.resize(n);
    return send_request_payload(msg_id, payload, txn_out);
}

int zeph_client::send_request_payload(uint16_t msg_id, const std::vector<uint8_t> &payload,
                                      uint16_t *txn_out)
{
    uint16_t txn = next_txn_++;
    // Id 0 is skipped on wrap-around: after 65535 the next request uses 1.
    if (next_txn_ == 0)
        next_txn_ = 1;
    // Set before the send, so the caller gets the id even when the link refuses the message.
    if (txn_out != nullptr)
        *txn_out = txn;
    return send_raw(zeph_pack(0, txn, msg_id, payload)) ? 0 : -1;
}

bool zeph_client::pull(zeph_message &out, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto &stash = link_.stash();
        // The stash is searched before the link is read, as another client may have put this
        // port's message there. It is searched even with a time-out of 0.
        for (auto it = stash.begin(); it != stash.end(); ++it) {
            if (it->dst == self_) {
                out = zeph_unpack(it->data);
                out.src = it->src;
                stash.erase(it);
                return true;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        svc_message m;
        if (left <= 0 || !link_.recv(m, static_cast<int>(left)))
            return false;
        // Every message goes through the stash, including one for this port, which the next pass
        // then finds. Those for other ports stay for their own clients.
        stash.push_back(std::move(m));
    }
}

bool zeph_client::recv(zeph_message &out, int timeout_ms)
{
    // Messages set aside by wait_response arrived earlier, so they are handed out first.
    if (!held_.empty()) {
        out = std::move(held_.front());
        held_.pop_front();
        return true;
    }
    return pull(out, timeout_ms);
}

bool zeph_client::wait_response(uint16_t txn_id, zeph_message &out, int timeout_ms)
{
    // An earlier wait for a different transaction may already have set this response aside, so
    // held_ is searched before anything new is read.
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (it->header_ok && it->ctrl == 2 && it->txn_id == txn_id) {
            out = std::move(*it);
            held_.erase(it);
            return true;
        }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        zeph_message m;
        if (left <= 0 || !pull(m, static_cast<int>(left)))
            return false;
        if (m.header_ok && m.ctrl == 2 && m.txn_id == txn_id) {
            out = std::move(m);
            return true;
        }
        // Indications, other responses and malformed messages are kept here and not in the link's
        // stash, where the next pull would return the same message again.
        held_.push_back(std::move(m));
    }
}

int zeph_client::decode(const zeph_message &m, void *c_struct, uint32_t len) const
{
    if (!m.header_ok)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    uint32_t type;
    // The direction selects the message table in the codec. A message with other control flags,
    // such as a request (0), is refused as a bad argument.
    if (m.ctrl == 2)
        type = ZEPH_IDL_RESPONSE;
    else if (m.ctrl == 4)
        type = ZEPH_IDL_INDICATION;
    else
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    return zeph_idl_decode(svc_, type, m.msg_id, m.payload.data(),
                           static_cast<uint32_t>(m.payload.size()), c_struct, len);
}

// Walks the payload as records of one type byte, a 16-bit length and a value. The bytes 02 04 00
// 01 00 03 00 give result 1 and error 3. On false, neither output has been written.
bool zeph_client::result_of(const zeph_message &m, uint16_t &result, uint16_t &error)
{
    const std::vector<uint8_t> &p = m.payload;
    for (size_t off = 0; off + 3 <= p.size();) {
        uint16_t len = get16(&p[off + 1]);
        // A record that claims more than the payload holds ends the search, which keeps the reads
        // below within bounds. A type 2 record whose length is not 4 is stepped over like any
        // other.
        if (off + 3 + len > p.size())
            return false;
        if (p[off] == 2 && len == 4) {
            result = get16(&p[off + 3]);
            error = get16(&p[off + 5]);
            return true;
        }
        off += 3 + len;
    }
    return false;
}

}  // namespace host
