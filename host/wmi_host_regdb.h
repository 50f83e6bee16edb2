/*
 * The host peer's regulatory commands and the channel-list event.
 *
 *   0x3A004 set init country: tag 0x427 {pdev id (1-based, 0 all),
 *           selector type (0 two characters, 1 country number, 2 domain
 *           code), value}; answered by 0x3A001 per pdev;
 *   0x3A001 channel list: tag 0x261 (56 bytes) {pdev id, 0, alpha2 (two
 *           bytes, two zero bytes), status, country id, domain code, DFS
 *           region, PHY bitmap, minimum and maximum bandwidth of 2.4 GHz,
 *           of 5 GHz, the 2.4 GHz and the 5 GHz rule counts}, then an
 *           array (tag 0x12) of 16-byte rule TLVs (tag 0x260) {start |
 *           end << 16, maximum bandwidth | power << 16 | gain << 24,
 *           flags}.
 * The decoder reads nothing past the bytes it is given.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_SET_INIT_COUNTRY = 0x3A004;
constexpr uint32_t WMI_HOST_EVT_REG_CHAN_LIST = 0x3A001;
constexpr uint16_t WMI_HOST_TAG_SET_INIT_COUNTRY = 0x427;
constexpr uint16_t WMI_HOST_TAG_REG_CHAN_LIST = 0x261;
constexpr uint16_t WMI_HOST_TAG_REG_RULE = 0x260;

std::vector<uint8_t> wmi_set_init_country_tlvs(uint32_t pdev_id, uint32_t cc_type, uint32_t cc_value);

struct wmi_reg_rule {
    uint16_t start = 0, end = 0, max_bw = 0;
    uint8_t power = 0, gain = 0;
    uint16_t flags = 0;
};
struct wmi_reg_chan_list {
    uint32_t pdev_id = 0;
    char alpha2[3] = {};
    uint32_t status = 0, country_id = 0, domain_code = 0, dfs_region = 0, phy_bitmap = 0;
    uint32_t min_bw_2g = 0, max_bw_2g = 0, min_bw_5g = 0, max_bw_5g = 0, n_2g = 0, n_5g = 0;
    std::vector<wmi_reg_rule> rules;
};
bool wmi_reg_chan_list_decode(const uint8_t *p, size_t n, wmi_reg_chan_list &out, std::string *why = nullptr);
std::string wmi_reg_chan_list_line(const wmi_reg_chan_list &r);
/* The extended channel list 0x3A003: tag 0x3AA (312 bytes) {pdev id, 0,
 * alpha2, status, country id, domain code, DFS region, PHY bitmap, four
 * bandwidths, the 2.4 and 5 GHz rule counts, the 6 GHz superdomain, then
 * nine words each of 6 GHz rule counts, minimum and maximum bandwidths and
 * domain codes by client type and power mode}, an array of 2.4/5 GHz rule
 * TLVs 0x260 and an array of 6 GHz rule TLVs 0x3AB {start | end << 16,
 * bandwidth | power << 16 | gain << 24, flags | PSD flag << 16 | PSD <<
 * 24}. */
constexpr uint32_t WMI_HOST_EVT_REG_CHAN_LIST_EXT = 0x3A003;
struct wmi_reg_rule_6g {
    uint16_t start = 0, end = 0, max_bw = 0;
    uint8_t power = 0, psd_flag = 0;
    int8_t psd = 0;
};
struct wmi_reg_chan_list_ext {
    wmi_reg_chan_list base;
    uint32_t superdomain = 0;
    uint32_t n_6g[9] = {};
    std::vector<wmi_reg_rule_6g> rules_6g;
};
bool wmi_reg_chan_list_ext_decode(const uint8_t *p, size_t n, wmi_reg_chan_list_ext &out, std::string *why = nullptr);
/* One readable line of 0x3A001 or 0x3A003; "" for any other event. */
std::string wmi_regdb_event_detail(const wmi_event &e);

}  // namespace host
