// This runtime's ring of shared-memory segments, Quorvex::SharedMemoryRing
// (stubs and skeletons), generated from SharedMemoryRing.idl.
#ifndef RTM_IDL_SHAREDMEMORYRINGSKEL_H
#define RTM_IDL_SHAREDMEMORYRINGSKEL_H

#include <omniORB4/CORBA.h>

#include <SharedMemoryRing.hh>

#endif
