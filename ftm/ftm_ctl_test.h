/*
 * The factory test's CTL engine commands: the version text (100), the
 * exception table's size (207), an entry (209) and an entry's write
 * (211), the CTL information record (212, 213), the supported chains and
 * width (215), the test screen of power sets (219) and the CTL-limited
 * power of one of its configurations (221).
 *
 * The test screen is one record: 219 stores the host's request and fills
 * the power sets for the chain count of its band, which only 215 sets (2
 * and 2); 221 computes for the stored request.  A power-set index at or
 * beyond the stored sets, or a chain count beyond the array-gain table,
 * is answered with status 81 and nothing computed.  Every other answer
 * carries status 0.  This image has PHY 0 only, so the CTL PHY is PHY 0.
 * Runs on "WLAN BE" inside the unified command path; nothing is locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_VERSION_TEXT 100u
#define FTM_RSP_VERSION_TEXT 101u
#define FTM_CMD_CTL_EXC_SIZE 207u
#define FTM_RSP_CTL_EXC_SIZE 208u
#define FTM_CMD_CTL_EXC_GET 209u
#define FTM_RSP_CTL_EXC_GET 210u
#define FTM_CMD_CTL_EXC_SET 211u
#define FTM_CMD_CTL_INFO_SET 212u
#define FTM_CMD_CTL_INFO_GET 213u
#define FTM_RSP_CTL_INFO_GET 214u
#define FTM_CMD_CTL_SUPPORTED 215u
#define FTM_RSP_CTL_SUPPORTED 216u
#define FTM_CMD_CTL_CHANNS 217u
#define FTM_RSP_CTL_CHANNS 218u
#define FTM_CMD_CTL_SCREEN 219u
#define FTM_RSP_CTL_SCREEN 220u
#define FTM_CMD_CTL_TPC_DATA 221u
#define FTM_RSP_CTL_TPC_DATA 222u
#define FTM_CMD_CTL_STANDALONE 229u
#define FTM_RSP_CTL_STANDALONE 230u

#define FTM_CTL_POWER_SETS 15u
#define FTM_CTL_ARRAY_GAINS 8u

struct ftm_ctl_power_set {
    uint8_t chains, bf;
    uint16_t streams;
};
/* The test screen: the request of 219, the chain counts 215 stores and
 * the power sets. */
struct ftm_ctl_screen {
    uint8_t region, group;
    uint16_t freq, bw, selector;
    uint8_t band_code;
    uint16_t rate;
    uint8_t chains_2g, chains_5g;
    uint8_t n_sets;
    ftm_ctl_power_set sets[FTM_CTL_POWER_SETS];
    uint8_t wds;
};
const ftm_ctl_screen *ftm_ctl_screen_get(void);

void bdfVersionTextHandler(void);
void getCtlExceptionTableSizeHandler(void);
void getCtlExceptionValueHandler(void *area);
void setCtlExceptionValueHandler(void *area);
void setCtlInfoHandler(void *area);
void getCtlInfoHandler(void *area);
void getCtlSupportedInfoHandler(void *area);
/* The frequencies with CTL limits of a band: 218 {41 = 0, 612 = 14 (the
 * highest MCS), 492 the number of frequencies, 613 the list of at most
 * 100}.  This board data keeps its CTL limits as regulatory rules over
 * frequency ranges, with no per-width frequency lists, so the list it
 * answers is empty. */
#define FTM_CTL_CHANNS_MAX 100u
void getCtlSupportedChannsHandler(void *area);
void setCtlTpcTestScreenHandler(void *area);
void getCtlTpcFtmDataHandler(void *area);
/* One configuration given whole (not the screen's): 230 {41, 620
 * per-chain power, 621 total power, 604 the exception by frequency, 624
 * the group's, 625 the one applied}; 81 for chains past the array-gain
 * table. */
void getCtlTpcFtmDataStandaloneHandler(void *area);

/* Sets the handler slots of these commands. */
void ftm_ctl_register_handlers(void);
/* Forgets the test screen and the CTL information record (tests). */
void ftm_ctl_testing_reset(void);
