// libFuzzer target of the ranging elements a peer sends: byte 0 picks the
// frame's kind (bits 0-1: FTM request, FTM, protected FTM request, LMR),
// bytes 1-3 the bandwidth index, preamble and phy mode of a
// format-and-bandwidth code, and the rest is the frame body from its
// category byte on (after a 24-byte header for an LMR).  The body sits in
// a heap block of exactly its length, so that a read past it is a
// finding.  The Ranging Parameters element found in it is checked,
// searched for each subelement and logged for both roles; a TB
// subelement found is checked on its own; an FTM Parameters element at
// the elements' start is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_ftm_init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    const uint32_t kind = data[0] & 3u;
    uint32_t err = 0;
    const uint32_t code = wlan_rtt_get_11az_ftm_chnl_code(data[1], data[2], data[3], &err);
    if (code > 63 || (err && code != 0))
        abort();
    const size_t n = size - 4;
    uint8_t *body = static_cast<uint8_t *>(malloc(n != 0 ? n : 1));
    memcpy(body, data + 4, n);
    if (kind == 3) {
        (void)wlan_rtt_11az_log_lmr(body, (uint32_t)n);
        free(body);
        return 0;
    }
    if (n >= 2) {
        static const uint8_t cats[3][2] = {{4, 32}, {4, 33}, {34, 1}};
        body[0] = cats[kind][0];
        body[1] = cats[kind][1];
    }
    const uint8_t *e = wlan_rtt_get_ranging_params_ie(body, (uint32_t)n);
    if (e != nullptr) {
        if (e < body || e + 2 + e[1] > body + n)
            abort();
        if (e[1] + 2u > 10u)
            (void)wlan_rtt_11az_check_ranging_param_sub_ie_len(e);
        for (uint32_t id = 0; id < 4; id++) {
            uint32_t len = 0;
            const uint8_t *s = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(e, id, &len);
            if (s == nullptr)
                continue;
            if (s + 2 + len > e + 2 + e[1])
                abort();
            if (id == 1)
                (void)wlan_rtt_11az_check_tb_sub_elem(s);
        }
        log_ranging_param(e, 1);
        log_ranging_param(e, 2);
    }
    const uint32_t fixed = kind == 1 ? 20u : 3u;
    if (n > fixed) {
        rtt_ftm_params f;
        (void)rtt_ftm_params_read(body + fixed, (uint32_t)(n - fixed), &f);
    }
    free(body);
    return 0;
}
