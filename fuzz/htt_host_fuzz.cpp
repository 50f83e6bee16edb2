// libFuzzer target: the host's HTT decoders with any bytes an image may
// send (target-to-host messages) or a host may log (host-to-target ones):
// each message turns into one printed line, never a read past its end.
// The same bytes as a statistics confirmation go through the TLV lines,
// the receive rate TLVs' PHY histogram lines among them, and as the data
// of a packet-log record of type 29 through its pilot EVM line.
#include <cstddef>
#include <cstdint>

#include "host/htt_host.h"
#include "host/htt_host_phy_debug.h"
#include "host/htt_host_rx_phy.h"
#include "host/pktlog_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)host::htt_t2h_line(data, size);
    (void)host::htt_h2t_line(data, size);
    if (size != 0)
        (void)host::htt_t2h_name(data[0]);
    host::htt_stats_conf c;
    if (host::htt_stats_conf_decode(data, size, c))
        for (const host::htt_stats_tlv &t : c.tlvs) {
            (void)host::htt_stats_tlv_line(t);
            (void)host::htt_rx_phy_lines(t);
            (void)host::htt_phy_debug_lines(t);
        }
    if (size != 0) {
        host::htt_stats_tlv t;
        t.tag = (data[0] & 1u) != 0 ? host::HTT_HOST_TAG_RX_RATE : host::HTT_HOST_TAG_RX_RATE_EXT;
        t.value.assign(data + 1, data + size);
        t.len = (uint32_t)t.value.size();
        (void)host::htt_rx_phy_lines(t);
        /* The PHY debug bodies at their own lengths, the input's bytes first. */
        static const struct {
            uint16_t tag;
            uint32_t len;
        } bodies[] = {{host::HTT_HOST_TAG_PHY_RESET_STATS, 168},
                      {host::HTT_HOST_TAG_PHY_RESET_COUNTERS, 28},
                      {host::HTT_HOST_TAG_PHY_CTL_POWER, 632},
                      {host::HTT_HOST_TAG_CAL_TIMING, 1816}};
        t.tag = bodies[data[0] % 4].tag;
        t.value.resize(bodies[data[0] % 4].len);
        (void)host::htt_phy_debug_lines(t);
    }
    host::pktlog_record r;
    r.type = host::PKTLOG_HOST_TYPE_PILOT_EVM;
    r.data.assign(data, data + size);
    (void)host::pktlog_record_line(r);
    return 0;
}
