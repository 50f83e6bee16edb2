/*
 * The operating modes of a WLAN vdev, which rate control reads as well as
 * the WLAN layer.
 */
#pragma once

/*
 * ic_opmode: the vdev's operating mode, the one numbering of the vdev
 * record.  The host's vdev types (AP 1, STA 2, IBSS 3, monitor 4) enter
 * through create, which translates them; the WAL numbers its vdev types
 * otherwise (AP 0, STA 1, IBSS 2, monitor 3), and create translates again
 * when it attaches the WAL vdev.  Every reader of the record, the WMI
 * event builders included, compares against these names.
 */
#define WLAN_IC_OPMODE_IBSS 0u
#define WLAN_IC_OPMODE_STA 1u
#define WLAN_IC_OPMODE_AP 2u
#define WLAN_IC_OPMODE_MONITOR 3u
