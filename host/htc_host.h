/*
 * The host peer's HTC: the host driver's half of the message layer that
 * carries WMI, HTT and the other services over the copy-engine pipes.
 *
 * Every message either way starts with an 8-byte header {endpoint, flags,
 * payload length LE16, two control bytes}.  The host connects a service
 * with a control message on endpoint 0 and learns its endpoint from the
 * answer; each endpoint then runs over the pair of pipes the service map
 * gives its service (downstream: host to firmware, upstream: firmware to
 * host).  Sends are paced by credits: one credit per message, endpoint 0
 * starting with the firmware's control receive buffers, every other
 * endpoint with the receive buffers the host asked for in its connect
 * flags; the firmware hands credits back in trailers after its payloads
 * and in credit-only messages on endpoint 0.
 *
 * The frame builders and the parser are free functions, so tests check
 * the wire bytes without a link; the parser takes whatever the image sends
 * and never reads beyond it.
 *
 * Callers: tests, wlanhost.  One thread at a time uses an htc_host (it
 * reads the link through its ce_host).  Nothing here must ever fail on
 * malformed input: a bad frame is counted and dropped.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "platform/service/wlfw_service_v01.h"

namespace host {

constexpr uint32_t HTC_HOST_HDR_LEN = 8;
constexpr uint32_t HTC_HOST_EPS = 5;
constexpr uint32_t HTC_HOST_CTRL_CREDITS = 4;  /* the firmware's control receive buffers */
/* Pipes whose engines copy between the firmware's own rings (its DMA
 * copies): the host gives them no rings. */
constexpr uint32_t HTC_HOST_COPY_PIPE_A = 6, HTC_HOST_COPY_PIPE_B = 8;
constexpr uint16_t HTC_HOST_SVC_CONTROL = 0x0001;
constexpr uint8_t HTC_HOST_F_NEED_CREDIT = 0x01;
constexpr uint8_t HTC_HOST_F_TRAILER = 0x02;
constexpr uint16_t HTC_HOST_MSG_CONNECT = 2;
constexpr uint16_t HTC_HOST_MSG_CONNECT_RESP = 3;
constexpr uint16_t HTC_HOST_MSG_SETUP_COMPLETE = 5;
constexpr uint16_t HTC_HOST_MSG_SUSPEND_COMPLETE = 6;
constexpr uint8_t HTC_HOST_RECORD_CREDITS = 1;
/* Receive buffers asked for per endpoint: bits 8-15 of the connect flags. */
constexpr uint16_t htc_host_recv_alloc(uint32_t n) { return static_cast<uint16_t>((n & 0xFF) << 8); }

/* ---- the wire ------------------------------------------------------------------------------ */

/* Header and payload; control bytes 0. */
std::vector<uint8_t> htc_frame_build(uint8_t ep, uint8_t flags, const uint8_t *payload, size_t n);
/* Control-message payloads (before the header). */
std::vector<uint8_t> htc_connect_msg(uint16_t svc_id, uint16_t conn_flags);
std::vector<uint8_t> htc_setup_complete_msg(uint8_t flags);

struct htc_credit {
    uint8_t ep;
    uint8_t credits;
};

/* One frame from the firmware, header and trailer taken apart. */
struct htc_rx_frame {
    uint8_t ep = 0;
    uint8_t flags = 0;
    uint16_t len = 0;          /* payload length from the header, trailer included */
    uint8_t trailer_len = 0;   /* 0 without a trailer */
    uint8_t seq = 0;
    std::vector<uint8_t> payload;  /* without the trailer */
    std::vector<htc_credit> credits;
    bool trailer_bad = false;  /* a record ran past the trailer: the rest was ignored */
    /* An endpoint-0 message that carries nothing but its trailer. */
    bool credit_only() const { return ep == 0 && payload.empty() && trailer_len != 0; }
};

/* False (with the reason) for a frame shorter than its header, one whose
 * length runs past the bytes, or a trailer longer than the payload. */
bool htc_frame_parse(const uint8_t *p, size_t n, htc_rx_frame &out, std::string *why = nullptr);

/* The trailer's records; credit entries are appended to out.  False when a
 * record runs past the end (the entries before it are kept). */
bool htc_trailer_parse(const uint8_t *p, size_t n, std::vector<htc_credit> &out);

struct htc_connect_resp {
    uint16_t svc_id = 0;
    uint8_t status = 0xFF;
    uint8_t ep = 0;
    uint16_t max_msg = 0;
    uint8_t meta_len = 0;
};
/* A control payload with message id 3 and at least 12 bytes. */
bool htc_connect_resp_parse(const uint8_t *p, size_t n, htc_connect_resp &out);

/* "htc <dir> ep N pipe P len L flags 0xF[ trailer T]": the line wlanhost --raw
 * prints above a frame's hex. */
std::string htc_frame_line(bool to_image, uint32_t pipe, const uint8_t *p, size_t n);

