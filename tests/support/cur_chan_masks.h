// The PHY layer's current transmit and receive chain masks for the tests
// of code that reads them (the chains whose temperatures count, the
// chains a temperature request fills): a scope sets both and puts the
// masks it found back when it ends.
#pragma once

#include <cstdint>

#include "phy/phyrf_reset.h"

namespace cur_chan_masks {

class scope {
public:
    scope(uint16_t tx, uint16_t rx)
    {
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        tx_ = rs->curTxMask;
        rx_ = rs->curRxMask;
        rs->curTxMask = tx;
        rs->curRxMask = rx;
    }
    ~scope()
    {
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        rs->curTxMask = tx_;
        rs->curRxMask = rx_;
    }
    scope(const scope &) = delete;
    scope &operator=(const scope &) = delete;

private:
    uint16_t tx_ = 0, rx_ = 0;
};

}  // namespace cur_chan_masks
