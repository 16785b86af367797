// A time interval of seconds and microseconds, both of one sign, the
// microseconds below one million in size.
#ifndef COIL_TIMEVALUE_H
#define COIL_TIMEVALUE_H

namespace coil {

class TimeValue {
 public:
  TimeValue(long sec = 0, long usec = 0) : m_sec(sec), m_usec(usec) { normalize(); }
  // Rounded to the nearest microsecond.
  TimeValue(double seconds) { *this = seconds; }

  long sec() const { return m_sec; }
  long usec() const { return m_usec; }

  TimeValue& operator=(double seconds) {
    const double rounded = seconds < 0 ? seconds * 1e6 - 0.5 : seconds * 1e6 + 0.5;
    const long long total = static_cast<long long>(rounded);
    m_sec = static_cast<long>(total / 1000000);
    m_usec = static_cast<long>(total % 1000000);
    normalize();
    return *this;
  }
  operator double() const { return static_cast<double>(m_sec) + static_cast<double>(m_usec) / 1e6; }

  TimeValue operator+(const TimeValue& other) const {
    return TimeValue(m_sec + other.m_sec, m_usec + other.m_usec);
  }
  TimeValue operator-(const TimeValue& other) const {
    return TimeValue(m_sec - other.m_sec, m_usec - other.m_usec);
  }
  // 1, -1 or 0.
  int sign() const {
    if (m_sec > 0 || (m_sec == 0 && m_usec > 0)) {
      return 1;
    }
    if (m_sec < 0 || m_usec < 0) {
      return -1;
    }
    return 0;
  }

 private:
  void normalize() {
    m_sec += m_usec / 1000000;
    m_usec %= 1000000;
    if (m_sec > 0 && m_usec < 0) {
      --m_sec;
      m_usec += 1000000;
    } else if (m_sec < 0 && m_usec > 0) {
      ++m_sec;
      m_usec -= 1000000;
    }
  }

  long m_sec;
  long m_usec;
};

}  // namespace coil

#endif
