/*
 * The host's CFR unit test (module 9 of 0x1F003): the host fills a capture
 * filter command piece by piece (its pdev fields, then per filter group
 * the group's valid mask, TA and RA addresses and masks and the extra
 * filter fields) and then sends it for a MAC.  Every sub-command takes an
 * exact argument count (the sub-command included); a count that differs,
 * a sub-command past the table, a group id above 15 or a MAC id at or
 * above the soc's MAC count is refused with its log and changes nothing.
 * Runs in "WLAN BE" through the unit-test dispatcher.
 */
#pragma once

#include <cstdint>

/* Sub-commands (args[0]) and their exact argument counts. */
#define WLAN_CFR_UT_FILTER 0u /* sub, wmi_pdev_id, filter_type, capture_interval, capture_duration */
#define WLAN_CFR_UT_GROUP 1u  /* sub, group id, valid mask */
#define WLAN_CFR_UT_TA 2u     /* sub, group id, TA 31-0, TA 47-32, mask 31-0, mask 47-32 */
#define WLAN_CFR_UT_RA 3u     /* sub, group id, RA 31-0, RA 47-32, mask 31-0, mask 47-32 */
#define WLAN_CFR_UT_EXTRA 4u  /* sub, group id, bw_nss, second filter byte, mgmt, ctrl, data subtypes */
#define WLAN_CFR_UT_SEND 5u   /* sub, MAC id, 1 clear the command after sending, 0 keep it */
#define WLAN_CFR_UT_SUBCMDS 6u

#define WLAN_CFR_UT_GROUPS 16u /* filter group ids 0 to 15 */

/* Results (the exit log's status). */
#define WLAN_CFR_UT_OK 0u
#define WLAN_CFR_UT_ERR_ARGS 1u
#define WLAN_CFR_UT_ERR_SUBCMD 2u
#define WLAN_CFR_UT_ERR_GROUP 3u
#define WLAN_CFR_UT_ERR_MAC 4u

struct wlan_cfr_ut_group {
    uint32_t filter_group_id;
    uint32_t filter_set_valid_mask; /* bits 0-8: TA, TA mask, RA, RA mask, bw/NSS, byte 2, mgmt, ctrl, data */
    uint32_t ta_addr[2];            /* mac_addr31to0, mac_addr47to32 */
    uint32_t ta_mask[2];
    uint32_t ra_addr[2];
    uint32_t ra_mask[2];
    uint32_t bw_nss_filter; /* bits 0-5; the second filter byte in bits 16-23 */
    uint32_t mgmt_subtype_filter;
    uint32_t ctrl_subtype_filter;
    uint32_t data_subtype_filter;
};

/* The filter command the sub-commands fill. */
struct wlan_cfr_ut_filter_cmd {
    uint32_t wmi_pdev_id;
    uint32_t filter_type;         /* bits 0-6 */
    uint32_t capture_interval;    /* 24 bits */
    uint32_t capture_duration;    /* 24 bits */
    uint32_t filter_group_bitmap; /* 17 bits; bit g: group g is configured */
    wlan_cfr_ut_group groups[WLAN_CFR_UT_GROUPS];
};

/* Module 9's handler; returns the status it logs on exit. */
uint32_t CFR_UNIT_TEST_CMD(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
/* The unit-test table's form of it. */
void wlan_cfr_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* The command being filled, and the number of commands sent so far. */
const wlan_cfr_ut_filter_cmd *wlan_cfr_ut_filter_cmd_get(void);
uint32_t wlan_cfr_ut_sent_count(void);
/* Clears the command being filled. */
void wlan_cfr_ut_reset(void);
