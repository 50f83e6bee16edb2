/*
 * The host peer's multi-link commands and events.
 *
 * Commands:
 *   0x48001 link set active: tag 958 {force mode, reason, control flags,
 *           MLD address (two words)}, then one-word arrays (tag 0x10) of
 *           the vdev bitmap, link-number records (tag 0x12, {header tag
 *           960 length 4, wanted number}), the second vdev bitmap, the
 *           IEEE link-id bitmap and the second IEEE bitmap (an empty
 *           array when not given);
 *   0x48002 set-up: tag 968 {pdev id, maximum ML peers};
 *   0x48003 ready: tag 969 {pdev id};
 *   0x48004 teardown: tag 971 {pdev id, reason, trigger UMAC reset,
 *           standby mode};
 *   0x48005 peer TID-to-link map: tag 1010 {peer MAC (two words), flags},
 *           then the entries (tag 0x10, one word each: bits 0-4 TID, 5-6
 *           direction, 7 default, 8-15 link mask) and, when given, the
 *           link-priority record (tag 0x12, {header tag 1017 length 24,
 *           sw_peer_id, link count, three hardware link ids, flags});
 *   0x48006 link removal: tag 1011 {vdev id}, then a byte array (tag
 *           0x11) with the reconfiguration multi-link element from its
 *           control field on;
 *   0x48007 broadcast TID-to-link map: tag 1012 {vdev id, disabled-link
 *           bitmap}, then records (tag 0x12) {header tag 1015 length 48,
 *           control, switch time, expected duration, eight IEEE link maps
 *           and eight hardware link maps (u16), link-map size};
 *   0x48009 BSS parameters: tag 1013 {MLD address (two words)}, then
 *           records {header tag 1016 length 20, IEEE link id, MHz, cfreq1,
 *           cfreq2, PHY mode};
 *   0x4800b primary UMAC migration: tag 1014 {vdev id}, then 8-byte
 *           entries (tag 0x13) {ML peer id u16, new primary u16, 0, new
 *           primary u8, 0}.
 * Events:
 *   0x48001 tag 959 {status, IEEE form, MLD address (two words)}, then six
 *           one-word arrays: vdev force active, vdev force inactive, IEEE
 *           force active, IEEE force inactive, current active, current
 *           inactive;
 *   0x48002 tag 970 {pdev id, status, ML peers of the group};
 *   0x48003 tag 973 {pdev id, status};
 *   0x48005 tag 1139 {vdev id, status, switch time};
 *   0x48009 tag 0x4A5 {vdev id}, then an array (tag 0x12) of entries of
 *           tag 0x4A6 {ML peer id (bits 0-15), status (bits 16-23)}: the
 *           primary UMAC migration's result on the old primary.
 * The decoders read nothing past the bytes they are given and say why a
 * malformed event does not decode.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_MLO_LINK_SET_ACTIVE = 0x48001;
constexpr uint32_t WMI_HOST_CMD_MLO_SETUP = 0x48002;
constexpr uint32_t WMI_HOST_CMD_MLO_READY = 0x48003;
constexpr uint32_t WMI_HOST_CMD_MLO_TEARDOWN = 0x48004;
constexpr uint32_t WMI_HOST_CMD_MLO_PEER_T2LM = 0x48005;
constexpr uint32_t WMI_HOST_CMD_MLO_VDEV_RECONFIG = 0x48006;
constexpr uint32_t WMI_HOST_CMD_MLO_AP_T2LM = 0x48007;
constexpr uint32_t WMI_HOST_CMD_MLO_SET_BSS_PARAMS = 0x48009;
constexpr uint32_t WMI_HOST_CMD_MLO_UMAC_MIGRATION = 0x4800B;
constexpr uint32_t WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP = 0x48001;
constexpr uint32_t WMI_HOST_EVT_MLO_SETUP_COMPLETE = 0x48002;
constexpr uint32_t WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE = 0x48003;
constexpr uint32_t WMI_HOST_EVT_MLO_AP_T2LM = 0x48005;
constexpr uint32_t WMI_HOST_EVT_MLO_UMAC_MIG = 0x48009;

constexpr uint16_t WMI_HOST_TAG_MLO_LINK_SET_ACTIVE = 958;
constexpr uint16_t WMI_HOST_TAG_MLO_LINK_SET_ACTIVE_RESP = 959;
constexpr uint16_t WMI_HOST_TAG_MLO_LINK_NUM = 960;
constexpr uint16_t WMI_HOST_TAG_MLO_SETUP = 968;
constexpr uint16_t WMI_HOST_TAG_MLO_READY = 969;
constexpr uint16_t WMI_HOST_TAG_MLO_SETUP_COMPLETE = 970;
constexpr uint16_t WMI_HOST_TAG_MLO_TEARDOWN = 971;
constexpr uint16_t WMI_HOST_TAG_MLO_TEARDOWN_COMPLETE = 973;
constexpr uint16_t WMI_HOST_TAG_MLO_PEER_T2LM = 1010;
constexpr uint16_t WMI_HOST_TAG_MLO_RECONFIG = 1011;
constexpr uint16_t WMI_HOST_TAG_MLO_AP_T2LM = 1012;
constexpr uint16_t WMI_HOST_TAG_MLO_BSS_PARAMS = 1013;
constexpr uint16_t WMI_HOST_TAG_MLO_UMAC_MIG = 1014;
constexpr uint16_t WMI_HOST_TAG_MLO_T2LM_ELEM = 1015;
constexpr uint16_t WMI_HOST_TAG_MLO_BSS_ENTRY = 1016;
constexpr uint16_t WMI_HOST_TAG_MLO_LINK_PRIO = 1017;
constexpr uint16_t WMI_HOST_TAG_MLO_AP_T2LM_EVT = 1139;
constexpr uint16_t WMI_HOST_TAG_MLO_UMAC_MIG_EVT = 0x4A5;
constexpr uint16_t WMI_HOST_TAG_MLO_UMAC_MIG_ENTRY = 0x4A6;

struct wmi_mlo_link_set_active {
    uint32_t force_mode = 0;
    uint32_t reason = 0;
    uint32_t ctrl_flags = 0;
    uint8_t mld[6] = {};
    std::vector<uint32_t> vdev_bitmap; /* zero or one word */
    std::vector<uint32_t> link_num;    /* wanted numbers */
    std::vector<uint32_t> vdev_bitmap2;
    std::vector<uint32_t> ieee_bitmap; /* non-empty: the IEEE form */
    std::vector<uint32_t> ieee_bitmap2;
};
std::vector<uint8_t> wmi_mlo_link_set_active_tlvs(const wmi_mlo_link_set_active &c);
std::vector<uint8_t> wmi_mlo_setup_tlvs(uint32_t pdev_id, uint32_t max_ml_peers);
std::vector<uint8_t> wmi_mlo_ready_tlvs(uint32_t pdev_id);
std::vector<uint8_t> wmi_mlo_teardown_tlvs(uint32_t pdev_id, uint32_t reason, uint32_t trigger_umac_reset,
                                           uint32_t standby);
