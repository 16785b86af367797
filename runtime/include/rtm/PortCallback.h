// Callbacks a component gives its data ports (setOnWrite, setOnWriteConvert
// on an OutPort; setOnRead, setOnReadConvert on an InPort). The port does
// not own them.
#ifndef RTM_PORTCALLBACK_H
#define RTM_PORTCALLBACK_H

namespace RTC {

// Called by write() with the value, before it is sent.
template <class DataType>
class OnWrite {
 public:
  virtual ~OnWrite() {}
  virtual void operator()(const DataType& value) = 0;
};

// Called by write(): what it returns is sent in place of the value.
template <class DataType>
class OnWriteConvert {
 public:
  virtual ~OnWriteConvert() {}
  virtual DataType operator()(const DataType& value) = 0;
};

// Called by read() before it reads.
template <class DataType>
class OnRead {
 public:
  virtual ~OnRead() {}
  virtual void operator()() = 0;
};

// Called by read() with each value it takes: what it returns is the value
// the bound variable gets.
template <class DataType>
class OnReadConvert {
 public:
  virtual ~OnReadConvert() {}
  virtual DataType operator()(const DataType& value) = 0;
};

}  // namespace RTC

#endif
