// What the middleware's build records about itself, for code that builds on
// more than one version of it (OpenRTM-aist 1.1 and 2.0 install the same
// header, with RTM_MAJOR_VERSION 1 or 2). This runtime offers the 1.1.2 API
// on omniORB 4.2 under Linux. Included only by the code that asks for it.
#ifndef RTM_CONFIG_RTC_H
#define RTM_CONFIG_RTC_H

#define ORB_IS_OMNIORB TRUE
#define RTM_OMNIORB_42 1
#define RTM_OS_LINUX 1
#define RTC_CORBA_CXXMAPPING11 1

#define RTM_MAJOR_VERSION 1
#define RTM_MINOR_VERSION 1
#define RTM_REVISION_NUM 2
#define RTM_VERSION "1.1.2"
#define RTM_SHORT_VERSION "112"
#define VERSION "1.1.2"

// The system headers the middleware's configure found.
#define HAVE_DLFCN_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1

#endif
