// The attached chip's RU allocation decoder with any request record: the
// codes, subchannel count, format, centre words, selection and requested
// positions as the PHY/RF layer passes them on (some from the host's
// factory-test tone plans).  The decoder never reads past the request or
// writes past the response (both exactly their size here), writes at most
// 37 entries and leaves the response untouched when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ext_radio/phydev/phydev_lumox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> req(new uint8_t[PHY_RU_REQ_BYTES]);
    std::unique_ptr<uint8_t[]> rsp(new uint8_t[PHY_RU_RSP_BYTES]);
    memset(req.get(), 0, PHY_RU_REQ_BYTES);
    memcpy(req.get(), data, size < PHY_RU_REQ_BYTES ? size : PHY_RU_REQ_BYTES);
    memset(rsp.get(), 0xEE, PHY_RU_RSP_BYTES);
    phyRuAllocDecode_lumox(req.get(), rsp.get());
    /* A refused request leaves the response as it was. */
    const bool refused = req[220] > 4 || (uint32_t)(req[240] | req[241] << 8 | req[242] << 16 | req[243] << 24) > 37;
    if (refused)
        for (uint32_t i = 0; i < PHY_RU_RSP_BYTES; i++)
            if (rsp[i] != 0xEE)
                abort();
    return 0;
}
