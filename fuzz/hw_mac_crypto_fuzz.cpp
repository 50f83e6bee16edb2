// libFuzzer target: frames of the air through the MAC's crypto engine.
//
// Input: a suite byte (its value modulo 4 picks CCMP-128, CCMP-256,
// GCMP-128 or GCMP-256), then the frame.  The engine opens the frame with
// a fixed key of that suite; what it opens must seal back to the very
// bytes that came (the MIC and ciphertext are the key's and the packet
// number's alone), what it refuses must be left as it came.  Then the
// input is sealed as a frame to send and must open back to itself (when
// its security header has the Ext IV bit), and the
// whole receive path (the key search finds no table here) takes the frame.
// A crash, an overread under the sanitizers or a broken property aborts
// (a finding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hw/hw_mac_crypto.h"

namespace {

using namespace hw_mac_crypto;

const suite kSuites[4] = {suite::ccmp128, suite::ccmp256, suite::gcmp128, suite::gcmp256};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    key k;
    k.s = kSuites[data[0] & 3u];
    for (size_t i = 0; i < sizeof(k.bytes); i++)
        k.bytes[i] = (uint8_t)(0x30 + i);
    const std::vector<uint8_t> in(data + 1, data + size);

    std::vector<uint8_t> f = in;
    const rx_result r = open(k, f);
    if (r == rx_result::ok) {
        if (f.size() + mic_len(k.s) != in.size() || !seal(k, f) || f != in)
            abort();
    } else if (f != in) {
        abort();
    }

    std::vector<uint8_t> t = in;
    if (seal(k, t)) {
        const size_t h = mac_hdr_len(in.data(), in.size());
        if (t.size() != in.size() + mic_len(k.s))
            abort();
        /* Opened back, unless its header lacks the Ext IV bit. */
        if ((in[h + 3] & EXT_IV) && (open(k, t) != rx_result::ok || t != in))
            abort();
    } else if (t != in) {
        abort();
    }

    std::vector<uint8_t> d = in;
    const rx_info i = decipher(d);
    if (i.r != rx_result::ok && d != in)
        abort();
    (void)rx_accept(i);
    return 0;
}