/* The element's bytes from the control field on. */
std::vector<uint8_t> wmi_mlo_reconfig_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &element);
/* A reconfiguration element (type 2) with the MLD address in its common
 * info and one per-STA profile: link id, the link address when given and
 * the removal timer (TBTTs) when given. */
std::vector<uint8_t> wmi_mlo_reconfig_element(const uint8_t mld[6], uint32_t link_id, const uint8_t *link_addr,
                                              int32_t removal_tbtt);

/* One entry of a peer's map. */
inline uint32_t wmi_mlo_t2l_entry(uint32_t tid, uint32_t dir, bool def, uint32_t mask)
{
    return (tid & 0x1Fu) | (dir & 3u) << 5 | (def ? 1u << 7 : 0u) | (mask & 0xFFu) << 8;
}
struct wmi_mlo_link_prio {
    uint32_t sw_peer_id = 0;
    uint32_t num_links = 0;
    uint32_t hw_link[3] = {};
    uint32_t flags = 0;
};
std::vector<uint8_t> wmi_mlo_peer_t2lm_tlvs(const uint8_t mac[6], uint32_t flags, const std::vector<uint32_t> &entries,
                                            const wmi_mlo_link_prio *prio = nullptr);

struct wmi_mlo_t2lm_elem {
    uint32_t control = 0;
    uint32_t switch_time = 0;
    uint32_t exp_dur = 0;
    uint16_t ieee_map[8] = {};
    uint16_t hw_map[8] = {};
    uint32_t map_size = 0;
};
std::vector<uint8_t> wmi_mlo_ap_t2lm_tlvs(uint32_t vdev_id, uint32_t disabled_bmap,
                                          const std::vector<wmi_mlo_t2lm_elem> &elems);

