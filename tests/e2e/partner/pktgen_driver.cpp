// The driver of the integrated-radio image in the packet-generator tests:
// a thread of the image's runtime that plays the factory test's transmit
// command, which starts and stops the generator, and prints what the
// generator left on stdout.
//
// PKTGEN_DRIVER=1 starts it; PKTGEN_ARGS gives the request as "key=value"
// words: count (frames, "endless" for all ones), len, mode, rate (a rate
// code), qos, sec (security type), key, role (0 access point, 1 station,
// 2 WDS), frag (1: rolling fragment number), stop (for an endless run: the
// completions after which it stops), mhz (5180 by default; 0: once the
// pdev is attached), peer (1: an endless run stops only once the host
// made a peer of the destination), bad (1: the
// MAC then writes two completions out of range, "pg-drv bad=N").  Once pdev 0
// is on that channel (the host started a vdev) it prints
// "pg-drv thread=T" (1 when "PKTGEN" runs), "pg-drv start=R" (the
// start's status) and "pg-drv rxf21=B" (bit 21 of the MAC's receive
// filter, set just before the start), and after the run "pg-drv done ..." with the counts,
// the most entries in flight, the lowest refill point, the cookies still
// marked, the message-81 deliveries and the stop's transmit delta.  Last
// it sends one frame to 02:0a:f5:10:20:5f, the marker a host script waits
// for on the air, and prints "pg-drv end".  With rx=N it then prints the
// receive counters since the marker's start ("pg-drv rx0 ..."), and again
// once N frames were counted ("pg-drv rx ok=.. fail=.. rssi=.. users=..
// ofdma=..", the last two the per-user arrays without and with the
// option).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/hw_pktgen.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/pktgen.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_vdev.h"
#include "whal/whal_recv.h"

bool pktgen_driver_start(void);

namespace {

constexpr uint32_t kWaitMs = 120000;
constexpr uint8_t kDa[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};
constexpr uint8_t kMarker[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x5F};
constexpr uint8_t kSa[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x30};
constexpr uint8_t kBssid[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};

alignas(8) uint8_t g_stack[16384];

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

/* The value of key in PKTGEN_ARGS, or def. */
uint32_t arg(const char *key, uint32_t def)
{
    const char *a = getenv("PKTGEN_ARGS");
    if (a == nullptr)
        return def;
    const std::string s = std::string(" ") + a;
    const std::string k = std::string(" ") + key + "=";
    const size_t at = s.find(k);
    if (at == std::string::npos)
        return def;
    const std::string v = s.substr(at + k.size(), s.find(' ', at + k.size()) - at - k.size());
    if (v == "endless")
        return PKTGEN_COUNT_ENDLESS;
    return (uint32_t)strtoul(v.c_str(), nullptr, 0);
}

uint32_t cookies_in_use(void)
{
    uint32_t n = 0;
    for (uint32_t c = 0; c < PKTGEN_COOKIES; c++)
        n += pktgen_cookie_in_use(c);
    return n;
}

/* Whether a vdev of pdev 0 has a peer of the generator's destination. */
bool dest_peer_known(void)
{
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (pdev == nullptr || pdev->vdev_table == nullptr)
        return false;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && wal_peer_find_by_mac(v->peer_head, kDa) != nullptr)
            return true;
    }
    return false;
}

pktgen_req request(const uint8_t *da, uint32_t count)
{
    pktgen_req r{};
    r.pdev_id = 0;
    r.pkt_len = arg("len", 1000);
    r.mode = arg("mode", 2);
    r.count = count;
    r.rate_code = (uint16_t)arg("rate", 0x0003);
    r.qos = (uint8_t)arg("qos", 0);
    r.sec_type = (uint8_t)arg("sec", 0);
    r.key_id = (uint8_t)arg("key", 0);
    r.role = (uint8_t)arg("role", 0);
    r.frag_roll = (uint8_t)arg("frag", 0);
    memcpy(r.da, da, 6);
    memcpy(r.sa, kSa, 6);
    memcpy(r.bssid, kBssid, 6);
    r.notify = cmnos_thread_find_by_name("WLAN RT0");
    return r;
}

