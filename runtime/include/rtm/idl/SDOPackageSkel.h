// The SDO types and interfaces (stubs and skeletons), generated from
// SDOPackage.idl.
#ifndef RTM_IDL_SDOPACKAGESKEL_H
#define RTM_IDL_SDOPACKAGESKEL_H

#include <omniORB4/CORBA.h>

#include <SDOPackage.hh>

#endif
