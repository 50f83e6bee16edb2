// The driver of the integrated-radio image in the TWT tests: a thread of
// the image's runtime that posts the TWT module the records the host's TWT
// commands and the vdev and peer events would post, and prints each host
// message (104) the module sends, on stdout.
//
// TWT_DRIVER=1 starts it.  Once an access point's vdev is up it posts the
// MAC's enable (kind 0) and the vdev's creation, up (beacon interval 100
// TU) and beaconing (kinds 3, 5, 6); once the station TWT_DRIVER_STA
// (02:0a:f5:10:20:40 by default) is associated, its record (kind 8) with
// the capability word TWT_DRIVER_CAPS (1, an individual TWT requester, by
// default), then prints "twt-drv ready".  TWT_DRIVER_STEPS is a comma list
// run in order: "msg" waits for the next session message (kind 4),
// "peer=MAC" until the host has created a peer of that address on the
// vdev (a script's signal), "add=D" posts a host add of dialog D
// (interval 524288 µs as mantissa 512, duration 8192 µs, command Accept),
// "del=D" the delete of dialog D, "delall" the delete of every dialog of
// the vdev, "disable=R" the MAC's disable with reason R, "mode=M" the
// vdev's TWT mode M (kind 2), "badd=ID" the host's broadcast schedule ID
// (interval 102400 µs as mantissa 100, duration 8192 µs), "bupd=ID:P" its
// update to twice the interval announced in P beacons, "bdel=ID:P" its
// teardown announced in P beacons, "wait=MS" a pause, "macpeer=1" (or 0)
// the MAC option of the TWT peer commands of the vdev's pdev, "sched=M" the
// scheduler-integration mode M of the MAC (kind 16); each step prints
// "twt-drv step S" before it is taken.  Each message prints as "twt-drv
// msg kind=K ..." (kind 4: vdev, type, dialog, status, mac and, for type
// 1, the first set's flow, command, interval and duration), kind 5 as "twt-drv msg kind=5 vdev=V inside=I next=T" and
// kinds 2 and 3 with the vdev, peer id and address.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/twt_ap.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

bool twt_driver_start(void);

namespace {

constexpr uint32_t kWaitMs = 120000;
alignas(8) uint8_t g_stack[16384];
std::atomic<uint32_t> g_sess_msgs{0};
uint8_t g_sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

void sleep_ms(uint32_t ms) { kora_sleep_ticks(kora_us_to_ticks((uint64_t)ms * 1000u)); }

void say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

template <typename F>
bool wait_for(F cond)
{
    for (uint32_t t = 0; t < kWaitMs; t += 2) {
        if (cond())
            return true;
        sleep_ms(2);
    }
    return false;
}

std::string mac_str(const uint8_t *m)
{
    char s[24];
    snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return s;
}

void host_msg(void *, void *payload, uint16_t len)
{
    const uint8_t *b = (const uint8_t *)payload;
    if (len < 8)
        return;
    uint32_t kind;
    memcpy(&kind, b, 4);
    char s[256];
    if (kind == TWT_AP_MSG_SP && len >= sizeof(twt_ap_msg_sp)) {
        twt_ap_msg_sp m;
        memcpy(&m, b, sizeof m);
        snprintf(s, sizeof s, "twt-drv msg kind=5 vdev=%u inside=%u next=%u", m.vdev_id, m.inside_sp, m.next_sp_us);
        say(s);
        return;
    }
    if ((kind == TWT_AP_MSG_SCHED_ADD || kind == TWT_AP_MSG_SCHED_DEL) && len >= sizeof(twt_ap_msg_peer)) {
        twt_ap_msg_peer m;
        memcpy(&m, b, sizeof m);
        snprintf(s,
                 sizeof s,
                 "twt-drv msg kind=%u vdev=%u peer=%u mac=%s",
                 kind,
                 m.vdev_id,
                 m.peer_id,
                 mac_str(m.mac).c_str());
        say(s);
        return;
    }
    if (kind != TWT_AP_MSG_SESSION || len < TWT_AP_MSG_SESS_DETAILS_AT) {
        uint32_t w;
        memcpy(&w, b + 4, 4);
        snprintf(s, sizeof s, "twt-drv msg kind=%u pdev=%u", kind, w);
        say(s);
        return;
    }
    twt_ap_msg_sess m;
    memcpy(&m, b, sizeof m);
    std::string l = "twt-drv msg kind=4 vdev=" + std::to_string(m.vdev_id) + " type=" + std::to_string(m.type) +
                    " dialog=" + std::to_string(m.dialog_id) + " status=" + std::to_string(m.status) +
                    " mac=" + mac_str(m.mac);
    if (m.type == TWT_AP_SESS_ADDED && len >= TWT_AP_MSG_SESS_DETAILS_AT + TWT_SETUP_DETAILS_BYTES(1)) {
        twt_setup_details d;
        memcpy(&d, b + TWT_AP_MSG_SESS_DETAILS_AT, TWT_SETUP_DETAILS_BYTES(1));
        snprintf(s,
                 sizeof s,
                 " sets=%u flow=%u cmd=%u intvl=%u dura=%u",
                 d.twt_ie.num_sets,
                 d.sets[0].flow_id,
                 d.sets[0].setup_cmd,
                 d.sets[0].wake_intvl_us,
                 d.sets[0].wake_dura_us);
        l += s;
    }
    say(l);
    g_sess_msgs.fetch_add(1);
}

wal_vdev *ap_vdev(void)
{
    if (g_wal_soc == nullptr || g_wal_soc->vdev_table == nullptr || g_wal_soc->cfg == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < g_wal_soc->cfg->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)g_wal_soc->vdev_table[i];
        if (v != nullptr && v->vdev_type == WAL_VDEV_TYPE_AP && (v->flags & WAL_VDEV_FLAG_UP) != 0)
            return v;
    }
    return nullptr;
}

