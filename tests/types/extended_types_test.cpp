// The types of ExtendedDataTypes.idl and InterfaceDataTypes.idl: every one
// encodes and decodes, and one of each shape crosses a port pair.
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "DataTypeList.h"
#include "TypeCheck.h"

namespace {

TEST(DataTypes, EveryExtendedAndInterfaceTypeEncodesAndDecodes) {
  EXTENDED_STRUCTS(TYPECHECK_CODEC)
  INTERFACE_STRUCTS(TYPECHECK_CODEC)
}

TEST(DataTypes, EachShapeOfStructCrossesPorts) { PORT_SAMPLES(TYPECHECK_PORTS) }

}  // namespace
