/*
 * The host peer's HTC (see htc_host.h).
 *
 * Credits are the host's view of the firmware's posted receive buffers on
 * each endpoint: a send takes one, the firmware's reports give them back.
 * A real driver would stall a sender at zero; here send() refuses with 6
 * and send_wait() reads the link until a report arrives.  The host asks
 * for a credit update (Flags bit 0) once it is down to its last credit, so
 * the firmware reports early instead of waiting for its own threshold.
 */
#include "host/htc_host.h"

#include <chrono>
#include <cstdio>

namespace host {
namespace {

void put16(std::vector<uint8_t> &v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

/* Credits at or below this make a send ask for an update. */
constexpr uint32_t kLowCredits = 1;

using clock_type = std::chrono::steady_clock;

int left_ms(clock_type::time_point end)
{
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
    return d < 0 ? 0 : static_cast<int>(d);
}

}  // namespace

/* ---- the wire ------------------------------------------------------------------------------ */

std::vector<uint8_t> htc_frame_build(uint8_t ep, uint8_t flags, const uint8_t *payload, size_t n)
{
    std::vector<uint8_t> f;
    f.reserve(HTC_HOST_HDR_LEN + n);
    f.push_back(ep);
    f.push_back(flags);
    put16(f, static_cast<uint16_t>(n));
    f.insert(f.end(), 4, 0);
    if (n)
        f.insert(f.end(), payload, payload + n);
    return f;
}

std::vector<uint8_t> htc_connect_msg(uint16_t svc_id, uint16_t conn_flags)
{
    std::vector<uint8_t> m;
    put16(m, HTC_HOST_MSG_CONNECT);
    put16(m, svc_id);
    put16(m, conn_flags);
    m.push_back(0); /* no meta data */
    m.push_back(0);
    return m;
}

std::vector<uint8_t> htc_setup_complete_msg(uint8_t flags)
{
    std::vector<uint8_t> m;
    put16(m, HTC_HOST_MSG_SETUP_COMPLETE);
    put16(m, 0);
    m.push_back(flags);
    m.insert(m.end(), 3, 0);
    return m;
}

bool htc_trailer_parse(const uint8_t *p, size_t n, std::vector<htc_credit> &out)
{
    size_t at = 0;
    while (at < n) {
        if (n - at < 4)
            return false;
        uint8_t id = p[at], len = p[at + 1];
        at += 4;
        if (len > n - at)
            return false;
        if (id == HTC_HOST_RECORD_CREDITS) {
            if (len % 4 != 0)
                return false;
            for (size_t e = 0; e < len; e += 4)
                out.push_back({p[at + e], p[at + e + 1]});
        }
        at += len;
    }
    return true;
}

bool htc_frame_parse(const uint8_t *p, size_t n, htc_rx_frame &out, std::string *why)
{
    auto fail = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    out = {};
    if (p == nullptr || n < HTC_HOST_HDR_LEN)
        return fail("shorter than the header");
    out.ep = p[0];
    out.flags = p[1];
    out.len = get16(p + 2);
    out.seq = p[5] & 0x3F;
    if (out.len > n - HTC_HOST_HDR_LEN)
        return fail("payload length beyond the frame");
    const uint8_t *pl = p + HTC_HOST_HDR_LEN;
    size_t plen = out.len;
    if (out.flags & HTC_HOST_F_TRAILER) {
        out.trailer_len = p[4];
        if (out.trailer_len > plen)
            return fail("trailer longer than the payload");
        plen -= out.trailer_len;
        out.trailer_bad = !htc_trailer_parse(pl + plen, out.trailer_len, out.credits);
    }
    out.payload.assign(pl, pl + plen);
    return true;
}

bool htc_connect_resp_parse(const uint8_t *p, size_t n, htc_connect_resp &out)
{
    if (p == nullptr || n < 12 || get16(p) != HTC_HOST_MSG_CONNECT_RESP)
        return false;
    out.svc_id = get16(p + 2);
    out.status = p[4];
    out.ep = p[5];
    out.max_msg = get16(p + 6);
    out.meta_len = p[8];
    return true;
}

std::string htc_frame_line(bool to_image, uint32_t pipe, const uint8_t *p, size_t n)
{
    char b[160];
    const char *dir = to_image ? "host->image" : "image->host";
    if (p == nullptr || n < HTC_HOST_HDR_LEN) {
        snprintf(b, sizeof b, "htc %s pipe %u short frame (%zu bytes)", dir, pipe, n);
        return b;
    }
    int k = snprintf(b, sizeof b, "htc %s ep %u pipe %u len %u flags 0x%x", dir, p[0], pipe, get16(p + 2),
                     p[1]);
    if (!to_image && (p[1] & HTC_HOST_F_TRAILER) && k > 0 && static_cast<size_t>(k) < sizeof b)
        snprintf(b + k, sizeof b - k, " trailer %u", p[4]);
    return b;
}

/* ---- the endpoint layer -------------------------------------------------------------------- */

htc_host::htc_host(ce_host &ce, const wlfw_wlan_cfg_req_msg &cfg) : ce_(ce)
{
    for (uint32_t i = 0; cfg.tgt_cfg_valid && i < cfg.tgt_cfg_len && i < WLFW_MAX_NUM_CE; i++)
        pipes_.push_back(cfg.tgt_cfg[i]);
    for (uint32_t i = 0; cfg.svc_cfg_valid && i < cfg.svc_cfg_len && i < WLFW_MAX_NUM_SVC; i++) {
        const wlfw_ce_svc_pipe_cfg_s &s = cfg.svc_cfg[i];
        if (s.pipe_num >= ce_host::PIPES || s.service_id > 0xFFFF)
            continue;
        svc_pipes *sp = nullptr;
        for (svc_pipes &x : svcs_)
            if (x.svc_id == s.service_id)
                sp = &x;
        if (sp == nullptr) {
            svcs_.push_back({static_cast<uint16_t>(s.service_id)});
            sp = &svcs_.back();
        }
        /* The firmware's map lets the latest record win; so does this one. */
        if (s.pipe_dir & 1)
            sp->up = static_cast<int>(s.pipe_num);
        if (s.pipe_dir & 2)
            sp->down = static_cast<int>(s.pipe_num);
    }
    ep_state &c = ep_[0];
    c.bound = true;
    c.svc = HTC_HOST_SVC_CONTROL;
    c.credits = HTC_HOST_CTRL_CREDITS;
    c.up = pipe_of(HTC_HOST_SVC_CONTROL, 1);
    c.down = pipe_of(HTC_HOST_SVC_CONTROL, 2);
}

bool htc_host::open_pipes()
{
    for (const wlfw_ce_tgt_pipe_cfg_s &p : pipes_) {
        if (p.pipe_num == HTC_HOST_COPY_PIPE_A || p.pipe_num == HTC_HOST_COPY_PIPE_B)
            continue;
        if (!ce_.pipe_open_dir(p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max))
            return false;
    }
    return true;
}

int htc_host::pipe_of(uint16_t svc_id, uint32_t dir) const
{
    for (const svc_pipes &s : svcs_)
        if (s.svc_id == svc_id)
            return dir == 1 ? s.up : dir == 2 ? s.down : -1;
    return -1;
}

int htc_host::ep_of(uint16_t svc_id) const
{
    for (uint32_t i = 0; i < HTC_HOST_EPS; i++)
        if (ep_[i].bound && ep_[i].svc == svc_id)
            return static_cast<int>(i);
    return -1;
}

int htc_host::send(uint8_t ep, const uint8_t *payload, size_t n)
{
    if (ep >= HTC_HOST_EPS || !ep_[ep].bound || ep_[ep].down < 0 || (n && payload == nullptr))
        return 5;
    ep_state &e = ep_[ep];
    if (e.max_msg != 0 && n > e.max_msg)
        return 7;
    if (e.credits == 0)
        return 6;
    uint8_t flags = e.credits - 1 <= kLowCredits ? HTC_HOST_F_NEED_CREDIT : 0;
    std::vector<uint8_t> f = htc_frame_build(ep, flags, payload, n);
    uint32_t pipe = static_cast<uint32_t>(e.down);
    if (tap_)
        tap_(true, pipe, ep, f.data(), f.size());
    int rc = ce_.send(pipe, f.data(), static_cast<uint32_t>(f.size()), 0);
    if (rc == 0)
        e.credits--;
    return rc;
}

int htc_host::send_wait(uint8_t ep, const uint8_t *payload, size_t n, int timeout_ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int rc = send(ep, payload, n);
        if (rc != 6 && rc != 2)
            return rc;
        int left = left_ms(end);
        if (left == 0 || link_closed())
            return rc;
        poll(left < 100 ? left : 100);
    }
}

bool htc_host::bind_raw_service(uint16_t svc_id, raw_fn fn)
{
    const int up = pipe_of(svc_id, 1);
    if (up < 0 || static_cast<uint32_t>(up) >= ce_host::PIPES)
        return false;
    raw_[up] = std::move(fn);
    return true;
}

void htc_host::accept(uint32_t pipe, const uint8_t *p, size_t n)
{
    if (tap_)
        tap_(false, pipe, n ? p[0] : 0, p, n);
    if (pipe < ce_host::PIPES && raw_[pipe]) {
        raw_[pipe](pipe, p, n);
        return;
    }
    htc_rx_frame f;
    if (!htc_frame_parse(p, n, f) || f.ep >= HTC_HOST_EPS) {
        bad_frames_++;
        return;
    }
    if (f.trailer_bad)
        bad_frames_++;
    for (const htc_credit &c : f.credits)
        if (c.ep < HTC_HOST_EPS)
            ep_[c.ep].credits += c.credits;
    if (f.credit_only()) {
        credit_only_++;
        return;
    }
    message m{f.ep, pipe, std::move(f.payload)};
    if (deliver_)
        deliver_(m);
    else
        queue_.push_back(std::move(m));
}

bool htc_host::poll(int timeout_ms, bool other_ends)
{
    bool got = false;
    std::vector<ce_host::rx> rx;
    for (int round = 0; round < 2 && !got; round++) {
        for (const wlfw_ce_tgt_pipe_cfg_s &p : pipes_)
            if (p.pipe_dir & 1)
                ce_.reap(p.pipe_num, rx);
        for (const ce_host::rx &r : rx)
            accept(r.pipe, r.data.data(), r.data.size());
        got = !rx.empty();
        rx.clear();
        if (!got && round == 0 && !ce_.wait_irq(timeout_ms, nullptr, other_ends))
            break;
    }
    return got;
}

bool htc_host::wait_msg(uint8_t ep, message &out, int timeout_ms)
{
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->ep == ep) {
                out = std::move(*it);
                queue_.erase(it);
                return true;
            }
        }
        int left = left_ms(end);
        if (left == 0 || link_closed())
            return false;
        poll(left);
    }
}

