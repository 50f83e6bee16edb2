// The decoded fields of the WMI events wlanhost knows (see event_fields.h).
#include "tools/wlanhost/event_fields.h"

#include <cstring>

#include "host/dbglog_sink.h"
#include "host/wmi_host_keepalive.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"

namespace wlanhost {

namespace {

event_field num(const char *k, uint64_t v)
{
    event_field f;
    f.key = k;
    f.num = v;
    return f;
}

event_field mac(const uint8_t m[6])
{
    event_field f;
    f.key = "mac";
    f.is_mac = true;
    memcpy(f.mac, m, 6);
    return f;
}

uint32_t word(const std::vector<uint8_t> &p, size_t off)
{
    return p[off] | p[off + 1] << 8 | p[off + 2] << 16 | (uint32_t)p[off + 3] << 24;
}

}  // namespace

std::vector<event_field> event_fields(const host::wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    size_t n = e.payload.size();
    host::wmi_peer_resp pr;
    switch (e.id) {
    case host::WMI_HOST_EVT_READY: {
        host::wmi_ready r;
        if (host::wmi_ready_decode(p, n, r))
            return {num("status", r.status)};
        break;
    }
    case host::WMI_HOST_EVT_VDEV_START_RESP: {
        host::wmi_vdev_start_resp r;
        if (host::wmi_vdev_start_resp_decode(p, n, r))
            return {num("vdev", r.vdev_id), num("status", (uint32_t)r.status), num("pdev", r.pdev_id)};
        break;
    }
    case host::WMI_HOST_EVT_VDEV_STOPPED: {
        host::wmi_vdev_stopped r;
        if (host::wmi_vdev_stopped_decode(p, n, r))
            return {num("vdev", r.vdev_id)};
        break;
    }
    case host::WMI_HOST_EVT_VDEV_DELETE_RESP: {
        host::wmi_vdev_delete_resp r;
        if (host::wmi_vdev_delete_resp_decode(p, n, r))
            return {num("vdev", r.vdev_id)};
        break;
    }
    case host::WMI_HOST_EVT_PEER_CREATE_RESP:
        if (host::wmi_peer_create_resp_decode(p, n, pr))
            return {num("vdev", pr.vdev_id), mac(pr.mac), num("status", pr.status)};
        break;
    case host::WMI_HOST_EVT_PEER_ASSOC_CONF:
        if (host::wmi_peer_assoc_conf_decode(p, n, pr))
            return {num("vdev", pr.vdev_id), mac(pr.mac), num("status", pr.status)};
        break;
    case host::WMI_HOST_EVT_PEER_DELETE_RESP:
        if (host::wmi_peer_delete_resp_decode(p, n, pr))
            return {num("vdev", pr.vdev_id), mac(pr.mac)};
        break;
    case host::WMI_HOST_EVT_PEER_QUERY_RESP: {
        // The query's answer: "value" is 1 when the peer was found.
        host::wmi_peer_query_resp r;
        if (host::wmi_peer_query_resp_decode(p, n, r))
            return {num("vdev", r.vdev_id), mac(r.mac), num("value", r.found)};
        break;
    }
    case host::WMI_HOST_EVT_PEER_TX_PN_RESP:
    case host::WMI_HOST_EVT_PEER_RX_PN_RESP: {
        host::wmi_peer_pn_resp r;
        if (host::wmi_peer_pn_resp_decode(e.id == host::WMI_HOST_EVT_PEER_RX_PN_RESP, p, n, r))
            return {num("vdev", r.vdev_id), mac(r.mac)};
        break;
    }
    case host::WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP: {
        host::wmi_vdev_delete_all_resp r;
        if (host::wmi_vdev_delete_all_resp_decode(p, n, r))
            return {num("vdev", r.vdev_id), num("status", r.status)};
        break;
    }
    case host::WMI_HOST_EVT_VDEV_KEEPALIVE: {
        // The report: "value" is the interval in seconds.
        host::wmi_keepalive_report r;
        if (host::wmi_keepalive_report_decode(p, n, r))
            return {num("vdev", r.vdev_id), num("value", r.interval_s)};
        break;
    }
    case host::WMI_HOST_EVT_PEER_STA_KICKOUT: {
        // The kickout: "value" is the RSSI word as sent.
        host::wmi_sta_kickout k;
        if (host::wmi_sta_kickout_decode(p, n, k))
            return {mac(k.mac), num("reason", k.reason), num("value", (uint32_t)k.rssi)};
        break;
    }
    case host::WMI_HOST_ECHO:
        // {TLV header, value}
        if (n >= 8)
            return {num("value", word(e.payload, 4))};
        break;
    case host::DBGLOG_HOST_EVT_FLUSH_COMPLETE:
        if (n >= 8)
            return {num("reason", word(e.payload, 4))};
        break;
    default: break;
    }
    return {};
}

std::string event_field_text(const event_field &f)
{
    if (f.is_mac)
        return f.key + " " + host::wmi_mac_text(f.mac);
    return f.key + " " + std::to_string(f.num);
}

std::string event_fields_json(const std::vector<event_field> &fields)
{
    json_obj o;
    for (const event_field &f : fields) {
        if (f.is_mac)
            o.str(f.key.c_str(), host::wmi_mac_text(f.mac));
        else
            o.num(f.key.c_str(), f.num);
    }
    return o.text();
}

}  // namespace wlanhost
