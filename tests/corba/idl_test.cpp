// The generated RTC interfaces identify themselves as peers expect: the
// repository ids of each file's prefix family, and the few declarations
// whose type codes are easy to get wrong.
#include <string>

#include <gtest/gtest.h>

#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/idl/OpenRTMSkel.h>

namespace {

struct IdCase {
  CORBA::TypeCode_ptr tc;
  const char* id;
};

TEST(Idl, RepositoryIdsFollowEachFilesPrefix) {
  // One module name, several id families: the prefix belongs to the file.
  const IdCase cases[] = {
      {SDOPackage::_tc_NVList, "IDL:org.omg/SDOPackage/NVList:1.0"},
      {SDOPackage::_tc_Configuration, "IDL:org.omg/SDOPackage/Configuration:1.0"},
      {SDOPackage::_tc_InternalError, "IDL:org.omg/SDOPackage/InternalError:1.0"},
      {RTC::_tc_ReturnCode_t, "IDL:omg.org/RTC/ReturnCode_t:1.0"},
      {RTC::_tc_NVList, "IDL:omg.org/RTC/NVList:1.0"},
      {RTC::_tc_ConnectorProfile, "IDL:omg.org/RTC/ConnectorProfile:1.0"},
      {RTC::_tc_RTObject, "IDL:omg.org/RTC/RTObject:1.0"},
      {RTC::_tc_ExecutionContextService, "IDL:omg.org/RTC/ExecutionContextService:1.0"},
      {RTC::_tc_FsmService, "IDL:omg.org/RTC/FsmService:1.0"},
      {OpenRTM::_tc_DataFlowComponent, "IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0"},
      {OpenRTM::_tc_ExtTrigExecutionContextService,
       "IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0"},
      {OpenRTM::_tc_InPortCdr, "IDL:OpenRTM/InPortCdr:1.0"},
      {OpenRTM::_tc_CdrData, "IDL:OpenRTM/CdrData:1.0"},
      {RTC::_tc_Time, "IDL:RTC/Time:1.0"},
      {RTC::_tc_TimedString, "IDL:RTC/TimedString:1.0"},
      {RTC::_tc_MulticameraImageList, "IDL:RTC/MulticameraImageList:1.0"},
      {RTC::_tc_MultiCameraImages, "IDL:RTC/MultiCameraImages:1.0"},
  };
  for (const IdCase& c : cases) {
    EXPECT_STREQ(c.tc->id(), c.id);
  }
}

TEST(Idl, TypeCodesCarryTheDeclarationsPeersUse) {
  // The handle is a long, not an unsigned one.
  EXPECT_EQ(RTC::_tc_ExecutionContextHandle_t->content_type()->kind(), CORBA::tk_long);
  // A parameter's type is a TypeCode.
  EXPECT_EQ(SDOPackage::_tc_Parameter->member_type(1)->kind(), CORBA::tk_TypeCode);
  // The union lists INTERVAL before RANGE, unlike the enum.
  ASSERT_EQ(SDOPackage::_tc_AllowedValues->member_count(), 3u);
  EXPECT_STREQ(SDOPackage::_tc_AllowedValues->member_name(1), "allowed_interval");
  EXPECT_STREQ(SDOPackage::_tc_AllowedValues->member_name(2), "allowed_range");
  // A connector's properties: RTC::NVList -> SDOPackage::NVList -> sequence.
  CORBA::TypeCode_var props = RTC::_tc_ConnectorProfile->member_type(3);
  EXPECT_STREQ(props->id(), "IDL:omg.org/RTC/NVList:1.0");
  CORBA::TypeCode_var inner = props->content_type();
  EXPECT_STREQ(inner->id(), "IDL:org.omg/SDOPackage/NVList:1.0");
  // The return codes are the wire's ordinals.
  EXPECT_EQ(static_cast<int>(RTC::PRECONDITION_NOT_MET), 5);
  EXPECT_EQ(static_cast<int>(RTC::ERROR_STATE), 3);
}

}  // namespace
