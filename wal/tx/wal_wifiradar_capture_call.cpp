/*
 * The capture request a WiFi-radar calibration's end built (see
 * wal_wifiradar.h): this image runs no capture, and the entry takes the
 * request and does nothing more.  It sits in a file of its own so that a
 * test can link its own entry ahead of the WAL's library.
 */
#include "wal/wal_wifiradar.h"

void wal_wifiradar_capture_request(uint32_t mac_id, const phyrf_wr_capture_req *req) { (void)mac_id, (void)req; }
