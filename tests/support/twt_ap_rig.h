/*
 * A rig for the access point's TWT module in process: one MAC with an AP
 * vdev and HE stations, the module's contexts made through its own event
 * entry as the WLAN layer would post them, and its neighbour operations
 * replaced: the vdev TSF and beacon reference follow the rig's virtual
 * clock, message 104 is kept as bytes, and the frame send operation keeps
 * every frame (built with the module's own element builder, as the WLAN
 * layer's sender builds it) until the test completes it with a status.
 *
 * Every call into the module runs on a thread block of id 8, as on
 * "WLAN_SCHED0", whose timers advance() runs on the virtual clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_codec.h"
#include "sched/twt_ap_testing.h"
#include "tests/support/timer_thread.h"
#include "tests/support/twt_bset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace twt_rig {

/* A frame handed to the send operation. */
struct sent {
    uint32_t kind;
    uint32_t ctx;
    twt_ap_tx_cb cb;
    wal_peer *peer;
    std::vector<uint8_t> body; /* category first */
};

/* A message 104 as the host-traffic thread would get it. */
struct host_msg {
    std::vector<uint8_t> b;
    uint32_t kind() const { return word(0); }
    uint32_t word(size_t at) const
    {
        uint32_t v = 0;
        for (size_t i = 0; i < 4 && at + i < b.size(); i++)
            v |= (uint32_t)b[at + i] << (8 * i);
        return v;
    }
    /* kind 4 */
    uint32_t type() const { return word(8); }
    uint32_t dialog() const { return b.size() > 12 ? b[12] : 0xFFFFFFFFu; }
    uint32_t status() const { return b.size() > 13 ? b[13] : 0xFFFFFFFFu; }
    std::vector<uint8_t> mac() const
    {
        return b.size() >= 20 ? std::vector<uint8_t>(b.begin() + 14, b.begin() + 20) : std::vector<uint8_t>{};
    }
};

inline std::vector<sent> g_sent;
inline std::vector<host_msg> g_msgs;
inline uint32_t g_send_status;
inline uint64_t g_tsf_us;
inline uint64_t g_bcn_ref_us;
inline std::vector<std::pair<wal_peer *, std::vector<uint8_t>>> g_macs;
/* Message 103 records the module posted to its own thread, not yet run. */
inline std::vector<std::vector<uint8_t>> g_posted;
inline uint32_t g_post_status;

inline uint32_t keep_post(const twt_ap_event *e, uint32_t len)
{
    if (g_post_status != 0)
        return g_post_status;
    const auto *b = (const uint8_t *)e;
    g_posted.emplace_back(b, b + len);
    return 0;
}

inline uint64_t tsf(wal_vdev *) { return g_tsf_us; }
inline uint64_t bcn_ref(wal_vdev *) { return g_bcn_ref_us; }
inline void keep_msg(const void *p, uint32_t len)
{
    const auto *b = (const uint8_t *)p;
    g_msgs.push_back(host_msg{std::vector<uint8_t>(b, b + len)});
}
inline void peer_mac(wal_peer *peer, uint8_t out[6])
{
    for (auto &m : g_macs)
        if (m.first == peer)
            memcpy(out, m.second.data(), 6);
}

inline uint32_t send_frame(wal_vdev *vdev, wal_peer *peer, uint32_t kind, const twt_ap_tx_content *c,
                           const twt_ap_tx_compl *cr)
{
    if (g_send_status != 0)
        return g_send_status;
    sent s{kind, cr->ctx, cr->cb, peer, {}};
    s.body.push_back(TWT_ACTION_CATEGORY);
    if (kind == TWT_AP_TX_SETUP) {
        uint8_t ie[TWT_IE_BUF_BYTES] = {};
        twt_build_ie(c->setup, vdev, ie);
        s.body.push_back(TWT_ACTION_SETUP);
        s.body.push_back(c->setup->dialog_token);
        s.body.insert(s.body.end(), ie, ie + 2 + ie[1]);
    } else if (kind == TWT_AP_TX_TEARDOWN) {
        s.body.push_back(TWT_ACTION_TEARDOWN);
        s.body.push_back((uint8_t)((c->teardown.flow_id & 7u) | (c->teardown.all ? 0x80u : 0u)));
    } else {
        uint8_t f[9] = {};
        const uint32_t n = twt_build_info_field(&c->info, f);
        s.body.push_back(TWT_ACTION_INFO);
        s.body.insert(s.body.end(), f, f + n);
    }
    g_sent.push_back(s);
    return 0;
}

