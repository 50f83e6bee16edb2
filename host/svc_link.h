/*
 * The host peer's router node (node 0): service-message transport to the
 * image's IPC router over the host link's CH_SVC channel.
 *
 * On the target the host's router speaks to the radio's router over its own
 * transport; here each packet is one CH_SVC frame (hostlink/svc_frame.h).
 * The ZEPH client of the host runs on top of this: it looks up a server by
 * {service, instance}, sends requests to its address and receives responses
 * and indications.  Flow control goes both ways: set_busy tells the image's
 * router to stop sending to a host port (its sends then answer 8) until
 * the port resumes; a BUSY from the image means a host message was refused
 * because the image port's queue was full, and RESUME that it may be sent
 * again.
 *
 * One thread at a time uses a svc_link (it reads the peer's frames itself);
 * frames of other channels go to the handler given with on_other().
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "hostlink/hostlink.h"
#include "hostlink/svc_frame.h"

namespace host {

struct svc_message {
    hostlink::svc_addr src;
    hostlink::svc_addr dst;
    bool confirm = false;
    std::vector<uint8_t> data;
};

class svc_link {
public:
    using other_fn = std::function<void(uint8_t ch, const std::vector<uint8_t> &payload)>;

    explicit svc_link(hostlink::peer &p) : peer_(p) {}

    /* A fresh host address {0, n}. */
    hostlink::svc_addr open_port();
    void on_other(other_fn fn) { other_ = std::move(fn); }

    /* Asks the image's router for its servers of {service, instance}
     * (instance 0xFFFFFFFF: any); false on time-out or a lost link. */
    bool lookup(uint32_t service, uint32_t instance, std::vector<hostlink::svc_server> &out,
                int timeout_ms);
    bool send(hostlink::svc_addr src, hostlink::svc_addr dst, const void *data, size_t n,
              bool confirm = false);
    /* The next message for any host port; false on time-out. */
    bool recv(svc_message &out, int timeout_ms);
    /* The next control frame the image sent (SERVER_NEW, SERVER_DEL,
     * CLIENT_GONE, BUSY, RESUME, CONFIRM); false on time-out. */
    bool recv_control(hostlink::svc_frame &out, int timeout_ms);

    /* Tells the image's router that who went away / is flow-controlled /
     * accepts again / consumed a message of dst that asked for a receipt. */
    bool client_gone(hostlink::svc_addr who);
    bool set_busy(hostlink::svc_addr who, bool busy);
    bool confirm(hostlink::svc_addr who, hostlink::svc_addr dst);
    /* Publishes or withdraws a host server at addr. */
    bool announce(uint32_t service, uint32_t instance, hostlink::svc_addr addr, bool present);

    /* CH_SVC frames that did not decode. */
    uint32_t bad_frames() const { return bad_frames_; }

    /* Messages a client of this link read for another client of it; each
     * client takes its own from here before reading the link. */
    std::deque<svc_message> &stash() { return stash_; }

private:
    bool put(const hostlink::svc_frame &f);
    /* Reads one frame (any channel) and files it; false on time-out/loss. */
    bool pump(int timeout_ms);
    template <typename Q, typename T> bool wait_for(Q &q, T &out, int timeout_ms);

    hostlink::peer &peer_;
    other_fn other_;
    uint32_t next_port_ = 1;
    std::deque<svc_message> data_;
    std::deque<svc_message> stash_;
    std::deque<hostlink::svc_frame> control_;
    std::deque<hostlink::svc_frame> replies_;
    uint32_t bad_frames_ = 0;
};

}  // namespace host