void run(void *)
{
    /* On the channel of the host's first vdev. */
    const uint32_t mhz = arg("mhz", 5180);
    if (!wait_for([mhz] {
            return g_wal_soc != nullptr && wal_soc_get_pdev(0) != nullptr &&
                   (mhz == 0 || wal_soc_get_pdev(0)->cur_chan.mhz == mhz);
        })) {
        say("pg-drv timeout pdev");
        return;
    }
    say("pg-drv thread=" + std::to_string(cmnos_thread_find_by_name("PKTGEN") != nullptr ? 1 : 0));
    const uint32_t count = arg("count", 20);
    const pktgen_req r = request(kDa, count);
    /* Bit 21 of the MAC's receive filter set before the start, which a
     * served start clears (receive filter kind 1). */
    whal_dev *whal = wal_soc_get_pdev(0)->whal;
    whal_recv_update_rx_filter(whal, whal_recv_get_rx_filter(whal) | 1u << 21);
    const uint32_t rc = pktgen_data_tx_start_msg_send(&r);
    say("pg-drv start=" + std::to_string(rc));
    say("pg-drv rxf21=" + std::to_string(whal_recv_get_rx_filter(whal) >> 21 & 1u));
    if (rc != PKTGEN_OK)
        return;
    pktgen_dev *dev = pktgen_dev_get(0);
    std::string again;
    if (count == PKTGEN_COUNT_ENDLESS) {
        const uint32_t stop = arg("stop", 300);
        if (!wait_for([&] { return __atomic_load_n(&dev->completed, __ATOMIC_ACQUIRE) >= stop; })) {
            say("pg-drv timeout endless");
            return;
        }
        /* With peer=1 the host makes a peer of the destination, whose
         * TIDs the stop flushes. */
        if (arg("peer", 0) != 0 && !wait_for([] { return dest_peer_known(); })) {
            say("pg-drv timeout peer");
            return;
        }
        /* A second start while the pdev runs is only logged. */
        again = " again=" + std::to_string(pktgen_data_tx_start_msg_send(&r));
        (void)pktgen_data_tx_stop_msg_send(0);
    }
    if (!wait_for(
            [&] { return !wal_pktgen_is_active(dev) && __atomic_load_n(&dev->done_msgs, __ATOMIC_ACQUIRE) != 0; })) {
        say("pg-drv timeout done");
        return;
    }
    if (count != PKTGEN_COUNT_ENDLESS)
        (void)pktgen_data_tx_stop_msg_send(0);
    char line[320];
    snprintf(line,
             sizeof line,
             "pg-drv done completed=%u posted=%u peak=%u max=%u refills=%u minrefill=%u inuse=%u msgs=%u "
             "tx=%u bad=%u%s",
             dev->completed,
             dev->posted,
             dev->peak_pend,
             g_pktgen_max_pending_tcl[0],
             dev->refills,
             dev->min_refill,
             cookies_in_use(),
             dev->done_msgs,
             dev->result.tx_mpdu,
             pktgen_bad_completions(),
             again.c_str());
    say(line);
    if (arg("bad", 0) != 0) {
        /* What the MAC may write: a cookie past the bitmap, and one of a
         * MAC the soc lacks. */
        const uint32_t before = pktgen_bad_completions();
        const uint32_t macs = wal_soc_get_num_macs();
        (void)hw_pktgen::complete_raw(PKTGEN_COOKIES, 0);
        (void)hw_pktgen::complete_raw(
            pktgen_cookie(macs, 0) | (macs & TCL_PKTGEN_CMPL_MAC_MASK) << TCL_PKTGEN_CMPL_MAC_SHIFT, 0);
        if (!wait_for([&] { return pktgen_bad_completions() == before + 2; })) {
            say("pg-drv timeout bad");
            return;
        }
        say("pg-drv bad=" + std::to_string(pktgen_bad_completions() - before) +
            " inuse=" + std::to_string(cookies_in_use()));
    }
    const uint32_t msgs = dev->done_msgs;
    /* The marker goes to its receiver in address 1, whatever the run's
     * role and protection. */
    pktgen_req m = request(kMarker, 1);
    m.role = 0, m.sec_type = 0, m.qos = 0;
    if (pktgen_data_tx_start_msg_send(&m) != PKTGEN_OK ||
        !wait_for([&] { return !wal_pktgen_is_active(dev) && dev->done_msgs > msgs; })) {
        say("pg-drv timeout marker");
        return;
    }
    say("pg-drv end");
    const uint32_t rx = arg("rx", 0);
    if (rx == 0)
        return;
    /* The receive counters against the marker run's start: none yet, then
     * what the air plays. */
    pktgen_rx_stats st{};
    (void)pktgen_rx_stats_snapshot(0, &st);
    say("pg-drv rx0 ok=" + std::to_string(st.fcs_ok) + " fail=" + std::to_string(st.fcs_fail) +
        " rssi=" + std::to_string(st.rssi_avg));
    if (!wait_for([&] {
            (void)pktgen_rx_stats_snapshot(0, &st);
            return st.fcs_ok + st.fcs_fail >= rx;
        })) {
        say("pg-drv timeout rx");
        return;
    }
    pktgen_rx_stats full{};
    (void)pktgen_rx_stats_snapshot_ofdma(0, &full, 1);
    say("pg-drv rx ok=" + std::to_string(st.fcs_ok) + " fail=" + std::to_string(st.fcs_fail) +
        " rssi=" + std::to_string(st.rssi_avg) + " users=" + std::to_string(st.user_ok[0]) + "/" +
        std::to_string(st.user_fail[0]) + " ofdma=" + std::to_string(full.user_ok[0]) + "/" +
        std::to_string(full.user_fail[0]));
}

}  // namespace

bool pktgen_driver_start(void)
{
    const char *on = getenv("PKTGEN_DRIVER");
    if (on == nullptr || strcmp(on, "1") != 0)
        return false;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "pktgen_driver");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
    return true;
}
