// The driver of the integrated-radio image as the two-image multi-link
// tests build it: a thread of the image's runtime that plays what the
// tests cannot reach from the host, and prints what it sees on stdout.
//
// MLO_IPC_DRIVER names the role, MLO_IPC_PARTNER_LINK the other image's
// hardware link.  Both wait until the host's WMI init has set up the
// soc's multi-link channels.
//  - "recv": once the partner's link is ready and has published its four
//    channels towards this link, enables reception and runs the consumer
//    set-up (the multi-link manager's part), prints "mlo-drv consumers",
//    waits for one message of each kind and prints what each kind's
//    dispatcher took ("mlo-rx kind=K type=T thread=NAME len=N bytes=HEX"),
//    the doorbells received from the partner per bit ("mlo-db-recv"),
//    and the partner's kind-0 descriptor as this image reads it
//    ("mlo-desc").
//  - "send": once the partner's consumer set-up has acknowledged the four
//    channels towards it, sends one message of each kind (types 11, 47,
//    65, 61), and prints the doorbells sent per bit ("mlo-db-sent") and
//    its own kind-0 descriptor ("mlo-desc").
// Each side ends with "mlo-drv done", or "mlo-drv timeout <what>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

void wlanfw_int_test_driver_start(void);

namespace {

constexpr uint8_t kTypes[WAL_MLO_IPC_SW_KINDS] = {11, 47, 65, 61};
constexpr uint32_t kWaitMs = 120000;

alignas(8) uint8_t g_stack[16384];
bool g_send;
uint32_t g_partner;

void sleep_ms(uint32_t ms) { kora_sleep_ticks(kora_us_to_ticks((uint64_t)ms * 1000u)); }

template <typename F>
bool wait_for(F cond)
{
    for (uint32_t t = 0; t < kWaitMs; t += 5) {
        if (cond())
            return true;
        sleep_ms(5);
    }
    return false;
}

std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

void say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

std::string counts(const uint32_t *c)
{
    std::string s;
    for (uint32_t b = 0; b < WAL_MLO_DB_BITS; b++)
        s += (b != 0 ? "," : "") + std::to_string(c[b]);
    return s;
}

/* The message of kind k from link own to link partner: the header, then
 * bytes that tell the kind and their place. */
void fill(uint8_t *m, uint32_t kind, uint32_t n, uint32_t own)
{
    memset(m, 0, WAL_MLO_IPC_MSG_MAX);
    m[0] = kTypes[kind];
    m[1] = (uint8_t)(1u << g_partner);
    m[2] = (uint8_t)own;
    m[3] = (uint8_t)kind;
    for (uint32_t i = 4; i < n; i++)
        m[i] = (uint8_t)(0x10 * kind + i);
}

void send_side(wal_pdev *pdev, uint32_t own)
{
    wal_mlo_ipc_desc *c[WAL_MLO_IPC_SW_KINDS + 1];
    for (uint32_t k = 0; k <= WAL_MLO_IPC_SW_KINDS; k++)
        c[k] = wal_mlo_ipc_chan_get(pdev, k, g_partner);
    const bool acked = wait_for([&] {
        for (wal_mlo_ipc_desc *d : c)
            if (d == nullptr || __atomic_load_n(&d->ack, __ATOMIC_ACQUIRE) != 0xFFFFFFFFu)
                return false;
        return true;
    });
    if (!acked) {
        say("mlo-drv timeout acknowledge");
        return;
    }
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++) {
        wal_mlo_ipc_msg m;
        fill(m.bytes, k, wal_mlo_ipc_slot_bytes(k), own);
        say("mlo-tx kind=" + std::to_string(k) + " result=" + std::to_string(wal_mlo_ipc_send(c[k], &m)));
    }
    say("mlo-db-sent dest=" + std::to_string(g_partner) +
        " bits=" + counts(wal_mlo_link_state_get(own)->db_sent[g_partner]));
    say("mlo-desc kind=0 bytes=" + hex(c[0], sizeof(wal_mlo_ipc_desc)));
    say("mlo-desc kind=4 bytes=" + hex(c[WAL_MLO_IPC_SW_KINDS], sizeof(wal_mlo_ipc_desc)));
}

