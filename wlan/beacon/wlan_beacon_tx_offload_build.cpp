/*
 * Beacon frame construction: at each software beacon alert the beacon of
 * an access-point vdev is built in place in the context's beacon buffer
 * from the template slot in use.
 *
 * The template is copied as the host wrote it, bounded by what the buffer
 * holds, and the header gets frame control 0x80 0x00, duration 0, the
 * vdev's BSSID as address 3 and the vdev's next management sequence
 * number.  No element is rewritten and no group traffic is reported.
 * Runs on the thread of the beacon alert; nothing is allocated.
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"

#include <cstring>

#include "wal/wlan_buf_internal.h"

int32_t wlan_beacon_build_frame(wlan_vdev *vdev, bcn_ctxt *c, uint32_t slot, bcn_build_result *out)
{
    if (out != nullptr)
        *out = {};
    if (vdev == nullptr || c == nullptr || c->slots == nullptr || slot >= c->slot_count)
        return -1;
    bcn_tmpl_slot *s = &c->slots[slot];
    if (c->bcn_buf == nullptr) {
        s->no_buf_cnt++;
        return -1;
    }
    uint8_t *frame = kbf_frame(c->bcn_buf);
    uint32_t len = s->buf != nullptr ? s->len : 0;
    if (len < 24 || !kbf_len_set(c->bcn_buf, len))
        return -1;
    memcpy(frame, s->buf, len);
    frame[0] = 0x80;
    frame[1] = 0x00;
    frame[2] = 0;
    frame[3] = 0;
    if (vdev->bss_info != nullptr)
        memcpy(frame + 16, vdev->bss_info->bssid, 6);
    const uint16_t seq = (uint16_t)((vdev->mgmt_seq & 0xFFFu) << 4);
    frame[22] = (uint8_t)seq;
    frame[23] = (uint8_t)(seq >> 8);
    vdev->mgmt_seq = (uint16_t)((vdev->mgmt_seq + 1) & 0xFFFu);
    if (out != nullptr)
        out->len = len;
    return 0;
}
