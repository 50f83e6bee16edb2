// libFuzzer target of the host's FIPS test command (0x4017): any bytes as
// the command's TLV stream, checked by the WMI parser against the image's
// definition in a heap block of exactly its length, then read by the
// command's own parser.  A request it lets run must name whole blocks that
// the command carries (every byte is read here, so that a length past the
// array is an overread), an engine and a key length the engine takes; a
// request answered with a status must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "wlan/wlan_dev_fips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)once;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
    memcpy(buf.get(), data, size);
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(
            buf.get(), static_cast<uint32_t>(size), static_cast<uint32_t>(size), WMI_PDEV_FIPS_CMDID, &tlvs) != 0 ||
        tlvs == nullptr)
        return 0;
    wlan_fips_req req;
    whal_fips_status status;
    const wlan_fips_verdict v = wlan_fips_cmd_parse(tlvs, &req, &status);
    if (v == WLAN_FIPS_RUN) {
        if (status != WHAL_FIPS_OK || req.data_len % WHAL_FIPS_BLOCK_BYTES != 0 || req.data_len > WLAN_FIPS_DATA_MAX ||
            req.engine > WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1 ||
            (req.key_len != WHAL_FIPS_AES_KEY_LEN_128 && req.key_len != WHAL_FIPS_AES_KEY_LEN_256))
            abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < req.data_len; i++)
            sum = sum + req.data[i];
        (void)sum;
    } else if (v == WLAN_FIPS_ANSWER && status == WHAL_FIPS_OK) {
        abort();
    }
    return 0;
}
