// wlanhost's command line (see options.h).
#include "tools/wlanhost/options.h"
#include "host/wmi_host_svc_class.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <vector>

#include "host/air_client.h"
#include "host/host_script.h"
#include "tools/tools_version.h"
#include "tools/wlanhost/air_join.h"

namespace wlanhost {

namespace {

// Upper limits of --seconds (one day) and --timeout (one hour), both in seconds. parse_options
// narrows the accepted values to int, which both limits fit.
constexpr long kMaxSeconds = 86400;
constexpr long kMaxTimeout = 3600;
constexpr size_t kMaxLinkName = 64;

// Reads an unsigned decimal number. Digits are the sole characters taken, so a sign, a blank,
// "0x10" and "1.5" all fail. v is written on success only, so a caller's default survives a
// refused text.
bool whole_number(const char *s, long min, long max, long &v)
{
    // The ten-character cap keeps the sum below from overflowing: ten digits give at most
    // 9999999999, which a 64-bit long holds. Leading zeros count towards the cap, so "007" reads
    // as 7 but eleven zeros are refused.
    if (s == nullptr || *s == '\0' || strlen(s) > 10)
        return false;
    long n = 0;
    // Each digit shifts the sum by one decimal place: "250" gives 2, then 25, then 250.
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (*p - '0');
    }
    // The range is tested on the finished number, with both ends included.
    if (n < min || n > max)
        return false;
    v = n;
    return true;
}

/* A whole number with an optional minus sign, from min to max. */
bool signed_number(const char *s, long min, long max, long &v)
{
    if (s == nullptr)
        return false;
    const bool neg = *s == '-';
    long n = 0;
    // The digits are read as a magnitude, whose limit is -min for a negative number and max
    // otherwise. With the range -1000 to 1000, "-250" reads 250 against 0 to 1000 and becomes
    // -250. A lone "-" leaves an empty text, which whole_number refuses, and so is "+5".
    if (!whole_number(neg ? s + 1 : s, 0, neg ? -min : max, n))
        return false;
    v = neg ? -n : n;
    // The magnitude test starts at 0, so this one is still needed for a range that does not
    // include 0: with 5 to 10, "3" passes above and fails here. v has been written by then, unlike
    // in whole_number.
    return v >= min && v <= max;
}

/* Metres with at most two decimals ("20", "1.5", "0.25"), 0 to
 * PAIR_DISTANCE_MAX_CM, into centimetres. */
bool metres_to_cm(const char *s, uint32_t &cm)
{
    if (s == nullptr)
        return false;
    // The text is split at its first dot and each half is read as a whole number, so no
    // floating-point rounding comes in. "1.2.3" leaves "2.3" as the fraction, which whole_number
    // refuses at its dot, and ".5" fails on its empty whole part.
    const char *dot = strchr(s, '.');
    const std::string whole = dot == nullptr ? std::string(s) : std::string(s, (size_t)(dot - s));
    const std::string frac = dot == nullptr ? std::string() : std::string(dot + 1);
    long m = 0, f = 0;
    if (!whole_number(whole.c_str(), 0, PAIR_DISTANCE_MAX_CM / 100, m))
        return false;
    // A dot demands one or two digits after it, so "5." is refused. Three digits are refused as
    // well, not rounded.
    if (dot != nullptr) {
        if (frac.empty() || frac.size() > 2 || !whole_number(frac.c_str(), 0, 99, f))
            return false;
        // A single decimal means tenths of a metre: "1.5" has f = 5, which becomes 50 and makes
        // 150 cm in all. "0.05" has two digits and stays at 5 cm.
        if (frac.size() == 1)
            f *= 10;
    }
    const long total = m * 100 + f;
    // The whole metres alone may equal the limit, so the sum needs a test of its own: at a limit
    // of 100000 cm, "1000" passes and "1000.01" gives 100001 and fails.
    if (total > (long)PAIR_DISTANCE_MAX_CM)
        return false;
    cm = (uint32_t)total;
    return true;
}

}  // namespace

// Turns a bandwidth in MHz into the host's code for it, or -1 for a width not listed. The codes do
// not simply count up (320 is 8, not 4), so they cannot be computed from the width. parse_options
// also uses the negative result to refuse widths such as 100.
int host_chan_width(long mhz)
{
    switch (mhz) {
    case 20: return 0;
    case 40: return 1;
    case 80: return 2;
    case 160: return 3;
    case 320: return 8;
    default: return -1;
    }
}

namespace {

// Builds an image's path relative to the folder of this program, taken from argv[0]:
// "build/tools/wlanhost" gives "build/tools/../images/wlanfw_int/wlanfw_int". Without a slash in
// argv[0] the current folder is the base. Nothing is looked up here; the callers check that the
// file is there.
std::string default_image(const char *argv0, bool pcie, char ext)
{
    std::string self = argv0 != nullptr ? argv0 : "";
    auto slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    // A slot takes precedence over pcie, and ext = 0 means no slot. The slot must be an upper-case
    // letter for the arithmetic to work: 'B' - 'A' + 'a' gives 'b', hence wlanfw_ext_b.
    // parse_options stores the letter in that form.
    if (ext != 0)
        return dir + "/../images/wlanfw_ext/wlanfw_ext_" + static_cast<char>(ext - 'A' + 'a');
    return dir + (pcie ? "/../images/wlanfw_pcie/wlanfw_pcie" : "/../images/wlanfw_int/wlanfw_int");
}

/* Why path is no readable regular file ("" when it is). */
std::string input_file_problem(const std::string &path)
{
    // stat follows symbolic links, so a link to a readable regular file is accepted. The tests go
    // from the most specific cause to the least, so that the message names the real obstacle, such
    // as a folder given where a file was meant.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "no such file: " + path;
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";
    if (access(path.c_str(), R_OK) != 0)
        return path + " is not readable";
    return "";
}

/* Why value names neither the built-in calibration database nor a
 * readable file ("" when it does). */
std::string caldb_area_problem(const std::string &value) { return value == "builtin" ? "" : input_file_problem(value); }

// Returns "" when path is an existing folder in which a file can be made, otherwise the reason
// against it. output_path_problem, socket_path_problem and log_raw_problem all rest on it.
std::string folder_problem(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "no such folder: " + path;
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    // Making an entry in a folder takes both write and search permission, so both are asked for.
    if (access(path.c_str(), W_OK | X_OK) != 0)
        return "folder " + path + " is not writable";
    return "";
}

/* A link name becomes $TMPDIR/<name>.sock and .mem: letters, digits, '.',
 * '_' and '-' only, not starting with '.', so that it cannot name a path
 * outside the temporary folder. */
std::string link_problem(const std::string &name)
{
    if (name.empty() || name.size() > kMaxLinkName)
        return "a link name has 1 to " + std::to_string(kMaxLinkName) + " characters";
    // This rule also shuts out "." and "..", whose characters would all pass the test below.
    if (name[0] == '.')
        return "a link name may not start with '.'";
    // '/' is not among the accepted characters, so the name stays a single path component. The
    // cast is needed because isalnum is undefined for a negative char, which a byte above 127 can
    // be.
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-'))
            return std::string("a link name holds letters, digits, '.', '_' and '-' only, not '") + c + "'";
    return "";
}

/* The "NAME=value" identification records an image keeps in its data
 * ("IMAGE_VERSION_STRING=..."), read from its file. */
std::vector<std::string> image_id_strings(const std::string &path)
{
    std::vector<std::string> out;
    // Opened at its end, so that tellg gives the size; the later seekg goes back to the start for
    // the read.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return out;
    std::streamoff size = f.tellg();
    // An empty file and one above 1 GiB give an empty list, as a file that cannot be opened does.
    // The caller then prints that no version strings were found. The limit matters because the
    // whole file is read into memory at once.
    if (size <= 0 || size > (1ll << 30))
        return out;
    std::string bytes((size_t)size, '\0');
    f.seekg(0);
    if (!f.read(bytes.data(), size))
        return out;
    const auto name_char = [](char c) { return std::isalnum((unsigned char)c) != 0 || c == '_'; };
    // At most one record is kept for each key, in the order of this list, whatever their order in
    // the file.
    for (const char *key : {"IMAGE_VERSION_STRING=", "IMAGE_VARIANT_STRING=", "OEM_IMAGE_VERSION_STRING="}) {
        // The record is the key as a name of its own ("OEM_IMAGE_VERSION_STRING="
        // holds the first key too) with a value: whatever data lies before
        // it, and a bare key (a reader's own search text) is passed over.
        const size_t key_len = strlen(key);
        size_t at = bytes.find(key);
        size_t end = std::string::npos;
        for (; at != std::string::npos; at = bytes.find(key, at + 1)) {
            // In "OEM_IMAGE_VERSION_STRING=x" the first key is found at offset 4 with '_' before
            // it, so that hit is passed over and the search goes on one byte further. At offset 0
            // there is no byte before the key to look at, hence the first half of the test.
            if (at != 0 && name_char(bytes[at - 1]))
                continue;
            // The record runs to its terminating NUL. A bare key has its NUL exactly at + key_len
            // and is passed over; a key with no NUL after it is too. The loop therefore ends
            // either with at and end both valid or with at at npos.
            end = bytes.find('\0', at);
            if (end != std::string::npos && end > at + key_len)
                break;
        }
        // The npos test has to come first, since end means nothing without a hit. A record longer
        // than 256 bytes, key included, is dropped, and no later record is looked for in its
        // place.
        if (at == std::string::npos || end - at > 256)
            continue;
        out.push_back(bytes.substr(at, end - at));
    }
    return out;
}

// "-" stands for standard input, so there is no file to look for. parse_options refuses that value
// again for a run with two images.
std::string script_problem(const std::string &path) { return path == "-" ? "" : input_file_problem(path); }

/* --log-raw's folder, made (with the folders above it) when it is not
 * there. */
std::string log_raw_problem(const std::string &path)
{
    struct stat st;
    // The path is walked only when it does not exist yet. An empty path skips the walk and is
    // refused by folder_problem at the end.
    if (!path.empty() && stat(path.c_str(), &st) != 0) {
        // The search starts at 1 so that the leading slash of an absolute path does not yield an
        // empty first part. "/tmp/a/b" gives "/tmp", "/tmp/a" and, with at = npos, the whole
        // "/tmp/a/b", after which the loop ends.
        for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
            const std::string part = path.substr(0, at);
            // A part that exists is left alone, and mkdir runs only for one that stat cannot find.
            // Parents come before children, as mkdir makes one level at a time. The folders are
            // made while the command line is being read, so they remain even if a later option is
            // refused.
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0755) != 0)
                return "cannot make the folder " + part + ": " + strerror(errno);
            if (at == std::string::npos)
                break;
        }
    }
    // Run on the new folder and on one already there alike. It also catches a path that exists but
    // is a regular file, which the walk above does not look at.
    return folder_problem(path);
}

