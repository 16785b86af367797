/*
 * Makes test values out of a type code and turns encodings back into readable text. One class
 * recurses through a type code and marshals an invented value into a CDR stream; the other
 * recurses through the same type code and unmarshals such octets into a string. CDR carries no
 * member names or type tags, so both must visit members in the same order and treat each kind as
 * the same wire type. The two functions at the end use a fresh object for a single value, so no
 * count or text carries over between calls.
 */
#include "TypeCheck.h"

#include <string>

#include "LoopbackManager.h"

namespace typecheck {
namespace {

// Text travels in the ORB's code sets, so the values are encoded in a
// process whose ORB runs, as a component's does.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LoopbackManager("data_types_tests", [](RTC::Manager&) {}));

class Writer {
 public:
  Writer(bool little_endian, unsigned seed) : m_seed(seed) {
    m_stream.setByteSwapFlag(little_endian);
  }

  void value(CORBA::TypeCode_ptr tc) {
    // Each visit takes a number, containers included, so neighbouring members differ. With seed 2
    // a struct takes 9 and its first two members 16 and 23; as CORBA::Long they go out as -16000
    // and -23000.
    const unsigned n = ++m_count * 7u + m_seed;
    switch (tc->kind()) {
      case CORBA::tk_alias: {
        CORBA::TypeCode_var content = tc->content_type();
        value(content.in());
        break;
      }
      case CORBA::tk_struct:
        for (CORBA::ULong i = 0; i < tc->member_count(); ++i) {
          CORBA::TypeCode_var member = tc->member_type(i);
          value(member.in());
        }
        break;
      case CORBA::tk_sequence: {
        // CDR puts the element count ahead of the elements. Seeds 0, 1 and 2 cover an empty
        // sequence, one element and two.
        const CORBA::ULong length = m_seed % 3;
        length >>= m_stream;
        CORBA::TypeCode_var element = tc->content_type();
        for (CORBA::ULong i = 0; i < length; ++i) {
          value(element.in());
        }
        break;
      }
      case CORBA::tk_enum:
        // An enum travels as an unsigned long holding its ordinal; the modulo keeps that ordinal
        // among the declared members.
        CORBA::ULong(n % tc->member_count()) >>= m_stream;
        break;
      case CORBA::tk_short:
        CORBA::Short(-static_cast<int>(n)) >>= m_stream;
        break;
      case CORBA::tk_ushort:
        CORBA::UShort(n) >>= m_stream;
        break;
      case CORBA::tk_long:
        CORBA::Long(-static_cast<int>(n) * 1000) >>= m_stream;
        break;
      case CORBA::tk_ulong:
        CORBA::ULong(n * 100000u) >>= m_stream;
        break;
      case CORBA::tk_float:
        m_stream.marshalFloat(static_cast<CORBA::Float>(n) + 0.25f);
        break;
      case CORBA::tk_double:
        m_stream.marshalDouble(static_cast<CORBA::Double>(n) / 3.0);
        break;
      case CORBA::tk_boolean:
        m_stream.marshalBoolean(n % 2 == 1);
        break;
      case CORBA::tk_char:
        m_stream.marshalChar(static_cast<CORBA::Char>('a' + n % 26));
        break;
      case CORBA::tk_octet:
        // The cast keeps the low eight bits: 9 * 37 = 333 is written as 77.
        m_stream.marshalOctet(static_cast<CORBA::Octet>(n * 37u));
        break;
      case CORBA::tk_wchar:
        // Values from 0x3b1 up do not fit in one octet, so a wide character cut to eight bits
        // would show.
        m_stream.marshalWChar(static_cast<CORBA::WChar>(0x3b1 + n % 20));
        break;
      case CORBA::tk_string:
        m_stream.marshalString(("text " + std::to_string(n)).c_str());
        break;
      case CORBA::tk_wstring: {
        const CORBA::WChar text[] = {0x3b1, static_cast<CORBA::WChar>('0' + n % 10), 0};
        m_stream.marshalWString(text);
        break;
      }
      default:
        ADD_FAILURE() << "no pattern for type code kind " << tc->kind();
    }
  }

  // Copies the buffer, so the result stays valid after the writer is gone.
  Octets octets() {
    const auto* p = static_cast<const CORBA::Octet*>(m_stream.bufPtr());
    return Octets(p, p + m_stream.bufSize());
  }

