// Helpers for CORBA sequences (of structs, strings, numbers or object
// references), as OpenRTM-aist's components use them.
#ifndef RTM_CORBA_SEQUTIL_H
#define RTM_CORBA_SEQUTIL_H

#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include <coil/stringutil.h>
#include <rtm/Manager.h>

namespace CORBA_SeqUtil {

// Calls f(seq[i]) for every element in order; returns f.
template <class CorbaSequence, class Functor>
Functor for_each(CorbaSequence& seq, Functor f) {
  const CORBA::ULong len = seq.length();
  for (CORBA::ULong i = 0; i < len; ++i) {
    f(seq[i]);
  }
  return f;
}

// The index of the first element for which f is true, -1 when there is
// none.
template <class CorbaSequence, class Functor>
CORBA::Long find(const CorbaSequence& seq, Functor f) {
  const CORBA::ULong len = seq.length();
  for (CORBA::ULong i = 0; i < len; ++i) {
    if (f(seq[i])) {
      return static_cast<CORBA::Long>(i);
    }
  }
  return -1;
}

// Appends elem (an object reference element takes over a _ptr, as any
// assignment to one does).
template <class CorbaSequence, class SequenceElement>
void push_back(CorbaSequence& seq, SequenceElement elem) {
  const CORBA::ULong len = seq.length();
  seq.length(len + 1);
  seq[len] = elem;
}

// Appends every element of seq2.
template <class CorbaSequence>
void push_back_list(CorbaSequence& seq1, const CorbaSequence& seq2) {
  const CORBA::ULong len1 = seq1.length();
  const CORBA::ULong len2 = seq2.length();
  seq1.length(len1 + len2);
  for (CORBA::ULong i = 0; i < len2; ++i) {
    seq1[len1 + i] = seq2[i];
  }
}

// Puts elem at index, the later elements one up; appends when index is
// past the end.
template <class CorbaSequence, class SequenceElement>
void insert(CorbaSequence& seq, SequenceElement& elem, CORBA::ULong index) {
  const CORBA::ULong len = seq.length();
  if (index >= len) {
    push_back(seq, elem);
    return;
  }
  seq.length(len + 1);
  for (CORBA::ULong i = len; i > index; --i) {
    seq[i] = seq[i - 1];
  }
  seq[index] = elem;
}

// Removes the element at index, the later ones one down; nothing for an
// index past the last element.
template <class CorbaSequence>
void erase(CorbaSequence& seq, CORBA::ULong index) {
  const CORBA::ULong len = seq.length();
  if (index >= len) {
    return;
  }
  for (CORBA::ULong i = index; i + 1 < len; ++i) {
    seq[i] = seq[i + 1];
  }
  seq.length(len - 1);
}

// Removes the first element for which f is true.
template <class CorbaSequence, class Functor>
void erase_if(CorbaSequence& seq, Functor f) {
  const CORBA::Long index = find(seq, f);
  if (index >= 0) {
    erase(seq, static_cast<CORBA::ULong>(index));
  }
}

template <class CorbaSequence>
void clear(CorbaSequence& seq) {
  seq.length(0);
}

// The stringified references (IORs) of a sequence of object references,
// written by the manager's ORB.
template <class ObjRefSeq>
coil::vstring refToVstring(const ObjRefSeq& objlist) {
  coil::vstring iorlist;
  CORBA::ORB_ptr orb = RTC::Manager::instance().getORB();
  const CORBA::ULong len = objlist.length();
  for (CORBA::ULong i = 0; i < len; ++i) {
    CORBA::String_var ior = orb->object_to_string(objlist[i]);
    iorlist.push_back(ior.in());
  }
  return iorlist;
}

}  // namespace CORBA_SeqUtil

#endif
