/*
 * The vdev manager's developer test entry: test commands that poke vdev
 * features directly (a developer's bench, not the host's interface).
 */
#pragma once

#include <cstdint>

/* Test numbers (the first argument). */
#define WLAN_VDEV_CFG_TEST_NO_NULL_TO_AP 0u /* args[1]: no_null_to_ap_bitmap, args[2]: enable */
#define WLAN_VDEV_CFG_TEST_SW_RETRY 1u      /* exactly {1, ac, type, threshold}, vdev not up */
#define WLAN_VDEV_CFG_TEST_AGGR_SIZE 2u     /* args[1]: subframes, args[2]: access category */
#define WLAN_VDEV_CFG_TEST_PEER_TID_QOS 3u  /* args[1]: 0xFFFFFFFF disables the per-peer per-TID QoS */
#define WLAN_VDEV_CFG_TEST_ACTIVE_LINKS 8u  /* args[1]: the ML BSS's active link bitmap, args[2]: anchor (255) */
#define WLAN_VDEV_CFG_TEST_PF_LOG 15u       /* args[1]: the WMI page-fault log switch */
#define WLAN_VDEV_CFG_TEST_MIN_REQ_DUR 17u  /* args[1]: low 16 bits, both bands' minimum request duration (µs) */
#define WLAN_VDEV_CFG_TEST_CHAN_SWITCH 18u  /* args[1]: every MAC's channel-switch time (µs, at most 102400) */
#define WLAN_VDEV_CFG_TEST_CHAN_QUOTA 19u   /* args[1]: the vdev's channel quota, args[2]: MHz of the other home */
#define WLAN_VDEV_CFG_TEST_MCC_LL 20u       /* args[1]: non-zero enables multi-channel low latency */
#define WLAN_VDEV_CFG_TEST_BW 21u           /* args[1]: the host's channel width, args[2], args[3]: link id */
/* The per-peer per-TID QoS value that disables it. */
#define WLAN_VDEV_CFG_TEST_QOS_DISABLE 0xFFFFFFFFu
#define WLAN_VDEV_CFG_TEST_MAX 22u

/* Runs test args[0] on vdev_id with args[1..nargs-1].  A missing vdev logs
 * "wlan_vdev_config_test: vdev is NULL"; no argument, a test above 22 and
 * tests 4, 5, 6, 10, 13, 14 and 16 do nothing.  Arguments a test reads but
 * the caller did not give are 0.  0 ran, 14 refused (the numbers without a
 * test, out-of-range values, a test's state it cannot run in). */
uint32_t wlan_vdev_config_test(uint32_t nargs, const uint32_t *args, uint32_t vdev_id);
/* The WMI page-fault log switch the tests set. */
uint32_t wlan_vdev_cfg_test_pf_log(void);
