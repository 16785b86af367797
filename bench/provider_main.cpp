// The benchmarks' provider in a process of its own.
//
//   quorvex_bench_provider [ORB options, e.g. -ORBendPoint giop:unix:PATH]
//
// Writes two IORs on standard output, one per line: a kRunning and a
// kCompleting BenchProvider. Serves them until its standard input closes.
#include <unistd.h>

#include <iostream>

#include "BenchProvider.h"

namespace {

// The POA owns the servant from here on.
CORBA::String_var activate(PortableServer::POA_ptr poa, CORBA::ORB_ptr orb,
                           BenchProvider::Script script) {
  BenchProvider* servant = new BenchProvider(script);
  PortableServer::ObjectId_var id = poa->activate_object(servant);
  servant->_remove_ref();
  CORBA::Object_var obj = poa->id_to_reference(id.in());
  return orb->object_to_string(obj.in());
}

}  // namespace

int main(int argc, char** argv) {
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(root.in());
  CORBA::String_var running_ior =
      activate(poa.in(), orb.in(), BenchProvider::Script::kRunning);
  CORBA::String_var completing_ior =
      activate(poa.in(), orb.in(), BenchProvider::Script::kCompleting);
  PortableServer::POAManager_var manager = poa->the_POAManager();
  manager->activate();
  std::cout << running_ior.in() << '\n' << completing_ior.in() << std::endl;

  char discard[64];
  while (::read(STDIN_FILENO, discard, sizeof discard) > 0) {
  }
  orb->destroy();
  return 0;
}
