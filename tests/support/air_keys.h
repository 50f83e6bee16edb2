// tshark's view of frames the MAC sealed with a key the host installed:
// the key bytes wlanhost's `vdev key` installs by default and the
// decryption preferences that hand them to tshark as a temporal key.
#pragma once

#include <string>

namespace test_support {

/* The first len key bytes `vdev key` installs (0x30, 0x31, ...) in hex. */
inline std::string vdev_key_hex(unsigned len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; i++) {
        s += digits[((0x30 + i) >> 4) & 15];
        s += digits[(0x30 + i) & 15];
    }
    return s;
}

/* tshark options that decipher with temporal key tk (hex). */
inline std::string tshark_tk_opts(const std::string &tk)
{
    return " -o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"tk\",\"" + tk + "\"'";
}

}  // namespace test_support
