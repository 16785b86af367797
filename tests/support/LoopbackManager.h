// The manager a test process runs its components in: on loopback, with
// triggered contexts so a test steps its components tick by tick, and no
// naming service. Registered as a test environment; once the manager is
// active it hands it to ready (factories, call bounds, the run loop), and it
// shuts the manager down after the last test.
#ifndef QUORVEX_TESTS_LOOPBACK_MANAGER_H
#define QUORVEX_TESTS_LOOPBACK_MANAGER_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/Manager.h>

class LoopbackManager : public ::testing::Environment {
 public:
  LoopbackManager(std::string program, std::function<void(RTC::Manager&)> ready)
      : m_args{std::move(program),
               "-o",
               "corba.endpoints:127.0.0.1:",
               "-o",
               "exec_cxt.periodic.type:SynchExtTriggerEC",
               "-o",
               "naming.enable:NO"},
        m_ready(std::move(ready)) {}

  void SetUp() override {
    for (std::string& arg : m_args) {
      m_argv.push_back(arg.data());
    }
    m_argv.push_back(nullptr);
    RTC::Manager* mgr = RTC::Manager::init(static_cast<int>(m_args.size()), m_argv.data());
    mgr->activateManager();
    m_ready(*mgr);
  }
  void TearDown() override { RTC::Manager::instance().shutdown(); }

 private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
  std::function<void(RTC::Manager&)> m_ready;
};

#endif
