// The CDR transport of data ports, OpenRTM::InPortCdr and
// OpenRTM::OutPortCdr (stubs and skeletons), generated from DataPort.idl.
#ifndef RTM_IDL_DATAPORTSKEL_H
#define RTM_IDL_DATAPORTSKEL_H

#include <omniORB4/CORBA.h>

#include <DataPort.hh>

#endif
