// A 3D-creation provider in a process of its own, for the control
// component's tests against a real peer.
//
//   test_creation_provider [--ior FILE] [--bind NAME] [--jobs N] [ORB options]
//
// Publishes the object (its IOR written to FILE, and/or bound as NAME in the
// naming service given by -ORBInitRef NameService=...), then writes "ready"
// on standard output and serves until it is killed. Each job answers busy
// (code 1) to its first status query and completed (code 2) to the later
// ones; the acknowledgement starts the next job. With --jobs N only N jobs complete; the others stay busy.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include "Creation3DResultStatus.hh"

namespace {

class Provider : public virtual POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus {
 public:
  explicit Provider(CORBA::ULong jobs) : m_jobs(jobs) {}

  void ReqCreation3DObjResultStatus(CORBA::ULong) override {
    ++m_job;
    m_asked = false;
  }

  CORBA::ULong GetCreation3DObjResultStatus() override {
    const bool done = m_job.load() <= m_jobs && m_asked.exchange(true);
    return (done ? 2u << 16 : 1u << 16) | (m_job.load() & 0xFFFFu);
  }

 private:
  const CORBA::ULong m_jobs;
  std::atomic<CORBA::ULong> m_job{1};
  std::atomic<bool> m_asked{false};
};

// Writes the IOR beside file and renames it, so a reader never sees half.
bool writeIor(const std::string& file, const std::string& ior) {
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp);
    out << ior << "\n";
    if (!out) {
      return false;
    }
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ior_file;
  std::string bind_name;
  CORBA::ULong jobs = 0xFFFF;
  std::vector<char*> orb_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ior" && i + 1 < argc) {
      ior_file = argv[++i];
    } else if (arg == "--bind" && i + 1 < argc) {
      bind_name = argv[++i];
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = static_cast<CORBA::ULong>(std::stoul(argv[++i]));
    } else {
      orb_args.push_back(argv[i]);
    }
  }
  int orb_argc = static_cast<int>(orb_args.size());
  orb_args.push_back(nullptr);
  try {
    CORBA::ORB_var orb = CORBA::ORB_init(orb_argc, orb_args.data());
    CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(root.in());
    Provider servant(jobs);
    PortableServer::ObjectId_var oid = poa->activate_object(&servant);
    CORBA::Object_var obj = poa->id_to_reference(oid.in());
    poa->the_POAManager()->activate();
    if (!ior_file.empty()) {
      CORBA::String_var ior = orb->object_to_string(obj.in());
      if (!writeIor(ior_file, ior.in())) {
        std::cerr << "cannot write " << ior_file << std::endl;
        return 1;
      }
    }
    if (!bind_name.empty()) {
      CORBA::Object_var ns = orb->resolve_initial_references("NameService");
      CosNaming::NamingContext_var context = CosNaming::NamingContext::_narrow(ns.in());
      CosNaming::Name name;
      name.length(1);
      name[0].id = bind_name.c_str();
      name[0].kind = "";
      context->rebind(name, obj.in());
    }
    std::cout << "ready" << std::endl;
    orb->run();
  } catch (const CORBA::Exception& e) {
    std::cerr << "provider: " << e._name() << std::endl;
    return 1;
  }
  return 0;
}