void recv_side(wal_pdev *pdev, uint32_t own)
{
    const bool partner = wait_for([&] {
        const wal_mlo_link_state *s = wal_mlo_link_state_get(g_partner);
        if (s == nullptr || !(__atomic_load_n(&s->flags, __ATOMIC_ACQUIRE) & WAL_MLO_LINK_READY))
            return false;
        for (uint32_t k = 0; k < WAL_MLO_IPC_KINDS; k++)
            if (__atomic_load_n(&s->desc_pa[k + WAL_MLO_IPC_KINDS * own], __ATOMIC_ACQUIRE) == 0)
                return false;
        return true;
    });
    if (!partner) {
        say("mlo-drv timeout partner");
        return;
    }
    __atomic_fetch_or(&wal_soc_get()->mlo_flags, WAL_MLO_F_RX_READY, __ATOMIC_SEQ_CST);
    wal_mlo_consumer_sw_ipc_init(pdev);
    wal_mlo_consumer_hw_ipc_init(pdev);
    say("mlo-drv consumers");
    const bool all = wait_for([] {
        for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++)
            if (__atomic_load_n(&wal_mlo_ipc_rx_get(k)->count, __ATOMIC_ACQUIRE) == 0)
                return false;
        return true;
    });
    if (!all) {
        say("mlo-drv timeout messages");
        return;
    }
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++) {
        const wal_mlo_ipc_rx_rec *r = wal_mlo_ipc_rx_get(k);
        const cmnos_thread_blk *t = cmnos_thread_get_by_id(r->last_thread);
        say("mlo-rx kind=" + std::to_string(k) + " type=" + std::to_string(r->last[0]) +
            " thread=" + (t != nullptr ? t->name : "?") + " len=" + std::to_string(r->last_len) +
            " bytes=" + hex(r->last, r->last_len));
    }
    say("mlo-db-recv src=" + std::to_string(g_partner) +
        " bits=" + counts(wal_mlo_link_state_get(own)->db_recv[g_partner]));
    say("mlo-desc kind=0 bytes=" + hex(pdev->ipc_cons[0][g_partner], sizeof(wal_mlo_ipc_desc)));
    say("mlo-desc kind=4 bytes=" +
        hex(wal_mlo_ipc_channel_lookup(WAL_MLO_IPC_SW_KINDS, g_partner, own), sizeof(wal_mlo_ipc_desc)));
}

void run(void *)
{
    const bool set_up = wait_for([] {
        return g_wal_soc != nullptr &&
               (__atomic_load_n(&g_wal_soc->mlo_flags, __ATOMIC_ACQUIRE) & WAL_MLO_F_SETUP_DONE);
    });
    wal_pdev *pdev = set_up ? wal_soc_get_pdev(0) : nullptr;
    if (pdev == nullptr) {
        say("mlo-drv timeout set-up");
        return;
    }
    const uint32_t own = wal_mlo_own_link();
    say("mlo-drv link=" + std::to_string(own));
    if (g_send)
        send_side(pdev, own);
    else
        recv_side(pdev, own);
    say("mlo-drv done");
}

}  // namespace

void wlanfw_int_test_driver_start(void)
{
    const char *role = getenv("MLO_IPC_DRIVER");
    const char *partner = getenv("MLO_IPC_PARTNER_LINK");
    if (role == nullptr || partner == nullptr)
        return;
    g_send = strcmp(role, "send") == 0;
    g_partner = (uint32_t)atoi(partner) % WAL_MLO_IPC_LINKS;
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "mlo_ipc_driver");
    kora_thread_attr_set_priority(&a, 200);
    kora_thread_attr_set_stack(&a, g_stack, sizeof(g_stack));
    kora_thread_t tid;
    kora_thread_create(&tid, &a, run, nullptr);
}
