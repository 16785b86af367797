// Connector listeners that write what they hear into one log: a listener
// of every type on a port, tagged with the port's side ("out", "in"), as
// "<side> <TYPE>" lines. Data listeners record the value as a typed listener
// gets it and the octets as a raw one gets them; the log keeps the last
// event's info.
#ifndef QUORVEX_TESTS_LISTENER_LOG_H
#define QUORVEX_TESTS_LISTENER_LOG_H

#include <mutex>
#include <string>
#include <vector>

#include <rtm/ConnectorListener.h>

class ListenerLog {
 public:
  void add(const std::string& line, const RTC::ConnectorInfo& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    m_info = info;
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
  }
  RTC::ConnectorInfo lastInfo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
  }

  // Typed data listeners: "<side> <TYPE> <what(value)>".
  template <class T>
  class Typed : public RTC::ConnectorDataListenerT<T> {
   public:
    Typed(ListenerLog& log, std::string tag, std::string (*what)(const T&))
        : m_log(log), m_tag(std::move(tag)), m_what(what) {}
    void operator()(const RTC::ConnectorInfo& info, const T& data) override {
      m_last = &data;
      m_log.add(m_tag + " " + m_what(data), info);
    }
    // The address of the value last heard of.
    const T* last() const { return m_last; }

   private:
    ListenerLog& m_log;
    std::string m_tag;
    std::string (*m_what)(const T&);
    const T* m_last = nullptr;
  };

  // Raw data listeners: "<side> <TYPE> <n> octets"; the octets kept.
  class Raw : public RTC::ConnectorDataListener {
   public:
    Raw(ListenerLog& log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    void operator()(const RTC::ConnectorInfo& info, const cdrMemoryStream& data) override {
      const auto* begin = static_cast<const unsigned char*>(data.bufPtr());
      m_octets.assign(begin, begin + data.bufSize());
      m_log.add(m_tag + " " + std::to_string(data.bufSize()) + " octets", info);
    }
    std::vector<unsigned char> octets() const { return m_octets; }

   private:
    ListenerLog& m_log;
    std::string m_tag;
    std::vector<unsigned char> m_octets;
  };

  class Connector : public RTC::ConnectorListener {
   public:
    Connector(ListenerLog& log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    void operator()(const RTC::ConnectorInfo& info) override { m_log.add(m_tag, info); }

   private:
    ListenerLog& m_log;
    std::string m_tag;
  };

  // Adds a typed data listener of every type and a connector listener of
  // every type to port, owned by it.
  template <class T, class Port>
  void listenTo(Port& port, const std::string& side, std::string (*what)(const T&)) {
    for (int t = 0; t < RTC::CONNECTOR_DATA_LISTENER_NUM; ++t) {
      auto type = static_cast<RTC::ConnectorDataListenerType>(t);
      port.addConnectorDataListener(
          type, new Typed<T>(*this, side + " " + RTC::ConnectorDataListener::toString(type), what));
    }
    for (int t = 0; t < RTC::CONNECTOR_LISTENER_NUM; ++t) {
      auto type = static_cast<RTC::ConnectorListenerType>(t);
      port.addConnectorListener(
          type, new Connector(*this, side + " " + RTC::ConnectorListener::toString(type)));
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  RTC::ConnectorInfo m_info;
};

#endif
