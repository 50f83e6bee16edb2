// Linked into every fuzz target that runs the image's code: a stop of the
// image (an assertion, a fatal message, an exhausted arena, a process
// exit) ends the run with SIGABRT once its exit record is written, so
// libFuzzer reports it as a crash and keeps the input that caused it.  The
// stop itself would end the process with status 3 and take the input with
// it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kora/kora_sim.h"

namespace {

void stop_as_crash(const uint8_t *, size_t) { abort(); }

const bool g_stop_as_crash = [] {
    kora_sim::set_exit_hook(stop_as_crash);
    return true;
}();

}  // namespace
