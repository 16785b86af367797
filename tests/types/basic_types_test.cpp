// The types of BasicDataType.idl: every one encodes and decodes, and one of
// each kind of encoding crosses a port pair.
#include <rtm/idl/BasicDataTypeSkel.h>

#include "DataTypeList.h"
#include "TypeCheck.h"

namespace {

TEST(DataTypes, EveryBasicTypeEncodesAndDecodes) { BASIC_STRUCTS(TYPECHECK_CODEC) }

TEST(DataTypes, EachKindOfBasicTypeCrossesPorts) { BASIC_PORT_SAMPLES(TYPECHECK_PORTS) }

}  // namespace
