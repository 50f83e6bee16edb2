// Every test executable keeps the log's in-memory copy for its whole run:
// tests read back what a module logged (below the level gate too) without
// an uploaded buffer.  The image and the benchmarks write it only before
// the binary log is up.  The reference is weak: an executable without the
// log has nothing to keep.
void wlan_log_mem_keep(bool on) __attribute__((weak));

namespace {

const bool g_log_mem_kept = [] {
    if (&wlan_log_mem_keep != nullptr)
        wlan_log_mem_keep(true);
    return true;
}();

}  // namespace
