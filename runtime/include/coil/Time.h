// Sleeping and the wall clock, as coil offers them.
#ifndef COIL_TIME_H
#define COIL_TIME_H

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <coil/TimeValue.h>

namespace coil {

inline unsigned int sleep(unsigned int seconds) { return ::sleep(seconds); }

// Waits interval (nothing for a negative one); 0, or -1 when a signal ended
// the wait early.
inline int sleep(TimeValue interval) {
  if (interval.sign() < 0) {
    return 0;
  }
  timeval tv;
  tv.tv_sec = interval.sec();
  tv.tv_usec = interval.usec();
  return ::select(0, nullptr, nullptr, nullptr, &tv) < 0 ? -1 : 0;
}

inline int usleep(useconds_t usec) { return ::usleep(usec); }

inline TimeValue gettimeofday() {
  timeval tv;
  ::gettimeofday(&tv, nullptr);
  return TimeValue(static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec));
}

}  // namespace coil

#endif
