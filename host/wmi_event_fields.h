/*
 * The fields of every WMI event kind the host peer decodes: their names and
 * kinds, the same for an "expect event ID key=value" line of a script and
 * for the "fields" of wlanhost's --json records.
 *
 * This table only names the fields; tools/wlanhost/event_fields.h fills
 * them from an event's payload, in the order given here.  A script that
 * names a field an event kind does not have is refused when it is read,
 * with the kind's fields.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class event_field_kind { NUM, SIGNED, MAC };

struct event_field_spec {
    const char *key;
    event_field_kind kind = event_field_kind::NUM;
};

struct event_kind_spec {
    uint32_t id;
    const char *what; /* "install-key completion" */
    std::vector<event_field_spec> fields;
};

/* Every kind with fields, by ascending id. */
const std::vector<event_kind_spec> &event_kinds();
/* The kind of event id, or nullptr when no field of it is decoded. */
const event_kind_spec *event_kind_of(uint32_t id);
/* The kind's field of that name, or nullptr. */
const event_field_spec *event_field_of(const event_kind_spec &k, const std::string &key);
/* "vdev, mac, index, flags, status". */
std::string event_field_names(const event_kind_spec &k);

}  // namespace host