wal_peer *station(wal_vdev *v)
{
    wal_peer *p = wal_peer_find_by_mac(v->peer_head, g_sta);
    const wlan_peer *wp = p != nullptr ? wlan_peer_of_wal_peer(p) : nullptr;
    return wp != nullptr && (wp->assoc_state & 0xFu) == 3 ? p : nullptr;
}

void post(uint32_t kind, void *a, void *b, const void *payload, uint32_t len)
{
    twt_ap_event e{};
    e.kind = kind;
    e.a = a;
    e.b = b;
    if (len != 0)
        memcpy(&e.u, payload, len);
    while (twt_ap_post_event(&e, TWT_AP_EVT_HDR_BYTES + len) != 0)
        sleep_ms(1);
}

/* The step's line goes first: the module answers on its own thread, and
 * its messages may print before a line said after the post. */
void step(const std::string &s, wal_vdev *v, wal_peer *p)
{
    say("twt-drv step " + s);
    const size_t eq = s.find('=');
    const std::string op = s.substr(0, eq);
    const uint32_t n = eq != std::string::npos ? (uint32_t)atoi(s.c_str() + eq + 1) : 0;
    twt_ap_event e{};
    if (op == "add") {
        e.u.add.p.dialog_id = (uint8_t)n;
        e.u.add.p.setup_cmd = 4;
        e.u.add.p.wake_intvl_us = 524288;
        e.u.add.p.mantissa = 512;
        e.u.add.p.wake_dura_us = 8192;
        post(TWT_AP_EVT_ADD_DIALOG, v, p, &e.u.add, sizeof(e.u.add));
    } else if (op == "del" || op == "delall") {
        e.u.del.dialog_id = op == "delall" ? 255 : n;
        e.u.del.all = op == "delall" ? 1 : 0;
        post(TWT_AP_EVT_DEL_DIALOG, v, op == "delall" ? nullptr : p, &e.u.del, sizeof(e.u.del));
    } else if (op == "mode") {
        post(TWT_AP_EVT_VDEV_CONFIG, v, nullptr, &n, sizeof(n));
    } else if (op == "badd" || op == "bupd") {
        const size_t colon = s.find(':');
        e.u.add.p.dialog_id = (uint8_t)n;
        e.u.add.p.setup_cmd = 4;
        e.u.add.p.wake_intvl_us = op == "bupd" ? 204800 : 102400;
        e.u.add.p.mantissa = 100;
        e.u.add.p.wake_dura_us = 8192;
        e.u.add.flags = TWT_AP_ADD_F_BROADCAST;
        e.u.add.persistence = colon != std::string::npos ? (uint32_t)atoi(s.c_str() + colon + 1) : 0;
        post(TWT_AP_EVT_ADD_DIALOG, v, nullptr, &e.u.add, sizeof(e.u.add));
    } else if (op == "bdel") {
        const size_t colon = s.find(':');
        e.u.del.dialog_id = n;
        e.u.del.persistence = colon != std::string::npos ? (uint32_t)atoi(s.c_str() + colon + 1) : 0;
        post(TWT_AP_EVT_DEL_DIALOG, v, nullptr, &e.u.del, sizeof(e.u.del));
    } else if (op == "sched") {
        post(TWT_AP_EVT_SCHED_MODE, v->pdev, nullptr, &n, sizeof(n));
    } else if (op == "macpeer") {
        wal_pdev_twt_mac_option_set(v->pdev, n);
    } else if (op == "wait") {
        sleep_ms(n);
    } else if (op == "disable") {
        twt_ap_disable_req r{};
        r.kind = TWT_AP_EVT_DISABLE;
        r.pdev = v->pdev;
        r.reason = n;
        twt_ap_event d{};
        memcpy(&d, &r, sizeof(r));
        while (twt_ap_post_event(&d, (uint32_t)sizeof(r)) != 0)
            sleep_ms(1);
    }
}

