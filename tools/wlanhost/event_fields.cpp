// The decoded fields of the WMI events wlanhost knows (see event_fields.h).
#include "tools/wlanhost/event_fields.h"

#include <cstring>

#include "host/dbglog_sink.h"
#include "host/ftm_host.h"
#include "host/pktlog_host.h"
#include "host/wmi_host_afc.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_beacon.h"
#include "host/wmi_host_cfr.h"
#include "host/wmi_host_coex.h"
#include "host/wmi_host_csa.h"
#include "host/wmi_host_dcs.h"
#include "host/wmi_host_ddma.h"
#include "host/wmi_host_dfs.h"
#include "host/wmi_host_featureset.h"
#include "host/wmi_host_fips.h"
#include "host/wmi_host_keepalive.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_muedca.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_powersave.h"
#include "host/wmi_host_rate.h"
#include "host/wmi_host_regdb.h"
#include "host/wmi_host_resmgr.h"
#include "host/wmi_host_rtt.h"
#include "host/wmi_host_scan.h"
#include "host/wmi_host_smps.h"
#include "host/wmi_host_stats.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_thermal.h"
#include "host/wmi_host_trace.h"
#include "host/wmi_host_twt.h"
#include "host/wmi_host_ul_trig.h"
#include "host/wmi_host_vdev.h"
#include "host/wmi_host_vdev_misc.h"

