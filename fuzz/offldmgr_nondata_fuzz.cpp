// libFuzzer target of the offload manager's non-data receive dispatch: any
// bytes as a received frame, with the receive descriptor's words and the
// registered handlers' answer taken from the input.  The first 8 bytes are
// {descriptor error, descriptor status, descriptor flags (2 bytes),
// handler result, peer choice, host-forward bitmap (2 bytes)}; the rest is
// the frame, in a heap block of exactly its length so that any read past
// it is a finding.  Every buffer must come back exactly once, and a frame
// is either forwarded or dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

wlan_ctx *g_dev;
wlan_peer g_ap_peer;
wlan_peer g_wal_backed_peer;
wal_vdev g_wal_sta;
wal_peer g_wal_peer;
uint32_t g_result;
uint32_t g_released;

uint32_t hdlr(void *, wlan_peer *, offldmgr_rxbuf *) { return g_result; }
void release(offldmgr_rxbuf *) { g_released++; }

void check(bool ok)
{
    if (!ok)
        abort();
}

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev = wlan_dev_ctx_create();
    g_dev->res_cfg.num_vdevs = 2;
    wlan_vdev_tbl_init(g_dev, 2);
    wlan_vdev *sta = g_dev->vdev_tbl[1];
    sta->vdev_state = WLAN_VDEV_STATE_ACTIVE;
    sta->ic_opmode = WLAN_IC_OPMODE_STA;
    sta->wal_vdev_ptr = &g_wal_sta;
    static const uint8_t ap[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(g_ap_peer.mac, ap, 6);
    g_ap_peer.vdev = sta;
    sta->bss_peer = &g_ap_peer;
    g_wal_backed_peer = g_ap_peer;
    g_wal_peer.sw_peer_id = WAL_SW_PEER_ID_NONE;
    g_wal_backed_peer.wal_peer_ptr = &g_wal_peer;
    static const uint32_t masks[] = {OFLD_FRM_BEACON, OFLD_FRM_DEAUTH, OFLD_FRM_ACTION, OFLD_FRM_BAR,
                                     OFLD_FRM_DATA, OFLD_FRM_DESC_ERR1 | OFLD_FRM_DESC_STATUS};
    for (uint32_t i = 0; i < sizeof(masks) / sizeof(masks[0]); i++)
        offldmgr_register_nondata(i, hdlr, nullptr, masks[i]);
    offldmgr_register_nondata(OFLDMGR_NONDATA_DEFAULT, hdlr, nullptr, 0xFFFFFFFFu);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 8)
        return 0;
    const size_t flen = size - 8;
    uint8_t *frame = flen != 0 ? static_cast<uint8_t *>(malloc(flen)) : nullptr;
    if (flen != 0)
        memcpy(frame, data + 8, flen);

    offldmgr_rxbuf buf{};
    buf.frame = frame != nullptr ? frame : (data[5] & 4 ? nullptr : data);
    buf.len = (uint32_t)flen;
    buf.desc_err = data[0] & 3u;
    buf.desc_status = data[1];
    buf.desc_flags = (uint32_t)data[2] | (uint32_t)data[3] << 8;
    buf.release = release;
    g_result = data[4] & 7u;
    offldmgr_host_fwd_bitmap_set((uint32_t)data[6] | (uint32_t)data[7] << 8);
    wlan_peer *peer = (data[5] & 3) == 0 ? nullptr : (data[5] & 3) == 1 ? &g_ap_peer : &g_wal_backed_peer;

    const uint32_t released = g_released;
    const uint32_t fwd = wlan_mgmt_rx_frame_count();
    _ofld_nondata_hdlr(peer, g_dev->pdevs[0], &buf);
    check(g_released == released + 1);
    check(wlan_mgmt_rx_frame_count() - fwd <= 1);
    free(frame);
    return 0;
}
