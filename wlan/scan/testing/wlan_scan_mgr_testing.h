/*
 * Test seams of the scan manager and scheduler: forgetting the module
 * contexts, which live in the soc arena, when a test lays the arenas out
 * afresh.
 */
#pragma once

/* The scan manager's context is gone (wlan_scan_mgr_get answers null). */
void wlan_scan_mgr_forget(void);
/* The scan scheduler's context is gone (wlan_scan_sch_get_ctx answers
 * null). */
void wlan_scan_sch_forget(void);
