// The access point the ranging end-to-end tests range from, as wlanhost
// script lines: up on 5180 MHz at 80 MHz with two streams and its own peer
// made, after the radio's set-up lines (pdev parameters) when given; with
// the air's FTM responder placed the given distance away (with its answer
// options when given), joined to it and made its peer.
#pragma once

#include <string>

namespace rtt_ap {

inline std::string up(const std::string &ap, const std::string &radio = "")
{
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n" +
           radio + "vdev create 0 ap mac=" + ap +
           "\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev up 0 bssid=" +
           ap + "\npeer create 0 " + ap + "\n";
}

inline std::string with_responder(const std::string &ap, const std::string &air, unsigned metres,
                                  const std::string &radio = "", const std::string &answers = "")
{
    return up(ap, radio) + "air place " + air + " ftm=responder distance=" + std::to_string(metres) + answers +
           "\nair join 0 " + air + " " + ap + "\npeer create 0 " + air + "\n";
}

}  // namespace rtt_ap
