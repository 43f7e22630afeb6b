// A table text as it becomes an attribute value of dorvi.xml: the result is always
// well-formed UTF-8 that XML allows between double quotes.
#include "uDorviXmlValue.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view value(reinterpret_cast<const char*>(Data), Size);
  std::string out;
  WriteAttributeValueXml(out, value);
  if (!IsWellFormedUtf8(out)) PropertyBroken("the value is not well-formed UTF-8");
  for (const char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') PropertyBroken("a control character XML forbids");
    if (c == '<' || c == '"') PropertyBroken("an unescaped < or \"");
  }
  for (size_t at = out.find('&'); at != std::string::npos; at = out.find('&', at + 1)) {
    const std::string_view rest = std::string_view(out).substr(at);
    if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
        !rest.starts_with("&quot;"))
      PropertyBroken("an & that starts no entity");
  }
  ValueToUtf8(value);
  return 0;
}
