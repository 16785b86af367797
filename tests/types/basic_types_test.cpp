// The types of BasicDataType.idl, every one on a port pair: each IDL basic
// type, alone and in a sequence.
#include <rtm/idl/BasicDataTypeSkel.h>

#include "DataTypeList.h"
#include "TypeCheck.h"

namespace {

TEST(DataTypes, EveryBasicTypeCrossesPorts) { BASIC_STRUCTS(TYPECHECK_PORTS) }

}  // namespace