namespace wlanhost {

namespace {

/* One value, in the order of the kind's fields. */
struct val {
    // The constructors are implicit so that a case can list decoded members directly in braces.
    // Each integer width ends up in the same 64-bit n, and the field's spec decides later how it
    // is read.
    val(uint64_t v) : n(v) {}
    val(uint32_t v) : n(v) {}
    val(uint16_t v) : n(v) {}
    val(uint8_t v) : n(v) {}
    val(bool v) : n(v ? 1 : 0) {}
    // Sign-extended to 64 bits: -5 is held as 0xFFFFFFFFFFFFFFFB, and casting n back to int64_t,
    // as event_field_text does, gives -5 again.
    val(int32_t v) : n(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
    val(int16_t v) : n(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
    val(size_t v, int) : n(v) {}
    // Borrows the address without copying it. The six bytes must stay alive until fill() has
    // copied them, which holds for members of a record declared in the same case.
    val(const uint8_t *m) : mac(m) {}
    // A placeholder for a field this event does not carry. It keeps the values after it in step
    // with their keys.
    static val none()
    {
        val v(uint64_t{0});
        v.absent = true;
        return v;
    }
    uint64_t n = 0;
    const uint8_t *mac = nullptr;
    bool absent = false;
};

// The cast names one constructor outright, so a container's size converts the same way on
// platforms where size_t is a different type from uint64_t.
val count(size_t n) { return val(static_cast<uint64_t>(n)); }

/* The kind's fields given their values; a value left out is a field the
 * event does not carry. */
std::vector<event_field> fill(uint32_t id, std::initializer_list<val> vals)
{
    // Pairs values and specs purely by position: the first value takes the first field's key and
    // kind, and so on. Changing the order of a kind's fields therefore means changing the matching
    // list in event_fields() too. Fields beyond the end of the list are left out of the result.
    std::vector<event_field> out;
    // An id without a spec gives an empty list, whatever values were passed.
    const host::event_kind_spec *k = host::event_kind_of(id);
    if (k == nullptr)
        return out;
    size_t i = 0;
    for (const val &v : vals) {
        // Values beyond the kind's last field are dropped.
        if (i >= k->fields.size())
            break;
        // The index moves on before the absent test, so a skipped value still uses up its field.
        // With {1, none, 7}, the 7 goes under the third key and the second key does not appear.
        const host::event_field_spec &s = k->fields[i++];
        if (v.absent)
            continue;
        event_field f;
        f.key = s.key;
        // The spec decides the kind, not the constructor that made the value. A number given for a
        // MAC field has no address and is skipped below; an address given for a number field would
        // show as 0.
        f.is_mac = s.kind == host::event_field_kind::MAC;
        f.is_signed = s.kind == host::event_field_kind::SIGNED;
        if (f.is_mac) {
            if (v.mac == nullptr)
                continue;
            // Copied, so the result stays valid after the decoded record and the event's payload
            // are gone.
            memcpy(f.mac, v.mac, 6);
        } else {
            f.num = v.n;
        }
        out.push_back(f);
    }
    return out;
}

// Reads a little-endian 32-bit word: bytes 78 56 34 12 give 0x12345678. There is no bounds check,
// so callers must first make sure that off + 4 bytes exist.
uint32_t word(const std::vector<uint8_t> &p, size_t off)
{
    // The top byte is widened to unsigned before the shift, so that a byte of 0x80 or more is not
    // shifted into the sign bit of an int.
    return p[off] | p[off + 1] << 8 | p[off + 2] << 16 | (uint32_t)p[off + 3] << 24;
}

// For events that are a plain run of 32-bit words under one TLV tag. Callers look at w only after
// this returned true, and only at indexes below the n they asked for.
bool words(const host::wmi_event &e, uint16_t tag, size_t n, std::vector<uint32_t> &w)
{
    return host::wmi_pdev_words_decode(e.payload.data(), e.payload.size(), tag, n, w);
}

// Shared by the three completion events that have the same layout. The event's own id goes to both
// the decoder and fill(), so each keeps its own field keys.
std::vector<event_field> mgmt_compl(const host::wmi_event &e)
{
    host::wmi_mgmt_compl c;
    if (!host::wmi_mgmt_compl_decode(e.id, e.payload.data(), e.payload.size(), c))
        return {};
    return fill(e.id, {c.desc_id, c.status, c.pdev_id, c.ppdu_id, c.ack_rssi});
}

}  // namespace

// Picks the decoder by event id, then hands the decoded values to fill() in the order of that id's
// fields. A payload its decoder refuses leaves the switch and gives an empty list, just as an
// unknown id does, so callers cannot tell the two apart from the result.
std::vector<event_field> event_fields(const host::wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    size_t n = e.payload.size();
    const uint32_t id = e.id;
    // Declared ahead of the switch because several cases use them without braces of their own; a
    // jump to a later case label may not pass over such an initialization.
    std::vector<uint32_t> w;
    // Shared by the association, delete and create answers of a peer, each of which fills it with
    // its own decoder.
    host::wmi_peer_resp pr;
    switch (id) {
    case host::WMI_HOST_EVT_SERVICE_READY: {
        host::wmi_svc_ready r;
        // Lists are reported by their length throughout this switch; here the number of services
        // stands in for the services themselves.
        if (host::wmi_svc_ready_decode(p, n, r))
            return fill(id, {r.fw_version, r.num_chains, r.default_hw_mode, count(r.services.size())});
        break;
    }
    case host::WMI_HOST_EVT_TRACE_MEM: {
        host::wmi_trace_mem r;
        if (host::wmi_trace_mem_decode(p, n, r))
            return fill(id, {r.addr_lo, r.bytes});
        break;
    }
    case host::WMI_HOST_EVT_READY: {
        host::wmi_ready r;
        if (host::wmi_ready_decode(p, n, r))
            return fill(id, {r.status, r.mac, r.peer_limit});
        break;
    }
    case host::WMI_HOST_EVT_SERVICE_AVAILABLE: {
        host::wmi_svc_available r;
        if (host::wmi_svc_available_decode(p, n, r))
            return fill(id, {count(r.services.size())});
        break;
    }
    case host::WMI_HOST_EVT_CHAN_INFO: {
        host::wmi_chan_info r;
        // The thirteen values follow the order of the kind's fields. Many are plain counters, so
        // two swapped entries would still compile and print, under the wrong keys.
        if (host::wmi_chan_info_decode(p, n, r))
            return fill(id,
                        {r.freq,
                         r.flags,
                         r.pdev_id,
                         r.vdev_id,
                         r.noise,
                         r.cycle,
                         r.busy,
                         r.tx,
                         r.rx,
                         r.rx_for_us,
                         r.mpdu,
                         r.fcs_err,
                         r.visit_ms});
        break;
    }
    case host::WMI_HOST_EVT_REG_CHAN_LIST: {
        host::wmi_reg_chan_list r;
        if (host::wmi_reg_chan_list_decode(p, n, r))
            return fill(
                id,
                {r.pdev_id, r.country_id, r.domain_code, r.status, r.dfs_region, r.phy_bitmap, count(r.rules.size())});
        break;
    }
    // Eight completions share one decoder, which is given the id because the layout depends on it.
    case 0x3E001:
    case 0x3E002:
    case 0x3E003:
    case 0x3E004:
    case 0x3E005:
    case 0x3E006:
    case 0x3E007:
    case 0x3E008: {
        host::wmi_twt_completion c;
        if (!host::wmi_twt_completion_decode(id, p, n, c))
            break;
        // The first two ids answer for a whole pdev and have just a status; the other six name a
        // vdev, a peer address and a dialog.
        if (id == 0x3E001 || id == 0x3E002)
            return fill(id, {c.pdev_id, c.status});
        const val none = val::none();
        // The four parameters come last and are left out together when the completion has none, so
        // a missing parameter is not mistaken for a zero.
        return fill(id,
                    {c.vdev_id,
                     val(c.mac),
                     c.dialog,
                     c.status,
                     c.has_params ? val(c.params[0]) : none,
                     c.has_params ? val(c.params[1]) : none,
                     c.has_params ? val(c.params[2]) : none,
                     c.has_params ? val(c.params[3]) : none});
    }
    case host::WMI_HOST_EVT_AFC: {
        host::wmi_afc_event r;
        if (!host::wmi_afc_event_decode(p, n, r))
            break;
        const val none = val::none();
        // Type 2 fills the first four fields. Other types skip the third and fourth with none, so
        // that response_id lands on the fifth key and the rest follow it.
        if (r.type == 2)
            return fill(id, {r.pdev_id, r.type, r.request_id, r.subtype});
        return fill(id,
                    {r.pdev_id,
                     r.type,
                     none,
                     none,
                     r.response_id,
                     r.fw_status,
                     r.serv_code,
                     r.ttl,
                     count(r.ranges.size()),
                     count(r.channels.size())});
    }
    case host::WMI_HOST_EVT_PEER_WDS_ADDR: {
        host::wmi_peer_wds_addr_evt r;
        if (host::wmi_peer_wds_addr_evt_decode(p, n, r))
            return fill(id, {val(r.sta), val(r.next_hop), r.kind});
        break;
    }
    case host::WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP: {
        // The forced links by vdev bitmap, or in the IEEE form by link
        // bitmap of the MLD it names.
        host::wmi_mlo_link_set_active_resp r;
        if (!host::wmi_mlo_link_set_active_resp_decode(p, n, r))
            break;
        // Both forms report their bitmaps under the same two keys. The form flag just before them
        // tells whether the bits are links or vdevs, and the MLD address appears in the IEEE form
        // alone.
        const bool ieee = r.ieee_form != 0;
        return fill(id,
                    {r.status,
                     ieee,
                     ieee ? val(r.mld) : val::none(),
                     ieee ? r.ieee_active : r.vdev_active,
                     ieee ? r.ieee_inactive : r.vdev_inactive,
                     r.cur_active,
                     r.cur_inactive});
    }
    case host::WMI_HOST_EVT_MLO_SETUP_COMPLETE: {
        host::wmi_mlo_setup_complete r;
        if (host::wmi_mlo_setup_complete_decode(p, n, r))
            return fill(id, {r.pdev_id, r.status, r.max_ml_peers});
        break;
    }
    case host::WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE: {
        host::wmi_mlo_teardown_complete r;
        if (host::wmi_mlo_teardown_complete_decode(p, n, r))
            return fill(id, {r.pdev_id, r.status});
        break;
    }
    case host::WMI_HOST_EVT_CSA: {
        // The switch element the report carries: the extended one when
        // present (with its operating class), else the plain one; neither
        // leaves only the address, the present bits and the link.
        host::wmi_csa_report r;
        if (!host::wmi_csa_report_decode(p, n, r))
            break;
        // The extended element wins when both are present: present = 0x3 gives ecsa true and csa
        // false, while 0x1 gives the plain element.
        const bool ecsa = (r.present & 0x2u) != 0, csa = !ecsa && (r.present & 0x1u) != 0;
        const val none = val::none();
        // Indexes 0 and 1 are the element's id and length. The extended element has the operating
        // class at index 3, which moves the channel from index 3 to 4 and the count from 4 to 5.
        return fill(id,
                    {val(r.addr2),
                     ecsa  ? val(r.ecsa[2])
                     : csa ? val(r.csa[2])
                           : none,
                     ecsa ? val(r.ecsa[3]) : none,
                     ecsa  ? val(r.ecsa[4])
                     : csa ? val(r.csa[3])
                           : none,
                     ecsa  ? val(r.ecsa[5])
                     : csa ? val(r.csa[4])
                           : none,
                     r.present,
                     r.link_id});
    }
    case host::WMI_HOST_EVT_SCAN: {
        host::wmi_scan_event r;
        if (host::wmi_scan_event_decode(p, n, r))
            return fill(id, {r.type, r.reason, r.freq, r.scan_id, r.vdev_id});
        break;
    }
    case host::WMI_HOST_EVT_SPECTRAL_CAPS: {
        host::wmi_spectral_caps r;
        if (host::wmi_spectral_caps_decode(p, n, r))
            return fill(id, {count(r.phys.size())});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_TEMPERATURE:
        // The first word is taken as signed, so a reading below zero such as 0xFFFFFFFB is carried
        // as -5 and not as a large positive number.
        if (words(e, 0x157, 2, w))
            return fill(id, {static_cast<int32_t>(w[0]), w[1]});
        break;
    case host::WMI_HOST_EVT_SERVICE_READY_EXT: {
        host::wmi_svc_ready_ext r;
        if (host::wmi_svc_ready_ext_decode(p, n, r))
            return fill(id, {count(r.hw_modes.size()), r.num_phys, count(r.dma_rings.size())});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_ANI_CCK_LEVEL:
    case host::WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL:
        // {level, pdev with bit 31 set when the level is valid}
        if (words(e, id == host::WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL ? 0x1DD : 0x1DE, 2, w)) {
            // A second word of 0x80000001 means pdev 1 with a valid level, taken from w[0]. With
            // 0x00000001 the pdev is still 1, but valid is 0 and the level is left out.
            const bool valid = (w[1] & 0x80000000u) != 0;
            return fill(id, {w[1] & 0x7FFFFFFFu, valid, valid ? val(w[0]) : val::none()});
        }
        break;
    case host::WMI_HOST_EVT_PDEV_SET_HW_MODE_RESP:
        // Four words are asked for, and the last three are reported.
        if (words(e, 0x206, 4, w))
            return fill(id, {w[1], w[2], w[3]});
        break;
    case host::WMI_HOST_EVT_PDEV_SET_MAC_CONFIG_RESP:
        // Two words must decode although just the first is reported; asking for one would change
        // what the decoder is told to expect.
        if (words(e, 0x209, 2, w))
            return fill(id, {w[0]});
        break;
    case host::WMI_HOST_EVT_CSA_SWITCH_COUNT: {
        host::wmi_csa_switch_count r;
        if (host::wmi_csa_switch_count_decode(p, n, r))
            return fill(id, {r.pdev_id, r.switch_count, count(r.vdev_ids.size())});
        break;
    }
    case host::WMI_HOST_EVT_SERVICE_READY_EXT2: {
        host::wmi_svc_ready_ext2 r;
        if (host::wmi_svc_ready_ext2_decode(p, n, r))
            return fill(id, {r.bdf_version, r.cal_version, r.cal_status, count(r.freq_ranges.size())});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP: {
        host::wmi_mvr_resp r;
        if (host::wmi_mvr_resp_decode(p, n, r))
            return fill(id, {r.pdev_id, r.requestor, r.status});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_TPC_STATS: {
        host::wmi_tpc_stats r;
        if (host::wmi_tpc_stats_decode(p, n, r))
            return fill(id, {r.pdev_id, r.flag, r.index});
        break;
    }
    case host::WMI_HOST_EVT_TPC_STATS_EXT: {
        host::wmi_tpc_stats r;
        // The decoder is the one the plain TPC stats use, so ext is tested as well: a report
        // without the extended part gives no fields under this id.
        if (host::wmi_tpc_stats_decode(p, n, r) && r.ext)
            return fill(
                id,
                {r.request, r.pdev_id, r.index, count(r.reg_power.size()), count(r.rates.size()), count(r.ctl.size())});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_RESP: {
        host::wmi_pdev_resp r;
        if (host::wmi_pdev_resp_decode(p, n, r))
            return fill(id, {r.value, r.freq, r.chan_word, r.pdev_id});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_1D019_RESP:
        if (words(e, 0x2E6, 2, w))
            return fill(id, {w[0]});
        break;
    case host::WMI_HOST_EVT_STATS_EXT: {
        host::wmi_pdev_counters r;
        if (host::wmi_pdev_counters_decode(p, n, r))
            return fill(id, {r.c[0], r.c[1], r.c[2], r.c[3], r.c[4]});
        break;
    }
    case host::WMI_HOST_EVT_CONGESTION: {
        host::wmi_vdev_summary r;
        if (!host::wmi_vdev_summary_decode(p, n, r))
            break;
        // The count covers all records, but the details come from the first. Three records give a
        // count of 3 with the first one's vdev and busy values; an empty report gives just the
        // count of 0.
        const bool one = !r.recs.empty();
        return fill(id,
                    {count(r.recs.size()),
                     one ? val(r.recs[0].vdev_id) : val::none(),
                     one ? val(r.recs[0].busy) : val::none()});
    }
    case host::WMI_HOST_EVT_MUEDCA_PARAMS: {
        host::wmi_muedca_params r;
        // Seventeen values: the pdev word as it was sent, still one higher as its name says, then
        // four groups of four. Each group runs through indexes 0 to 3 before the next parameter
        // starts.
        if (host::wmi_muedca_params_decode(p, n, r, nullptr))
            return fill(id,
                        {r.pdev_id_plus1,
                         r.aifsn[0],
                         r.aifsn[1],
                         r.aifsn[2],
                         r.aifsn[3],
                         r.ecwmin[0],
                         r.ecwmin[1],
                         r.ecwmin[2],
                         r.ecwmin[3],
                         r.ecwmax[0],
                         r.ecwmax[1],
                         r.ecwmax[2],
                         r.ecwmax[3],
                         r.timer[0],
                         r.timer[1],
                         r.timer[2],
                         r.timer[3]});
        break;
    }
    case host::WMI_HOST_EVT_RTT_ISTA_PEER_SEC: {
        host::peer_sec_req r;
        if (!host::peer_sec_req_decode(p, n, r))
            break;
        // As with the congestion report, the first peer stands for the list. The test also keeps
        // peers[0] from being touched when the list is empty.
        const bool one = !r.peers.empty();
        const val none = val::none();
        // The flags word is split in two: its low two bits are one number and bit 2 is a yes or
        // no. Flags of 6 give 2 and 1.
        return fill(id,
                    {r.vdev,
                     count(r.peers.size()),
                     one ? val(r.peers[0].self.data()) : none,
                     one ? val(r.peers[0].peer.data()) : none,
                     one ? val(r.peers[0].flags & 3u) : none,
                     one ? val((r.peers[0].flags & 4u) != 0) : none});
    }
    case host::WMI_HOST_EVT_PDEV_DPD_STATUS:
        // The second word is reduced to a flag that is 1 for exactly the value 1; any other value
        // reads as 0.
        if (words(e, 0x3C3, 2, w))
            return fill(id, {w[0], w[1] == 1});
        break;
    case host::WMI_HOST_EVT_PDEV_BSS_CHAN_INFO: {
        host::wmi_bss_chan_info c;
        if (host::wmi_bss_chan_info_decode(p, n, c))
            return fill(id, {c.pdev_id, c.freq, c.noise_floor, c.cycle, c.busy, c.tx, c.rx, c.rx_bss});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_CAL_STATUS:
        if (words(e, 0x3DB, 3, w))
            return fill(id, {w[0], w[1], w[2]});
        break;
    case host::WMI_HOST_EVT_PKTLOG_DECODE_INFO: {
        host::pktlog_decode_info r;
        if (host::pktlog_decode_info_decode(p, n, r))
            return fill(id, {r.pdev_id, r.word});
        break;
    }
    case host::WMI_HOST_EVT_LINK_REMOVAL: {
        host::wmi_link_removal r;
        if (host::wmi_link_removal_decode(p, n, r))
            return fill(id, {r.vdev_id, r.tbtt_count});
        break;
    }
    case host::WMI_HOST_EVT_MLO_LINK_INFO: {
        host::wmi_mlo_link_info r;
        if (host::wmi_mlo_link_info_decode(p, n, r))
            return fill(id, {r.status, r.mld, count(r.links.size())});
        break;
    }
    case host::WMI_HOST_EVT_DFS_RADAR: {
        host::wmi_dfs_radar r;
        if (host::wmi_dfs_radar_decode(p, n, r))
            return fill(id, {r.pdev_id, r.mode, r.freq, r.width, r.detector, r.segment, r.offset});
        break;
    }
    case host::WMI_HOST_EVT_PEER_CFR: {
        host::wmi_peer_cfr_evt r;
        // A length not marked valid is reported as 0 and not left out, so the len field is present
        // either way.
        if (host::wmi_peer_cfr_evt_decode(p, n, r))
            return fill(id,
                        {r.method,
                         r.vdev_id,
                         r.mac.data(),
                         r.freq,
                         r.bw_class,
                         r.chan_mode,
                         r.record,
                         r.status,
                         r.flags,
                         r.len_valid ? r.len : 0u,
                         r.seq});
        break;
    }
    case host::WMI_HOST_EVT_DFS_CAC_COMPLETE: {
        uint32_t vdev = 0;
        if (host::wmi_dfs_cac_decode(p, n, vdev))
            return fill(id, {vdev});
        break;
    }
    case host::WMI_HOST_EVT_QUIET_STA: {
        host::wmi_quiet_sta_report r;
        if (host::wmi_quiet_sta_decode(p, n, r))
            return fill(id, {r.vdev_id, r.enabled, r.period_us, r.duration_us, r.count});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_START_RESP: {
        host::wmi_vdev_start_resp r;
        // The cast selects the unsigned 32-bit constructor, so the status is widened with zeros
        // and not sign-extended.
        if (host::wmi_vdev_start_resp_decode(p, n, r))
            return fill(id, {r.vdev_id, (uint32_t)r.status, r.pdev_id});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_STOPPED: {
        host::wmi_vdev_stopped r;
        if (host::wmi_vdev_stopped_decode(p, n, r))
            return fill(id, {r.vdev_id});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE: {
        host::wmi_install_key_complete r;
        if (host::wmi_install_key_complete_decode(p, n, r))
            return fill(id, {r.vdev_id, r.mac, r.key_ix, r.key_flags, r.status});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_TSF_REPORT: {
        host::wmi_tsf_report r;
        if (host::wmi_tsf_report_decode(p, n, r))
            return fill(id, {r.vdev_id, r.tsf, r.tsf_id, r.mac_id});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_DELETE_RESP: {
        host::wmi_vdev_delete_resp r;
        if (host::wmi_vdev_delete_resp_decode(p, n, r))
            return fill(id, {r.vdev_id});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_MAC_ADDR_RESP:
    case host::WMI_HOST_EVT_VDEV_FLAG: {
        host::wmi_vdev_word_evt r;
        // One record layout, a vdev and a word, serves both events. The tag passed in is what
        // tells them apart: 0x26A for the address answer, 0x395 for the flag.
        if (host::wmi_vdev_word_evt_decode(id == host::WMI_HOST_EVT_VDEV_MAC_ADDR_RESP ? 0x26A : 0x395, p, n, r))
            return fill(id, {r.vdev_id, r.value});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP: {
        host::wmi_sched_probe_resp r;
        if (host::wmi_sched_probe_resp_decode(p, n, r))
            return fill(id, {r.vdev_id, r.cookie, r.on_mbps, r.off_mbps});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_ARP_STATS: {
        host::wmi_arp_stats r;
        if (host::wmi_arp_stats_decode(p, n, r))
            return fill(id, {r.vdev_id, r.active, r.inactive});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP: {
        host::wmi_vdev_delete_all_resp r;
        if (host::wmi_vdev_delete_all_resp_decode(p, n, r))
            return fill(id, {r.vdev_id, r.status});
        break;
    }
    case host::WMI_HOST_EVT_BIGDATA: {
        host::wmi_bigdata r;
        if (host::wmi_bigdata_decode(p, n, r))
            return fill(id, {r.vdev_id, r.ani_level, r.kbps});
        break;
    }
    case host::WMI_HOST_EVT_PEER_STA_KICKOUT: {
        // "value" is the RSSI word as sent.
        host::wmi_sta_kickout k;
        // The cast keeps the 32-bit pattern, without the sign extension a signed value would get
        // on its way to 64 bits.
        if (host::wmi_sta_kickout_decode(p, n, k))
            return fill(id, {k.mac, k.reason, (uint32_t)k.rssi});
        break;
    }
    case host::WMI_HOST_EVT_PEER_QUERY_RESP: {
        // "value" is 1 when the peer was found.
        host::wmi_peer_query_resp r;
        if (host::wmi_peer_query_resp_decode(p, n, r))
            return fill(id, {r.vdev_id, r.mac, r.found});
        break;
    }
    case host::WMI_HOST_EVT_PEER_ASSOC_CONF:
        if (host::wmi_peer_assoc_conf_decode(p, n, pr))
            return fill(id, {pr.vdev_id, pr.mac, pr.status});
        break;
    case host::WMI_HOST_EVT_PEER_DELETE_RESP:
        // This answer has no status to report, unlike the association and create answers that use
        // the same record.
        if (host::wmi_peer_delete_resp_decode(p, n, pr))
            return fill(id, {pr.vdev_id, pr.mac});
        break;
    case host::WMI_HOST_EVT_PEER_RATECODE_LIST: {
        host::wmi_peer_rate_report r;
        if (host::wmi_peer_rate_report_decode(p, n, r, nullptr))
            return fill(id, {r.mac, r.sw_peer_id, r.phymode, r.nss});
        break;
    }
    case host::WMI_HOST_EVT_UL_TRIG_FEEDBACK: {
        host::wmi_ul_trig_feedback f;
        if (host::wmi_ul_trig_feedback_decode(p, n, f, nullptr))
            return fill(id, {f.answered, f.status, count(f.peers.size())});
        break;
    }
    case host::WMI_HOST_EVT_UL_TRIG_USERINFO: {
        host::wmi_ul_trig_userinfo u;
        if (host::wmi_ul_trig_userinfo_decode(p, n, u, nullptr))
            return fill(id, {u.vdev_id, u.rssi, u.bw, count(u.users.size())});
        break;
    }
    case host::WMI_HOST_EVT_PEER_OMI: {
        host::wmi_omi_report r;
        if (host::wmi_omi_report_decode(p, n, r))
            return fill(id, {r.peer_id, r.mac, r.kind, r.nss, r.bw});
        break;
    }
    case host::WMI_HOST_EVT_PEER_TX_PN_RESP:
    case host::WMI_HOST_EVT_PEER_RX_PN_RESP: {
        host::wmi_peer_pn_resp r;
        // The first argument tells the decoder which direction it reads: true for the receive
        // answer, false for the transmit one. The reported fields are the same for both.
        if (host::wmi_peer_pn_resp_decode(id == host::WMI_HOST_EVT_PEER_RX_PN_RESP, p, n, r))
            return fill(id, {r.vdev_id, r.mac, r.key_type, r.key_ix});
        break;
    }
    case host::WMI_HOST_EVT_PEER_CREATE_RESP:
        if (host::wmi_peer_create_resp_decode(p, n, pr))
            return fill(id, {pr.vdev_id, pr.mac, pr.status});
        break;
    case host::WMI_HOST_EVT_MGMT_RX: {
        // subtype: bits 4-7 of the frame control; mac the transmitter, dst
        // the receiver; rssi in dBm.
        host::wmi_mgmt_rx r;
        if (!host::wmi_mgmt_rx_decode(p, n, r))
            break;
        // Sixteen bytes reach the end of the second address: frame control (2), duration (2),
        // receiver at 4 to 9, transmitter at 10 to 15. A shorter frame loses the three header
        // fields but still reports its channel, signal, status and length.
        const bool hdr = r.frame.size() >= 16;
        // A first byte of 0x80, a beacon, gives subtype 8. The signal arrives as a height above
        // -96 dBm, so 40 becomes -56. The two addresses point into r.frame, which lives until
        // fill() has copied them.
        return fill(id,
                    {hdr ? val((uint32_t)(r.frame[0] >> 4 & 0xF)) : val::none(),
                     hdr ? val(&r.frame[10]) : val::none(),
                     hdr ? val(&r.frame[4]) : val::none(),
                     r.mhz,
                     static_cast<int32_t>(r.rssi) - 96,
                     r.status,
                     r.pdev_id,
                     count(r.frame.size())});
    }
    case host::WMI_HOST_EVT_SWBA: {
        host::wmi_swba r;
        if (host::wmi_swba_decode(p, n, r))
            return fill(id, {r.map0, count(r.recs.size())});
        break;
    }
    case host::WMI_HOST_EVT_TBTT_OFFSET: {
        host::wmi_tbtt_offsets r;
        if (host::wmi_tbtt_offset_decode(p, n, r))
            return fill(id, {r.pdev_id, count(r.recs.size())});
        break;
    }
    case host::WMI_HOST_EVT_BCN_TX_STATUS:
    case host::WMI_HOST_EVT_PRB_TX_STATUS: {
        host::wmi_bcn_tx_status r;
        // Beacon and probe response status share a layout, so the tag is chosen by the event id; a
        // payload with the other one's tag belongs to the other event.
        if (host::wmi_bcn_tx_status_decode(p,
                                           n,
                                           id == host::WMI_HOST_EVT_BCN_TX_STATUS ? host::WMI_HOST_TAG_BCN_TX_STATUS
                                                                                  : host::WMI_HOST_TAG_PRB_TX_STATUS,
                                           r))
            return fill(id, {r.vdev_id, r.status});
        break;
    }
    case host::WMI_HOST_EVT_MGMT_TX_COMPL:
    case host::WMI_HOST_EVT_OFFCHAN_TX_COMPL:
    case host::WMI_HOST_EVT_QOS_NULL_TX_COMPL: return mgmt_compl(e);
    case host::WMI_HOST_EVT_MGMT_TX_BUNDLE: {
        std::vector<host::wmi_mgmt_compl> r;
        // A bundle is reported by how many completions it holds; their descriptors and statuses
        // are not listed here.
        if (host::wmi_mgmt_bundle_decode(p, n, r))
            return fill(id, {count(r.size())});
        break;
    }
    case host::WMI_HOST_EVT_FD_ALERT: {
        host::wmi_fd_alert r;
        if (host::wmi_fd_alert_decode(p, n, r))
            return fill(id, {r.vdev_id});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_RESUME:
        if (words(e, 0x167, 1, w))
            return fill(id, {w[0]});
        break;
    case host::WMI_HOST_EVT_PEER_RSSI: {
        host::wmi_peer_rssi r;
        if (host::wmi_peer_rssi_decode(p, n, r))
            return fill(id, {r.rssi, r.mac, r.vdev_id});
        break;
    }
    case host::WMI_HOST_EVT_CP_STATS: {
        host::wmi_cp_stats r;
        if (host::wmi_cp_stats_decode(p, n, r))
            return fill(id, {r.req_id, r.status, r.more});
        break;
    }
    // word() reads bytes 4 to 7, so a payload shorter than 8 bytes is left without fields.
    case host::WMI_HOST_ECHO:
        // {TLV header, value}
        if (n >= 8)
            return fill(id, {word(e.payload, 4)});
        break;
    case host::WMI_HOST_EVT_STATS: {
        host::wmi_stats_report r;
        if (host::wmi_stats_report_decode(p, n, r))
            return fill(id, {r.pdev_id, r.n_vdev, r.n_peer, r.last()});
        break;
    }
    case host::WMI_HOST_EVT_DCS: {
        host::wmi_dcs r;
        // The channel is read only when have_chan says the event brought one; otherwise its field
        // is left out and not shown as 0.
        if (host::wmi_dcs_decode(p, n, r))
            return fill(id, {r.type, r.pdev_id, r.have_chan ? val(r.chan.mhz) : val::none()});
        break;
    }
    case host::WMI_HOST_EVT_VDEV_KEEPALIVE: {
        // "value" is the interval in seconds.
        host::wmi_keepalive_report r;
        if (host::wmi_keepalive_report_decode(p, n, r))
            return fill(id, {r.vdev_id, r.interval_s});
        break;
    }
    case host::DBGLOG_HOST_EVT_FLUSH_COMPLETE:
        // Laid out like the echo: a 4-byte TLV header and one word, with the same length test
        // ahead of word().
        if (n >= 8)
            return fill(id, {word(e.payload, 4)});
        break;
    case host::WMI_HOST_EVT_THERM_THROT_STATS: {
        host::wmi_thermal_stats r;
        if (host::wmi_thermal_stats_decode(p, n, r))
            return fill(id, {r.pdev_id, r.level, r.temp});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_CHANNEL_ANI: {
        host::wmi_chan_ani r;
        if (host::wmi_chan_ani_decode(p, n, r))
            return fill(id, {r.pdev_id, count(r.levels.size())});
        break;
    }
    case host::WMI_HOST_EVT_SOC_ENTRIES: {
        host::wmi_soc_entries r;
        if (host::wmi_soc_entries_decode(p, n, r))
            return fill(id, {count(r.entries.size())});
        break;
    }
    case host::WMI_HOST_EVT_GPIO_STATE_RES:
        if (words(e, 0x49C, 2, w))
            return fill(id, {w[0], w[1]});
        break;
    case host::WMI_HOST_EVT_RESMGR_QUOTA_CHANGED: {
        host::wmi_resmgr_quota_changed r;
        if (host::wmi_resmgr_quota_changed_decode(p, n, r))
            return fill(id, {r.mode, count(r.entries.size())});
        break;
    }
    case host::WMI_HOST_EVT_PDEV_FIPS: {
        host::wmi_fips_result r;
        // Reports the length of the result data, not its bytes.
        if (host::wmi_fips_result_decode(p, n, r))
            return fill(id, {r.pdev_id, r.status, count(r.data.size())});
        break;
    }
    case host::WMI_HOST_EVT_DMA_RING_CFG_RSP: {
        host::wmi_ddma_cfg_rsp r;
        if (host::wmi_ddma_cfg_rsp_decode(p, n, r))
            return fill(id, {r.pdev_id, r.module_id, r.status});
        break;
    }
    case host::WMI_HOST_EVT_DMA_BUF_RELEASE: {
        // The pdev as the readable line gives it: the sent id less one.
        host::wmi_ddma_release r;
        if (host::wmi_ddma_release_decode(p, n, r))
            return fill(id, {r.pdev_id - 1, r.module_id, r.count});
        break;
    }
    case host::WMI_HOST_EVT_SSCAN_CHAN_INFO: {
        host::wmi_sscan_chan_info r;
        // The pdev is lowered by one here as well, so a sent id of 1 reads as 0. The detectors are
        // given by their number.
        if (host::wmi_sscan_chan_info_decode(p, n, r))
            return fill(
                id,
                {r.pdev_id - 1, r.scan_mode, r.primary, r.cfreq1, r.cfreq2, r.width_code, count(r.detectors.size())});
        break;
    }
    case host::WMI_HOST_EVT_RTT_OEM: {
        host::rtt::rsp r;
        // Each event may be one fragment of a longer report. The fragment's index, length and more
        // flag are passed on as they are, and nothing is joined here.
        if (!host::rtt::event_decode(p, n, r))
            break;
        const host::rtt::rsp_head &h = r.head;
        return fill(id,
                    {h.sub_type,
                     h.req_id,
                     h.status,
                     h.last,
                     h.frag_idx,
                     h.more,
                     h.frag_len,
                     h.token,
                     r.has_peer ? val(r.peer_mac.data()) : val::none()});
    }
    case host::WMI_HOST_EVT_PDEV_UTF: {
        host::utf_evt r;
        // seg_info packs two 4-bit numbers: 0x32 gives 2 from the low half and 3 from the next.
        // The pdev comes from its own TLV when the event has one, else from the id in the message.
        if (host::utf_evt_decode(p, n, r))
            return fill(id,
                        {r.msg_ref,
                         r.seg_info & 0xF,
                         (r.seg_info >> 4) & 0xF,
                         r.total,
                         r.pdev_tlv ? r.pdev_tlv_value : r.pdev_id,
                         count(r.data.size())});
        break;
    }
    case host::WMI_HOST_EVT_COEX_BT_INFO: {
        uint32_t v = 0;
        if (host::wmi_coex_bt_info_decode(p, n, v))
            return fill(id, {v});
        break;
    }
    case host::WMI_HOST_EVT_RTT_PASN_DELETE_REQ: {
        host::pasn_delete_req r;
        if (host::pasn_delete_req_decode(p, n, r))
            return fill(id, {r.vdev, r.peer.data(), r.flags});
        break;
    }
    case host::WMI_HOST_EVT_RADIO_LINK_STATS:
    case host::WMI_HOST_EVT_IFACE_LINK_STATS:
    case host::WMI_HOST_EVT_PEER_LINK_STATS: {
        host::wmi_link_stats r;
        // One decoder and one record serve the radio, interface and peer reports. The id tells the
        // decoder which it is, and then decides how many of the record's members are reported.
        if (!host::wmi_link_stats_decode(id, p, n, r))
            break;
        if (id == host::WMI_HOST_EVT_RADIO_LINK_STATS)
            return fill(id, {r.req_id, r.a});
        if (id == host::WMI_HOST_EVT_IFACE_LINK_STATS)
            return fill(id, {r.req_id, r.a, r.c, r.rate_recs});
        // Just the first peer's address is given. It is the last field, so a report without peers
        // simply ends one field earlier.
        return fill(
            id, {r.req_id, r.a, r.b, r.c, r.rate_recs, r.peer_macs.empty() ? val::none() : val(r.peer_macs[0].data())});
    }
    case host::WMI_HOST_EVT_MLO_AP_T2LM: {
        host::wmi_mlo_ap_t2lm_evt r;
        if (host::wmi_mlo_ap_t2lm_evt_decode(p, n, r))
            return fill(id, {r.vdev_id, r.status, r.switch_time});
        break;
    }
    case host::WMI_HOST_EVT_MLO_UMAC_MIG: {
        host::wmi_mlo_umac_mig_evt r;
        if (!host::wmi_mlo_umac_mig_evt_decode(p, n, r))
            break;
        // The entry count is followed by the first entry's peer id and status; without entries
        // those two are left out.
        const bool one = !r.entries.empty();
        return fill(id,
                    {r.vdev_id,
                     count(r.entries.size()),
                     one ? val(r.entries[0].ml_peer_id) : val::none(),
                     one ? val(r.entries[0].status) : val::none()});
    }
    case host::WMI_HOST_EVT_STA_SCHED_PM: {
        /* The feature set shares the id. */
        host::wmi_feature_set f;
        // Two layouts arrive under this id, so the feature set is tried first and the power-save
        // status only when that does not decode. The first field belongs to the status alone: the
        // feature set skips it, and the status report fills nothing else. Which keys are present
        // therefore tells the two apart.
        if (host::wmi_feature_set_decode(p, n, f))
            return fill(id, {val::none(), f.level, f.streams, count(f.recs.size())});
        host::wmi_sched_pm_status r;
        if (host::wmi_sched_pm_decode(p, n, r))
            return fill(id, {r.status});
        break;
    }
    default: break;
    }
    // Reached by unknown ids and by every case that left the switch without a result.
    return {};
}

// Gives the key, a blank and the value, as in "status 0". Signedness comes from the field's flag,
// since num holds the same 64 bits either way: all bits set prints as -1 when signed and as
// 18446744073709551615 when not.
std::string event_field_text(const event_field &f)
{
    if (f.is_mac)
        return f.key + " " + host::wmi_mac_text(f.mac);
    if (f.is_signed)
        return f.key + " " + std::to_string(static_cast<int64_t>(f.num));
    return f.key + " " + std::to_string(f.num);
}

std::string event_fields_json(const std::vector<event_field> &fields)
{
    json_obj o;
    // Keys go in by the order of the list, and absent fields have no key at all. Addresses become
    // strings, and signed numbers take their own call so that a negative value keeps its minus
    // sign.
    for (const event_field &f : fields) {
        if (f.is_mac)
            o.str(f.key.c_str(), host::wmi_mac_text(f.mac));
        else if (f.is_signed)
            o.snum(f.key.c_str(), static_cast<int64_t>(f.num));
        else
            o.num(f.key.c_str(), f.num);
    }
    return o.text();
}

}  // namespace wlanhost