/* A suite's folder must be a readable folder. */
std::string suite_problem(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "no such folder: " + path;
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    // Read permission lists the scripts and search permission opens them. Write permission is not
    // asked for, unlike in folder_problem.
    if (access(path.c_str(), R_OK | X_OK) != 0)
        return "folder " + path + " is not readable";
    return "";
}

/* A write-trace filter: "0xFIRST-0xLAST" or a model block's name. */
std::string trace_filter_problem(const std::string &f)
{
    // A dash decides which form is meant: a block name cannot contain one, so a text with a dash
    // is judged as an address range and gets that form's message.
    const size_t dash = f.find('-');
    if (dash != std::string::npos) {
        char *end = nullptr;
        const std::string a = f.substr(0, dash), b = f.substr(dash + 1);
        // Base 0 takes 0x-prefixed hex, plain decimal and a leading 0 for octal. Both calls share
        // end, so lo_ok has to be worked out before the second call overwrites it.
        const unsigned long long lo = strtoull(a.c_str(), &end, 0);
        // The empty test is needed because strtoull leaves end at the start of an empty text,
        // where *end is '\0' and would look like a complete number. With it, "-0x1fff" and
        // "0x1000-" are both refused.
        const bool lo_ok = !a.empty() && *end == '\0';
        const unsigned long long hi = strtoull(b.c_str(), &end, 0);
        const bool hi_ok = !b.empty() && *end == '\0';
        // A number too large for the type comes back as the largest value, so it fails the 4 GiB
        // limit here too. LAST may be 0xFFFFFFFF itself, and FIRST may equal LAST for a single
        // address.
        if (!lo_ok || !hi_ok || lo > hi || hi > 0xFFFFFFFFull)
            return "not an address range FIRST-LAST (0x... both, FIRST up to LAST, below 4 GiB)";
        return "";
    }
    // Only the form of a block name is checked. Whether a block of that name exists is not known
    // here, so a misspelt name passes.
    if (f.empty() || f.size() > 32)
        return "a block name has 1 to 32 characters";
    for (char c : f)
        if (!(isalnum((unsigned char)c) || c == '_'))
            return "neither an address range FIRST-LAST nor a block name (letters, digits and '_')";
    return "";
}

/* Why path cannot be the live link's socket ("" when it can): a socket
 * address holds at most 107 bytes, a file already there must be a socket
 * (a stale one is replaced), and its folder must be writable. */
std::string socket_path_problem(const std::string &path)
{
    if (path.empty())
        return "an empty path";
    // On Linux the path field of a local socket address has 108 bytes, one of which the closing
    // NUL takes.
    if (path.size() > 107)
        return "a socket's path holds at most 107 bytes";
    struct stat st;
    // lstat looks at the entry itself, not at what a link points to, so a symbolic link is refused
    // even when it leads to a socket. A path with nothing there passes on to the folder check.
    if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return path + " is there and is not a socket";
    auto slash = path.rfind('/');
    // Three cases: "a.sock" has no slash and lies in ".", "/a.sock" has its slash at 0 and lies in
    // "/", and "run/a.sock" lies in "run". Without the middle case the folder would be an empty
    // text.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string p = folder_problem(dir);
    return p.empty() ? "" : "cannot make " + path + ": " + p;
}

// One option whose value is a path or a name: the option as typed, the member of options that
// takes the value, and the check, which returns "" to accept the value or the reason to refuse it.
struct path_opt {
    const char *name;
    std::string options::*field;
    std::string (*check)(const std::string &);
};

// Finds the table row for an argument, or null when it is none of these options. The table is
// static, so the returned pointer stays valid. For an option that just needs a checked string, a
// row here is all the parsing it takes; the usage text and the lists of excluded options in
// parse_options are kept separately.
const path_opt *path_option(const std::string &a)
{
    static const path_opt opts[] = {
        {"--script", &options::script, script_problem},
        {"--bdf", &options::bdf, input_file_problem},
        {"--caldata", &options::caldata, input_file_problem},
        {"--caldb", &options::caldb, input_file_problem},
        {"--caldb-area", &options::caldb_area, caldb_area_problem},
        {"--caldb-save", &options::caldb_save, output_path_problem},
        {"--crash-dump", &options::crash_dump, output_path_problem},
        {"--exit-record", &options::exit_record, output_path_problem},
        {"--log", &options::log, output_path_problem},
        {"--log-raw", &options::log_raw, log_raw_problem},
        {"--link", &options::link, link_problem},
        {"--pcap", &options::pcap, output_path_problem},
        {"--rx-pcap", &options::rx_pcap, input_file_problem},
        {"--air-pcap", &options::air_pcap, output_path_problem},
        {"--air-socket", &options::air_socket, socket_path_problem},
        {"--suite", &options::suite, suite_problem},
        {"--junit", &options::junit, output_path_problem},
    };
    // Names are compared whole, so "--log" does not catch "--log-raw" and the order of the rows
    // does not matter.
    for (const path_opt &p : opts)
        if (a == p.name)
            return &p;
    return nullptr;
}

/* One --bss access point: MHZ,BSSID,SSID[,rnr=BSSID[+BSSID...]]. */
struct bss_ap {
    uint32_t mhz = 0;
    std::string bssid, ssid;
    std::vector<std::string> names; /* the BSSIDs its neighbour report names */
};

// Checks the form of a text such as "02:0a:f5:00:00:01": 17 characters, with ':' at positions 2,
// 5, 8, 11 and 14 (those with i % 3 == 2) and hex digits elsewhere. Both letter cases are
// accepted, which is why BSSIDs are compared with strcasecmp further down.
bool mac_text(const std::string &mac)
{
    bool ok = mac.size() == 17;
    for (size_t i = 0; ok && i < 17; i++)
        ok = i % 3 == 2 ? mac[i] == ':' : isxdigit((unsigned char)mac[i]) != 0;
    return ok;
}

/* Why an --bss value is not MHZ,BSSID,SSID[,rnr=BSSID[+BSSID...]] (""
 * when it is, with out read): MHz from 2400 to 7125, six hex pairs with
 * ':', an SSID of 1 to 32 printable characters without blanks or '#', at
 * most 10 BSSIDs named. */
