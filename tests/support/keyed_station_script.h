// The opening of a wlanhost script that many end-to-end tests share: an
// access point on 5180 MHz (vdev 0, 02:0a:f5:10:20:31, beaconing) with one
// QoS station (02:0a:f5:10:20:40) placed on the air, joined, associated
// with its pairwise key installed (the key's TQM update waited for) and
// authorised.
#pragma once

namespace e2e_scripts {

inline const char *const kApWithKeyedStation = "wlan up\n"
                                               "wmi init vdevs=16 peers=512\n"
                                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                               "vdev start 0 freq=5180 width=80\n"
                                               "vdev beacon 0\n"
                                               "peer create 0 02:0a:f5:10:20:31\n"
                                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                               "air place 02:0a:f5:10:20:40\n"
                                               "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                               "peer create 0 02:0a:f5:10:20:40\n"
                                               "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                                               "vdev key 0 02:0a:f5:10:20:40\n"
                                               "log grep wal_tqm_setkey_update_sync_cb_fu\n"
                                               "peer set 0 02:0a:f5:10:20:40 3 1\n";

}  // namespace e2e_scripts
