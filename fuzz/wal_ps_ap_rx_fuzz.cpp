// libFuzzer target of the access point's reading of a station's frames
// for its power save: any bytes as 802.11 frames of the air, laid into the
// received-frame record (wal_ps_ap_rx_frame_event) or, with byte 0 bit 0
// set, as the data-PPDU record itself, then read by wal_ps_ap_rx_parse
// against a fixed station address.  Records are {length, length bytes};
// each frame lies in a heap block of exactly its length, so that any read
// past it is a finding.  A frame too short for its header is ignored; a
// frame read gives an AID of 14 bits, a power state only for data frames
// and the management frames that carry it, and a poll only for PS-Polls,
// QoS Data and QoS Null frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_rx_user.h"

namespace {

const uint8_t kTa[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

void check(bool ok)
{
    if (!ok)
        abort();
}

void frame_case(const uint8_t *f, uint32_t len)
{
    wal_peer_event evt;
    memset(&evt, 0xA5, sizeof evt);
    wal_ps_ap_rx_frame_event(&evt, f, len);
    const uint32_t kept = len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME;
    for (uint32_t i = WAL_PEER_EVT_MGMT_FRAME_OFF + kept; i < sizeof evt.payload; i++)
        check(evt.payload[i] == 0);
    wal_ps_ap_rx_note n;
    const uint32_t r = wal_ps_ap_rx_parse(&evt, kTa, &n);
    check(r <= 1);
    if (r == 0)
        return;
    check(len >= 16);
    const uint32_t fc = (uint32_t)f[0] | (uint32_t)f[1] << 8;
    const uint32_t type = fc >> 2 & 3u;
    check(n.fc == fc);
    check(type == 1u || len >= 24);
    check(n.aid <= 0x3FFFu);
    check(!n.aid || (fc & 0xFFu) == 0xA4u);
    check(!n.pm_known || type == WAL_PS_AP_FC_TYPE_DATA || (wal_ps_ap_frame_has_pm(fc) && memcmp(f + 10, kTa, 6) == 0));
    check(n.pm == ((fc >> 12) & 1u));
    check(!n.poll || (fc & 0xFFu) == 0xA4u || (type == WAL_PS_AP_FC_TYPE_DATA && (fc & 0x80u)));
}

void ppdu_case(const uint8_t *p, uint32_t len)
{
    wal_peer_event evt{};
    evt.event = WAL_PEER_EVT_RX_DATA;
    memcpy(evt.payload, p, len < sizeof evt.payload ? len : sizeof evt.payload);
    wal_ps_ap_rx_note n;
    check(wal_ps_ap_rx_parse(&evt, kTa, &n) == 1);
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(&evt);
    auto u16 = [&](uint32_t at) { return (uint32_t)rec[at] | (uint32_t)rec[at + 1] << 8; };
    check(n.fc == u16(WAL_RX_PEER_EVT_DATA_FC));
    check(n.seq == u16(WAL_RX_PEER_EVT_DATA_SEQ));
    check(n.qos == u16(WAL_RX_PEER_EVT_DATA_QOS));
    check(n.time == (u16(WAL_RX_PEER_EVT_DATA_TIME) | u16(WAL_RX_PEER_EVT_DATA_TIME + 2) << 16));
    check(n.aid == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool ppdu = (data[0] & 1u) != 0;
    size_t at = 1;
    while (at + 1 <= size) {
        const size_t len = data[at++];
        if (len > size - at)
            break;
        uint8_t *f = static_cast<uint8_t *>(malloc(len != 0 ? len : 1));
        if (len != 0)
            memcpy(f, data + at, len);
        at += len;
        if (ppdu)
            ppdu_case(f, (uint32_t)len);
        else
            frame_case(f, (uint32_t)len);
        free(f);
    }
    return 0;
}