std::string bss_read(const std::string &v, bss_ap &out)
{
    // Without a first comma c2 becomes npos as well, so the one test below covers both a missing
    // first and a missing second comma.
    const size_t c1 = v.find(','), c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
    if (c2 == std::string::npos)
        return "not MHZ,BSSID,SSID";
    long mhz = 0;
    if (!whole_number(v.substr(0, c1).c_str(), 2400, 7125, mhz))
        return "the MHz is not a whole number from 2400 to 7125";
    out.mhz = (uint32_t)mhz;
    out.bssid = v.substr(c1 + 1, c2 - c1 - 1);
    // A third comma ends the SSID, so an SSID cannot contain a comma. Without one the SSID runs to
    // the end of the text. out is filled before the checks, so after an error it may hold refused
    // values.
    const size_t c3 = v.find(',', c2 + 1);
    out.ssid = v.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
    if (!mac_text(out.bssid))
        return "the BSSID is not six hex pairs separated by ':'";
    if (out.ssid.empty() || out.ssid.size() > 32)
        return "the SSID is not 1 to 32 characters";
    // scan_script puts the SSID into a script line as it stands, where a blank would split it into
    // two words and '#' would start a comment.
    for (char ch : out.ssid)
        if (!isgraph((unsigned char)ch) || ch == '#')
            return "the SSID holds a blank, '#' or a character that is not printable";
    // Cleared so that an out used before does not keep the names of an earlier value.
    out.names.clear();
    if (c3 == std::string::npos)
        return "";
    const std::string rest = v.substr(c3 + 1);
    // The second half refuses "rnr=" with no name after it.
    if (rest.compare(0, 4, "rnr=") != 0 || rest.size() == 4)
        return "after the SSID only rnr=BSSID[+BSSID...] may follow";
    // at <= rest.size() lets the loop run once more after a closing '+', so that the empty last
    // name is seen and refused. The min turns "no further '+'" into the end of the text; at then
    // becomes size + 1 and the loop ends.
    for (size_t at = 4; at <= rest.size();) {
        const size_t plus = std::min(rest.find('+', at), rest.size());
        const std::string m = rest.substr(at, plus - at);
        if (!mac_text(m))
            return "rnr=: \"" + m + "\" is not a BSSID of six hex pairs separated by ':'";
        out.names.push_back(m);
        at = plus + 1;
    }
    if (out.names.size() > 10)
        return "rnr= names more than 10 access points";
    return "";
}

// Used as the check at parsing time, with the read values thrown away. options keeps the text,
// which bss_list_problem and scan_script read again with bss_read.
std::string bss_problem(const std::string &v)
{
    bss_ap a;
    return bss_read(v, a);
}

/* The --bss list's own problem: a neighbour report naming an access point
 * that is not among them, or itself. */
std::string bss_list_problem(const std::vector<std::string> &list)
{
    // Every entry is read before any name is looked up, because a report may name an access point
    // that comes later on the command line.
    std::vector<bss_ap> aps(list.size());
    // The result is ignored because parse_options puts a value on the list only after bss_problem
    // has accepted it.
    for (size_t i = 0; i < list.size(); i++)
        (void)bss_read(list[i], aps[i]);
    for (const bss_ap &a : aps)
        for (const std::string &n : a.names) {
            bool found = false;
            // Comparing addresses of the elements keeps an entry from matching itself, so a report
            // naming its own BSSID is refused unless another entry has that BSSID too.
            for (const bss_ap &b : aps)
                found = found || (&b != &a && strcasecmp(b.bssid.c_str(), n.c_str()) == 0);
            if (!found)
                return "--bss " + a.bssid + ": rnr= names " + n + ", which is no other --bss access point";
        }
    return "";
}

}  // namespace

std::string pcie_script(const options &o)
{
    (void)o;
    // "sleep" carries no duration, so --seconds sets how long the image stays up before "wlan
    // down".
    return "wlan up\nwmi init vdevs=4 peers=32\nsleep\nwlan down\n";
}

// Writes the scan scenario from the --bss list. The entries are first sorted into channels, hints
// and discovery channels, then the script is put together, with each access point placed on the
// air before the scan starts. It relies on the list having passed bss_problem and
// bss_list_problem.
std::string scan_script(const options &o)
{
    std::vector<std::string> list = o.bss;
    // With no --bss given, one access point on 2.4 GHz and one on 5 GHz are used, both on channels
    // of the default list below. They go through the same parsing as given ones.
    if (list.empty())
        list = {"2437,02:0a:f5:00:00:01,air-ap-1", "5200,02:0a:f5:00:00:02,air-ap-2"};
    std::vector<bss_ap> bss(list.size());
    for (size_t i = 0; i < list.size(); i++)
        (void)bss_read(list[i], bss[i]);
    // True when some entry's neighbour report names x. It decides below between finding x through
    // the report and finding it by a hint.
    auto named = [&bss](const bss_ap &x) {
        for (const bss_ap &a : bss)
            for (const std::string &n : a.names)
                if (strcasecmp(n.c_str(), x.bssid.c_str()) == 0)
                    return true;
        return false;
    };
    /* The channel list: the six of the default, then each access point's
     * channel not among them.  A 6 GHz access point (it answers only
     * probes that name it) that another's neighbour report names is
     * found through the report: its channel is scanned only on discovery;
     * any other gets a short-SSID hint. */
    std::vector<uint32_t> chans = {2412, 2437, 2462, 5180, 5200, 5240};
    std::string hints, discover;
    for (const bss_ap &b : bss) {
        // Each frequency is added once, so two access points on one channel do not list it twice.
        // A default channel such as 2437 is not added again either.
        if (std::find(chans.begin(), chans.end(), b.mhz) == chans.end())
            chans.push_back(b.mhz);
        // From 5925 MHz on an access point counts as 6 GHz. Those below need neither a hint nor a
        // discovery entry, since having their channel in the list is enough.
        if (b.mhz < 5925)
            continue;
        // The first entry brings the keyword with its leading blank and later ones a comma: two
        // named access points give " discover=5955,6115", and one that is not named gives "
        // hint=5955:name". Both texts stay empty when there is nothing to add and can then be
        // joined to the scan command unseen.
        if (named(b))
            discover += (discover.empty() ? " discover=" : ",") + std::to_string(b.mhz);
        else
            hints += (hints.empty() ? " hint=" : ",") + std::to_string(b.mhz) + ":" + b.ssid;
    }
    std::string chan_list;
    for (uint32_t m : chans)
        chan_list += (chan_list.empty() ? "" : ",") + std::to_string(m);
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "scan chanlist mhz=" +
                    chan_list +
                    "\n"
                    "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                    "peer create 1 02:0a:f5:10:20:32 type=1\n";
    // A neighbour report names BSSIDs, but the script line wants the frequency and SSID too, so
    // each name is looked up in the list again. One hit gives " rnr=5955/02:0a:f5:00:00:03/name",
    // and further ones follow after a comma.
    for (const bss_ap &b : bss) {
        std::string rnr;
        for (const std::string &n : b.names)
            for (const bss_ap &x : bss)
                if (strcasecmp(n.c_str(), x.bssid.c_str()) == 0)
                    rnr += (rnr.empty() ? " rnr=" : ",") + std::to_string(x.mhz) + "/" + x.bssid + "/" + x.ssid;
        s += "air ap " + b.bssid + " mhz=" + std::to_string(b.mhz) + " ssid=" + b.ssid + " interval=20" + rnr + "\n";
    }
    // The access points' lines come before this command, so they are on the air when the scan
    // begins.
    s += "scan start 1" + hints + discover +
         "\n"
         "wlan down\n";
    return s;
}

/* The statistics scenario's request.  The peer statistics (type 11) name
 * the scenario's associated station by its address (parameter 0 bit 0,
 * address bytes 0-3 in parameter 2 and 4-5 in parameter 3) with every TLV
 * of the mask in parameter 1; the pdev's vdev counters (type 38) need the
 * started vdev: both are asked once the station is associated, every other
 * type before the access point exists. */
#define STATS_SCENARIO_PEER 11
#define STATS_SCENARIO_PDEV_VDEVS 38

// Returns the one request line for a type, with its line end, so that stats_script can insert it
// at either of two places.
static std::string stats_request(int type)
{
    // The address is packed with its first byte lowest: 02:0a:f5:00:00:07 gives p2 = 0x00f50a02
    // from bytes 0 to 3 and p3 = 0x0700 from bytes 4 and 5. It has to match the peer that
    // stats_script creates; if that address changes, both numbers must change with it.
    if (type == STATS_SCENARIO_PEER)
        return "htt stats 11 p0=1 p1=0x39d p2=0x00f50a02 p3=0x0700\n";
    return "htt stats " + std::to_string(type) + "\n";
}

