// The shared-memory transport of data ports, OpenRTM::PortSharedMemory
// (stubs and skeletons), generated from SharedMemory.idl.
#ifndef RTM_IDL_SHAREDMEMORYSKEL_H
#define RTM_IDL_SHAREDMEMORYSKEL_H

#include <omniORB4/CORBA.h>

#include <SharedMemory.hh>

#endif
