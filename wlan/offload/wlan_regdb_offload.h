/*
 * The regulatory database offload: the rules of a country, as the PHY/RF
 * layer's regulatory database holds them, reported to the host.
 *
 * 0x3A004 set init country {pdev id (1-based, 0 every pdev), selector
 * type, value}: type 0 two characters in the low bytes, 1 a country code
 * number, 2 a regulatory domain code; any other type is logged and
 * nothing is sent.  Each selected pdev's rules go out as event 0x3A001:
 * TLV 0x261 (56 bytes) {pdev id, 0, alpha2, status, country id, domain
 * code, DFS region, PHY bitmap, minimum and maximum bandwidths of 2.4 and
 * 5 GHz, 2.4 GHz and 5 GHz rule counts}, then an array of 16-byte rule
 * TLVs 0x260 {start | end << 16, maximum bandwidth | power << 16 | gain
 * << 24, flags}; 64 + 16 x rules bytes.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

#define WLAN_REGDB_CC_ALPHA2 0u
#define WLAN_REGDB_CC_NUMBER 1u
#define WLAN_REGDB_CC_DOMAIN 2u
/* The most rules of 2.4 and 5 GHz together the plain event carries. */
#define WLAN_REGDB_PLAIN_MAX_RULES 19u

/* Logs the registration, announces services 117, 295, 323, 336, 352 and
 * 393 and registers the regulatory command table; called once by the WLAN
 * start-up. */
void wlan_regdb_register(wlan_ctx *dev);
const wmi_dispatch_tbl *wlan_regdb_wmi_tbl_get(void);
/* The regulatory init of MAC mac_id at the host's WMI init: the
 * channel-prioritisation variant when chan_prio is set. */
void wlan_regdb_init(wlan_ctx *dev, uint32_t mac_id, uint32_t chan_prio);
/* Regulatory inits run for MAC mac_id, and the variant of the last
 * (1 channel prioritisation). */
uint32_t wlan_regdb_init_count(uint32_t mac_id, uint32_t *last_variant);

/* Sends the rules of the country to the host (0x3A001) and makes its DFS
 * region the MAC's DFS domain: 0, -1 (refused selector, database failure,
 * more than WLAN_REGDB_PLAIN_MAX_RULES rules, no pdev) or 2 (no buffer). */
int32_t wlan_regdb_send_reg_rules(uint32_t mac_id, uint32_t get_type, uint32_t cc_type, uint32_t cc_value);

/* The extended channel list (0x3A003) in place of the plain one: TLV 0x3AA
 * (312 bytes) {pdev id, 0, alpha2, status, country id, domain code, DFS
 * region, PHY bitmap, the four 2.4/5 GHz bandwidths, the 2.4 and 5 GHz rule
 * counts, the 6 GHz superdomain, then per client type (access point,
 * default client, subordinate client) and power mode (LPI, SP, VLP) the
 * rule counts, minimum and maximum bandwidths and domain codes, nine words
 * each}, an array of the 2.4/5 GHz rule TLVs 0x260 and an array of the
 * 6 GHz rule TLVs 0x3AB (16 bytes: {start | end << 16, maximum bandwidth |
 * power << 16 | gain << 24, flags | PSD flag << 16 | PSD << 24}). */
extern uint8_t g_wlan_regdb_ext_event;
int32_t wlan_regdb_send_reg_rules_ext(uint32_t mac_id, uint32_t get_type, uint32_t cc_type, uint32_t cc_value);
/* The default rules of MAC mac_id at the host's WMI init: of the OTP's
 * domain pair when valid, else of the board data's country, else none
 * (logged, -1); the extended event when selected. */
int32_t wlan_regdb_send_default_rules(uint32_t mac_id);
/* Resolves the 6 GHz rules of the country last sent for MAC mac_id (the
 * programmed one before any) into the regulatory database's 6 GHz caches,
 * which the AFC checks read: the database's status. */
uint32_t wlan_regdb_resolve_6g_rules(uint32_t mac_id);
/* Forgets the countries last sent (a fresh soc). */
void wlan_regdb_reset(void);

/* 0x3A001 (registered, not acted on) and 0x3A004; 0x3A005 is the AFC
 * side's (wlan_regdb_afc.h). */
void wlan_regdb_chan_list_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_regdb_set_init_country_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
