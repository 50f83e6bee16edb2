// A board-data image attached as the board-data attach leaves it, for the
// life of the object: the attach context points at the image, and the
// context and the MAC address cache are as before once it goes.
#pragma once

#include <cstdint>

#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "tests/support/bdf_pair.h"

namespace bdf_attached {

class attached {
public:
    explicit attached(bdf_pair::image &img) : saved_(g_phyrf_attach_ctx)
    {
        ctx_.bdf = img.b.data();
        ctx_.bdf_len = (uint32_t)img.b.size();
        g_phyrf_attach_ctx = &ctx_;
        phyrf_bdf_mac_cache_forget();
    }
    ~attached()
    {
        g_phyrf_attach_ctx = saved_;
        phyrf_bdf_mac_cache_forget();
    }
    attached(const attached &) = delete;
    attached &operator=(const attached &) = delete;

private:
    phyrf_attach_ctx ctx_{};
    phyrf_attach_ctx *saved_;
};

}  // namespace bdf_attached
