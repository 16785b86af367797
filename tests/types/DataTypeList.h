// Every declaration of the standard data type files, in file order, as
// X-macro lists: the structs of each file, and the enums and sequence
// typedefs of InterfaceDataTypes.idl.
#ifndef TESTS_TYPES_DATATYPELIST_H
#define TESTS_TYPES_DATATYPELIST_H

#define BASIC_STRUCTS(X)                                                                       \
  X(Time) X(TimedState) X(TimedShort) X(TimedLong) X(TimedUShort) X(TimedULong) X(TimedFloat) \
  X(TimedDouble) X(TimedChar) X(TimedWChar) X(TimedBoolean) X(TimedOctet) X(TimedString)      \
  X(TimedWString) X(TimedShortSeq) X(TimedLongSeq) X(TimedUShortSeq) X(TimedULongSeq)         \
  X(TimedFloatSeq) X(TimedDoubleSeq) X(TimedCharSeq) X(TimedWCharSeq) X(TimedBooleanSeq)      \
  X(TimedOctetSeq) X(TimedStringSeq) X(TimedWStringSeq)

#define EXTENDED_STRUCTS(X)                                                                   \
  X(RGBColour) X(Point2D) X(Vector2D) X(Pose2D) X(Velocity2D) X(Acceleration2D) X(PoseVel2D) \
  X(Size2D) X(Geometry2D) X(Covariance2D) X(PointCovariance2D) X(Carlike) X(SpeedHeading2D)  \
  X(Point3D) X(Vector3D) X(Orientation3D) X(Pose3D) X(Velocity3D) X(AngularVelocity3D)       \
  X(Acceleration3D) X(AngularAcceleration3D) X(PoseVel3D) X(Size3D) X(Geometry3D)            \
  X(Covariance3D) X(SpeedHeading3D) X(OAP) X(TimedRGBColour) X(TimedPoint2D) X(TimedVector2D) \
  X(TimedPose2D) X(TimedVelocity2D) X(TimedAcceleration2D) X(TimedPoseVel2D) X(TimedSize2D)  \
  X(TimedGeometry2D) X(TimedCovariance2D) X(TimedPointCovariance2D) X(TimedCarlike)          \
  X(TimedSpeedHeading2D) X(TimedPoint3D) X(TimedVector3D) X(TimedOrientation3D)              \
  X(TimedPose3D) X(TimedVelocity3D) X(TimedAngularVelocity3D) X(TimedAcceleration3D)         \
  X(TimedAngularAcceleration3D) X(TimedPoseVel3D) X(TimedSize3D) X(TimedGeometry3D)          \
  X(TimedCovariance3D) X(TimedSpeedHeading3D) X(TimedOAP) X(Quaternion) X(TimedQuaternion)

#define INTERFACE_STRUCTS(X)                                                                \
  X(ActArrayActuatorPos) X(ActArrayActuatorSpeed) X(ActArrayActuatorCurrent) X(Actuator)   \
  X(ActArrayState) X(ActArrayActuatorGeometry) X(ActArrayGeometry) X(BumperGeometry)       \
  X(BumperArrayGeometry) X(CameraImage) X(CameraInfo) X(FiducialInfo) X(Fiducials)         \
  X(FiducialFOV) X(GPSTime) X(GPSData) X(GripperState) X(GripperGeometry) X(INSData)       \
  X(LimbState) X(Hypothesis2D) X(Hypotheses2D) X(Hypothesis3D) X(Hypotheses3D)            \
  X(OGMapConfig) X(OGMapTile) X(PointFeature) X(PoseFeature) X(LineFeature) X(Features)    \
  X(MultiCameraImages) X(MulticameraGeometry) X(Waypoint2D) X(Path2D) X(Waypoint3D)        \
  X(Path3D) X(PointCloudPoint) X(PointCloud) X(PanTiltAngles) X(PanTiltState)              \
  X(RangerGeometry) X(RangerConfig) X(RangeData) X(IntensityData)

#define INTERFACE_ENUMS(X) \
  X(ActArrayActuatorStatus) X(ActArrayActuatorType) X(GPSFixType) X(GripperStatus) X(LimbStatus)

#define INTERFACE_SEQUENCES(X)                                                                 \
  X(ActuatorList) X(ActArrayActuatorGeometryList) X(BumperGeometryList) X(FiducialInfoList)   \
  X(Hypothesis2DList) X(Hypothesis3DList) X(OGMapCells) X(PointFeatureList) X(PoseFeatureList) \
  X(LineFeatureList) X(MulticameraImageList) X(MulticameraInfoList) X(MulticameraGeometryList) \
  X(Waypoint2DList) X(Waypoint3DList) X(PointCloudPointList) X(ElementGeometryList)           \
  X(RangeList) X(IntensityList) X(RFIDTagData)

// The types of BasicDataType.idl that go through port pairs: one of each
// IDL basic type's kind of encoding (2, 4 and 8 octets, one octet, wide
// characters, strings), alone and in sequences.
#define BASIC_PORT_SAMPLES(X)                                                                  \
  X(Time) X(TimedShort) X(TimedLong) X(TimedDouble) X(TimedChar) X(TimedWChar) X(TimedString) \
  X(TimedWString) X(TimedBooleanSeq) X(TimedDoubleSeq) X(TimedStringSeq) X(TimedWStringSeq)

// The types of ExtendedDataTypes.idl and InterfaceDataTypes.idl that go
// through port pairs, one of each shape: plain and timed structs, nested
// structs, enums, sequences of structs holding sequences, strings and
// times, sequence typedefs.
#define PORT_SAMPLES(X)                                                                      \
  X(Point2D) X(TimedPose3D) X(TimedCovariance3D) X(TimedQuaternion) X(ActArrayState)        \
  X(GPSData) X(Features) X(CameraImage) X(MultiCameraImages) X(OGMapTile) X(RangeData)     \
  X(Path3D) X(PointCloud) X(LimbState) X(Fiducials)

#endif