/* Records of the in-memory log with this format text since seq. */
inline uint32_t log_count(uint32_t seq, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            n++;
    }
    return n;
}
/* The arguments of the last such record. */
inline std::vector<uint32_t> log_args(uint32_t seq, const char *fmt)
{
    std::vector<uint32_t> a;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            a.assign(r.args, r.args + r.nargs);
    }
    return a;
}

/* A station's broadcast request: one set asking to join id. */
struct breq {
    uint8_t token = 9;
    uint32_t id = 0;
    uint32_t cmd = TWT_CMD_REQUEST;
    uint32_t recommendation = 0;
    uint32_t mantissa = 100;
    uint32_t exp = 10;
    uint32_t dur = 32;
    bool request = true;
    bool trigger = false;
    bool last = true;
};

/* The broadcast setup frame body a station sends (category first). */
inline std::vector<uint8_t> bsetup_body(const breq &r)
{
    const uint32_t rt = (r.request ? 1u : 0u) | (r.cmd << 1) | (r.trigger ? 1u << 4 : 0u) | (r.last ? 1u << 5 : 0u) |
                        (r.recommendation << 7) | (r.exp << 10);
    const uint32_t info = r.id << 3;
    return {TWT_ACTION_CATEGORY,
            TWT_ACTION_SETUP,
            r.token,
            TWT_IE_ID,
            10,
            (uint8_t)(3u << 2),
            (uint8_t)rt,
            (uint8_t)(rt >> 8),
            0,
            0,
            (uint8_t)r.dur,
            (uint8_t)r.mantissa,
            (uint8_t)(r.mantissa >> 8),
            (uint8_t)info,
            (uint8_t)(info >> 8)};
}

/* A station's requested parameter set. */
struct req {
    uint8_t token = 7;
    uint32_t cmd = TWT_CMD_REQUEST;
    uint32_t flow = 5;
    uint32_t mantissa = 512;
    uint32_t exp = 10;
    uint32_t dur = 32; /* 256 µs units */
    uint64_t twt = 0;
    bool request = true;
    bool trigger = false;
    bool implicit = true;
    bool broadcast = false;
};

/* The setup frame body a station sends (category first). */
inline std::vector<uint8_t> setup_body(const req &r)
{
    const uint32_t rt = (r.request ? 1u : 0u) | (r.cmd << 1) | (r.trigger ? 1u << 4 : 0u) |
                        (r.implicit ? 1u << 5 : 0u) | (r.flow << 7) | (r.exp << 10);
    std::vector<uint8_t> b = {TWT_ACTION_CATEGORY,
                              TWT_ACTION_SETUP,
                              r.token,
                              TWT_IE_ID,
                              15,
                              (uint8_t)(r.broadcast ? 2u << 2 : 0u),
                              (uint8_t)rt,
                              (uint8_t)(rt >> 8)};
    for (int i = 0; i < 8; i++)
        b.push_back((uint8_t)(r.twt >> (8 * i)));
    b.push_back((uint8_t)r.dur);
    b.push_back((uint8_t)r.mantissa);
    b.push_back((uint8_t)(r.mantissa >> 8));
    b.push_back(0);
    return b;
}

