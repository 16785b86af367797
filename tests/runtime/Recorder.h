// A component that records its callbacks into a shared journal and fails a
// chosen callback on demand.
#ifndef TESTS_RUNTIME_RECORDER_H
#define TESTS_RUNTIME_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/PortBase.h>

namespace rtm_test {

// The callbacks seen, as "<tag>:<callback>" ("<callback>@<ec id>" for an id
// other than 0; the tag is the instance name unless one is given, and left
// out when empty); readable while a context thread writes.
class Journal {
 public:
  void add(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(line);
    }
    m_added.notify_all();
  }
  // Waits until line has been added count times in all; false when five
  // seconds pass first.
  bool waitFor(const std::string& line, std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_added.wait_for(lock, std::chrono::seconds(5), [&] {
      std::size_t n = 0;
      for (const std::string& l : m_lines) {
        n += l == line ? 1 : 0;
      }
      return n >= count;
    });
  }
  std::size_t count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const std::string& l : m_lines) {
      n += l == line ? 1 : 0;
    }
    return n;
  }
  // Returns the lines added since the last call, joined by blanks.
  std::string take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (std::size_t i = m_taken; i < m_lines.size(); ++i) {
      out += (out.empty() ? "" : " ") + m_lines[i];
    }
    m_taken = m_lines.size();
    return out;
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_added;
  std::vector<std::string> m_lines;
  std::size_t m_taken = 0;
};

// How an armed callback fails.
enum class Fault { None, ReturnError, ThrowStd, ThrowCorba, ThrowInt };

// Logs "interfaces+" and "interfaces-" when its owner's context calls
// activateInterfaces and deactivateInterfaces.
class ProbePort : public RTC::PortBase {
 public:
  ProbePort(const char* name, Journal& journal) : RTC::PortBase(name), m_journal(journal) {}
  RTC::PortKind kind() const override { return RTC::PortKind::Service; }
  bool connectTo(RTC::PortBase&, const coil::Properties&) override { return false; }
  bool disconnectFrom(RTC::PortBase&) override { return false; }
  void activateInterfaces() override { m_journal.add("interfaces+"); }
  void deactivateInterfaces() override { m_journal.add("interfaces-"); }

 private:
  Journal& m_journal;
};

class Recorder : public RTC::DataFlowComponentBase {
 public:
  Recorder(RTC::Manager* manager, Journal& journal, const std::string& tag = "")
      : RTC::DataFlowComponentBase(manager), m_journal(journal), m_tag(tag) {}

  // The next call of callback fails as fault says; with sticky, every call.
  void arm(const std::string& callback, Fault fault, bool sticky = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[callback] = Armed{fault, sticky};
  }

  RTC::ReturnCode_t onInitialize() override { return record("onInitialize", 0); }
  RTC::ReturnCode_t onFinalize() override { return record("onFinalize", 0); }
  RTC::ReturnCode_t onStartup(RTC::UniqueId id) override { return record("onStartup", id); }
  RTC::ReturnCode_t onShutdown(RTC::UniqueId id) override { return record("onShutdown", id); }
  RTC::ReturnCode_t onActivated(RTC::UniqueId id) override { return record("onActivated", id); }
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId id) override {
    return record("onDeactivated", id);
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId id) override { return record("onExecute", id); }
  RTC::ReturnCode_t onAborting(RTC::UniqueId id) override { return record("onAborting", id); }
  RTC::ReturnCode_t onError(RTC::UniqueId id) override { return record("onError", id); }
  RTC::ReturnCode_t onReset(RTC::UniqueId id) override { return record("onReset", id); }
  RTC::ReturnCode_t onStateUpdate(RTC::UniqueId id) override {
    return record("onStateUpdate", id);
  }
  RTC::ReturnCode_t onRateChanged(RTC::UniqueId id) override {
    return record("onRateChanged", id);
  }

 private:
  struct Armed {
    Fault fault;
    bool sticky;
  };

  RTC::ReturnCode_t record(const char* callback, RTC::UniqueId id) {
    std::ostringstream line;
    std::string tag = m_tag.empty() ? std::string(getInstanceName()) : m_tag;
    line << (tag.empty() ? "" : tag + ":") << callback;
    if (id != 0) {
      line << "@" << id;
    }
    m_journal.add(line.str());
    Fault fault = Fault::None;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_faults.find(callback);
      if (it != m_faults.end()) {
        fault = it->second.fault;
        if (!it->second.sticky) {
          m_faults.erase(it);
        }
      }
    }
    switch (fault) {
      case Fault::None:
        return RTC::RTC_OK;
      case Fault::ReturnError:
        return RTC::RTC_ERROR;
      case Fault::ThrowStd:
        throw std::runtime_error("injected");
      case Fault::ThrowCorba:
        // What a call to a provider that went away raises.
        throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO);
      case Fault::ThrowInt:
        throw 42;
    }
    return RTC::RTC_OK;
  }

  Journal& m_journal;
  std::string m_tag;
  std::mutex m_mutex;
  std::map<std::string, Armed> m_faults;
};

// Gives comp the context ec as its own (ec id 0) and returns it.
template <class Context>
Context& own(RTC::RTObject_impl& comp, Context* ec) {
  comp.setOwnedExecutionContext(std::unique_ptr<RTC::ExecutionContextBase>(ec));
  return *ec;
}

}  // namespace rtm_test

#endif
