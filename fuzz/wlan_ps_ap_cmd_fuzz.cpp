// libFuzzer target of access-point power save as the host, the air and the
// WAL drive it: the input is a sequence of records.  The first byte of
// each picks an action, the second is its argument: send command 0xE001
// (then a 16-bit length and that many bytes of TLV stream, which the WMI
// parser checks against the image's definitions in a heap block of
// exactly its length before the handler runs), create a peer on a vdev
// (the argument picks the vdev and the MAC's last byte), deliver the WAL's
// beacon-sent event with the argument as DTIM indication word, deliver the
// multicast peer's event 16 naming the argument as queue, deliver a vdev
// event (the argument's code), set the frames waiting on multicast queues
// 16 and 17 (the argument's two nibbles), run the MAC thread's messages,
// or move the virtual clock by the argument in milliseconds and run the
// due timers.  Every input starts from a fresh device: vdev 0 is an
// access point that is up with its power-save context, vdev 1 a station.
// The handlers must never read past what the parser handed them, nothing
// may be written outside the WAL's records, and CAB must never loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_vdev.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_ap_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint32_t kVdevs = 2;
constexpr uint32_t kFifoSlots = 129;
alignas(64) uint8_t g_soc_mem[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal_vdevs[kVdevs];
wlan_bss_info g_bss;
wal_peer g_mcast;
cmnos_thread_blk g_mac;
uint64_t g_fifo[kFifoSlots];
uint8_t g_stack[16];

uint32_t g_q[2];
uint32_t g_deliveries;
uint32_t fake_queued(const wal_vdev *, uint32_t tid) { return tid == 16 ? g_q[0] : tid == 17 ? g_q[1] : 0; }
void fake_deliver(wal_vdev *, uint32_t tid, uint32_t, uint32_t)
{
    /* A bound on the deliveries of one record: a loop fails the run. */
    if (++g_deliveries > 1000)
        abort();
    /* The grant takes the queue's frames. */
    g_q[tid == 16 ? 0 : 1] = 0;
}
const wlan_ps_ap_ops k_ops = {fake_queued, fake_deliver};

/* The MAC's thread: a block whose queue the target drains. */
void mac_fresh()
{
    g_mac = cmnos_thread_blk{};
    g_mac.thread_id = 3;
    g_mac.name = "WLAN MAC";
    kora_signal64_init(&g_mac.sig_obj);
    g_mac.sig = &g_mac.sig_obj;
    g_mac.max_msgs_per_drain = 16;
    g_mac.main_fifo.buf = g_fifo;
    g_mac.main_fifo.size = kFifoSlots;
    g_mac.main_fifo.low_water = kFifoSlots;
    kora_mutex_init(&g_mac.main_fifo.mutex);
    kora_mutex_init(&g_mac.main_fifo.reader_lock);
    g_stack[0] = CMNOS_THREAD_STACK_MAGIC_PATTERN;
    g_mac.stack = g_stack;
}

void mac_run()
{
    while (cmnos_thread_msg_drain(&g_mac) != 0) {
    }
}

void cmd(const uint8_t *p, size_t len)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
    memcpy(buf.get(), p, len);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)len, (uint32_t)len, WMI_AP_PS_PEER_PARAM_CMDID, &tlvs) != 0 ||
        tlvs == nullptr)
        return;
    wlan_ps_ap_peer_param_cmd(nullptr, WMI_AP_PS_PEER_PARAM_CMDID, tlvs, (uint32_t)len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    static virtual_rt0::Thread rt;
    static bool entered = [] {
        wmi_tlv_parsed_tbl_setup();
        return rt.enter();
    }();
    if (!entered)
        abort();
    rt.blk.timers.head = nullptr;
    virtual_rt0::now_us() = 1000000;
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    peer_stand_in::install();
    wlan_ps_ap_reset();
    wal_ps_ap_reset();
    wlan_ps_ap_ops_set(&k_ops);
    g_q[0] = g_q[1] = 0;
    mac_fresh();
    g_wal_pdev.owner = &g_mac;
    wal_ps_pdev_attach(&g_wal_pdev);
    wlan_ps_ap_module_start();
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    g_bss = wlan_bss_info{};
    g_bss.chan_mhz = 5180;
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, nullptr, kVdevs);
    g_mcast = wal_peer{};
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        v->bss_info = &g_bss;
        v->dev = &g_dev;
        v->mac_id = 0;
        v->vdev_state = WLAN_VDEV_STATE_UP;
        v->ic_opmode = i == 0 ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA;
        g_wal_vdevs[i].vdev_id = i;
        g_wal_vdevs[i].pdev = &g_wal_pdev;
        g_wal_vdevs[i].vdev_type = i == 0 ? WAL_VDEV_TYPE_AP : WAL_VDEV_TYPE_STA;
    }
    g_wal_vdevs[0].bss_peer = &g_mcast;
    g_mcast.vdev = &g_wal_vdevs[0];
    g_mcast.pdev = &g_wal_pdev;
    wlan_vdev *ap = g_dev.vdev_tbl[0];
    wlan_ps_ap_ctx *c = wlan_ps_ap_vdev_attach(ap);
    if (c == nullptr)
        abort();

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        g_deliveries = 0;
        switch (op % 8) {
        case 0: {
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            cmd(data + at, len);
            at += len;
            break;
        }
        case 1: {
            const uint8_t mac[6] = {0x02, 0, 0, 0, 0, (uint8_t)(arg >> 1)};
            uint32_t st = 0;
            (void)wlan_peer_alloc(g_dev.vdev_tbl[arg % kVdevs], mac, 0, &st);
            break;
        }
        case 2: {
            wal_vdev_event e{};
            e.event = (op & 8) ? WLAN_PS_AP_WAL_EVT_BCN : (uint32_t)arg << 4;
            const uint32_t word = arg;
            memcpy(e.data, &word, 4);
            wlan_ps_ap_wal_vdev_event_handler(ap->wal_vdev_ptr, &e, c);
            break;
        }
        case 3: {
            wal_peer_event e{};
            e.event = (op & 8) ? WLAN_PS_AP_PEER_EVT_DRAINED : arg;
            const uint32_t tid = arg;
            memcpy(e.payload, &tid, 4);
            wlan_ps_ap_wal_peer_event_handler(&g_mcast, &e);
            break;
        }
        case 4: {
            wlan_vdev_event e{};
            e.code = arg % 8;
            e.words[0] = op;
            e.words[1] = arg;
            wlan_ps_ap_vdev_event_handler(ap, &e, c);
            break;
        }
        case 5:
            g_q[0] = arg & 0xFu;
            g_q[1] = arg >> 4;
            break;
        case 6: mac_run(); break;
        default:
            virtual_rt0::now_us() += (uint64_t)arg * 1000u;
            rt.run();
            break;
        }
    }
    mac_run();
    wlan_ps_ap_vdev_detach(ap);
    wlan_ps_ap_ops_set(nullptr);
    for (uint32_t i = 0; i < kVdevs; i++)
        g_dev.vdev_tbl[i]->vdev_state = WLAN_VDEV_STATE_FREE;
    return 0;
}
