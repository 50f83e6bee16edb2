// An eFuse of the recording chip layer: locations to bytes, served to the
// chip layer's eFuse read (operation 145); absent locations read 0.
#pragma once

#include <cstdint>
#include <map>

#include "tests/support/chip_rec_rig.h"

namespace efuse_cells {

struct fake_efuse {
    std::map<uint32_t, uint8_t> cells;
    void install(chip_rec_rig::recording_chip &chip)
    {
        chip.handler[145] = [this](void *in, void *out) {
            const uint32_t *w = static_cast<const uint32_t *>(in);
            struct rd {
                uint32_t status;
                uint8_t *buffer;
            } *o = static_cast<rd *>(out);
            for (uint32_t i = 0; i < w[1]; i++)
                o->buffer[i] = cells.count(w[0] + i) != 0 ? cells[w[0] + i] : 0;
            o->status = 0;
            return 0u;
        };
    }
};

}  // namespace efuse_cells
