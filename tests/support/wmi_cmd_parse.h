/*
 * A host peer's command stream through the image's WMI parser to one
 * handler, for the tests of a module's commands that do not need the
 * dispatcher: the parsed-command table is the one the WMI set-up lays,
 * put in place for the call and taken away after.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"

namespace test_support {

/* Runs handler on the parsed msg (id); false when the parser refuses it. */
inline bool wmi_parse_and_run(uint32_t id, std::vector<uint8_t> msg, wmi_cmd_handler_t handler)
{
    const uint32_t len = (uint32_t)msg.size();
    msg.resize(msg.size() + 512, 0); /* the parser's room */
    static wmi_parsed_ent tbl[WMI_TLV_PARSED_CAPACITY];
    uint32_t old_cap = 0;
    wmi_parsed_ent *old = wmi_tlv_parsed_tbl_get(&old_cap);
    wmi_tlv_parsed_tbl_set(tbl, WMI_TLV_PARSED_CAPACITY);
    wmi_parsed_ent *ents = nullptr;
    const bool ok = wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) == 0 && ents != nullptr;
    if (ok)
        handler(nullptr, id, ents, len);
    wmi_tlv_parsed_tbl_set(old, old_cap);
    return ok;
}

}  // namespace test_support
