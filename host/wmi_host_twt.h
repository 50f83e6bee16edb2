/*
 * The host peer's TWT commands on the access point and their completions.
 *
 *   0x3E001 enable: tag 0x2D5, 19 words {pdev id (0 all MACs), station
 *           congestion timer (ms), 16 words, flags}; answered by 0x3E001;
 *   0x3E002 disable: tag 0x2D6 {pdev id, flags, reason}; 0x3E002;
 *   0x3E003 add dialog: tag 0x2D7, 22 words {vdev id, MAC (two words),
 *           dialog id, wake interval (us), mantissa, wake duration (us),
 *           SP offset (us), flags (bits 0-2 setup command, 8 broadcast,
 *           9 trigger, 10 unannounced, 11 protection), persistence,
 *           recommendation, 2 words, link bitmap, 6 words, restricted DL
 *           and UL TIDs}; 0x3E003 once the station answered or at once
 *           when refused;
 *   0x3E004 delete {vdev, MAC, dialog, persistence} (MAC all ones: every
 *           peer); 0x3E005 pause {vdev, MAC, dialog}; 0x3E006 resume
 *           {vdev, MAC, dialog, SP offset, next-TWT size 1-3};
 *   0x3E007 broadcast invite / 0x3E008 remove {vdev, MAC, broadcast id,
 *           DL and UL TID bytes}; 0x3E009 nudge {vdev, MAC, dialog,
 *           suspend (ms), next-TWT size} (logged only);
 *   0x3E00C vdev configuration {pdev id, vdev id, TWT support}.
 * Completions: 0x3E001/0x3E002 {pdev id, status}; the dialog ones {vdev,
 * MAC (two words), dialog, status}; an accepted add then an array (tag
 * 0x12) of one structure (tag 0x39C) {flags, five words}.  The decoder
 * reads nothing past the bytes it is given.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_TWT_ENABLE = 0x3E001;
constexpr uint32_t WMI_HOST_CMD_TWT_DISABLE = 0x3E002;
constexpr uint32_t WMI_HOST_CMD_TWT_ADD = 0x3E003;
constexpr uint32_t WMI_HOST_CMD_TWT_DEL = 0x3E004;
constexpr uint32_t WMI_HOST_CMD_TWT_PAUSE = 0x3E005;
constexpr uint32_t WMI_HOST_CMD_TWT_RESUME = 0x3E006;
constexpr uint32_t WMI_HOST_CMD_TWT_INVITE = 0x3E007;
constexpr uint32_t WMI_HOST_CMD_TWT_REMOVE = 0x3E008;
constexpr uint32_t WMI_HOST_CMD_TWT_NUDGE = 0x3E009;
constexpr uint32_t WMI_HOST_CMD_TWT_VDEV_CONFIG = 0x3E00C;

constexpr uint32_t WMI_HOST_TWT_ADD_BCAST = 1u << 8;
constexpr uint32_t WMI_HOST_TWT_ADD_TRIGGER = 1u << 9;
constexpr uint32_t WMI_HOST_TWT_ADD_UNANNOUNCED = 1u << 10;
constexpr uint32_t WMI_HOST_TWT_ADD_PROTECTION = 1u << 11;

/* The enable command's words: the MAC's scheduling parameters follow the
 * multi-BSSID word, the flag word ends it. */
struct wmi_twt_enable {
    uint32_t pdev_id = 0;
    uint32_t cong_ms = 0; /* station congestion timer */
    uint32_t mbss = 0;
    uint32_t slot_tu = 0; /* default slot duration; 0 keeps the MAC's parameters */
    uint32_t cong_setup = 0, cong_teardown = 0, cong_critical = 0; /* percent */
    uint32_t intf_teardown = 0, intf_setup = 0;                    /* percent */
    uint32_t min_sta_setup = 0, min_sta_teardown = 0;
    uint32_t bcast_slots = 0, min_twt_slots = 0, max_twt_sta = 0;
    uint32_t mode_check_ms = 0, add_slot_ms = 0, remove_slot_ms = 0;
    uint32_t flags = 0;
};
std::vector<uint8_t> wmi_twt_enable_tlvs(const wmi_twt_enable &e);
std::vector<uint8_t> wmi_twt_enable_tlvs(uint32_t pdev_id, uint32_t flags, uint32_t cong_ms = 0);
std::vector<uint8_t> wmi_twt_disable_tlvs(uint32_t pdev_id, uint32_t flags, uint32_t reason);

struct wmi_twt_add {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t dialog = 0;
    uint32_t interval_us = 524288;
    uint32_t mantissa = 512;
    uint32_t duration_us = 8192;
    uint32_t offset_us = 0;
    uint32_t flags = 4; /* setup command 4 */
    uint32_t persistence = 0;
    uint32_t recommendation = 0;
    uint32_t link_bitmap = 0;
    uint32_t rtwt_dl = 0;
    uint32_t rtwt_ul = 0;
};
std::vector<uint8_t> wmi_twt_add_tlvs(const wmi_twt_add &a);
/* Delete, pause, resume, invite, remove and nudge: {vdev, MAC, dialog}
 * then the command's own words. */
std::vector<uint8_t> wmi_twt_dialog_tlvs(uint32_t cmd_id, uint32_t vdev_id, const uint8_t mac[6], uint32_t dialog,
                                         std::initializer_list<uint32_t> more = {});
std::vector<uint8_t> wmi_twt_vdev_config_tlvs(uint32_t pdev_id, uint32_t vdev_id, uint32_t support);

/* "twt enable: pdev 0 flags 0x0", "twt add: vdev 0 02:..:40 dialog 1
 * interval 524288 us (mantissa 512) duration 8192 us flags 0x4", ... */
std::string wmi_twt_cmd_line(uint32_t cmd_id, const std::vector<uint8_t> &tlvs);

struct wmi_twt_completion {
    uint32_t id = 0;
    uint32_t pdev_id = 0; /* enable and disable */
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t dialog = 0;
    uint32_t status = 0;
    bool has_params = false;
    uint32_t params[6] = {}; /* flags, then five words */
};
bool wmi_twt_completion_decode(uint32_t id, const uint8_t *p, size_t n, wmi_twt_completion &out,
                               std::string *why = nullptr);
/* "twt enable complete: pdev 0 status 0 (done)"; "twt add complete: vdev
 * 0 02:0a:f5:10:20:40 dialog 1 status 0 (ok) flags 0x4101 [flow 1
 * trigger announced] interval 524288 duration 8192 ...". */
std::string wmi_twt_completion_line(const wmi_twt_completion &c);
/* The readable line of a 0x3E001-0x3E008 event, "" for any other. */
std::string wmi_twt_event_detail(const wmi_event &e);

}  // namespace host
