/*
 * Makes, maps and removes shared-memory segments, and reads and writes the header words at their
 * start. A created segment's name goes into a process-wide set before anything else can fail, and
 * leaves it when the name is unlinked, so the exit handler has just the remaining names to remove.
 * Names carry the creator's process id, which lets a later process tell a dead creator's segments
 * from a living one's and unlink them. Sizes in text form are parsed and printed here too.
 */
#include "shm/Segment.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>

namespace RTC {
namespace detail {
namespace shm {
namespace {

// The mark in the second and third groups of an own name.
constexpr char kMark[] = "-5e9a-4c3d-";
// 8 digits of process id, 11 characters of mark, 4 digits, a dash and 12 digits: 8 + 11 + 4 + 1 +
// 12 = 36.
constexpr std::size_t kNameLength = 36;

// The names this process created and has not removed yet; removed at exit
// by a handler registered at the first creation. Never destroyed, so that
// the handler finds it whatever order statics go in.
struct LiveNames {
  std::mutex mutex;
  std::set<std::string> names;
};

LiveNames& liveNames() {
  static LiveNames* live = new LiveNames;
  return *live;
}

void removeLiveNames() {
  LiveNames& live = liveNames();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (const std::string& name : live.names) {
    ::shm_unlink(name.c_str());
  }
  live.names.clear();
}

void noteCreated(const std::string& name) {
  // A function-local static is initialised once, even with several threads creating segments, so
  // the handler is registered a single time.
  static const bool registered = std::atexit(removeLiveNames) == 0;
  static_cast<void>(registered);
  LiveNames& live = liveNames();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.names.insert(name);
}

void noteRemoved(const std::string& name) {
  LiveNames& live = liveNames();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.names.erase(name);
}

std::string systemError(const char* what) {
  // Reads errno, so it has to be called straight after the failing call, before another one can
  // change it.
  return std::string(what) + ": " + std::strerror(errno);
}

unsigned char* mapShared(int fd, std::uint64_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // MAP_FAILED is not a null pointer; turning it into one lets callers use null as their sign of
  // failure.
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

// Seconds since the epoch at which process pid started; 0 when unknown.
double processStart(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command stands in parentheses and may itself hold blanks and parentheses, so the last one
  // is what ends it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return 0;
  }
  // After the command: state is field 3, the start time (in clock ticks
  // since boot) field 22.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Skips fields 3 to 21, leaving the stream in front of field 22.
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) {
    return 0;
  }
  std::ifstream system("/proc/stat");
  std::string key;
  unsigned long long boot = 0;
  while (system >> key) {
    // With a boot time of 1000, 250 ticks and 100 ticks a second, the process started at 1002.5.
    if (key == "btime" && system >> boot) {
      return static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
  }
  return 0;
}

// True when the process that created a segment last changed at changed
// (seconds since the epoch) is gone: no process has its id, or the one
// that has it started later (by more than the boot time's rounding).
bool creatorGone(pid_t pid, double changed) {
  // Signal 0 delivers nothing and just tests the id. Another error, such as EPERM for another
  // user's process, means that the id is in use, so the start time has to decide.
  if (::kill(pid, 0) != 0 && errno == ESRCH) {
    return true;
  }
  const double started = processStart(pid);
  // An unknown start is 0 and fails this test, so in doubt the segment is kept. With changed at
  // 1000, a start at 1001.5 keeps it, while one at 1003 means the id was reused.
  return started > changed + 2.0;
}

}  // namespace

std::unique_ptr<Segment> Segment::create(std::uint64_t size, std::string& why) {
  const std::string name = makeName(::getpid());
  // O_EXCL makes a name that already exists an error instead of sharing a segment that something
  // else uses.
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    why = systemError("shm_open");
    return nullptr;
  }
  noteCreated(name);
  unsigned char* data = nullptr;
  // A new object has no octets until it is given a size. The octets it gains read as zero, so the
  // length word starts at 0 and the release word at kFree.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    why = systemError("ftruncate");
  } else if ((data = mapShared(fd, size)) == nullptr) {
    why = systemError("mmap");
  }
  ::close(fd);
  if (data == nullptr) {
    ::shm_unlink(name.c_str());
    noteRemoved(name);
    return nullptr;
  }
  // The mapping stays valid although the descriptor is closed.
  return std::unique_ptr<Segment>(new Segment(name, data, size, true));
}

std::unique_ptr<Segment> Segment::open(const std::string& name, std::uint64_t size,
                                       std::string& why) {
  if (name.empty() || name.find('/') != std::string::npos) {
    why = "no segment name: \"" + name + "\"";
    return nullptr;
  }
  const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) {
    why = systemError("shm_open");
    return nullptr;
  }
  struct stat st {};
  unsigned char* data = nullptr;
  std::uint64_t mapped = 0;
  if (::fstat(fd, &st) != 0) {
    why = systemError("fstat");
  } else if ((mapped = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(st.st_size))) <
             kPlainHeader) {
    why = "segment " + name + " is smaller than its header";
  } else if ((data = mapShared(fd, mapped)) == nullptr) {
    why = systemError("mmap");
  }
  ::close(fd);
  if (data == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<Segment>(new Segment(name, data, mapped, false));
}

