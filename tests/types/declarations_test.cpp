// The repository ids and kinds of every declaration of the three files.
#include <string>

#include <gtest/gtest.h>

#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "DataTypeList.h"

namespace {

struct Declaration {
  const char* name;
  CORBA::TypeCode_ptr tc;
  CORBA::TCKind kind;
};

#define STRUCT_ENTRY(n) {#n, RTC::_tc_##n, CORBA::tk_struct},
#define ENUM_ENTRY(n) {#n, RTC::_tc_##n, CORBA::tk_enum},
#define SEQUENCE_ENTRY(n) {#n, RTC::_tc_##n, CORBA::tk_alias},

TEST(DataTypes, EveryDeclarationHasItsRepositoryIdAndKind) {
  const Declaration declarations[] = {
      BASIC_STRUCTS(STRUCT_ENTRY) EXTENDED_STRUCTS(STRUCT_ENTRY) INTERFACE_STRUCTS(STRUCT_ENTRY)
          INTERFACE_ENUMS(ENUM_ENTRY) INTERFACE_SEQUENCES(SEQUENCE_ENTRY)};
  static_assert(sizeof declarations / sizeof declarations[0] == 26 + 56 + 69,
                "the three files declare 26, 56 and 69 types");
  for (const Declaration& d : declarations) {
    EXPECT_STREQ(d.tc->id(), ("IDL:RTC/" + std::string(d.name) + ":1.0").c_str());
    EXPECT_EQ(d.tc->kind(), d.kind) << d.name;
    if (d.kind == CORBA::tk_alias) {
      CORBA::TypeCode_var content = d.tc->content_type();
      EXPECT_EQ(content->kind(), CORBA::tk_sequence) << d.name;
    }
  }
  // Enums travel as their ordinal: the last member's is the count less one.
  EXPECT_EQ(static_cast<int>(RTC::LIMB_STATUS_COLLISION), 4);
  EXPECT_EQ(static_cast<int>(RTC::GPS_FIX_DGPS), 2);
}

}  // namespace
