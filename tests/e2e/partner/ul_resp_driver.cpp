// The driver of the integrated-radio image in the trigger-response tests:
// a thread of the image's runtime that keeps what the host cannot make
// itself, the trigger descriptors, and prints what the per-user updates
// left, on stdout.
//
// UL_RESP_DRIVER=1 starts it.  Once pdev 0 is attached and the host's
// first station created, it takes a BSRP
// and two basic trigger descriptors from the pdev's pool, as the transmit
// path does for a trigger of two users, and prints each ("ul-drv trig
// n=K type=T index=I check=C"); the host names them in the answers it asks
// the air's stations for.  Then, after each received PPDU whose users were
// updated, it prints one line per station of the host (02:0A:F5:10:20:61
// as "a", :62 as "b", :63 as "c", :64 as "d"): "ul-drv sta=a ppdu=ID
// peer=SW resp=TYPE be=.. bk=.. vi=.. vo=.. est=.. acs=.." (the AC queue
// depths, the estimate of its largest uplink PPDU, the ACs its BSR
// reported), and then "ul-drv ppdu id=ID updates=U mismatch=M ok=N
// events=DATA,TRIG answered=B0B1,.. outcome=O okbufs=K" (the response bits
// each descriptor keeps for its users 0 and 1, the outcome of the last
// receive status and the status buffers of every complete PPDU so far).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kora/kora.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"

bool ul_resp_driver_start(void);

namespace {

constexpr uint32_t kWaitMs = 120000;
constexpr uint32_t kTrigs = 3;
constexpr uint32_t kTrigTypes[kTrigs] = {4, 0, 0}; /* BSRP, basic, basic */
constexpr uint32_t kStas = 4;
constexpr uint8_t kSta[kStas][6] = {{0x02, 0x0A, 0xF5, 0x10, 0x20, 0x61},
                                    {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x62},
                                    {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x63},
                                    {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x64}};
constexpr const char *kStaName[kStas] = {"a", "b", "c", "d"};

alignas(8) uint8_t g_stack[16384];
wal_tx_selfgen_desc *g_desc[kTrigs];

void sleep_ms(uint32_t ms) { kora_sleep_ticks(kora_us_to_ticks((uint64_t)ms * 1000u)); }

void say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

/* The host's station i once it has a queue-cache peer, or null. */
qcache_peer *station(uint32_t i)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    for (uint32_t id = 1; ps != nullptr && id < ps->max_sw_peer_id; id++) {
        qcache_peer *q = _wal_get_qcache_peer((uint16_t)id);
        uint8_t mac[6] = {};
        if (q != nullptr && q->peer != nullptr && wal_peer_get_mac_addr_dbg(q->peer, mac) == 0 &&
            memcmp(mac, kSta[i], 6) == 0)
            return q;
    }
    return nullptr;
}

/* The response bits the descriptors keep for their two users, user 0
 * first: "10,00,00". */
std::string answered(wal_pdev *pdev)
{
    std::string r;
    for (uint32_t k = 0; k < kTrigs; k++) {
        r += k != 0 ? "," : "";
        for (uint32_t u = 0; u < 2; u++)
            r += (wal_rx_ul_trig_user_resp(pdev, g_desc[k], u) & 1u) ? "1" : "0";
    }
    return r;
}

/* What the end of a PPDU changes: the receive status's count of PPDUs and
 * the descriptors' response bits (a completion the baseband's report
 * relays changes only those). */
std::string progress(wal_pdev *pdev)
{
    const wal_rx_soc_status_stats *s = wal_rx_soc_status_stats_get();
    return std::to_string(__atomic_load_n(&s->ppdus, __ATOMIC_ACQUIRE)) + "/" + answered(pdev);
}

void print_ppdu(wal_pdev *pdev)
{
    const wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    const uint32_t id = c != nullptr ? c->last_ppdu_id : 0u;
    for (uint32_t i = 0; i < kStas; i++) {
        const qcache_peer *q = station(i);
        if (q == nullptr)
            continue;
        const uint16_t sw = q->sw_peer_id;
        const peer_ul_state *st = wal_rx_ul_state_of(sw);
        std::string l = std::string("ul-drv sta=") + kStaName[i] + " ppdu=" + std::to_string(id) +
                        " peer=" + std::to_string(sw) + " resp=" + std::to_string(st ? st->ul_resp_type : 0);
        static const char *ac_name[WAL_RX_UL_ACS] = {"be", "bk", "vi", "vo"};
        for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
            l += std::string(" ") + ac_name[ac] + "=" + std::to_string(wal_rx_ul_ac_qdepth(sw, ac));
        l += " est=" + std::to_string(st ? st->ul_ofdma_estimated_max_ppdu_bytes : 0) +
             " acs=" + std::to_string(st ? st->bsr_reported_acs : 0);
        say(l);
    }
    const wal_rx_ul_stats *s = wal_rx_ul_stats_get();
    const wal_rx_user_pdev_stats *p = wal_rx_user_pdev_stats_get(pdev);
    say("ul-drv ppdu id=" + std::to_string(id) + " updates=" + std::to_string(s->updates) +
        " mismatch=" + std::to_string(s->trig_check_mismatch) + " ok=" + std::to_string(p ? p->mpdu_ok : 0) +
        " events=" + std::to_string(p ? p->peer_events[0] : 0) + "," + std::to_string(p ? p->peer_events[1] : 0) +
        " answered=" + answered(pdev) + " outcome=" + std::to_string(c ? c->last_outcome : 0) +
        " okbufs=" + std::to_string(c ? c->outcomes[WAL_RX_PPDU_OK].bufs : 0));
}

void run(void *)
{
    wal_pdev *pdev = nullptr;
    for (uint32_t t = 0; t < kWaitMs && pdev == nullptr; t += 5) {
        pdev = g_wal_soc != nullptr ? wal_soc_get_pdev(0) : nullptr;
        if (pdev == nullptr)
            sleep_ms(5);
    }
    if (pdev == nullptr) {
        say("ul-drv timeout pdev");
        return;
    }
    /* The pools are set up by WMI init, before any peer exists. */
    for (uint32_t t = 0; t < kWaitMs && station(0) == nullptr; t += 5)
        sleep_ms(5);
    if (station(0) == nullptr) {
        say("ul-drv timeout station");
        return;
    }
    for (uint32_t k = 0; k < kTrigs; k++) {
        wal_tx_selfgen_seq sg{};
        sg.num_users = 2;
        g_desc[k] = wal_tx_selfgen_desc_alloc(pdev, &sg, 0, kTrigTypes[k]);
        if (g_desc[k] == nullptr) {
            say("ul-drv timeout descriptor");
            return;
        }
        char line[96];
        snprintf(line,
                 sizeof line,
                 "ul-drv trig n=%u type=%u index=%u check=%u",
                 (unsigned)k,
                 (unsigned)kTrigTypes[k],
                 (unsigned)wal_tx_selfgen_desc_index(pdev, g_desc[k]),
                 (unsigned)(g_desc[k]->id & 0xFFu));
        say(line);
    }
    std::string seen = progress(pdev);
    for (;;) {
        sleep_ms(5);
        if (progress(pdev) == seen)
            continue;
        /* The PPDU's end runs on "WLAN BE" after its count: let it finish. */
        sleep_ms(20);
        seen = progress(pdev);
        print_ppdu(pdev);
    }
}

}  // namespace

bool ul_resp_driver_start(void)
{
    const char *on = getenv("UL_RESP_DRIVER");
    if (on == nullptr || strcmp(on, "1") != 0)
        return false;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "ul_resp_driver");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
    return true;
}