 private:
  cdrMemoryStream m_stream;
  unsigned m_seed;
  unsigned m_count = 0;
};

// Reads a CDR encoding back as text, member by member (padding skipped).
class Reader {
 public:
  // The stream reads the caller's octets in place, so they must outlive the reader.
  Reader(const Octets& octets, bool little_endian)
      : m_stream(const_cast<CORBA::Octet*>(octets.data()), static_cast<CORBA::ULong>(octets.size())) {
    m_stream.setByteSwapFlag(little_endian);
  }

  // Containers return early, while single values go on to the space added at the end, so two longs
  // in a struct read like {first=-16000 second=-23000 }.
  void value(CORBA::TypeCode_ptr tc) {
    switch (tc->kind()) {
      case CORBA::tk_alias: {
        CORBA::TypeCode_var content = tc->content_type();
        value(content.in());
        return;
      }
      case CORBA::tk_struct:
        m_text += '{';
        for (CORBA::ULong i = 0; i < tc->member_count(); ++i) {
          CORBA::TypeCode_var member = tc->member_type(i);
          m_text += tc->member_name(i);
          m_text += '=';
          value(member.in());
        }
        m_text += '}';
        return;
      case CORBA::tk_sequence: {
        CORBA::ULong length = 0;
        length <<= m_stream;
        m_text += '[';
        CORBA::TypeCode_var element = tc->content_type();
        for (CORBA::ULong i = 0; i < length; ++i) {
          value(element.in());
        }
        m_text += ']';
        return;
      }
      case CORBA::tk_enum:
      case CORBA::tk_ulong: {
        CORBA::ULong v = 0;
        v <<= m_stream;
        m_text += std::to_string(v);
        break;
      }
      case CORBA::tk_short: {
        CORBA::Short v = 0;
        v <<= m_stream;
        m_text += std::to_string(v);
        break;
      }
      case CORBA::tk_ushort: {
        CORBA::UShort v = 0;
        v <<= m_stream;
        m_text += std::to_string(v);
        break;
      }
      case CORBA::tk_long: {
        CORBA::Long v = 0;
        v <<= m_stream;
        m_text += std::to_string(v);
        break;
      }
      case CORBA::tk_float:
        m_text += std::to_string(m_stream.unmarshalFloat());
        break;
      case CORBA::tk_double:
        m_text += std::to_string(m_stream.unmarshalDouble());
        break;
      case CORBA::tk_boolean:
        m_text += m_stream.unmarshalBoolean() ? "true" : "false";
        break;
      case CORBA::tk_char:
        m_text += static_cast<char>(m_stream.unmarshalChar());
        break;
      case CORBA::tk_octet:
        m_text += std::to_string(m_stream.unmarshalOctet());
        break;
      case CORBA::tk_wchar:
        m_text += std::to_string(m_stream.unmarshalWChar());
        break;
      case CORBA::tk_string: {
        CORBA::String_var text = m_stream.unmarshalString();
        m_text += '"' + std::string(text.in()) + '"';
        break;
      }
      case CORBA::tk_wstring: {
        CORBA::WString_var text = m_stream.unmarshalWString();
        for (const CORBA::WChar* c = text.in(); *c != 0; ++c) {
          // Code numbers keep the text plain ASCII: 0x3b1 followed by '9' reads as 945 57.
          m_text += std::to_string(*c) + ' ';
        }
        break;
      }
      default:
        ADD_FAILURE() << "no reading for type code kind " << tc->kind();
    }
    m_text += ' ';
  }

  // The text, or a note that the encoding is longer than the value.
  std::string text() {
    // Asks whether one more octet could be read, so it is meaningful once value() has consumed the
    // whole value.
    if (m_stream.checkInputOverrun(1, 1)) {
      m_text += " (octets left over)";
    }
    return m_text;
  }

 private:
  cdrMemoryStream m_stream;
  std::string m_text;
};

}  // namespace

// Both byte orders of a value give the same text, so a decoded value encoded again as
// little-endian can be compared with its big-endian source.
std::string described(CORBA::TypeCode_ptr tc, const Octets& octets, bool little_endian) {
  Reader reader(octets, little_endian);
  reader.value(tc);
  return reader.text();
}

Octets patterned(CORBA::TypeCode_ptr tc, bool little_endian, unsigned seed) {
  Writer writer(little_endian, seed);
  writer.value(tc);
  return writer.octets();
}

}  // namespace typecheck
