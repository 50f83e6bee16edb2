/*
 * The host peer's DFS commands and events (the byte layouts are in
 * wmi_host_dfs.h).
 */
#include "host/wmi_host_dfs.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

// Builds the DFS filter and PHY-error offload commands, which are one-word TLVs that differ only
// in their tag, and turns radar and CAC events into readable lines. wmi_dfs_event_detail picks the
// decoder by event id and returns either the decoded line or the reason for the refusal. Nothing
// is kept between calls.
std::vector<uint8_t> wmi_dfs_filter_tlvs(uint32_t pdev_id) { return wmi_tlv_u32(WMI_HOST_TAG_DFS_FILTER, {pdev_id}); }

std::vector<uint8_t> wmi_dfs_phyerr_offload_tlvs(uint32_t pdev_id)
{
    return wmi_tlv_u32(WMI_HOST_TAG_DFS_PHYERR_OFFLOAD, {pdev_id});
}

// A refused event leaves out unchanged, since the head check comes before the first write. The
// offsets include the 4-byte TLV header, so the ten words lie at 4 to 40.
bool wmi_dfs_radar_decode(const uint8_t *p, size_t n, wmi_dfs_radar &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_DFS_RADAR, 40)) {
        if (why)
            *why = w;
        return false;
    }
    out.pdev_id = rd32(p + 4);
    out.mode = rd32(p + 8);
    out.freq = rd32(p + 12);
    out.width = rd32(p + 16);
    out.detector = rd32(p + 20);
    out.segment = rd32(p + 24);
    out.ts = rd32(p + 28);
    out.word1 = rd32(p + 32);
    // The offset is signed: 0xFFFFFFFC means -4 MHz.
    out.offset = (int32_t)rd32(p + 36);
    out.word2 = rd32(p + 40);
    return true;
}

std::string wmi_dfs_radar_line(const wmi_dfs_radar &r)
{
    return fmt("radar: pdev %u on %u MHz (%u MHz) mode %u detector %u segment %u offset %d MHz ts %u words 0x%x 0x%x",
               r.pdev_id,
               r.freq,
               r.width,
               r.mode,
               r.detector,
               r.segment,
               r.offset,
               r.ts,
               r.word1,
               r.word2);
}

// Here too vdev_id is set only on success, so a caller must test the result before using it.
bool wmi_dfs_cac_decode(const uint8_t *p, size_t n, uint32_t &vdev_id, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_DFS_CAC, 4)) {
        if (why)
            *why = w;
        return false;
    }
    vdev_id = rd32(p + 4);
    return true;
}

// An empty string means the event is not one of these two; a malformed one still gives a line.
std::string wmi_dfs_event_detail(const wmi_event &e)
{
    std::string why;
    if (e.id == WMI_HOST_EVT_DFS_RADAR) {
        wmi_dfs_radar r;
        if (!wmi_dfs_radar_decode(e.payload.data(), e.payload.size(), r, &why))
            return "radar: malformed: " + why;
        return wmi_dfs_radar_line(r);
    }
    if (e.id == WMI_HOST_EVT_DFS_CAC_COMPLETE) {
        uint32_t vdev = 0;
        if (!wmi_dfs_cac_decode(e.payload.data(), e.payload.size(), vdev, &why))
            return "CAC complete: malformed: " + why;
        return fmt("CAC complete: vdev %u", vdev);
    }
    return "";
}

}  // namespace host