/* ---- the endpoint layer -------------------------------------------------------------------- */

class htc_host {
public:
    struct svc_pipes {
        uint16_t svc_id;
        int up = -1;    /* firmware to host */
        int down = -1;  /* host to firmware */
    };
    struct message {
        uint8_t ep;
        uint32_t pipe;
        std::vector<uint8_t> payload;
    };
    struct connect_result {
        bool answered = false;
        int send_rc = 0;  /* 0, or why the request never left (see send) */
        htc_connect_resp resp;
    };
    using tap_fn = std::function<void(bool to_image, uint32_t pipe, uint8_t ep, const uint8_t *p, size_t n)>;
    using deliver_fn = std::function<void(const message &m)>;
    using raw_fn = std::function<void(uint32_t pipe, const uint8_t *p, size_t n)>;

    /* The pipes and services of a firmware-service WLAN configuration. */
    htc_host(ce_host &ce, const wlfw_wlan_cfg_req_msg &cfg);

    /* Opens the host's half of every pipe of the table but the firmware's
     * copy pipes, whose engines copy between the firmware's own rings;
     * false at the first refusal. */
    bool open_pipes();
    /* The service's pipes in one direction (1 up, 2 down), -1 none. */
    int pipe_of(uint16_t svc_id, uint32_t dir) const;

    /* Header + payload on the endpoint's downstream pipe, one credit used.
     * 0; 5 unknown or unconnected endpoint; 6 no credit; 7 above the
     * service's largest message; otherwise ce_host::send's code. */
    int send(uint8_t ep, const uint8_t *payload, size_t n);
    /* Waits (reading the link) until the endpoint has a credit. */
    int send_wait(uint8_t ep, const uint8_t *payload, size_t n, int timeout_ms);

    /* Control message 2 and its answer 3; on status 0 the endpoint is
     * bound to the service with the credits asked in flags bits 8-15. */
    connect_result connect_service(uint16_t svc_id, uint16_t conn_flags, int timeout_ms);
    int setup_complete(uint8_t flags);

    /* Reaps every upstream pipe, waiting up to timeout_ms for an interrupt
     * when nothing is there; true when a frame came.  With other_ends a
     * frame of another channel than the copy engines' (the clock's answer,
     * the air's report) ends the wait too, once the link's other handler
     * has had it. */
    bool poll(int timeout_ms, bool other_ends = false);
    /* The next delivered message of ep (earlier ones of other endpoints
     * stay queued); false on time-out or once the link has ended. */
    bool wait_msg(uint8_t ep, message &out, int timeout_ms);
    /* The link to the image ended: waits return false at once. */
    bool link_closed() const { return ce_.link_closed(); }
    /* Messages are queued for wait_msg unless a deliver function is set. */
    void on_deliver(deliver_fn fn) { deliver_ = std::move(fn); }
    void set_tap(tap_fn fn) { tap_ = std::move(fn); }
    /* Connects a service whose upstream pipe carries its messages without
     * an HTC header (the packet log, 0x600): every frame of that pipe goes
     * to fn as it came (the tap still sees it).  False when the service
     * has no upstream pipe. */
    bool bind_raw_service(uint16_t svc_id, raw_fn fn);

    uint32_t credits(uint8_t ep) const { return ep < HTC_HOST_EPS ? ep_[ep].credits : 0; }
    /* Credits of a service that posts its own receive buffers (connected
     * asking none): the connect answer does not carry them, so the caller
     * who knows the service's count grants them. */
    void grant_credits(uint8_t ep, uint32_t n)
    {
        if (ep < HTC_HOST_EPS && ep_[ep].bound)
            ep_[ep].credits += n;
    }
    uint16_t ep_service(uint8_t ep) const { return ep < HTC_HOST_EPS ? ep_[ep].svc : 0; }
    /* The endpoint bound to svc_id, -1 none. */
    int ep_of(uint16_t svc_id) const;
    uint32_t bad_frames() const { return bad_frames_; }
    uint32_t credit_only_msgs() const { return credit_only_; }
    /* Feeds one received frame as if it came up pipe (tests). */
    void accept(uint32_t pipe, const uint8_t *p, size_t n);

private:
    struct ep_state {
        bool bound = false;
        uint16_t svc = 0;
        uint32_t credits = 0;
        uint16_t max_msg = 0;
        int up = -1, down = -1;
    };

    std::vector<wlfw_ce_tgt_pipe_cfg_s> pipes_;
    std::vector<svc_pipes> svcs_;
    ce_host &ce_;
    ep_state ep_[HTC_HOST_EPS];
    std::deque<message> queue_;
    deliver_fn deliver_;
    tap_fn tap_;
    raw_fn raw_[ce_host::PIPES];
    bool setup_sent_ = false;   // credits of endpoint 0 come by reports from then on
    uint32_t bad_frames_ = 0;
    uint32_t credit_only_ = 0;
};

}  // namespace host