class Rig : public ::testing::Test {
protected:
    static constexpr uint32_t kArenaBytes = 2u << 20;
    static inline uint8_t *arena;
    timer_thread_support::timer_thread th{WLAN_THREAD_ID_SCHED0};
    wal_pdev pdev{};
    wal_vdev vdev{};
    wal_peer peers[9]{};
    uint32_t log_seq = 0;

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        /* Pools and machines anew in an arena of the rig's own. */
        twt_ap_forget();
        if (arena == nullptr)
            arena = new uint8_t[kArenaBytes];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, kArenaBytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        twt_ap_soc_attach(1, 4, 16);
        g_sent.clear();
        g_msgs.clear();
        g_macs.clear();
        g_send_status = 0;
        g_posted.clear();
        g_post_status = 0;
        g_tsf_us = 1000000;
        g_bcn_ref_us = 1024000;
        twt_ap_ops *o = twt_ap_ops_get();
        o->send_frame = send_frame;
        o->tsf64 = tsf;
        o->bcn_ref = bcn_ref;
        o->host_msg = keep_msg;
        o->peer_mac = peer_mac;
        o->post_event = keep_post;
        pdev.mac_id = 0;
        vdev.vdev_id = 1;
        vdev.pdev = &pdev;
        vdev.vdev_type = WAL_VDEV_TYPE_AP;
        for (uint32_t i = 0; i < 9; i++) {
            peers[i].sw_peer_id = (uint16_t)(10 + i);
            peers[i].vdev = &vdev;
            g_macs.push_back({&peers[i], {0x02, 0x0A, 0xF5, 0x10, 0x20, (uint8_t)(0x40 + i)}});
        }
        run([&] { twt_ap_pdev_attach(&pdev); });
        log_seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        run([&] { twt_ap_reset(); });
        twt_ap_forget();
    }

    void run(const std::function<void()> &fn) { th.run(fn); }
    /* Moves the TSF and the thread's clock together and runs due timers. */
    void advance(uint64_t us)
    {
        g_tsf_us += us;
        g_bcn_ref_us += us;
        th.advance(us);
    }

    void post(twt_ap_event e, uint32_t payload_len)
    {
        run([&] { twt_ap_pause_event(nullptr, &e, TWT_AP_EVT_HDR_BYTES + payload_len); });
    }
    void post(uint32_t kind, void *a, void *b, uint32_t value = 0, uint32_t len = 4)
    {
        twt_ap_event e{};
        e.kind = kind;
        e.a = a;
        e.b = b;
        e.u.value = value;
        post(e, len);
    }
    /* An enable request with the command's words (no slot duration: the
     * MAC keeps its block). */
    void enable(const twt_ap_enable_cmd &cmd = {})
    {
        twt_ap_enable_req r{};
        r.kind = TWT_AP_EVT_ENABLE;
        r.pdev = &pdev;
        r.cmd = cmd;
        twt_ap_event e{};
        memcpy(&e, &r, sizeof(r));
        post(e, (uint32_t)(sizeof(r) - TWT_AP_EVT_HDR_BYTES));
    }
    void disable(uint32_t reason)
    {
        twt_ap_disable_req r{};
        r.kind = TWT_AP_EVT_DISABLE;
        r.pdev = &pdev;
        r.reason = reason;
        twt_ap_event e{};
        memcpy(&e, &r, sizeof(r));
        post(e, (uint32_t)(sizeof(r) - TWT_AP_EVT_HDR_BYTES));
    }
    /* TWT enabled, the AP vdev created, up and beaconing (beacon
     * interval 100 TU), station i associated with the capability word. */
    void ap_up(bool beaconing = true)
    {
        enable();
        post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
        post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
        if (beaconing)
            post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    }
    void sta(uint32_t i, uint32_t caps = 1) { post(TWT_AP_EVT_PEER_ADD, &vdev, &peers[i], caps); }

    /* The station's setup frame, decoded as the WLAN layer's handler
     * decodes it, posted as kind 12. */
    void rx_frame(uint32_t i, const std::vector<uint8_t> &body)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_FRAME_RX;
        e.a = &vdev;
        e.b = &peers[i];
        uint32_t len = 8;
        if (body[1] == TWT_ACTION_SETUP) {
            e.u.frame.type = TWT_AP_FRAME_SETUP;
            ASSERT_EQ(twt_parse_setup_frame(&e.u.frame.setup, body.data(), (uint32_t)body.size(), &vdev), 0u);
            len += TWT_SETUP_DETAILS_BYTES(e.u.frame.setup.twt_ie.num_sets);
        } else if (body[1] == TWT_ACTION_TEARDOWN) {
            e.u.frame.type = TWT_AP_FRAME_TEARDOWN;
            ASSERT_EQ(twt_parse_teardown_frame(&e.u.frame.teardown, body.data(), (uint32_t)body.size()), 0u);
            len += sizeof(twt_teardown);
        } else {
            e.u.frame.type = TWT_AP_FRAME_INFO;
            ASSERT_EQ(twt_parse_info_field(&e.u.frame.info, body.data() + 2, (uint32_t)body.size() - 2), 0u);
            len += sizeof(twt_info);
        }
        post(e, len);
    }
    void rx_setup(uint32_t i, const req &r) { rx_frame(i, setup_body(r)); }

    /* Completes frame n with status (0 acknowledged). */
    void complete(size_t n, uint32_t status)
    {
        ASSERT_LT(n, g_sent.size());
        const sent s = g_sent[n];
        run([&] { s.cb(s.ctx, s.peer, s.body.data(), (uint32_t)s.body.size(), status); });
    }
    void complete_last(uint32_t status) { complete(g_sent.size() - 1, status); }

    /* The decoded setup frame n. */
    twt_setup_details setup_of(size_t n)
    {
        twt_setup_details d{};
        EXPECT_EQ(twt_parse_setup_frame(&d, g_sent[n].body.data(), (uint32_t)g_sent[n].body.size(), &vdev), 0u);
        return d;
    }

    /* Host add dialog (kind 10). */
    void add_dialog(uint32_t i, uint32_t dialog, uint32_t intvl, uint32_t mantissa, uint32_t dura)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_ADD_DIALOG;
        e.a = &vdev;
        e.b = &peers[i];
        e.u.add.p.dialog_id = (uint8_t)dialog;
        e.u.add.p.setup_cmd = TWT_CMD_ACCEPT;
        e.u.add.p.wake_intvl_us = intvl;
        e.u.add.p.mantissa = (uint16_t)mantissa;
        e.u.add.p.wake_dura_us = dura;
        post(e, sizeof(e.u.add));
    }
    void del_dialog(uint32_t i, uint32_t dialog, bool all = false)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_DEL_DIALOG;
        e.a = &vdev;
        e.b = all ? nullptr : &peers[i];
        e.u.del.dialog_id = dialog;
        e.u.del.all = all ? 1 : 0;
        post(e, sizeof(e.u.del));
    }

    /* Host add dialog with the broadcast flag (kind 10). */
    void btwt_add(uint32_t id, uint32_t intvl, uint32_t mantissa, uint32_t dura, uint32_t persistence = 0,
                  uint32_t flags = 0)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_ADD_DIALOG;
        e.a = &vdev;
        e.u.add.p.dialog_id = (uint8_t)id;
        e.u.add.p.setup_cmd = TWT_CMD_ACCEPT;
        e.u.add.p.flags = (uint8_t)flags;
        e.u.add.p.wake_intvl_us = intvl;
        e.u.add.p.mantissa = (uint16_t)mantissa;
        e.u.add.p.wake_dura_us = dura;
        e.u.add.flags = TWT_AP_ADD_F_BROADCAST;
        e.u.add.persistence = persistence;
        post(e, sizeof(e.u.add));
    }
    /* Host delete dialog without a peer (kind 11). */
    void btwt_del(uint32_t id, uint32_t persistence)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_DEL_DIALOG;
        e.a = &vdev;
        e.u.del.dialog_id = id;
        e.u.del.persistence = persistence;
        post(e, sizeof(e.u.del));
    }
    void vdev_mode(uint32_t mode) { post(TWT_AP_EVT_VDEV_CONFIG, &vdev, nullptr, mode); }
    /* The element of the next beacon (empty when none), then the records
     * the builder posted run on the scheduler thread, as after the beacon. */
    std::vector<uint8_t> beacon()
    {
        uint8_t buf[AP_BTWT_IE_BUF_BYTES] = {};
        uint32_t r = 0;
        run([&] { r = ap_btwt_update_ie(&vdev, buf); });
        std::vector<std::vector<uint8_t>> posted;
        posted.swap(g_posted);
        for (auto &b : posted) {
            twt_ap_event e{};
            memcpy(&e, b.data(), b.size() < sizeof(e) ? b.size() : sizeof(e));
            post(e, (uint32_t)b.size() - TWT_AP_EVT_HDR_BYTES);
        }
        if (r == 0)
            return {};
        return std::vector<uint8_t>(buf, buf + 2 + buf[1]);
    }
    twt_ap_btwt_session_t *bsession(uint32_t id)
    {
        twt_ap_btwt_session_t *s = nullptr;
        run([&] { s = ap_btwt_get_session(twt_ap_vdev_of(&vdev), id); });
        return s;
    }

    twt_peer *tpeer(uint32_t i)
    {
        twt_peer *p = nullptr;
        run([&] { p = twt_ap_peer_of(&peers[i]); });
        return p;
    }
    twt_ap_twt_session_t *session(uint32_t i, uint32_t id)
    {
        twt_ap_twt_session_t *s = nullptr;
        run([&] { s = twt_ap_find_session(twt_ap_peer_of(&peers[i]), id); });
        return s;
    }
    /* Host messages of kind 4 and the given type. */
    std::vector<host_msg> sess_msgs(uint32_t type) const
    {
        std::vector<host_msg> v;
        for (const host_msg &m : g_msgs)
            if (m.kind() == TWT_AP_MSG_SESSION && m.type() == type)
                v.push_back(m);
        return v;
    }
    /* A session made the way a station's request makes it: request with
     * flow 5, the AP's accept acknowledged. */
    twt_ap_twt_session_t *negotiate(uint32_t i, uint8_t token = 7)
    {
        req r;
        r.token = token;
        const size_t n = g_sent.size();
        rx_setup(i, r);
        EXPECT_EQ(g_sent.size(), n + 1);
        if (g_sent.size() != n + 1)
            return nullptr;
        complete(n, 0);
        return session(i, setup_of(n).sets[0].flow_id);
    }
};

}  // namespace twt_rig