std::string stats_script(const options &o)
{
    // Chooses the place of the request. The same flag guards both insertions below with opposite
    // senses, so the request appears exactly once: type 11 after "peer assoc", type 10 right after
    // "wmi init".
    const bool after_assoc = o.stats == STATS_SCENARIO_PEER || o.stats == STATS_SCENARIO_PDEV_VDEVS;
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n" +
           (after_assoc ? std::string() : stats_request(o.stats)) +
           "vdev create 0 ap mac=02:0a:f5:10:20:30\n"
           "vdev start 0 freq=5180 width=80\n"
           "vdev up 0 bssid=02:0a:f5:10:20:30\n"
           "peer create 0 02:0a:f5:00:00:07\n"
           "peer assoc 0 02:0a:f5:00:00:07 aid=1\n" +
           (after_assoc ? stats_request(o.stats) : std::string()) +
           "wmi stats 0x40d pdev=1 vdev=0\n"
           "wmi cp-stats 0x8 vdev=0\n"
           "wmi bigdata 0\n"
           "wlan down\n";
}

std::string station_script(const options &o)
{
    const std::string ka = std::to_string(o.keepalive_s);
    // The line is left out altogether when no speculative wake was asked for. When present it goes
    // in before "ps-mode 1 1", so that it is set before the station starts to doze.
    const std::string spec =
        o.spec_wake_ms > 0 ? "vdev ps-param 1 12 " + std::to_string(o.spec_wake_ms) + "\n" : std::string();
    // The access point is placed on the air before the station vdev starts. The long sleep near
    // the end covers three keep-alive intervals and half a second more: an interval of 1 s gives
    // 3500 ms and the greatest, 600 s, gives 1800500 ms. Both intervals are then set to 0 before
    // WLAN goes down.
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
           "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
           "vdev start 1 freq=5180 width=80\n"
           "peer create 1 02:0a:f5:00:00:01 type=1\n"
           "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
           "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
           "peer set 1 02:0a:f5:00:00:01 3 1\n"
           "expect event 0x7001 subtype=8 mac=02:0a:f5:00:00:01 timeout=3s\n" +
           spec +
           "vdev ps-param 1 3 0\n"
           "vdev ps-mode 1 1\n"
           "sleep 300ms\n"
           "vdev ps-mode 1 0\n"
           "sleep 200ms\n"
           "vdev keepalive 1 interval=" +
           ka +
           " method=1\n"
           "vdev keepalive-report 1 interval=" +
           ka +
           "\n"
           "sleep " +
           std::to_string(3 * o.keepalive_s * 1000 + 500) +
           "ms\n"
           "vdev keepalive 1 interval=0\n"
           "vdev keepalive-report 1 interval=0\n"
           "wlan down\n";
}

/* An access point up on 5180 MHz, beaconing from its templates, with its
 * own peer and a station of the air (02:0a:f5:10:20:40) joined,
 * associated with AID 1 and authorised. */
static std::string joined_station_script()
{
    // Shared opening of the idle-kickout and sleeping-station scenarios. It ends with a line end
    // and without "wlan down", so a caller appends its own steps and has to close the scenario
    // itself. The callers repeat the addresses 02:0a:f5:10:20:40 and 02:0a:f5:10:20:31 in their
    // steps, so these must stay the same in all three functions.
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0\n"
           "peer create 0 02:0a:f5:10:20:31\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "air place 02:0a:f5:10:20:40\n"
           "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:40\n"
           "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
           "peer set 0 02:0a:f5:10:20:40 3 1\n";
}

std::string idle_kickout_script(const options &o)
{
    (void)o;
    // The three vdev parameters are set while the station still answers, and only then does it
    // fall silent. The event must name this station and reason 2 within 30 s, or the step fails.
    return joined_station_script() + "vdev param 0 0x28 2\n"
                                     "vdev param 0 0x29 4\n"
                                     "vdev param 0 0x2a 6\n"
                                     "air silence 02:0a:f5:10:20:40\n"
                                     "expect event 0x6001 mac=02:0a:f5:10:20:40 reason=2 timeout=30s\n"
                                     "wlan down\n";
}

std::string ps_station_script(const options &o)
{
    (void)o;
    // The first null frame carries pm=1 and puts the station to sleep; the second, without pm,
    // wakes it. The ARP is sent between the two, which is why it is expected to be queued, and
    // "air wait" comes after the wake-up. "log wait" stands before "wlan down".
    return joined_station_script() + "wmi echo\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                     "sleep 200ms\n"
                                     "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                     "sleep 350ms\n"
                                     "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                     "air wait 02:0a:f5:10:20:40\n"
                                     "sleep 250ms\n"
                                     "vdev down 0\n"
                                     "log wait\n"
                                     "wlan down\n";
}

std::string tsf_script(const options &o)
{
    (void)o;
    // The vdev is taken apart in the reverse order of its set-up (down, stop, delete) before WLAN
    // goes down.
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "vdev tsf 0 action=3\n"
           "vdev down 0\n"
           "vdev stop 0\n"
           "vdev delete 0\n"
           "wlan down\n";
}

std::string dcs_script(const options &o)
{
    (void)o;
    // The remarks between the strings are C++ comments and do not reach the script. The order of
    // the steps carries the test: each change of the interferer or of a DCS setting comes before
    // the event expected from it, and "log wait" comes before the two "log grep" lines that look
    // for text in the log.
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev up 0 bssid=02:0a:f5:10:20:41\n"
           /* The CW test (bit 0) and WAL's detection (bit 4): the third
            * high reading in a row sends the CW event. */
           "air cw 5180 60\n"
           "pdev param 36 0x11\n"
           "expect event 0x1D006 timeout=10s\n"
           /* -72 dBm is no high reading: no CW event more. */
           "air cw 5180 72\n"
           /* WAL's AWGN reports are held while the unit test's skip flag is
            * set; the end of the noise goes out once it is cleared. */
           "dcs test 2 1\n"
           "air noise 1 99\n"
           "sleep 2s\n"
           "dcs test 2 0\n"
           "air noise 1 0\n"
           "expect event 0x1D006 timeout=10s\n"
           /* The interferer back high: with DCS off and no period the
            * timer reads nothing more; the WLAN-interference period of
            * 500 ms sends the MAC's counts, its channel busy throughout,
            * until it is switched off too. */
           "air cw 5180 50\n"
           "pdev param 36 0\n"
           "sleep 4s\n"
           "pdev dcs 1 500\n"
           "expect event 0x1D006 timeout=5s\n"
           "expect event 0x1D006 timeout=5s\n"
           "pdev dcs 0 0\n"
           "sleep 2s\n"
           /* The unit test's OBSS event (segments 0x5) and AWGN event
            * (segments 0x3). */
           "dcs test 3 5\n"
           "expect event 0x1D006 timeout=5s\n"
           "dcs test 1 3\n"
           "expect event 0x1D006 timeout=5s\n"
           "vdev down 0\n"
           "log wait\n"
           "log grep WLAN_DCS_DBGID\n"
           "log grep BREL_CAP_DCS_AGWNIM\n"
           "wlan down\n";
}

// The capture is read here just to find the channel for the access point; the script's "air
// rx-pcap" line is what plays it.
std::string rx_pcap_script(const options &o)
{
    // A failed read is not reported here: caps then yields no usable frequency and the default of
    // 5180 MHz stands.
    std::vector<host::air_rx_capture> caps;
    (void)host::air_pcap_read(o.rx_pcap, caps, nullptr);
    uint32_t mhz = 5180;
    // The first frame with a plausible frequency decides, and frames outside 2400 to 7125 are
    // passed over. Frames at 0, 2437 and 5180 MHz put the access point on 2437.
    for (const host::air_rx_capture &c : caps)
        if (c.mhz >= 2400 && c.mhz <= 7125) {
            mhz = c.mhz;
            break;
        }
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=" +
           std::to_string(mhz) +
           " width=20 streams=2\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "air rx-pcap\n"
           "htt stats 10\n"
           "htt stats 30\n"
           "vdev down 0\n"
           "vdev stop 0\n"
           "vdev delete 0\n"
           "wlan down\n";
}

// Returns "" when a file can be written at path. A file already there is judged by its own
// permissions and its folder is not looked at; for a new one the folder must allow making it. The
// file itself is neither made nor changed here.
std::string output_path_problem(const std::string &path)
{
    if (path.empty())
        return "an empty path";
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return path + " is a folder, not a file";
        // Devices and pipes are refused too, so /dev/null cannot be given to discard an output.
        if (!S_ISREG(st.st_mode))
            return path + " is not a regular file";
        if (access(path.c_str(), W_OK) != 0)
            return path + " is not writable";
        return "";
    }
    auto slash = path.rfind('/');
    // As in socket_path_problem, a bare name lies in the current folder and a name right under the
    // root in "/".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string p = folder_problem(dir);
    return p.empty() ? "" : "cannot write " + path + ": " + p;
}