struct wmi_mlo_bss_entry {
    uint32_t ieee_link_id = 0;
    uint32_t mhz = 0;
    uint32_t cfreq1 = 0;
    uint32_t cfreq2 = 0;
    uint32_t phymode = 0;
};
std::vector<uint8_t> wmi_mlo_bss_params_tlvs(const uint8_t mld[6], const std::vector<wmi_mlo_bss_entry> &e);

struct wmi_mlo_mig_entry {
    uint16_t ml_peer_id = 0;
    uint16_t new_primary = 0;
};
std::vector<uint8_t> wmi_mlo_umac_mig_tlvs(uint32_t vdev_id, const std::vector<wmi_mlo_mig_entry> &e);

/* ---- events ------------------------------------------------------------------------------------- */

struct wmi_mlo_link_set_active_resp {
    int32_t status = 0;
    uint32_t ieee_form = 0;
    uint8_t mld[6] = {};
    uint32_t vdev_active = 0, vdev_inactive = 0;
    uint32_t ieee_active = 0, ieee_inactive = 0;
    uint32_t cur_active = 0, cur_inactive = 0;
};
bool wmi_mlo_link_set_active_resp_decode(const uint8_t *p, size_t n, wmi_mlo_link_set_active_resp &out,
                                         std::string *why = nullptr);
struct wmi_mlo_setup_complete {
    uint32_t pdev_id = 0;
    uint32_t status = 0;
    uint32_t max_ml_peers = 0;
};
bool wmi_mlo_setup_complete_decode(const uint8_t *p, size_t n, wmi_mlo_setup_complete &out, std::string *why = nullptr);
struct wmi_mlo_teardown_complete {
    uint32_t pdev_id = 0;
    uint32_t status = 0;
};
bool wmi_mlo_teardown_complete_decode(const uint8_t *p, size_t n, wmi_mlo_teardown_complete &out,
                                      std::string *why = nullptr);
struct wmi_mlo_ap_t2lm_evt {
    uint32_t vdev_id = 0;
    uint32_t status = 0;
    uint32_t switch_time = 0;
};
bool wmi_mlo_ap_t2lm_evt_decode(const uint8_t *p, size_t n, wmi_mlo_ap_t2lm_evt &out, std::string *why = nullptr);

struct wmi_mlo_umac_mig_evt {
    uint32_t vdev_id = 0;
    struct entry {
        uint32_t ml_peer_id = 0;
        uint32_t status = 0;
    };
    std::vector<entry> entries;
};
bool wmi_mlo_umac_mig_evt_decode(const uint8_t *p, size_t n, wmi_mlo_umac_mig_evt &out, std::string *why = nullptr);
/* The status's meaning: "success", "already migrating", ... */
const char *wmi_mlo_umac_mig_status_text(uint32_t status);

/* "mlo setup complete: pdev 0 status 0 max ML peers 8", ... ("...:
 * malformed: <why>") for the five events; "" otherwise. */
std::string wmi_mlo_event_detail(const wmi_event &e);
/* "mlo setup: pdev 0 max ML peers 4", ... for the eight commands; ""
 * otherwise. */
std::string wmi_mlo_cmd_detail(uint32_t cmd_id, const uint8_t *tlvs, size_t n);

}  // namespace host
