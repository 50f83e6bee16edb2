/*
 * The rings' registers as plain words for one test: the SRNG model (which
 * other tests of the process leave installed) composes the integrated
 * chip's misc words, so it is taken away while the object lives and put
 * back after it when it was there.
 */
#pragma once

#include <cstdint>

#include "hw/hw_model.h"
#include "hw/hw_srng.h"

namespace test_support {

struct srng_aside {
    bool was;
    srng_aside()
    {
        uint32_t base = 0, size = 0;
        was = hw_model::block_range("srng", &base, &size);
        hw_srng::uninstall();
    }
    ~srng_aside()
    {
        if (was)
            hw_srng::install();
    }
    srng_aside(const srng_aside &) = delete;
    srng_aside &operator=(const srng_aside &) = delete;
};

}  // namespace test_support