// The whole text is typed by hand, ranges and defaults included, and nothing ties it to the checks
// in parse_options. A changed limit, such as the 1 to 600 s of --keepalive, has to be changed in
// both places.
std::string usage_text()
{
    return "usage: wlanhost [options] [IMAGE]\n"
           "Starts a firmware image, plays the host's WLAN driver against it and checks every answer.\n"
           "  IMAGE              the image to start (default: wlanfw_int beside this tool's build)\n"
           "  --script FILE      run the scenario in FILE, one command a line (- reads standard input;\n"
           "                     default: the built-in scenario); --commands lists the commands\n"
           "  --bdf FILE         board data to download (default: a valid 2.4 GHz image of 63488 bytes\n"
           "                     built in, band mask byte 402 = 0x01, checksum set)\n"
           "  --caldata FILE     calibration data to download beside it (type 1; default: with the\n"
           "                     built-in board data, a valid 2.4 GHz image with every piece calibrated;\n"
           "                     with --bdf, none)\n"
           "  --caldb FILE       a cal DB stored by an earlier calibration (--caldb-save): downloaded\n"
           "                     as calibration file 1 (0x27) after the board data of each bring-up\n"
           "  --caldb-area FILE  the calibration database the image's PHY reads (kind 7), downloaded\n"
           "                     after the board data of each bring-up; builtin: an empty one of\n"
           "                     1889348 bytes with its checksum set\n"
           "  --caldb-save FILE  store the cal DB that wlan up mode=cal pulls in FILE\n"
           "  --seconds N        how long \"sleep\" without a duration waits: how long the default\n"
           "                     scenario's access point beacons with its two stations (default 1)\n"
           "  --timeout N        seconds the image has for start-up and for each step (default 10)\n"
           "  --ext A|B          the attached-radio image of slot A or B (default image wlanfw_ext_a or\n"
           "                     wlanfw_ext_b): the same scenarios, the firmware service at the slot's\n"
           "                     instance (97 or 98), each host interrupt over PCIe printed; with --mlo\n"
           "                     link 0 runs IMAGE (wlanfw_int) and link 1 the slot's image, and without\n"
           "                     --script the scenario is mlo_ext.wlh (mlo_station_ext.wlh with\n"
           "                     --station-mld): link 0 on 2437 MHz, link 1 on 5180 MHz; --mlo --ext A,B\n"
           "                     adds slot B's image as link 2 on 5955 MHz (scenario mlo_ext3.wlh)\n"
           "  --pcie             the PCIe-radio image's bring-up over the firmware service (default image\n"
           "                     wlanfw_pcie): FW-ready, calibration, mode 0, HTC over the pipes (WMI and\n"
           "                     HTT, set-up complete, service ready and its extensions), WMI init (the\n"
           "                     tracer's memory event 0x16005, then ready), and mode 4 after --seconds;\n"
           "                     with --script the script's scenario instead\n"
           "  --inject-fatal     no conversation: inject a fatal error once start-up is done and decode\n"
           "                     the exit record\n"
           "  --crash-dump FILE  make the image assert on a WLAN thread (the default scenario up to its\n"
           "                     sleep, then \"wmi assert\") and save the crash dump it leaves to FILE\n"
           "  --exit-record FILE keep the image's exit record in FILE (wlancrash decodes it)\n"
           "  --log FILE         where the decoded binary log goes (default wlanhost.log)\n"
           "  --log-raw DIR      also save each binary log buffer received as DIR/logbuf-NNNN.bin (for wlanlog)\n"
           "  --pcap FILE        save the frames the image sent on the air as a pcap (radiotap link type\n"
           "                     127: TSFT, flags, rate and channel before each 802.11 frame)\n"
           "  --pcap-stations    the --pcap capture also holds the frames the air's stations send to the\n"
           "                     radio (requests, data), stamped with the TSF of the image's last frame\n"
           "  --air-pcap FILE    save the whole air as a pcap (radiotap): every frame the air carries, the\n"
           "                     image's and those it received (with signal, noise and each antenna's\n"
           "                     signal), the control responses (ACK, BlockAck, CTS), in air order with\n"
           "                     the air's TSF as time stamps\n"
           "  --air-pcap-wall    the --air-pcap time stamps on the wall clock (the TSF's spacing kept)\n"
           "  --rx-pcap FILE     a radiotap capture (link type 127) for \"air rx-pcap\" to play to the radio as\n"
           "                     received PPDUs; without --script, a scenario that plays it to an access point\n"
           "                     up on the capture's channel and prints the PHY histograms (htt stats 10, 30)\n"
           "  --air-socket PATH  a local socket (SOCK_SEQPACKET) on which outside programs get every frame\n"
           "                     the air carries and send frames onto it as stations (docs/air-socket.md)\n"
           "  --svc-class ID,TID,DELAY\n"
           "                     configure service class ID (0x49001) with host TID and delay bound (ms;\n"
           "                     \"-\" for not given) before the first station associates; repeatable\n"
           "  --dtim N           the DTIM period, 1 to 255, of every access point the scenario starts (vdev\n"
           "                     start and beacon template; default 1)\n"
           "  --mlo-drift K,PPM  with --mlo: image K's clock (0 or 1) runs PPM parts per million (-1000 to\n"
           "                     1000) fast, or slow when negative, against the other image's\n"
           "  --virtual-clock    run the image on a clock the host moves with real time (20 ms steps),\n"
           "                     standing from \"clock stop\" to \"clock run\", where \"air beacons\" moves\n"
           "                     it one beacon interval a step; with --mlo each image's host moves its\n"
           "                     image's clock\n"
           "  --scan             run the scan scenario: the channel list, a scan from a station vdev, each\n"
           "                     scan event, then the access points heard (BSSID, SSID, MHz, RSSI)\n"
           "  --bss MHZ,BSSID,SSID  an access point of the scan scenario's air (may repeat; two by default);\n"
           "                     its channel joins the scan's channels, and a 6 GHz one is named to the\n"
           "                     scan by a short-SSID hint\n"
           "  --pdev-param ID=VALUE  set device parameter ID after WMI init (0x4003, pdev 1; may repeat)\n"
           "  --bw MHZ           once the scenario's access point is up, change its bandwidth to MHZ (20, 40, 80,\n"
           "                     160 or 320; vdev parameter 0xBA, no answer: see the log's bandwidth-change line)\n"
           "  --channel-switch MHZ  once the scenario's access point has its own peer, move it to MHZ with a\n"
           "                     multiple vdev restart (0x4028) and print the response\n"
           "  --stats TYPE       run the statistics scenario: WLAN up, WMI init, one HTT statistics request of\n"
           "                     TYPE (0-255) for the first pdev, each confirmation and its TLVs; then an access\n"
           "                     point with an associated peer, its device, vdev and peer statistics (0x16001),\n"
           "                     the memory-arena control-path statistics (0x1600f) and its big-data summary\n"
           "                     (0x502a), decoded; WLAN down.  Types 11 (the peer statistics of the\n"
           "                     associated station, by its address, every TLV of the mask) and 38 (the pdev's\n"
           "                     vdev counters) are asked once the peer is associated\n"
           "  --station          run the station scenario: a station vdev joins an access point of the air,\n"
           "                     enters power save and leaves it (a QoS Null each way), then sets its\n"
           "                     keep-alive and shows the keep-alive frames it sends on the air\n"
           "  --keepalive N      the station scenario's keep-alive interval, 1 to 600 s (default 1)\n"
           "  --spec-wake MS     the station scenario's speculative wake, 1 to 1000 ms: dozing, the\n"
           "                     station sends PS-Polls to its access point without a TIM\n"
           "  --idle-kickout     run the idle-kickout scenario: short idle times on an access point, its\n"
           "                     station of the air falls silent, the host receives the station's kickout\n"
           "  --ps-station       run the sleeping-station scenario: a station of the air joins an access point\n"
           "                     and falls asleep (a null frame with the Power Management bit); an ARP for it\n"
           "                     stays queued until it wakes, then goes on the air; the log (--log) shows the\n"
           "                     station's traffic-indication bit set and cleared\n"
           "  --tsf              run the TSF scenario: an access point up, its TSF asked (0x5012 action 3)\n"
           "                     and the TSF report (0x5005) printed\n"
           "  --dcs              run the DCS scenario: an access point up under a CW interferer, DCS on\n"
           "                     (0x4003 parameter 36) until the CW event, WAL's AWGN events held and let\n"
           "                     through by the DCS unit test, the WLAN-interference period's events\n"
           "                     (0x4021), the unit test's OBSS and AWGN events, each event printed\n"
           "  --mlo              two images as chips 0 and 1 of one multi-link group (hardware links 0 and\n"
           "                     1), each given the group's multi-link capability; \"@N\" before a script\n"
           "                     command sends it to link N's image only, the others go to both; each\n"
           "                     image's lines are named (link0:, link1:), --pcap FILE, --air-pcap FILE\n"
           "                     (each link's own air) and --log FILE become one file per image\n"
           "                     (FILE-link0.pcap, ...); without --script the\n"
           "                     multi-link scenario (mlo.wlh): an access point on each link of one MLD\n"
           "                     address, the partners' messages in each log, the teardown\n"
           "  --pair             two images on one air: a frame either image's MAC sends reaches the other\n"
           "                     image's MAC when it is tuned to that MHz, and each image's air acknowledges\n"
           "                     the other's frames as a placed station's; \"@N\" before a script command\n"
           "                     sends it to image N only, the others go to both; lines are named (image0:,\n"
           "                     image1:), --pcap FILE and --log FILE become FILE-image0.pcap, ...; needs\n"
           "                     --script FILE\n"
           "  --distance M       with --pair: the images stand M metres apart (0 to 1000, two decimals at\n"
           "                     most; 0 without it): each frame and acknowledgement flies that far\n"
           "  --station-mld      with --mlo and without --script: the multi-link station's scenario\n"
           "                     (mlo_station.wlh): a station of the air with a link address on each\n"
           "                     link and one MLD address authenticates and associates on link 0 (its\n"
           "                     request carries its Basic Multi-Link element), the host creates and\n"
           "                     associates its peer on both images as links of one multi-link peer,\n"
           "                     installs its key on both links and deletes it from both\n"
           "  --suite DIR        run every script of DIR (*.wlh, in name order), each against a fresh image\n"
           "                     with the other options given (one with \"@N\" lines under --mlo): one line per "
           "scenario, the totals, and a\n"
           "                     JUnit XML report (--junit FILE, default wlanhost-suite.xml; each scenario's\n"
           "                     log in FILE's folder under <name>.logs/)\n"
           "  --seed N           seed the root domain's random generator (the image's only source of random\n"
           "                     numbers; the host peer and the air model make no random choice), so that a\n"
           "                     run repeats: the same frames, whose times follow the host's real pace; with\n"
           "                     --virtual-clock the clock moves only while the host waits, once the image\n"
           "                     has settled, and the times and stamps repeat too (docs/debugging.md)\n"
           "  --link NAME        the host link's name ($TMPDIR/NAME.sock and .mem; default: a fresh one)\n"
           "  --trace            let the stand-ins print their trace (kora: ...) among the image's lines\n"
           "  --trace=FILTER     the same, its register writes only those of FILTER: an address range\n"
           "                     0xFIRST-0xLAST (both included) or a hardware model block's name (\"air\")\n"
           "  --quiet            do not print the host's per-message lines\n"
           "  --brief            print the steps and the story of the run (beacons, the frames on the air,\n"
           "                     data to and from the stations) without the messages behind them, long\n"
           "                     lines wrapped (what scripts/start.sh shows)\n"
           "  --verbose          also print the binary log's buffers as the image pushes them\n"
           "  --raw              also print every host-link frame as hex, each service message's header\n"
           "                     and each HTC frame\n"
           "  --json             print one JSON object per line (messages, events, steps, the summary)\n"
           "  --gdb PORT         start the image stopped, waiting for gdb on PORT, print the gdb command\n"
           "                     line, and wait for ever on each step\n"
           "  --commands         list the scenario commands\n"
           "  --version          print the tools' and the image's versions\n"
           "  -h, --help         print this text\n"
           "Each beacon the image sends prints decoded (vdev, BSSID, sequence number, DTIM count/period,\n"
           "TIM AIDs): the first 3 of each vdev, then every 10th (with --trace every one); the run ends\n"
           "with the count of beacons per vdev.\n"
           "Exit status: 0 when every step got its expected answer, 1 when one did not (the last line\n"
           "names it and says why), 2 for a bad option or script, 128 + N when signal N ended the run\n"
           "(130 for Ctrl-C).\n";
}

