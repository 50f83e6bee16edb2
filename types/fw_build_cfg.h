/*
 * The limits that differ between the integrated-radio build and the
 * attached-radio build of the one WLAN program.
 *
 * FW_ATTACHED_BUILD is 1 in every compile of the attached-radio image: its
 * own code, the sources the integrated family compiles a second time for
 * it because their records take these limits (cmake/layers.cmake,
 * FW_EXT_SECOND_SRCS) and everything linked with them (tests, benchmarks,
 * fuzz targets).  Everywhere else it is 0.  A record sized by a limit here
 * is laid out only by the sources that compile in both forms.
 */
#pragma once

#ifndef FW_ATTACHED_BUILD
#define FW_ATTACHED_BUILD 0
#endif

/* Per-user status TLVs (tag 279) a PPDU's receive status records: their
 * user records, peers and MPDU tables. */
#if FW_ATTACHED_BUILD
#define WAL_RX_STATUS_USERS 8u
#else
#define WAL_RX_STATUS_USERS 4u
#endif
