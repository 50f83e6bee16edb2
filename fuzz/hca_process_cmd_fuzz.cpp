// libFuzzer target of the component routing: any command id with any
// block reaches processCmd of the baseband or the transceiver object,
// whose sub-components are fakes that take the loaded arguments.  Every
// id must get an answer without a read past the block (the block sits in
// a heap allocation of exactly its length) or a stop.
//
// Input: byte 0 bit 0 the object (0 baseband, 1 transceiver), bytes 1-4
// the id (little-endian), the rest the block.  The board data's channel
// test takes a channel record's address in its first word; the target
// points that word at a record of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_ProcessCmd.h"
#include "types/wal_channel.h"

namespace {

/* A sub-component that checks what the routing hands it. */
template <class Base>
class fake final : public Base {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *) override
    {
        if (n == 0 || nargs > HCA_OP_ARGS)
            abort();
        uint32_t x = n;
        for (uint32_t i = 0; i < HCA_OP_ARGS; i++)
            x ^= a[i];
        return x;
    }
    uint32_t alloc(uint32_t) { return 0; }
};
class fake_dfs final : public HcaHwComponentBb_Dfs {
public:
    uint32_t alloc(uint32_t) override { return 0; }
};
class fake_cal final : public HcaHwComponentTrx_cal {
public:
    fake_cal()
    {
        calSms = new fake<HcaHwSubComponent>;
        paprd = new fake<HcaHwSubComponent>;
    }
};

struct objects {
    HcaHwComponentBb bb;
    HcaHwComponentTrx trx;
    objects()
    {
        bb.ani = new fake<HcaHwComponentBb_ani>;
        bb.rtt = new fake<HcaHwComponentBb_rtt>;
        bb.pcssIf = new fake<HcaHwComponentBb_pcssIf>;
        bb.reset = new fake<HcaHwComponentBb_reset>;
        bb.phy = new fake<HcaHwComponentBb_phy>;
        bb.spectral = new fake<HcaHwComponentBb_spectral>;
        bb.debug = new fake<HcaHwComponentBb_debug>;
        bb.spurMit = new fake<HcaHwComponentBb_spurMit>;
        bb.Dfs = new fake_dfs;
        trx.config = new fake<HcaHwSubComponent>;
        trx.btcoex = new fake<HcaHwSubComponent>;
        trx.efuse = new fake<HcaHwSubComponent>;
        trx.femCtrl = new fake<HcaHwSubComponent>;
        trx.tpc = new fake<HcaHwSubComponent>;
        trx.xtalCal = new fake<HcaHwSubComponent>;
        trx.ftmIf = new fake<HcaHwSubComponent>;
        trx.cal = new fake_cal;
        trx.calDb = new fake<HcaHwSubComponent>;
        trx.bdf = new fake<HcaHwSubComponent>;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static objects *o = new objects;
    static wal_channel chan = {5180, 5180, 0, 0, 0, 0};
    if (size < 5)
        return 0;
    uint32_t id = 0;
    memcpy(&id, data + 1, 4);
    const size_t n = size - 5;
    std::unique_ptr<uint8_t[]> blk(n != 0 ? new uint8_t[n] : nullptr);
    if (n != 0)
        memcpy(blk.get(), data + 5, n);
    if (id == 0x11634u && n >= 4) {
        const uint32_t w = hcaPtrWord(&chan);
        memcpy(blk.get(), &w, 4);
    }
    hcaCmdFrame f = {id, (uint32_t)n, reinterpret_cast<uint32_t *>(blk.get())};
    HcaHwComponent *obj = (data[0] & 1u) != 0 ? static_cast<HcaHwComponent *>(&o->trx) : &o->bb;
    (void)obj->processCmd(&f);
    return 0;
}