// Reads the arguments in one pass into o, then answers --commands and --version, settles the image
// paths, and last checks which options go together. Those checks wait until everything is read, so
// the order of the options does not matter to them. The first problem found ends the call, with
// its text in *why, which must therefore point to a string; o may be partly filled by then.
parse_result parse_options(int argc, char **argv, options &o, std::string *why)
{
    // Stores the reason and returns the result for a wrong command line, so that each check can
    // end with a single return.
    auto bad = [why](const std::string &w) {
        *why = w;
        return parse_result::EXIT_USAGE;
    };
    // keepalive_given is kept apart because the interval has a default of its own, and the value
    // alone would not show whether the option was named. version and commands are just noted in
    // the loop, so a wrong option elsewhere on the line is still reported.
    bool version = false, commands = false, keepalive_given = false;
    std::vector<std::string> given; /* the options named, for the suite's exclusions */
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // The argument is noted as typed, before it is known to be valid. Option values do not
        // land here, because reading a value moves i past it.
        if (!a.empty() && a[0] == '-')
            given.push_back(a);
        // Takes the next argument as the option's value and moves i on, or returns null at the end
        // of the line. The argument is taken whatever it looks like: in "--log --quiet" the log
        // file is named "--quiet". That is also what lets values starting with a minus sign
        // through to the option's own check.
        auto value = [&](const char *) -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        long n = 0;
        // Help is printed at once and ends the call, so arguments after it are not read, while a
        // wrong one before it has already been reported.
        if (a == "-h" || a == "--help") {
            fputs(usage_text().c_str(), stdout);
            return parse_result::EXIT_OK;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--commands") {
            commands = true;
        } else if (a == "--inject-fatal") {
            o.inject = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a.rfind("--trace=", 0) == 0) {
            o.trace = true;
            // 8 is the length of "--trace=". An empty filter is refused by trace_filter_problem as
            // a block name without characters.
            o.trace_writes = a.substr(8);
            std::string p = trace_filter_problem(o.trace_writes);
            if (!p.empty())
                return bad("--trace=" + o.trace_writes + ": " + p);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--pcap-stations") {
            o.pcap_stations = true;
        } else if (a == "--air-pcap-wall") {
            o.air_pcap_wall = true;
        } else if (a == "--brief") {
            o.brief = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--scan") {
            o.scan = true;
        } else if (a == "--pcie") {
            o.pcie = true;
        } else if (a == "--ext") {
            if (i + 1 >= argc)
                return bad("--ext needs a slot: A or B");
            const std::string v = argv[++i];
            auto slot = [](char c) { return c == 'A' || c == 'B' || c == 'a' || c == 'b'; };
            // Either one letter or exactly "X,Y" is accepted, in both cases: "a,B" has size 3 with
            // the comma at index 1.
            if (v.size() == 3 && slot(v[0]) && v[1] == ',' && slot(v[2])) {
                // Clearing bit 0x20 turns an ASCII lower-case letter into upper case and leaves an
                // upper-case one alone: 'b' (0x62) becomes 'B' (0x42). Later code, default_image
                // above all, counts on upper case.
                o.ext = static_cast<char>(v[0] & ~0x20);
                o.ext_third = static_cast<char>(v[2] & ~0x20);
                if (o.ext == o.ext_third)
                    return bad("--ext " + v + ": the two slots are A and B, each once");
            } else if (v.size() == 1 && slot(v[0])) {
                o.ext = static_cast<char>(v[0] & ~0x20);
                // Reset so that a later "--ext A" fully replaces an earlier "--ext A,B".
                o.ext_third = 0;
            } else {
                return bad("--ext " + v + ": the slot is A or B (A,B under --mlo)");
            }
        } else if (a == "--station") {
            o.station = true;
        } else if (a == "--idle-kickout") {
            o.idle_kickout = true;
        } else if (a == "--ps-station") {
            o.ps_station = true;
        } else if (a == "--tsf") {
            o.tsf = true;
        } else if (a == "--dcs") {
            o.dcs = true;
        } else if (a == "--mlo") {
            o.mlo = true;
        } else if (a == "--pair") {
            o.pair = true;
        } else if (a == "--distance") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!metres_to_cm(v, o.pair_distance_cm))
                return bad("--distance: \"" + std::string(v) +
                           "\" is not a distance in metres from 0 to 1000 (at most two decimals)");
        } else if (a == "--station-mld") {
            o.station_mld = true;
        } else if (a == "--virtual-clock") {
            o.virtual_clock = true;
        } else if (a == "--mlo-drift") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            const std::string arg = v;
            const size_t comma = arg.find(',');
            long k = 0;
            // "1,-250" is split at the comma into image 1 and -250 parts per million. The missing
            // comma is tested first, since the substr calls need a valid position.
            if (comma == std::string::npos || !whole_number(arg.substr(0, comma).c_str(), 0, 1, k) ||
                !signed_number(arg.substr(comma + 1).c_str(), -1000, 1000, n))
                return bad("--mlo-drift: \"" + arg +
                           "\" is not an image (0 or 1) and parts per million (-1000 to 1000)");
            // A value of 0 or more also serves as the sign that the option was given, which the
            // --mlo check further down uses.
            o.mlo_drift_image = (int)k;
            o.mlo_drift_ppm = n;
        } else if (a == "--seed") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 0, 0x7FFFFFFF, n))
                return bad("--seed: \"" + std::string(v) + "\" is not a whole number from 0 to 2147483647");
            o.seed = n;
        } else if (a == "--dtim") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 1, 255, n))
                return bad("--dtim: \"" + std::string(v) + "\" is not a whole number from 1 to 255");
            o.dtim = (int)n;
        } else if (a == "--keepalive") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 1, 600, n))
                return bad("--keepalive: \"" + std::string(v) + "\" is not a whole number of seconds from 1 to 600");
            o.keepalive_s = (int)n;
            keepalive_given = true;
        } else if (a == "--svc-class") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            host::wmi_svc_class sc;
            // This why holds the parser's reason and hides the function's parameter inside this
            // branch. bad captured the parameter, so the text still reaches the caller.
            std::string why;
            if (!host::wmi_svc_class_parse(v, sc, &why))
                return bad("--svc-class: " + why);
            // The parsed form served as a check alone; the text is what is kept, in the order
            // given.
            o.svc_classes.push_back(v);
        } else if (a == "--spec-wake") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 1, 1000, n))
                return bad("--spec-wake: \"" + std::string(v) + "\" is not a whole number of ms from 1 to 1000");
            o.spec_wake_ms = (int)n;
        } else if (a == "--bss") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            std::string p = bss_problem(v);
            if (!p.empty())
                return bad("--bss: \"" + std::string(v) + "\": " + p);
            o.bss.push_back(v);
        } else if (a == "--pdev-param") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            const std::string t = v;
            const size_t eq = t.find('=');
            long id = 0, val = 0;
            // The split is at the first '='. "36=17" sets parameter 36 to 17, while "36=0x11" is
            // refused because whole_number takes decimal digits only. Repeated options are all
            // kept in their order, even for the same ID.
            if (eq == std::string::npos || !whole_number(t.substr(0, eq).c_str(), 1, 255, id) ||
                !whole_number(t.substr(eq + 1).c_str(), 0, 0x7FFFFFFF, val))
                return bad("--pdev-param: \"" + t + "\" is not ID=VALUE (ID 1 to 255, VALUE a whole number)");
            o.pdev_params.emplace_back((uint32_t)id, (uint32_t)val);
        } else if (a == "--channel-switch") {
            const char *v = value(a.c_str());
            long mhz = 0;
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 2400, 7125, mhz))
                return bad("--channel-switch: \"" + std::string(v) + "\" is not a frequency from 2400 to 7125 MHz");
            // 0 stands for "no switch asked for" in the checks below; the range from 2400 up keeps
            // a given value from being taken for that.
            o.channel_switch = (uint32_t)mhz;
        } else if (a == "--bw") {
            const char *v = value(a.c_str());
            long mhz = 0;
            if (v == nullptr)
                return bad(a + " needs a value");
            // The range test runs first because mhz is set only when it succeeds. host_chan_width
            // then refuses the widths in between, such as 60.
            if (!whole_number(v, 20, 320, mhz) || host_chan_width(mhz) < 0)
                return bad("--bw: \"" + std::string(v) + "\" is not a width of 20, 40, 80, 160 or 320 MHz");
            o.bw_mhz = (uint32_t)mhz;
        } else if (a == "--stats") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            if (!whole_number(v, 0, 255, n))
                return bad("--stats: \"" + std::string(v) + "\" is not a statistics type from 0 to 255");
            // 0 is a valid type, so the code below tells a request from none by stats >= 0 and not
            // by a non-zero value.
            o.stats = (int)n;
        } else if (a == "--seconds" || a == "--timeout" || a == "--gdb") {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            // The three options share this branch. Each test names its own option first, so
            // exactly one range check runs and fills n, and the assignment at the end picks the
            // member that belongs to the option.
            if (a == "--seconds" && !whole_number(v, 0, kMaxSeconds, n))
                return bad("--seconds: \"" + std::string(v) + "\" is not a whole number of seconds from 0 to " +
                           std::to_string(kMaxSeconds));
            if (a == "--timeout" && !whole_number(v, 1, kMaxTimeout, n))
                return bad("--timeout: \"" + std::string(v) + "\" is not a whole number of seconds from 1 to " +
                           std::to_string(kMaxTimeout));
            if (a == "--gdb" && !whole_number(v, 1, 65535, n))
                return bad("--gdb: \"" + std::string(v) + "\" is not a TCP port (1 to 65535)");
            (a == "--seconds" ? o.seconds : a == "--timeout" ? o.timeout_s : o.gdb_port) = (int)n;
        } else if (const path_opt *po = path_option(a)) {
            const char *v = value(a.c_str());
            if (v == nullptr)
                return bad(a + " needs a value");
            // The check runs while the line is being read. For --log-raw it also makes the folder.
            std::string p = po->check(v);
            if (!p.empty())
                return bad(a + ": " + p);
            // Writes through the pointer to member from the table row. An option given twice keeps
            // its last value.
            o.*(po->field) = v;
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a + " (wlanhost --help lists them)");
        } else if (!o.image.empty()) {
            return bad("one image only (" + o.image + " and " + a + ")");
        } else {
            o.image = a;
        }
    }
    // Answered before any image is looked for, so the list can be printed without a built image.
    // It also comes before --version when both are given.
    if (commands) {
        fputs(("Scenario commands (one a line; '#' starts a comment):\n" + host::script_help()).c_str(), stdout);
        return parse_result::EXIT_OK;
    }
    // Must be read before the default path is filled in below. It later decides whether a missing
    // image is reported with the hint on how to build it.
    const bool image_given = !o.image.empty();
    /* Under --mlo the slot's attached radio is link 1's image beside the
     * integrated radio of link 0. */
    const bool mlo_ext = o.mlo && o.ext != 0;
    if (o.ext_third != 0 && !o.mlo)
        return bad("--ext " + std::string(1, o.ext) + "," + std::string(1, o.ext_third) +
                   ": two slots are the second and third chips of --mlo");
    // Under --mlo the slot is passed as 0, so that the default for link 0 is the integrated
    // radio's image; the slot's own image goes into ext_image. Without --mlo the slot itself
    // selects the default.
    if (!image_given)
        o.image = default_image(argc > 0 ? argv[0] : nullptr, o.pcie, mlo_ext ? 0 : o.ext);
    if (mlo_ext) {
        o.ext_image = default_image(argc > 0 ? argv[0] : nullptr, false, o.ext);
        // The slot images are defaults the user did not type, so a missing one is reported with
        // the way to build it. The build folder is the text before "/images/":
        // "build/tools/../images/wlanfw_ext/wlanfw_ext_a" gives "build/tools/..". The letter is
        // made lower case again by setting bit 0x20.
        const std::string q = input_file_problem(o.ext_image);
        if (!q.empty())
            return bad("--ext " + std::string(1, o.ext) + ": " + q + " (bash scripts/start.sh builds every image; " +
                       "or cmake --build " + o.ext_image.substr(0, o.ext_image.rfind("/images/")) +
                       " --target wlanfw_ext_" + static_cast<char>(o.ext | 0x20) + ")");
    }
    if (mlo_ext && o.ext_third != 0) {
        o.ext_third_image = default_image(argc > 0 ? argv[0] : nullptr, false, o.ext_third);
        const std::string q = input_file_problem(o.ext_third_image);
        if (!q.empty())
            return bad("--ext " + std::string(1, o.ext_third) + ": " + q +
                       " (bash scripts/start.sh builds every image; or cmake --build " +
                       o.ext_third_image.substr(0, o.ext_third_image.rfind("/images/")) + " --target wlanfw_ext_" +
                       static_cast<char>(o.ext_third | 0x20) + ")");
    }
    // Comes before the checks of the main image, so a missing or unreadable one does not stop the
    // tool's own version from being printed; the image line then says that no version strings were
    // found.
    if (version) {
        printf("wlanhost %s\n", WLANFW_TOOLS_VERSION);
        std::vector<std::string> ids = image_id_strings(o.image);
        if (ids.empty())
            printf("image %s: no version strings found\n", o.image.c_str());
        for (const std::string &s : ids)
            printf("image %s: %s\n", o.image.c_str(), s.c_str());
        return parse_result::EXIT_OK;
    }
    std::string p = input_file_problem(o.image);
    // Only a default path has a build folder that can be named. A path the user typed gets the
    // plain message below.
    if (!p.empty() && !image_given) {
        /* The default image lies in this tool's build: say how to build it. */
        const std::string build = o.image.substr(0, o.image.rfind("/images/"));
        return bad("image: " + p + " (bash scripts/start.sh builds every image; or cmake --build " + build +
                   " --target " +
                   (o.ext != 0 && !mlo_ext ? std::string("wlanfw_ext_") + static_cast<char>(o.ext | 0x20)
                    : o.pcie               ? "wlanfw_pcie aonfw"
                                           : "wlanfw_int") +
                   ")");
    }
    if (!p.empty())
        return bad("image: " + p);
    if (access(o.image.c_str(), X_OK) != 0)
        return bad("image: " + o.image + " is not executable");
    {
        // An executable of this machine, or a script that starts one.
        char magic[4] = {};
        std::ifstream f(o.image, std::ios::binary);
        // gcount says how many bytes were really read, so a file shorter than four bytes is judged
        // on what it has: two bytes suffice for "#!", while the ELF mark needs all four.
        f.read(magic, sizeof magic);
        // The mark is written as two strings because 'E' is a hex digit: in one string the escape
        // would run on and take the 'E' as part of the number.
        if (!(f.gcount() == 4 && memcmp(magic,
                                        "\x7f"
                                        "ELF",
                                        4) == 0) &&
            !(f.gcount() >= 2 && magic[0] == '#' && magic[1] == '!'))
            return bad("image: " + o.image + " is not an ELF executable (nor a script starting with #!)");
    }
    // From here on combinations of options are checked. The order of the checks settles which
    // message the user sees when several apply.
    if (o.inject && (!o.crash_dump.empty() || !o.script.empty()))
        return bad("--inject-fatal runs no conversation: it takes neither --script nor --crash-dump");
    if (o.pcie && (o.scan || o.station || o.idle_kickout || o.ps_station || o.dcs || o.stats >= 0 || o.inject ||
                   !o.crash_dump.empty()))
        return bad("--pcie runs its own scenario (or the --script given): no --scan, --station, --idle-kickout, "
                   "--ps-station, --dcs, --stats, --inject-fatal or --crash-dump");
    if (o.scan && (o.inject || !o.script.empty() || !o.crash_dump.empty()))
        return bad("--scan runs its own scenario: it takes no --script, --crash-dump or --inject-fatal");
    if (o.stats >= 0 && (o.scan || o.inject || !o.script.empty() || !o.crash_dump.empty()))
        return bad("--stats runs its own scenario: it takes no --scan, --script, --crash-dump or --inject-fatal");
    // Counts the built-in scenarios asked for. --scan and --stats count as well, so "--station
    // --scan" gives 2 and is refused below although --scan is not in that condition's own list.
    const int scenarios = (o.scan ? 1 : 0) + (o.stats >= 0 ? 1 : 0) + (o.station ? 1 : 0) + (o.idle_kickout ? 1 : 0) +
                          (o.tsf ? 1 : 0) + (o.ps_station ? 1 : 0) + (o.dcs ? 1 : 0);
    if ((o.station || o.idle_kickout || o.tsf || o.ps_station || o.dcs) &&
        (scenarios > 1 || o.inject || !o.script.empty() || !o.crash_dump.empty()))
        return bad(
            "--station, --idle-kickout, --ps-station, --tsf and --dcs run their own scenarios: not with each other, "
            "--scan, --stats, --script, --crash-dump or --inject-fatal");
    if (keepalive_given && !o.station)
        return bad("--keepalive sets the keep-alive of --station only");
    if (o.spec_wake_ms > 0 && !o.station)
        return bad("--spec-wake sets the speculative wake of --station only");
    if (!o.bss.empty() && !o.scan)
        return bad("--bss places access points for --scan only");
    // Can be judged only now, with the whole list known, since one --bss may name another that
    // follows it.
    if (const std::string p = bss_list_problem(o.bss); !p.empty())
        return bad(p);
    if ((o.channel_switch != 0 || o.bw_mhz != 0 || !o.pdev_params.empty()) && (o.inject || o.scan))
        return bad("--pdev-param, --channel-switch and --bw change a conversation: not with --inject-fatal or --scan");
    if (o.pcap_stations && o.pcap.empty())
        return bad("--pcap-stations adds to the --pcap capture: give --pcap FILE");
    if (o.air_pcap_wall && o.air_pcap.empty())
        return bad("--air-pcap-wall stamps the --air-pcap capture: give --air-pcap FILE");
    // The flags are added up so that any two of the three are caught with one test.
    if ((o.quiet ? 1 : 0) + (o.brief ? 1 : 0) + (o.verbose ? 1 : 0) > 1)
        return bad("--quiet, --brief and --verbose each say how much to print: use one of them");
    if (!o.suite.empty()) {
        // The names as typed are compared, not the members of o, so the defaults of the members
        // play no part. The match is on the whole name, which is why --log and --log-raw are both
        // listed. A new option that cannot go with a suite has to be added here by hand.
        for (const char *x : {"--script",      "--gdb", "--json",    "--raw",     "--inject-fatal", "--crash-dump",
                              "--exit-record", "--log", "--log-raw", "--pcap",    "--air-pcap",     "--link",
                              "--pcie",        "--ext", "--scan",    "--stats",   "--station",      "--idle-kickout",
                              "--ps-station",  "--tsf", "--dcs",     "--rx-pcap", "--air-socket"})
            if (std::find(given.begin(), given.end(), x) != given.end())
                return bad(std::string("--suite runs each script of its folder as a run of its own: not with ") + x);
    } else if (std::find(given.begin(), given.end(), "--junit") != given.end()) {
        return bad("--junit is the report of --suite");
    }
    if (o.station_mld && (!o.mlo || !o.script.empty()))
        return bad("--station-mld is a scenario of --mlo: with --mlo and without --script");
    if (o.station_mld && o.ext_third != 0)
        return bad("--station-mld joins two links: with --ext A or B, not two slots");
    if (o.mlo && o.pair)
        return bad("--mlo and --pair each run two images: use one of them");
    if (o.mlo_drift_image >= 0 && !o.mlo)
        return bad("--mlo-drift sets the clocks of --mlo's two images apart: give --mlo");
    // A distance of 0 is allowed and is also what holds without the option, so the value cannot
    // show that it was given; the list of typed names can.
    if (std::find(given.begin(), given.end(), "--distance") != given.end() && !o.pair)
        return bad("--distance is how far apart the images of --pair stand: give --pair");
    if (o.pair && o.script.empty())
        return bad("--pair runs the scenario of a file: give --script FILE");
    // For runs with more than one image. The name of the option in use goes into the messages, and
    // the typed names are matched whole, as for --suite.
    if (o.two_images()) {
        const std::string two = o.mlo ? "--mlo" : "--pair";
        for (const char *x : {"--gdb",
                              "--inject-fatal",
                              "--crash-dump",
                              "--link",
                              "--pcie",
                              "--scan",
                              "--stats",
                              "--station",
                              "--idle-kickout",
                              "--ps-station",
                              "--tsf",
                              "--dcs",
                              "--rx-pcap",
                              "--air-socket",
                              "--suite",
                              "--log-raw",
                              "--exit-record"})
            if (std::find(given.begin(), given.end(), x) != given.end())
                return bad(two + " runs two images of its own: not with " + x);
        /* The pair's one air carries both images' frames on one clock;
         * --mlo's links each have an air of their own, each captured in a
         * file of its own. */
        if (o.pair && !o.air_pcap.empty())
            return bad("--pair runs two images of its own: not with --air-pcap");
        // script_problem accepts "-" for a single image, so it has to be refused here.
        if (o.script == "-")
            return bad(two + " reads its scenario from a file: not --script -");
    }
    if (o.json && o.raw)
        return bad("--raw prints hex lines, which --json does not carry: use one of them");
    // Reached when every check above has passed: the image path is then set, and so are the slot
    // images that --mlo with --ext needs.
    return parse_result::RUN;
}

}  // namespace wlanhost
