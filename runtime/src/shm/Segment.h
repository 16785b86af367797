// POSIX shared-memory segments of the shared_memory interface type.
//
// A segment is a name under /dev/shm mapped shared and read-write. The side
// that creates one (the OutPort side) makes it with mode 0600, so only
// processes of the same user map it, and removes its name when the
// connection ends, when the process exits, or, after a crash, at the start
// of the next process of this runtime under the same user: the names this
// runtime makes are UUID texts that carry the creating process's id and a
// mark of their own (see isOwnName).
//
// Payload layouts:
//   OpenRTM-aist 2.0 (kPlainHeader): octets 0-7 the payload length L as a
//     CDR unsigned long long in the connection's byte order, the payload
//     from octet 8;
//   this runtime's ring (kRingHeader): the same length word, a release word
//     at octet 8 (kBusy while a value written there is not let go by its
//     reader, kFree after), the payload from octet 16.
// A reader never trusts L beyond its own mapping.
#ifndef RTM_BUNDLED_SHM_SEGMENT_H
#define RTM_BUNDLED_SHM_SEGMENT_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace RTC {
namespace detail {
namespace shm {

constexpr std::size_t kPlainHeader = 8;
constexpr std::size_t kRingHeader = 16;
// The segment size OpenRTM-aist 2.0 uses when no size is configured.
constexpr std::uint64_t kDefaultSegmentSize = 2097152;

constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kBusy = 1;

class Segment {
 public:
  // Creates a segment of size octets under a fresh name (mode 0600). Null,
  // with why set, when the system refuses.
  static std::unique_ptr<Segment> create(std::uint64_t size, std::string& why);
  // Maps the existing segment name, at most size octets of it (never more
  // than the segment has). Null, with why set, when it cannot be mapped.
  static std::unique_ptr<Segment> open(const std::string& name, std::uint64_t size,
                                       std::string& why);
  // Unmaps; a created segment's name is removed too.
  ~Segment();
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  const std::string& name() const { return m_name; }
  std::uint64_t size() const { return m_size; }
  unsigned char* data() const { return m_data; }

  // The length word, decoded in that byte order.
  std::uint64_t length(bool little_endian) const;
  void setLength(std::uint64_t length, bool little_endian);
  // The payload of header octets' header holds length octets that lie in
  // the mapping: its start; null when the length word points past it.
  const unsigned char* payload(std::size_t header, std::uint64_t length) const;
  // Removes the segment's name now; the mapping stays.
  void removeName();
  // The ring's release word.
  std::atomic<std::uint32_t>& releaseWord() const;

 private:
  Segment(std::string name, unsigned char* data, std::uint64_t size, bool created)
      : m_name(std::move(name)), m_data(data), m_size(size), m_created(created) {}

  std::string m_name;
  unsigned char* m_data;
  std::uint64_t m_size;
  bool m_created;
};

// A fresh segment name of this process: a version-4 UUID text whose first
// eight digits are the process id and whose next seven carry this
// runtime's mark.
std::string makeName(pid_t pid);
// True when name is one makeName made; pid is then the creator's.
bool isOwnName(const std::string& name, pid_t& pid);
// Removes the segments this runtime's processes of this user left behind
// when they died: own names whose creator is gone. Returns how many.
int removeDeadSegments();

// The octets a size property gives: a number with an optional k (x 1024)
// or m (x 1048576) suffix, any case, blanks around it ignored. Zero when
// the text is no such size. OpenRTM-aist 2.0 drops the text's last
// character before reading it, so a size it is told reads right there only
// in a unit form (sizeText).
std::uint64_t parseSize(const std::string& text);
// size in the unit form both runtimes read alike ("4m", "2049k").
std::string sizeText(std::uint64_t size);

}  // namespace shm
}  // namespace detail
}  // namespace RTC

#endif
