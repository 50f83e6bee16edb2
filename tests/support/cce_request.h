// Shared builders of the classification-rule tests: match specifications
// and super-rule requests, kept alive by the builder so that a request's
// specification pointer stays valid while a test uses it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "wal/wal_cce_init.h"

namespace cce_request {

/* A specification of kind, sub-kind and level with value and match bytes
 * 0-4 (the rest 0). */
inline wal_cce_spec spec(uint8_t kind, uint8_t sub_kind, uint8_t level, uint32_t value = 0,
                         std::initializer_list<uint8_t> match = {})
{
    wal_cce_spec s{};
    s.kind = kind;
    s.sub_kind = sub_kind;
    s.level = level;
    s.value = value;
    uint32_t i = 0;
    for (uint8_t b : match)
        if (i < sizeof(s.match))
            s.match[i++] = b;
    return s;
}

/* A request and the specifications it points at. */
struct built {
    std::vector<wal_cce_spec> specs;
    wal_cce_request req{};
    const wal_cce_request *get()
    {
        req.n_specs = (uint32_t)specs.size();
        req.specs = specs.empty() ? nullptr : specs.data();
        return &req;
    }
};

inline built request(uint16_t req_id, std::vector<wal_cce_spec> specs, uint32_t option = 0, uint8_t dest = 1,
                     uint8_t ring = 0, uint32_t tag = 0)
{
    built b;
    b.specs = std::move(specs);
    b.req.req_id = req_id;
    b.req.option = option;
    b.req.dest = dest;
    b.req.ring = ring;
    b.req.tag = tag;
    return b;
}

}  // namespace cce_request