void run(void *)
{
    wal_vdev *v = nullptr;
    if (!wait_for([&] { return (v = ap_vdev()) != nullptr; })) {
        say("twt-drv timeout vdev");
        return;
    }
    /* The module's messages come here in place of the host's events (the
     * WLAN start-up, done once a vdev is up, set the events' handler). */
    cmnos_thread_msg_data_handler_set(TWT_AP_HOST_MSG_ID, host_msg, nullptr);
    /* The enable request as the WLAN layer posts it, with the host's
     * command of zeros: the MAC's slots stay at 10 TU. */
    twt_ap_enable_req en{};
    en.kind = TWT_AP_EVT_ENABLE;
    en.pdev = v->pdev;
    twt_ap_event ee{};
    memcpy(&ee, &en, sizeof(en));
    while (twt_ap_post_event(&ee, (uint32_t)sizeof(en)) != 0)
        sleep_ms(1);
    post(TWT_AP_EVT_VDEV_CREATE, v->pdev, v, nullptr, 0);
    const uint32_t bi = 100;
    post(TWT_AP_EVT_VDEV_UP, v->pdev, v, &bi, 4);
    post(TWT_AP_EVT_VDEV_BEACONING, v->pdev, v, nullptr, 0);
    wal_peer *p = nullptr;
    if (!wait_for([&] { return (p = station(v)) != nullptr; })) {
        say("twt-drv timeout station");
        return;
    }
    const char *caps_env = getenv("TWT_DRIVER_CAPS");
    const uint32_t caps = caps_env != nullptr ? (uint32_t)strtoul(caps_env, nullptr, 0) : 1u;
    post(TWT_AP_EVT_PEER_ADD, v, p, &caps, 4);
    /* The records above run in order on the scheduler thread: one more
     * that answers (a delete-all without sessions) shows they all did. */
    twt_ap_event e{};
    e.u.del.all = 1;
    e.u.del.dialog_id = 255;
    const uint32_t before = g_sess_msgs.load();
    post(TWT_AP_EVT_DEL_DIALOG, v, nullptr, &e.u.del, sizeof(e.u.del));
    if (!wait_for([&] { return g_sess_msgs.load() > before; })) {
        say("twt-drv timeout ready");
        return;
    }
    say("twt-drv ready");
    const char *steps = getenv("TWT_DRIVER_STEPS");
    std::vector<std::string> list;
    for (const char *s = steps; s != nullptr && *s != 0;) {
        const char *c = strchr(s, ',');
        list.emplace_back(s, c != nullptr ? (size_t)(c - s) : strlen(s));
        s = c != nullptr ? c + 1 : nullptr;
    }
    uint32_t seen = g_sess_msgs.load();
    for (const std::string &st : list) {
        bool ok = true;
        if (st == "msg") {
            ok = wait_for([&] { return g_sess_msgs.load() > seen; });
            seen++;
        } else if (st.rfind("peer=", 0) == 0) {
            unsigned m[6] = {};
            uint8_t mac[6] = {};
            if (sscanf(st.c_str() + 5, "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6)
                for (int i = 0; i < 6; i++)
                    mac[i] = (uint8_t)m[i];
            ok = wait_for([&] { return wal_peer_find_by_mac(v->peer_head, mac) != nullptr; });
        } else {
            step(st, v, p);
        }
        if (!ok) {
            say("twt-drv timeout step " + st);
            return;
        }
    }
    say("twt-drv done");
}

}  // namespace

bool twt_driver_start(void)
{
    const char *on = getenv("TWT_DRIVER");
    if (on == nullptr || strcmp(on, "1") != 0)
        return false;
    const char *sta = getenv("TWT_DRIVER_STA");
    if (sta != nullptr) {
        unsigned m[6];
        if (sscanf(sta, "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6)
            for (int i = 0; i < 6; i++)
                g_sta[i] = (uint8_t)m[i];
    }
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "twt_driver");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
    return true;
}
