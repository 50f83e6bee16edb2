// The WAL tests' entry of the platform's regulatory record: a double of
// wal/channel/wal_reg_domain_call.cpp (tests/wal/wal_reg_domain_call_double.cpp,
// linked ahead of the WAL's library) that answers the record a test gives
// it.  Every test starts with the image's answer, every byte 0.
#pragma once

#include "wal/wal_phy.h"

void wal_reg_domain_answer_set(const wal_reg_domain &d);
