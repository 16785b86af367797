// Stands for OpenRTM-aist's own headers, which are not clean at this
// project's warnings (unused parameters, narrowing): included from a system
// folder it must not warn.
#ifndef NOISY_MIDDLEWARE_HEADER_H
#define NOISY_MIDDLEWARE_HEADER_H

inline int noisyMiddlewareCall(int unused, long wide) {
  int narrow = wide;
  return narrow;
}

#endif
