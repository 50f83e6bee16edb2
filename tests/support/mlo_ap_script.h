// The wlanhost script of a multi-link access point over the two images of
// `wlanhost --mlo`: one MLD (02:4d:4c:44:00:07) with link 0 on 5180 MHz
// (02:4d:4c:44:00:31, image 0) and link 1 on 2437 MHz (02:4d:4c:44:00:41,
// image 1), each link naming the other as its partner, both up with their
// BSS peers.  beacon is the template step between the starts and the ups.
#pragma once

#include <string>

namespace test_support {

inline std::string mlo_two_link_ap_script(const std::string &beacon = "vdev beacon 0")
{
    return "wlan up\nwmi init vdevs=16 peers=512\nmlo setup 0\nmlo ready 0\n"
           "@0 vdev create 0 ap mac=02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07\n"
           "@1 vdev create 0 ap mac=02:4d:4c:44:00:41 mld=02:4d:4c:44:00:07\n"
           "@0 vdev start 0 freq=5180 width=80 mlo=3 partner=02:4d:4c:44:00:41 partner_link=1\n"
           "@1 vdev start 0 freq=2437 width=20 mlo=1 partner=02:4d:4c:44:00:31 partner_link=0\n" +
           beacon +
           "\n"
           "@0 vdev up 0 bssid=02:4d:4c:44:00:31\n@1 vdev up 0 bssid=02:4d:4c:44:00:41\n"
           "@0 peer create 0 02:4d:4c:44:00:31\n@1 peer create 0 02:4d:4c:44:00:41\n";
}

}  // namespace test_support
