// libFuzzer target: H2T messages into the PCIe-radio image's HTT endpoint
// on HTC, which must never stop the image nor read past a message: any
// type (ring set-up, ring selection, flow-search set-up and operation,
// FISA, 3-tuple, statistics, transmit latency, the version request and
// unknown types), of any length and field value, with the host's ring and
// table addresses as they come, is handled or dropped; every request the
// pdev's thread gets is run by WAL there.
// Input: records {control byte (bit 0: a soc of two pdevs from here on,
// bit 1: firmware mode 1 for this record), length byte, that many message
// bytes}; a record past the end of the input is cut to what is left.  Each
// input starts from a fresh HTT with the endpoint connected; after each
// record the pdev thread's messages run and the T2H sends complete.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/pcie_htt_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    htt_rig::rig r;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t ctl = data[at];
        size_t len = data[at + 1];
        at += 2;
        if (len > size - at)
            len = size - at;
        if (ctl & 1) {
            wal_htt_soc.exists = 1;
            wal_htt_soc.pdev_count = 2;
        }
        plat_ctx.fw_mode = (ctl & 2) ? 1 : 0;
        r.h2t(std::vector<uint8_t>(data + at, data + at + len));
        plat_ctx.fw_mode = 0;
        at += len;
        r.rt0.drain();
        for (int round = 0; round < 4; round++)
            if (r.t2h().empty())
                break;
    }
    return 0;
}
