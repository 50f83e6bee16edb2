// libFuzzer target of the station's reading of its access point's frames
// for its power save (wal_ps_sta_rx_fields, used by its receive handler
// and its frame filter): any bytes as 802.11 frames of the air, laid into
// the received-frame record (wal_ps_ap_rx_frame_event), with byte 0 bit 1
// set the record's length word taken from the input as well (the record
// may claim more than it holds), or with byte 0 bit 0 set as the
// data-PPDU record itself.  Records are {length, length bytes}; each frame
// lies in a heap block of exactly its length.  A frame is read only when
// the record holds its frame control, duration and receiver; its fields
// are the frame's own, the QoS control only of a QoS data frame that
// holds one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wal/wal_peer.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_ps_ap.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

void frame_case(const uint8_t *f, uint32_t len, bool claim, uint32_t claimed)
{
    wal_peer_event evt;
    memset(&evt, 0xA5, sizeof evt);
    wal_ps_ap_rx_frame_event(&evt, f, len);
    if (claim)
        memcpy(evt.payload, &claimed, sizeof claimed);
    const uint32_t said = claim ? claimed : len;
    const uint32_t have = said < WAL_PEER_EVT_MGMT_FRAME ? said : WAL_PEER_EVT_MGMT_FRAME;
    wal_ps_sta_rx_note n;
    const uint32_t r = wal_ps_sta_rx_fields(&evt, &n);
    check(r == (have >= 10 ? 1u : 0u));
    if (r == 0)
        return;
    const uint8_t *kept = evt.payload + WAL_PEER_EVT_MGMT_FRAME_OFF;
    const uint32_t fc = (uint32_t)kept[0] | (uint32_t)kept[1] << 8;
    check(n.fc == fc);
    check(n.mc == (kept[4] & 1u));
    const bool qos_data = (fc & 0x0Cu) == 0x08u && (fc & 0x80u) != 0;
    check(n.qos == (qos_data && have >= 26 ? ((uint32_t)kept[24] | (uint32_t)kept[25] << 8) : 0u));
    check(n.flags == 0);
}

void ppdu_case(const uint8_t *p, uint32_t len)
{
    wal_peer_event evt{};
    evt.event = WAL_PEER_EVT_RX_DATA;
    memcpy(evt.payload, p, len < sizeof evt.payload ? len : sizeof evt.payload);
    wal_ps_sta_rx_note n;
    check(wal_ps_sta_rx_fields(&evt, &n) == 1);
    /* The receive status's record, offsets counted from its event id. */
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(&evt);
    auto u16 = [&](uint32_t at) { return (uint32_t)rec[at] | (uint32_t)rec[at + 1] << 8; };
    check(n.fc == u16(WAL_RX_PEER_EVT_DATA_FC));
    check(n.qos == u16(WAL_RX_PEER_EVT_DATA_QOS));
    check(n.flags == rec[WAL_RX_PEER_EVT_DATA_FLAGS]);
    check(n.ppdu_us == (u16(WAL_RX_PEER_EVT_DATA_TIME) | u16(WAL_RX_PEER_EVT_DATA_TIME + 2) << 16));
    check(n.mc == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool ppdu = (data[0] & 1u) != 0, claim = (data[0] & 2u) != 0;
    size_t at = 1;
    while (at + 1 <= size) {
        const size_t len = data[at++];
        if (len > size - at)
            break;
        uint8_t *f = static_cast<uint8_t *>(malloc(len != 0 ? len : 1));
        if (len != 0)
            memcpy(f, data + at, len);
        at += len;
        uint32_t claimed = 0;
        if (claim && at + 4 <= size) {
            memcpy(&claimed, data + at, 4);
            at += 4;
        }
        if (ppdu)
            ppdu_case(f, (uint32_t)len);
        else
            frame_case(f, (uint32_t)len, claim, claimed);
        free(f);
    }
    return 0;
}
