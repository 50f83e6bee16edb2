/*
 * The host peer's router node over the host link (see svc_link.h).
 *
 * Frames are read on the caller's thread: whichever of recv, recv_control
 * or lookup waits pumps the peer and files every CH_SVC frame into the
 * queue it belongs to (messages, control, lookup replies), so nothing is
 * lost to the wrong reader.  The image is not trusted: a frame that does
 * not decode is counted and dropped.
 */
#include "host/svc_link.h"

#include <chrono>

namespace host {

using hostlink::svc_addr;
using hostlink::svc_frame;

svc_addr svc_link::open_port() { return {hostlink::SVC_NODE_HOST, next_port_++}; }

bool svc_link::put(const svc_frame &f)
{
    std::vector<uint8_t> b = hostlink::svc_encode(f);
    return peer_.send(hostlink::CH_SVC, b.data(), b.size());
}

bool svc_link::pump(int timeout_ms)
{
    uint8_t ch = 0;
    std::vector<uint8_t> payload;
    if (!peer_.recv(ch, payload, timeout_ms))
        return false;
    if (ch != hostlink::CH_SVC) {
        if (other_)
            other_(ch, payload);
        return true;
    }
    svc_frame f;
    if (!hostlink::svc_decode(payload.data(), payload.size(), f)) {
        bad_frames_++;
        return true;
    }
    if (f.type == hostlink::SVC_DATA)
        data_.push_back({f.src, f.dst, (f.flags & hostlink::SVC_FLAG_CONFIRM) != 0, f.payload});
    else if (f.type == hostlink::SVC_LOOKUP_REPLY)
        replies_.push_back(std::move(f));
    else
        control_.push_back(std::move(f));
    return true;
}

template <typename Q, typename T> bool svc_link::wait_for(Q &q, T &out, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (q.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !pump(static_cast<int>(left)))
            return false;
    }
    out = std::move(q.front());
    q.pop_front();
    return true;
}

bool svc_link::lookup(uint32_t service, uint32_t instance, std::vector<hostlink::svc_server> &out,
                      int timeout_ms)
{
    svc_frame f;
    f.type = hostlink::SVC_LOOKUP;
    f.src = open_port();
    f.dst = {hostlink::SVC_NODE_IMAGE, 0};
    f.payload = hostlink::svc_name_payload(service, instance);
    if (!put(f))
        return false;
    svc_frame reply;
    /* A stale reply to an earlier lookup that timed out is skipped. */
    while (wait_for(replies_, reply, timeout_ms))
        if (reply.dst == f.src) {
            out = hostlink::svc_lookup_reply_servers(reply);
            return true;
        }
    return false;
}

bool svc_link::send(svc_addr src, svc_addr dst, const void *data, size_t n, bool confirm)
{
    svc_frame f;
    f.type = hostlink::SVC_DATA;
    f.flags = confirm ? hostlink::SVC_FLAG_CONFIRM : 0;
    f.src = src;
    f.dst = dst;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    f.payload.assign(p, p + n);
    return put(f);
}

bool svc_link::recv(svc_message &out, int timeout_ms) { return wait_for(data_, out, timeout_ms); }

bool svc_link::recv_control(svc_frame &out, int timeout_ms)
{
    return wait_for(control_, out, timeout_ms);
}

bool svc_link::client_gone(svc_addr who)
{
    svc_frame f;
    f.type = hostlink::SVC_CLIENT_GONE;
    f.src = who;
    f.dst = {hostlink::SVC_NODE_IMAGE, 0};
    return put(f);
}

bool svc_link::set_busy(svc_addr who, bool busy)
{
    svc_frame f;
    f.type = busy ? hostlink::SVC_BUSY : hostlink::SVC_RESUME;
    f.src = who;
    f.dst = {hostlink::SVC_NODE_IMAGE, 0};
    return put(f);
}

bool svc_link::confirm(svc_addr who, svc_addr dst)
{
    svc_frame f;
    f.type = hostlink::SVC_CONFIRM;
    f.src = who;
    f.dst = dst;
    return put(f);
}

bool svc_link::announce(uint32_t service, uint32_t instance, svc_addr addr, bool present)
{
    svc_frame f;
    f.type = present ? hostlink::SVC_SERVER_NEW : hostlink::SVC_SERVER_DEL;
    f.src = addr;
    f.dst = {hostlink::SVC_NODE_IMAGE, 0};
    f.payload = hostlink::svc_name_payload(service, instance);
    return put(f);
}

}  // namespace host
