// The attached radio's ranging rate word with any rate fields a host's
// ranging request carries: the 16-bit rate code and the rate-parameter
// word (guard interval, bandwidth index in bits 21-23, whatever else).
// The look-up never stops the image and never reads past the table; a
// bandwidth index above 320 MHz gives 0 with the out word untouched; a
// stored word is a table row's of the code's preamble for the request's
// guard interval, and the result is then the code's low five bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ext_radio/wal/wal_rate_ext.h"
#include "ext_radio/whal/whal_rtt_ext.h"
#include "phy/wal_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t in[6] = {};
    memcpy(in, data, size < sizeof in ? size : sizeof in);
    whal_rtt_frame f{};
    f.rate_code = static_cast<uint16_t>(in[0] | in[1] << 8);
    f.rate_params = static_cast<uint32_t>(in[2] | in[3] << 8 | in[4] << 16 | (uint32_t)in[5] << 24);
    constexpr uint32_t kUntouched = 0xA5A5A5A5u;
    uint32_t out = kUntouched;
    const uint32_t r = whal_rtt_rate_word(&f, &out);
    const uint32_t bw = wal_rc_flags_bw(f.rate_params);
    if (bw > WAL_RATE_BW_320 && (r != 0 || out != kUntouched))
        abort();
    if (out == kUntouched) {
        if (r != 0)
            abort();
        return 0;
    }
    if (r != (f.rate_code & 31u))
        abort();
    /* Some row of the code's preamble holds the word for the GI. */
    const uint32_t gi = wal_rc_flags_gi(f.rate_params);
    bool found = false;
    for (uint32_t i = 0; i <= WAL_RATE_EXT_LAST_RIX && !found; i++) {
        const wal_rate_row &row = wal_rate_table_ext.rows[i];
        found = wal_rc_preamble(row.rate_code) == wal_rc_preamble(f.rate_code) && row.kbps[gi] == out;
    }
    if (!found)
        abort();
    /* A null out word gives the same result. */
    if (whal_rtt_rate_word(&f, nullptr) != r)
        abort();
    return 0;
}
