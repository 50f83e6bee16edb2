// libFuzzer target of the access point's EML notification handler: any
// bytes as a received Protected EHT action frame (from its 24-byte header)
// of a multi-link station whose ML peer has this chip's link only, in a
// heap block of exactly its length so that any read past it is a finding.
// The first byte picks whether the sender has an ML peer.  What the
// handler keeps of the station must stay in its fields: one mode bit and
// three delay bits each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

mlomgr_ml_peer g_mp;
wlan_peer g_sta;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    memset(&g_mp, 0, sizeof(g_mp));
    memset(&g_sta, 0, sizeof(g_sta));
    g_mp.ml_peer_id = 5;
    g_mp.links[0].flags = MLOMGR_PEER_LINK_F_VALID;
    g_mp.links[0].peer = &g_sta;
    g_sta.ml_peer = (data[0] & 1u) ? &g_mp : nullptr;
    const size_t n = size - 1;
    uint8_t *frame = static_cast<uint8_t *>(malloc(n != 0 ? n : 1));
    if (n != 0)
        memcpy(frame, data + 1, n);
    (void)wlan_emlsr_action_frame_handler(&g_sta, n != 0 ? frame : nullptr, (uint32_t)n);
    if (g_mp.emlsr_mode > 1 || g_mp.emlsr_padding > 7 || g_mp.emlsr_transition > 7)
        abort();
    free(frame);
    return 0;
}
