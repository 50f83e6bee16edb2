// libFuzzer target of station power save as the host, the air and the
// WAL drive it: the input is a sequence of records.  The first byte of
// each picks an action, the second is its argument: send a command (the
// argument picks 0x9001, 0x9002, 0x1C004 or 0x5035; then a 16-bit length
// and that many bytes of TLV stream, which the WMI parser checks against
// the image's definitions in a heap block of exactly its length before the
// handler runs), complete the last null frame with the argument as status,
// deliver a TIM beacon (bit 0 of the argument: traffic buffered), deliver a
// vdev event (the argument's code, its data the BSS peer), move the virtual
// clock by the argument in milliseconds and run the due timers, or pause
// and unpause the vdev through power save.  Every input starts from a
// fresh device: vdev 1 is a station that is up, with its BSS peer and its
// power-save handle; vdev 0 is an access point.  The handlers must never
// read past what the parser handed them, and the machine must never loop.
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
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint32_t kVdevs = 2;
alignas(64) uint8_t g_soc_mem[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal_vdevs[kVdevs];
wlan_bss_info g_bss;
wlan_peer g_peer;
wlan_pm_arbiter g_arb;
void *g_last_ctx;
uint32_t g_sends;

int32_t null_send(wlan_ps_sta_handle *, uint32_t, uint32_t, wlan_ps_sta_cmpl_fn, void *ctx)
{
    /* A bound on the frames one record may send: a loop fails the run. */
    if (++g_sends > 10000)
        abort();
    g_last_ctx = ctx;
    return (g_sends % 7) == 0 ? -1 : 0;
}
int32_t ps_poll(wlan_ps_sta_handle *, uint32_t) { return 0; }
uint64_t now_us(void) { return virtual_rt0::now_us(); }
const wlan_ps_sta_ops k_ops = {null_send, ps_poll, nullptr, nullptr, nullptr, nullptr, now_us};

const uint32_t k_cmds[] = {0x9001, 0x9002, 0x1C004, 0x5035};

void cmd(uint32_t id, const uint8_t *p, size_t len)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
    memcpy(buf.get(), p, len);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)len, (uint32_t)len, id, &tlvs) != 0 || tlvs == nullptr)
        return;
    switch (id) {
    case 0x9001: wlan_ps_sta_mode_cmd(nullptr, id, tlvs, (uint32_t)len); break;
    case 0x9002: wlan_ps_sta_param_cmd(nullptr, id, tlvs, (uint32_t)len); break;
    case 0x1C004: wlan_ps_sta_uapsd_auto_trig_cmd(nullptr, id, tlvs, (uint32_t)len); break;
    default: wlan_ps_wmi_vdev_pause_handler(nullptr, id, tlvs, (uint32_t)len); break;
    }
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
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
    wlan_pm_arb_init(&g_arb, 0, nullptr);
    g_pdev.pm_arb = &g_arb;
    wlan_ps_sta_reset();
    wlan_ps_sta_ops_set(&k_ops);
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    g_bss = wlan_bss_info{};
    g_bss.chan_mhz = 5180;
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, nullptr, kVdevs);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        v->bss_info = &g_bss;
        v->dev = &g_dev;
        v->vdev_state = WLAN_VDEV_STATE_UP;
        v->ic_opmode = i == 1 ? WLAN_IC_OPMODE_STA : WLAN_IC_OPMODE_AP;
    }
    wlan_vdev *sta = g_dev.vdev_tbl[1];
    g_peer = wlan_peer{};
    g_peer.vdev = sta;
    g_peer.aid = 1;
    sta->bss_peer = &g_peer;
    wlan_ps_sta_handle *h = wlan_ps_sta_vdev_attach(sta);
    if (h == nullptr)
        abort();
    g_last_ctx = nullptr;

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        g_sends = 0;
        switch (op % 6) {
        case 0: {
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            cmd(k_cmds[arg % 4], data + at, len);
            at += len;
            break;
        }
        case 1:
            if (g_last_ctx != nullptr)
                wlan_ps_sta_null_cmpl(g_last_ctx, arg);
            break;
        case 2: {
            wal_vdev_event e{};
            e.event = (op & 8) ? PS_STA_WAL_EVT_8 : PS_STA_WAL_EVT_TIM;
            e.word1 = arg & 1u;
            wlan_ps_sta_wal_vdev_event_handler(sta->wal_vdev_ptr, &e, h);
            break;
        }
        case 3: {
            if (arg & 0x80)
                g_peer.peer_flags ^= WLAN_PEER_F_AUTH;
            wlan_vdev_event e{};
            e.code = arg % 8;
            e.data = (uintptr_t)&g_peer;
            wlan_ps_sta_vdev_event_handler(sta, &e, h);
            break;
        }
        case 4:
            virtual_rt0::now_us() += (uint64_t)arg * 1000u;
            rt.run();
            break;
        default:
            if (arg & 1)
                (void)wlan_ps_sta_vdev_unpause(sta, 17, arg & 2);
            else
                (void)wlan_ps_sta_vdev_pause(sta, 17, arg * 100u);
            break;
        }
    }
    wlan_ps_sta_vdev_detach(sta);
    for (uint32_t i = 0; i < kVdevs; i++)
        g_dev.vdev_tbl[i]->vdev_state = WLAN_VDEV_STATE_FREE;
    return 0;
}
