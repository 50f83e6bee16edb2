// The fields of the WMI event kinds the host peer decodes (see
// wmi_event_fields.h).
#include "host/wmi_event_fields.h"

#include <algorithm>

namespace host {

namespace {

constexpr event_field_kind S = event_field_kind::SIGNED;
constexpr event_field_kind M = event_field_kind::MAC;

}  // namespace

const std::vector<event_kind_spec> &event_kinds()
{
    // Counts ("services", "phys", ...) are the number of records the event
    // carries; "rssi", "ack_rssi" and "noise" are dBm, "temp" degrees
    // Celsius; "country" is the country's number (840 for "US").
    static const std::vector<event_kind_spec> t = [] {
        std::vector<event_kind_spec> k = {
            {0x1, "service ready", {{"fw_version"}, {"chains"}, {"hw_mode"}, {"services"}}},
            {0x2, "ready", {{"status"}, {"mac", M}, {"peers"}}},
            {0x3, "service available", {{"services"}}},
            {0x3001, "scan event", {{"type"}, {"reason"}, {"freq"}, {"scan"}, {"vdev"}}},
            {0x3004, "spectral capabilities", {{"phys"}}},
            {0x3002,
             "spectral channel",
             {{"pdev"}, {"mode"}, {"freq"}, {"cfreq1"}, {"cfreq2"}, {"width"}, {"detectors"}}},
            {0x3A001,
             "regulatory channel list",
             {{"pdev"}, {"country"}, {"domain"}, {"status"}, {"dfs_region"}, {"phys"}, {"rules"}}},
            // An expiry (type 2) names its request and subtype; a power
            // event its response, status, server code, time to live and
            // the counts of its frequency ranges and channels.
            {0x3A004,
             "AFC event",
             {{"pdev"},
              {"type"},
              {"request"},
              {"subtype"},
              {"response"},
              {"status"},
              {"server"},
              {"ttl"},
              {"ranges"},
              {"channels"}}},
            // The device word, the channel's frequency and channel word of
            // the pdev asked for.
            {0x4001, "pdev response", {{"value"}, {"freq"}, {"flags"}, {"pdev"}}},
            {0x4002,
             "channel information",
             {{"freq"},
              {"flags"},
              {"pdev"},
              {"vdev"},
              {"noise", S},
              {"cycle"},
              {"busy"},
              {"tx"},
              {"rx"},
              {"rx_for_us"},
              {"mpdu"},
              {"fcs_err"},
              {"ms"}}},
            {0x4008, "temperature", {{"temp", S}, {"pdev"}}},
            {0x4009, "extended service ready", {{"hw_modes"}, {"phys"}, {"dma_rings"}}},
            {0x400C, "CCK ANI level", {{"pdev"}, {"valid"}, {"level"}}},
            {0x400D, "OFDM ANI level", {{"pdev"}, {"valid"}, {"level"}}},
            {0x400A, "FIPS result", {{"pdev"}, {"status"}, {"len"}}},
            {0x401B, "DMA ring configuration response", {{"pdev"}, {"module"}, {"status", S}}},
            {0x401C, "DMA buffer release", {{"pdev"}, {"module"}, {"buffers"}}},
            {0x4010, "hardware mode response", {{"status"}, {"index"}, {"entries"}}},
            {0x4012, "MAC configuration response", {{"status"}}},
            {0x4016, "channel-switch count", {{"pdev"}, {"count"}, {"vdevs"}}},
            {0x4019,
             "BSS channel information",
             {{"pdev"}, {"mhz"}, {"noise", S}, {"cycle"}, {"busy"}, {"tx"}, {"rx"}, {"rx_bss"}}},
            {0x4022,
             "second extended service ready",
             {{"bdf_version"}, {"cal_version"}, {"cal_status"}, {"freq_ranges"}}},
            {0x4023, "multiple vdev restart response", {{"pdev"}, {"requestor"}, {"status", S}}},
            {0x4024, "TPC statistics", {{"pdev"}, {"flag"}, {"index"}}},
            {0x4025, "DPD status", {{"pdev"}, {"valid"}}},
            {0x4026, "calibration status", {{"pdev"}, {"bitmap"}, {"status"}}},
            {0x402a, "packet-log decode information", {{"pdev"}, {"value"}}},
            {0x3E001, "TWT enable completion", {{"pdev"}, {"status"}}},
            {0x3E002, "TWT disable completion", {{"pdev"}, {"status"}}},
            // An accepted agreement's completion adds its parameters.
            {0x3E003,
             "TWT add completion",
             {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}, {"flags"}, {"interval"}, {"duration"}, {"mantissa"}}},
            {0x3E004, "TWT delete completion", {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}}},
            {0x3E005, "TWT pause completion", {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}}},
            {0x3E006, "TWT resume completion", {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}}},
            {0x3E007, "TWT invite completion", {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}}},
            {0x3E008, "TWT remove completion", {{"vdev"}, {"mac", M}, {"dialog"}, {"status"}}},
            {0x48001,
             "multi-link set-active response",
             {{"status", S}, {"ieee"}, {"mld", M}, {"active"}, {"inactive"}, {"cur_active"}, {"cur_inactive"}}},
            {0x48002, "multi-link set-up completion", {{"pdev"}, {"status"}, {"max_peers"}}},
            {0x48003, "multi-link teardown completion", {{"pdev"}, {"status"}}},
            {0x48004, "link removal", {{"vdev"}, {"count"}}},
            {0x48005, "access point TID-to-link map", {{"vdev"}, {"status"}, {"switch_time"}}},
            {0x48006, "MLO link information", {{"status"}, {"mac", M}, {"links"}}},
            // The first migrated peer's ML peer id and status.
            {0x48009, "primary UMAC migration", {{"vdev"}, {"entries"}, {"ml_peer"}, {"status"}}},
            {0x4A001, "station quiet", {{"vdev"}, {"on"}, {"period"}, {"duration"}, {"count"}}},
            {0x4D001, "ul trigger feedback", {{"answered"}, {"status"}, {"peers"}}},
            {0x4D002, "ul trigger users", {{"vdev"}, {"rssi", S}, {"bw"}, {"peers"}}},
            {0x5001, "vdev start response", {{"vdev"}, {"status"}, {"pdev"}}},
            {0x5002, "vdev stopped", {{"vdev"}}},
            {0x5003, "install-key completion", {{"vdev"}, {"mac", M}, {"index"}, {"flags"}, {"status"}}},
            {0x5005, "TSF report", {{"vdev"}, {"tsf"}, {"tsf_id"}, {"mac_id"}}},
            {0x5006, "vdev delete response", {{"vdev"}}},
            {0x5008, "vdev MAC address response", {{"vdev"}, {"value"}}},
            {0x5009, "ARP statistics", {{"vdev"}, {"active"}, {"inactive"}}},
            {0x5012, "delete-all-peers response", {{"vdev"}, {"status"}}},
            {0x5016, "big-data statistics", {{"vdev"}, {"ani_level"}, {"kbps"}}},
            {0x5018, "vdev flag", {{"vdev"}, {"value"}}},
            {0x501C, "scheduling-mode probe result", {{"vdev"}, {"cookie"}, {"on_mbps"}, {"off_mbps"}}},
            {0x6001, "station kickout", {{"mac", M}, {"reason"}, {"value"}}},
            {0x6004, "peer query response", {{"vdev"}, {"mac", M}, {"value"}}},
            {0x6006, "association confirmation", {{"vdev"}, {"mac", M}, {"status"}}},
            {0x6007, "peer delete response", {{"vdev"}, {"mac", M}}},
            {0x6008, "peer rate report", {{"mac", M}, {"peer"}, {"phymode"}, {"nss"}}},
            {0x6017, "peer OMI report", {{"peer"}, {"mac", M}, {"kind"}, {"nss"}, {"bw"}}},
            {0x6018, "transmit PN response", {{"vdev"}, {"mac", M}, {"key_type"}, {"index"}}},
            {0x6009, "WDS address added", {{"addr", M}, {"next_hop", M}, {"kind"}}},
            {0x601A, "peer create response", {{"vdev"}, {"mac", M}, {"status"}}},
            {0x601B, "receive PN response", {{"vdev"}, {"mac", M}, {"key_type"}, {"index"}}},
            {0x7001,
             "management receive",
             {{"subtype"}, {"mac", M}, {"dst", M}, {"freq"}, {"rssi", S}, {"status"}, {"pdev"}, {"len"}}},
            {0x7002, "beacon alert", {{"map"}, {"vdevs"}}},
            {0x7003, "TBTT offsets", {{"pdev"}, {"vdevs"}}},
            {0x7004, "beacon status", {{"vdev"}, {"status"}}},
            {0x7005, "probe-response status", {{"vdev"}, {"status"}}},
            {0x7006, "management completion", {{"desc"}, {"status"}, {"pdev"}, {"ppdu"}, {"ack_rssi", S}}},
            {0x7007, "management completion bundle", {{"count"}}},
            {0x7009, "off-channel completion", {{"desc"}, {"status"}, {"pdev"}, {"ppdu"}, {"ack_rssi", S}}},
            {0x700A, "FILS discovery alert", {{"vdev"}}},
            {0x700C, "QoS null completion", {{"desc"}, {"status"}, {"pdev"}, {"ppdu"}, {"ack_rssi", S}}},
            {0xA001,
             "radar detection",
             {{"pdev"}, {"mode"}, {"freq"}, {"width"}, {"detector"}, {"segment"}, {"offset", S}}},
            {0xA002, "CAC complete", {{"vdev"}}},
            // A peer's channel capture: "record" 1 when the capture
            // engine's record came with it, its "status", the capture's
            // bandwidth class "bw", the data's "len" (0 none) and the MAC's
            // capture count "seq"; "flags" the whole flag word.
            {0x6019,
             "peer CFR capture",
             {{"method"},
              {"vdev"},
              {"mac", M},
              {"freq"},
              {"bw"},
              {"mode"},
              {"record"},
              {"status"},
              {"flags"},
              {"len"},
              {"seq"}}},
            {0x11001, "resume", {{"pdev"}}},
            // The count of peers, then the first one's own address, the peer
            // and its security mode; "responder" 1 when the responder asks.
            {0x14004, "peer security request", {{"vdev"}, {"peers"}, {"self", M}, {"mac", M}, {"mode"}, {"responder"}}},
            {0x14005, "PASN peer delete request", {{"vdev"}, {"mac", M}, {"flags"}}},
            // The link statistics of a request: the interface's counts
            // its vdev, the peer events to follow and its rate records; a
            // peer event its peers, its number, whether more follow, its
            // rate records and its first peer's address.
            {0x16002, "interface link statistics", {{"request"}, {"vdev"}, {"peer_events"}, {"rates"}}},
            {0x16003, "peer link statistics", {{"request"}, {"peers"}, {"event"}, {"more"}, {"rates"}, {"mac", M}}},
            {0x16004, "radio link statistics", {{"request"}, {"radios"}}},
            {0x16005, "trace memory", {{"addr"}, {"bytes"}}},
            {0x16007, "peer RSSI", {{"rssi", S}, {"mac", M}, {"vdev"}}},
            // The PHY statistics' TPC report: the request, pdev and event
            // index of its head, and the counts of regulatory and rate powers
            // and CTL bytes it carries.
            {0x1600F,
             "extended TPC statistics",
             {{"request"}, {"pdev"}, {"index"}, {"reg_powers"}, {"rate_powers"}, {"ctl_bytes"}}},
            {0x1A001,
             "channel switch",
             {{"mac", M}, {"mode"}, {"class"}, {"channel"}, {"count"}, {"present"}, {"link"}}},
            {0x1600E, "control-path statistics", {{"request"}, {"status"}, {"more"}}},
            {0x1D001, "echo", {{"value"}}},
            // A test message's segment: the pdev its trailing TLV names, else
            // its header's; "len" the segment's bytes.
            {0x1D002, "test message", {{"ref"}, {"seg"}, {"segs"}, {"total"}, {"pdev"}, {"len"}}},
            {0x1D004, "statistics", {{"pdev"}, {"vdevs"}, {"peers"}, {"last"}}},
            {0x1D00F, "pdev counters", {{"c1"}, {"c2"}, {"c3"}, {"c4"}, {"c5"}}},
            // The count of vdev records, the first one's vdev and its
            // channel busy running average.
            {0x1D010, "vdev summary", {{"vdevs"}, {"vdev"}, {"busy"}}},
            {0x1D01D, "word query answer", {{"value"}}},
            // The pdev as sent (MAC index + 1), then per AC (best effort,
            // background, video, voice) its AIFSN, ECWmin, ECWmax and MU EDCA
            // timer.
            {0x1D01E,
             "MU EDCA parameters",
             {{"pdev"},
              {"aifsn_be"},
              {"aifsn_bk"},
              {"aifsn_vi"},
              {"aifsn_vo"},
              {"ecwmin_be"},
              {"ecwmin_bk"},
              {"ecwmin_vi"},
              {"ecwmin_vo"},
              {"ecwmax_be"},
              {"ecwmax_bk"},
              {"ecwmax_vi"},
              {"ecwmax_vo"},
              {"timer_be"},
              {"timer_bk"},
              {"timer_vi"},
              {"timer_vo"}}},
            {0x1D006, "interference", {{"type"}, {"pdev"}, {"freq"}}},
            {0x1D00B, "keep-alive report", {{"vdev"}, {"value"}}},
            {0x1D013, "binary log flush complete", {{"reason"}}},
            {0x1D01A, "thermal statistics", {{"pdev"}, {"level"}, {"temp", S}}},
            {0x1D020, "channel ANI levels", {{"pdev"}, {"channels"}}},
            {0x1D021, "soc entries", {{"entries"}}},
            {0x1E006, "GPIO state", {{"gpio"}, {"state"}}},
            {0x21001, "channel quota change", {{"mode"}, {"channels"}}},
            // 7: a Bluetooth profile is active; 8: none is.
            {0x38008, "Bluetooth profile report", {{"value"}}},
            // A ranging message's head; "mac" is the peer a peer record names.
            {0x27004,
             "ranging report",
             {{"sub"}, {"request"}, {"status"}, {"last"}, {"frag"}, {"more"}, {"len"}, {"token"}, {"mac", M}}},
            // The vendor data event: the scheduled power management's status,
            // or the feature set's level, streams record and record count.
            {0x27007, "vendor data", {{"status"}, {"level"}, {"streams"}, {"records"}}},
        };
        std::sort(k.begin(), k.end(), [](const event_kind_spec &a, const event_kind_spec &b) { return a.id < b.id; });
        return k;
    }();
    return t;
}

const event_kind_spec *event_kind_of(uint32_t id)
{
    const auto &t = event_kinds();
    auto it = std::lower_bound(t.begin(), t.end(), id, [](const event_kind_spec &k, uint32_t v) { return k.id < v; });
    return it != t.end() && it->id == id ? &*it : nullptr;
}

const event_field_spec *event_field_of(const event_kind_spec &k, const std::string &key)
{
    for (const event_field_spec &f : k.fields)
        if (key == f.key)
            return &f;
    return nullptr;
}

std::string event_field_names(const event_kind_spec &k)
{
    std::string s;
    for (const event_field_spec &f : k.fields)
        s += (s.empty() ? "" : ", ") + std::string(f.key);
    return s;
}

}  // namespace host