htc_host::connect_result htc_host::connect_service(uint16_t svc_id, uint16_t conn_flags, int timeout_ms)
{
    connect_result r;
    std::vector<uint8_t> m = htc_connect_msg(svc_id, conn_flags);
    r.send_rc = send_wait(0, m.data(), m.size(), timeout_ms);
    if (r.send_rc != 0)
        return r;
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    message msg;
    while (wait_msg(0, msg, left_ms(end))) {
        htc_connect_resp resp;
        /* Another control message (a suspend completion) is not the answer. */
        if (!htc_connect_resp_parse(msg.payload.data(), msg.payload.size(), resp) || resp.svc_id != svc_id)
            continue;
        r.answered = true;
        r.resp = resp;
        /* Before set-up completes the firmware reports no credits: it puts
         * the request's control buffer straight back on its pipe once it
         * has answered, so the answer itself returns the credit. */
        if (!setup_sent_)
            ep_[0].credits++;
        break;
    }
    if (!r.answered || r.resp.status != 0)
        return r;
    if (r.resp.ep == 0 || r.resp.ep >= HTC_HOST_EPS) {
        /* The firmware named an endpoint the header cannot carry. */
        bad_frames_++;
        return r;
    }
    ep_state &e = ep_[r.resp.ep];
    e.bound = true;
    e.svc = svc_id;
    e.credits = (conn_flags >> 8) & 0xFF;
    e.max_msg = r.resp.max_msg;
    e.up = pipe_of(svc_id, 1);
    e.down = pipe_of(svc_id, 2);
    return r;
}

int htc_host::setup_complete(uint8_t flags)
{
    std::vector<uint8_t> m = htc_setup_complete_msg(flags);
    int rc = send(0, m.data(), m.size());
    if (rc == 0)
        setup_sent_ = true;
    return rc;
}

}  // namespace host