Segment::~Segment() {
  ::munmap(m_data, m_size);
  if (m_created) {
    ::shm_unlink(m_name.c_str());
    noteRemoved(m_name);
  }
}

void Segment::removeName() {
  ::shm_unlink(m_name.c_str());
  // Clearing the flag keeps the destructor from unlinking a second time.
  if (m_created) {
    noteRemoved(m_name);
    m_created = false;
  }
}

std::uint64_t Segment::length(bool little_endian) const {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    // Octet i of the value, counted from the least significant, lies at i or, big-endian, at 7 -
    // i. A length of 258 has 2 and 1 at octets 0 and 1, or at 7 and 6.
    const std::uint64_t octet = m_data[little_endian ? i : 7 - i];
    value |= octet << (8 * i);
  }
  return value;
}

void Segment::setLength(std::uint64_t length, bool little_endian) {
  for (int i = 0; i < 8; ++i) {
    m_data[little_endian ? i : 7 - i] = static_cast<unsigned char>(length >> (8 * i));
  }
}

const unsigned char* Segment::payload(std::size_t header, std::uint64_t length) const {
  // The header is compared first so that the subtraction cannot wrap. In 100 octets with a header
  // of 16, a length of 84 passes and 85 gives null.
  if (m_size < header || length > m_size - header) {
    return nullptr;
  }
  return m_data + header;
}

std::atomic<std::uint32_t>& Segment::releaseWord() const {
  static_assert(sizeof(std::atomic<std::uint32_t>) == 4, "a 4-octet release word");
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free,
                "the release word is shared between processes");
  return *reinterpret_cast<std::atomic<std::uint32_t>*>(m_data + kPlainHeader);
}

std::string makeName(pid_t pid) {
  unsigned char random[8] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Unique within the process all the same.
    static std::atomic<unsigned long long> counter{0};
    const unsigned long long n = ++counter ^ static_cast<unsigned long long>(::time(nullptr));
    std::memcpy(random, &n, sizeof random);
  }
  // The variant bits (10xx) in the fourth group.
  random[0] = static_cast<unsigned char>((random[0] & 0x3f) | 0x80);
  char text[kNameLength + 1];
  // For process 4660 the text starts with 00001234, the id in hexadecimal.
  std::snprintf(text, sizeof text, "%08x%s%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(pid), kMark, random[0], random[1], random[2], random[3],
                random[4], random[5], random[6], random[7]);
  return text;
}

bool isOwnName(const std::string& name, pid_t& pid) {
  if (name.size() != kNameLength || name.compare(8, sizeof kMark - 1, kMark) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < kNameLength; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Upper-case digits are refused, as makeName prints lower-case ones.
    if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  pid = static_cast<pid_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
  // Eight digits can exceed a pid_t: ffffffff turns into -1. Zero and negative ids would make kill
  // address groups of processes, so they are refused.
  return pid > 0;
}

int removeDeadSegments() {
  DIR* dir = ::opendir("/dev/shm");
  if (dir == nullptr) {
    return 0;
  }
  int removed = 0;
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    pid_t pid = 0;
    struct stat st {};
    if (!isOwnName(name, pid) || ::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0 ||
        st.st_uid != me) {
      continue;
    }
    const double changed = static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) * 1e-9;
    // Counts a segment once its unlink succeeds, so one that another process removed first is left
    // out.
    if (creatorGone(pid, changed) && ::shm_unlink(name.c_str()) == 0) {
      ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

std::uint64_t parseSize(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) {
    return 0;
  }
  std::uint64_t unit = 1;
  const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end - 1])));
  if (last == 'k' || last == 'm') {
    unit = last == 'k' ? 1024 : 1048576;
    --end;
  }
  // Twelve digits at most keep value * unit within 64 bits: even 999999999999m is about 1.05e18,
  // below the limit of about 1.8e19.
  if (begin == end || end - begin > 12) {
    return 0;
  }
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      return 0;
    }
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return value * unit;
}

std::string sizeText(std::uint64_t size) {
  constexpr std::uint64_t kMiB = 1048576;
  if (size % kMiB == 0) {
    return std::to_string(size / kMiB) + "m";
  }
  // Rounds up, so the text never asks for less than size: 2097153 gives 2049k.
  return std::to_string((size + 1023) / 1024) + "k";
}

}  // namespace shm
}  // namespace detail
}  // namespace RTC
