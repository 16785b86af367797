// What the test providers in processes of their own share: the options
// --ior FILE and --bind NAME beside one option of their own, and publishing
// and serving one object.
#ifndef QUORVEX_TESTS_PROVIDER_PROCESS_H
#define QUORVEX_TESTS_PROVIDER_PROCESS_H

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

struct ProviderOptions {
  std::string ior_file;
  std::string bind_name;
  std::string own;  // the value of the provider's own option; empty when not given
  std::vector<char*> orb_args;
};

// Reads --ior, --bind and own_option, each with a value; the rest go to the ORB.
inline ProviderOptions readProviderOptions(int argc, char** argv, const std::string& own_option) {
  ProviderOptions options;
  options.orb_args.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ior" && i + 1 < argc) {
      options.ior_file = argv[++i];
    } else if (arg == "--bind" && i + 1 < argc) {
      options.bind_name = argv[++i];
    } else if (arg == own_option && i + 1 < argc) {
      options.own = argv[++i];
    } else {
      options.orb_args.push_back(argv[i]);
    }
  }
  return options;
}

// Writes the IOR beside file and renames it, so a reader never sees half.
inline bool writeIor(const std::string& file, const std::string& ior) {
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

// Activates the servant make gives on the root POA, publishes it (its IOR
// written to the file, and/or bound under the name in the naming service
// given by -ORBInitRef NameService=...), then writes "ready" on standard
// output and serves until killed. Returns the process's exit status.
inline int serveProvider(ProviderOptions& options,
                         const std::function<std::unique_ptr<PortableServer::ServantBase>()>& make) {
  int orb_argc = static_cast<int>(options.orb_args.size());
  options.orb_args.push_back(nullptr);
  try {
    CORBA::ORB_var orb = CORBA::ORB_init(orb_argc, options.orb_args.data());
    CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(root.in());
    std::unique_ptr<PortableServer::ServantBase> servant = make();
    PortableServer::ObjectId_var oid = poa->activate_object(servant.get());
    CORBA::Object_var obj = poa->id_to_reference(oid.in());
    poa->the_POAManager()->activate();
    if (!options.ior_file.empty()) {
      CORBA::String_var ior = orb->object_to_string(obj.in());
      if (!writeIor(options.ior_file, ior.in())) {
        std::cerr << "cannot write " << options.ior_file << std::endl;
        return 1;
      }
    }
    if (!options.bind_name.empty()) {
      CORBA::Object_var ns = orb->resolve_initial_references("NameService");
      CosNaming::NamingContext_var context = CosNaming::NamingContext::_narrow(ns.in());
      CosNaming::Name name;
      name.length(1);
      name[0].id = options.bind_name.c_str();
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

#endif
