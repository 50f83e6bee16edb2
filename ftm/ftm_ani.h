/*
 * The factory test's ANI command (233: 668 the ANI mode, 166 the PHY,
 * 669 the timer's period in milliseconds), answered 234 {166: PHY,
 * 41: status}.
 *
 * Mode 1 switches ANI on (pdev parameter 10 = 1) and answers 1; mode 2
 * starts the factory ANI timer with the period and answers its result (2
 * started, 1 when ANI is off); mode 3 stops it, switches ANI off and
 * answers the timer's result (3) with nine values of the polls the timer
 * counted: 670 the number of polls n, then each over n (integer division,
 * 0 without polls): 673 the OFDM level, 674 the listen time (ms), 675,
 * 676 and 677 the OFDM, L-SIG and CCK PHY errors, 671 the weighted error
 * rate; then 672 and 678 the lowest and highest level seen.  A report
 * starts the statistics afresh.  Any other mode is answered 4.  A PHY
 * that is not active is answered with command status 73.
 *
 * Runs on the thread of the test commands; the switch and timer
 * operations of modes 1 to 3 run on "WLAN RT0" (wal_phy_thread_call), the
 * thread whose list holds the ANI poll timer and on which the channel
 * changes and the pdev parameters run, and the command waits for them.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_ANI 233u
#define FTM_RSP_ANI 234u
#define FTM_ANI_MODE_ON 1u
#define FTM_ANI_MODE_START 2u
#define FTM_ANI_MODE_STOP 3u

void ftm_ani_handler(void *area);
