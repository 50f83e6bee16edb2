// libFuzzer target: a datagram from a program on the live link
// (wlanhost --air-socket), read as the air socket reads it, and the frame
// it carries taken as the host peer takes a frame of the air: its
// transmitter, the CH_AIR payload that puts it on the air, the words a
// received data frame prints as, and the answer an access point gives a
// management request.
//
// A datagram taken must give a frame the air carries (10 to 7991 bytes,
// behind a radiotap header that fits the datagram) and a payload of the
// frame's size plus its head; anything else aborts (a finding), as does a
// sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/air_dgram.h"
#include "host/rx_data_describe.h"
#include "host/wlan_bss_ies.h"
#include "hostlink/hostlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::air_dgram_in f;
    if (host::air_dgram_parse(data, size, &f) != host::air_dgram_refusal::none)
        return 0;
    if (f.frame.size() < host::AIR_DGRAM_FRAME_MIN || f.frame.size() > host::AIR_DGRAM_FRAME_MAX ||
        f.radiotap_len < 8 || f.radiotap_len + f.frame.size() > size)
        abort();
    uint8_t ta[6];
    (void)host::air_frame_ta(f.frame, ta);
    const std::vector<uint8_t> send = host::air_dgram_send(f, f.mhz != 0 ? f.mhz : 5180);
    const size_t head = send.empty() ? 0 : send[0] == hostlink::AIR_SEND_PHY ? 7 + hostlink::AIR_RX_PHY_BYTES : 7;
    if (send.size() != head + f.frame.size())
        abort();
    (void)host::rx_data_describe(f.frame.data(), f.frame.size());
    host::wlan_bss b;
    b.chan_mhz = f.mhz != 0 ? f.mhz : 5180;
    b.width_mhz = (f.frame[0] & 1u) != 0 ? 80 : 20;
    b.wmm = (f.frame[0] & 2u) != 0;
    const uint8_t bssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
    std::string what, why;
    (void)host::wlan_mgmt_answer(b, f.frame, bssid, 1, -1, 1, &what, &why);
    return 0;
}
